#include "curves/tables/fixed_text_number.h"

#include "curves/tables/cell_number.h"
#include "platform/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace curves {

std::string FixedText(double value, int decimals)
{
    // A float times 10^3 or less needs at most 34 bits: the scaled value is exact, and rounding it
    // to the nearest whole number, ties to even, rounds as printf does.
    if (decimals >= 0 && decimals <= 3 && std::fabs(value) < 1e9 &&
        static_cast<double>(static_cast<float>(value)) == value) {
        constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0};
        const double rounded = std::nearbyint(value * kScale[decimals]);
        auto digits = static_cast<uint64_t>(std::fabs(rounded));
        char buffer[32];
        char* const end = buffer + sizeof buffer;
        char* p = end;
        for (int i = 0; i < decimals; ++i, digits /= 10)
            *--p = static_cast<char>('0' + digits % 10);
        if (decimals > 0)
            *--p = '.';
        do {
            *--p = static_cast<char>('0' + digits % 10);
            digits /= 10;
        } while (digits != 0);
        if (std::signbit(rounded))
            *--p = '-';
        return std::string(p, end);
    }
    if (!std::isfinite(value))
        return platform::FormatC("%0.*f", decimals, value);
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (written.ec != std::errc())
        return platform::FormatC("%0.*f", decimals, value);
    return std::string(buffer, written.ptr);
}

float FixedTextNumber(float value, int decimals)
{
    if (decimals < 0 || decimals > 3 || !std::isfinite(value))
        return CellNumber(FixedText(static_cast<double>(value), decimals));
    // A float times 10^3 or less is exact in a double, so rounding it to the nearest whole number
    // (ties to even) gives the digits printf shows; their quotient by the scale is the double the
    // text parses to, correctly rounded as the parse is.
    constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0};
    const double number = std::nearbyint(static_cast<double>(value) * kScale[decimals]) / kScale[decimals];
    if (std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max()))
        return 0.0f;
    return static_cast<float>(number);
}

}  // namespace curves
