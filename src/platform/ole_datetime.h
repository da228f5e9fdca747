#pragma once
// The 12-byte date-time of every record and file: an OLE date (days since 1899-12-30 as a
// double, the fraction being the time of day, naive local time) followed by an int32 status.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct OleDateTime {
    enum Status : int32_t { Valid = 0, Invalid = 1, Null = 2 };

    double date = 0.0;
    int32_t status = Valid;

    static constexpr std::size_t kSize = 12;

    bool operator==(const OleDateTime&) const = default;
};

// Calendar fields of a date-time; years 100 to 9999.
struct DateTimeFields {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const DateTimeFields&) const = default;
};

// Fields to an OLE date-time. A field out of range gives status Invalid (date 0.0).
OleDateTime MakeDateTime(const DateTimeFields& fields);

// OLE date to calendar fields, rounded to the nearest second (a double a hair below 07:08:09
// reads 07:08:09). Before 1899-12-30 the whole part counts days back and the fraction stays the
// time of day: -1.25 is 1899-12-29 06:00. Empty when the value lies outside years 100 to 9999
// or is not finite.
std::optional<DateTimeFields> SplitDateTime(double date);

// The current local time, whole seconds.
OleDateTime CurrentDateTime();

// strftime-like formatting ("%Y-%m-%d %H:%M:%S", "%y%m%d"): %Y %y %m %d %H %M %S and %%.
// Status Invalid (or an unconvertible date) gives "Invalid DateTime", status Null the empty text.
std::string FormatDateTime(const OleDateTime& value, const char* pattern);

// Little-endian 12-byte form.
void WriteDateTime(const OleDateTime& value, uint8_t* out12);
OleDateTime ReadDateTime(const uint8_t* in12);

}  // namespace platform
