#include "shared/gamma_print_maths.h"

#include "platform/text.h"

#include <algorithm>
#include <cmath>

namespace gamma_print {
namespace {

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

int Px(double v)
{
    constexpr double kFar = 1 << 30;
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -kFar, kFar));
}

PrintScales ComputePrintScales(const PrintMeasures& device, float depthScale, float grFullScale)
{
    PrintScales s;
    s.ky = static_cast<float>(device.dpiY / 25.4 * 1000.0 / depthScale);
    s.kx = static_cast<float>((device.physW - 2.0 * device.dpiX - 1.6 * device.dpiX) / grFullScale);
    s.pageM = static_cast<float>(device.physH) / s.ky;
    // The title block takes 2.1 inches of the first log page.
    s.firstM = static_cast<float>(device.physH - 2.1 * device.dpiY) / s.ky;
    return s;
}

PrintJobRange ComputePrintJobRange(std::span<const GammaPlotPoint> points, const PrintScales& scales)
{
    PrintJobRange range;
    if (points.empty())
        return range;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float depth = points[i].depth;
        if (!(std::fabs(static_cast<double>(depth)) <= kPlotDepthLimit)) {
            range.fault = PrintJobFault::BadDepth;
            range.badRecord = i;
            range.badDepth = depth;
            range.pages = 0;
            return range;
        }
    }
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
        return range;
    const double pages = static_cast<double>(std::ceil((span - scales.firstM) / scales.pageM)) + 1.0;
    if (!(pages <= kMaxPrintPages)) {
        range.fault = PrintJobFault::TooManyPages;
        range.wantedPages = pages;
        range.pages = 0;
        return range;
    }
    range.pages = static_cast<int>(pages);
    return range;
}

std::string PrintJobRefusalText(const PrintJobRange& range)
{
    switch (range.fault) {
    case PrintJobFault::None: return {};
    case PrintJobFault::BadDepth: {
        const std::string row = std::to_string(range.badRecord + 1);
        if (!std::isfinite(range.badDepth))
            return "打印数据第" + row + "行的井深不是有效数字，未打印！";
        return "打印数据第" + row + "行的井深" + platform::FormatC("%g", static_cast<double>(range.badDepth)) +
               "m超出范围（" + platform::FormatC("%.0f", -kPlotDepthLimit) + "～" +
               platform::FormatC("%.0f", kPlotDepthLimit) + "m），未打印！";
    }
    case PrintJobFault::TooManyPages:
        return platform::FormatC("打印页数过多（井深%dm至%dm需%.0f页），最多可打印%d页，未打印！", range.minDepth,
                                 range.maxDepth, range.wantedPages, kMaxPrintPages);
    }
    return {};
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

std::string DepthLabelText(int metres)
{
    return platform::FormatC("%-5.0f", static_cast<double>(metres));
}

std::vector<CurveSegment> CurveSegments(std::span<const GammaPlotPoint> points, PrintCurve curve,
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

    // The group waiting when the curve ends: three points make a segment ending on its last
    // point, two a straight one; a single point was drawn already as the last segment's end.
    const auto finish = [&] {
        if (r == 3) {
            group[3] = group[2];
            segments.push_back(CurveSegment{group, false});
        } else if (r == 2) {
            segments.push_back(CurveSegment{{group[0], group[1], group[1], group[1]}, true});
        }
    };

    // A waiting group is finished only once the loop has put a point into it: the one or two
    // points the phase fills in alone (taken whatever their value) draw nothing.
    bool taken = false;
    for (std::size_t i = p; i < points.size(); ++i) {
        if (!(CurveValue(points[i], curve) > 0.0f))
            continue;
        group[r++] = pointOf(i);
        taken = true;
        if (r == 4) {
            segments.push_back(CurveSegment{group, false});
            group[0] = group[3];
            if (points[i].depth >= frame.end)
                return segments;
            r = 1;
        }
        if (points[i].depth >= static_cast<float>(frame.maxDepth)) {
            // The deepest record on a whole metre closes the curve at it.
            finish();
            return segments;
        }
    }
    // The records ran out first (the deepest record lies off a whole metre, or has no value on
    // this curve): the curve still goes on to the last point it took.
    if (taken)
        finish();
    return segments;
}

}  // namespace gamma_print
