// The depth tracks drawn offscreen and probed pixel by pixel: grid, labels and curves of both
// layouts, painting in parts against a full-content render, scrolling and menu 327.

#include "curves/tracks/curve_options.h"
#include "curves/tables/res_curve_list_view.h"
#include "curves/printing/print_set_dlg.h"
#include "curves/tracks/depth_track.h"
#include "curves/tracks/title_view.h"
#include "gamma_table_fixture.h"
#include "paint_counter.h"
#include "screenshot.h"
#include "shared/message_ids.h"

#include <QPainter>
#include <QScrollBar>

#include <cmath>
#include <limits>

using tessaly::CDepthTrack;

namespace {

// Makes a record every 0.1 m from one depth to the other, both included: 100.3 to 112.6 gives 124.
// The count is rounded because the float difference may fall just short of 123 steps, and
// truncating would lose the last record. Each depth is computed from the start, so errors do not
// add up. The depth passed in values is overwritten.
std::vector<GmPlotRecord> GammaLog(float from, float to, GmPlotRecord values)
{
    std::vector<GmPlotRecord> log;
    const int count = static_cast<int>(std::lround((to - from) * 10));
    for (int i = 0; i <= count; ++i) {
        values.depth = from + 0.1f * static_cast<float>(i);
        log.push_back(values);
    }
    return log;
}

// Compares the channels one by one and ignores alpha. The default tolerance of 0 asks for the
// exact colour.
bool Near(QRgb a, QRgb b, int tolerance = 0)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The colour at (x, y) or at a pixel next to it, when one of them has it.
::testing::AssertionResult ColourAround(const QImage& image, int x, int y, QRgb colour)
{
    // One pixel of play absorbs rounding in where a line is placed. Neighbours outside the image
    // are skipped.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.valid(x + dx, y + dy) && Near(image.pixel(x + dx, y + dy), colour))
                return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << std::hex
                                         << image.pixel(x, y) << ", not " << colour;
}

// Finds text or lines without naming their exact shade; the grid's grey (about 133) is too light
// to count.
bool AnyDark(const QImage& image, const QRect& box)
{
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.valid(x, y) && qGray(image.pixel(x, y)) < 100)
                return true;
    return false;
}

// Counts exact matches, so the blended pixels at an antialiased edge are left out. Parts of the
// box outside the image add nothing.
int CountColour(const QImage& image, QRgb colour, const QRect& box)
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.valid(x, y) && Near(image.pixel(x, y), colour))
                ++count;
    return count;
}

// These must equal the colours drawn, since the probes mostly compare without tolerance. Blue is
// the colour list's entry 8: 13, 27, 234.
constexpr QRgb kBackground = 0xFFEBEAE7;
constexpr QRgb kGreen = 0xFF0F7F12;
constexpr QRgb kGrey = 0xFF868585;
constexpr QRgb kBlue = 0xFF0D1BEA;
constexpr QRgb kRed = 0xFFFC0D1B;

}  // namespace

class DepthTrackTest : public testenv::GammaTableTest {
protected:
    DepthTrackTest() : GammaTableTest("depth-tracks") {}

    // The track's client area made `width` x `height`.
    void SizeClient(CDepthTrack& track, int width, int height)
    {
        // The scroll bar takes its width from the widget, so it is added to leave the viewport
        // exactly as wide as asked. The probes' x positions rely on that.
        const int bar = track.verticalScrollBar()->sizeHint().width();
        track.resize(width + bar, height);
        QApplication::processEvents();
        ASSERT_EQ(track.viewport()->size(), QSize(width, height));
    }

    // The table takes the records first and the message then carries a shared copy of what the
    // table holds, so table and tracks agree.
    void SendGamma(std::vector<GmPlotRecord> records)
    {
        Table().SetPlotRecords(std::move(records));
        m_frame->SendPlotData(messages::WM_GM_DATA_READY,
                              std::make_shared<const std::vector<GmPlotRecord>>(Table().PlotRecords()));
    }

    void SendRes(std::vector<ResDepthRecord> records)
    {
        m_frame->ResTable()->SetPlotRecords(std::move(records));
        m_frame->SendPlotData(messages::tessaly::WM_RES_DATA_READY,
                              std::make_shared<const std::vector<ResDepthRecord>>(m_frame->ResTable()->PlotRecords()));
    }

    // Plot options with one slot enabled, read by the frame; then the resistivity layout.
    void ResistivityLayout(int slot, int32_t curveIndex, int32_t colourIndex, const char* label = "RS")
    {
        // A fresh set of options is written each time, so slots enabled by an earlier call do not
        // linger.
        curves::CurveOptions options;
        options.enabled[static_cast<std::size_t>(slot)] = 1;
        options.label[static_cast<std::size_t>(slot)] = label;
        options.curveIndex[static_cast<std::size_t>(slot)] = curveIndex;
        options.colourIndex[static_cast<std::size_t>(slot)] = colourIndex;
        ASSERT_EQ(curves::WriteCurveOptions(curves::kCurveOptionPath, options), curves::CurveOptionWrite::Written);
        m_frame->LoadCurveOptions();
        m_frame->OnResLayout();
        // Must come after the switch of layout, which gives the panes other sizes than the probes
        // expect.
        SizeAll(*m_frame);
    }

    // The layout sets the panes' sizes: the tracks' clients 245 x 600 and the strip 600 x 56 again.
    void SizeAll(tessaly::CMainFrame& frame)
    {
        // The casts give the braced list one element type; the loop needs a common base pointer.
        for (CDepthTrack* t : {static_cast<CDepthTrack*>(frame.Track1()), static_cast<CDepthTrack*>(frame.Track2()),
                               static_cast<CDepthTrack*>(frame.Track3())})
            SizeClient(*t, 245, 600);
        frame.TitlePane()->resize(600, 56);
        QApplication::processEvents();
    }

    // Grabs the viewport alone, so x = 0 is the track's left edge and the scroll bar is not in the
    // picture.
    static QImage Client(CDepthTrack& track) { return track.viewport()->grab().toImage(); }

    // The whole content drawn in one piece.
    static QImage FullContent(CDepthTrack& track)
    {
        // The image is as large as the content and drawn without a scroll offset, so a row here is
        // a content row. RGB32 matches the format it is compared in.
        QImage image(track.ContentSize().width(), track.ContentSize().height(), QImage::Format_RGB32);
        QPainter painter(&image);
        track.OnDraw(painter, image.rect());
        return image;
    }
};

TEST_F(DepthTrackTest, GammaTrackOneShowsGridLabelsAndTheTotalGammaCurve)
{
    CDepthTrack& track = *m_frame->Track1();
    SizeClient(track, 245, 600);
    SendGamma(GammaLog(100.3f, 112.6f, {50, 0, 0, 0, 0, 0}));
    // The range is widened to whole metres: 100.3 goes down to 100 and 112.6 up to 113.
    EXPECT_EQ(track.Ranges().minDepth, 100);
    EXPECT_EQ(track.Ranges().maxDepth, 113);
    // 13 m would need only 13 * 30 + 250 = 640 rows. The expected 1150 is 30 * 30 + 250, so a
    // short log still gets a grid of 30 m.
    EXPECT_EQ(track.ContentSize().height(), 1150);
    const QImage image = Client(track);
    testenv::SaveScreenshot(*track.viewport(), "depth_track1_gamma");
    // The scale runs over 200 pixels from x = 40, here for 0 to 100, so a gamma of 50 is drawn at
    // 40 + 2 * 50 = 140. Row 200 lies between two metre lines.
    EXPECT_TRUE(ColourAround(image, 140, 200, kGreen));
    EXPECT_TRUE(Near(image.pixel(100, 200), kBackground));
    EXPECT_TRUE(ColourAround(image, 80, 200, kGrey));
    EXPECT_TRUE(ColourAround(image, 60, 30, 0xFF000000));
    // The bold line at 105 m: two black rows.
    const int blackRows = (qGray(image.pixel(60, 149)) < 30) + (qGray(image.pixel(60, 150)) < 30) +
                          (qGray(image.pixel(60, 151)) < 30);
    EXPECT_EQ(blackRows, 2);
    // The line at 106 m, row 6 * 30 = 180, is an ordinary one: a single black row, unlike the bold
    // one above.
    EXPECT_EQ(qGray(image.pixel(60, 180)) < 30, true);
    EXPECT_FALSE(qGray(image.pixel(60, 181)) < 30 && qGray(image.pixel(60, 179)) < 30);
    // The last record at 112.6 m is at row 12.6 * 30 = 378. The curve must stop there although the
    // grid goes on.
    EXPECT_TRUE(Near(image.pixel(140, 400), kBackground));
    EXPECT_TRUE(Near(image.pixel(140, 377), kGreen) || Near(image.pixel(140, 376), kGreen));
    // The bold line at 105 m has a depth label beside it; the ordinary line at 106 m has none.
    EXPECT_TRUE(AnyDark(image, QRect(8, 148, 24, 12)));
    EXPECT_FALSE(AnyDark(image, QRect(8, 180, 24, 12)));

    track.verticalScrollBar()->setValue(track.verticalScrollBar()->maximum());
    const int offset = track.verticalScrollBar()->value();
    // 1150 content rows less the 600 visible ones.
    ASSERT_EQ(offset, 550);
    const QImage bottom = Client(track);
    // The grid's last line is at content row 900, row 350 of this picture. It has a label beside
    // it, and row 960 below it is bare background.
    EXPECT_TRUE(AnyDark(bottom, QRect(8, 904 - offset - 6, 24, 12)));
    EXPECT_TRUE(ColourAround(bottom, 60, 900 - offset, 0xFF000000));
    EXPECT_TRUE(Near(bottom.pixel(60, 960 - offset), kBackground));
}

TEST_F(DepthTrackTest, TracksTwoAndThreeDrawTheirGammaPairsInTheirColours)
{
    SizeClient(*m_frame->Track2(), 245, 600);
    SizeClient(*m_frame->Track3(), 245, 600);
    // With 40 + 2 * value, a gamma of 30 is drawn at x = 100 and 70 at x = 180. The two tracks get
    // the same pair of values but use the two colours in opposite order.
    SendGamma(GammaLog(100.3f, 112.6f, {0, 30, 70, 30, 70, 0}));
    const QImage two = Client(*m_frame->Track2());
    const QImage three = Client(*m_frame->Track3());
    testenv::SaveScreenshot(*m_frame->Track2()->viewport(), "depth_track2_gamma");
    EXPECT_TRUE(ColourAround(two, 100, 200, kBlue));
    EXPECT_TRUE(ColourAround(two, 180, 200, kRed));
    EXPECT_TRUE(ColourAround(three, 100, 200, kRed));
    EXPECT_TRUE(ColourAround(three, 180, 200, kBlue));
    EXPECT_EQ(CountColour(two, kGreen, two.rect()), 0);
}

TEST_F(DepthTrackTest, ResistivityTrackDrawsEnabledSlotsOnDecades)
{
    CDepthTrack& track = *m_frame->Track2();
    ResistivityLayout(curves::CurveSlot(2, 1), 0, 3);
    std::vector<ResDepthRecord> records;
    for (int i = 0; i <= 100; ++i) {
        ResDepthRecord r;
        r.depth = 500.0f + 0.1f * static_cast<float>(i);
        // Records 80 to 89 drop to 0.5, below the first decade, and record 85 is 0, which has no
        // logarithm and so no place on the scale.
        r.channels[0] = i >= 80 && i < 90 ? (i == 85 ? 0.0f : 0.5f) : 25.0f;
        records.push_back(r);
    }
    SendRes(records);
    // The largest value is 25, and the scale ends at the next power of ten.
    EXPECT_EQ(track.Ranges().resScale, 100);
    const QImage image = Client(track);
    testenv::SaveScreenshot(*track.viewport(), "depth_track2_resistivity");
    // Two decades share the 200 pixels from x = 40, so 25 is drawn at 40 + 100 * log10(25), about
    // 180, and the grey line for 10 is at 140.
    EXPECT_TRUE(ColourAround(image, 180, 165, kRed));
    EXPECT_TRUE(ColourAround(image, 140, 100, kGrey));
    // 0.5 lies 30 px left of the track's edge.
    EXPECT_GT(CountColour(image, kRed, QRect(0, 250, 40, 20)), 0);
    EXPECT_EQ(CountColour(Client(*m_frame->Track1()), kRed, QRect(0, 0, 400, 600)), 0);

    // Colour 12 is past the list's ten entries and curve -1 is no selection. The slot is enabled
    // both times, but one bad index is enough to keep it from being drawn.
    for (const auto& [curve, colour] : {std::pair{0, 12}, std::pair{-1, 3}}) {
        SCOPED_TRACE(curve);
        ResistivityLayout(curves::CurveSlot(2, 1), curve, colour);
        EXPECT_EQ(CountColour(Client(track), kRed, QRect(0, 0, 245, 600)), 0);
    }
}

TEST_F(DepthTrackTest, APaintOfAnyPartShowsTheRowsOfTheFullContent)
{
    CDepthTrack& track = *m_frame->Track1();
    SizeClient(track, 245, 600);
    std::vector<GmPlotRecord> log = GammaLog(1000.0f, 1100.0f, {0, 0, 0, 0, 0, 0});
    // The values swing between 20 and 140, so the curve crosses the band borders at a slant, where
    // a badly clipped segment would show.
    for (std::size_t i = 0; i < log.size(); ++i)
        log[i].total = 20.0f + 60.0f * static_cast<float>(std::sin(static_cast<double>(i) / 7.0) + 1.0);
    SendGamma(log);
    Client(track);
    const QImage full = FullContent(track);
    ASSERT_EQ(full.height(), 100 * 30 + 250);
    QScrollBar* bar = track.verticalScrollBar();
    // Offsets such as 1, 917 and 1603 are no multiples of the 30 pixel grid, so lines and labels
    // are cut at the window's edges. The maximum is 3250 - 600 = 2650.
    for (int offset : {0, 1, 917, 1603, bar->maximum()}) {
        SCOPED_TRACE(offset);
        bar->setValue(offset);
        // Painted in three bands, each its own paint.
        QImage shown(245, 600, QImage::Format_RGB32);
        // The bands add up to 600 rows and meet at 137 and 411, both between metre lines. A curve
        // segment crossing such a border has an end outside the band being painted and must still
        // be drawn.
        for (const QRect band : {QRect(0, 0, 245, 137), QRect(0, 137, 245, 274), QRect(0, 411, 245, 189)})
            track.viewport()->render(&shown, band.topLeft(), QRegion(band), QWidget::DrawWindowBackground);
        // Equality is exact: one pixel of difference at a seam fails the test.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), full.copy(0, offset, 245, 600));
    }
}

TEST_F(DepthTrackTest, DamagedValuesDrawNothingStrayAndKeepTheScalesBounded)
{
    CDepthTrack& track = *m_frame->Track1();
    SizeClient(track, 245, 600);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<GmPlotRecord> log = GammaLog(100.0f, 102.0f, {50, 50, 50, 50, 50, 0});
    // Every second record is damaged, so good and bad ones alternate. Record 0 gets infinity,
    // record 2 gets 3e38, and every third damaged record also loses its depth to NaN.
    for (std::size_t i = 0; i < log.size(); i += 2)
        log[i] = {i % 4 ? 3e38f : inf, nan, 3e38f, -inf, nan, i % 3 ? log[i].depth : nan};
    SendGamma(log);
    // Doubling or multiplying a scale until it covers 3e38 would overflow an int; 2^30 still fits.
    EXPECT_LE(track.Ranges().gammaScale, 1 << 30);
    Client(track);

    std::vector<ResDepthRecord> res(20);
    for (std::size_t i = 0; i < res.size(); ++i) {
        res[i].depth = 100.0f + static_cast<float>(i) * 0.1f;
        res[i].channels = {};
        res[i].channels[0] = i % 2 ? 3e38f : nan;
        res[i].channels[1] = inf;
        res[i].channels[2] = 3e38f;
    }
    ResistivityLayout(0, 0, 3);
    SendRes(res);
    Client(track);
    // Covering 3e38 would take a power of ten far beyond 32 bits, so the scale stops at 10^9, the
    // largest one that fits a signed int.
    EXPECT_EQ(track.Ranges().resScale, 1000000000);
    const QImage image = Client(track);
    EXPECT_TRUE(Near(image.pixel(100, 5), kBackground));
}

class DepthTrackScrollTest : public DepthTrackTest {
protected:
    void SetUp() override
    {
        for (CDepthTrack* t : Tracks())
            SizeClient(*t, 245, 600);
        // 300 m give 300 * 30 + 250 = 9250 rows, far more than the 600 shown, so there is room for
        // several steps and pages.
        SendGamma(GammaLog(100.0f, 400.0f, {50, 50, 50, 50, 50, 0}));
        for (CDepthTrack* t : Tracks())
            ASSERT_GT(t->verticalScrollBar()->maximum(), 2000);
    }

    std::vector<CDepthTrack*> Tracks() const { return {m_frame->Track1(), m_frame->Track2(), m_frame->Track3()}; }

    std::vector<int> Positions() const
    {
        std::vector<int> positions;
        for (CDepthTrack* t : Tracks())
            positions.push_back(t->verticalScrollBar()->value());
        return positions;
    }

    // Measures from the bar's lower end: 4 pixels hits the down arrow, and 60 lands in the groove
    // below the thumb, which asks for a page. This depends on a style with an arrow at the bottom
    // and on a thumb that is still well above the click.
    static void ClickBar(CDepthTrack& track, int yFromBottom)
    {
        QScrollBar* bar = track.verticalScrollBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - yFromBottom));
    }

    static void DragThumb(CDepthTrack& track)
    {
        QScrollBar* bar = track.verticalScrollBar();
        const int x = bar->width() / 2;
        // Aims at the thumb: past the top arrow, taken to be as high as the bar is wide, 6 pixels
        // further in, then down in proportion to the current value. A press that missed it would
        // page instead of drag.
        const int y = bar->width() + 6 + bar->height() * bar->value() / (bar->maximum() + bar->pageStep());
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, y));
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(bar, QPoint(x, y + 40 * step));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, y + 200));
    }
};

TEST_F(DepthTrackScrollTest, TrackOnesArrowsAndPagesMoveAllThreeTheOthersMoveAlone)
{
    CDepthTrack& one = *m_frame->Track1();
    const int line = one.verticalScrollBar()->singleStep();
    const int page = one.verticalScrollBar()->pageStep();
    // With 9250 rows a line is 92 and a page 925, both rounded down.
    EXPECT_EQ(line, (300 * 30 + 250) / 100);
    EXPECT_EQ(page, (300 * 30 + 250) / 10);

    ClickBar(one, 4);
    EXPECT_EQ(Positions(), (std::vector<int>{line, line, line}));
    ClickBar(one, 60);
    EXPECT_EQ(Positions(), (std::vector<int>{line + page, line + page, line + page}));

    ClickBar(*m_frame->Track2(), 4);
    // Only track 2 gains a line, to 2 * 92 + 925 = 1109; the other two stay at 1017.
    EXPECT_EQ(Positions(), (std::vector<int>{line + page, 2 * line + page, line + page}));
    ClickBar(*m_frame->Track3(), 60);
    EXPECT_EQ(Positions(), (std::vector<int>{line + page, 2 * line + page, line + 2 * page}));
}

TEST_F(DepthTrackScrollTest, DraggingAThumbScrollsNothingTheWheelMovesOneTrack)
{
    // A page down first moves the three tracks off the top, so a drag that had an effect in either
    // direction would change the positions.
    ClickBar(*m_frame->Track1(), 60);
    const std::vector<int> before = Positions();
    for (CDepthTrack* t : Tracks()) {
        DragThumb(*t);
        EXPECT_EQ(Positions(), before) << t->objectName().toStdString();
    }

    CDepthTrack& three = *m_frame->Track3();
    const QPoint at(100, 300);
    // One notch of the wheel towards the user, given in eighths of a degree, with no pixel delta.
    // It goes to the viewport, where a real wheel event over the curves would arrive.
    QWheelEvent wheel(at, three.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(three.viewport(), &wheel);
    const std::vector<int> after = Positions();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_GT(after[2], before[2]);
}

TEST_F(DepthTrackTest, MenuShowsTheAxisInUseAndRunsTheGammaTablesCommands)
{
    CDepthTrack& two = *m_frame->Track2();
    LoadRecords({testenv::GammaRecord(100.0f, 50.0f), testenv::GammaRecord(101.0f, 60.0f)});
    QTest::mouseClick(two.viewport(), Qt::RightButton, {}, QPoint(100, 100));
    ASSERT_TRUE(two.ContextMenu()->isVisible());
    two.ContextMenu()->hide();
    QAction* md = two.Command(CDepthTrack::kIdYAxisMd);
    QAction* tvd = two.Command(CDepthTrack::kIdYAxisTvd);
    // The axis in use carries the tick in its text and is disabled, so it cannot be chosen again.
    EXPECT_EQ(md->text().toStdString(), "Y-井深 √");
    EXPECT_FALSE(md->isEnabled());
    EXPECT_EQ(tvd->text().toStdString(), "Y-垂深");
    EXPECT_TRUE(tvd->isEnabled());
    for (int id : {CDepthTrack::kIdDrawCurves, CDepthTrack::kIdPrintInfo})
        EXPECT_FALSE(two.Command(id)->icon().isNull());

    two.Command(CDepthTrack::kIdDrawCurves)->trigger();
    EXPECT_EQ(Table().PlotRecords().size(), 2u);
    EXPECT_EQ(m_frame->Track1()->Ranges().minDepth, 100);
    // Drawing curves reaches the title strip as well as the tracks, as a single message.
    EXPECT_EQ(m_frame->TitlePane()->PlotMessageCount(), 1);
    // The count is taken just before the switch, so the check below sees exactly one resend for
    // the change of axis.
    const int sent = m_frame->Track1()->PlotMessageCount();
    // Chosen in track 2's menu, yet the three tracks must change axis together.
    tvd->trigger();
    for (CDepthTrack* t : {static_cast<CDepthTrack*>(m_frame->Track1()), static_cast<CDepthTrack*>(&two),
                           static_cast<CDepthTrack*>(m_frame->Track3())})
        EXPECT_EQ(t->YAxis(), 1);
    EXPECT_EQ(m_frame->Track1()->PlotMessageCount(), sent + 1);
    // The TVD column is empty: the vector is empty and the range stays.
    EXPECT_TRUE(Table().PlotRecords().empty());
    EXPECT_EQ(m_frame->Track1()->Ranges().minDepth, 100);

    QTest::mouseClick(m_frame->Track1()->viewport(), Qt::RightButton, {}, QPoint(100, 100));
    m_frame->Track1()->ContextMenu()->hide();
    EXPECT_EQ(m_frame->Track1()->Command(CDepthTrack::kIdYAxisTvd)->text().toStdString(), "Y-垂深 √");
    EXPECT_FALSE(m_frame->Track1()->Command(CDepthTrack::kIdYAxisTvd)->isEnabled());
    EXPECT_TRUE(m_frame->Track1()->Command(CDepthTrack::kIdYAxisMd)->isEnabled());

    // The first function opens the dialog and the second works on it while it is open. Without the
    // reject() the modal call would not return, and the flag proves that the second function ran.
    bool opened = false;
    EXPECT_TRUE(testenv::PlayModal<tessaly::CPrintSetDlg>(
        [&] { m_frame->Track3()->Command(CDepthTrack::kIdPrintInfo)->trigger(); },
        [&](tessaly::CPrintSetDlg& dlg) {
            opened = true;
            dlg.reject();
        }));
    EXPECT_TRUE(opened);
}

class TitleStripTest : public DepthTrackTest {
protected:
    void SetUp() override { SizeAll(*m_frame); }
    QImage Strip() const { return m_frame->TitlePane()->grab().toImage(); }

    // No pixel of a colour other than the background, black, grey and their blends.
    static bool OnlyNeutral(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)).hsvSaturation() > 40)
                    return false;
        return true;
    }
};

TEST_F(TitleStripTest, GammaFormShowsTheCurvesInTheirColoursWithTheTracksScale)
{
    ASSERT_EQ(m_frame->TitlePane()->size(), QSize(600, 56));
    // The 450 in one record is above the scale of 300 expected below, so the scale is not simply
    // stretched to the largest value. The strip and the tracks have to agree on it.
    SendGamma({GmPlotRecord{10, 10, 10, 450, 10, 100}, GmPlotRecord{10, 10, 10, 10, 10, 101}});
    const QImage image = Strip();
    testenv::SaveScreenshot(*m_frame->TitlePane(), "title_strip_gamma");
    // The strip has three columns of 200 pixels, one per track, with curve lines at rows 13 and
    // 31. The colours follow the tracks: blue above red in the second column, red above blue in
    // the third.
    EXPECT_TRUE(ColourAround(image, 50, 13, kGreen));
    EXPECT_TRUE(ColourAround(image, 250, 13, kBlue));
    EXPECT_TRUE(ColourAround(image, 250, 31, kRed));
    EXPECT_TRUE(ColourAround(image, 450, 13, kRed));
    EXPECT_TRUE(ColourAround(image, 450, 31, kBlue));
    EXPECT_TRUE(ColourAround(image, 200, 45, kGrey));
    EXPECT_EQ(m_frame->TitlePane()->GammaScale(), 300);
    for (CDepthTrack* t : {static_cast<CDepthTrack*>(m_frame->Track1()), static_cast<CDepthTrack*>(m_frame->Track3())})
        EXPECT_EQ(t->Ranges().gammaScale, 300);
    // The range's text, in the curve's (antialiased) colour, next to the column's right end.
    int tinted = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 170; x < 198; ++x)
            tinted += QColor(image.pixel(x, y)).hsvSaturation() > 60 && QColor(image.pixel(x, y)).hsvHue() / 60 == 2;
    EXPECT_GT(tinted, 5);

    // A range set by hand takes the place of the computed one, even for values of 10, and it
    // survives an empty set of records.
    Table().SetGammaRange(500);
    SendGamma({GmPlotRecord{10, 10, 10, 10, 10, 100}});
    EXPECT_EQ(m_frame->TitlePane()->GammaScale(), 500);
    EXPECT_EQ(m_frame->Track2()->Ranges().gammaScale, 500);
    SendGamma({});
    EXPECT_EQ(m_frame->TitlePane()->GammaScale(), 500);
}

TEST_F(TitleStripTest, ResistivityFormShowsEnabledSlotsOnTheirRows)
{
    ResistivityLayout(curves::CurveSlot(2, 2), 0, 8, "RS deep reading with a label longer than thirty");
    ResDepthRecord r;
    r.depth = 500;
    // The 5000 is in channel 15, but the one enabled slot plots curve 0. The scale stays at 10
    // because channels that are not plotted do not count.
    r.channels[15] = 5000;
    SendRes({r});
    EXPECT_EQ(m_frame->TitlePane()->ResScale(), 10);
    const QImage image = Strip();
    testenv::SaveScreenshot(*m_frame->TitlePane(), "title_strip_resistivity");
    int row = -1;
    // The slot's line has to run unbroken over 156 pixels from x = 215. Either of two rows is
    // accepted for rounding, and a label of this length must not cut into the line.
    for (int y : {22, 23})
        if (CountColour(image, kBlue, QRect(215, y, 156, 1)) == 156)
            row = y;
    EXPECT_NE(row, -1);
    // The neighbouring columns stay free of blue, with 5 pixels left out beside the dividers at
    // 200 and 400.
    EXPECT_EQ(CountColour(image, kBlue, QRect(0, 0, 195, 56)), 0);
    EXPECT_EQ(CountColour(image, kBlue, QRect(405, 0, 195, 56)), 0);

    curves::CurveOptions none;
    ASSERT_EQ(curves::WriteCurveOptions(curves::kCurveOptionPath, none), curves::CurveOptionWrite::Written);
    m_frame->LoadCurveOptions();
    const QImage empty = Strip();
    EXPECT_TRUE(OnlyNeutral(empty));
    EXPECT_TRUE(ColourAround(empty, 200, 30, kGrey));
    EXPECT_TRUE(ColourAround(empty, 400, 30, kGrey));
    // Without any enabled slot the dividers and the text centred at the foot of each column
    // remain; only the rows for curves are empty.
    for (int x : {100, 300, 500})
        EXPECT_TRUE(AnyDark(empty, QRect(x - 12, 44, 24, 12))) << x;
    EXPECT_FALSE(AnyDark(empty, QRect(40, 5, 120, 30)));
}

TEST_F(TitleStripTest, ALayoutOtherThanGammaDrawsTheResistivityForm)
{
    // Stored before the second frame is built, because a frame takes its layout from this file
    // when it starts. The fixture's own frame is already running and would not notice.
    ASSERT_TRUE(curves::StoreDisplayType(curves::kDisplayTypePath, 7));
    tessaly::CMainFrame other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    EXPECT_EQ(other.DisplayType(), 7);
    SizeAll(other);
    const QImage image = other.TitlePane()->grab().toImage();
    EXPECT_TRUE(OnlyNeutral(image));
    EXPECT_FALSE(ColourAround(image, 50, 13, kGreen));
    EXPECT_TRUE(AnyDark(image, QRect(88, 44, 24, 12)));
}

// Painted once, the three tracks and the title strip are not painted again while nothing
// changes, in either layout: nothing of theirs is moved, ranged or shown while they paint.
TEST_F(TitleStripTest, TracksAndTitleStripAtRestAreNotPaintedAgain)
{
    // Both kinds of data are sent once, up front, so each layout has curves to paint and no
    // message arrives during the counting.
    SendGamma(GammaLog(100.3f, 180.0f, {50, 60, 70, 80, 90, 0}));
    std::vector<ResDepthRecord> records;
    for (int i = 0; i <= 800; ++i) {
        ResDepthRecord r;
        r.depth = 100.0f + 0.1f * static_cast<float>(i);
        r.channels[0] = 25.0f;
        records.push_back(r);
    }
    SendRes(records);
    std::vector<QWidget*> panes = {m_frame->Track1()->viewport(), m_frame->Track2()->viewport(),
                                   m_frame->Track3()->viewport(), m_frame->TitlePane()};
    for (const bool gamma : {true, false}) {
        SCOPED_TRACE(gamma);
        if (gamma)
            m_frame->OnGmLayout();
        else
            ResistivityLayout(curves::CurveSlot(2, 1), 0, 3);
        // Resizing causes paints of its own, so it is finished before the counters are attached.
        SizeAll(*m_frame);
        std::vector<std::unique_ptr<testenv::PaintCounter>> paints;
        for (QWidget* pane : panes) {
            paints.push_back(std::make_unique<testenv::PaintCounter>(*pane));
            // Asks for one paint, so that every pane has something to count even if the layout
            // change left it untouched.
            pane->update();
        }
        // Each pane must have painted before the counters are cleared. A first paint that came
        // late would otherwise be taken for a repaint.
        for (const auto& counter : paints)
            ASSERT_TRUE(testenv::WaitFor([&] { return counter->count > 0; }));
        for (const auto& counter : paints)
            counter->count = 0;
        // Lets the event loop run on. A pane that moved, ranged or showed something while painting
        // would have queued another paint, and it would be counted here.
        testenv::RunIdle();
        for (std::size_t i = 0; i < paints.size(); ++i)
            EXPECT_EQ(paints[i]->count, 0) << i;
    }
}
