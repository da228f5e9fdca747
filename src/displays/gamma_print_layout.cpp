/*
 * Computes what one printed page shows, as lines, texts and curve segments in device dots, without
 * painting. LayoutPrintPage moves top down through the title block on page 1, then builds the
 * track frame, the depth grid and the curves below it. Grid and curves share the same start depth,
 * top and vertical scale, which keeps a curve point level with its depth line. Distances given in
 * inches are multiplied by the dots per inch and made whole by Px.
 */
#include "displays/gamma_print_layout.h"

#include "platform/text.h"

#include <cmath>
#include <utility>

namespace displays {
namespace {

using gamma_print::Px;

}  // namespace

void SetPrintHeaderDefaults(PrintHeader& header)
{
    header.grFullScale = 300.0f;
    header.depthScale = 500.0f;
    header.xAxisKind = 0;
    header.depthKind = 0;
}

const char* PrintFontFace(PrintFont font)
{
    switch (font) {
    case PrintFont::Title: return "楷体_GB2312";
    case PrintFont::Header: return "隶书";
    case PrintFont::Caption: return "Arial";
    case PrintFont::DepthLabel: return "Times New Roman";
    }
    return "Arial";
}

int PrintFontTenthsOfPoint(PrintFont font)
{
    switch (font) {
    case PrintFont::Title: return 240;
    case PrintFont::Header: return 160;
    case PrintFont::Caption: return 90;
    case PrintFont::DepthLabel: return 100;
    }
    return 90;
}

gamma_print::PrintPoint PlaceText(const PrintText& text, int width, int height)
{
    // For a text at (300, 200) measuring 81 by 21, CentredX gives (260, 200), RightEndCentreY
    // (219, 190) and LeftCentreY (300, 190).
    switch (text.anchor) {
    case PrintText::Anchor::TopLeft: return {text.x, text.y};
    case PrintText::Anchor::CentredX: return {text.x - width / 2, text.y};
    case PrintText::Anchor::RightEndCentreY: return {text.x - width, text.y - height / 2};
    case PrintText::Anchor::LeftCentreY: return {text.x, text.y - height / 2};
    }
    return {text.x, text.y};
}

PrintPageLayout LayoutPrintPage(int page, const std::vector<GammaPlotPoint>& points, const PrintHeader& header,
                                const gamma_print::PrintMeasures& device, const gamma_print::PrintJobRange& range)
{
    PrintPageLayout out;
    // Without points the layout stays blank, so not even the title block is drawn.
    if (points.empty())
        return out;
    out.blank = false;

    const gamma_print::PrintScales scales =
        gamma_print::ComputePrintScales(device, header.depthScale, header.grFullScale);
    const gamma_print::PageDepths depths = gamma_print::PageDepthRange(page, range, scales);
    const double dpiX = device.dpiX;
    const double dpiY = device.dpiY;
    // One inch is left free on both sides: at 600 dpi and a width of 4960 dots, left is 600 and
    // right is 4360.
    int left = device.dpiX;
    int right = device.physW - device.dpiX;
    // Later pages start their track at the top edge; only page 1 moves it down.
    int top = 0;
    const auto line = [&](int x1, int y1, int x2, int y2, PrintPen pen = PrintPen::Solid) {
        out.lines.push_back(PrintLine{{x1, y1}, {x2, y2}, pen});
    };
    const auto text = [&](std::string s, PrintFont font, PrintText::Anchor anchor, int x, int y) {
        out.texts.push_back(PrintText{std::move(s), font, anchor, x, y});
    };

    if (page == 1) {
        // The steps of 0.8, 0.6, 0.3 and 0.4 inch put top at 480, 840, 1020 and finally 1260 on a
        // 600 dpi device.
        top = Px(0.8 * dpiY);
        out.logo = true;
        out.logoAt = {left, top};
        // A depthKind other than 0 or 1 gets no title here and no depth caption below.
        if (header.depthKind == 0 || header.depthKind == 1)
            text(header.depthKind == 0 ? "井深-伽马曲线图" : "垂深-伽马曲线图", PrintFont::Title,
                 PrintText::Anchor::CentredX, (left + right) / 2, top);

        top = Px(top + 0.6 * dpiY);
        text("井号:" + header.wellNumber, PrintFont::Header, PrintText::Anchor::TopLeft, left, top);
        text("井队:" + header.crewNumber, PrintFont::Header, PrintText::Anchor::TopLeft, Px(left + 2 * dpiX), top);
        text("探管编号:" + header.probeNumber, PrintFont::Header, PrintText::Anchor::TopLeft, Px(left + 4 * dpiX), top);

        top = Px(top + 0.3 * dpiY);
        line(left, top, right, top);
        const int boxBottom = Px(top + 0.4 * dpiY);
        // The outer two verticals stand at the margins, the inner two at the edges of the gamma
        // track.
        for (int x : {left, right, Px(left + 0.8 * dpiX), Px(right - 0.8 * dpiX)})
            line(x, top, x, boxBottom);

        const std::string scale = platform::FormatC("1 : %0.0f", static_cast<double>(header.depthScale));
        const std::string full = platform::FormatC("%0.0f", static_cast<double>(header.grFullScale));
        const auto tl = PrintText::Anchor::TopLeft;
        if (header.depthKind == 0 || header.depthKind == 1)
            text(header.depthKind == 0 ? "井深 MD(m)" : "垂深 TVD(m)", PrintFont::Caption, tl, Px(left + 0.05 * dpiX),
                 Px(top + 0.15 * dpiY));
        text(scale, PrintFont::Caption, tl, Px(left + 0.22 * dpiX), Px(top + 0.01 * dpiY));
        text("0", PrintFont::Caption, tl, Px(left + 0.85 * dpiX), Px(top + 0.2 * dpiY));
        text("GR", PrintFont::Caption, tl, device.physW / 2, Px(top + 0.02 * dpiY));
        text("API", PrintFont::Caption, tl, device.physW / 2, Px(top + 0.2 * dpiY));
        // Starts 0.3 inch inside the track's right edge, which itself lies 0.8 inch inside right.
        text(full, PrintFont::Caption, tl, Px(right - 1.1 * dpiX), Px(top + 0.2 * dpiY));

        top = Px(top + 0.4 * dpiY);
        // Closes the box over the gamma track only; the depth columns stay open towards their
        // labels.
        line(Px(left + 0.8 * dpiX), top, Px(right - 0.8 * dpiX), top);
    }

    // The track frame; the two 0.8-inch columns outside the gamma track carry the depth labels.
    const int bottom = Px((depths.end - depths.start) * scales.ky + static_cast<float>(top));
    for (int x : {left, Px(left + 0.8 * dpiX), right, Px(right - 0.8 * dpiX)})
        line(x, top, x, bottom);
    line(left, bottom, right, bottom);
    // From here on left and right mean the edges of the gamma track, which the grid, the labels
    // and the curve frame all rely on.
    left = Px(left + 0.8 * dpiX);
    right = Px(right - 0.8 * dpiX);
    out.trackLeft = left;
    out.trackRight = right;
    out.gridTop = top;
    out.gridBottom = bottom;

    // The depth grid: grey dotted metres, black lines and labels every 5 m.
    const float first = std::ceil(depths.start);
    // One step per whole metre, at most 200. With a start of 1202.4 the first line is 1203, drawn
    // 0.6 m times ky below top; 1205 is the first black one with labels.
    for (int i = 0; i < 200 && static_cast<float>(i) <= depths.end - depths.start; ++i) {
        const int m = static_cast<int>(first) + i;
        // Worked out from i each time instead of adding up rounded steps, so rounding errors do
        // not grow down the page.
        const int y = Px((first - depths.start + static_cast<float>(i)) * scales.ky + static_cast<float>(top));
        if (m % 5 != 0) {
            line(left, y, right, y, PrintPen::GreyDot);
            continue;
        }
        line(left, y, right, y);
        const std::string label = gamma_print::DepthLabelText(m);
        // The gaps of 20 and 50 are device dots, not scaled by the resolution.
        text(label, PrintFont::DepthLabel, PrintText::Anchor::RightEndCentreY, left - 20, y);
        text(label, PrintFont::DepthLabel, PrintText::Anchor::LeftCentreY, right + 50, y);
    }

    gamma_print::CurveFrame frame;
    frame.start = depths.start;
    frame.end = depths.end;
    // This is the deepest depth of the whole job, whereas start and end belong to this page.
    frame.maxDepth = range.maxDepth;
    frame.left = left;
    frame.top = top;
    frame.kx = scales.kx;
    frame.ky = scales.ky;
    // The order must stay total, up, down, because CurvePen chooses the pen by this index.
    out.curves[0] = gamma_print::CurveSegments(points, gamma_print::PrintCurve::Total, frame);
    out.curves[1] = gamma_print::CurveSegments(points, gamma_print::PrintCurve::Up, frame);
    out.curves[2] = gamma_print::CurveSegments(points, gamma_print::PrintCurve::Down, frame);
    return out;
}

}  // namespace displays
