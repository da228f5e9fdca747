// The dial pane's gamma and resistivity curve panels as they paint and scroll: renders probed
// pixel by pixel, the scroll bar driven by its actions, and pictures of both panels kept.

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/survey/correction_settings.h"
#include "core/survey/job_file.h"
#include "core/survey/pulse_mode_record.h"
#include "displays/display_panes.h"
#include "displays/curve_panel_layout.h"
#include "displays/gamma_log.h"
#include "displays/gamma_view.h"
#include "displays/pelorin_view.h"
#include "paint_counter.h"
#include "panel_test_points.h"
#include "payload_mismatches.h"
#include "qt_wait.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/message_ids.h"
#include "test_environment.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using panel_test::Gamma;
using panel_test::kEmpty;
using panel_test::Res;
using testenv::WaitFor;

const QColor kGreen(15, 127, 18);
const QColor kRed(252, 13, 27);
const QColor kBlue(13, 27, 234);
const QColor kBlack(0, 0, 0);
const QColor kGrey(134, 133, 133);
const QColor kOutside(200, 200, 255);  // image area the panel does not own

bool Same(QRgb pixel, const QColor& c)
{
    return qRed(pixel) == c.red() && qGreen(pixel) == c.green() && qBlue(pixel) == c.blue();
}

// Whether the 5 x 5 patch around a point holds the colour.
bool PatchHas(const QImage& image, double x, double y, const QColor& c)
{
    const int cx = static_cast<int>(std::lround(x));
    const int cy = static_cast<int>(std::lround(y));
    for (int py = cy - 2; py <= cy + 2; ++py)
        for (int px = cx - 2; px <= cx + 2; ++px)
            if (image.valid(px, py) && Same(image.pixel(px, py), c))
                return true;
    return false;
}

int CountColour(const QImage& image, const QRect& area, const QColor& c)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += Same(image.pixel(x, y), c) ? 1 : 0;
    return n;
}

// Pixels clearly darker than the white ground: text and lines.
int CountDark(const QImage& image, const QRect& area)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

// A 24 x 12 box centred on a label position.
QRect LabelBox(double x, double y)
{
    return QRect(static_cast<int>(x) - 12, static_cast<int>(y) - 6, 24, 12);
}

using DrawFn = void (CPelorinView::*)(QPainter&, const QRectF&) const;

// Points as a record view posts them to the dial pane.
template <class Point>
std::shared_ptr<const std::vector<Point>> Snapshot(std::vector<Point> points)
{
    return std::make_shared<const std::vector<Point>>(std::move(points));
}

class CurvePanelsTest : public ::testing::Test {
protected:
    CurvePanelsTest()
    {
        fs::create_directory(m_dir / "Save");
        fs::create_directory(m_dir / "Data");
        m_frame = std::make_unique<CMainFrame>();
        m_gamma = new CGammaView(*m_frame);
        m_view = std::make_unique<CPelorinView>(*m_frame);
        m_view->resize(1000, 600);
        // The dial pane stays a window of the test's own; the frame reaches it by its target.
        FrameShell::DisplayPanes panes;
        panes.gammaView = m_gamma;
        panes.dialTarget = &m_view->Target();
        panes.gammaTarget = &m_gamma->Target();
        panes.layoutChanged = [this] { m_view->PlaceScrollBar(); };
        m_frame->Shell().SetDisplayPanes(panes);
        // Whatever the views post at start-up is delivered before a test sets its vectors.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        m_view->m_pGammaCurve = nullptr;
        m_view->m_pResPlot = nullptr;
    }

    ~CurvePanelsTest() override
    {
        m_view.reset();
        m_frame.reset();
    }

    // One panel routine on an off-screen image at 96 dpi, outside the client in a colour of its own.
    QImage Paint(DrawFn draw, const QRectF& client = QRectF(0, 0, 1000, 600)) const
    {
        QImage image(1000, 600, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        image.fill(kOutside);
        QPainter painter(&image);
        (m_view.get()->*draw)(painter, client);
        return image;
    }

    void ShowGamma(std::vector<GammaPlotPoint> points, int32_t range)
    {
        m_gamma->m_gammaRange = range;
        m_view->m_pGammaCurve = Snapshot(std::move(points));
    }

    void ShowRes(std::vector<ResDepthRecord> points) { m_view->m_pResPlot = Snapshot(std::move(points)); }

    fs::path m_dir = testenv::FreshDir("curve_panels");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
    CGammaView* m_gamma = nullptr;  // owned by the frame's splitter
    std::unique_ptr<CPelorinView> m_view;
};

// Plot area of the 1000 x 600 client: (0, 60, 1000, 540); track from 150, 830 pixels wide.
constexpr double kTrackLeft = 150;
constexpr double kTrack = 830;
double RowY(double metres) { return 60 + 540.0 / 25 * metres; }

// ---- Gamma panel

TEST_F(CurvePanelsTest, EmptyGammaPanelShowsGridAndDefaultScale)
{
    m_view->m_gammaFullScale = 900;  // from an earlier paint
    const QImage before = Paint(&CPelorinView::DrawGammaPanel);
    EXPECT_EQ(m_view->m_gammaFullScale, 300);
    EXPECT_EQ(m_view->m_gammaHeaderRect, QRectF(0, 0, 1000, 60));
    EXPECT_EQ(m_view->m_gammaPlotRect, QRectF(0, 60, 1000, 540));

    ShowGamma({}, displays::panel::kGammaRangeAuto);
    const QImage empty = Paint(&CPelorinView::DrawGammaPanel);
    EXPECT_EQ(empty, before) << "a panel before its vector arrives paints as an empty vector";

    // The whole client is the panel's: nothing of the outside colour is left.
    EXPECT_EQ(CountColour(empty, empty.rect(), kOutside), 0);
    // Solid rows at 5, 10, 15 and 20 m with their labels; dotted rows without.
    for (int metres : {5, 10, 15, 20}) {
        SCOPED_TRACE(metres);
        const int onRow = CountColour(empty, QRect(200, static_cast<int>(RowY(metres)) - 1, 700, 3), kBlack);
        EXPECT_GE(onRow, 700);
        EXPECT_LT(onRow, 1400);
        EXPECT_GT(CountDark(empty, LabelBox(130, RowY(metres))), 5);
    }
    for (int metres : {1, 4, 6, 24}) {
        SCOPED_TRACE(metres);
        const int onRow = CountColour(empty, QRect(200, static_cast<int>(RowY(metres)) - 1, 700, 3), kBlack);
        EXPECT_GT(onRow, 100);
        EXPECT_LT(onRow, 600);
        EXPECT_EQ(CountDark(empty, LabelBox(130, RowY(metres))), 0);
    }
    // Divider across plot and header, the header's bottom edge; no curve.
    EXPECT_TRUE(Same(empty.pixel(150, 30), kBlack));
    EXPECT_TRUE(Same(empty.pixel(150, 400), kBlack));
    EXPECT_TRUE(Same(empty.pixel(500, 60), kBlack));
    EXPECT_EQ(CountColour(empty, QRect(0, 62, 1000, 538), kGreen), 0);
    EXPECT_EQ(CountColour(empty, QRect(0, 62, 1000, 538), kRed), 0);
    // Header: the legend lines in the curves' colours, slot by slot, and the three scale labels.
    const QColor legend[] = {kGreen, kRed, kBlue, kBlack, kGrey};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(PatchHas(empty, kTrackLeft + 170 * k + 40, 24, legend[k]));
    }
    for (double x : {180.0, 550.0, 950.0})
        EXPECT_GT(CountDark(empty, LabelBox(x, 42)), 5) << x;
    EXPECT_EQ(CountDark(empty, LabelBox(365, 42)), 0);
}

TEST_F(CurvePanelsTest, DepthLabelsFollowTheScrollPosition)
{
    ShowGamma({}, 300);
    m_view->m_scrollPos = 2;
    const QImage image = Paint(&CPelorinView::DrawGammaPanel);
    // Window from 2 m: the rows at 3, 8, 13, 18 and 23 are 5, 10, 15, 20 and 25 m.
    for (int row : {3, 8, 13, 18, 23})
        EXPECT_GT(CountDark(image, LabelBox(130, RowY(row))), 5) << row;
    for (int row : {5, 10, 15, 20})
        EXPECT_EQ(CountDark(image, LabelBox(130, RowY(row))), 0) << row;
}

TEST_F(CurvePanelsTest, AutoScaleFollowsTheGammaViewsRange)
{
    ShowGamma({Gamma(1, 350), Gamma(2, 600), Gamma(3, 900)}, displays::panel::kGammaRangeAuto);
    Paint(&CPelorinView::DrawGammaPanel);
    EXPECT_EQ(m_view->m_gammaFullScale, 900);

    ShowGamma({Gamma(1, 120), Gamma(2, 1000), Gamma(3, 250)}, displays::panel::kGammaRangeAuto);
    const QImage once = Paint(&CPelorinView::DrawGammaPanel);
    EXPECT_EQ(m_view->m_gammaFullScale, 500);
    // The lines to and from the 1000 API point run past the track and out of the picture.
    EXPECT_GT(CountColour(once, QRect(985, 60, 15, 540), kGreen), 0);

    m_gamma->m_gammaRange = 200;
    Paint(&CPelorinView::DrawGammaPanel);
    EXPECT_EQ(m_view->m_gammaFullScale, 200);
}

TEST_F(CurvePanelsTest, FixedRangeMapsValuesFromTheTracksStart)
{
    // A 400-pixel client in a wider picture: track from 60, 320 pixels wide, so 150 API of a
    // 100 API range lands at 60 + 1.5 * 320 = 540, beyond the client.
    ShowGamma({Gamma(5, 150, 0), Gamma(10, 150, 0)}, 100);
    const QImage image = Paint(&CPelorinView::DrawGammaPanel, QRectF(0, 0, 400, 600));
    const double mid = RowY(2.5);  // 7.5 m below the base depth of 5 m
    EXPECT_TRUE(PatchHas(image, 540, mid, kGreen));
    EXPECT_FALSE(PatchHas(image, 380, mid, kGreen));  // the track's end, where a clamp would put it
    EXPECT_FALSE(PatchHas(image, 60 + 0.5 * 320, mid, kGreen));
    // The up value of 0 lies on the track's left edge, over the divider.
    EXPECT_TRUE(PatchHas(image, 60, mid, kRed));
    EXPECT_EQ(CountColour(image, QRect(70, 62, 330, 538), kRed), 0);
}

TEST_F(CurvePanelsTest, EmptyCellsAreBridgedByTheTotalLine)
{
    // Base depth 2 m: the points lie on rows 0, 2 and 4.
    ShowGamma({Gamma(2, 20), Gamma(4, kEmpty), Gamma(6, 60)}, 100);
    const QImage image = Paint(&CPelorinView::DrawGammaPanel);
    const double x20 = kTrackLeft + kTrack * 0.2, x60 = kTrackLeft + kTrack * 0.6;
    EXPECT_TRUE(PatchHas(image, (x20 + x60) / 2, RowY(2), kGreen));
    // No line towards where -1 would map.
    EXPECT_FALSE(PatchHas(image, kTrackLeft - kTrack * 0.01, RowY(2), kGreen));
    EXPECT_FALSE(PatchHas(image, (x20 + kTrackLeft) / 2, RowY(1), kGreen));
}

TEST_F(CurvePanelsTest, EachCurveHasItsColourAndFollowsItsSwitch)
{
    ShowGamma({Gamma(5, 10, 30, 50, 70, 90), Gamma(10, 10, 30, 50, 70, 90)}, 100);
    struct Curve {
        double value;
        QColor colour;
    };
    const Curve curves[] = {{10, kGreen}, {30, kRed}, {50, kBlue}, {70, kBlack}, {90, kGrey}};
    const double mid = RowY(2.5);  // base depth 5 m

    const QImage defaults = Paint(&CPelorinView::DrawGammaPanel);  // total and up/down
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PatchHas(defaults, kTrackLeft + kTrack * curves[i].value / 100, mid, curves[i].colour), i < 3);
    }

    m_view->m_plotTotal = 0;
    m_view->m_plotUpDown = 0;
    m_view->m_plotAll = 1;
    const QImage all = Paint(&CPelorinView::DrawGammaPanel);
    EXPECT_FALSE(PatchHas(all, kTrackLeft + kTrack * 0.1, mid, kGreen));
    for (int i = 1; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(PatchHas(all, kTrackLeft + kTrack * curves[i].value / 100, mid, curves[i].colour));
        // Not mirrored: nothing of the colour at the mirrored value.
        if (curves[i].value != 50) {
            EXPECT_FALSE(PatchHas(all, kTrackLeft + kTrack * (100 - curves[i].value) / 100, mid, curves[i].colour));
        }
    }
}

// ---- Resistivity panel

TEST_F(CurvePanelsTest, ResistivityDecadesAndCurves)
{
    ShowRes({Res(5, 5, 50, 500), Res(10, 5, 50, 500)});
    const QImage image = Paint(&CPelorinView::DrawResPanel);
    EXPECT_EQ(m_view->m_resFullScale, 1000);
    const double decade = kTrack / 3;
    const double mid = RowY(2.5);  // base depth 5 m
    EXPECT_TRUE(PatchHas(image, kTrackLeft + decade * std::log10(5.0), mid, kBlue));
    EXPECT_TRUE(PatchHas(image, kTrackLeft + decade * std::log10(50.0), mid, kRed));
    EXPECT_TRUE(PatchHas(image, kTrackLeft + decade * std::log10(500.0), mid, kGreen));
    EXPECT_FALSE(PatchHas(image, kTrackLeft + decade * (3 - std::log10(5.0)), mid, kBlue));
    // The logarithmic grid: dotted grey lines at 1, 2, ... 9 of each decade.
    EXPECT_GT(CountColour(image, QRect(static_cast<int>(kTrackLeft + decade) - 1, 100, 3, 400), kGrey), 50);
    EXPECT_EQ(CountColour(image, QRect(static_cast<int>(kTrackLeft + decade * 0.15), 100, 3, 400), kGrey), 0);
    EXPECT_EQ(m_view->m_resHeaderRect, QRectF(0, 0, 1000, 60));
    for (double x : {180.0, 950.0})
        EXPECT_GT(CountDark(image, LabelBox(x, 42)), 5) << x;
    EXPECT_EQ(CountDark(image, LabelBox(550, 42)), 0);  // no middle label
}

TEST_F(CurvePanelsTest, ResistivityBelowOneIsNotDrawnAndEmptyPanelHasDefaultScale)
{
    ShowRes({Res(2, 0.5f, 0.5f, 0.5f), Res(6, 0.5f, 0.5f, 0.5f)});
    const QImage low = Paint(&CPelorinView::DrawResPanel);
    for (const QColor& c : {kBlue, kRed, kGreen})
        EXPECT_EQ(CountColour(low, QRect(0, 62, 1000, 538), c), 0);
    EXPECT_EQ(m_view->m_resFullScale, 10);

    m_view->m_pResPlot = nullptr;
    const QImage before = Paint(&CPelorinView::DrawResPanel);
    EXPECT_EQ(m_view->m_resFullScale, 100);
    ShowRes({});
    EXPECT_EQ(Paint(&CPelorinView::DrawResPanel), before);
    // Two decades: the grid line of 10 at the middle of the track.
    EXPECT_GT(CountColour(before, QRect(static_cast<int>(kTrackLeft + kTrack / 2) - 1, 100, 3, 400), kGrey), 50);
}

TEST_F(CurvePanelsTest, ResistivityJoinsOnlyDeeperPoints)
{
    // RD 10 at 10 m, 100 at 8 m (shallower: not joined), 1000 at 12 m (joined from 8 m).
    ShowRes({Res(10, 0, 0, 10), Res(8, 0, 0, 100), Res(12, 0, 0, 1000)});
    const QImage image = Paint(&CPelorinView::DrawResPanel);
    const double decade = kTrack / 3;
    const double x10 = kTrackLeft + decade, x100 = kTrackLeft + 2 * decade, x1000 = kTrackLeft + 3 * decade;
    // The base depth is the shallowest, 8 m.
    EXPECT_TRUE(PatchHas(image, (x100 + x1000) / 2, RowY(2), kGreen));
    EXPECT_FALSE(PatchHas(image, (x10 + x100) / 2, RowY(1), kGreen));
    EXPECT_FALSE(PatchHas(image, (x10 + x1000) / 2, RowY(3), kGreen));
}

// ---- Receiving vectors and scrolling

TEST_F(CurvePanelsTest, FortyMetresScrollToTheDeepestWindowAndStepWithinIt)
{
    QScrollBar* bar = m_view->ScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(m_view->m_scrollBarCreated, 1);
    std::vector<GammaPlotPoint> forty;
    for (int d = 0; d <= 40; ++d)
        forty.push_back(Gamma(static_cast<float>(d), 5.0f * d));
    const displays::GammaCurveSnapshot points = Snapshot(std::move(forty));
    m_gamma->m_gammaRange = 300;
    m_frame->Shell().SetLayout(2);  // the dashboard would hide the scroll bar

    EXPECT_EQ(m_view->OnGammaRecords(points), 1);
    EXPECT_EQ(m_view->m_pGammaCurve, points);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 15);
    EXPECT_EQ(bar->value(), 15);
    EXPECT_FALSE(bar->isHidden());
    // The "bottom" step is queued.
    EXPECT_EQ(m_view->m_scrollPos, 0);
    ASSERT_TRUE(WaitFor([&] { return m_view->m_scrollPos == 15; }));

    // The window shows 15 to 40 m: 20 m (100 API) on the fifth row, where 5 m would be at 0 m scroll.
    const QImage image = Paint(&CPelorinView::DrawGammaPanel);
    EXPECT_TRUE(PatchHas(image, kTrackLeft + kTrack / 3, RowY(5), kGreen));
    EXPECT_FALSE(PatchHas(image, kTrackLeft + kTrack / 12, RowY(5), kGreen));

    struct Step {
        const char* name;
        QAbstractSlider::SliderAction action;
        int expected;
    };
    const Step steps[] = {
        {"line down at the bottom", QAbstractSlider::SliderSingleStepAdd, 15},
        {"page down at the bottom", QAbstractSlider::SliderPageStepAdd, 15},
        {"page up", QAbstractSlider::SliderPageStepSub, 14},
        {"line up", QAbstractSlider::SliderSingleStepSub, 13},
        {"top", QAbstractSlider::SliderToMinimum, 0},
        {"line up at the top", QAbstractSlider::SliderSingleStepSub, 0},
        {"line down", QAbstractSlider::SliderSingleStepAdd, 1},
        {"bottom", QAbstractSlider::SliderToMaximum, 15},
        {"page up", QAbstractSlider::SliderPageStepSub, 14},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        bar->triggerAction(s.action);
        EXPECT_EQ(bar->value(), s.expected);
        EXPECT_EQ(m_view->m_scrollPos, s.expected);
    }

    // A new job's empty vector: nothing moves, and the next paint shows the empty grid at 14 m.
    const displays::GammaCurveSnapshot none = Snapshot(std::vector<GammaPlotPoint>{});
    EXPECT_EQ(m_view->OnGammaRecords(none), 0);
    EXPECT_EQ(m_view->m_pGammaCurve, none);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view->m_scrollPos, 14);
    EXPECT_EQ(bar->value(), 14);
    const QImage emptied = Paint(&CPelorinView::DrawGammaPanel);
    EXPECT_EQ(CountColour(emptied, QRect(0, 62, 1000, 538), kGreen), 0);
    EXPECT_GT(CountDark(emptied, LabelBox(130, RowY(1))), 5);  // 15 m on the first row
    EXPECT_EQ(CountDark(emptied, LabelBox(130, RowY(5))), 0);
}

TEST_F(CurvePanelsTest, DraggingTheThumbAndShortVectorsLeaveTheWindowWhereItIs)
{
    QScrollBar* bar = m_view->ScrollBar();
    ASSERT_NE(bar, nullptr);
    std::vector<ResDepthRecord> deep;
    for (int d = 100; d <= 140; ++d)
        deep.push_back(Res(static_cast<float>(d) + 0.5f, 10, 10, 10));
    // 100 .. 141 m: range 0 to 16.
    EXPECT_EQ(m_view->OnResistivityRecords(Snapshot(std::move(deep))), 1);
    EXPECT_EQ(bar->maximum(), 16);
    ASSERT_TRUE(WaitFor([&] { return m_view->m_scrollPos == 16; }));

    bar->setSliderPosition(7);  // a drag, tracking on: a thumb-track action
    EXPECT_EQ(m_view->m_scrollPos, 7);
    EXPECT_EQ(bar->value(), 7);

    EXPECT_EQ(m_view->OnResistivityRecords(Snapshot(std::vector{Res(3, 10, 10, 10), Res(28, 10, 10, 10)})), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 16);
    EXPECT_EQ(m_view->m_scrollPos, 7);
}

TEST_F(CurvePanelsTest, RecordViewsPostSnapshotsThatThePaneKeeps)
{
    m_gamma->PostCurve();
    ASSERT_TRUE(WaitFor([&] { return m_view->m_pGammaCurve == m_gamma->m_gammaCurve; }));

    // Once posted, the snapshot is the pane's to keep, whatever the sender does afterwards.
    displays::GammaCurveSnapshot curve = Snapshot(std::vector{Gamma(1, 10), Gamma(2, 20)});
    const GammaPlotPoint* const points = curve->data();
    m_view->Target().PostMessage(messages::WM_GM_DATA_READY, 0, 0, std::move(curve));
    ASSERT_TRUE(WaitFor([&] { return m_view->m_pGammaCurve && m_view->m_pGammaCurve->data() == points; }));
    EXPECT_EQ(m_view->m_pGammaCurve.use_count(), 1);
    EXPECT_EQ(*m_view->m_pGammaCurve, (std::vector{Gamma(1, 10), Gamma(2, 20)}));

    const displays::ResPlotSnapshot plot = Snapshot(std::vector{Res(1, 2, 3, 4)});
    m_view->Target().PostMessage(messages::WM_RES_PLOT_READY, 0, 0, plot);
    ASSERT_TRUE(WaitFor([&] { return m_view->m_pResPlot == plot; }));
    m_view->m_pResPlot = nullptr;
}

TEST_F(CurvePanelsTest, AVectorPostedByAddressIsRefusedAndThePaneKeepsItsSnapshot)
{
    testenv::RecordedPayloadMismatches mismatches;
    const displays::GammaCurveSnapshot kept = Snapshot(std::vector{Gamma(1, 10)});
    m_view->OnGammaRecords(kept);
    const std::vector<GammaPlotPoint> member = {Gamma(1, 10), Gamma(2, 20)};
    EXPECT_EQ(m_view->Target().SendMessage(messages::WM_GM_DATA_READY, 0, 0, &member), 0);
    ASSERT_EQ(mismatches.Ids(), (std::vector<uint32_t>{messages::WM_GM_DATA_READY}));
    EXPECT_EQ(*mismatches.List()[0].expected, typeid(displays::GammaCurveSnapshot));
    EXPECT_EQ(m_view->m_pGammaCurve, kept);
}

// ---- The view painting the panels by layout

TEST_F(CurvePanelsTest, LayoutsTwoAndThreePaintPanelsBeforeAnyVector)
{
    m_frame->Shell().SetLayout(2);
    const QImage gamma = m_view->Render();
    EXPECT_EQ(m_view->m_gammaFullScale, 300);
    EXPECT_TRUE(Same(gamma.pixel(500, 400), Qt::white));
    EXPECT_TRUE(Same(gamma.pixel(150, 400), kBlack));
    EXPECT_TRUE(m_view->ScrollBar()->isHidden());

    m_frame->Shell().SetLayout(3);
    const QImage res = m_view->Render();
    EXPECT_EQ(m_view->m_resFullScale, 100);
    EXPECT_GT(CountColour(res, QRect(static_cast<int>(kTrackLeft + kTrack / 2) - 1, 100, 3, 400), kGrey), 50);
    EXPECT_NE(gamma, res);
}

TEST_F(CurvePanelsTest, ScrollBarIsPlacedBesideThePanelAndShownForMoreThan25Points)
{
    QScrollBar* bar = m_view->ScrollBar();
    ASSERT_NE(bar, nullptr);
    std::vector<GammaPlotPoint> few;
    for (int d = 0; d < 25; ++d)
        few.push_back(Gamma(static_cast<float>(d) * 0.1f, 50));
    EXPECT_EQ(m_view->OnGammaRecords(Snapshot(few)), 1);
    m_frame->Shell().SetLayout(2);
    EXPECT_EQ(bar->geometry(), QRect(980, 64, 20, 537));
    EXPECT_TRUE(bar->isHidden());

    few.push_back(Gamma(2.5f, 50));  // 26 points within 3 m: shown though there is nothing to scroll
    EXPECT_EQ(m_view->OnGammaRecords(Snapshot(few)), 1);
    EXPECT_FALSE(bar->isHidden());

    // In layout 3 the resistivity plot decides; it is never hidden there.
    m_frame->Shell().SetLayout(3);
    EXPECT_FALSE(bar->isHidden());
    // Painting leaves the scroll bar alone; the dashboard hides it.
    m_view->Render();
    EXPECT_EQ(bar->geometry(), QRect(980, 64, 20, 537));
    m_frame->Shell().SetLayout(1);
    EXPECT_TRUE(bar->isHidden());
    m_view->m_pGammaCurve = nullptr;
}

// The panels in the program's own frame: with more points than the panel's window, the dial pane,
// once painted, is not painted again while nothing changes, and its scroll bar stays where the
// layout put it; a new size moves it.
TEST(CurvePanelsInFrameTest, APanelAtRestIsNotPaintedAgainAndItsScrollBarStays)
{
    const fs::path dir = testenv::FreshDir("curve_panels_rest");
    fs::create_directory(dir / "Save");
    fs::create_directory(dir / "Data");
    testenv::ScopedCurrentDir cwd(dir);
    ASSERT_TRUE(WriteJobFile(dir / "job.ini", DefaultPulseModeRecord(), CorrectionSettings{}));
    ASSERT_TRUE(WritePathDat((dir / "job.ini").string()));
    testenv::ScopedScriptedPrompts prompts;
    prompts->ExpectBox(platform::BoxResult::Yes);  // resume the job
    CMainFrame frame;
    const PelorinDisplays displays = InstallDisplays(frame);
    CPelorinView& view = *displays.dial;
    frame.resize(1024, 768);
    frame.show();
    ASSERT_TRUE(WaitFor([&] { return frame.Job().StartupDone(); }, 10000));
    testenv::Pump(std::chrono::milliseconds(50));  // the record views' first, empty vectors

    std::vector<GammaPlotPoint> gamma;
    std::vector<ResDepthRecord> res;
    for (int i = 0; i < 400; ++i) {
        const float depth = 1200.0f + 0.1f * static_cast<float>(i);
        gamma.push_back(Gamma(depth, 80));
        res.push_back(Res(depth, 5, 10, 20));
    }
    EXPECT_EQ(view.OnGammaRecords(Snapshot(std::move(gamma))), 1);
    EXPECT_EQ(view.OnResistivityRecords(Snapshot(std::move(res))), 1);
    QScrollBar* bar = view.ScrollBar();
    ASSERT_TRUE(WaitFor([&] { return bar->value() == 15; }));
    const auto beside = [&] {
        const double h = view.height();
        return QRect(view.width() - 20, static_cast<int>(0.1 * h + 4), 20, static_cast<int>(0.9 * h - 3));
    };
    for (const int command : {cmd::kShowGamma, cmd::kShowResistivity}) {
        SCOPED_TRACE(command);
        testenv::PaintCounter paints(view);
        ASSERT_TRUE(frame.Shell().RunCommand(command));
        ASSERT_TRUE(WaitFor([&] { return paints.count > 0; }));
        const QRect placed = bar->geometry();
        EXPECT_EQ(placed, beside());
        EXPECT_TRUE(bar->isVisible());

        EXPECT_EQ(testenv::PaintsWhileIdle(paints), 0);
        EXPECT_EQ(bar->geometry(), placed);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->value(), 15);
    }
    frame.resize(900, 700);
    ASSERT_TRUE(WaitFor([&] { return bar->geometry() == beside() && view.width() < 400; }));
    EXPECT_TRUE(bar->isVisible());
    frame.close();
}

// ---- Pictures

TEST_F(CurvePanelsTest, PicturesOfBothPanelsWithFortyMetresOfPoints)
{
    std::vector<GammaPlotPoint> gamma;
    std::vector<ResDepthRecord> res;
    for (int i = 0; i <= 400; ++i) {
        const float depth = 1200.0f + 0.1f * static_cast<float>(i);
        const float wave = static_cast<float>(std::sin(i * 0.05));
        const float total = 80.0f + 40.0f * wave + (i % 37 == 0 ? 250.0f : 0.0f);
        gamma.push_back(Gamma(depth, total, total + 15, total - 15, i % 50 == 0 ? kEmpty : total + 30, total - 30));
        const float base = 20.0f + 15.0f * wave;
        res.push_back(Res(depth, base * 0.5f, base, base * 3.0f));
    }
    m_gamma->m_gammaRange = displays::panel::kGammaRangeAuto;
    m_view->m_plotAll = 1;
    EXPECT_EQ(m_view->OnGammaRecords(Snapshot(std::move(gamma))), 1);
    ASSERT_TRUE(WaitFor([&] { return m_view->m_scrollPos == 15; }));
    m_frame->Shell().SetLayout(2);
    const fs::path gammaShot = testenv::SaveScreenshot(*m_view, "curve_panel_gamma_40m");
    EXPECT_FALSE(gammaShot.empty());
    EXPECT_EQ(m_view->m_gammaFullScale, 500);  // the first spike raises it once

    EXPECT_EQ(m_view->OnResistivityRecords(Snapshot(std::move(res))), 1);
    QCoreApplication::processEvents();
    m_frame->Shell().SetLayout(3);
    const fs::path resShot = testenv::SaveScreenshot(*m_view, "curve_panel_resistivity_40m");
    EXPECT_FALSE(resShot.empty());
    EXPECT_EQ(m_view->m_resFullScale, 1000);
    m_view->m_pGammaCurve = nullptr;
    m_view->m_pResPlot = nullptr;
}

}  // namespace
