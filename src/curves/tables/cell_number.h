#pragma once
// How a command reads a table cell as a number.

#include "platform/ole_datetime.h"

#include <string_view>

namespace curves {

// The leading decimal number of the text (0 when there is none), narrowed to float; a value
// beyond the float range reads 0, so no cell ever puts inf into a record, a plot or a file.
float CellNumber(std::string_view text);
float CellNumber(std::u16string_view text);
// The same number unnarrowed, for comparisons made in double (0 where CellNumber gives 0 for a
// value beyond the float range).
double CellDoubleNumber(std::string_view text);

// The time cell's date-time as a saved record holds it: the text read as a date and time; a text
// that is no date-time gives 0.0, one with a field out of range -1.0, both marked invalid.
platform::OleDateTime CellDateTime(std::string_view text);

}  // namespace curves
