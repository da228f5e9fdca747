#pragma once
// How a command reads a table cell as a number.

#include <string_view>

namespace curves {

// The leading decimal number of the text (0 when there is none), narrowed to float; a value
// beyond the float range reads 0, so no cell ever puts inf into a record, a plot or a file.
float CellNumber(std::string_view text);
float CellNumber(std::u16string_view text);

}  // namespace curves
