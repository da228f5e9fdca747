// The printed gamma log's page as Pelorin lays it out: the print header's start values, the title
// block, the frame and grid positions, and which curves a page carries. The page maths under it
// is tested in tests/shared/gamma_print_maths_test.cpp.

#include "displays/gamma_print_layout.h"

#include "gamma_print_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace displays;
using gamma_print::ComputePrintJobRange;
using gamma_print::PageDepthRange;
using gamma_print::PageDepths;
using gamma_print::PrintJobRange;
using gamma_print::PrintMeasures;
using gamma_print::PrintPoint;
using gamma_print::PrintScales;

// A4 at 600 dpi (11.69 inches high: physH 7014).
constexpr PrintMeasures kA4{600, 600, 4960, 7014};

PrintHeader Header(float depthScale, float fullScale = 300.0f, int depthKind = 0)
{
    PrintHeader h;
    SetPrintHeaderDefaults(h);
    h.depthScale = depthScale;
    h.grFullScale = fullScale;
    h.depthKind = depthKind;
    return h;
}

// The job's scales on kA4 under h.
PrintScales Scales(const PrintHeader& h)
{
    return gamma_print::ComputePrintScales(kA4, h.depthScale, h.grFullScale);
}

using testenv::GammaRecords;
using testenv::Run100To141;

TEST(GammaPrintLayout, StartValuesOfThePrintHeaderKeepItsTexts)
{
    PrintHeader h;
    h.wellNumber = "W";
    h.grFullScale = 7;
    h.depthKind = 1;
    SetPrintHeaderDefaults(h);
    EXPECT_EQ(h.grFullScale, 300.0f);
    EXPECT_EQ(h.depthScale, 500.0f);
    EXPECT_EQ(h.xAxisKind, 0);
    EXPECT_EQ(h.depthKind, 0);
    EXPECT_EQ(h.wellNumber, "W");
}

// ---- The page

const PrintText* FindText(const PrintPageLayout& page, const std::string& text, PrintText::Anchor anchor)
{
    for (const PrintText& t : page.texts)
        if (t.text == text && t.anchor == anchor)
            return &t;
    return nullptr;
}

TEST(GammaPrintLayout, FirstPageTitleBlockAndGridPositions)
{
    PrintHeader h = Header(100);
    h.wellNumber = "W-1";
    const auto points = Run100To141();
    const PrintScales s = Scales(h);
    const PrintJobRange r = ComputePrintJobRange(points, s);
    const PrintPageLayout page = LayoutPrintPage(1, points, h, kA4, r);
    ASSERT_FALSE(page.blank);
    EXPECT_TRUE(page.logo);
    EXPECT_EQ(page.logoAt, (PrintPoint{600, 480}));
    const PrintText* title = FindText(page, "井深-伽马曲线图", PrintText::Anchor::CentredX);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->x, 2480);
    EXPECT_EQ(title->y, 480);
    ASSERT_NE(FindText(page, "井号:W-1", PrintText::Anchor::TopLeft), nullptr);
    EXPECT_EQ(FindText(page, "井号:W-1", PrintText::Anchor::TopLeft)->y, 840);
    EXPECT_EQ(FindText(page, "探管编号:", PrintText::Anchor::TopLeft)->x, 600 + 2400);
    const PrintText* scale = FindText(page, "1 : 100", PrintText::Anchor::TopLeft);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->x, 600 + 132);
    EXPECT_EQ(scale->y, 1020 + 6);
    EXPECT_EQ(FindText(page, "GR", PrintText::Anchor::TopLeft)->x, 2480);
    EXPECT_EQ(FindText(page, "300", PrintText::Anchor::TopLeft)->x, 4360 - 660);

    // The grid starts 2.1 inches down; the track lies 0.8 inch inside the frame.
    EXPECT_EQ(page.gridTop, 1260);
    EXPECT_EQ(page.trackLeft, 1080);
    EXPECT_EQ(page.trackRight, 3880);
    const PageDepths d = PageDepthRange(1, r, s);
    EXPECT_EQ(page.gridBottom, static_cast<int>((d.end - d.start) * s.ky + 1260.0f));

    // "105  " on both sides, centred on the 105-m line.
    const int y105 = static_cast<int>((std::ceil(d.start) - d.start + 5.0f) * s.ky + 1260.0f);
    const PrintText* leftLabel = FindText(page, "105  ", PrintText::Anchor::RightEndCentreY);
    const PrintText* rightLabel = FindText(page, "105  ", PrintText::Anchor::LeftCentreY);
    ASSERT_NE(leftLabel, nullptr);
    ASSERT_NE(rightLabel, nullptr);
    EXPECT_EQ(leftLabel->x, 1080 - 20);
    EXPECT_EQ(rightLabel->x, 3880 + 50);
    EXPECT_EQ(leftLabel->y, y105);
    EXPECT_EQ(PlaceText(*leftLabel, 100, 40), (PrintPoint{960, y105 - 20}));

    // Metre lines: grey dotted between labels, solid black on every fifth metre.
    int grey = 0;
    int solidAcross = 0;
    for (const PrintLine& l : page.lines) {
        if (l.from.y != l.to.y || l.from.x != 1080 || l.to.x != 3880)
            continue;
        (l.pen == PrintPen::GreyDot ? grey : solidAcross) += 1;
    }
    // 100 .. 124, and the caption box's bottom line over the track at the grid top.
    EXPECT_EQ(grey + solidAcross, 25 + 1);
    EXPECT_EQ(solidAcross, 5 + 1);  // 100, 105, ..., 120
    // Records every 0.4 m from 100.3: the group ending at record 63 (125.5 m) is the first to
    // reach the page's end (124.36 m).
    EXPECT_EQ(page.curves[0].size(), 21u);
    EXPECT_TRUE(page.curves[1].empty());
}

TEST(GammaPrintLayout, CaptionsFollowTheDepthKind)
{
    const auto points = Run100To141();
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        const PrintHeader h = Header(500, 300, kind);
        const PrintJobRange r = ComputePrintJobRange(points, Scales(h));
        const PrintPageLayout page = LayoutPrintPage(1, points, h, kA4, r);
        const bool md = FindText(page, "井深-伽马曲线图", PrintText::Anchor::CentredX) != nullptr;
        const bool tvd = FindText(page, "垂深-伽马曲线图", PrintText::Anchor::CentredX) != nullptr;
        EXPECT_EQ(md, kind == 0);
        EXPECT_EQ(tvd, kind == 1);
        EXPECT_EQ(FindText(page, "井深 MD(m)", PrintText::Anchor::TopLeft) != nullptr, kind == 0);
        EXPECT_EQ(FindText(page, "垂深 TVD(m)", PrintText::Anchor::TopLeft) != nullptr, kind == 1);
    }
}

TEST(GammaPrintLayout, LaterPagesHaveNoTitleBlockAndAnEmptyVectorDrawsNothing)
{
    const PrintHeader h = Header(100);
    const auto points = Run100To141();
    const PrintJobRange r = ComputePrintJobRange(points, Scales(h));
    const PrintPageLayout page2 = LayoutPrintPage(2, points, h, kA4, r);
    EXPECT_FALSE(page2.logo);
    EXPECT_EQ(page2.gridTop, 0);
    EXPECT_EQ(FindText(page2, "1 : 100", PrintText::Anchor::TopLeft), nullptr);
    EXPECT_NE(FindText(page2, "125  ", PrintText::Anchor::LeftCentreY), nullptr);
    EXPECT_FALSE(page2.curves[0].empty());

    const PrintPageLayout empty = LayoutPrintPage(1, {}, h, kA4, PrintJobRange{});
    EXPECT_TRUE(empty.blank);
    EXPECT_TRUE(empty.lines.empty());
    EXPECT_TRUE(empty.texts.empty());
}

TEST(GammaPrintLayout, APageBelowTheDeepestRecordGetsFrameAndGridOnly)
{
    // The range is widened past the records (as a job's range can be when its records were
    // replaced): page 2 starts below every record.
    const PrintHeader h = Header(100);
    const auto points = GammaRecords({10.0f, 11.0f, 12.0f, 13.0f});
    const PrintScales s = Scales(h);
    PrintJobRange r{10, 60, 3};
    const PrintPageLayout page = LayoutPrintPage(2, points, h, kA4, r);
    EXPECT_FALSE(page.blank);
    EXPECT_FALSE(page.lines.empty());
    for (const auto& curve : page.curves)
        EXPECT_TRUE(curve.empty());
    EXPECT_GT(PageDepthRange(2, r, s).start, 13.0f);
}

}  // namespace
