/*
 * Checks the conversion between calendar fields, a day count held in a double with a status, its
 * twelve-byte stored form and formatted text. Most tests go there and back, so building a date and
 * splitting it are checked against each other as well as against known numbers. Day 0 is
 * 1899-12-30, and the accepted years run from 100 to 9999. Comparisons of dates are exact, without
 * a tolerance, so a change in the order of the arithmetic can fail them.
 */
#include "platform/ole_datetime.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using namespace platform;

namespace {

DateTimeFields Fields(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateTimeFields{y, mo, d, h, mi, s};
}

// The stored form is the double in the first eight bytes, low byte first, then the status in the
// last four.
std::array<uint8_t, 12> Written(const OleDateTime& value)
{
    std::array<uint8_t, 12> bytes{};
    WriteDateTime(value, bytes.data());
    return bytes;
}

// 45052 is the number of days since 1899-12-30, and the rest is 7:08:09 as a part of a day: 25689
// / 86400 = 0.297326...
constexpr double kSampleDate = 45052.297326388885;  // 2023-05-06 07:08:09

}  // namespace

TEST(OleDateTime, SampleTimeHasTheKnownBytes)
{
    const OleDateTime value = MakeDateTime(Fields(2023, 5, 6, 7, 8, 9));
    EXPECT_EQ(value.status, OleDateTime::Valid);
    EXPECT_EQ(value.date, kSampleDate);
    const std::array<uint8_t, 12> expected = {0x90, 0xA1, 0xB2, 0x83, 0x89, 0xFF, 0xE5, 0x40, 0, 0, 0, 0};
    EXPECT_EQ(Written(value), expected);
    EXPECT_EQ(ReadDateTime(expected.data()), value);
}

TEST(OleDateTime, FieldsRoundTripThroughTheDouble)
{
    // Below zero the whole part counts days back while the fraction still counts forward from
    // midnight: -1.25 is day -1, 1899-12-29, plus a quarter day, 06:00. A plain floor would give
    // the wrong day and time.
    const struct {
        DateTimeFields fields;
        double date;  // NaN: only the round trip is checked
    } cases[] = {
        {Fields(1899, 12, 30), 0.0},
        {Fields(1899, 12, 30, 18), 0.75},
        {Fields(1899, 12, 29, 6), -1.25},  // before the epoch the fraction stays the time of day
        {Fields(1899, 12, 29), -1.0},
        {Fields(1900, 1, 1), 2.0},
        {Fields(1900, 3, 1), 61.0},        // 1900 is no leap year
        {Fields(2000, 1, 1, 12), 36526.5},
        {Fields(2000, 2, 29, 23, 59, 59), std::nan("")},
        {Fields(2024, 2, 29, 0, 0, 1), std::nan("")},
        {Fields(1800, 1, 1, 12, 34, 56), std::nan("")},
        {Fields(100, 1, 1), -657434.0},
        {Fields(100, 1, 1, 23, 59, 59), std::nan("")},
        {Fields(9999, 12, 31, 23, 59, 59), std::nan("")},
        {Fields(2023, 5, 6, 7, 8, 9), kSampleDate},
    };
    for (const auto& c : cases) {
        const OleDateTime value = MakeDateTime(c.fields);
        ASSERT_EQ(value.status, OleDateTime::Valid) << c.fields.year << '-' << c.fields.month << '-' << c.fields.day;
        // NaN equals nothing, itself included, so it has to be recognised with isnan().
        if (!std::isnan(c.date)) {
            EXPECT_EQ(value.date, c.date) << c.fields.year;
        }
        EXPECT_EQ(SplitDateTime(value.date), c.fields) << value.date;
    }
}

TEST(OleDateTime, OutOfRangeFieldsAreInvalid)
{
    // Each entry breaks a single limit, among them one step past a month's end, hour 24, second 60
    // and the years 99 and 10000.
    const DateTimeFields cases[] = {
        Fields(2023, 13, 1),         Fields(2023, 0, 1),          Fields(2023, 4, 31),
        Fields(2023, 2, 29),         Fields(1900, 2, 29),         Fields(2023, 1, 0),
        Fields(2023, 1, 1, 24),      Fields(2023, 1, 1, 0, 60),   Fields(2023, 1, 1, 0, 0, 60),
        Fields(2023, 1, 1, -1),      Fields(2023, 1, 1, 0, 0, -1), Fields(99, 12, 31),
        Fields(10000, 1, 1),         Fields(-2023, 5, 6),
    };
    for (const auto& f : cases) {
        const OleDateTime value = MakeDateTime(f);
        EXPECT_EQ(value.status, OleDateTime::Invalid) << f.year << '-' << f.month << '-' << f.day << ' ' << f.hour;
        // 0.0 is also the valid date 1899-12-30, so the status alone tells a refused date from a
        // real one.
        EXPECT_EQ(value.date, 0.0);
    }
}

TEST(OleDateTime, SplitRoundsToTheNearestSecond)
{
    // 1e-9 of a day is about 86 microseconds; cutting off instead of rounding would give 07:08:08
    // here.
    EXPECT_EQ(SplitDateTime(kSampleDate - 1e-9), Fields(2023, 5, 6, 7, 8, 9));
    EXPECT_EQ(SplitDateTime(kSampleDate + 0.4 / 86400), Fields(2023, 5, 6, 7, 8, 9));
    EXPECT_EQ(SplitDateTime(kSampleDate + 0.6 / 86400), Fields(2023, 5, 6, 7, 8, 10));

    // Rounding up at midnight carries into the next day, month and year.
    const double lastSecond = MakeDateTime(Fields(2023, 12, 31, 23, 59, 59)).date;
    // 23:59:59.6 rounds to 24:00:00, which must become midnight of the next day rather than hour
    // 24.
    EXPECT_EQ(SplitDateTime(lastSecond + 0.6 / 86400), Fields(2024, 1, 1));
    EXPECT_EQ(SplitDateTime(lastSecond + 0.4 / 86400), Fields(2023, 12, 31, 23, 59, 59));
    // The same before the epoch, where the fraction is still the time of day.
    EXPECT_EQ(SplitDateTime(-1.0 - 86399.6 / 86400), Fields(1899, 12, 30));
    // Day -2 is 1899-12-28; its 23:59:59.6 rounds up to midnight of the 29th, so the carry moves
    // the day towards zero although the double is close to -3.
    EXPECT_EQ(SplitDateTime(-2.0 - 86399.6 / 86400), Fields(1899, 12, 29));
    // -0.25 and 0.25 are the same moment.
    EXPECT_EQ(SplitDateTime(-0.25), Fields(1899, 12, 30, 6));
}

TEST(OleDateTime, SplitRefusesValuesOutsideTheCalendar)
{
    // NaN compares false with both limits, so it needs a check that does not rely on being below
    // or above them. The last entry is still under 2958466 before rounding and leaves the calendar
    // only through the carry.
    const double cases[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        1e300,
        -1e300,
        -657435.0,                                                   // 99-12-31
        2958466.0,                                                   // 10000-01-01
        MakeDateTime(Fields(9999, 12, 31, 23, 59, 59)).date + 0.9 / 86400,  // rounds into 10000
    };
    for (double d : cases) EXPECT_FALSE(SplitDateTime(d)) << d;
}

TEST(OleDateTime, Format)
{
    const OleDateTime sample{kSampleDate, OleDateTime::Valid};
    // An unknown letter after % and a % at the very end are copied as they stand. %Y is not
    // padded, while %y has two digits: year 100 gives "100" and "00". The status goes before the
    // pattern, so Null gives empty text and a status outside the known ones reads as invalid, as
    // does a valid status with a date that cannot be split.
    const struct {
        OleDateTime value;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {sample, "%Y-%m-%d %H:%M:%S", "2023-05-06 07:08:09"},
        {sample, "%y%m%d", "230506"},
        {sample, "%Y/%m/%d -- %H:%M:%S", "2023/05/06 -- 07:08:09"},
        {sample, "100%% %q at end %", "100% %q at end %"},
        {sample, "", ""},
        {MakeDateTime(Fields(100, 1, 2, 3, 4, 5)), "%Y %y", "100 00"},
        {MakeDateTime(Fields(2005, 1, 1)), "%y", "05"},
        {OleDateTime{kSampleDate, OleDateTime::Invalid}, "%Y", "Invalid DateTime"},
        {OleDateTime{kSampleDate, OleDateTime::Null}, "%Y", ""},
        {OleDateTime{kSampleDate, 7}, "%Y", "Invalid DateTime"},
        {OleDateTime{std::nan(""), OleDateTime::Valid}, "%Y", "Invalid DateTime"},
        {OleDateTime{5e6, OleDateTime::Valid}, "%Y", "Invalid DateTime"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.value, c.pattern), c.expected) << c.pattern;
}

TEST(OleDateTime, TwelveBytesKeepEveryBit)
{
    const std::array<uint8_t, 12> cases[] = {
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF4, 0xBF, 0x01, 0x00, 0x00, 0x00},  // -1.25, Invalid
        {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x7F, 0x02, 0x00, 0x00, 0x00},  // a signalling NaN, Null
        {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xFF, 0xFF, 0xFF, 0xFF},  // status -1
    };
    // Bytes are compared, not doubles: a NaN is unequal to itself, and a changed NaN bit would go
    // unseen. Unknown status values must come through unchanged too.
    for (const auto& bytes : cases) EXPECT_EQ(Written(ReadDateTime(bytes.data())), bytes);

    const OleDateTime minusOneQuarter = ReadDateTime(cases[0].data());
    EXPECT_EQ(minusOneQuarter.date, -1.25);
    EXPECT_EQ(minusOneQuarter.status, OleDateTime::Invalid);
    EXPECT_EQ(ReadDateTime(cases[2].data()).status, -1);
}

TEST(OleDateTime, CurrentIsValidWholeSeconds)
{
    const OleDateTime now = CurrentDateTime();
    ASSERT_EQ(now.status, OleDateTime::Valid);
    const auto fields = SplitDateTime(now.date);
    ASSERT_TRUE(fields);
    EXPECT_GE(fields->year, 2020);
    // Splitting rounds to a whole second, so a current time with a fraction of a second left in it
    // would not come back as the same double.
    EXPECT_EQ(MakeDateTime(*fields).date, now.date);
}
