// The numbers behind the dial pane's curve panels: depth window, scroll steps, full scales,
// grid, maps and the line segments of the curves.

#include "displays/curve_panel_layout.h"
#include "panel_test_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace displays::panel;

using panel_test::Gamma;
using panel_test::kEmpty;
using panel_test::Res;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Both ends are included, so a run from 0 has 41 points up to 40 and each point's index equals its
// depth. The start index checks rely on that.
std::vector<GammaPlotPoint> GammaEveryMetre(int from, int to)
{
    std::vector<GammaPlotPoint> v;
    for (int d = from; d <= to; ++d)
        v.push_back(Gamma(static_cast<float>(d), 100));
    return v;
}

// The 1000 x 600 client of the renders: plot area (0, 60, 1000, 540).
const PanelRect kClient{0, 0, 1000, 600};
const PanelRect kPlot = PlotRect(kClient);

TEST(CurvePanelDepthTest, WholeMetresHoldBadDepths)
{
    EXPECT_EQ(FloorMetres(12.7), 12);
    EXPECT_EQ(CeilMetres(12.2), 13);
    // Rounding goes down and not towards zero, so -0.5 belongs to the metre that starts at -1.
    EXPECT_EQ(FloorMetres(-0.5), -1);
    EXPECT_EQ(CeilMetres(7.0), 7);
    // Converting NaN or an out-of-range double to int is undefined in C++, so NaN becomes 0 and
    // huge or infinite depths stop at 100,000,000 either way.
    EXPECT_EQ(FloorMetres(kNaN), 0);
    EXPECT_EQ(CeilMetres(1e30), 100'000'000);
    EXPECT_EQ(FloorMetres(-std::numeric_limits<double>::infinity()), -100'000'000);
}

TEST(CurvePanelDepthTest, ReceivedBoundsWidenFromFirstAndLastPoint)
{
    // No points means no bounds at all, which the scroll plan below treats differently from a
    // short range.
    EXPECT_FALSE(ReceivedDepthBounds(std::span<const GammaPlotPoint>()).has_value());
    EXPECT_EQ(ReceivedDepthBounds(std::span<const GammaPlotPoint>(GammaEveryMetre(0, 40))), (DepthBounds{0, 40}));
    // Re-measured above the last depth: the first and last points alone would give 10..9.
    const std::vector<GammaPlotPoint> back = {Gamma(10.5f, 1), Gamma(3.2f, 1), Gamma(8.7f, 1)};
    // The smallest depth, 3.2, rounds down to 3 and the largest, 10.5, rounds up to 11, wherever
    // in the list they stand.
    EXPECT_EQ(ReceivedDepthBounds(std::span<const GammaPlotPoint>(back)), (DepthBounds{3, 11}));
    const std::vector<ResDepthRecord> res = {Res(100.2f, 1), Res(130.9f, 1)};
    EXPECT_EQ(ReceivedDepthBounds(std::span<const ResDepthRecord>(res)), (DepthBounds{100, 131}));
    // A NaN depth is neither shallower nor deeper than anything.
    const std::vector<GammaPlotPoint> nan = {Gamma(5.5f, 1), Gamma(std::nanf(""), 1), Gamma(9.5f, 1)};
    // Comparisons with NaN are false both ways, so the middle point is passed over and 5.5 and 9.5
    // alone set the bounds.
    EXPECT_EQ(ReceivedDepthBounds(std::span<const GammaPlotPoint>(nan)), (DepthBounds{5, 10}));
}

TEST(CurvePanelDepthTest, ReceivedScrollMovesTheBarOnlyPastTwentyFiveMetres)
{
    EXPECT_EQ(PlanReceivedScroll(std::nullopt), (ReceivedScroll{true, false, 0}));
    // A span of exactly 25 metres still fits the window, so the bar stays. Beyond that the
    // position is the span less 25, which puts the deepest metre at the bottom edge: 36 - 10 - 25
    // = 1 and 40 - 0 - 25 = 15.
    EXPECT_EQ(PlanReceivedScroll(DepthBounds{10, 35}), (ReceivedScroll{false, false, 0}));
    EXPECT_EQ(PlanReceivedScroll(DepthBounds{10, 36}), (ReceivedScroll{false, true, 1}));
    EXPECT_EQ(PlanReceivedScroll(DepthBounds{0, 40}), (ReceivedScroll{false, true, 15}));
}

TEST(CurvePanelDepthTest, ScrollStepsStayWithinTheBar)
{
    struct Case {
        int code, page, position, thumb, expected;
    };
    // The bar runs from 0 to 15 in every case. Steps stop at its ends: a page of 4 down from 13
    // gives 15 and not 17, and a page of 4 up from 2 gives 0. The thumb codes take the thumb's
    // position and ignore the current one, while an unknown code keeps the current position and
    // ignores the thumb.
    const Case cases[] = {
        {kLineDown, 1, 15, 0, 15},  // at the bottom: nothing
        {kLineDown, 1, 7, 0, 8},    {kLineUp, 1, 0, 0, 0},     {kLineUp, 1, 7, 0, 6},
        {kPageUp, 1, 15, 0, 14},    {kPageUp, 4, 2, 0, 0},     {kPageDown, 4, 13, 0, 15},
        {kPageDown, 4, 3, 0, 7},    {kThumbPosition, 1, 3, 9, 9}, {kThumbTrack, 1, 3, 11, 11},
        {kTop, 1, 9, 0, 0},         {kBottom, 1, 2, 0, 15},    {8, 1, 6, 12, 6},  // unknown code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " from " << c.position);
        EXPECT_EQ(NextScrollPosition(c.code, 0, 15, c.page, c.position, c.thumb), c.expected);
    }
    // With both the position and the end at the largest int, adding the line first and limiting
    // afterwards would overflow, which is undefined for signed numbers.
    EXPECT_EQ(NextScrollPosition(kLineDown, 0, std::numeric_limits<int>::max(), 1, std::numeric_limits<int>::max(), 0),
              std::numeric_limits<int>::max());
}

TEST(CurvePanelScaleTest, GammaAutoRaisesTwoHundredPerComparedValue)
{
    struct Case {
        const char* name;
        std::vector<GammaPlotPoint> points;
        int32_t range;
        // Holds the depth at the top of the panel and then the full scale.
        GammaScale expected;
    };
    // The automatic scale starts at 300 and grows by 200 once for each value above the scale
    // reached so far; it does not look for the maximum. 350, 600 and 900 raise it to 500, 700 and
    // 900, while a lone 1000 raises it only to 500. Five times 301 raises it once, because 500
    // already covers the rest. Infinity counts as one large value and NaN compares false. A fixed
    // range is taken as it is, except that without points the scale is still 300.
    const Case cases[] = {
        {"empty", {}, kGammaRangeAuto, {0, 300}},
        {"empty fixed", {}, 100, {0, 300}},
        {"350, 600, 900", {Gamma(1, 350), Gamma(2, 600), Gamma(3, 900)}, kGammaRangeAuto, {1, 900}},
        {"one 1000 among low values", {Gamma(1, 120), Gamma(2, 1000), Gamma(3, 250)}, kGammaRangeAuto, {1, 500}},
        {"all five channels in order", {Gamma(4, 350, 550, 750, 950, 1150)}, kGammaRangeAuto, {4, 1300}},
        {"five equal values: once", {Gamma(4, 301, 301, 301, 301, 301)}, kGammaRangeAuto, {4, 500}},
        {"AUTO base is the shallowest", {Gamma(10.5f, 1), Gamma(3.2f, 1), Gamma(8, 1)}, kGammaRangeAuto, {3, 300}},
        {"fixed base is the first point's", {Gamma(10.5f, 1), Gamma(3.2f, 1000)}, 100, {10, 100}},
        {"NaN not compared", {Gamma(1, std::nanf("")), Gamma(2, std::numeric_limits<float>::infinity())},
         kGammaRangeAuto, {1, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GammaPanelScale(c.points, c.range), c.expected);
    }
}

TEST(CurvePanelScaleTest, ResistivityMultipliesByTenPerComparedValue)
{
    // The resistivity scale starts at 100, two decades, and is multiplied by ten for each value
    // above it. 5 and 50 fit, 500 raises it to 1000, and the base is 7.5 rounded down.
    EXPECT_EQ(ResPanelScale({}), (ResScale{0, 100, 2}));
    const std::vector<ResDepthRecord> one = {Res(7.5f, 5, 50, 500)};
    EXPECT_EQ(ResPanelScale(one), (ResScale{7, 1000, 3}));

    // Channels 0 to 14 count, the channels after them do not.
    ResDepthRecord edge = Res(1, 0);
    // 20 fits the starting scale, and the 1e6 in channel 15 would raise it if that channel were
    // compared, so 100 means it was left out.
    edge.channels[14] = 20;
    edge.channels[15] = 1e6f;
    EXPECT_EQ(ResPanelScale(std::vector<ResDepthRecord>{edge}).fullScale, 100);

    // Huge values stop at a scale an int holds.
    ResDepthRecord huge = Res(1, 0);
    // With 1e30 in every channel each comparison would multiply again and soon pass the range of
    // an int. Growth stops at nine decades; 10^9 is the largest power of ten a 32-bit int holds.
    huge.channels.fill(1e30f);
    EXPECT_EQ(ResPanelScale(std::vector<ResDepthRecord>{huge}).fullScale, kMaxResFullScale);
    EXPECT_EQ(ResPanelScale(std::vector<ResDepthRecord>{huge}).decades, 9);

    EXPECT_EQ(Decades(1), 0);
    EXPECT_EQ(Decades(10), 1);
    EXPECT_EQ(Decades(100), 2);
    EXPECT_EQ(Decades(1000), 3);
}

TEST(CurvePanelGridTest, RowsLabelEveryFifthMetreOfTheWindow)
{
    // Collects the depths of the labelled rows, leaving out the unlabelled metre lines between
    // them.
    auto majors = [](int base, int scroll) {
        std::vector<int> m;
        for (const GridRow& row : GridRows(kPlot, base, scroll))
            if (row.major)
                m.push_back(row.depth);
        return m;
    };
    EXPECT_EQ(majors(0, 0), (std::vector<int>{5, 10, 15, 20}));
    // The window runs from 15 to 40, and neither edge gets a row, so the labels are 20 to 35.
    // Labels follow multiples of five of the depth itself and not of the distance from the top, as
    // the window starting at -3 shows with its labels from 0 on.
    EXPECT_EQ(majors(0, 15), (std::vector<int>{20, 25, 30, 35}));
    EXPECT_EQ(majors(-3, 0), (std::vector<int>{0, 5, 10, 15, 20}));
    EXPECT_EQ(majors(102, 2), (std::vector<int>{105, 110, 115, 120, 125}));

    const auto rows = GridRows(kPlot, 0, 0);
    // Rows start one metre below the top edge and end one above the bottom edge, 1 to 24 here. Row
    // index 4 is therefore the 5 m line, at 60 + 5 * 21.6 = 168.
    EXPECT_EQ(rows.front().depth, 1);
    EXPECT_DOUBLE_EQ(rows.front().y, 60 + 540.0 / 25);
    EXPECT_DOUBLE_EQ(rows[4].y, 60 + 540.0 / 25 * 5);
    EXPECT_EQ(rows.back().depth, 24);
    EXPECT_DOUBLE_EQ(DepthLabelX(kPlot), 130);
}

TEST(CurvePanelGridTest, HeaderAndPlotSplitTheClient)
{
    EXPECT_EQ(HeaderRect(kClient), (PanelRect{0, 0, 1000, 60}));
    EXPECT_EQ(kPlot, (PanelRect{0, 60, 1000, 540}));
    // The track starts at 15 % of the width and ends 20 pixels before the right edge, so it is 980
    // - 150 = 830 pixels wide.
    EXPECT_DOUBLE_EQ(TrackLeft(kPlot), 150);
    EXPECT_DOUBLE_EQ(TrackRight(kPlot), 980);

    const PanelRect header = HeaderRect(kClient);
    const auto gamma = GammaScaleLabels(header, 300);
    ASSERT_EQ(gamma.size(), 3u);
    // The end labels stand 30 pixels inside the track, at 150 + 30 and 980 - 30. The middle one
    // shows half the full scale and has to follow it, as the scales of 500 and 700 check.
    EXPECT_EQ(gamma[0], (HeaderLabel{180, 42, "0"}));
    EXPECT_EQ(gamma[1], (HeaderLabel{950, 42, "300"}));
    EXPECT_EQ(gamma[2], (HeaderLabel{550, 42, "150"}));
    EXPECT_EQ(GammaScaleLabels(header, 500)[2].text, "250");
    EXPECT_EQ(GammaScaleLabels(header, 700)[2].text, "350");
    const auto res = ResScaleLabels(header, 1000);
    ASSERT_EQ(res.size(), 2u);
    // The logarithmic scale begins at 1, whose logarithm is 0, where the gamma scale begins at 0.
    EXPECT_EQ(res[0].text, "1");
    EXPECT_EQ(res[1], (HeaderLabel{950, 42, "1000"}));

    // Legend slots share the 850 pixels from the track's left edge to the edge of the client, not
    // to the track's right end. With five slots each is 170 wide, so slot 1 runs from 320 to 490
    // with its label in the middle at 405; the last of three ends at 1000.
    const LegendSlot second = LegendSlotAt(header, 1, 5);
    EXPECT_DOUBLE_EQ(second.lineX0, 150 + 170);
    EXPECT_DOUBLE_EQ(second.lineX1, 150 + 340);
    EXPECT_DOUBLE_EQ(second.labelX, 150 + 255);
    EXPECT_DOUBLE_EQ(second.labelY, 18);
    EXPECT_DOUBLE_EQ(second.lineY, 24);
    EXPECT_NEAR(LegendSlotAt(header, 2, 3).lineX1, 1000, 1e-9);
}

TEST(CurvePanelMapTest, ValuesAndDepthsMapToPixels)
{
    // A base of 10 and a scroll of 3 put 13 m at the top of the plot and 38 m, 25 metres further
    // down, at its bottom.
    const PanelMap gamma = GammaPanelMap(kPlot, 100, 10, 3);
    const double track = 0.85 * 1000 - 20;
    EXPECT_DOUBLE_EQ(gamma.X(0), 150);
    EXPECT_NEAR(gamma.X(150), 150 + 1.5 * track, 1e-9);  // past the track, not clamped
    EXPECT_DOUBLE_EQ(gamma.Y(13), 60);
    EXPECT_NEAR(gamma.Y(38), 600, 1e-9);
    // A depth above the window maps above the plot and is not held at its edge. A line coming from
    // there keeps its true slope where it enters.
    EXPECT_NEAR(gamma.Y(12), 60 - 540.0 / 25, 1e-9);
    EXPECT_DOUBLE_EQ(GammaPanelMap(kPlot, 0, 0, 0).X(500), 150);  // no scale to divide by

    // Three decades share the track's 830 pixels, so each factor of ten moves a point by a third
    // of it.
    const PanelMap res = ResPanelMap(kPlot, 3, 0, 0);
    EXPECT_DOUBLE_EQ(res.LogX(1), 150);
    EXPECT_NEAR(res.LogX(10), 150 + track / 3, 1e-9);
    EXPECT_NEAR(res.LogX(1000), 150 + track, 1e-9);
    const std::vector<double> grid = LogGridXs(res, 3);
    // Each decade has nine lines, for 1 to 9 times its power of ten. 36 is four such sets, one
    // more than the three decades: entry 9 is 10, and entry 27 is 1000, already at the right end
    // of the track.
    ASSERT_EQ(grid.size(), 36u);
    EXPECT_DOUBLE_EQ(grid[0], 150);
    EXPECT_NEAR(grid[9], 150 + track / 3, 1e-9);
    EXPECT_NEAR(grid[27], 150 + track, 1e-9);
    EXPECT_NEAR(grid[1], 150 + track / 3 * std::log10(2.0), 1e-9);
}

TEST(CurvePanelMapTest, CurvesStartAtTheLastPointAboveTheWindow)
{
    const std::vector<GammaPlotPoint> metres = GammaEveryMetre(0, 40);
    // A point exactly at the top depth does not count as above it, so 15 gives index 14. Starting
    // one point early lets the curve enter the window from above; without it there would be a gap
    // down to the first point inside.
    EXPECT_EQ(StartIndex(metres, 15), 14u);
    // When no point lies above the window the start is index 0, and the same holds for an empty
    // list, where the caller gets 0 without any point behind it.
    EXPECT_EQ(StartIndex(metres, 0), 0u);
    EXPECT_EQ(StartIndex(metres, -5), 0u);
    EXPECT_EQ(StartIndex(metres, 1.5), 1u);
    EXPECT_EQ(StartIndex(metres, 41), 40u);
    EXPECT_EQ(StartIndex(std::span<const GammaPlotPoint>(), 0), 0u);
    const std::vector<ResDepthRecord> res = {Res(3, 1), Res(8, 1)};
    EXPECT_EQ(StartIndex(res, 5), 0u);
}

TEST(CurvePanelCurveTest, CurveSwitchesFollowTheGammaViewsPlotCommands)
{
    const GammaCurveSwitches defaults;
    EXPECT_TRUE(GammaCurveShown(GammaChannel::Total, defaults));
    EXPECT_TRUE(GammaCurveShown(GammaChannel::Up, defaults));
    EXPECT_TRUE(GammaCurveShown(GammaChannel::Down, defaults));
    EXPECT_FALSE(GammaCurveShown(GammaChannel::Left, defaults));
    EXPECT_FALSE(GammaCurveShown(GammaChannel::Right, defaults));
    // The switches are filled by position. With only the fourth one set, Up and Right show while
    // Total is off, so Total does not come along with the side channels.
    const GammaCurveSwitches all{0, 0, 0, 1};
    EXPECT_FALSE(GammaCurveShown(GammaChannel::Total, all));
    EXPECT_TRUE(GammaCurveShown(GammaChannel::Up, all));
    EXPECT_TRUE(GammaCurveShown(GammaChannel::Right, all));
    const GammaCurveSwitches leftRight{0, 0, 1, 0};
    EXPECT_FALSE(GammaCurveShown(GammaChannel::Down, leftRight));
    EXPECT_TRUE(GammaCurveShown(GammaChannel::Left, leftRight));

    // Five different values, so two channels swapped in the lookup cannot pass.
    const GammaPlotPoint p = Gamma(1, 10, 20, 30, 40, 50);
    EXPECT_EQ(GammaValue(p, GammaChannel::Total), 10);
    EXPECT_EQ(GammaValue(p, GammaChannel::Up), 20);
    EXPECT_EQ(GammaValue(p, GammaChannel::Down), 30);
    EXPECT_EQ(GammaValue(p, GammaChannel::Left), 40);
    EXPECT_EQ(GammaValue(p, GammaChannel::Right), 50);
}

// A map of one pixel per API and ten per metre makes segments easy to read.
const PanelMap kUnitMap{0, 1, 0, 10, 0};

TEST(CurvePanelCurveTest, GammaCurveBridgesEmptyCellsAndJoinsBackToTheStart)
{
    // Zero is a real reading and is drawn, unlike an empty cell. The 7 on the last point is the
    // lone value of the Up channel for the case further down.
    const std::vector<GammaPlotPoint> points = {Gamma(0, 50), Gamma(1, kEmpty), Gamma(2, 70), Gamma(3, kEmpty),
                                                Gamma(4, 0),  Gamma(5, 90, 7)};
    std::vector<PanelSegment> out;
    GammaCurveSegments(points, GammaChannel::Total, kUnitMap, 0, {}, out);
    // The empty cell at 1 m is bridged: 50 at 0 m joins straight to 70 at 2 m, which this map puts
    // at y = 20.
    EXPECT_EQ(out, (std::vector<PanelSegment>{{{50, 0}, {70, 20}}, {{70, 20}, {0, 40}}, {{0, 40}, {90, 50}}}));

    // Starting at an empty cell, the curve joins back to the last value before it.
    out.clear();
    // The functions append to out, which is why it is cleared first. Index 3 is empty, so the
    // curve goes back to 70 at index 2 and the line across the start is not lost.
    GammaCurveSegments(points, GammaChannel::Total, kUnitMap, 3, {}, out);
    EXPECT_EQ(out, (std::vector<PanelSegment>{{{70, 20}, {0, 40}}, {{0, 40}, {90, 50}}}));

    // A channel with a single value draws nothing; a start at the last point draws nothing.
    out.clear();
    GammaCurveSegments(points, GammaChannel::Up, kUnitMap, 0, {}, out);
    GammaCurveSegments(points, GammaChannel::Total, kUnitMap, 5, {}, out);
    GammaCurveSegments(std::span<const GammaPlotPoint>(), GammaChannel::Total, kUnitMap, 0, {}, out);
    EXPECT_TRUE(out.empty());

    // NaN values are skipped like empty cells, NaN depths leave nothing to draw.
    const std::vector<GammaPlotPoint> bad = {Gamma(0, 10), Gamma(1, std::nanf("")), Gamma(std::nanf(""), 30),
                                             Gamma(3, 40)};
    // The NaN depth is not bridged as a NaN value is. The point at 30 stays in the chain, and both
    // the segment to it and the one from it are dropped, so 10 and 40 are not joined either.
    GammaCurveSegments(bad, GammaChannel::Total, kUnitMap, 0, {}, out);
    EXPECT_TRUE(out.empty());
}

TEST(CurvePanelCurveTest, ResistivityJoinsOnlyStrictlyDeeperPoints)
{
    const std::vector<ResDepthRecord> points = {Res(10, 10), Res(8, 100), Res(12, 1000), Res(12, 10), Res(13, 0.5f),
                                                Res(14, 1)};
    std::vector<PanelSegment> out;
    ResCurveSegments(points, res_channel::kShallow, kUnitMap, 0, {}, out);
    // 10 m -> 8 m not joined; 8 m -> 12 m joined from the shallower point; 12 m -> 12 m not; 0.5 skipped.
    EXPECT_EQ(out, (std::vector<PanelSegment>{{{2, 80}, {3, 120}}, {{1, 120}, {0, 140}}}));

    out.clear();
    // Starting one point later loses nothing, because the first pair ran upwards and was not
    // joined anyway.
    ResCurveSegments(points, res_channel::kShallow, kUnitMap, 1, {}, out);
    EXPECT_EQ(out.size(), 2u);
    // A channel number one past the last draws nothing. The vector is not cleared before this
    // call, so a size still at 2 means nothing was added.
    ResCurveSegments(points, ResDepthRecord::kChannelCount, kUnitMap, 0, {}, out);
    EXPECT_EQ(out.size(), 2u);
}

TEST(CurvePanelCurveTest, SegmentsAreCutToTheDrawableArea)
{
    const ClipArea area{0, 0, 100, 100};
    struct Case {
        const char* name;
        PanelSegment in;
        bool kept;
        PanelSegment out;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The line across both sides rises 40 over 400 pixels, or 0.1 a pixel, so it enters at y = 20
    // + 10 = 30 and leaves at 40. The vertical cases have no width to divide by. One NaN or
    // infinite coordinate drops the whole segment, since no crossing point could be worked out
    // from it.
    const Case cases[] = {
        {"inside", {{10, 10}, {90, 50}}, true, {{10, 10}, {90, 50}}},
        {"leaves right", {{50, 50}, {150, 50}}, true, {{50, 50}, {100, 50}}},
        {"crosses both sides", {{-100, 20}, {300, 60}}, true, {{0, 30}, {100, 40}}},
        {"vertical from above", {{20, -50}, {20, 50}}, true, {{20, 0}, {20, 50}}},
        {"wholly below", {{10, 150}, {90, 200}}, false, {}},
        {"wholly left, vertical", {{-5, 10}, {-5, 90}}, false, {}},
        {"NaN", {{kNaN, 10}, {50, 50}}, false, {}},
        {"infinite", {{10, 10}, {inf, 10}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ClipSegment shortens the segment it is given, so it works on a copy. For a dropped
        // segment the contents are left unchecked.
        PanelSegment s = c.in;
        ASSERT_EQ(ClipSegment(s, area), c.kept);
        if (c.kept) {
            EXPECT_NEAR(s.from.x, c.out.from.x, 1e-9);
            EXPECT_NEAR(s.from.y, c.out.from.y, 1e-9);
            EXPECT_NEAR(s.to.x, c.out.to.x, 1e-9);
            EXPECT_NEAR(s.to.y, c.out.to.y, 1e-9);
        }
    }

    // A value far past the track still draws its visible part.
    const std::vector<GammaPlotPoint> far = {Gamma(0, 50), Gamma(1, 1e30f)};
    std::vector<PanelSegment> out;
    // This call passes a real area where the curve checks above pass an empty one. The far end is
    // cut back to x = 100 and the segment is kept, so an off-scale reading still shows a line
    // leaving the track.
    GammaCurveSegments(far, GammaChannel::Total, kUnitMap, 0, area, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].from, (PanelPoint{50, 0}));
    EXPECT_NEAR(out[0].to.x, 100, 1e-9);
}

}  // namespace
