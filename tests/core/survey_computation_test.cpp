// The survey computation: record layouts, the normalisation polynomials and the survey from a
// calibration.

#include "core/survey/survey_computation.h"

#include "survey_computation_fixture.h"

using namespace surveycomputationtest;

namespace {

// ---------------------------------------------------------------------------------------------
// Layouts

TEST(SurveyLayouts, ProbeCalibrationDefaultsAndFieldPositions)
{
    std::array<uint8_t, ProbeCalibration::kSize> bytes{};
    WriteProbeCalibration(ProbeCalibration{}, bytes.data());
    // Identity matrices, zero offsets, constant terms +4500 (upper) and -4500 (lower).
    const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    // The bytes are little-endian, so the sign sits in the last one and the two constants differ
    // only there, 0x40 against 0xC0.
    const uint8_t plus4500[8] = {0, 0, 0, 0, 0, 0x94, 0xB1, 0x40};
    const uint8_t minus4500[8] = {0, 0, 0, 0, 0, 0x94, 0xB1, 0xC0};
    for (std::size_t d = 0; d < 114; ++d) {
        SCOPED_TRACE(d);
        const uint8_t* at = &bytes[8 * d];
        // The diagonals of the two 3x3 matrices, which start at doubles 0 and 15.
        if (d == 0 || d == 4 || d == 8 || d == 15 || d == 19 || d == 23) {
            // Compared as bytes, because the layout itself is under test and not just the value.
            EXPECT_EQ(std::memcmp(at, one, 8), 0);
        } else if (d >= 30 && (d - 30) % 7 == 6) {
            // Twelve polynomials of seven doubles start at 30, upper and lower in turn, each with
            // its constant term last. Double 36 ends the first upper one; for 43, (43 - 30) / 7 =
            // 1 is odd, so it ends a lower one.
            const bool upper = ((d - 30) / 7) % 2 == 0;
            EXPECT_EQ(std::memcmp(at, upper ? plus4500 : minus4500, 8), 0);
        } else {
            EXPECT_EQ(DoubleAt(bytes.data(), d), 0.0);
            // -0.0 also equals 0.0, so the byte that holds the sign is checked as well.
            EXPECT_EQ(at[7], 0) << "negative zero";
        }
    }

    // A block whose double i holds i: fields sit where the block puts them, and the 912 bytes
    // come back byte-exact.
    const std::vector<uint8_t> block = DoublesIndexedBy(128);
    const ProbeCalibration c = ReadProbeCalibration(block.data());
    EXPECT_EQ(c.gMatrix[0], 0);
    EXPECT_EQ(c.gMatrix[5], 5);
    EXPECT_EQ(c.gOffset[2], 11);
    EXPECT_EQ(c.mMatrix[0], 15);
    EXPECT_EQ(c.mOffset[0], 24);
    // A channel's pair takes 14 doubles: Upper(c) starts at 30 + 14c and Lower(c) at 37 + 14c. For
    // channel 5 that is 100 and 107, so Lower(5)[6] is double 113, the last of the 114.
    EXPECT_EQ(c.Upper(0)[0], 30);
    EXPECT_EQ(c.Lower(0)[6], 43);
    EXPECT_EQ(c.Upper(5)[0], 100);
    EXPECT_EQ(c.Lower(5)[6], 113);
    std::array<uint8_t, ProbeCalibration::kSize> back{};
    WriteProbeCalibration(c, back.data());
    EXPECT_EQ(std::memcmp(back.data(), block.data(), back.size()), 0);
}

// Each double of the block holds its own index, so after parsing and writing back, a value tells
// which place in the block it came from.
TEST(SurveyLayouts, CalibrationBlockLandsInTheAlternativeStructure)
{
    const std::vector<uint8_t> block = DoublesIndexedBy(128);
    CalibrationCoefficients c;
    ParseCalibrationBlock(c, block.data());
    std::array<uint8_t, CalibrationCoefficients::kSize> bytes{};
    WriteCalibrationCoefficients(c, bytes.data());

    // The mapping uses doubles 0 to 121 once each; the last six of the 128 do not appear in the
    // structure.
    for (std::size_t j = 0; j < 122; ++j) {
        // G polynomials stay; M polynomials come from 80-121; everything after 84 from 42 on.
        const double from = j < 42 ? j : j < 84 ? j + 38 : j - 42;
        EXPECT_EQ(DoubleAt(bytes.data(), j), from) << "structure double " << j;
    }
    // Fixed numbers beside the formula above, so that a mistake in the formula can't hide one in
    // the parser.
    EXPECT_EQ(DoubleAt(bytes.data(), 42), 80);
    EXPECT_EQ(DoubleAt(bytes.data(), 84), 42);
    EXPECT_EQ(DoubleAt(bytes.data(), 104), 62);
    EXPECT_EQ(DoubleAt(bytes.data(), 113), 71);
    // In the block, the high coefficients start at 42, the low ones end at 52 and the M matrix
    // ends at 79, just before the M polynomials.
    EXPECT_EQ(c.high[0], 42);
    EXPECT_EQ(c.low[5], 52);
    EXPECT_EQ(c.mMatrix[8], 79);

    EXPECT_EQ(ReadCalibrationCoefficients(bytes.data()), c);
}

TEST(SurveyLayouts, SurveyRecordGoldenBytes)
{
    SurveyRecord r;
    r.inclination = 1;
    r.azimuth = 2;
    r.temperature = 3;
    r.gravityToolface = 4;
    r.magneticToolface = 5;
    r.dip = 6;
    r.gt = 7;
    r.mt = 8;
    for (std::size_t i = 0; i < 6; ++i) {
        // Together with the fields above this numbers the floats 1 to 20 in storage order, so a
        // swapped pair shows up as a wrong number.
        r.corrected[i] = static_cast<float>(9 + i);
        r.raw[i] = static_cast<float>(15 + i);
    }
    // Replaces the 20 in the last float, which is why the loop below stops after 19 and this one
    // is checked by its bytes.
    r.raw[5] = -32768.0f;
    std::array<uint8_t, SurveyRecord::kSize> bytes{};
    WriteSurveyRecord(r, bytes.data());
    for (std::size_t i = 0; i < 19; ++i) {
        float v;
        std::memcpy(&v, &bytes[4 * i], 4);
        EXPECT_EQ(v, static_cast<float>(i + 1)) << "float " << i;
    }
    const uint8_t rawMz[4] = {0x00, 0x00, 0x00, 0xC7};  // -32768.0f at offset 76
    EXPECT_EQ(std::memcmp(&bytes[76], rawMz, 4), 0);
    const uint8_t temperature[4] = {0x00, 0x00, 0x40, 0x40};  // 3.0f at offset 8
    EXPECT_EQ(std::memcmp(&bytes[8], temperature, 4), 0);
    EXPECT_EQ(ReadSurveyRecord(bytes.data()), r);
}

// ---------------------------------------------------------------------------------------------
// Temperature normalisation

TEST(SurveyNormalisation, PolynomialsHighestPowerFirstAndBothFormsAgree)
{
    // U(10) = 1e-6 * 10^6 + 4500 = 4501, L(10) = 2 * 10 - 4500 = -4480.
    const TemperaturePolynomial upper = {1e-6, 0, 0, 0, 0, 0, 4500};
    const TemperaturePolynomial lower = {0, 0, 0, 0, 0, 2, -4500};
    // The reading is placed between the bounds as (2 raw - (U + L)) / (U - L): U + L is 4501 -
    // 4480 = 21 and U - L is 8981, so the result is 179 / 8981, about 0.0199.
    const double expected = (200.0 - 21.0) / 8981.0;
    EXPECT_NEAR(NormalizeSensor(100, 10, upper, lower), expected, 1e-15);
    // The same result from the other form, which takes the temperature first and the reading
    // second.
    EXPECT_NEAR(ApplyTemperatureCalibration(10, 100, upper, lower), expected, 1e-15);

    const ProbeCalibration defaults;
    // -32768 lies far outside the bounds and still gives about -7.28: the result is not limited to
    // the range from -1 to 1. The default polynomials are constant, so temperatures of 60 and -20
    // make no difference.
    for (double raw : {-32768.0, -4500.0, 0.0, 1234.0, 4500.0}) {
        EXPECT_DOUBLE_EQ(NormalizeSensor(raw, 60, defaults.Upper(0), defaults.Lower(0)), raw / 4500);
        EXPECT_DOUBLE_EQ(ApplyTemperatureCalibration(-20, raw, defaults.Upper(3), defaults.Lower(3)), raw / 4500);
    }
}

// ---------------------------------------------------------------------------------------------
// Default format

TEST(ComputeSurvey, UnitGravityAlongTheAxis)
{
    // Gravity lies wholly on z and the field on x, at right angles to it, which gives an
    // inclination and a dip of exactly 0.
    SurveyRecord r = RawRecord({0, 0, 4500, 4500, 0, 0});
    ASSERT_TRUE(ComputeSurvey(ProbeCalibration{}, r));
    EXPECT_EQ(r.corrected[0], 0);
    EXPECT_EQ(r.corrected[1], 0);
    EXPECT_EQ(r.corrected[2], 1);
    EXPECT_EQ(r.corrected[3], 1);
    EXPECT_EQ(r.inclination, 0);
    EXPECT_EQ(r.gravityToolface, 0);
    EXPECT_EQ(r.gt, 1);
    EXPECT_EQ(r.mt, 1);
    EXPECT_EQ(r.dip, 0);
    EXPECT_EQ(r.azimuth, 0);  // vertical hole
    EXPECT_EQ(r.temperature, 25.0f);
}

TEST(ComputeSurvey, KnownToolAtAnyToolface)
{
    SurveyRecord r = RawRecord(kToolDefault);
    ASSERT_TRUE(ComputeSurvey(ProbeCalibration{}, r));
    EXPECT_NEAR(r.inclination, 30.00, kAngleTolerance);
    EXPECT_NEAR(r.azimuth, 120.01, kAngleTolerance);
    EXPECT_NEAR(r.dip, 59.99, kAngleTolerance);
    EXPECT_NEAR(r.gt, 1.000, 0.001);
    EXPECT_NEAR(r.mt, 1.000, 0.001);
    // Equal cross-axis readings with Gx negative and Gy positive. The default format gives 225
    // here, from atan2(-Gy, Gx) = -135 raised by 360.
    EXPECT_NEAR(r.gravityToolface, 225.0, kAngleTolerance);

    // Beyond a turn of 225 degrees the expected toolface below goes negative: 225 - 240 = -15
    // while 345 is stored. std::remainder takes whole turns out of the difference, so the two
    // count as equal.
    for (int step = 1; step < 12; ++step) {
        const double turn = 30.0 * step;
        SCOPED_TRACE(turn);
        SurveyRecord turned = RawRecord(Rotated(kToolDefault, turn));
        ASSERT_TRUE(ComputeSurvey(ProbeCalibration{}, turned));
        EXPECT_NEAR(turned.inclination, r.inclination, kAngleTolerance);
        EXPECT_NEAR(turned.azimuth, r.azimuth, kAngleTolerance);
        EXPECT_NEAR(turned.dip, r.dip, kAngleTolerance);
        // Turning the sensor frame by +turn moves the toolface the other way.
        EXPECT_NEAR(std::remainder(turned.gravityToolface - (225.0 - turn), 360.0), 0.0, 0.05);
    }
}

TEST(ComputeSurvey, CalibrationMatrixOffsetAndChannelPolynomials)
{
    // Each channel c has its own bounds +-1000 (c + 1); raw 500 (c + 1) normalises to 0.5 only
    // when channel c takes polynomials 2c and 2c + 1.
    ProbeCalibration cal;
    for (int c = 0; c < 6; ++c) {
        cal.polynomials[2 * c][6] = 1000.0 * (c + 1);
        cal.polynomials[2 * c + 1][6] = -1000.0 * (c + 1);
    }
    cal.gMatrix = {1, 2, 0, 0, 1, 0, 0, 0, 1};  // row-major: Gx = nx + 2 ny
    cal.gOffset = {0.25, 0, 0};
    cal.mMatrix = {1, 0, 0, 0, 1, 0, 0, 0, -1};
    cal.mOffset = {0, 0.125, 0};
    SurveyRecord r = RawRecord({500, 1000, 1500, 2000, 2500, 3000});
    ASSERT_TRUE(ComputeSurvey(cal, r));
    // Gx = 0.5 + 2 * 0.5 + 0.25 = 1.75, My = 0.5 + 0.125 = 0.625, and Mz is negated by its matrix.
    // Read column by column, the G matrix would give 0.75 for Gx and 1.5 for Gy instead. The
    // values are exact in binary, so plain equality holds.
    const std::array<float, 6> expected = {1.75f, 0.5f, 0.5f, 0.5f, 0.625f, -0.5f};
    EXPECT_EQ(r.corrected, expected);
}

TEST(ComputeSurvey, ReadingsAboveOneGravityStayFinite)
{
    // |Gz| >= 0.7071068 with Gx^2 + Gy^2 > 1: the square root's argument is held at 0.
    SurveyRecord r = RawRecord({4500, 4500, 4500, 4500, 0, 0});
    ASSERT_TRUE(ComputeSurvey(ProbeCalibration{}, r));
    // With Gx = Gy = 1 the argument 1 - 2 is held at 0, and acos(0) is 90.
    EXPECT_EQ(r.inclination, 90.0f);
    EXPECT_TRUE(AllFinite(r));

    // The same with z pointing the other way, which has to end at 90 too.
    SurveyRecord down = RawRecord({4500, 4500, -4500, 4500, 0, 0});
    ASSERT_TRUE(ComputeSurvey(ProbeCalibration{}, down));
    EXPECT_EQ(down.inclination, 90.0f);

    SurveyRecord over = RawRecord({0, 0, 9000, 0, 4500, 0});  // |Gz| of 2 g
    ASSERT_TRUE(ComputeSurvey(ProbeCalibration{}, over));
    // acos(2) would be NaN. With nothing on the cross axes the hole is vertical, so 0 is expected.
    EXPECT_EQ(over.inclination, 0.0f);
    EXPECT_TRUE(AllFinite(over));
}

TEST(ComputeSurvey, DataThatCannotGiveAnAngleReportsFailure)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ProbeCalibration equalBounds;
    equalBounds.polynomials[7][6] = 4500;  // My's lower bound equals its upper one
    ProbeCalibration hugeMatrix;
    // Fits a double but not a float, so the corrected reading is finite until it has to be stored
    // in the record.
    hugeMatrix.gMatrix[0] = 1e300;

    struct Case {
        const char* name;
        ProbeCalibration calibration;
        std::array<float, 6> raw;
        float temperature;
    };
    // The NaN temperature has to fail even with constant polynomials, because 0 * NaN is still
    // NaN.
    const Case cases[] = {
        {"no gravity and no field", ProbeCalibration{}, {0, 0, 0, 0, 0, 0}, 25},
        {"no field", ProbeCalibration{}, {0, 0, 4500, 0, 0, 0}, 25},
        {"equal bounds", equalBounds, kToolDefault, 25},
        {"NaN reading", ProbeCalibration{}, {nan, 0, 4500, 4500, 0, 0}, 25},
        {"infinite reading", ProbeCalibration{}, {0, inf, 4500, 4500, 0, 0}, 25},
        {"NaN temperature", ProbeCalibration{}, kToolDefault, nan},
        {"beyond float range", hugeMatrix, kToolDefault, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurveyRecord r = RawRecord(c.raw, c.temperature);
        EXPECT_FALSE(ComputeSurvey(c.calibration, r));
        // The record starts with 77 in its computed fields, so zeros prove that the failure path
        // cleared them.
        EXPECT_TRUE(AllComputedFieldsZero(r));
        // Compared as bytes, because a NaN input is not equal to itself and == would fail on an
        // untouched record.
        EXPECT_EQ(std::memcmp(r.raw.data(), c.raw.data(), sizeof c.raw), 0);
        EXPECT_EQ(std::memcmp(&r.temperature, &c.temperature, sizeof(float)), 0);
    }
}

}  // namespace
