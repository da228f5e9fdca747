// The page maths of a printed gamma log: scales, depth range and pages, the Bézier groups of the
// curves and the depth labels' text.

#include "shared/gamma_print_maths.h"

#include "gamma_print_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace gamma_print;

// A4 at 600 dpi (11.69 inches high: physH 7014).
constexpr PrintMeasures kA4{600, 600, 4960, 7014};
// The gamma full scale at its start value.
constexpr float kFullScale = 300.0f;

using testenv::GammaRecords;
using testenv::Run100To141;

TEST(GammaPrintMaths, PageMathsTable)
{
    struct Case {
        const char* name;
        float depthScale;
        std::vector<GammaPlotPoint> points;
        float ky, pageM, firstM;
        int lo, hi, pages;
    };
    const std::vector<Case> cases{
        {"1:500, records 100.3 to 140.7", 500, Run100To141(), 47.244f, 148.46f, 121.79f, 100, 141, 1},
        {"1:100, same records", 100, Run100To141(), 236.22f, 29.69f, 24.36f, 100, 141, 2},
        {"1:200", 200, Run100To141(), 118.11f, 59.39f, 48.72f, 100, 141, 1},
        {"empty vector", 500, {}, 47.244f, 148.46f, 121.79f, 0, 0, 1},
        // An unsorted vector: the range takes every record's floor and ceiling.
        {"out of order", 100, GammaRecords({50.5f, 20.2f, 120.0f, 60.0f}), 236.22f, 29.69f, 24.36f, 20, 120, 4},
        {"one record on a whole metre", 100, GammaRecords({33.0f}), 236.22f, 29.69f, 24.36f, 33, 33, 1},
        {"span exactly the first page", 100, GammaRecords({0.0f, 24.0f}), 236.22f, 29.69f, 24.36f, 0, 24, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintScales s = ComputePrintScales(kA4, c.depthScale, kFullScale);
        EXPECT_NEAR(s.ky, c.ky, 0.01);
        EXPECT_NEAR(s.pageM, c.pageM, 0.01);
        EXPECT_NEAR(s.firstM, c.firstM, 0.01);
        EXPECT_NEAR(s.kx, (4960.0 - 3.6 * 600) / 300.0, 1e-3);
        const PrintJobRange r = ComputePrintJobRange(c.points, s);
        EXPECT_EQ(r.minDepth, c.lo);
        EXPECT_EQ(r.maxDepth, c.hi);
        EXPECT_EQ(r.pages, c.pages);
        // The pages cover the range without gap; the last one ends at hi.
        PageDepths previous{};
        for (int k = 1; k <= r.pages; ++k) {
            const PageDepths d = PageDepthRange(k, r, s);
            if (k == 1)
                EXPECT_FLOAT_EQ(d.start, static_cast<float>(c.lo));
            else
                EXPECT_NEAR(d.start, previous.end, 1e-3);
            EXPECT_LE(d.end - d.start, (k == 1 ? s.firstM : s.pageM) + 1e-3);
            previous = d;
        }
        EXPECT_FLOAT_EQ(previous.end, static_cast<float>(c.hi));
    }
}

TEST(GammaPrintMaths, TheGammaFullScaleSetsOnlyThePixelsPerApi)
{
    const PrintScales s300 = ComputePrintScales(kA4, 500, 300);
    const PrintScales s150 = ComputePrintScales(kA4, 500, 150);
    EXPECT_FLOAT_EQ(s150.kx, 2.0f * s300.kx);
    EXPECT_FLOAT_EQ(s150.ky, s300.ky);
    EXPECT_FLOAT_EQ(s150.pageM, s300.pageM);
    EXPECT_FLOAT_EQ(s150.firstM, s300.firstM);
}

TEST(GammaPrintMaths, SecondPageAtOneToHundredStartsAfterTheFirstPagesMetres)
{
    const PrintScales s = ComputePrintScales(kA4, 100, kFullScale);
    const PrintJobRange r = ComputePrintJobRange(Run100To141(), s);
    const PageDepths p1 = PageDepthRange(1, r, s);
    const PageDepths p2 = PageDepthRange(2, r, s);
    EXPECT_NEAR(p1.end, 124.36f, 0.01);
    EXPECT_NEAR(p2.start, 124.36f, 0.01);
    EXPECT_FLOAT_EQ(p2.end, 141.0f);
}

// Depths from a damaged record or a mistyped cell are refused before anything converts them, and
// so is a range that would take more pages than a log needs; the box names the record or pages.
TEST(GammaPrintMaths, DamagedDepthsAndOversizeJobsAreRefused)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        const char* name;
        float depthScale;
        std::vector<float> depths;
        PrintJobFault fault;
        int lo, hi, pages;
        std::string text;
    };
    const std::vector<Case> cases{
        {"3e9", 500, {100.0f, 3e9f}, PrintJobFault::BadDepth, 0, 0, 0,
         "打印数据第2行的井深3e+09m超出范围（-1000000～1000000m），未打印！"},
        {"-2e9 first", 500, {-2e9f, 100.0f}, PrintJobFault::BadDepth, 0, 0, 0,
         "打印数据第1行的井深-2e+09m超出范围（-1000000～1000000m），未打印！"},
        {"just beyond the limit", 500, {0.0f, 1000000.125f}, PrintJobFault::BadDepth, 0, 0, 0,
         "打印数据第2行的井深1e+06m超出范围（-1000000～1000000m），未打印！"},
        {"NaN", 500, {100.0f, 101.0f, nan}, PrintJobFault::BadDepth, 0, 0, 0, "打印数据第3行的井深不是有效数字，未打印！"},
        {"inf", 500, {inf, 100.0f}, PrintJobFault::BadDepth, 0, 0, 0, "打印数据第1行的井深不是有效数字，未打印！"},
        {"-inf", 500, {100.0f, -inf}, PrintJobFault::BadDepth, 0, 0, 0, "打印数据第2行的井深不是有效数字，未打印！"},
        {"1e6 beside 0", 500, {0.0f, 1e6f}, PrintJobFault::TooManyPages, 0, 1000000, 0,
         "打印页数过多（井深0m至1000000m需6736页），最多可打印1000页，未打印！"},
        {"-1e6 beside 1e6", 100, {-1e6f, 1e6f}, PrintJobFault::TooManyPages, -1000000, 1000000, 0,
         "打印页数过多（井深-1000000m至1000000m需67358页），最多可打印1000页，未打印！"},
        // At 1 : 100 the first page holds 24.36 m and every further one 29.69 m.
        {"1000 pages", 100, {0.0f, 29680.0f}, PrintJobFault::None, 0, 29680, 1000, ""},
        {"1002 pages", 100, {0.0f, 29720.0f}, PrintJobFault::TooManyPages, 0, 29720, 0,
         "打印页数过多（井深0m至29720m需1002页），最多可打印1000页，未打印！"},
        {"the limits themselves", 500, {-1e6f, -999990.5f}, PrintJobFault::None, -1000000, -999990, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintScales s = ComputePrintScales(kA4, c.depthScale, kFullScale);
        const PrintJobRange r = ComputePrintJobRange(GammaRecords(c.depths), s);
        EXPECT_EQ(r.fault, c.fault);
        EXPECT_EQ(r.minDepth, c.lo);
        EXPECT_EQ(r.maxDepth, c.hi);
        EXPECT_EQ(r.pages, c.pages);
        EXPECT_EQ(PrintJobRefusalText(r), c.text);
    }
}

TEST(GammaPrintMaths, PositionsFarOffThePageAreHeldNotOverflowed)
{
    EXPECT_EQ(Px(12.9), 12);
    EXPECT_EQ(Px(-12.9), -12);
    EXPECT_EQ(Px(1e300), 1 << 30);
    EXPECT_EQ(Px(-INFINITY), -(1 << 30));
    EXPECT_EQ(Px(std::nan("")), 0);
    // A gamma of 3e38 API lies far right of the track: its point is held, not converted from inf.
    CurveFrame f{0.0f, 100.0f, 100, 100, 200, 2.0f, 10.0f};
    const std::vector<CurveSegment> segs =
        CurveSegments(GammaRecords({0, 1, 2, 3}, 3e38f), PrintCurve::Total, f);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].p[0].x, 1 << 30);
    EXPECT_EQ(segs[0].p[3].y, 230);
}

// ---- Curves

constexpr CurveFrame kFrame{0.0f, 100.0f, 100, 100, 200, 2.0f, 10.0f};

PrintPoint At(float value, float depth, const CurveFrame& f = kFrame)
{
    return {static_cast<int>(static_cast<float>(f.left) + f.kx * value),
            static_cast<int>((depth - f.start) * f.ky + static_cast<float>(f.top))};
}

// Segments as lists of record indexes (control points included), for records 0..n-1 at depth
// index + offset and value 100 (so the points differ only by depth).
std::vector<std::vector<int>> Indexes(const std::vector<CurveSegment>& segments, float offset)
{
    std::vector<std::vector<int>> out;
    for (const CurveSegment& s : segments) {
        std::vector<int> idx;
        const int used = s.straight ? 2 : 4;
        for (int k = 0; k < used; ++k) {
            const float depth = static_cast<float>(s.p[static_cast<std::size_t>(k)].y - kFrame.top) / kFrame.ky +
                                kFrame.start;
            idx.push_back(static_cast<int>(std::lround(depth - offset)));
        }
        out.push_back(idx);
    }
    return out;
}

TEST(GammaPrintMaths, CurveGroupsTable)
{
    struct Case {
        const char* name;
        int count;         // records at depths 0..count-1 (+ offset)
        float offset;
        float start;
        float end;
        int maxDepth;
        std::vector<std::vector<int>> want;
        std::vector<bool> straight;
    };
    const std::vector<Case> cases{
        {"stops after the group that reaches the page end", 12, 0, 0, 9, 11, {{0, 1, 2, 3}, {3, 4, 5, 6}, {6, 7, 8, 9}}, {}},
        {"whole-metre end with three points: last point repeated", 9, 0, 0, 100, 8,
         {{0, 1, 2, 3}, {3, 4, 5, 6}, {6, 7, 8, 8}}, {}},
        {"whole-metre end with two points: a straight segment", 8, 0, 0, 100, 7,
         {{0, 1, 2, 3}, {3, 4, 5, 6}, {6, 7}}, {false, false, true}},
        {"whole-metre end on a group's end: nothing more", 7, 0, 0, 100, 6, {{0, 1, 2, 3}, {3, 4, 5, 6}}, {}},
        // The records run out before one reaches the deepest whole metre: the waiting group is
        // finished all the same.
        {"deepest record off a whole metre with three points: last point repeated", 9, 0.5f, 0, 100, 9,
         {{0, 1, 2, 3}, {3, 4, 5, 6}, {6, 7, 8, 8}}, {}},
        {"deepest record off a whole metre with two points: a straight segment", 8, 0.5f, 0, 100, 8,
         {{0, 1, 2, 3}, {3, 4, 5, 6}, {6, 7}}, {false, false, true}},
        {"deepest record off a whole metre on a group's end: nothing more", 7, 0.5f, 0, 100, 7,
         {{0, 1, 2, 3}, {3, 4, 5, 6}}, {}},
        {"one record off a whole metre: nothing", 1, 0.5f, 0, 100, 1, {}, {}},
        {"two records off a whole metre: one straight segment", 2, 0.5f, 0, 100, 2, {{0, 1}}, {true}},
        {"page starting at record 4: phase 1 takes record 3", 10, 0, 3.5f, 100, 9,
         {{3, 4, 5, 6}, {6, 7, 8, 9}}, {}},
        {"page starting at record 5: phase 2 takes records 3 and 4", 10, 0, 4.5f, 100, 9,
         {{3, 4, 5, 6}, {6, 7, 8, 9}}, {}},
        {"page starting at record 6: the crossing segment again", 10, 0, 5.5f, 100, 9,
         {{3, 4, 5, 6}, {6, 7, 8, 9}}, {}},
        {"page starting at record 3: no step back", 10, 0, 2.5f, 100, 9, {{3, 4, 5, 6}, {6, 7, 8, 9}}, {}},
        {"page starting at record 5, records off whole metres: the phase's group is finished", 6, 0.5f, 4.6f, 100, 6,
         {{3, 4, 5, 5}}, {}},
        {"page starting below the deepest record: no curve", 10, 0, 9.5f, 100, 10, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> depths;
        for (int i = 0; i < c.count; ++i)
            depths.push_back(static_cast<float>(i) + c.offset);
        CurveFrame f = kFrame;
        f.start = c.start;
        f.end = c.end;
        f.maxDepth = c.maxDepth;
        // Indexes are read back from y, which is relative to start.
        std::vector<CurveSegment> segs = CurveSegments(GammaRecords(depths, 100.0f), PrintCurve::Total, f);
        for (auto& s : segs)
            for (auto& p : s.p)
                p.y += static_cast<int>(c.start * f.ky);
        EXPECT_EQ(Indexes(segs, c.offset), c.want);
        for (std::size_t i = 0; i < c.straight.size() && i < segs.size(); ++i)
            EXPECT_EQ(segs[i].straight, c.straight[i]) << i;
        for (std::size_t i = c.straight.size(); i < segs.size(); ++i)
            EXPECT_FALSE(segs[i].straight) << i;
    }
}

TEST(GammaPrintMaths, TheCurveEndsAtADeepestRecordOffAWholeMetre)
{
    // Records every metre up to 1234.37 m; the job's deepest whole metre is 1235.
    for (int count : {13, 14, 15}) {
        SCOPED_TRACE(count);
        std::vector<float> depths;
        for (int i = count - 1; i >= 0; --i)
            depths.push_back(1234.37f - static_cast<float>(i));
        CurveFrame f = kFrame;
        f.start = 1220.0f;
        f.end = 1235.0f;
        f.maxDepth = 1235;
        const auto segs = CurveSegments(GammaRecords(depths, 100.0f), PrintCurve::Total, f);
        ASSERT_FALSE(segs.empty());
        const CurveSegment& last = segs.back();
        EXPECT_EQ(last.straight, count == 14);  // two points wait after record 12
        EXPECT_EQ(last.p[last.straight ? 1 : 3], At(100, 1234.37f, f));
        EXPECT_EQ(segs.size(), count == 13 ? 4u : 5u);
    }
}

TEST(GammaPrintMaths, ValuesOfZeroOrLessAreSkippedButThePhaseFillTakesThemAsTheyAre)
{
    std::vector<GammaPlotPoint> points = GammaRecords({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 100.0f);
    points[2].total = 0.0f;
    points[5].total = -1.0f;
    CurveFrame whole = kFrame;
    whole.maxDepth = 9;
    const auto segs = CurveSegments(points, PrintCurve::Total, whole);
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[0].p, (std::array<PrintPoint, 4>{At(100, 0), At(100, 1), At(100, 3), At(100, 4)}));
    EXPECT_EQ(segs[1].p, (std::array<PrintPoint, 4>{At(100, 4), At(100, 6), At(100, 7), At(100, 8)}));
    EXPECT_TRUE(segs[2].straight);  // 9 is the deepest whole metre: the curve ends at it
    EXPECT_EQ(segs[2].p[0], At(100, 8));
    EXPECT_EQ(segs[2].p[1], At(100, 9));

    // A page starting at record 4 takes record 3 into the group even though it is -1.
    points[3].total = -1.0f;
    CurveFrame f = whole;
    f.start = 3.5f;
    const auto later = CurveSegments(points, PrintCurve::Total, f);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later[0].p[0], At(-1, 3, f));
    EXPECT_EQ(later[0].p[1], At(100, 4, f));
}

TEST(GammaPrintMaths, AWaitingGroupIsFinishedOnlyWithAPointOfItsOwn)
{
    // The deepest record (9 m) has no value: the records run out with the group 6, 7, 8 waiting,
    // and it ends the curve with its last point repeated.
    std::vector<GammaPlotPoint> points = GammaRecords({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 100.0f);
    points[9].total = 0.0f;
    CurveFrame whole = kFrame;
    whole.maxDepth = 9;
    const auto segs = CurveSegments(points, PrintCurve::Total, whole);
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_FALSE(segs[2].straight);
    EXPECT_EQ(segs[2].p, (std::array<PrintPoint, 4>{At(100, 6), At(100, 7), At(100, 8), At(100, 8)}));

    // A page whose records have no value draws nothing, though its phase filled two places
    // (records 3 and 4, above the page).
    std::vector<GammaPlotPoint> noUp = GammaRecords({0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f});
    CurveFrame page2 = kFrame;
    page2.start = 5.0f;
    page2.maxDepth = 8;
    EXPECT_TRUE(CurveSegments(noUp, PrintCurve::Up, page2).empty());
    EXPECT_TRUE(CurveSegments(noUp, PrintCurve::Up, kFrame).empty());
}

TEST(GammaPrintMaths, UpAndDownCurvesUseTheirOwnValues)
{
    std::vector<GammaPlotPoint> points = GammaRecords({0, 1, 2, 3}, 150.0f);
    for (auto& p : points) {
        p.up = 100.0f;
        p.down = 200.0f;
    }
    const auto up = CurveSegments(points, PrintCurve::Up, kFrame);
    const auto down = CurveSegments(points, PrintCurve::Down, kFrame);
    ASSERT_EQ(up.size(), 1u);
    ASSERT_EQ(down.size(), 1u);
    for (const auto& p : up[0].p)
        EXPECT_EQ(p.x, At(100, 0).x);
    for (const auto& p : down[0].p)
        EXPECT_EQ(p.x, At(200, 0).x);
    // Absent (-1) up gamma draws nothing.
    EXPECT_TRUE(CurveSegments(GammaRecords({0, 1, 2, 3}), PrintCurve::Up, kFrame).empty());
}

TEST(GammaPrintMaths, DepthLabelsKeepTrailingBlanks)
{
    EXPECT_EQ(DepthLabelText(105), "105  ");
    EXPECT_EQ(DepthLabelText(1005), "1005 ");
    EXPECT_EQ(DepthLabelText(12345), "12345");
    EXPECT_EQ(DepthLabelText(-5), "-5   ");
}

}  // namespace
