/*
 * Converts between calendar fields, a day count held in a double and a 12-byte little-endian form.
 * Both directions of the calendar conversion go through a day number counted from 1970-01-01,
 * which kEpoch shifts to 1899-12-30. MakeDateTime checks the fields and builds the double,
 * SplitDateTime takes it apart again, and the clock reader and the formatter rest on these two.
 * Failures show as a status or an empty optional.
 */
#include "platform/ole_datetime.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace platform {

// kSize is the length of the byte form, 8 bytes of date and 4 of status. The struct in memory may
// be padded beyond that, so sizeof(OleDateTime) cannot stand in for it.
static_assert(OleDateTime::kSize == sizeof(double) + sizeof(int32_t), "date double + status");

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil-date algorithm).
constexpr long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March here, so January and February belong to the year before and the
    // leap day falls at the end. For 1899-12-30 era is 4, yoe 299, doy 304 and doe 109511, giving
    // -25569.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (month <= 2));
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// A constant expression, so date-times built during static initialisation are right too.
constexpr long long kEpoch = DaysFromCivil(1899, 12, 30);

bool FieldsValid(const DateTimeFields& f)
{
    // The order matters: month is known to be 1 to 12 before DaysInMonth uses it as a table index.
    return f.year >= 100 && f.year <= 9999 && f.month >= 1 && f.month <= 12 && f.day >= 1 &&
           f.day <= DaysInMonth(f.year, f.month) && f.hour >= 0 && f.hour <= 23 && f.minute >= 0 &&
           f.minute <= 59 && f.second >= 0 && f.second <= 59;
}

void AppendNumber(std::string& out, int value, int minDigits)
{
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < minDigits) out.append(static_cast<std::size_t>(minDigits) - digits.size(), '0');
    out += digits;
}

}  // namespace

OleDateTime MakeDateTime(const DateTimeFields& fields)
{
    if (!FieldsValid(fields)) return OleDateTime{0.0, OleDateTime::Invalid};
    const long long days =
        DaysFromCivil(fields.year, static_cast<unsigned>(fields.month), static_cast<unsigned>(fields.day)) - kEpoch;
    // Seconds of the day over 86400, so below 1. For 1899-12-29 06:00 days is -1 and this is 0.25,
    // giving -1.25; adding instead would give -0.75, which SplitDateTime reads as 1899-12-30
    // 18:00.
    const double fraction = (fields.hour * 3600 + fields.minute * 60 + fields.second) / 86400.0;
    // Before the epoch the whole part counts days back while the fraction stays the time of day.
    const double date = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return OleDateTime{date, OleDateTime::Valid};
}

std::optional<DateTimeFields> SplitDateTime(double date)
{
    // Years 100 to 9999 lie well inside this; it keeps the integer conversions below defined.
    if (!std::isfinite(date) || std::fabs(date) > 4.0e6) return std::nullopt;
    const double whole = std::trunc(date);
    const double fraction = std::fabs(date - whole);
    long long days = static_cast<long long>(whole);
    long long seconds = static_cast<long long>(std::floor(fraction * 86400.0 + 0.5));
    // For 1.999999 the fraction rounds to 86400 seconds, so the result is day 2 at 00:00:00. The
    // day moves forward for negative dates too, since the fraction is the time of day there as
    // well.
    if (seconds >= 86400) {  // rounds up into the next calendar day
        seconds -= 86400;
        ++days;
    }
    DateTimeFields f;
    CivilFromDays(days + kEpoch, f.year, f.month, f.day);
    if (f.year < 100 || f.year > 9999) return std::nullopt;
    f.hour = static_cast<int>(seconds / 3600);
    f.minute = static_cast<int>(seconds / 60 % 60);
    f.second = static_cast<int>(seconds % 60);
    return f;
}

OleDateTime CurrentDateTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return OleDateTime{0.0, OleDateTime::Invalid};
    DateTimeFields f;
    f.year = local.tm_year + 1900;
    f.month = local.tm_mon + 1;
    f.day = local.tm_mday;
    f.hour = local.tm_hour;
    f.minute = local.tm_min;
    // MakeDateTime refuses a second of 60, so without the cap the whole time would become Invalid.
    f.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
    return MakeDateTime(f);
}

std::string FormatDateTime(const OleDateTime& value, const char* pattern)
{
    if (value.status == OleDateTime::Null) return std::string();
    std::optional<DateTimeFields> fields;
    // A status other than Valid or Null leaves fields empty and so ends in the error text, even
    // when pattern is null.
    if (value.status == OleDateTime::Valid) fields = SplitDateTime(value.date);
    if (!fields) return "Invalid DateTime";
    std::string out;
    if (!pattern) return out;
    for (const char* p = pattern; *p; ++p) {
        // A lone % at the end of the pattern is copied, which also keeps the step to the next
        // character below from passing the terminator.
        if (*p != '%' || !p[1]) {
            out.push_back(*p);
            continue;
        }
        switch (*++p) {
        case 'Y': AppendNumber(out, fields->year, 1); break;
        case 'y': AppendNumber(out, fields->year % 100, 2); break;
        case 'm': AppendNumber(out, fields->month, 2); break;
        case 'd': AppendNumber(out, fields->day, 2); break;
        case 'H': AppendNumber(out, fields->hour, 2); break;
        case 'M': AppendNumber(out, fields->minute, 2); break;
        case 'S': AppendNumber(out, fields->second, 2); break;
        case '%': out.push_back('%'); break;
        default:  // not one of ours: kept as written
            out.push_back('%');
            out.push_back(*p);
            break;
        }
    }
    return out;
}

void WriteDateTime(const OleDateTime& value, uint8_t* out12)
{
    uint64_t bits;
    std::memcpy(&bits, &value.date, sizeof bits);
    // Shifting fixes the byte order whatever the host's own is: byte 0 holds the lowest eight
    // bits.
    for (int i = 0; i < 8; ++i) out12[i] = static_cast<uint8_t>(bits >> (8 * i));
    const auto status = static_cast<uint32_t>(value.status);
    for (int i = 0; i < 4; ++i) out12[8 + i] = static_cast<uint8_t>(status >> (8 * i));
}

OleDateTime ReadDateTime(const uint8_t* in12)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(in12[i]) << (8 * i);
    uint32_t status = 0;
    for (int i = 0; i < 4; ++i) status |= static_cast<uint32_t>(in12[8 + i]) << (8 * i);
    OleDateTime value;
    std::memcpy(&value.date, &bits, sizeof bits);
    value.status = static_cast<int32_t>(status);
    return value;
}

}  // namespace platform
