/*
 * Pins down the small shared helpers: hex text, checksums, BCD, rounding, dates, angles, powers
 * and the least-squares solver. Most tests run a table of inputs and exact results through one
 * function, with the edge cases beside the ordinary ones. The solver tests instead compare against
 * equations worked out independently, and also fix what happens to the arguments: LeastSquares
 * leaves its inputs unchanged, while SolveGauss overwrites its matrix.
 */
#include "shared/utilities.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Wraps HexTextToBytes with an output buffer that has four guard bytes after the permitted room,
// so a write just past the end shows up as a changed 0xEE.
std::vector<uint8_t> Hex(std::u16string_view text, std::size_t room = 64)
{
    std::vector<uint8_t> out(room + 4, 0xEE);  // guard bytes after the room
    const std::size_t n = HexTextToBytes(text, out.data(), room);
    for (std::size_t i = room; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the room";
    // The returned count decides the result's length, so a wrong count fails the comparison even
    // when the bytes are right.
    out.resize(n);
    return out;
}

}  // namespace

TEST(HexTextToBytes, Cases)
{
    // Decoding stops at the first pair that is not two hex digits and keeps what came before: "12
    // G4 56" gives only 0x12, and the valid 56 is not reached.
    const struct {
        std::u16string text;
        std::vector<uint8_t> expected;
    } cases[] = {
        {u"FF FF FF FF FF FF E0 00 04 00 E4", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0xE4}},
        {u"", {}},
        {u"    ", {}},
        {u"7", {}},
        {u"0a1B", {0x0A, 0x1B}},
        {u"12 G4 56", {0x12}},
        {u"12 345", {0x12, 0x34}},          // the lone final digit is ignored
        {u"  ab  cd", {0xAB, 0xCD}},
        {u"1 2", {}},                        // a blank inside a pair is not a digit
        {u"12\t34", {0x12}},                 // only the blank is skipped
        {u"\uFF11\uFF12", {}},               // full-width digits are not hex digits
        {u"A1\u0130" "1", {0xA1}},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(c.text), c.expected);
}

TEST(HexTextToBytes, StopsWhenTheRoomIsFull)
{
    EXPECT_EQ(Hex(u"11 22 33", 2), (std::vector<uint8_t>{0x11, 0x22}));
    EXPECT_EQ(Hex(u"11 22 33", 0), std::vector<uint8_t>{});
    // With no room the output pointer is not needed, so null is allowed here.
    EXPECT_EQ(HexTextToBytes(u"11", nullptr, 0), 0u);
    std::u16string longText;
    for (int i = 0; i < 100; ++i) longText += u"AB ";
    EXPECT_EQ(Hex(longText, 64).size(), 64u);
}

TEST(XorChecksum, Cases)
{
    const uint8_t probe[] = {0x41, 0x46, 0x00, 0x00};
    // 0x41 ^ 0x46 is 0x07, and the two zero bytes change nothing.
    EXPECT_EQ(XorChecksum(probe, 4), 0x07);
    const uint8_t single[] = {0x9C};
    EXPECT_EQ(XorChecksum(single, 1), 0x9C);
    const uint8_t connect[] = {0xE0, 0x00, 0x04, 0x00};
    EXPECT_EQ(XorChecksum(connect, 4), 0xE4);
    const uint8_t lwd[] = {0x01, 0x46, 0xD1, 0x00};
    EXPECT_EQ(XorChecksum(lwd, 4), 0x96);
}

TEST(Bcd, Cases)
{
    const struct {
        int bcd;
        int value;
    } toInt[] = {{0x59, 59}, {0x00, 0}, {0x99, 99}, {0x5A, 60}, {0x2024, 2024}, {0xFF, 165}};
    // Each nibble counts as a decimal digit even above 9: 0x5A is 5 * 10 + 10 = 60 and 0xFF is 15
    // * 10 + 15 = 165.
    for (const auto& c : toInt) EXPECT_EQ(BcdToInt(c.bcd), c.value) << std::hex << c.bcd;

    const struct {
        int value;
        int bcd;
    } toBcd[] = {{59, 0x59}, {2024, 0x2024}, {0, 0}, {99, 0x99}, {7, 0x07}, {-5, 0}};
    // Negative values have no BCD form here and give 0.
    for (const auto& c : toBcd) EXPECT_EQ(IntToBcd(c.value), c.bcd) << c.value;

    for (int v = 0; v < 10000; ++v) ASSERT_EQ(BcdToInt(IntToBcd(v)), v);
    // Eight nibbles of 15 give 15 * 11111111 = 166666665. Shifting a negative int right keeps its
    // sign bits, so a loop waiting for zero would not end.
    EXPECT_EQ(BcdToInt(-1), 166666665);  // every nibble 15: no endless loop on a negative
}

// Halves go up, not away from zero: -0.5 becomes 0 and -1.25 becomes -1.2, where std::round would
// turn -0.5 into -1. Values that are not halves go to the nearest, so -2.6 is -3.
TEST(RoundDecimals, HalvesGoTowardsPlusInfinity)
{
    const struct {
        double x;
        int n;
        double expected;
    } cases[] = {
        {0.5, 0, 1.0},   {-0.5, 0, 0.0},  {2.25, 1, 2.3}, {-1.25, 1, -1.2}, {2.344, 2, 2.34},
        {2.345, 2, 2.35}, {-2.6, 0, -3.0}, {1234.0, 0, 1234.0}, {0.0, 3, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundDecimals(c.x, c.n), c.expected) << c.x << ", " << c.n;
}

TEST(ParseDateTime, SixNumbersTheLastEndingTheText)
{
    const uint8_t sampleBytes[8] = {0x90, 0xA1, 0xB2, 0x83, 0x89, 0xFF, 0xE5, 0x40};
    double sample;
    // Copying the bytes gives the exact double, so the dates below are compared bit for bit
    // without a rounded decimal constant.
    std::memcpy(&sample, sampleBytes, 8);

    // What stands between the numbers does not matter: signs, repeated dots, a leading letter and
    // the Chinese date characters all just separate them.
    for (const std::u16string text : {u"2023-05-06 07:08:09", u"2023/5/6 7:8:9", u"x2023--05..06  07:08:9",
                                      u"2023\u5E745\u67086\u65E5 7:8:9"}) {
        const ParsedDateTime r = ParseDateTime(text);
        EXPECT_TRUE(r.parsed);
        EXPECT_EQ(r.value.status, platform::OleDateTime::Valid);
        EXPECT_EQ(r.value.date, sample);
    }
}

TEST(ParseDateTime, OtherTextIsZeroAndNotParsed)
{
    // The first text fails only because of its trailing blank: the sixth number has to end the
    // text. A seventh number or a fraction breaks the same rule, and the shorter texts have too
    // few numbers.
    for (const std::u16string text : {u"2023-05-06 07:08:09 ", u"2023-05-06", u"", u"abc",
                                      u"2023-05-06 07:08:09:10", u"2023-05-06 07:08:09.5", u"2023-05-06 07:08"}) {
        const ParsedDateTime r = ParseDateTime(text);
        EXPECT_FALSE(r.parsed);
        EXPECT_EQ(r.value.date, 0.0);
        EXPECT_EQ(r.value.status, platform::OleDateTime::Valid);
    }
}

TEST(ParseDateTime, FieldsOutOfRangeGiveInvalid)
{
    for (const std::u16string text : {u"2023-13-06 07:08:09", u"2023-02-29 00:00:00", u"2023-05-06 24:00:00",
                                      u"99-05-06 07:08:09", u"2023-05-06 07:08:99999999999999999999",
                                      u"99999999999999999999-05-06 07:08:09"}) {
        const ParsedDateTime r = ParseDateTime(text);
        // Parsed only says that six numbers were found; whether they form a date is told by the
        // status, so callers need to look at both.
        EXPECT_TRUE(r.parsed);
        EXPECT_NE(r.value.status, platform::OleDateTime::Valid);
    }
}

TEST(Angles, Cases)
{
    EXPECT_EQ(DegToRad(180.0), 3.141592653589793);
    // Written in the same order as the exact result expects, multiplying before dividing, since
    // another order could round differently.
    EXPECT_EQ(DegToRad(90.0), 3.141592653589793 * 90.0 / 180.0);
    EXPECT_DOUBLE_EQ(RadToDeg(3.141592653589793 / 2), 90.0);
    EXPECT_DOUBLE_EQ(RadToDeg(-3.141592653589793 / 2), 270.0);

    // Whole turns are added or taken away one at a time, at most 10000 of them. 3600000 needs
    // exactly 10000 and reaches 0; 3600360 needs one more and is left at 360.
    const struct {
        double in;
        double out;
    } cases[] = {
        {360.0, 0.0}, {-0.5, 359.5}, {725.0, 5.0}, {0.0, 0.0}, {359.5, 359.5}, {-360.0, 0.0}, {-725.0, 355.0},
        {3600000.0, 0.0},        // exactly 10000 steps
        {3600360.0, 360.0},      // the steps run out
        {-3600360.0, -360.0},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeAngle360(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(NormalizeAngle360(std::nan(""))));
    // Taking 360 from infinity changes nothing, so only the step limit ends the loop.
    EXPECT_EQ(NormalizeAngle360(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(PowerN, Cases)
{
    EXPECT_EQ(PowerN(3.0, 2), 9.0);
    EXPECT_EQ(PowerN(-1.5, 2), 2.25);
    EXPECT_EQ(PowerN(2.0, 10), 1024.0);
    EXPECT_EQ(PowerN(10.0, -2), std::pow(10.0, -2));
    EXPECT_EQ(PowerN(0.0, 0), 1.0);
}

TEST(LeastSquares, StraightLine)
{
    const double A[] = {1, 0, 1, 1, 1, 2};
    const double y[] = {1, 3, 5};
    double x[2] = {};
    EXPECT_TRUE(LeastSquares(x, A, y, 3, 2));
    EXPECT_DOUBLE_EQ(x[0], 1.0);
    EXPECT_DOUBLE_EQ(x[1], 2.0);
    // The inputs are left as they were.
    EXPECT_EQ(A[3], 1.0);
    EXPECT_EQ(y[2], 5.0);
}

TEST(LeastSquares, NoisyFitMatchesTheNormalEquations)
{
    // Hookload-like calibration: raw values against known loads.
    const double raw[] = {1000, 1500, 2100, 2600, 3300};
    const double load[] = {0.0, 49.5, 110.2, 160.1, 229.8};
    std::vector<double> A;
    for (double r : raw) A.insert(A.end(), {1.0, r});
    double x[2] = {};
    ASSERT_TRUE(LeastSquares(x, A.data(), load, 5, 2));
    // Closed-form line through the same points.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < 5; ++i) sx += raw[i], sy += load[i], sxx += raw[i] * raw[i], sxy += raw[i] * load[i];
    const double slope = (5 * sxy - sx * sy) / (5 * sxx - sx * sx);
    EXPECT_NEAR(x[1], slope, 1e-9);
    // An error in the slope reaches the intercept multiplied by the mean raw value, 2100, hence
    // the wider tolerance.
    EXPECT_NEAR(x[0], (sy - slope * sx) / 5, 1e-6);
}

TEST(LeastSquares, SingularFitIsReportedNotFinite)
{
    // The second column is 7 times the first, so the normal matrix {3, 21, 21, 147} has
    // determinant 441 - 441 = 0.
    const double same[] = {1, 7, 1, 7, 1, 7};  // every reading at the same raw value
    const double y[] = {1, 2, 3};
    double x[2] = {};
    EXPECT_FALSE(LeastSquares(x, same, y, 3, 2));
    EXPECT_FALSE(std::isfinite(x[0]) && std::isfinite(x[1]));

    const double one[] = {1, 5};
    EXPECT_FALSE(LeastSquares(x, one, y, 1, 2));  // fewer rows than unknowns
}

TEST(SolveGauss, FollowsTheEliminationWithoutPivoting)
{
    // The third equation gives x[0] = 6 at once; the other two then leave x[1] + x[2] = -8 and 3 *
    // x[1] + 2 * x[2] = -1, hence 15 and -23.
    double M[] = {2, 1, 1, 1, 3, 2, 1, 0, 0};
    double v[] = {4, 5, 6};
    double x[3] = {};
    EXPECT_TRUE(SolveGauss(x, M, v, 3));
    EXPECT_NEAR(x[0], 6.0, 1e-12);
    EXPECT_NEAR(x[1], 15.0, 1e-12);
    EXPECT_NEAR(x[2], -23.0, 1e-12);
    // M ends unit upper triangular with its upper part cleared by the back substitution.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(M[i * 3 + j], i == j ? 1.0 : 0.0) << i << j;

    // A zero in the first column is not pivoted around: the result is not finite.
    double Z[] = {0, 1, 1, 0};
    // The system does have a solution, (2, 1). It is the zero in the first pivot position that
    // makes the call return false.
    double w[] = {1, 2};
    EXPECT_FALSE(SolveGauss(x, Z, w, 2));
}
