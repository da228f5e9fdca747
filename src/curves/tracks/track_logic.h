#pragma once
// The arithmetic of the depth tracks and the title strip: where depths and values fall, the
// depth range and scales a plot vector gives, the grid and its labels, and the runs of cubic
// segments a curve's points become.

#include "shared/gamma_plot_point.h"
#include "shared/res_depth_record.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace curves {

inline constexpr int kPixelsPerMetre = 30;
inline constexpr int kTrackFootroom = 250;     // pixels below the range in the content height
inline constexpr int kLabelColumn = 40;        // the depth labels' column left of a track
inline constexpr int kTrackRightMargin = 5;
inline constexpr int kShortLogHeight = 1150;   // content height of a range of 30 m or less
inline constexpr int kGammaScaleStep = 200;
inline constexpr int32_t kGammaScaleLimit = 1 << 30;
inline constexpr int32_t kResScaleLimit = 1000000000;
inline constexpr double kDepthLimit = kPlotDepthLimit;

// Colours of the tracks and the title strip, ARGB.
inline constexpr uint32_t kPlotBackground = 0xFFEBEAE7;
inline constexpr uint32_t kPlotBlack = 0xFF000000;
inline constexpr uint32_t kPlotGrey = 0xFF868585;
inline constexpr uint32_t kPlotGreen = 0xFF0F7F12;
inline constexpr uint32_t kPlotRed = 0xFFFC0D1B;
inline constexpr uint32_t kPlotBlue = 0xFF0D1BEA;

// Where a track's drawing lies in its content (X, Y the top-left corner, W x H its size).
struct TrackGeometry {
    int x0 = 0;  // left edge of the track
    int w = 0;   // its width
    int x1 = 0;  // right edge
    int y0 = 0;  // top edge
    int n = 0;   // grid lines
    int y1 = 0;  // bottom edge
};
TrackGeometry GeometryOf(int X, int Y, int W, int H);

// What a plot vector sets in a track: its depth range, scales and grid phase, and the content
// height (0 when the range of 30 m or less leaves the height as it was).
struct TrackRanges {
    int32_t minDepth = 0;
    int32_t maxDepth = 30;
    int32_t gammaScale = 100;
    int32_t resScale = 100;
    int32_t boldPhase = 0;
    int32_t contentHeight = 0;
};

inline double DepthToY(const TrackGeometry& g, int32_t minDepth, double depth)
{
    return g.y0 + (depth - minDepth) * kPixelsPerMetre;
}
double GammaToX(const TrackGeometry& g, int32_t gammaScale, double value);
// Whole decades a resistivity scale shows.
int ResDecades(int32_t resScale);
double ResToX(const TrackGeometry& g, int32_t resScale, double value);

// The content height of a range, as the first layout gives it.
int32_t InitialContentHeight(int32_t minDepth, int32_t maxDepth);

// The gamma data message: false for an empty vector (nothing changed). `gammaRange` is the
// gamma table's fixed full scale, -1 for automatic. Depths and values that are not finite are
// absent.
bool ApplyGammaData(TrackRanges& r, std::span<const GammaPlotPoint> records, int32_t gammaRange);
// The resistivity data message, by the records' measured depth and channels RS to RDR.
bool ApplyResData(TrackRanges& r, std::span<const ResDepthRecord> records);

// A gamma or resistivity value that is drawn: finite and above 0.
bool IsPlotted(float value);

// One horizontal grid line: its y and width.
struct GridLine {
    int y = 0;
    int width = 1;
};
// The lines whose y lies in [fromY, toY].
std::vector<GridLine> GridLines(const TrackGeometry& g, int32_t boldPhase, int fromY = INT32_MIN, int toY = INT32_MAX);

// A depth label's text, centred on (x, y).
struct DepthLabel {
    std::string text;
    int x = 0;
    int y = 0;
};
// The labels at the bold lines and the last one at the bottom edge, `lastOffset` left of x0.
// Only those whose centre lies in [fromY, toY].
std::vector<DepthLabel> DepthLabels(const TrackGeometry& g, int32_t minDepth, int32_t boldPhase, int lastOffset,
                                    int fromY = INT32_MIN, int toY = INT32_MAX);

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const PlotPoint&) const = default;
};

// One cubic segment: start, two control points, end.
struct CubicSegment {
    PlotPoint p0, p1, p2, p3;
    bool operator==(const CubicSegment&) const = default;
};

// Turns a curve's points, in record order, into cubic segments: four points make a segment
// whose end starts the next (twice, as its start and first control point); a point above the
// last one waiting (the depth went back up) ends the run and starts a new one. What waits at a
// run's end is drawn too: three points as a segment ending in the third, two as a straight one.
class RunBuilder {
public:
    // Gives `sink` the segments the point completes.
    template <typename Emit>
    void Add(PlotPoint p, Emit&& sink)
    {
        if (m_count > 1 && p.y < m_waiting[m_count - 1].y) {
            Finish(sink);
            m_waiting[0] = p;
            m_count = 1;
            return;
        }
        m_waiting[m_count++] = p;
        m_carried = m_carried && m_count <= 2;
        if (m_count == 4) {
            sink(CubicSegment{m_waiting[0], m_waiting[1], m_waiting[2], m_waiting[3]});
            m_waiting[0] = m_waiting[1] = m_waiting[3];
            m_count = 2;
            m_carried = true;
        }
    }
    // Puts the builder where `count` points added one after another, none above the one before,
    // leave it; `last` holds the last min(count, 3) of them in their order.
    void Resume(std::size_t count, std::span<const PlotPoint> last)
    {
        m_count = 0;
        m_carried = false;
        if (count == 0 || last.empty())
            return;
        if (count <= 3) {
            for (const PlotPoint& p : last)
                m_waiting[m_count++] = p;
            return;
        }
        // From the fourth point on, every second point completes a segment whose end waits twice.
        if ((count - 4) % 2 == 0) {
            m_waiting[0] = m_waiting[1] = last.back();
            m_count = 2;
            m_carried = true;
        } else {
            m_waiting[0] = m_waiting[1] = last[last.size() - 2];
            m_waiting[2] = last.back();
            m_count = 3;
        }
    }
    // Draws what waits and starts over.
    template <typename Emit>
    void Finish(Emit&& sink)
    {
        if (m_count == 3)
            sink(CubicSegment{m_waiting[0], m_waiting[1], m_waiting[2], m_waiting[2]});
        else if (m_count == 2 && !m_carried)
            sink(CubicSegment{m_waiting[0], m_waiting[0], m_waiting[1], m_waiting[1]});
        m_count = 0;
        m_carried = false;
    }

private:
    PlotPoint m_waiting[4];
    int m_count = 0;
    bool m_carried = false;  // the two waiting are the last segment's end, taken twice
};

std::vector<CubicSegment> BuildRuns(std::span<const PlotPoint> points);

// A curve of `records` in their order: pointOf gives a record's point, nothing when its value
// is not drawn; the segments go to sink as they are completed.
template <typename Record, typename PointOf, typename Emit>
void BuildCurve(std::span<const Record> records, PointOf&& pointOf, Emit&& sink)
{
    RunBuilder builder;
    for (const Record& record : records)
        if (const std::optional<PlotPoint> p = pointOf(record))
            builder.Add(*p, sink);
    builder.Finish(sink);
}

// Whether a value at a depth is drawn: a finite value above 0 at a finite depth.
inline bool ValueDrawn(float value, float depth)
{
    return value > 0.0f && std::isfinite(value) && std::isfinite(depth);
}

// A value at a depth as (value, y), for runs built before the values are placed; nothing when
// the value is not drawn.
inline std::optional<PlotPoint> ValuePoint(const TrackGeometry& g, const TrackRanges& r, float value, float depth)
{
    if (!ValueDrawn(value, depth))
        return std::nullopt;
    return PlotPoint{value, DepthToY(g, r.minDepth, depth)};
}

// Whether every depth is finite and none is below the one before: then no run ever breaks and
// the points a band of the track needs lie together.
template <typename Record, typename DepthOf>
bool DepthsAscend(std::span<const Record> records, DepthOf&& depthOf)
{
    float before = -std::numeric_limits<float>::infinity();
    for (const Record& record : records) {
        const float depth = depthOf(record);
        if (!std::isfinite(depth) || depth < before)
            return false;
        before = depth;
    }
    return true;
}

// A curve's segments that can reach the band of y from `top` to `bottom`, for records whose
// depths ascend (DepthsAscend): the same segments BuildCurve gives there, but the points above
// the band are not built: the builder is set as the `countBefore` points before `first` leave it,
// and the building stops once the segment that crosses `bottom` is complete. drawn(record)
// tells whether pointOf gives a point, without placing it.
template <typename Record, typename Drawn, typename PointOf, typename Emit>
void BuildCurveInBand(std::span<const Record> records, std::size_t first, std::size_t countBefore, double bottom,
                      Drawn&& drawn, PointOf&& pointOf, Emit&& sink)
{
    first = std::min(first, records.size());
    // The last points before the band, latest first.
    std::array<PlotPoint, 3> last;
    std::size_t kept = 0;
    const std::size_t wanted = std::min<std::size_t>(countBefore, last.size());
    for (std::size_t i = first; i > 0 && kept < wanted; --i)
        if (drawn(records[i - 1]))
            last[last.size() - 1 - kept++] = *pointOf(records[i - 1]);
    RunBuilder builder;
    builder.Resume(countBefore, std::span<const PlotPoint>(last.data() + last.size() - kept, kept));
    // Past `bottom` the segment under way completes within four more points; the rest lie below.
    int beyond = 0;
    for (std::size_t i = first; i < records.size() && beyond < 4; ++i)
        if (const std::optional<PlotPoint> p = pointOf(records[i])) {
            builder.Add(*p, sink);
            if (p->y > bottom)
                ++beyond;
        }
    builder.Finish(sink);
}

// What a track keeps of its plot vector between paints, so that a paint passes over the band's
// records only: whether the depths ascend, and per curve the number of its drawn points before
// every kStride-th record. Forget() when the vector's contents change.
class BandIndex {
public:
    static constexpr std::size_t kStride = 4096;

    void Forget()
    {
        m_data = nullptr;
        m_size = 0;
        m_ascending.reset();
        m_counts.clear();
    }

    template <typename Record, typename DepthOf>
    bool Ascending(std::span<const Record> records, DepthOf&& depthOf)
    {
        Check(records);
        if (!m_ascending)
            m_ascending = DepthsAscend(records, depthOf);
        return *m_ascending;
    }

    // The number of records before `index` that curve `curve` draws.
    template <typename Record, typename Drawn>
    std::size_t CountBefore(std::span<const Record> records, int curve, std::size_t index, Drawn&& drawn)
    {
        Check(records);
        index = std::min(index, records.size());
        std::vector<std::size_t>& steps = m_counts[curve];
        if (steps.empty()) {
            steps.reserve(records.size() / kStride + 1);
            steps.push_back(0);
            std::size_t count = 0;
            for (std::size_t i = 0; i < records.size(); ++i) {
                count += drawn(records[i]) ? 1 : 0;
                if ((i + 1) % kStride == 0)
                    steps.push_back(count);
            }
        }
        std::size_t i = index / kStride * kStride;
        std::size_t count = steps[index / kStride];
        for (; i < index; ++i)
            count += drawn(records[i]) ? 1 : 0;
        return count;
    }

private:
    template <typename Record>
    void Check(std::span<const Record> records)
    {
        if (records.data() != m_data || records.size() != m_size) {
            Forget();
            m_data = records.data();
            m_size = records.size();
        }
    }

    const void* m_data = nullptr;
    std::size_t m_size = 0;
    std::optional<bool> m_ascending;
    std::map<int, std::vector<std::size_t>> m_counts;
};

// The first record whose y is not above `top`, for records whose depths ascend.
template <typename Record, typename DepthOf>
std::size_t FirstRecordFrom(std::span<const Record> records, const TrackGeometry& g, int32_t minDepth, double top,
                            DepthOf&& depthOf)
{
    const auto it = std::partition_point(records.begin(), records.end(), [&](const Record& record) {
        return DepthToY(g, minDepth, depthOf(record)) < top;
    });
    return static_cast<std::size_t>(it - records.begin());
}
// The point of a gamma or resistivity value at a depth, likewise.
std::optional<PlotPoint> GammaPoint(const TrackGeometry& g, const TrackRanges& r, float value, float depth);
std::optional<PlotPoint> ResPoint(const TrackGeometry& g, const TrackRanges& r, float value, float depth);

}  // namespace curves
