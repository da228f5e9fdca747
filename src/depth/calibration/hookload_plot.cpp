#include "depth/calibration/hookload_plot.h"

#include "platform/text.h"
#include "shared/utilities.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace depth {
namespace {

// A coordinate cut to a whole pixel; far-off values (a typed sample of 1e30) stop well outside
// any bitmap instead of overflowing.
int Cut(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -1.0e6, 1.0e6));
}

// Units per grid cell for an axis whose largest value is max (ten cells); 0 without a scale.
int64_t CellUnits(double max)
{
    if (!(max > 0.0))
        return 0;
    // At most a cell of 1e15 units, so the label's 10 × n stays a whole int64.
    return static_cast<int64_t>(std::min(std::ceil(max / 10.0), 1.0e15));
}

}  // namespace

std::optional<HookloadFit> FitHookload(std::span<const HookloadRow> rows)
{
    // A line needs two different samples; with fewer the normal equations are singular, and
    // their elimination may still give finite nonsense from rounding.
    const bool spread = std::any_of(rows.begin(), rows.end(),
                                    [&](const HookloadRow& r) { return r.sample != rows.front().sample; });
    if (rows.size() < 2 || !spread)
        return std::nullopt;
    std::vector<double> design;
    std::vector<double> loads;
    design.reserve(rows.size() * 2);
    for (const HookloadRow& r : rows) {
        design.push_back(r.sample);
        design.push_back(1.0);
        loads.push_back(r.load);
    }
    double x[2] = {0.0, 0.0};
    if (!LeastSquares(x, design.data(), loads.data(), static_cast<int>(rows.size()), 2))
        return std::nullopt;
    const HookloadFit fit{static_cast<float>(x[0]), static_cast<float>(x[1])};
    if (!std::isfinite(fit.slope) || !std::isfinite(fit.intercept))
        return std::nullopt;
    return fit;
}

HookloadPlot PlanHookloadPlot(int width, int height, std::span<const HookloadRow> rows, std::optional<HookloadFit> fit)
{
    HookloadPlot p;
    p.width = width;
    p.height = height;
    p.frameWidth = width - 60;
    p.frameHeight = height - 60;
    const double L = p.left;
    const double T = p.top;
    const double W = p.frameWidth;
    const double H = p.frameHeight;
    const double B = p.bottom();
    for (int k = 0; k < 10; ++k) {
        p.gridY.push_back(Cut(T + k * H / 10.0));
        p.gridX.push_back(Cut(L + k * W / 10.0));
    }
    p.labels = {{"钩", {Cut(L - 15), Cut(T + H / 2 - 10)}},
                {"载", {Cut(L - 15), Cut(T + H / 2 + 10)}},
                {"采样值", {Cut(L + W / 2), Cut(B + 15)}},
                {"0", {Cut(L - 10), Cut(B + 10)}}};

    double xmax = 0.0;
    double ymax = 0.0;
    for (const HookloadRow& r : rows) {
        xmax = std::max(xmax, r.sample);
        ymax = std::max(ymax, r.load);
    }
    p.nx = CellUnits(xmax);
    p.ny = CellUnits(ymax);
    if (p.nx == 0 || p.ny == 0)
        return p;  // no scale: no maxima, points or line
    p.sx = (W / 10.0) / static_cast<double>(p.nx);
    p.sy = (H / 10.0) / static_cast<double>(p.ny);
    p.labels.push_back({platform::FormatC("%lld", static_cast<long long>(10 * p.ny)), {Cut(L - 15), Cut(T + 5)}});
    p.labels.push_back({platform::FormatC("%lld", static_cast<long long>(10 * p.nx)), {p.right(), Cut(B + 10)}});

    for (const HookloadRow& r : rows)
        p.dots.push_back({Cut(L + p.sx * r.sample - 3), Cut(B - p.sy * r.load - 3)});

    if (!fit || rows.empty())
        return p;
    const double a = fit->slope;
    const double b = fit->intercept;
    double x1 = L;
    double y1 = B - p.sy * b;
    if (y1 > B) {
        // Below the frame at the axis: start where the line crosses zero load. A flat line there
        // never enters the frame.
        if (a == 0.0)
            return p;
        x1 = L - (b / a) * p.sx;
        y1 = B;
    }
    const double s = rows.back().sample;
    const double x2 = L + p.sx * s;
    const double y2 = B - p.sy * (a * s + b);
    if (y1 < T) {
        if (a == 0.0)
            return p;  // flat above the frame
        x1 = L + p.sx * (rows.back().load - b) / a;
        y1 = T;
    }
    p.line = std::make_pair(PlotPoint{Cut(x1), Cut(y1)}, PlotPoint{Cut(x2), Cut(y2)});
    return p;
}

}  // namespace depth
