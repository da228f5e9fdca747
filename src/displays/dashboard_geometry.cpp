/*
 * Turns the client rectangle, the readings and the correction settings into the positions, colours
 * and texts of the dashboard, without drawing or keeping state. A unit and a truncated centre fix
 * the five rectangles. Needles and radial lines go from angle to point in PointAt and on to whole
 * pixels in PixelAt. For inclination, azimuth and pump pressure, needle and caption agree on which
 * readings count as absent: the needle rests at its zero mark and the caption drops the number.
 */
#include "displays/dashboard_geometry.h"

#include "platform/text.h"
#include "shared/utilities.h"

#include <climits>
#include <cmath>

namespace displays {

namespace {

// Toward zero; a value a device sent as NaN or out of range lands on 0 or the edge instead of
// being undefined.
int TruncatePixel(double v)
{
    // NaN fails both range comparisons below, so it has to be caught before the cast.
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

// The base points stay 3 pixels from the centre whatever the tip radius, so a larger dial gets a
// longer needle, not a thicker one.
Needle NeedleAround(double cx, double cy, double tipRadius, double tipAngle, double a1, double a2, double a3)
{
    return {PixelAt(cx, cy, tipRadius, tipAngle), PixelAt(cx, cy, 3, a1), PixelAt(cx, cy, 3, a2),
            PixelAt(cx, cy, 3, a3)};
}

}  // namespace

double DashboardUnit(double width, double height)
{
    // A client area of 1000 by 600 gives 200 from the height; 400 by 600 gives 100 from the width.
    // The layout reaches at most 1.8 units sideways and 1.3 up or down, which leaves a margin
    // either way.
    return 0.75 * width >= height ? height / 3 : width / 4;
}

DashboardLayout ComputeDashboardLayout(const DialRect& client)
{
    DashboardLayout l;
    l.cx = TruncatePixel(client.x + client.width / 2);
    l.cy = TruncatePixel(client.y + client.height / 2);
    const double r = DashboardUnit(client.width, client.height);
    // Measured from the truncated centre, so the rectangles share their origin with l.cx and l.cy.
    const double cx = l.cx;
    const double cy = l.cy;
    l.r = r;
    l.toolface = {cx - r, cy - r, 2 * r, 2 * r};
    l.inclination = {cx - 1.75 * r, cy - 1.3 * r, 0.7 * r, 0.7 * r};
    l.azimuth = {cx + r, cy - 1.3 * r, 0.7 * r, 0.7 * r};
    l.pump = {cx - 1.5 * r, cy + 0.8 * r, 0.5 * r, 0.5 * r};
    l.info = {cx + 0.9 * r, cy + 0.6 * r, 0.9 * r, 0.6 * r};
    return l;
}

DialPoint PointAt(double cx, double cy, double radius, double angleDegrees)
{
    const double a = DegToRad(angleDegrees);
    return {cx + radius * std::cos(a), cy + radius * std::sin(a)};
}

DialPixel PixelAt(double cx, double cy, double radius, double angleDegrees)
{
    const DialPoint p = PointAt(cx, cy, radius, angleDegrees);
    return {TruncatePixel(p.x), TruncatePixel(p.y)};
}

DialLine RadialLine(double cx, double cy, double fromRadius, double toRadius, double angleDegrees)
{
    return {PixelAt(cx, cy, fromRadius, angleDegrees), PixelAt(cx, cy, toRadius, angleDegrees)};
}

PainterArc ToPainterArc(double screenStartDegrees, double screenSweepDegrees)
{
    // The screen turns clockwise with y pointing down; the painter counts counter-clockwise.
    PainterArc arc;
    arc.startDegrees = -screenStartDegrees;
    arc.sweepDegrees = -screenSweepDegrees;
    // Rounded to the nearest sixteenth: a start of 160 degrees becomes -2560. TruncatePixel only
    // narrows the long to int here.
    arc.start16 = TruncatePixel(std::lround(arc.startDegrees * 16.0));
    arc.sweep16 = TruncatePixel(std::lround(arc.sweepDegrees * 16.0));
    return arc;
}

int ToolfaceRingWidth(double side)
{
    return TruncatePixel(side / 18);
}

int ToolfaceRingEntry(int newestIndex, int k)
{
    // With newest 2, k = 4 gives 2 and k = 0 gives 3, the oldest. The second modulo keeps a
    // negative index in 0 to 4.
    return ((newestIndex + k + 1) % 5 + 5) % 5;
}

int NextToolfaceIndex(int newestIndex)
{
    const int next = newestIndex + 1;
    return next >= 5 || next < 0 ? 0 : next;
}

std::array<int, 3> ToolfaceWedgeColor(int k, bool gravity)
{
    // From 120 at k = 0 down to 0 at k = 4, so the newest entry has the purest colour.
    const int c = 120 - 30 * k;
    return gravity ? std::array<int, 3>{255, c, c} : std::array<int, 3>{c, c, 255};
}

std::string ToolfaceKindText(bool gravity)
{
    return gravity ? "重力工具面" : "磁性工具面";
}

std::string ToolfaceEmptyText()
{
    return "工具面";
}

std::string ToolfaceValueText(float value)
{
    return platform::FormatC("%0.1f", static_cast<double>(value));
}

std::string ScaleLabel(int value)
{
    return platform::FormatC("%3d", value);
}

Needle InclinationNeedle(double cx, double cy, double radius, float inclination)
{
    const double v = inclination > 0 ? static_cast<double>(inclination) : 0.0;
    return NeedleAround(cx, cy, radius, 90 - v, 180 - v, 270 - v, -v);
}

Needle AzimuthNeedle(double cx, double cy, double radius, float azimuth)
{
    const double v = azimuth > 0 ? static_cast<double>(azimuth) : 0.0;
    return NeedleAround(cx, cy, radius, v - 90, v, v + 90, v + 180);
}

double PumpNeedleAngle(float pressure)
{
    const double p = pressure >= 0 ? static_cast<double>(pressure) : 0.0;
    // 20 MPa gives 270, straight up; 40 MPa gives 380, the same direction as 20 degrees.
    return kPumpDegreesPerMpa * p + kPumpScaleStart;
}

Needle PumpNeedle(double cx, double cy, double radius, float pressure)
{
    const double a = PumpNeedleAngle(pressure);
    return NeedleAround(cx, cy, radius, a, a + 250, a + 340, a + 70);
}

std::string InclinationCaption(float inclination)
{
    if (inclination > 0)
        return platform::FormatC("井斜:%5.2f", static_cast<double>(inclination));
    return "井斜";
}

std::string AzimuthCaption(float azimuth)
{
    // Only the caption needs the wrapped angle; the needle's sine and cosine repeat by themselves.
    if (azimuth > 0)
        return platform::FormatC("方位:%5.1f", NormalizeAngle360(static_cast<double>(azimuth)));
    return "方位";
}

std::string PumpCaption(float pressure)
{
    if (pressure >= 0)
        return platform::FormatC("泵压%0.2f", static_cast<double>(pressure));
    return "泵压";
}

std::string SystemErrorText(const CorrectionSettings& settings)
{
    if (settings.toolfaceCorrection == 1)
        return platform::FormatC("系统误差: %0.1f°", NormalizeAngle360(static_cast<double>(settings.imo + settings.dao)));
    return "系统误差:--";
}

std::string DeclinationText(const CorrectionSettings& settings)
{
    // Unlike the system error, this angle is not normalised, so a negative one keeps its sign.
    if (settings.azimuthDeclination == 1)
        return platform::FormatC("东磁偏角: %0.1f°", static_cast<double>(settings.emv));
    return "东磁偏角:--";
}

}  // namespace displays
