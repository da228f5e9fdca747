#pragma once
// What the dial pane's gamma and resistivity curve panels compute before drawing: the depth
// window (base depth, scroll range and steps), the full scales, the grid rows and labels, the
// value-to-pixel maps and the line segments of each curve. Pure functions; the view only draws.
//
// A panel shows 25 metres of depth below the base depth d0 plus the scroll position p, one metre
// per 1/25 of the plot height. Depths in the point vectors are floats as the record views hold
// them; any float, NaN included, is accepted.

#include "displays/gamma_log.h"
#include "shared/res_depth_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace displays::panel {

inline constexpr int kWindowMetres = 25;
inline constexpr int kGridRows = kWindowMetres - 1;  // inner lines of the window
inline constexpr int kDefaultGammaFullScale = 300;
inline constexpr int kDefaultResFullScale = 100;
inline constexpr int32_t kGammaRangeAuto = -1;
// The resistivity full scale grows by decades; held here so that it stays an int.
inline constexpr int kMaxResFullScale = 1'000'000'000;
inline constexpr double kDepthColumn = 0.15;     // share of the width left of the divider
inline constexpr double kTrackRightMargin = 20;  // pixels right of the track, under the scroll bar

// Whole metres below and above a depth. NaN counts as 0 and depths are held within ±1e8 m so
// that spans and offsets never overflow an int.
int FloorMetres(double depth);
int CeilMetres(double depth);

// ---- Depth window and scroll bar

struct DepthBounds {
    int lo = 0;
    int hi = 0;
    int Span() const { return hi - lo; }
    bool operator==(const DepthBounds&) const = default;
};

// lo = floor of the first depth, hi = ceiling of the last, then widened by every point in order;
// nothing for an empty vector.
std::optional<DepthBounds> ReceivedDepthBounds(std::span<const GammaPlotPoint> points);
std::optional<DepthBounds> ReceivedDepthBounds(std::span<const ResDepthRecord> points);

// What a newly announced vector does to the scroll bar: nothing when empty (the handler returns
// 0) or when it spans at most 25 m; otherwise range 0..maximum, position maximum, and the
// "bottom" step queued.
struct ReceivedScroll {
    bool empty = true;
    bool moveBar = false;
    int maximum = 0;
    bool operator==(const ReceivedScroll&) const = default;
};
ReceivedScroll PlanReceivedScroll(const std::optional<DepthBounds>& bounds);

// The view's scroll codes.
enum ScrollCode : int {
    kLineUp = 0,
    kLineDown = 1,
    kPageUp = 2,
    kPageDown = 3,
    kThumbPosition = 4,
    kThumbTrack = 5,
    kTop = 6,
    kBottom = 7,
};

// The position after a scroll step. limit is the last position the bar can take (its maximum
// less the page plus one); any other code leaves the position as it is.
int NextScrollPosition(int code, int minimum, int limit, int page, int position, int thumb);

// ---- Base depth and full scales (recomputed on every paint)

struct GammaScale {
    int baseDepth = 0;
    int fullScale = kDefaultGammaFullScale;
    bool operator==(const GammaScale&) const = default;
};
// range -1 (AUTO): from 300, raised by 200 for every compared value (total, up, down, left,
// right of every point) above the scale so far, and the base depth is the shallowest floor.
// A fixed range is the scale and the base depth the first point's floor.
GammaScale GammaPanelScale(std::span<const GammaPlotPoint> points, int32_t gammaRange);

struct ResScale {
    int baseDepth = 0;
    int fullScale = kDefaultResFullScale;
    int decades = 2;
    bool operator==(const ResScale&) const = default;
};
// From 10, multiplied by 10 for every compared value (channels 0 to 14 of every point) above the
// scale so far; the base depth is the shallowest floor.
ResScale ResPanelScale(std::span<const ResDepthRecord> points);
// ceiling(log10(fullScale)) of a scale that is a power of ten; 0 for scales up to 1.
int Decades(int fullScale);

// ---- Geometry

struct PanelRect {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PanelRect&) const = default;
};
// The client area splits into a header (top tenth) and the plot area below it.
PanelRect HeaderRect(const PanelRect& client);
PanelRect PlotRect(const PanelRect& client);

double DividerX(const PanelRect& r);
double TrackLeft(const PanelRect& r);
double TrackRight(const PanelRect& r);

struct GridRow {
    double y = 0;
    int depth = 0;
    bool major = false;  // a multiple of 5 m: solid line and a label
};
// Rows i = 1..24 of the plot area for the window starting at baseDepth + scrollPos.
std::array<GridRow, kGridRows> GridRows(const PanelRect& plot, int baseDepth, int scrollPos);
// Where a row's depth label is centred.
double DepthLabelX(const PanelRect& plot);

// Panel coordinates of a value and a depth.
struct PanelMap {
    double trackLeft = 0;
    double kx = 0;  // pixels per API (gamma) or per decade (resistivity)
    double top = 0;
    double ky = 0;  // pixels per metre
    double windowTop = 0;  // d0 + p

    double X(double value) const { return trackLeft + kx * value; }
    double LogX(double value) const;
    double Y(double depth) const { return top + ky * (depth - windowTop); }
};
// A non-positive full scale (a fixed range that is not a scale) puts every value on the track's
// start rather than dividing by it.
PanelMap GammaPanelMap(const PanelRect& plot, int fullScale, int baseDepth, int scrollPos);
PanelMap ResPanelMap(const PanelRect& plot, int decades, int baseDepth, int scrollPos);
// The dotted lines of the logarithmic grid: a·10^e for e = 0..decades and a = 1..9.
std::vector<double> LogGridXs(const PanelMap& map, int decades);

// The index the curves start from: the point just before the first one at least windowTop deep;
// 0 when that is the first point, the last index when no point is that deep (0 when empty).
std::size_t StartIndex(std::span<const GammaPlotPoint> points, double windowTop);
std::size_t StartIndex(std::span<const ResDepthRecord> points, double windowTop);

// ---- Header texts

struct HeaderLabel {
    double x = 0;
    double y = 0;
    std::string text;
    bool operator==(const HeaderLabel&) const = default;
};
// Legend slot k of count: its label's centre and the sample line under it.
struct LegendSlot {
    double labelX = 0, labelY = 0;
    double lineX0 = 0, lineX1 = 0, lineY = 0;
};
LegendSlot LegendSlotAt(const PanelRect& header, int k, int count);
// "MD" and "(m)" in the depth column.
std::array<HeaderLabel, 2> DepthColumnLabels(const PanelRect& header);
// 0, the full scale and half of it (integer division) for gamma; 1 and the full scale for
// resistivity.
std::vector<HeaderLabel> GammaScaleLabels(const PanelRect& header, int fullScale);
std::vector<HeaderLabel> ResScaleLabels(const PanelRect& header, int fullScale);

// ---- Curves

enum class GammaChannel { Total, Up, Down, Left, Right };
float GammaValue(const GammaPlotPoint& point, GammaChannel channel);

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};
struct GammaCurveStyle {
    GammaChannel channel;
    const char* label;
    Rgb colour;
};
// In drawing and legend order.
inline constexpr std::array<GammaCurveStyle, 5> kGammaCurves = {{
    {GammaChannel::Total, "GR", {15, 127, 18}},
    {GammaChannel::Up, "HiGM", {252, 13, 27}},
    {GammaChannel::Down, "LoGM", {13, 27, 234}},
    {GammaChannel::Left, "LfGM", {0, 0, 0}},
    {GammaChannel::Right, "RtGM", {134, 133, 133}},
}};
struct GammaCurveSwitches {
    int32_t total = 1;
    int32_t upDown = 1;
    int32_t leftRight = 0;
    int32_t all = 0;
};
bool GammaCurveShown(GammaChannel channel, const GammaCurveSwitches& switches);

struct ResCurveStyle {
    std::size_t channel;
    const char* label;
    Rgb colour;
};
inline constexpr std::array<ResCurveStyle, 3> kResCurves = {{
    {res_channel::kDeep, "RD", {15, 127, 18}},
    {res_channel::kMedium, "RM", {252, 13, 27}},
    {res_channel::kShallow, "RS", {13, 27, 234}},
}};
inline constexpr Rgb kLogGridColour{134, 133, 133};

struct PanelPoint {
    double x = 0, y = 0;
    bool operator==(const PanelPoint&) const = default;
};
struct PanelSegment {
    PanelPoint from, to;
    bool operator==(const PanelSegment&) const = default;
};
// The area worth drawing into; segments are cut to it and dropped when wholly outside.
struct ClipArea {
    double left = -1e6, top = -1e6, right = 1e6, bottom = 1e6;
};
// Cuts a segment to the area; false when nothing of it lies inside or a coordinate is not finite.
bool ClipSegment(PanelSegment& segment, const ClipArea& area);

// One gamma curve from the start index on: points whose value is negative (empty cells) are
// skipped and the line bridges them; the first drawn point joins back to the last value at or
// before the start.
void GammaCurveSegments(std::span<const GammaPlotPoint> points, GammaChannel channel, const PanelMap& map,
                        std::size_t start, const ClipArea& clip, std::vector<PanelSegment>& out);
// One resistivity curve: values below 1 are skipped; a point joins the previous one only when it
// lies strictly lower on the panel, and becomes the previous one either way.
void ResCurveSegments(std::span<const ResDepthRecord> points, std::size_t channel, const PanelMap& map,
                      std::size_t start, const ClipArea& clip, std::vector<PanelSegment>& out);

}  // namespace displays::panel
