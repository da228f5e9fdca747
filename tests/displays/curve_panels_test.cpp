// The dial pane's gamma and resistivity curve panels as they paint and scroll: renders probed
// pixel by pixel, the scroll bar driven by its actions, and pictures of both panels kept.

#include "curve_panels_fixture.h"

namespace {

using namespace curve_panels_test;

// ---- Gamma panel

TEST_F(CurvePanelsTest, EmptyGammaPanelShowsGridAndDefaultScale)
{
    // from an earlier paint
    m_view->SetFullScales({.gammaFullScale = 900, .resFullScale = m_view->FullScales().resFullScale});
    const QImage before = Paint(&CPelorinView::DrawGammaPanel);
    EXPECT_EQ(m_view->FullScales().gammaFullScale, 300);
    EXPECT_EQ(m_view->Rects().gammaHeaderRect, QRectF(0, 0, 1000, 60));
    EXPECT_EQ(m_view->Rects().gammaPlotRect, QRectF(0, 60, 1000, 540));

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
    m_view->SetScroll({.scrollBarCreated = m_view->Scroll().scrollBarCreated, .scrollPos = 2});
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
    EXPECT_EQ(m_view->FullScales().gammaFullScale, 900);

    ShowGamma({Gamma(1, 120), Gamma(2, 1000), Gamma(3, 250)}, displays::panel::kGammaRangeAuto);
    const QImage once = Paint(&CPelorinView::DrawGammaPanel);
    EXPECT_EQ(m_view->FullScales().gammaFullScale, 500);
    // The lines to and from the 1000 API point run past the track and out of the picture.
    EXPECT_GT(CountColour(once, QRect(985, 60, 15, 540), kGreen), 0);

    m_gamma->SetGammaRange(200);
    Paint(&CPelorinView::DrawGammaPanel);
    EXPECT_EQ(m_view->FullScales().gammaFullScale, 200);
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

    displays::panel::GammaCurveSwitches switches = m_view->PlotSwitches();
    switches.total = 0;
    switches.upDown = 0;
    switches.all = 1;
    m_view->SetPlotSwitches(switches);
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
    EXPECT_EQ(m_view->FullScales().resFullScale, 1000);
    const double decade = kTrack / 3;
    const double mid = RowY(2.5);  // base depth 5 m
    EXPECT_TRUE(PatchHas(image, kTrackLeft + decade * std::log10(5.0), mid, kBlue));
    EXPECT_TRUE(PatchHas(image, kTrackLeft + decade * std::log10(50.0), mid, kRed));
    EXPECT_TRUE(PatchHas(image, kTrackLeft + decade * std::log10(500.0), mid, kGreen));
    EXPECT_FALSE(PatchHas(image, kTrackLeft + decade * (3 - std::log10(5.0)), mid, kBlue));
    // The logarithmic grid: dotted grey lines at 1, 2, ... 9 of each decade.
    EXPECT_GT(CountColour(image, QRect(static_cast<int>(kTrackLeft + decade) - 1, 100, 3, 400), kGrey), 50);
    EXPECT_EQ(CountColour(image, QRect(static_cast<int>(kTrackLeft + decade * 0.15), 100, 3, 400), kGrey), 0);
    EXPECT_EQ(m_view->Rects().resHeaderRect, QRectF(0, 0, 1000, 60));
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
    EXPECT_EQ(m_view->FullScales().resFullScale, 10);

    m_view->SetResPlot(nullptr);
    const QImage before = Paint(&CPelorinView::DrawResPanel);
    EXPECT_EQ(m_view->FullScales().resFullScale, 100);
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
    m_gamma->SetGammaRange(displays::panel::kGammaRangeAuto);
    displays::panel::GammaCurveSwitches switches = m_view->PlotSwitches();
    switches.all = 1;
    m_view->SetPlotSwitches(switches);
    EXPECT_EQ(m_view->OnGammaRecords(Snapshot(std::move(gamma))), 1);
    ASSERT_TRUE(WaitFor([&] { return m_view->Scroll().scrollPos == 15; }));
    m_frame->Shell().SetLayout(2);
    const fs::path gammaShot = testenv::SaveScreenshot(*m_view, "curve_panel_gamma_40m");
    EXPECT_FALSE(gammaShot.empty());
    EXPECT_EQ(m_view->FullScales().gammaFullScale, 500);  // the first spike raises it once

    EXPECT_EQ(m_view->OnResistivityRecords(Snapshot(std::move(res))), 1);
    QCoreApplication::processEvents();
    m_frame->Shell().SetLayout(3);
    const fs::path resShot = testenv::SaveScreenshot(*m_view, "curve_panel_resistivity_40m");
    EXPECT_FALSE(resShot.empty());
    EXPECT_EQ(m_view->FullScales().resFullScale, 1000);
    m_view->SetGammaCurve(nullptr);
    m_view->SetResPlot(nullptr);
}

}  // namespace
