/*
 * Turns the text of a table cell into a float, a double or a date-time. Number texts go through
 * one lax parse and one range check, so the float and double readings agree on what becomes 0;
 * they differ only in precision.
 */
#include "curves/tables/cell_number.h"

#include "platform/text.h"
#include "shared/utilities.h"

#include <algorithm>

#include <cmath>
#include <limits>

namespace curves {

namespace {

float Narrow(double value)
{
    // The check comes before the cast, which is undefined for a double beyond the float range.
    // 1e39 gives 0, and so does NaN, which only the isfinite test catches.
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return 0.0f;
    return static_cast<float>(value);
}

}  // namespace

float CellNumber(std::string_view text)
{
    return Narrow(platform::ParseDoubleLax(text));
}

double CellDoubleNumber(std::string_view text)
{
    const double value = platform::ParseDoubleLax(text);
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return 0.0;
    return value;
}

float CellNumber(std::u16string_view text)
{
    return Narrow(platform::ParseDoubleLax(text));
}

platform::OleDateTime CellDateTime(std::string_view text)
{
    // The table writes plain ASCII times; anything else goes through the full conversion.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const ParsedDateTime time =
        ParseDateTime(ascii ? std::u16string(text.begin(), text.end()) : platform::Utf8ToUtf16(text));
    if (!time.parsed)
        return {0.0, platform::OleDateTime::Invalid};
    if (time.value.status != platform::OleDateTime::Valid)
        return {-1.0, platform::OleDateTime::Invalid};
    return time.value;
}

}  // namespace curves
