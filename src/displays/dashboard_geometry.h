#pragma once
// Everything the dashboard computes before it draws: the unit and the five rectangles, points on
// the dials, the needles, the pump scale and the texts. Angles are screen angles: 0 degrees points
// right and angles grow clockwise (90 is down, 270 up), as the dials are drawn.

#include "core/survey/correction_settings.h"

#include <array>
#include <cstdint>
#include <string>

namespace displays {

// Dashboard item of WM_DATA_UPDATE besides the survey items 16, 17, 19 and 20.
inline constexpr int32_t kDialPumpPressure = 2;

struct DialRect {
    double x = 0, y = 0, width = 0, height = 0;

    double CenterX() const { return x + width / 2; }
    double CenterY() const { return y + height / 2; }
    // Grown by dx and dy on every side (negative shrinks).
    DialRect Inflated(double dx, double dy) const { return {x - dx, y - dy, width + 2 * dx, height + 2 * dy}; }
    bool operator==(const DialRect&) const = default;
};

struct DialPoint {
    double x = 0, y = 0;
    bool operator==(const DialPoint&) const = default;
};

// Tick lines, needles and labels sit on whole pixels.
struct DialPixel {
    int x = 0, y = 0;
    bool operator==(const DialPixel&) const = default;
};

struct DialLine {
    DialPixel from, to;
    bool operator==(const DialLine&) const = default;
};

struct DashboardLayout {
    int cx = 0, cy = 0;  // centre of the client area, truncated
    double r = 0;        // the unit every rectangle is measured in
    DialRect toolface, inclination, azimuth, pump, info;
};

// r = H/3 when 0.75 W >= H, otherwise W/4.
double DashboardUnit(double width, double height);
DashboardLayout ComputeDashboardLayout(const DialRect& client);

// (cx + radius cos a, cy + radius sin a).
DialPoint PointAt(double cx, double cy, double radius, double angleDegrees);
// The same point truncated toward zero to whole pixels.
DialPixel PixelAt(double cx, double cy, double radius, double angleDegrees);
// A radial line at one angle between two radii, both ends truncated.
DialLine RadialLine(double cx, double cy, double fromRadius, double toRadius, double angleDegrees);

// Screen angles to the painter's: counter-clockwise, in 1/16 degree for arcs and pies drawn
// directly, in degrees for painter paths. Every arc, pie and sweep of the displays goes through
// this one conversion.
struct PainterArc {
    double startDegrees = 0;
    double sweepDegrees = 0;
    int start16 = 0;
    int sweep16 = 0;
};
PainterArc ToPainterArc(double screenStartDegrees, double screenSweepDegrees);

// ---- Toolface dial

// Ring width o = 2R/18, truncated.
int ToolfaceRingWidth(double side);
// The ring entry shown at depth k (k = 4 the newest in the innermost ring, k = 0 the oldest in the
// outermost): (newest + k + 1) mod 5.
int ToolfaceRingEntry(int newestIndex, int k);
// Index that receives the next toolface.
int NextToolfaceIndex(int newestIndex);
// The fill of ring depth k: RGB(255, c, c) for a gravity entry, RGB(c, c, 255) for a magnetic one,
// c = 120 - 30k.
std::array<int, 3> ToolfaceWedgeColor(int k, bool gravity);
// "重力工具面" or "磁性工具面".
std::string ToolfaceKindText(bool gravity);
// "工具面" while the ring is empty.
std::string ToolfaceEmptyText();
// The newest toolface, "%0.1f".
std::string ToolfaceValueText(float value);
// Scale labels "%3d".
std::string ScaleLabel(int value);

// ---- Needles: tip first, then the three points around the centre (all truncated).
using Needle = std::array<DialPixel, 4>;
// Inclination v (no value when <= 0, drawn as 0): 0 points down, 90 right, 180 up.
Needle InclinationNeedle(double cx, double cy, double radius, float inclination);
// Azimuth v (no value when <= 0, drawn as 0): 0 points up, 90 right.
Needle AzimuthNeedle(double cx, double cy, double radius, float azimuth);
// Pump needle angle 5.5 p + 160 degrees; below 0 (no value) drawn at the 0 mark, above 40 past
// the scale.
double PumpNeedleAngle(float pressure);
Needle PumpNeedle(double cx, double cy, double radius, float pressure);

// ---- Texts
std::string InclinationCaption(float inclination);  // "井斜:%5.2f", or "井斜" for <= 0
std::string AzimuthCaption(float azimuth);          // "方位:%5.1f" of the normalised azimuth, or "方位"
std::string PumpCaption(float pressure);            // "泵压%0.2f", or "泵压" below 0
std::string SystemErrorText(const CorrectionSettings& settings);  // "系统误差: %0.1f°" or "系统误差:--"
std::string DeclinationText(const CorrectionSettings& settings);  // "东磁偏角: %0.1f°" or "东磁偏角:--"

// Point sizes of the fonts from pixel dimensions.
inline double ToolfaceLabelPoints(double side) { return side / 45 + 2; }
inline double ToolfaceKindPoints(double innerDiameter) { return innerDiameter / 12 + 2; }
inline double ToolfaceValuePoints(double innerDiameter) { return innerDiameter / 5 + 2; }
inline double ToolfaceEmptyPoints(double innerDiameter) { return innerDiameter / 8 + 2; }
inline double DialCaptionPoints(double height) { return height / 10 + 2; }
inline double PumpCaptionPoints(double height) { return height / 7 + 2; }
inline double InfoTextPoints(double height) { return height / 9 + 2; }

// The pump gauge's scale: 0 to 40 MPa from 160 degrees clockwise over the top to 20 degrees.
inline constexpr double kPumpScaleStart = 160.0;
inline constexpr double kPumpScaleSweep = 220.0;
inline constexpr double kPumpDegreesPerMpa = 5.5;

}  // namespace displays
