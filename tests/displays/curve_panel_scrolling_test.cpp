// The curve panels receiving vectors and scrolling, and the view placing them by layout.

#include "curve_panels_fixture.h"

namespace {

using namespace curve_panels_test;

// ---- Receiving vectors and scrolling

TEST_F(CurvePanelsTest, FortyMetresScrollToTheDeepestWindowAndStepWithinIt)
{
    QScrollBar* bar = m_view->ScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(m_view->Scroll().scrollBarCreated, 1);
    std::vector<GammaPlotPoint> forty;
    for (int d = 0; d <= 40; ++d)
        forty.push_back(Gamma(static_cast<float>(d), 5.0f * d));
    const displays::GammaCurveSnapshot points = Snapshot(std::move(forty));
    m_gamma->SetGammaRange(300);
    m_frame->Shell().SetLayout(2);  // the dashboard would hide the scroll bar

    EXPECT_EQ(m_view->OnGammaRecords(points), 1);
    EXPECT_EQ(m_view->GammaCurve(), points);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 15);
    EXPECT_EQ(bar->value(), 15);
    EXPECT_FALSE(bar->isHidden());
    // The "bottom" step is queued.
    EXPECT_EQ(m_view->Scroll().scrollPos, 0);
    ASSERT_TRUE(WaitFor([&] { return m_view->Scroll().scrollPos == 15; }));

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
        EXPECT_EQ(m_view->Scroll().scrollPos, s.expected);
    }

    // A new job's empty vector: nothing moves, and the next paint shows the empty grid at 14 m.
    const displays::GammaCurveSnapshot none = Snapshot(std::vector<GammaPlotPoint>{});
    EXPECT_EQ(m_view->OnGammaRecords(none), 0);
    EXPECT_EQ(m_view->GammaCurve(), none);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view->Scroll().scrollPos, 14);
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
    ASSERT_TRUE(WaitFor([&] { return m_view->Scroll().scrollPos == 16; }));

    bar->setSliderPosition(7);  // a drag, tracking on: a thumb-track action
    EXPECT_EQ(m_view->Scroll().scrollPos, 7);
    EXPECT_EQ(bar->value(), 7);

    EXPECT_EQ(m_view->OnResistivityRecords(Snapshot(std::vector{Res(3, 10, 10, 10), Res(28, 10, 10, 10)})), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 16);
    EXPECT_EQ(m_view->Scroll().scrollPos, 7);
}

TEST_F(CurvePanelsTest, RecordViewsPostSnapshotsThatThePaneKeeps)
{
    m_gamma->PostCurve();
    ASSERT_TRUE(WaitFor([&] { return m_view->GammaCurve() == m_gamma->GammaCurve(); }));

    // Once posted, the snapshot is the pane's to keep, whatever the sender does afterwards.
    displays::GammaCurveSnapshot curve = Snapshot(std::vector{Gamma(1, 10), Gamma(2, 20)});
    const GammaPlotPoint* const points = curve->data();
    m_view->Target().PostMessage(messages::WM_GM_DATA_READY, 0, 0, std::move(curve));
    ASSERT_TRUE(WaitFor([&] { return m_view->GammaCurve() && m_view->GammaCurve()->data() == points; }));
    EXPECT_EQ(m_view->GammaCurve().use_count(), 1);
    EXPECT_EQ(*m_view->GammaCurve(), (std::vector{Gamma(1, 10), Gamma(2, 20)}));

    const displays::ResPlotSnapshot plot = Snapshot(std::vector{Res(1, 2, 3, 4)});
    m_view->Target().PostMessage(messages::WM_RES_PLOT_READY, 0, 0, plot);
    ASSERT_TRUE(WaitFor([&] { return m_view->ResPlot() == plot; }));
    m_view->SetResPlot(nullptr);
}

TEST_F(CurvePanelsTest, AVectorPostedByAddressIsRefusedAndThePaneKeepsItsSnapshot)
{
    testenv::RecordedPayloadMismatches mismatches;
    const displays::GammaCurveSnapshot kept = Snapshot(std::vector{Gamma(1, 10)});
    m_view->OnGammaRecords(kept);
    const std::vector<GammaPlotPoint> member = {Gamma(1, 10), Gamma(2, 20)};
    // By id this does not compile; only a message arriving by its plain number can try it.
    EXPECT_EQ(m_view->Target().SendMessage(messages::WM_GM_DATA_READY.number, 0, 0, &member), 0);
    ASSERT_EQ(mismatches.Ids(), (std::vector<uint32_t>{messages::WM_GM_DATA_READY.number}));
    EXPECT_EQ(*mismatches.List()[0].expected, typeid(displays::GammaCurveSnapshot));
    EXPECT_EQ(m_view->GammaCurve(), kept);
}

// ---- The view painting the panels by layout

TEST_F(CurvePanelsTest, LayoutsTwoAndThreePaintPanelsBeforeAnyVector)
{
    m_frame->Shell().SetLayout(2);
    const QImage gamma = m_view->Render();
    EXPECT_EQ(m_view->FullScales().gammaFullScale, 300);
    EXPECT_TRUE(Same(gamma.pixel(500, 400), Qt::white));
    EXPECT_TRUE(Same(gamma.pixel(150, 400), kBlack));
    EXPECT_TRUE(m_view->ScrollBar()->isHidden());

    m_frame->Shell().SetLayout(3);
    const QImage res = m_view->Render();
    EXPECT_EQ(m_view->FullScales().resFullScale, 100);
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
    m_view->SetGammaCurve(nullptr);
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

}  // namespace
