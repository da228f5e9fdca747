#include "displays/gamma_print_layout.h"

#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

PrintHeader PrintHeaderSettings;
std::vector<GammaPlotPoint> g_printPoints;

namespace displays {
namespace {

// Device coordinates are whole pixels; a computed position is cut towards zero as the drawing
// calls take it.
int Px(double v)
{
    return static_cast<int>(v);
}

float CurveValue(const GammaPlotPoint& point, PrintCurve curve)
{
    switch (curve) {
    case PrintCurve::Total: return point.total;
    case PrintCurve::Up: return point.up;
    case PrintCurve::Down: return point.down;
    }
    return point.total;
}

}  // namespace

void SetPrintHeaderDefaults(PrintHeader& header)
{
    header.grFullScale = 300.0f;
    header.depthScale = 500.0f;
    header.xAxisKind = 0;
    header.depthKind = 0;
}

PrintScales ComputePrintScales(const PrintMeasures& device, const PrintHeader& header)
{
    PrintScales s;
    s.ky = static_cast<float>(device.dpiY / 25.4 * 1000.0 / header.depthScale);
    s.kx = static_cast<float>((device.physW - 2.0 * device.dpiX - 1.6 * device.dpiX) / header.grFullScale);
    s.pageM = static_cast<float>(device.physH) / s.ky;
    s.firstM = static_cast<float>(device.physH - 2.1 * device.dpiY) / s.ky;
    return s;
}

PrintJobRange ComputePrintJobRange(const std::vector<GammaPlotPoint>& points, const PrintScales& scales)
{
    PrintJobRange range;
    if (points.empty())
        return range;
    range.minDepth = static_cast<int>(std::floor(points.front().depth));
    range.maxDepth = static_cast<int>(std::ceil(points.back().depth));
    for (const GammaPlotPoint& p : points) {
        if (p.depth < static_cast<float>(range.minDepth))
            range.minDepth = static_cast<int>(std::floor(p.depth));
        if (p.depth > static_cast<float>(range.maxDepth))
            range.maxDepth = static_cast<int>(std::ceil(p.depth));
    }
    const float span = static_cast<float>(range.maxDepth - range.minDepth);
    if (scales.firstM >= span || !(scales.pageM > 0.0f))
        range.pages = 1;
    else
        range.pages = static_cast<int>(std::ceil((span - scales.firstM) / scales.pageM)) + 1;
    return range;
}

PageDepths PageDepthRange(int page, const PrintJobRange& range, const PrintScales& scales)
{
    const float lo = static_cast<float>(range.minDepth);
    const float hi = static_cast<float>(range.maxDepth);
    PageDepths d;
    if (page <= 1) {
        d.start = lo;
        d.end = std::min(hi, lo + scales.firstM);
    } else {
        d.start = lo + scales.firstM + static_cast<float>(page - 2) * scales.pageM;
        d.end = std::min(hi, lo + scales.firstM + static_cast<float>(page - 1) * scales.pageM);
    }
    return d;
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

PrintPoint PlaceText(const PrintText& text, int width, int height)
{
    switch (text.anchor) {
    case PrintText::Anchor::TopLeft: return {text.x, text.y};
    case PrintText::Anchor::CentredX: return {text.x - width / 2, text.y};
    case PrintText::Anchor::RightEndCentreY: return {text.x - width, text.y - height / 2};
    case PrintText::Anchor::LeftCentreY: return {text.x, text.y - height / 2};
    }
    return {text.x, text.y};
}

std::string DepthLabelText(int metres)
{
    return platform::FormatC("%-5.0f", static_cast<double>(metres));
}

std::vector<CurveSegment> CurveSegments(const std::vector<GammaPlotPoint>& points, PrintCurve curve,
                                        const CurveFrame& frame)
{
    std::vector<CurveSegment> segments;
    const auto pointOf = [&](std::size_t i) {
        const float x = static_cast<float>(frame.left) + frame.kx * CurveValue(points[i], curve);
        const float y = (points[i].depth - frame.start) * frame.ky + static_cast<float>(frame.top);
        return PrintPoint{Px(x), Px(y)};
    };

    // The first record on the page; none when the page starts below the deepest record.
    std::size_t p = 0;
    while (p < points.size() && !(points[p].depth >= frame.start))
        ++p;
    if (p == points.size())
        return segments;

    // Groups start at record indexes that are multiples of three, whichever page they are on.
    std::array<PrintPoint, 4> group{};
    std::size_t r = p % 3;
    if (r == 1) {
        group[0] = pointOf(p - 1);
    } else if (r == 2) {
        group[0] = pointOf(p - 2);
        group[1] = pointOf(p - 1);
    } else if (p > 3) {
        p -= 3;  // the segment that crosses the page top is drawn again
    }

    for (std::size_t i = p; i < points.size(); ++i) {
        if (!(CurveValue(points[i], curve) > 0.0f))
            continue;
        group[r++] = pointOf(i);
        if (r == 4) {
            segments.push_back(CurveSegment{group, false});
            group[0] = group[3];
            if (points[i].depth >= frame.end)
                return segments;
            r = 1;
        }
        if (points[i].depth >= static_cast<float>(frame.maxDepth)) {
            // The deepest record on a whole metre closes the curve at it.
            if (r == 3) {
                group[3] = group[2];
                segments.push_back(CurveSegment{group, false});
            } else if (r == 2) {
                segments.push_back(CurveSegment{{group[0], group[1], group[1], group[1]}, true});
            }
            return segments;
        }
    }
    return segments;
}

PrintPageLayout LayoutPrintPage(int page, const std::vector<GammaPlotPoint>& points, const PrintHeader& header,
                                const PrintMeasures& device, const PrintJobRange& range)
{
    PrintPageLayout out;
    if (points.empty())
        return out;
    out.blank = false;

    const PrintScales scales = ComputePrintScales(device, header);
    const PageDepths depths = PageDepthRange(page, range, scales);
    const double dpiX = device.dpiX;
    const double dpiY = device.dpiY;
    int left = device.dpiX;
    int right = device.physW - device.dpiX;
    int top = 0;
    const auto line = [&](int x1, int y1, int x2, int y2, PrintPen pen = PrintPen::Solid) {
        out.lines.push_back(PrintLine{{x1, y1}, {x2, y2}, pen});
    };
    const auto text = [&](std::string s, PrintFont font, PrintText::Anchor anchor, int x, int y) {
        out.texts.push_back(PrintText{std::move(s), font, anchor, x, y});
    };

    if (page == 1) {
        top = Px(0.8 * dpiY);
        out.logo = true;
        out.logoAt = {left, top};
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
        text(full, PrintFont::Caption, tl, Px(right - 1.1 * dpiX), Px(top + 0.2 * dpiY));

        top = Px(top + 0.4 * dpiY);
        line(Px(left + 0.8 * dpiX), top, Px(right - 0.8 * dpiX), top);
    }

    // The track frame; the two 0.8-inch columns outside the gamma track carry the depth labels.
    const int bottom = Px((depths.end - depths.start) * scales.ky + static_cast<float>(top));
    for (int x : {left, Px(left + 0.8 * dpiX), right, Px(right - 0.8 * dpiX)})
        line(x, top, x, bottom);
    line(left, bottom, right, bottom);
    left = Px(left + 0.8 * dpiX);
    right = Px(right - 0.8 * dpiX);
    out.trackLeft = left;
    out.trackRight = right;
    out.gridTop = top;
    out.gridBottom = bottom;

    // The depth grid: grey dotted metres, black lines and labels every 5 m.
    const float first = std::ceil(depths.start);
    for (int i = 0; i < 200 && static_cast<float>(i) <= depths.end - depths.start; ++i) {
        const int m = static_cast<int>(first) + i;
        const int y = Px((first - depths.start + static_cast<float>(i)) * scales.ky + static_cast<float>(top));
        if (m % 5 != 0) {
            line(left, y, right, y, PrintPen::GreyDot);
            continue;
        }
        line(left, y, right, y);
        const std::string label = DepthLabelText(m);
        text(label, PrintFont::DepthLabel, PrintText::Anchor::RightEndCentreY, left - 20, y);
        text(label, PrintFont::DepthLabel, PrintText::Anchor::LeftCentreY, right + 50, y);
    }

    CurveFrame frame;
    frame.start = depths.start;
    frame.end = depths.end;
    frame.maxDepth = range.maxDepth;
    frame.left = left;
    frame.top = top;
    frame.kx = scales.kx;
    frame.ky = scales.ky;
    out.curves[0] = CurveSegments(points, PrintCurve::Total, frame);
    out.curves[1] = CurveSegments(points, PrintCurve::Up, frame);
    out.curves[2] = CurveSegments(points, PrintCurve::Down, frame);
    return out;
}

}  // namespace displays
