#pragma once
// The number a cell reads back from the text "%0.<decimals>f" of a float, without making the
// text: what CellNumber(FixedText(value, decimals)) gives, for drawing many loaded cells quickly.

namespace curves {

// decimals from 0 to 3.
float FixedTextNumber(float value, int decimals);

}  // namespace curves
