// The survey computation from a calibration block in the alternative format, the stored angles
// and the minimum-curvature steps.

#include "core/survey/survey_computation.h"

#include "survey_computation_fixture.h"

using namespace surveycomputationtest;

namespace {

// ---------------------------------------------------------------------------------------------
// Alternative format

CalibrationCoefficients PlainCoefficients()
{
    CalibrationCoefficients k;
    // Even polynomials are upper bounds and odd ones lower. With only the constant term set,
    // temperature has no effect and a raw count normalises to raw / 4500.
    for (std::size_t p = 0; p < 6; ++p) {
        const double bound = p % 2 == 0 ? 4500.0 : -4500.0;
        k.gPolynomials[p][6] = bound;
        k.mPolynomials[p][6] = bound;
    }
    // Identity matrices leave the normalised readings as they are, apart from the reversed signs
    // of magnetometer x and z.
    k.gMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    k.mMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Makes the high-inclination formula plain acos(gz). The low formula's coefficients keep their
    // defaults.
    k.high = {0, 0, 1, 0, 0};
    return k;
}

// Raw readings of a tool tilted by the given angle in a field of 1 g. The cross-axis part is split
// equally between x and y, hence the division by sqrt(2): 30 degrees gives 1591, 1591 and 3897
// counts. The magnetometer gets a plain 4500 on x, because a survey without any field is refused.
std::array<float, 6> AtInclination(double degrees)
{
    const double r = degrees * 3.141592653589793 / 180.0;
    const float cross = static_cast<float>(std::round(4500.0 * std::sin(r) / std::sqrt(2.0)));
    return {cross, cross, static_cast<float>(std::round(4500.0 * std::cos(r))), 4500, 0, 0};
}

TEST(ComputeSurveyFromBlock, KnownToolAtAnyToolface)
{
    SurveyRecord r = RawRecord(kToolAlternative);
    ASSERT_TRUE(ComputeSurveyFromBlock(r, PlainCoefficients()));
    // The readings are whole counts, so the angles miss the ideal 30, 120 and 60 by about a
    // hundredth of a degree; the tolerance covers that.
    EXPECT_NEAR(r.inclination, 30.00, kAngleTolerance);
    EXPECT_NEAR(r.azimuth, 120.01, kAngleTolerance);
    EXPECT_NEAR(r.dip, 59.99, kAngleTolerance);
    EXPECT_NEAR(r.gt, 1.000, 0.001);
    EXPECT_NEAR(r.mt, 1.000, 0.001);
    // Magnetometer x and z enter reversed.
    EXPECT_FLOAT_EQ(r.corrected[3], -3445.0f / 4500);
    EXPECT_FLOAT_EQ(r.corrected[5], 2812.0f / 4500);

    // Eleven turns from 30 to 330 degrees. Inclination and azimuth describe the hole and not the
    // tool's rotation in it, so they have to stay put.
    for (int step = 1; step < 12; ++step) {
        SCOPED_TRACE(30 * step);
        // The last argument tells Rotated that magnetometer x is read reversed. Its sign is put
        // back for the rotation and reversed again afterwards; without that the field would turn
        // against gravity and the azimuth would drift.
        SurveyRecord turned = RawRecord(Rotated(kToolAlternative, 30.0 * step, true));
        ASSERT_TRUE(ComputeSurveyFromBlock(turned, PlainCoefficients()));
        EXPECT_NEAR(turned.inclination, r.inclination, kAngleTolerance);
        EXPECT_NEAR(turned.azimuth, r.azimuth, kAngleTolerance);
    }
}

// Gives each of the six channels bounds of its own, +-1000 to +-6000, and feeds it half of its
// bound. A channel that took another one's polynomials would miss 0.5: raw 2000 against bounds of
// +-1000, for example, gives 2.
TEST(ComputeSurveyFromBlock, ChannelPolynomialsComeFromTheirOwnHalves)
{
    CalibrationCoefficients k = PlainCoefficients();
    for (std::size_t c = 0; c < 3; ++c) {
        k.gPolynomials[2 * c][6] = 1000.0 * (c + 1);
        k.gPolynomials[2 * c + 1][6] = -1000.0 * (c + 1);
        k.mPolynomials[2 * c][6] = 1000.0 * (c + 4);
        k.mPolynomials[2 * c + 1][6] = -1000.0 * (c + 4);
    }
    SurveyRecord r = RawRecord({500, 1000, 1500, 2000, 2500, 3000});
    ASSERT_TRUE(ComputeSurveyFromBlock(r, k));
    // Magnetometer x and z come out negative because they enter reversed. The values are exact in
    // binary, so the comparison needs no tolerance.
    const std::array<float, 6> expected = {0.5f, 0.5f, 0.5f, -0.5f, 0.5f, -0.5f};
    EXPECT_EQ(r.corrected, expected);
}

// The selector compares squares: the high-inclination formula takes over near 55.7 degrees.
// With H = (0, 0, 1, -0.5, 0) it reads acos(gz - 0.5), which tells the two formulas apart.
TEST(ComputeSurveyFromBlock, InclinationFormulaSelection)
{
    CalibrationCoefficients k = PlainCoefficients();
    k.high = {0, 0, 1, -0.5, 0};
    struct Case {
        std::array<float, 6> raw;
        double inclination;
    };
    // At 30 degrees the high formula would give acos(0.866 - 0.5), about 68.5, so a result of 30
    // proves the low one ran. At 56.5 degrees gz is 2484 / 4500 = 0.552, and acos(0.052) is about
    // 87.0. In the last case gz is 0.4 / 4500, about 0.00009.
    const Case cases[] = {
        {AtInclination(30), 30.0},                                   // low formula
        {AtInclination(55), 55.0},                                   // still low
        {AtInclination(56.5), std::acos(std::round(4500 * std::cos(56.5 * 3.141592653589793 / 180)) / 4500 - 0.5) *
                                  57.29577951308232},                // high, not 56.5
        {{3182, 3182, 0.4f, 4500, 0, 0}, 120.0},                     // |gz| < 0.0001: acos(-0.5)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inclination);
        SurveyRecord r = RawRecord(c.raw);
        ASSERT_TRUE(ComputeSurveyFromBlock(r, k));
        EXPECT_NEAR(r.inclination, c.inclination, kAngleTolerance);
    }

    // Low formula whose z comes out 0 (L4 = 1, gx = gz): exactly 90.
    k.low = {0, 0, 0, 0, 1, 0};
    // gx = gz = 0.5 is a tilt of 45 degrees, below the switch, so the low formula is the one that
    // runs.
    SurveyRecord flat = RawRecord({2250, 0, 2250, 4500, 0, 0});
    ASSERT_TRUE(ComputeSurveyFromBlock(flat, k));
    EXPECT_EQ(flat.inclination, 90.0f);
}

TEST(ComputeSurveyFromBlock, ToolfacesAndAzimuthWrap)
{
    struct Case {
        std::array<float, 6> raw;  // G then raw M (x and z reversed on entry)
        double gravityToolface;
        double magneticToolface;
    };
    // The gravity toolfaces follow atan2(Gy, -Gx), with negative results raised by 360: Gx = Gy =
    // -0.707 gives -45 and so 315. The magnetic ones run the other way round: My = 1 alone gives
    // 270, not 90. The count 3182 is 4500 / sqrt(2), rounded.
    const Case cases[] = {
        {{4500, 0, 0, -4500, 0, 0}, 180.0, 360.0},  // Mx > 0, My = 0 gives 360
        {{0, 4500, 0, 0, 4500, 0}, 90.0, 270.0},
        {{-4500, 0, 0, 4500, 0, 0}, 0.0, 180.0},
        {{-3182, -3182, 0, 3182, -3182, 0}, 315.0, 135.0},
        {{3182, -3182, 0, -3182, -3182, 0}, 225.0, 45.0},
    };
    for (const Case& c : cases) {
        SurveyRecord r = RawRecord(c.raw);
        ASSERT_TRUE(ComputeSurveyFromBlock(r, PlainCoefficients()));
        // Much tighter than kAngleTolerance, because the two readings are equal in size or one is
        // 0, so rounding to whole counts does not change their ratio.
        EXPECT_NEAR(r.gravityToolface, c.gravityToolface, 1e-4) << c.raw[0] << "," << c.raw[1];
        EXPECT_NEAR(r.magneticToolface, c.magneticToolface, 1e-4) << c.raw[3] << "," << c.raw[4];
    }

    // Field and gravity in one vertical plane towards north: atan2 gives 0, so 360, shown as 0.
    SurveyRecord north = RawRecord({0, 2250, 3897, 0, -1000, -3000});
    ASSERT_TRUE(ComputeSurveyFromBlock(north, PlainCoefficients()));
    // Unlike the magnetic toolface, which keeps 360 in the first case above, an azimuth of 360 is
    // stored as 0.
    EXPECT_EQ(north.azimuth, 0.0f);
}

TEST(ComputeSurveyFromBlock, SingularOrBadCoefficientsReportFailure)
{
    CalibrationCoefficients singularG = PlainCoefficients();
    // The second row is twice the first, so the determinant is 0. Corrected readings come from
    // undoing the matrix, as the divisions by 1e8 in SurveyStoredAngles show, and a singular one
    // cannot be undone.
    singularG.gMatrix = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    CalibrationCoefficients singularM = PlainCoefficients();
    singularM.mMatrix.fill(0);
    CalibrationCoefficients equalBounds = PlainCoefficients();
    // The last magnetometer channel's lower bound now equals its upper one, which leaves a span of
    // 0 to divide by.
    equalBounds.mPolynomials[5][6] = 4500;
    CalibrationCoefficients nanHigh = PlainCoefficients();
    // Matters only when the high formula is chosen, so its case below uses a horizontal tool, with
    // gz = 0.
    nanHigh.high[3] = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        const char* name;
        CalibrationCoefficients coefficients;
        std::array<float, 6> raw;
    };
    const Case cases[] = {
        {"singular g", singularG, kToolAlternative},
        {"singular m", singularM, kToolAlternative},
        {"equal bounds", equalBounds, kToolAlternative},
        {"NaN coefficient on the high formula", nanHigh, {3182, 3182, 0, 4500, 0, 0}},
        {"no field", PlainCoefficients(), {0, 0, 4500, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An unusual temperature, to show below that a failure leaves the inputs alone.
        SurveyRecord r = RawRecord(c.raw, -5.5f);
        EXPECT_FALSE(ComputeSurveyFromBlock(r, c.coefficients));
        EXPECT_TRUE(AllFinite(r));
        // RawRecord fills the computed fields with 77. A failed computation has to clear them all,
        // so that no stale angle passes for a result.
        EXPECT_TRUE(AllComputedFieldsZero(r));
        EXPECT_EQ(r.raw, c.raw);
        EXPECT_EQ(r.temperature, -5.5f);
    }
}

// ---------------------------------------------------------------------------------------------
// Stored angles of both formats

// Corrected readings set exactly: raw readings of 0 normalise to 0, so the offsets are the result.
ProbeCalibration CorrectedAs(std::array<double, 3> g, std::array<double, 3> m)
{
    ProbeCalibration cal;
    cal.gOffset = g;
    cal.mOffset = m;
    return cal;
}

// Angles that come out a hair under 360 round to 360.0f as floats; -0 appears when atan2 meets a
// zero of negative sign; in a vertical hole the azimuth's atan2 sees two zeros signed by the
// axial field.
TEST(SurveyStoredAngles, WrapSignAndVerticalHole)
{
    // The large divisor leaves a component of 1e-8, an angle of about 5.7e-7 degrees. Floats near
    // 360 lie about 3e-5 apart, so 360 minus that angle rounds to 360.0f exactly.
    CalibrationCoefficients smallMx = PlainCoefficients();
    smallMx.mMatrix[0] = 1e8;  // corrected Mx = -nMx / 1e8
    CalibrationCoefficients smallGy = PlainCoefficients();
    smallGy.gMatrix[4] = 1e8;  // corrected Gy = nGy / 1e8
    // Left empty: marks an angle that a case does not check.
    const std::optional<float> any;

    struct Case {
        const char* name;
        // Its presence selects the computation; when it is set, the coefficients below are not
        // used.
        std::optional<ProbeCalibration> defaultFormat;  // else the alternative format
        CalibrationCoefficients coefficients;
        std::array<float, 6> raw;
        std::optional<float> azimuth, gravityToolface, magneticToolface;
    };
    // The vertical cases flip the signs of the axial field and of x, and expect azimuth 0 each
    // time. The horizontal case is their counterpart: its 180 is a real direction and has to
    // survive whatever brings the vertical ones to 0.
    const Case cases[] = {
        // Default format.
        {"azimuth just under 360", CorrectedAs({0, 1, 0}, {1e-8, 0, 1}), {}, {}, 0.0f, any, any},
        {"gravity toolface just under 360", CorrectedAs({1, 1e-8, 0}, {0, 0, 1}), {}, {}, any, 0.0f, any},
        {"magnetic toolface just under 360", CorrectedAs({0, 0, 1}, {-1, -1e-8, 0}), {}, {}, any, any, 0.0f},
        {"gravity toolface of -0", ProbeCalibration{}, {}, {4500, 0, 0, 0, 0, 4500}, any, 0.0f, any},
        {"vertical, field down", ProbeCalibration{}, {}, {0, 0, 4500, 4500, 0, 2250}, 0.0f, any, any},
        {"vertical, field up", ProbeCalibration{}, {}, {0, 0, 4500, 4500, 0, -2250}, 0.0f, any, any},
        {"vertical, field up, reversed x", ProbeCalibration{}, {}, {0, 0, 4500, -4500, 3000, -2250}, 0.0f, any,
         any},
        {"vertical, hanging upside down", ProbeCalibration{}, {}, {0, 0, -4500, 4500, 0, -2250}, 0.0f, any, any},
        {"horizontal, field up: azimuth 180 stays", ProbeCalibration{}, {}, {0, 4500, 0, 0, 0, -4500}, 180.0f,
         any, any},
        // Alternative format (magnetometer x and z enter reversed).
        {"alternative azimuth just under 360", {}, smallMx, {0, 4500, 0, -4500, 0, -4500}, 0.0f, any, any},
        {"alternative gravity toolface just under 360", {}, smallGy, {-4500, -4500, 0, 0, 0, -4500}, any, 0.0f,
         any},
        {"alternative vertical, field down", {}, PlainCoefficients(), {0, 0, 4500, 4500, 0, -2250}, 0.0f, any, any},
        {"alternative vertical, field up", {}, PlainCoefficients(), {0, 0, 4500, 4500, 0, 2250}, 0.0f, any, any},
        {"alternative vertical, field up, reversed x", {}, PlainCoefficients(), {0, 0, 4500, -4500, 3000, 2250},
         0.0f, any, any},
        // A field along +x is the alternative magnetic toolface's own 360.
        {"alternative magnetic toolface 360", {}, PlainCoefficients(), {0, 0, 4500, -4500, 0, 0}, any, any, 360.0f},
    };
    const auto expectStored = [](const char* field, float stored, std::optional<float> expected) {
        if (!expected) return;
        EXPECT_EQ(stored, *expected) << field;
        // -0.0f compares equal to 0.0f, so only the sign bit reveals it.
        EXPECT_FALSE(std::signbit(stored)) << field;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurveyRecord r = RawRecord(c.raw);
        ASSERT_TRUE(c.defaultFormat ? ComputeSurvey(*c.defaultFormat, r) : ComputeSurveyFromBlock(r, c.coefficients));
        expectStored("azimuth", r.azimuth, c.azimuth);
        expectStored("gravity toolface", r.gravityToolface, c.gravityToolface);
        expectStored("magnetic toolface", r.magneticToolface, c.magneticToolface);
        // These two are kept in the half-open range from 0 to 360. The magnetic toolface is left
        // out, because the alternative format can store 360 for it.
        for (float angle : {r.azimuth, r.gravityToolface}) {
            EXPECT_GE(angle, 0.0f);
            EXPECT_LT(angle, 360.0f);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Minimum curvature

SurveyStation Station(float md, float inclination, float azimuth)
{
    SurveyStation s;
    s.md = md;
    s.inclination = inclination;
    s.azimuth = azimuth;
    return s;
}

TEST(MinimumCurvatureStep, Steps)
{
    struct Case {
        const char* name;
        SurveyStation from;
        SurveyStation to;
        double dEast, dNorth, dTvd;
        double tolerance;
    };
    // A start with totals of its own, to show that a step adds to them: east becomes 5 + 30 *
    // sin(20), about 15.26.
    SurveyStation offset = Station(200, 20, 90);
    offset.east = 5;
    offset.north = -3;
    offset.tvd = 190;
    // A quarter circle of length 100 has a radius of 100 / (pi / 2) = 63.66198, which is both the
    // northing and the depth gained. The vertical step is checked with tolerance 0: 35 - 10 is 25
    // exactly.
    const Case cases[] = {
        {"build to horizontal", Station(0, 0, 0), Station(100, 90, 0), 0.0, 63.66198, 63.66198, 1e-5},
        {"vertical", Station(10, 0, 0), Station(35, 0, 0), 0.0, 0.0, 25.0, 0.0},
        // Equal directions round the cosine sum to 1.0000000000000002; the step stays straight.
        {"same direction", Station(100, 1.4f, 0), Station(110, 1.4f, 0), 0.0, 0.24432, 9.99701, 1e-5},
        {"straight east", offset, Station(230, 20, 90), 30 * std::sin(20 * 3.141592653589793 / 180), 0.0,
         30 * std::cos(20 * 3.141592653589793 / 180), 1e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The step writes its results into the second station, so it works on a copy of the
        // constant case.
        SurveyStation to = c.to;
        SurveyStation& back = MinimumCurvatureStep(c.from, to);
        // The return value is the caller's own station and not a copy.
        EXPECT_EQ(&back, &to);
        EXPECT_NEAR(to.dEast, c.dEast, c.tolerance);
        EXPECT_NEAR(to.dNorth, c.dNorth, c.tolerance);
        EXPECT_NEAR(to.dTvd, c.dTvd, c.tolerance);
        EXPECT_NEAR(to.east, c.from.east + c.dEast, c.tolerance + 1e-5);
        EXPECT_NEAR(to.north, c.from.north + c.dNorth, c.tolerance + 1e-5);
        EXPECT_NEAR(to.tvd, c.from.tvd + c.dTvd, c.tolerance + 1e-4);
        // An acos of a sum just above 1 would be NaN, and it would spread into all three
        // components.
        EXPECT_FALSE(std::isnan(to.dEast) || std::isnan(to.dNorth) || std::isnan(to.dTvd));
        // Depth, angles and time are inputs of the step and have to come through unchanged.
        EXPECT_EQ(to.md, c.to.md);
        EXPECT_EQ(to.inclination, c.to.inclination);
        EXPECT_EQ(to.time, c.to.time);
    }
}

// A published regression case: five stations building from 10 to 90 degrees at azimuth 45.
TEST(MinimumCurvatureStep, BuildSectionAccumulates)
{
    const float md[] = {10, 20, 30, 40, 50};
    const float inclination[] = {10, 35, 55, 75, 90};
    SurveyStation previous = Station(md[0], inclination[0], 45);
    // The first station is only the starting point, so five stations make four steps.
    for (std::size_t i = 1; i < 5; ++i) {
        SurveyStation next = Station(md[i], inclination[i], 45);
        MinimumCurvatureStep(previous, next);
        // Carries the totals forward; each step adds to those of the station before it.
        previous = next;
    }
    EXPECT_NEAR(previous.tvd, 21.70720, 1e-5);
    // At azimuth 45 sine and cosine are equal, so north and east have to agree.
    EXPECT_NEAR(previous.north, 21.02587, 1e-5);
    EXPECT_NEAR(previous.east, 21.02587, 1e-5);
}

}  // namespace
