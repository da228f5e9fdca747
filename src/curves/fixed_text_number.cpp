#include "curves/fixed_text_number.h"

#include "curves/cell_number.h"
#include "curves/gamma_interpolation.h"

#include <cmath>
#include <limits>

namespace curves {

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
