/*
 * Computes the geometry of the two depth curve panels without drawing anything. Received points
 * give depth bounds and from them a scroll range; a paint takes the base depth and full scale from
 * the points, builds a PanelMap from these and the scroll position, and uses it to turn points
 * into clipped line segments. Gamma is mapped linearly and resistivity by decades, but both share
 * the same depth axis and templates. The grid rows, the map and the curves agree only when they
 * are given the same plot rectangle, base depth and scroll position. No state is kept between
 * calls.
 */
#include "displays/curve_panel_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace displays::panel {

namespace {

constexpr double kDepthLimit = 1e8;

// NaN needs its own test because clamp would hand it back unchanged, and casting NaN to an int is
// undefined. Infinities are held at the limit.
double HeldDepth(double depth)
{
    if (std::isnan(depth))
        return 0.0;
    return std::clamp(depth, -kDepthLimit, kDepthLimit);
}

// These overloads let the templates below serve both point types.
float DepthOf(const GammaPlotPoint& p) { return p.depth; }
float DepthOf(const ResDepthRecord& p) { return p.depth; }

template <typename Point>
std::optional<DepthBounds> Bounds(std::span<const Point> points)
{
    if (points.empty())
        return std::nullopt;
    // Depths 100.4, 98.2, 101.0 start as 100 and 101, then 98.2 lowers lo to 98. The points need
    // not be sorted, and a NaN depth inside the vector fails both comparisons and changes nothing.
    DepthBounds b{FloorMetres(DepthOf(points.front())), CeilMetres(DepthOf(points.back()))};
    for (const Point& p : points) {
        const double d = DepthOf(p);
        if (d < b.lo)
            b.lo = FloorMetres(d);
        if (d > b.hi)
            b.hi = CeilMetres(d);
    }
    return b;
}

// The shallowest floor, starting from the first point's: the receiving step's lo.
template <typename Point>
int ShallowestFloor(std::span<const Point> points)
{
    // Reading the first point needs a non-empty span; both scale functions return before this call
    // when there are no points.
    int d0 = FloorMetres(DepthOf(points.front()));
    for (const Point& p : points)
        if (DepthOf(p) < d0)
            d0 = FloorMetres(DepthOf(p));
    return d0;
}

template <typename Point>
std::size_t Start(std::span<const Point> points, double windowTop)
{
    // Stepping back one point keeps the line that enters the window from above. With depths 10,
    // 20, 30 and a window top of 25, the first deep enough is index 2 and the result is 1.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (DepthOf(points[i]) >= windowTop)
            return i == 0 ? 0 : i - 1;
    return points.empty() ? 0 : points.size() - 1;
}

std::string Int(int v) { return std::to_string(v); }

}  // namespace

int FloorMetres(double depth)
{
    // Flooring before the cast matters for negative depths: -0.5 gives -1, where the cast alone
    // would give 0.
    return static_cast<int>(std::floor(HeldDepth(depth)));
}

int CeilMetres(double depth)
{
    return static_cast<int>(std::ceil(HeldDepth(depth)));
}

std::optional<DepthBounds> ReceivedDepthBounds(std::span<const GammaPlotPoint> points)
{
    return Bounds(points);
}

std::optional<DepthBounds> ReceivedDepthBounds(std::span<const ResDepthRecord> points)
{
    return Bounds(points);
}

ReceivedScroll PlanReceivedScroll(const std::optional<DepthBounds>& bounds)
{
    ReceivedScroll plan;
    if (!bounds)
        return plan;
    plan.empty = false;
    const int span = bounds->Span();
    // Bounds 98 to 140 span 42 m and give a maximum of 17: a window starting at 98 + 17 = 115 ends
    // exactly at 140. A span of exactly 25 fits and leaves the bar alone.
    if (span > kWindowMetres) {
        plan.moveBar = true;
        plan.maximum = span - kWindowMetres;
    }
    return plan;
}

int NextScrollPosition(int code, int minimum, int limit, int page, int position, int thumb)
{
    // 64-bit so that a position at the end of the int range cannot overflow by a step.
    const int64_t pos = position;
    int64_t next = pos;
    // Steps up are held only at the minimum and steps down only at the limit: from 10 with page 25
    // and limit 17, a page down gives 17. A thumb position is taken as it comes, without either
    // bound.
    switch (code) {
    case kLineUp: next = std::max<int64_t>(minimum, pos - 1); break;
    case kLineDown: next = std::min<int64_t>(limit, pos + 1); break;
    case kPageUp: next = std::max<int64_t>(minimum, pos - page); break;
    case kPageDown: next = std::min<int64_t>(limit, pos + page); break;
    case kThumbPosition:
    case kThumbTrack: next = thumb; break;
    case kTop: next = minimum; break;
    case kBottom: next = limit; break;
    default: break;
    }
    // A negative page could carry the 64-bit sum past the int range, so it is held before
    // narrowing.
    return static_cast<int>(std::clamp<int64_t>(next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

GammaScale GammaPanelScale(std::span<const GammaPlotPoint> points, int32_t gammaRange)
{
    GammaScale s;
    if (points.empty())
        return s;
    // A fixed range never looks at the values and is passed on even when zero or negative; MapOver
    // copes with that.
    if (gammaRange != kGammaRangeAuto) {
        s.baseDepth = FloorMetres(points.front().depth);
        s.fullScale = gammaRange;
        return s;
    }
    s.baseDepth = ShallowestFloor(points);
    int64_t scale = kDefaultGammaFullScale;
    // Leaves room for one more step of 200, so the final scale still fits an int.
    constexpr int64_t kMax = std::numeric_limits<int>::max() - 200;
    // A value raises the scale by one step at most, however large it is: 900, 900, 100 take it
    // from 300 to 500 to 700 and leave it there. Negative empty cells and NaN never raise it.
    for (const GammaPlotPoint& p : points)
        for (float v : {p.total, p.up, p.down, p.left, p.right})
            if (static_cast<double>(v) > static_cast<double>(scale) && scale <= kMax)
                scale += 200;
    s.fullScale = static_cast<int>(scale);
    return s;
}

ResScale ResPanelScale(std::span<const ResDepthRecord> points)
{
    ResScale s;
    if (points.empty())
        return s;
    s.baseDepth = ShallowestFloor(points);
    // Values 50 and then 250 take the scale from 10 to 100 to 1000. It stays a power of ten, which
    // Decades relies on for an exact count, and the cap stops an infinite value from multiplying
    // it past an int.
    int64_t scale = 10;
    for (const ResDepthRecord& p : points)
        for (std::size_t ch = 0; ch < 15; ++ch)
            if (static_cast<double>(p.channels[ch]) > static_cast<double>(scale) && scale < kMaxResFullScale)
                scale *= 10;
    s.fullScale = static_cast<int>(scale);
    s.decades = Decades(s.fullScale);
    return s;
}

int Decades(int fullScale)
{
    int n = 0;
    // For 1000 the loop counts p = 1, 10, 100 and returns 3. Integers avoid the rounding of log10,
    // and p is 64-bit because for scales above 1e9 it passes the int range before the loop ends.
    for (int64_t p = 1; p < fullScale; p *= 10)
        ++n;
    return n;
}

PanelRect HeaderRect(const PanelRect& c)
{
    return {c.x, c.y, c.w, 0.1 * c.h};
}

PanelRect PlotRect(const PanelRect& c)
{
    return {c.x, c.y + 0.1 * c.h, c.w, 0.9 * c.h};
}

double DividerX(const PanelRect& r)
{
    return r.x + kDepthColumn * r.w;
}

double TrackLeft(const PanelRect& r)
{
    return DividerX(r);
}

double TrackRight(const PanelRect& r)
{
    // MapOver places the full scale at this same x, so the margin has to change in both places
    // together.
    return r.x + r.w - kTrackRightMargin;
}

std::array<GridRow, kGridRows> GridRows(const PanelRect& plot, int baseDepth, int scrollPos)
{
    std::array<GridRow, kGridRows> rows{};
    // The window's edges, i = 0 and i = 25, get no row. With base 98 and scroll 17 the first row
    // is 116 m and the fifth, 120 m, is major. The sum is made in 64 bits before it is held to an
    // int.
    for (int i = 1; i <= kGridRows; ++i) {
        GridRow& row = rows[static_cast<std::size_t>(i - 1)];
        row.depth = static_cast<int>(std::clamp<int64_t>(int64_t{i} + baseDepth + scrollPos, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
        row.y = plot.y + plot.h / kWindowMetres * i;
        row.major = row.depth % 5 == 0;
    }
    return rows;
}

double DepthLabelX(const PanelRect& plot)
{
    return DividerX(plot) - 20;
}

double PanelMap::LogX(double value) const
{
    // Needs a value above zero. A value of 1 falls on the track's left edge and each factor of ten
    // adds kx pixels; ResCurveSegments passes only values of at least 1.
    return trackLeft + kx * std::log10(value);
}

namespace {

PanelMap MapOver(const PanelRect& plot, double units, int baseDepth, int scrollPos)
{
    PanelMap map;
    map.trackLeft = TrackLeft(plot);
    // The 0.85 is the share of the width right of the depth column and must follow kDepthColumn.
    // For a width of 400 the track runs from 60 over 340 - 20 = 320 pixels to 380, the same as
    // TrackRight.
    map.kx = units > 0 ? (0.85 * plot.w - kTrackRightMargin) / units : 0.0;
    map.top = plot.y;
    map.ky = plot.h / kWindowMetres;
    // Added as doubles, so a large base depth and scroll position cannot overflow an int.
    map.windowTop = static_cast<double>(baseDepth) + static_cast<double>(scrollPos);
    return map;
}

}  // namespace

PanelMap GammaPanelMap(const PanelRect& plot, int fullScale, int baseDepth, int scrollPos)
{
    return MapOver(plot, fullScale, baseDepth, scrollPos);
}

PanelMap ResPanelMap(const PanelRect& plot, int decades, int baseDepth, int scrollPos)
{
    // The horizontal unit here is a decade, so this map goes with LogX, while the gamma map goes
    // with X.
    return MapOver(plot, decades, baseDepth, scrollPos);
}

std::vector<double> LogGridXs(const PanelMap& map, int decades)
{
    std::vector<double> xs;
    // The term e + log10(a) is the logarithm of a·10^e, so each line falls where LogX puts that
    // value: 200 lies 2.301 decades from the left.
    for (int e = 0; e <= decades; ++e)
        for (int a = 1; a <= 9; ++a)
            xs.push_back(map.trackLeft + map.kx * (e + std::log10(static_cast<double>(a))));
    return xs;
}

std::size_t StartIndex(std::span<const GammaPlotPoint> points, double windowTop)
{
    return Start(points, windowTop);
}

std::size_t StartIndex(std::span<const ResDepthRecord> points, double windowTop)
{
    return Start(points, windowTop);
}

LegendSlot LegendSlotAt(const PanelRect& header, int k, int count)
{
    const double left = DividerX(header);
    // The slots divide the width right of the divider evenly, so count must be positive. With
    // width 400 and 5 slots each is 68 wide, and slot 1 runs from 128 to 196 with its label
    // centred at 162.
    const double q = 0.85 * header.w / count;
    LegendSlot slot;
    slot.labelX = left + q * k + q / 2;
    slot.labelY = header.y + 0.3 * header.h;
    slot.lineX0 = left + q * k;
    slot.lineX1 = left + q * (k + 1);
    slot.lineY = header.y + 0.4 * header.h;
    return slot;
}

std::array<HeaderLabel, 2> DepthColumnLabels(const PanelRect& header)
{
    const double x = header.x + 0.08 * header.w;
    return {{{x, header.y + 0.4 * header.h, "MD"}, {x, header.y + 0.7 * header.h, "(m)"}}};
}

std::vector<HeaderLabel> GammaScaleLabels(const PanelRect& header, int fullScale)
{
    const double y = header.y + 0.7 * header.h;
    return {{header.x + 0.18 * header.w, y, "0"},
            {header.x + 0.95 * header.w, y, Int(fullScale)},
            {header.x + header.w - 0.45 * header.w, y, Int(fullScale / 2)}};
}

std::vector<HeaderLabel> ResScaleLabels(const PanelRect& header, int fullScale)
{
    const double y = header.y + 0.7 * header.h;
    return {{header.x + 0.18 * header.w, y, "1"}, {header.x + 0.95 * header.w, y, Int(fullScale)}};
}

float GammaValue(const GammaPlotPoint& p, GammaChannel channel)
{
    switch (channel) {
    case GammaChannel::Total: return p.total;
    case GammaChannel::Up: return p.up;
    case GammaChannel::Down: return p.down;
    case GammaChannel::Left: return p.left;
    case GammaChannel::Right: return p.right;
    }
    // A channel outside the enum yields a negative value, which the curve code treats as an empty
    // cell.
    return -1.0f;
}

bool GammaCurveShown(GammaChannel channel, const GammaCurveSwitches& s)
{
    switch (channel) {
    case GammaChannel::Total: return s.total != 0;
    case GammaChannel::Up:
    // The switch for all turns on the four sector curves but not the total, which depends on its
    // own switch alone.
    case GammaChannel::Down: return s.upDown != 0 || s.all != 0;
    case GammaChannel::Left:
    case GammaChannel::Right: return s.leftRight != 0 || s.all != 0;
    }
    return false;
}

bool ClipSegment(PanelSegment& s, const ClipArea& a)
{
    const double x0 = s.from.x, y0 = s.from.y;
    const double dx = s.to.x - x0, dy = s.to.y - y0;
    // The differences are tested too, because two finite ends far apart can still overflow to
    // infinity.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(dx) || !std::isfinite(dy))
        return false;
    // Liang-Barsky: the part of the segment's parameter range [0, 1] inside all four edges.
    double t0 = 0.0, t1 = 1.0;
    // For each edge, q is the start's distance inside it and p the rate at which the segment uses
    // that up. From (-10, 5) to (30, 5) in an area 0 to 20 wide and 0 to 10 high, the left edge
    // gives t0 = 10/40 = 0.25 and the right edge t1 = 30/40 = 0.75, which cuts x to 0 and 20.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - a.left, a.right - x0, y0 - a.top, a.bottom - y0};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it is wholly inside or outside of it, and
        // dividing by p must be avoided.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment enters across this edge and can only raise t0; a positive
        // one means it leaves and can only lower t1. The part is empty once the two cross, while
        // merely touching an edge still counts as inside.
        if (p[i] < 0.0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
    }
    // Endpoints inside keep their exact coordinates.
    PanelSegment cut = s;
    if (t0 > 0.0)
        cut.from = {x0 + t0 * dx, y0 + t0 * dy};
    if (t1 < 1.0)
        cut.to = {x0 + t1 * dx, y0 + t1 * dy};
    // The caller's segment is written only here, so it is unchanged whenever the result is false.
    s = cut;
    return true;
}

namespace {

void Emit(PanelPoint from, PanelPoint to, const ClipArea& clip, std::vector<PanelSegment>& out)
{
    // Segments are appended and out is never cleared, so several curves can share one vector and
    // the caller must empty it between uses.
    PanelSegment s{from, to};
    if (ClipSegment(s, clip))
        out.push_back(s);
}

}  // namespace

void GammaCurveSegments(std::span<const GammaPlotPoint> points, GammaChannel channel, const PanelMap& map,
                        std::size_t start, const ClipArea& clip, std::vector<PanelSegment>& out)
{
    // This also covers an empty vector, for which StartIndex returns 0.
    if (start >= points.size())
        return;
    std::optional<PanelPoint> previous;
    // The condition tests i and then lowers it, so the body sees start down to 0 without the
    // unsigned index wrapping. With values 50, -1, -1, 80 and start 1, it finds point 0, and the
    // loop below joins that to point 3.
    for (std::size_t i = start + 1; i-- > 0;) {
        const float v = GammaValue(points[i], channel);
        if (v >= 0.0f) {
            previous = PanelPoint{map.X(v), map.Y(points[i].depth)};
            break;
        }
    }
    for (std::size_t i = start + 1; i < points.size(); ++i) {
        const float v = GammaValue(points[i], channel);
        // Written as a negated comparison so that NaN is skipped too; v < 0 would let it through.
        if (!(v >= 0.0f))
            continue;
        const PanelPoint here{map.X(v), map.Y(points[i].depth)};
        if (previous)
            Emit(*previous, here, clip, out);
        previous = here;
    }
}

void ResCurveSegments(std::span<const ResDepthRecord> points, std::size_t channel, const PanelMap& map,
                      std::size_t start, const ClipArea& clip, std::vector<PanelSegment>& out)
{
    if (start >= points.size() || channel >= ResDepthRecord::kChannelCount)
        return;
    std::optional<PanelPoint> previous;
    for (std::size_t i = start + 1; i-- > 0;) {
        const float v = points[i].channels[channel];
        if (v >= 1.0f) {
            previous = PanelPoint{map.LogX(v), map.Y(points[i].depth)};
            break;
        }
    }
    for (std::size_t i = start + 1; i < points.size(); ++i) {
        const float v = points[i].channels[channel];
        if (!(v >= 1.0f))
            continue;
        const PanelPoint here{map.LogX(v), map.Y(points[i].depth)};
        // Depths 100, 102, 101, 103 draw 100 to 102 and 101 to 103. The step back to 101 gets no
        // line, but 101 still becomes the start of the next one.
        if (previous && here.y > previous->y)
            Emit(*previous, here, clip, out);
        previous = here;
    }
}

}  // namespace displays::panel
