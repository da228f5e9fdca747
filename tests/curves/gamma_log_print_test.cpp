// The printed gamma log's pages as geometry on US Letter at 600 dpi (W 5100, H 6600): page
// maths, curve groups, the header page and the log pages' grid, labels and curves.

#include "curves/printing/gamma_log_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using curves::LogPage;
using curves::LogText;

namespace {

// At 600 dpi the sheet is 8.5 by 11 in, so the expected pixel positions below are inches times
// 600: the 1.8 in side margin is 1080, and the track runs from 1080 to 4020.
const gamma_print::PrintMeasures kLetter{600, 600, 5100, 6600};

// Builds records that differ only in depth. Each depth is from + step * i rather than a running
// sum, so rounding does not pile up over a long log. A count of 0 gives an empty vector.
std::vector<GmPlotRecord> Every(float from, float step, int count, float total = 150.0f)
{
    std::vector<GmPlotRecord> out;
    for (int i = 0; i < count; ++i)
        out.push_back({total, 100.0f, 200.0f, 0.0f, 0.0f, from + step * static_cast<float>(i)});
    return out;
}

// The range of 300 over a track 2940 wide gives 9.8 pixels per unit, which the expected x values
// rely on. An xAxis of 1 asks for all three curves and 0 for the total alone; a yAxis of 0 gives
// the MD captions and 1 the TVD ones.
GammaPrintSettingsRecord Settings(float scale = 500.0f, int xAxis = 1, int yAxis = 0)
{
    GammaPrintSettingsRecord s;
    s.range = 300.0f;
    s.scale = scale;
    s.xAxis = xAxis;
    s.yAxis = yAxis;
    s.probeNumber = "P-3";
    s.company = "C1";
    s.well = "W-1";
    return s;
}

// The record vector of the printed example: every 0.5 m from 100.0 to 249.5 m, then 249.7 m.
std::vector<GmPlotRecord> ExampleLog()
{
    // The last record lies off the half-metre step, so the maximum depth has to round up to 250
    // while the curves still end at 249.7.
    std::vector<GmPlotRecord> v = Every(100.0f, 0.5f, 300);
    v.push_back({150.0f, 100.0f, 200.0f, 0.0f, 0.0f, 249.7f});
    return v;
}

// Matches the whole string, trailing blanks included, and keeps the order of page.texts. The
// pointers refer into the page, so it must outlive them and its texts must not change meanwhile.
std::vector<const LogText*> TextsOf(const LogPage& page, const std::string& text)
{
    std::vector<const LogText*> out;
    for (const LogText& t : page.texts)
        if (t.text == text)
            out.push_back(&t);
    return out;
}

}  // namespace

TEST(GammaLogPrint, PageMathsTable)
{
    // p is pixels per metre of depth: 600 / 0.0254 / 500 = 47.244. s1 and s are the metres that
    // fit on the first log page and on each later one: 5340 / 47.244 = 113.03 and 6600 / 47.244 =
    // 139.70.
    struct Case {
        float scale;
        std::vector<GmPlotRecord> points;
        float p, s1, s;
        int lastPage, minDepth, maxDepth;
    };
    // Page 1 is the header, so a log that fits one log page ends on page 2. A span of 113 m fits
    // in 113.03, 114 m needs a second log page, and 300 m a third, since 113.03 + 139.70 = 252.73.
    // The single depth of 100.4 widens to 100..101, and no records leave one page with a range of
    // 0..0.
    const Case cases[] = {
        {500, Every(100.0f, 113.0f, 2), 47.244f, 113.03f, 139.70f, 2, 100, 213},
        {500, Every(100.0f, 114.0f, 2), 47.244f, 113.03f, 139.70f, 3, 100, 214},
        {500, Every(100.0f, 300.0f, 2), 47.244f, 113.03f, 139.70f, 4, 100, 400},
        {100, Every(100.0f, 1.0f, 2), 236.22f, 22.606f, 27.940f, 2, 100, 101},
        {500, Every(100.4f, 0.0f, 1), 47.244f, 113.03f, 139.70f, 2, 100, 101},
        {500, {}, 47.244f, 113.03f, 139.70f, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const curves::GammaPrintJob job = curves::BeginGammaPrintJob(kLetter, c.points, Settings(c.scale));
        EXPECT_NEAR(job.scales.ky, c.p, 0.01f);
        EXPECT_NEAR(job.scales.firstM, c.s1, 0.01f);
        EXPECT_NEAR(job.scales.pageM, c.s, 0.01f);
        EXPECT_NEAR(job.scales.kx, 9.8f, 1e-4f);
        EXPECT_EQ(job.lastPage, c.lastPage) << c.scale << " " << c.points.size();
        EXPECT_EQ(job.range.minDepth, c.minDepth);
        EXPECT_EQ(job.range.maxDepth, c.maxDepth);
    }
    const curves::GammaPrintJob one = curves::BeginGammaPrintJob(kLetter, Every(100.4f, 0.0f, 1), Settings());
    // PageDepthRange counts log pages from 1, so its page 1 is printed page 2.
    const gamma_print::PageDepths only = gamma_print::PageDepthRange(1, one.range, one.scales);
    EXPECT_EQ(only.start, 100.0f);
    EXPECT_EQ(only.end, 101.0f);
    // The 301 records span 100 to 250 m. The second log page could reach 213.03 + 139.70 = 352.73
    // m, but its range stops at the maximum depth of 250.
    const curves::GammaPrintJob wide = curves::BeginGammaPrintJob(kLetter, Every(100.0f, 0.5f, 301), Settings());
    EXPECT_EQ(wide.lastPage, 3);
    EXPECT_NEAR(gamma_print::PageDepthRange(1, wide.range, wide.scales).end, 213.03f, 0.01f);
    EXPECT_NEAR(gamma_print::PageDepthRange(2, wide.range, wide.scales).start, 213.03f, 0.01f);
    EXPECT_EQ(gamma_print::PageDepthRange(2, wide.range, wide.scales).end, 250.0f);
}

TEST(GammaLogPrint, CurveGroupsAcrossThePageTop)
{
    std::vector<GmPlotRecord> points = Every(100.0f, 0.5f, 20);
    points[9].total = 0.0f;  // 104.5 m: skipped
    points[6].total = 0.0f;  // 103.0 m: taken before the top whatever its value
    // The page top of 103.2 m falls between the records of 103.0 and 103.5 m, so the first group
    // has to reach back over the top edge.
    gamma_print::CurveFrame frame{103.2f, 200.0f, 200, 1080, 0, 9.8f, 47.244f};
    const auto segments = gamma_print::CurveSegments(points, gamma_print::PrintCurve::Total, frame);
    ASSERT_FALSE(segments.empty());
    // The cast truncates towards zero, and a depth above the top gives a negative y: 103.0 m gives
    // -0.2 * 47.244, so -9.
    const auto yOf = [&](float d) { return static_cast<int>((d - 103.2f) * 47.244f); };
    // n = 7 (103.5 m), k = 1: the first group starts with the point of 103.0 m, at x of value 0.
    EXPECT_EQ(segments[0].p[0], (gamma_print::PrintPoint{1080, yOf(103.0f)}));
    EXPECT_EQ(segments[0].p[1].y, yOf(103.5f));
    EXPECT_EQ(segments[0].p[2].y, yOf(104.0f));
    EXPECT_EQ(segments[0].p[3].y, yOf(105.0f));  // 104.5 m left out
    // The first group ended at 105.0 m, so the next one goes on with the record after it.
    EXPECT_EQ(segments[1].p[1].y, yOf(105.5f));

    // Records ending at 249.7 m (maximum 250): the waiting group is finished at 249.7 m.
    const std::vector<GmPlotRecord> log = ExampleLog();
    const curves::GammaPrintJob job = curves::BeginGammaPrintJob(kLetter, log, Settings());
    const LogPage page3 = curves::LayoutGammaPrintPage(3, log, Settings(), job);
    ASSERT_EQ(page3.curves.size(), 3u);
    // Printed page 3 is log page 2, which starts at 213.03 m with no head above it, so y counts
    // from 0: 36.67 * 47.244 gives 1732.
    const int y2497 = static_cast<int>((249.7f - gamma_print::PageDepthRange(2, job.range, job.scales).start) * job.scales.ky);
    for (const curves::LogCurve& curve : page3.curves) {
        ASSERT_FALSE(curve.segments.empty());
        EXPECT_EQ(curve.segments.back().p[3].y, y2497);
    }
    // A fixed number, because y2497 is worked out from the job's own scales and would move along
    // with an error in them.
    EXPECT_NEAR(y2497, 1732, 2);
}

TEST(GammaLogPrint, LogPagesGridLabelsAndCurves)
{
    const std::vector<GmPlotRecord> log = ExampleLog();
    const curves::GammaPrintJob job = curves::BeginGammaPrintJob(kLetter, log, Settings());
    ASSERT_EQ(job.lastPage, 3);
    const LogPage page2 = curves::LayoutGammaPrintPage(2, log, Settings(), job);
    const auto labels = TextsOf(page2, "105  ");
    ASSERT_EQ(labels.size(), 2u);
    // The first log page's depths start at y 840, below the head: 840 + 236 = 1076 for 105 m.
    const int y105 = 840 + static_cast<int>(5.0f * job.scales.ky);
    EXPECT_EQ(labels[0]->anchor, LogText::Anchor::RightEndCentreY);
    EXPECT_EQ(labels[0]->x, 1080 - 20);
    EXPECT_EQ(labels[0]->y, y105);
    EXPECT_EQ(labels[1]->anchor, LogText::Anchor::LeftCentreY);
    EXPECT_EQ(labels[1]->x, 5100 - 1080 + 50);
    // For a text 60 wide and 40 high, the right-end anchor at 1060 moves left by the full width to
    // 1000, and the centre moves up by half the height.
    EXPECT_EQ(curves::PlaceLogText(*labels[0], 60, 40), (gamma_print::PrintPoint{1000, y105 - 20}));
    // The axis numbers divide the range of 300 into steps of 60. Depth labels end in two blanks,
    // so the label "120  " is not counted as the axis number "120".
    for (const char* text : {"井深-伽马曲线图", "GR_Total:", "GR_H:", "GR_L:", "探管编号:P-3", "井深 MD(m)", "GR  API", "1 : 500",
                             "0", "60", "120", "180", "240", "300"})
        EXPECT_EQ(TextsOf(page2, text).size(), 1u) << text;
    // Metre lines: grey dotted off the 5-metre marks, thin black on them, 1.8 in to W - 1.8 in.
    int grey = 0, black = 0;
    for (const curves::LogLine& line : page2.lines) {
        // Only horizontal lines that span exactly the track count as metre lines.
        if (line.from.y != line.to.y || line.from.x != 1080 || line.to.x != 4020)
            continue;
        if (line.pen == curves::LogPen{curves::LogPenStyle::Dot, 2, curves::kLogGrey})
            ++grey;
        else if (line.pen == curves::LogPen{})
            ++black;
    }
    EXPECT_EQ(grey + black, 114);  // 100 .. 213 m
    // The marks 100, 105 .. 210 make 110 / 5 + 1 = 23, which leaves 91 grey lines.
    EXPECT_EQ(black, 23);
    ASSERT_EQ(page2.curves.size(), 3u);
    EXPECT_EQ(page2.curves[0].pen, (curves::LogPen{curves::LogPenStyle::Dash, 3, curves::kLogBlack}));
    EXPECT_EQ(page2.curves[1].pen, (curves::LogPen{curves::LogPenStyle::Dot, 5, {255, 0, 0}}));
    EXPECT_EQ(page2.curves[2].pen, (curves::LogPen{curves::LogPenStyle::Solid, 1, {0, 0, 255}}));
    // The total of 150 lies at 1080 + 150 * 9.8 = 2550.
    EXPECT_NEAR(page2.curves[0].segments[0].p[0].x, 2550, 1);

    // Page 3: no head; its first metre line is 214 m, its first label 215.
    const LogPage page3 = curves::LayoutGammaPrintPage(3, log, Settings(), job);
    // The page top is 213.03 m, so 215 m comes out about 93 pixels down.
    EXPECT_TRUE(TextsOf(page3, "GR  API").empty());
    const auto firstLabel = std::find_if(page3.texts.begin(), page3.texts.end(),
                                         [](const LogText& t) { return t.font == curves::LogFont::DepthLabel; });
    ASSERT_NE(firstLabel, page3.texts.end());
    EXPECT_EQ(firstLabel->text, "215  ");
    const float top3 = gamma_print::PageDepthRange(2, job.range, job.scales).start;
    EXPECT_NEAR(firstLabel->y, (215.0f - top3) * job.scales.ky, 1.0f);

    // X axis 0: the total curve only, and only the probe number in the legend row; TVD captions.
    const LogPage natural = curves::LayoutGammaPrintPage(2, log, Settings(500, 0, 1), job);
    EXPECT_EQ(natural.curves.size(), 1u);
    EXPECT_TRUE(TextsOf(natural, "GR_Total:").empty());
    EXPECT_EQ(TextsOf(natural, "探管编号:P-3").size(), 1u);
    EXPECT_EQ(TextsOf(natural, "垂深-伽马曲线图").size(), 1u);
    EXPECT_EQ(TextsOf(natural, "垂深 TVD(m)").size(), 1u);
    // An empty vector: one blank page.
    const curves::GammaPrintJob empty = curves::BeginGammaPrintJob(kLetter, {}, Settings());
    EXPECT_TRUE(curves::LayoutGammaPrintPage(1, {}, Settings(), empty).blank);
}

TEST(GammaLogPrint, HeaderPage)
{
    const std::vector<GmPlotRecord> log = ExampleLog();
    GammaPrintSettingsRecord s = Settings();
    // Index 3 is the fourth row of the hole record.
    s.holeSize[3] = "215.9";
    s.holeFrom[3] = "100";
    s.holeTo[3] = "250";
    const curves::GammaPrintJob job = curves::BeginGammaPrintJob(kLetter, log, s);
    const LogPage page = curves::LayoutGammaPrintPage(1, log, s, job);
    EXPECT_TRUE(page.picture);
    EXPECT_EQ(page.pictureAt, (gamma_print::PrintPoint{600, 480}));
    EXPECT_EQ(page.pictureSize, (gamma_print::PrintPoint{582, 174}));
    // Expects the text exactly once. The check does not stop the test, so a missing text returns
    // an empty LogText instead of reading a null entry.
    const auto only = [&](const std::string& text) {
        const auto found = TextsOf(page, text);
        EXPECT_EQ(found.size(), 1u) << text;
        return found.empty() ? LogText{} : *found[0];
    };
    // Title lines right-aligned 1/30 in inside the frame, 1/6 in apart.
    EXPECT_EQ(only("AZI GAMMA - RAY").x, 5100 - 600 - 20);
    EXPECT_EQ(only("AZI GAMMA - RAY").y, 490);
    EXPECT_EQ(only("1 : 500").y, 590);
    EXPECT_EQ(only("METERS  MD").y, 690);
    const auto c1 = TextsOf(page, "C1");  // under the well, and as the company's value
    ASSERT_EQ(c1.size(), 2u);
    EXPECT_EQ(c1[0]->anchor, LogText::Anchor::TopCentre);
    EXPECT_EQ(c1[0]->y, 790);
    // A label and its value meet at the same x.
    const auto company = TextsOf(page, "COMPANY : ");
    ASSERT_EQ(company.size(), 1u);
    EXPECT_EQ(company[0]->anchor, LogText::Anchor::TopRight);
    // The label ends at 1260 and its value starts there, so the colons line up whatever the
    // label's length.
    EXPECT_EQ(company[0]->x, 1260);
    for (const char* text : {"BOREHOLE RECORD", "CASING RECORD", "DEPTH LOGGED : ", "GEOLOGIST : ", "HOLE SIZE  mm",
                             "CASING SIZE  mm"})
        only(text);
    // Once in the borehole table and once in the casing table.
    EXPECT_EQ(TextsOf(page, "FROM  m").size(), 2u);
    // Row 4 of the hole record prints level across its three columns.
    const int y = only("215.9").y;
    EXPECT_EQ(only("100").y, y);
    EXPECT_EQ(only("250").y, y);
    // The frame is drawn to 12 in, 3 units wide.
    EXPECT_TRUE(std::any_of(page.lines.begin(), page.lines.end(), [](const curves::LogLine& l) {
        return l.from.y == 7200 && l.to.y == 7200 && l.pen.width == 3;
    }));
    EXPECT_TRUE(page.curves.empty());
}
