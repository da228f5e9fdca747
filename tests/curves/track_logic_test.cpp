// The depth tracks' arithmetic: the range and scales a plot vector gives, the geometry and
// labels, and the cubic runs of a curve.

#include "curves/tracks/track_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace curves;

namespace {

// Takes the depth first for readable tables, while the point itself stores it last.
GammaPlotPoint Gamma(float depth, float total, float up = 0, float down = 0, float left = 0, float right = 0)
{
    return GammaPlotPoint{total, up, down, left, right, depth};
}

// Both ends are included: 100.3 to 112.6 by 0.1 gives 124 points. The quotient is rounded because
// float division may fall just below 123, and truncating would lose the last point. Each depth is
// computed from its index, so rounding errors do not add up.
std::vector<GammaPlotPoint> Log(float from, float to, float step, float total)
{
    std::vector<GammaPlotPoint> log;
    const int count = static_cast<int>(std::lround((to - from) / step));
    for (int i = 0; i <= count; ++i)
        log.push_back(Gamma(from + step * i, total));
    return log;
}

// Channels that are not listed keep the default of a new record.
ResDepthRecord Res(float depth, std::initializer_list<std::pair<int, float>> channels)
{
    ResDepthRecord r;
    r.depth = depth;
    for (const auto& [c, v] : channels)
        r.channels[static_cast<std::size_t>(c)] = v;
    return r;
}

}  // namespace

TEST(TrackRanges, GammaDataSetsRangePhaseHeightAndScale)
{
    // The expected values stand in the order minimum, maximum, gamma scale, resistivity scale,
    // bold phase, content height. A gamma range of -1 lets the data choose the scale; 500 fixes
    // it, even against a value of 1000.
    struct Case {
        const char* name;
        std::vector<GammaPlotPoint> records;
        int32_t gammaRange;
        TrackRanges expected;
    };
    // The depths are widened to whole numbers, 100.3 to 100 and 112.6 to 113. The scale starts at
    // 100 and gains at most 200 per record, so a lone 1000 gives only 300. The phase leads from
    // the minimum to a multiple of five: 103 gives 2, and -4 gives 9, since its remainder is -4.
    // The long log's height is (200 - 103) * 30 + 250 = 3160, while the short spans here leave it
    // at 0.
    const std::vector<Case> cases = {
        {"short log", Log(100.3f, 112.6f, 0.1f, 50), -1, {100, 113, 100, 100, 0, 0}},
        {"long log", {Gamma(103.2f, 50), Gamma(150, 50), Gamma(200.0f, 50)}, -1, {103, 200, 100, 100, 2, 3160}},
        {"scale grows once per record",
         {Gamma(1, 80), Gamma(2, 0, 150), Gamma(3, 0, 0, 150), Gamma(4, 0, 0, 0, 320, 320)}, -1, {1, 4, 500, 100, 4, 0}},
        {"one large record", {Gamma(1, 1000)}, -1, {1, 1, 300, 100, 4, 0}},
        {"fixed range", {Gamma(1, 1000), Gamma(2, 10)}, 500, {1, 2, 500, 100, 4, 0}},
        {"unsorted depths", {Gamma(50.5f, 1), Gamma(10.2f, 1), Gamma(45, 1)}, -1, {10, 51, 100, 100, 0, 1480}},
        {"negative minimum", {Gamma(-3.5f, 1), Gamma(1, 1)}, -1, {-4, 1, 100, 100, 9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackRanges r;
        EXPECT_TRUE(ApplyGammaData(r, c.records, c.gammaRange));
        EXPECT_EQ(r.minDepth, c.expected.minDepth);
        EXPECT_EQ(r.maxDepth, c.expected.maxDepth);
        EXPECT_EQ(r.gammaScale, c.expected.gammaScale);
        EXPECT_EQ(r.resScale, c.expected.resScale);
        EXPECT_EQ(r.boldPhase, c.expected.boldPhase);
        EXPECT_EQ(r.contentHeight, c.expected.contentHeight);
    }
}

TEST(TrackRanges, ResistivityScaleCountsDecadesOfTheFirstFifteenChannels)
{
    struct Case {
        const char* name;
        std::vector<ResDepthRecord> records;
        int32_t scale;
    };
    // The scale starts again from 10, not from the default of 100, and each channel above the
    // current scale multiplies it by ten once. So 25 gives 100 and then 150 gives 1000, while a
    // lone 5000 stops at 100. The last case offers 60 such steps; without the stop at 10^9 the
    // next one would overflow int32_t.
    const std::vector<Case> cases = {
        {"RS 25 then RM 150", {Res(500, {{0, 25.0f}, {5, 150.0f}})}, 1000},
        {"RDR counts", {Res(500, {{14, 11.0f}})}, 100},
        {"RGA alone does not", {Res(500, {{15, 5000.0f}})}, 10},
        {"one step per exceeding channel", {Res(500, {{0, 5000.0f}})}, 100},
        {"huge values stop at 10^9", std::vector<ResDepthRecord>(20, Res(1, {{0, 3e38f}, {1, 3e38f}, {2, 3e38f}})),
         1000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackRanges r;
        EXPECT_TRUE(ApplyResData(r, c.records));
        EXPECT_EQ(r.resScale, c.scale);
        // Resistivity data must leave the gamma scale at its default.
        EXPECT_EQ(r.gammaScale, 100);
    }
}

TEST(TrackRanges, AnEmptyVectorChangesNothing)
{
    // None of these values may change, and the fixed range of 500 is not applied either when there
    // are no records.
    TrackRanges r{7, 90, 300, 1000, 3, 2800};
    EXPECT_FALSE(ApplyGammaData(r, {}, 500));
    EXPECT_FALSE(ApplyResData(r, {}));
    EXPECT_EQ(r.minDepth, 7);
    EXPECT_EQ(r.maxDepth, 90);
    EXPECT_EQ(r.gammaScale, 300);
    EXPECT_EQ(r.resScale, 1000);
    EXPECT_EQ(r.boldPhase, 3);
    EXPECT_EQ(r.contentHeight, 2800);
}

TEST(TrackRanges, DamagedValuesAndDepthsStayWithinBounds)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<GammaPlotPoint> gamma;
    // The depths cycle through 3e38, NaN and an ordinary 100 + i, the smallest being 102 at i = 2.
    // The totals alternate between 3e38 and infinity.
    for (int i = 0; i < 20; ++i)
        gamma.push_back(Gamma(i % 3 == 0 ? 3e38f : (i % 3 == 1 ? nan : 100.0f + i), i % 2 ? inf : 3e38f, nan));
    TrackRanges r;
    ASSERT_TRUE(ApplyGammaData(r, gamma, -1));
    // The finite 3e38 is clamped to a million, which keeps the content height within int32_t.
    EXPECT_EQ(r.maxDepth, 1000000);
    EXPECT_EQ(r.minDepth, 102);
    // Ten steps of 200 come from the ten records with a finite total. Infinite totals add none,
    // and a finite total counts even where the depth is NaN.
    EXPECT_EQ(r.gammaScale, 100 + 10 * 200);
    EXPECT_EQ(r.contentHeight, (1000000 - 102) * 30 + 250);

    // Both ends land on the lower bound, and the NaN depth moves neither.
    std::vector<GammaPlotPoint> deep{Gamma(-inf, 5), Gamma(-3e38f, 5), Gamma(nan, 5)};
    TrackRanges d;
    ASSERT_TRUE(ApplyGammaData(d, deep, -1));
    EXPECT_EQ(d.minDepth, -1000000);
    EXPECT_EQ(d.maxDepth, -1000000);

    std::vector<ResDepthRecord> res(20, Res(inf, {{0, inf}, {1, nan}, {2, 3e38f}}));
    TrackRanges rr;
    ASSERT_TRUE(ApplyResData(rr, res));
    // Channel 2 alone is finite. Its 20 records could raise the scale 20 times, but eight steps
    // from 10 already reach the bound.
    EXPECT_EQ(rr.resScale, 1000000000);
    // No record has a finite depth, so the range reads 0 to 30 although the call returned true.
    EXPECT_EQ(rr.minDepth, 0);
    EXPECT_EQ(rr.maxDepth, 30);
    // Zero stands for an absent value, like NaN and infinity. A huge but finite value is still
    // plotted.
    EXPECT_FALSE(IsPlotted(nan));
    EXPECT_FALSE(IsPlotted(inf));
    EXPECT_FALSE(IsPlotted(0.0f));
    EXPECT_TRUE(IsPlotted(3e38f));
}

TEST(TrackGeometry, PositionsOfDepthsValuesGridAndLabels)
{
    // A margin of 40 on the left and 5 on the right leaves a width of 200. The 250 pixels of
    // footroom leave 900, which is 30 rows of 30 pixels.
    const TrackGeometry g = GeometryOf(0, 0, 245, 1150);
    EXPECT_EQ(g.x0, 40);
    EXPECT_EQ(g.w, 200);
    EXPECT_EQ(g.x1, 240);
    EXPECT_EQ(g.n, 30);
    EXPECT_EQ(g.y1, 900);
    // 12.5 units below the minimum, at 30 pixels each.
    EXPECT_DOUBLE_EQ(DepthToY(g, 100, 112.5), 375.0);
    EXPECT_DOUBLE_EQ(GammaToX(g, 100, 50), 140.0);
    // A value above the scale is not clamped: 450 / 300 * 200 + 40 lies beyond the right edge at
    // 240.
    EXPECT_DOUBLE_EQ(GammaToX(g, 300, 450), 340.0);
    EXPECT_EQ(ResDecades(1000), 3);
    EXPECT_EQ(ResDecades(10), 1);
    // The scale 100 spans two decades, so 10 lies halfway. A value below 1 has a negative
    // logarithm and falls left of the track.
    EXPECT_DOUBLE_EQ(ResToX(g, 100, 10), 140.0);
    EXPECT_LT(ResToX(g, 100, 0.5), 40.0);
    EXPECT_EQ(InitialContentHeight(0, 30), 1150);
    EXPECT_EQ(InitialContentHeight(103, 200), 3160);

    const std::vector<GridLine> lines = GridLines(g, 0);
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[5].y, 150);
    EXPECT_EQ(lines[5].width, 2);
    EXPECT_EQ(lines[6].width, 1);
    // Limits the lines to y from 31 to 150, both included: 60, 90, 120 and 150.
    EXPECT_EQ(GridLines(g, 0, 31, 150).size(), 4u);

    // One label for every five units from 100 to 130, each 4 pixels below its line. The last
    // argument is taken off the left edge of 40, so 20 puts the text at x = 20 and 30 puts it at x
    // = 10.
    const std::vector<DepthLabel> labels = DepthLabels(g, 100, 0, 20);
    ASSERT_EQ(labels.size(), 7u);
    EXPECT_EQ(labels[1].text, "105");
    EXPECT_EQ(labels[1].x, 20);
    EXPECT_EQ(labels[1].y, 154);
    EXPECT_EQ(labels.back().text, "130");
    EXPECT_EQ(labels.back().y, 904);
    EXPECT_EQ(DepthLabels(g, 100, 0, 30).back().x, 10);
    // Limits on the labels' own y, both included: only the first one, at y = 4, drops out.
    const std::vector<DepthLabel> some = DepthLabels(g, 100, 0, 20, 154, 904);
    ASSERT_EQ(some.size(), 6u);
    EXPECT_EQ(some.front().text, "105");

    // A content shorter than the footroom has no grid and its last label at the top.
    const TrackGeometry small = GeometryOf(0, 0, 100, 200);
    // 200 - 250 leaves -50, and integer division by 30 truncates that to -1.
    EXPECT_EQ(small.n, -1);
    EXPECT_TRUE(GridLines(small, 0).empty());
}

TEST(RunBuilder, PointsBecomeCubicSegments)
{
    // Each point lies lower on the screen than the one before, as for a log with growing depth.
    std::vector<PlotPoint> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({10.0 + i, 100.0 + 10 * i});
    const auto pts = [&p](std::initializer_list<int> idx) {
        std::vector<PlotPoint> out;
        for (int i : idx)
            out.push_back(p[static_cast<std::size_t>(i)]);
        return out;
    };
    const auto seg = [&p](int a, int b, int c, int d) {
        return CubicSegment{p[std::size_t(a)], p[std::size_t(b)], p[std::size_t(c)], p[std::size_t(d)]};
    };
    // Its y is smaller than that of every point in p, so it breaks a run when it follows one of
    // them.
    PlotPoint above{20.0, 50.0};
    struct Case {
        const char* name;
        std::vector<PlotPoint> points;
        std::vector<CubicSegment> expected;
    };
    std::vector<PlotPoint> fiveThenAbove = pts({0, 1, 2, 3, 4});
    fiveThenAbove.push_back(above);
    fiveThenAbove.push_back(p[1]);
    fiveThenAbove.push_back(p[2]);
    // The first segment takes four points. Each later one repeats the last end point and takes two
    // more, and a short remainder is closed by repeating its final point. A point above its
    // predecessor closes the run and starts a new one, but not as the second point of a fresh run.
    // After a segment the carried point already fills two places, so there the very next point can
    // break the run.
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"one", pts({0}), {}},
        {"two: a straight segment", pts({0, 1}), {seg(0, 0, 1, 1)}},
        {"three", pts({0, 1, 2}), {seg(0, 1, 2, 2)}},
        {"four", pts({0, 1, 2, 3}), {seg(0, 1, 2, 3)}},
        {"seven", pts({0, 1, 2, 3, 4, 5, 6}), {seg(0, 1, 2, 3), seg(3, 3, 4, 5), seg(5, 5, 6, 6)}},
        {"eight", pts({0, 1, 2, 3, 4, 5, 6, 7}), {seg(0, 1, 2, 3), seg(3, 3, 4, 5), seg(5, 5, 6, 7)}},
        {"five, then a point above the fifth",
         fiveThenAbove,
         {seg(0, 1, 2, 3), seg(3, 3, 4, 4), CubicSegment{above, p[1], p[2], p[2]}}},
        {"a point above right after a segment", {p[0], p[1], p[2], p[3], above, p[4]},
         {seg(0, 1, 2, 3), CubicSegment{above, above, p[4], p[4]}}},
        {"a second point above the first is kept", {p[1], p[0], p[2]}, {seg(1, 0, 2, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildRuns(c.points), c.expected);
    }
}

TEST(RunBuilder, AbsentValuesAreSkippedAndTheCurveJoinsTheirNeighbours)
{
    const TrackGeometry g = GeometryOf(0, 0, 245, 1150);
    TrackRanges r;
    r.minDepth = 100;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The zero, the negative value, the NaN depth and the NaN value give no point. Three remain,
    // which make one segment with its last point repeated.
    const std::vector<GammaPlotPoint> records = {Gamma(100, 50), Gamma(101, 0),  Gamma(102, -3), Gamma(103, 25),
                                                 Gamma(nan, 50), Gamma(104, nan), Gamma(105, 100)};
    std::vector<CubicSegment> segments;
    BuildCurve(
        std::span<const GammaPlotPoint>(records),
        [&](const GammaPlotPoint& p) { return GammaPoint(g, r, p.total, p.depth); },
        [&](const CubicSegment& s) { segments.push_back(s); });
    // From the default gamma scale of 100: 25 gives x = 25 / 100 * 200 + 40 = 90, and three units
    // below 100 give y = 90.
    const PlotPoint a{140, 0}, b{90, 90}, c{240, 150};
    EXPECT_EQ(segments, (std::vector<CubicSegment>{{a, b, c, c}}));
    // The default resistivity scale of 100 has two decades, so 10 lies one half of the width in.
    EXPECT_EQ(ResPoint(g, r, 10.0f, 101.0f), (PlotPoint{40 + 200.0 / 2, 30}));
    EXPECT_FALSE(ResPoint(g, r, 0.0f, 101.0f));
}

// A band's drawing that starts at the band and stops below it must give exactly the segments
// reaching the band that the whole pass gives, whatever the phase of the runs at the band's top
// and however the absent values fall.
TEST(RunBuilder, ABandBuiltAloneGivesTheSegmentsOfTheWholePassThatReachIt)
{
    const TrackGeometry g = GeometryOf(0, 0, 245, 1150);
    TrackRanges r;
    r.minDepth = 100;
    uint32_t seed = 12345;
    // A fixed seed makes a failing round repeatable. Unsigned arithmetic wraps by definition, and
    // the shift drops the low bits, which repeat soonest in such a generator.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 300; ++round) {
        std::vector<GammaPlotPoint> records;
        float depth = 100.0f;
        const int count = static_cast<int>(next() % 40);
        for (int i = 0; i < count; ++i) {
            depth += static_cast<float>(next() % 3) * 0.25f;  // equal depths too
            const float value = next() % 3 == 0 ? 0.0f : static_cast<float>(next() % 150);
            records.push_back(Gamma(depth, value));
        }
        const std::span<const GammaPlotPoint> all(records);
        const auto depthOf = [](const GammaPlotPoint& p) { return p.depth; };
        BandIndex index;
        // The band functions search by depth and rely on this order.
        ASSERT_TRUE(index.Ascending(all, depthOf));
        const double top = static_cast<double>(next() % 300);
        const double bottom = top + static_cast<double>(next() % 120);
        const auto pointOf = [&](const GammaPlotPoint& p) { return ValuePoint(g, r, p.total, p.depth); };
        // Tests the extent of all four control points, with both edges included. The filter serves
        // both passes, so the band's pass may emit a segment outside the band without failing.
        const auto reaches = [&](const CubicSegment& s) {
            return std::max({s.p0.y, s.p1.y, s.p2.y, s.p3.y}) >= top && std::min({s.p0.y, s.p1.y, s.p2.y, s.p3.y}) <= bottom;
        };
        std::vector<CubicSegment> whole, band;
        BuildCurve(all, pointOf, [&](const CubicSegment& s) { if (reaches(s)) whole.push_back(s); });
        // Must accept exactly the records for which pointOf gives a point; otherwise the count
        // below would shift the phase of the runs.
        const auto drawn = [](const GammaPlotPoint& p) { return ValueDrawn(p.total, p.depth); };
        const std::size_t first = FirstRecordFrom(all, g, r.minDepth, top, depthOf);
        // With ascending depths no run is broken above the band, so the number of drawn points
        // alone tells where in a run the first record falls. Runs start at points 0, 3, 5, 7 and
        // so on.
        std::size_t before = 0;
        for (std::size_t i = 0; i < first; ++i)
            before += drawn(records[i]) ? 1 : 0;
        ASSERT_EQ(index.CountBefore(all, 0, first, drawn), before);
        BuildCurveInBand(all, first, before, bottom, drawn, pointOf,
                         [&](const CubicSegment& s) { if (reaches(s)) band.push_back(s); });
        ASSERT_EQ(band, whole) << "round " << round << ", band " << top << " to " << bottom;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto depthOf = [](const GammaPlotPoint& p) { return p.depth; };
    // Counts across the index's steps, and forgotten with the vector they were taken of.
    std::vector<GammaPlotPoint> big;
    // Three full steps and a partial one, with every third value absent.
    for (int i = 0; i < 3 * static_cast<int>(BandIndex::kStride) + 7; ++i)
        big.push_back(Gamma(100.0f + 0.01f * static_cast<float>(i), i % 3 == 0 ? 0.0f : 10.0f));
    const auto drawn = [](const GammaPlotPoint& p) { return ValueDrawn(p.total, p.depth); };
    BandIndex index;
    // The places lie at the start, on both sides of a step's edge, inside a later step, at the end
    // and beyond it, where the count stops at the last record.
    for (const std::size_t at : {std::size_t{0}, BandIndex::kStride - 1, BandIndex::kStride, 2 * BandIndex::kStride + 5,
                                 big.size(), big.size() + 9}) {
        const std::size_t before = static_cast<std::size_t>(
            std::count_if(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(std::min(at, big.size())), drawn));
        EXPECT_EQ(index.CountBefore(std::span<const GammaPlotPoint>(big), 0, at, drawn), before) << at;
    }
    // Shrinking keeps the vector's storage, so the index cannot notice the change by the address
    // alone. Of the first ten records, 0, 3, 6 and 9 are absent, which leaves 6.
    big.resize(10);
    EXPECT_EQ(index.CountBefore(std::span<const GammaPlotPoint>(big), 0, 10, drawn), 6u);
    // The temporary vector lives until the full expression ends, long enough for the span over it.
    // A falling depth and a NaN each rule out the band's search.
    EXPECT_FALSE(DepthsAscend(std::span<const GammaPlotPoint>(std::vector{Gamma(101, 1), Gamma(100, 1)}), depthOf));
    EXPECT_FALSE(DepthsAscend(std::span<const GammaPlotPoint>(std::vector{Gamma(100, 1), Gamma(nan, 1)}), depthOf));
}
