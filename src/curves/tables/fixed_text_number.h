#pragma once
// The number a cell reads back from the text "%0.<decimals>f" of a float, without making the
// text: what CellNumber(FixedText(value, decimals)) gives, for drawing many loaded cells quickly.

#include <string>

namespace curves {

// "%0.<decimals>f" of a number, as the tables write their cells; a float's value (scaled by at
// most 10^3) is rounded without printf, exactly as printf rounds it.
std::string FixedText(double value, int decimals);

// decimals from 0 to 3.
float FixedTextNumber(float value, int decimals);

}  // namespace curves
