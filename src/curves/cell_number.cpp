/*
 * Both overloads parse to double first and share one check, since converting an out-of-range
 * double to float is undefined; NaN and infinities also read 0.
 */
#include "curves/cell_number.h"

#include "platform/text.h"

#include <cmath>
#include <limits>

namespace curves {

namespace {

float Narrow(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return 0.0f;
    return static_cast<float>(value);
}

}  // namespace

float CellNumber(std::string_view text)
{
    return Narrow(platform::ParseDoubleLax(text));
}

float CellNumber(std::u16string_view text)
{
    return Narrow(platform::ParseDoubleLax(text));
}

}  // namespace curves
