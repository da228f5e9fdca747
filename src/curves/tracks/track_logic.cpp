/*
 * Turns plot records into ranges and scales, and these into pixel positions for grid lines, labels
 * and curve points. The Apply functions fill a TrackRanges from a record vector; its minDepth,
 * scales and boldPhase then feed the placing functions, together with the TrackGeometry from
 * GeometryOf. Nothing is kept between calls, so geometry and ranges must belong to the same data.
 */
#include "curves/tracks/track_logic.h"

#include <algorithm>
#include <cmath>

namespace curves {

TrackGeometry GeometryOf(int X, int Y, int W, int H)
{
    TrackGeometry g;
    g.x0 = X + kLabelColumn;
    g.w = W - kLabelColumn - kTrackRightMargin;
    g.x1 = g.x0 + g.w;
    g.y0 = Y;
    // With H = 1150 this gives 30 lines and a bottom edge 900 below the top.
    g.n = (H - kTrackFootroom) / kPixelsPerMetre;
    g.y1 = g.y0 + kPixelsPerMetre * static_cast<int>(std::floor((H - kTrackFootroom) / double(kPixelsPerMetre)));
    return g;
}

double GammaToX(const TrackGeometry& g, int32_t gammaScale, double value)
{
    return g.x0 + value * g.w / gammaScale;
}

int ResDecades(int32_t resScale)
{
    // A scale of 1000 gives 3 decades. The scale must be above 1, or ResToX would divide by zero.
    return static_cast<int>(std::ceil(std::log10(static_cast<double>(resScale))));
}

double ResToX(const TrackGeometry& g, int32_t resScale, double value)
{
    // On a scale of 100 the value 10 falls at half the width. The value must be above 0, which
    // ValuePoint ensures for ResPoint.
    return g.x0 + std::log10(value) * g.w / ResDecades(resScale);
}

int32_t InitialContentHeight(int32_t minDepth, int32_t maxDepth)
{
    const int32_t range = maxDepth - minDepth;
    // 40 m give 1450 pixels; at 30 m the formula would give 1150 too, so the two cases join
    // without a jump.
    return range <= 30 ? kShortLogHeight : range * kPixelsPerMetre + kTrackFootroom;
}

bool IsPlotted(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

namespace {

// Range, phase and height from the finite depths of a vector; `scale` runs over each record.
template <typename Record, typename Depth, typename Scale>
void ApplyDepths(TrackRanges& r, std::span<const Record> records, Depth depthOf, Scale scale)
{
    bool first = true;
    for (const Record& record : records) {
        // The scale is taken before the depth test, so a record without a finite depth still
        // counts for it.
        scale(record);
        const float depth = depthOf(record);
        if (!std::isfinite(depth))
            continue;
        // Clamping comes before the casts, as converting a double outside the int32_t range is
        // undefined.
        const double d = std::clamp(static_cast<double>(depth), -kDepthLimit, kDepthLimit);
        const auto low = static_cast<int32_t>(std::floor(d));
        const auto high = static_cast<int32_t>(std::ceil(d));
        if (first) {
            r.minDepth = low;
            r.maxDepth = high;
            first = false;
        }
        r.minDepth = std::min(r.minDepth, low);
        r.maxDepth = std::max(r.maxDepth, high);
    }
    // The phase is the index of the first line at a multiple of 5 m: from 1003 it is 2, the line
    // at 1005. From 1005 the sum gives 5, which becomes 0.
    r.boldPhase = 5 - r.minDepth % 5;
    if (r.boldPhase == 5)
        r.boldPhase = 0;
    const int32_t range = r.maxDepth - r.minDepth;
    r.contentHeight = range > 30 ? range * kPixelsPerMetre + kTrackFootroom : 0;
}

}  // namespace

bool ApplyGammaData(TrackRanges& r, std::span<const GammaPlotPoint> records, int32_t gammaRange)
{
    if (records.empty())
        return false;
    r.gammaScale = 100;
    ApplyDepths(
        r, records, [](const GammaPlotPoint& p) { return p.depth; },
        [&r](const GammaPlotPoint& p) {
            // One record raises the scale by one step at most: a single 700 takes it from 100 to
            // 300.
            for (float v : {p.total, p.up, p.down, p.left, p.right})
                if (std::isfinite(v) && v > static_cast<float>(r.gammaScale)) {
                    if (r.gammaScale <= kGammaScaleLimit - kGammaScaleStep)
                        r.gammaScale += kGammaScaleStep;
                    break;
                }
        });
    // A fixed range replaces the scale only after the pass, which is still needed for the depths.
    if (gammaRange != -1)
        r.gammaScale = gammaRange;
    return true;
}

bool ApplyResData(TrackRanges& r, std::span<const ResDepthRecord> records)
{
    if (records.empty())
        return false;
    r.resScale = 10;
    ApplyDepths(
        r, records, [](const ResDepthRecord& rec) { return rec.depth; },
        [&r](const ResDepthRecord& rec) {
            for (std::size_t c = 0; c < 15; ++c) {
                const float v = rec.channels[c];
                // Here each channel can raise the scale, so two channels of 5000 in one record
                // take it from 10 to 1000. The limit keeps the product within int32_t.
                if (std::isfinite(v) && v > static_cast<float>(r.resScale) && r.resScale < kResScaleLimit)
                    r.resScale *= 10;
            }
        });
    return true;
}

namespace {

// The grid indexes 0 .. n-1 whose y lies in [fromY, toY].
std::pair<int, int> IndexesBetween(const TrackGeometry& g, int fromY, int toY)
{
    const auto index = [&g](int y, double (*round)(double)) {
        // Working in double and clamping before the cast lets the open bounds INT32_MIN and
        // INT32_MAX through without overflow.
        return static_cast<int>(std::clamp(round((double(y) - g.y0) / kPixelsPerMetre), -1.0, double(g.n)));
    };
    return {std::max(0, index(fromY, std::ceil)), std::min(g.n - 1, index(toY, std::floor))};
}

}  // namespace

std::vector<GridLine> GridLines(const TrackGeometry& g, int32_t boldPhase, int fromY, int toY)
{
    std::vector<GridLine> lines;
    const auto [first, last] = IndexesBetween(g, fromY, toY);
    for (int i = first; i <= last; ++i)
        lines.push_back({g.y0 + kPixelsPerMetre * i, i % 5 == boldPhase ? 2 : 1});
    return lines;
}

std::vector<DepthLabel> DepthLabels(const TrackGeometry& g, int32_t minDepth, int32_t boldPhase, int lastOffset,
                                    int fromY, int toY)
{
    std::vector<DepthLabel> labels;
    // Labels sit 4 pixels below their lines, so the band is moved up by 4 to select by label
    // centre. An open bound stays as it is; INT32_MIN - 4 would overflow.
    const auto [first, last] = IndexesBetween(g, fromY == INT32_MIN ? fromY : fromY - 4, toY == INT32_MAX ? toY : toY - 4);
    for (int i = first; i <= last; ++i)
        if (i % 5 == boldPhase)
            labels.push_back({std::to_string(minDepth + i), g.x0 - 20, g.y0 + kPixelsPerMetre * i + 4});
    // The bottom label has index n, which the loop never reaches, so it is not added twice.
    if (g.y1 + 4 >= fromY && g.y1 + 4 <= toY)
        labels.push_back({std::to_string(minDepth + g.n), g.x0 - lastOffset, g.y1 + 4});
    return labels;
}

std::vector<CubicSegment> BuildRuns(std::span<const PlotPoint> points)
{
    std::vector<CubicSegment> segments;
    BuildCurve(
        points, [](const PlotPoint& p) { return std::optional<PlotPoint>(p); },
        [&segments](const CubicSegment& s) { segments.push_back(s); });
    return segments;
}

std::optional<PlotPoint> GammaPoint(const TrackGeometry& g, const TrackRanges& r, float value, float depth)
{
    // ValuePoint leaves the raw value in x, which is then replaced by its pixel position.
    std::optional<PlotPoint> p = ValuePoint(g, r, value, depth);
    if (p)
        p->x = GammaToX(g, r.gammaScale, p->x);
    return p;
}

std::optional<PlotPoint> ResPoint(const TrackGeometry& g, const TrackRanges& r, float value, float depth)
{
    std::optional<PlotPoint> p = ValuePoint(g, r, value, depth);
    if (p)
        p->x = ResToX(g, r.resScale, p->x);
    return p;
}

}  // namespace curves
