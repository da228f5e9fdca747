// The dashboard's numbers: unit and rectangles, points and needles on the dials, the pump scale,
// the painter's arc angles and the texts.

#include "displays/dashboard_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace displays;

// The unit r comes first and everything else is measured from it: DashboardUnit must give the same
// value the layout stores in r, and the rectangles are then checked for one size whose numbers
// come out whole.
TEST(DashboardGeometry, UnitAndRectanglesFollowTheAspectRatio)
{
    struct Case {
        double width, height;
        int cx, cy;
        double r;
    };
    // The expected r is the smaller of a third of the height and a quarter of the width. 1000 x
    // 600 gives min(200, 250) = 200 and 600 x 1000 gives min(333.3, 150) = 150. In the last case
    // the two are close, 200.33 against 200.25, so swapping them or truncating r would show.
    for (const Case c : {Case{1000, 600, 500, 300, 200}, Case{600, 1000, 300, 500, 150},
                         Case{800, 600, 400, 300, 200},  // 0.75 W == H: r = H/3
                         Case{801, 601, 400, 300, 801.0 / 4}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const DashboardLayout l = ComputeDashboardLayout({0, 0, c.width, c.height});
        EXPECT_EQ(l.cx, c.cx);
        EXPECT_EQ(l.cy, c.cy);
        EXPECT_DOUBLE_EQ(l.r, c.r);
        EXPECT_DOUBLE_EQ(DashboardUnit(c.width, c.height), c.r);
    }

    const DashboardLayout l = ComputeDashboardLayout({0, 0, 1000, 600});
    // With r = 200 and the centre at (500, 300), the toolface square starts at 500 - 200 and 300 -
    // 200 and is 2r = 400 wide. The smaller dials scale with r too: 140 is 0.7 r and 100 is 0.5 r.
    EXPECT_EQ(l.toolface, (DialRect{300, 100, 400, 400}));
    EXPECT_EQ(l.inclination, (DialRect{150, 40, 140, 140}));
    EXPECT_EQ(l.azimuth, (DialRect{700, 40, 140, 140}));
    EXPECT_EQ(l.pump, (DialRect{200, 460, 100, 100}));
    EXPECT_EQ(l.info, (DialRect{680, 420, 180, 120}));
    // The centre is truncated before the rectangles are measured from it.
    EXPECT_DOUBLE_EQ(ComputeDashboardLayout({0, 0, 1001, 601}).toolface.x, 500 - 601.0 / 3);
}

TEST(DashboardGeometry, PointsGrowClockwiseFromTheRightAndTruncate)
{
    // The y axis of the screen points down, so 90 degrees lies below the centre: 300 + 100 = 400.
    // The cosine of 90 degrees is not exactly zero in floating point, hence the tolerance for the
    // untruncated point.
    const DialPoint down = PointAt(500, 300, 100, 90);
    EXPECT_NEAR(down.x, 500, 1e-9);
    EXPECT_NEAR(down.y, 400, 1e-9);
    EXPECT_EQ(PixelAt(500, 300, 100, 90), (DialPixel{500, 400}));
    EXPECT_EQ(PixelAt(500, 300, 100, 0), (DialPixel{600, 300}));
    EXPECT_EQ(PixelAt(500, 300, 100, 180), (DialPixel{400, 300}));
    // 45 degrees: 70.71 is truncated, not rounded.
    EXPECT_EQ(PixelAt(0, 0, 100, 45), (DialPixel{70, 70}));
    // With a radius of 0 just the centre is left, and its fraction is cut as well: 0.9 becomes 0,
    // not 1.
    EXPECT_EQ(PixelAt(0.9, 0.9, 0, 0), (DialPixel{0, 0}));
    // The line runs from the inner to the outer radius along one angle. At 180 degrees both ends
    // lie left of the centre: 500 - 200 = 300 and 500 - 203 = 297.
    EXPECT_EQ(RadialLine(500, 300, 200, 203, 180), (DialLine{{300, 300}, {297, 300}}));
    // A value that is not a number never reaches an integer conversion.
    EXPECT_EQ(PixelAt(0, 0, std::numeric_limits<double>::quiet_NaN(), 0), (DialPixel{0, 0}));
}

// The dials measure angles clockwise, while QPainter counts counter-clockwise in sixteenths of a
// degree, so start and sweep both change sign before they are multiplied by 16.
TEST(DashboardGeometry, ScreenAnglesTurnIntoCounterClockwisePainterAngles)
{
    struct Case {
        double start, sweep;
        double qtStart, qtSweep;
        int start16, sweep16;
    };
    // 270 becomes -270 and then -270 * 16 = -4320. Angles past a full turn are not wrapped: 407.5
    // stays -407.5, or -6520 sixteenths. The sweep of -0.5 shows that half degrees survive as 8
    // sixteenths.
    for (const Case c : {Case{270, 180, -270, -180, -4320, -2880},  // right half-disc, over the right
                         Case{160, 220, -160, -220, -2560, -3520},  // pump scale, over the top
                         Case{0, 0, 0, 0, 0, 0}, Case{-45, 90, 45, -90, 720, -1440},
                         Case{407.5, -0.5, -407.5, 0.5, -6520, 8}}) {
        SCOPED_TRACE(testing::Message() << c.start << " sweep " << c.sweep);
        const PainterArc arc = ToPainterArc(c.start, c.sweep);
        EXPECT_DOUBLE_EQ(arc.startDegrees, c.qtStart);
        EXPECT_DOUBLE_EQ(arc.sweepDegrees, c.qtSweep);
        EXPECT_EQ(arc.start16, c.start16);
        EXPECT_EQ(arc.sweep16, c.sweep16);
    }
}

TEST(DashboardGeometry, PumpNeedleTurnsFiveAndAHalfDegreesPerMpaPastTheScale)
{
    struct Case {
        float pressure;
        double angle;
    };
    // The angle is 160 + 5.5 * pressure, as 40 MPa cover the 220 degree scale: 10 MPa give 215 and
    // 40 give 380. Above 40 the needle goes on turning, while a negative pressure and NaN both
    // rest at the start of the scale, 160.
    for (const Case c : {Case{0, 160}, Case{-1, 160}, Case{10, 215}, Case{20, 270}, Case{40, 380},
                         Case{45, 407.5}, Case{std::numeric_limits<float>::quiet_NaN(), 160}}) {
        SCOPED_TRACE(c.pressure);
        EXPECT_DOUBLE_EQ(PumpNeedleAngle(c.pressure), c.angle);
    }
    // 45 MPa: 27.5 degrees beyond the 40 mark at 20 degrees.
    EXPECT_DOUBLE_EQ(PumpNeedleAngle(45) - 360 - 20, 27.5);
    // 20 MPa points straight up.
    const Needle up = PumpNeedle(250, 510, 80, 20);
    // The tip's height is 510 - 80 = 430. Its x falls just short of 250, and truncation makes that
    // 249.
    EXPECT_EQ(up[0], (DialPixel{249, 430}));  // cos 270 degrees is a hair below zero
}

// The two dials turn in opposite senses and start at opposite ends: inclination runs from down
// through right to up, azimuth from up through right to down and left. Entry 0 of a needle is the
// tip, entries 1 to 3 are its base.
TEST(DashboardGeometry, NeedlesPointWhereTheDialsSay)
{
    struct Case {
        const char* name;
        Needle needle;
        DialPixel tip;
    };
    const double c = 100;
    for (const Case& k : {
             Case{"inclination 0 down", InclinationNeedle(c, c, 50, 0), {100, 150}},
             Case{"inclination -1 as 0", InclinationNeedle(c, c, 50, -1), {100, 150}},
             Case{"inclination 90 right", InclinationNeedle(c, c, 50, 90), {150, 100}},
             Case{"inclination 180 up", InclinationNeedle(c, c, 50, 180), {100, 50}},
             Case{"azimuth 0 up", AzimuthNeedle(c, c, 50, 0), {100, 50}},
             Case{"azimuth 90 right", AzimuthNeedle(c, c, 50, 90), {150, 100}},
             Case{"azimuth 180 down", AzimuthNeedle(c, c, 50, 180), {100, 150}},
             Case{"azimuth 270 left", AzimuthNeedle(c, c, 50, 270), {50, 100}},
         }) {
        SCOPED_TRACE(k.name);
        // One pixel of slack is needed because a coordinate a hair below a whole number is
        // truncated to the pixel before it.
        EXPECT_NEAR(k.needle[0].x, k.tip.x, 1);
        EXPECT_NEAR(k.needle[0].y, k.tip.y, 1);
        // The base points sit 3 pixels around the centre.
        for (std::size_t i = 1; i < 4; ++i) {
            EXPECT_LE(std::abs(k.needle[i].x - 100), 3);
            EXPECT_LE(std::abs(k.needle[i].y - 100), 3);
        }
    }
    // Inclination 0: base points left, up and right of the centre, in that order.
    const Needle n = InclinationNeedle(100, 100, 50, 0);
    // The first and last base points are 100 - 3 and 100 + 3. Their order matters to whoever draws
    // the needle as an outline.
    EXPECT_EQ(n[1], (DialPixel{97, 100}));
    EXPECT_EQ(n[3], (DialPixel{103, 100}));
}

// The toolface history is a ring of five entries. The index starts at -1 for an empty ring, so the
// first advance lands on 0, and 4 wraps back to 0.
TEST(DashboardGeometry, ToolfaceRingAdvancesAndShowsTheNewestInnermost)
{
    EXPECT_EQ(NextToolfaceIndex(-1), 0);
    EXPECT_EQ(NextToolfaceIndex(3), 4);
    EXPECT_EQ(NextToolfaceIndex(4), 0);
    // Newest at 2: k = 4 is entry 2, k = 0 the oldest, entry 3.
    EXPECT_EQ(ToolfaceRingEntry(2, 4), 2);
    // The entry for k is (newest + k + 1) modulo 5. Newest 2 with k = 0 gives 3, and newest 4 with
    // k = 3 gives 8 modulo 5 = 3.
    EXPECT_EQ(ToolfaceRingEntry(2, 0), 3);
    EXPECT_EQ(ToolfaceRingEntry(4, 3), 3);
    EXPECT_EQ(ToolfaceRingWidth(400), 22);
    EXPECT_EQ(ToolfaceRingWidth(300), 16);

    struct Case {
        int k;
        bool gravity;
        std::array<int, 3> rgb;
    };
    // The newest wedge, k = 4, has the pure colour, red for gravity and blue otherwise. Each step
    // back in age adds 30 to the two other channels, so k = 2 has 2 * 30 = 60 and k = 0 has 120.
    for (const Case c : {Case{4, true, {255, 0, 0}}, Case{4, false, {0, 0, 255}}, Case{3, true, {255, 30, 30}},
                         Case{2, false, {60, 60, 255}}, Case{1, true, {255, 90, 90}}, Case{0, false, {120, 120, 255}}}) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(ToolfaceWedgeColor(c.k, c.gravity), c.rgb);
    }
}

TEST(DashboardGeometry, Texts)
{
    // The two settings differ in the correction switches alone, so a text showing dashes for the
    // second one must come from the switch and not from a missing angle.
    CorrectionSettings on;
    // The sum 350 + 20 = 370 passes a full turn on purpose; the system error has to read 10.0.
    on.imo = 350;
    on.dao = 20;
    on.emv = -2.5f;
    on.toolfaceCorrection = 1;
    on.azimuthDeclination = 1;
    CorrectionSettings off = on;
    off.toolfaceCorrection = 0;
    off.azimuthDeclination = 0;

    struct Case {
        std::string text, expected;
    };
    // Inclination and azimuth show just their caption at 0, but a pump pressure of 0 is a real
    // reading and is printed. Numbers are padded to a fixed width, five characters for the angles
    // and three for the scale labels, so 5.5 gets a leading space.
    for (const Case& c : {
             Case{InclinationCaption(30), "井斜:30.00"},
             Case{InclinationCaption(5.5f), "井斜: 5.50"},
             Case{InclinationCaption(0), "井斜"},  // 0 counts as no value
             Case{InclinationCaption(-1), "井斜"},
             Case{AzimuthCaption(45), "方位: 45.0"},
             Case{AzimuthCaption(370), "方位: 10.0"},
             Case{AzimuthCaption(0), "方位"},
             Case{AzimuthCaption(-1), "方位"},
             Case{PumpCaption(0), "泵压0.00"},
             Case{PumpCaption(12.5f), "泵压12.50"},
             Case{PumpCaption(-1), "泵压"},
             Case{PumpCaption(std::numeric_limits<float>::quiet_NaN()), "泵压"},
             Case{SystemErrorText(on), "系统误差: 10.0°"},
             Case{DeclinationText(on), "东磁偏角: -2.5°"},
             Case{SystemErrorText(off), "系统误差:--"},
             Case{DeclinationText(off), "东磁偏角:--"},
             Case{ToolfaceKindText(true), "重力工具面"},
             Case{ToolfaceKindText(false), "磁性工具面"},
             Case{ToolfaceEmptyText(), "工具面"},
             Case{ToolfaceValueText(90), "90.0"},
             Case{ScaleLabel(0), "  0"},
             Case{ScaleLabel(270), "270"},
         }) {
        EXPECT_EQ(c.text, c.expected);
    }
}

}  // namespace
