#pragma once
// How a value the user typed (a table cell, an entry beside a "←" button) becomes a number: the
// whole text must be one finite decimal number inside the range its quantity can have, so that
// nothing typed turns into an invented 0, a cut-off 1 or an inf in a file or a calculation.
// Stored files keep their own lax reading; this is for typed text only.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct NumberRange {
    double low;
    double high;
};

// The ranges of the typed quantities: wider than any rig needs, narrow enough that sums and
// products of them (hookload from weight per metre and pipe length, a tally of joints, the
// minimum-curvature steps) stay finite in float.
inline constexpr NumberRange kLengthRange{-100000.0, 100000.0};      // m: depths, lengths, coordinates
inline constexpr NumberRange kInclinationRange{0.0, 180.0};          // degrees
inline constexpr NumberRange kAzimuthRange{-360.0, 360.0};           // degrees, west of north too
inline constexpr NumberRange kReadingRange{-10000000.0, 10000000.0};  // kN, sensor counts, gamma, resistivity
inline constexpr NumberRange kWeightPerMetreRange{0.0, 1000.0};      // kN/m
// Any value a float field of a record holds.
inline constexpr NumberRange kFloatRange{-3.4028234663852886e38, 3.4028234663852886e38};

enum class TypedStatus { Number, NotANumber, OutOfRange };

struct TypedNumber {
    TypedStatus status = TypedStatus::NotANumber;
    double value = 0.0;
    explicit operator bool() const { return status == TypedStatus::Number; }
};

// "12.5" and " -3 " read; "", "abc", "1,5", "1-2", "nan", "inf", "0x10" and full-width digits are
// NotANumber; "1e400" and anything outside the range are OutOfRange.
TypedNumber ReadTypedNumber(std::string_view text, NumberRange range);
TypedNumber ReadTypedNumber(std::u16string_view text, NumberRange range);

// A table command's refusal of the cell it cannot use: the row as the table numbers it and the
// column by its heading.
std::string CellNotANumberText(int shownRow, std::string_view column, NumberRange range);

// A table column that a command reads as numbers; an empty cell is allowed where the command gives
// it a meaning of its own (an absent value, a row still to be filled).
struct TypedColumn {
    int column;
    NumberRange range;
    bool emptyAllowed = false;
};

struct TypedCell {
    std::size_t row;
    TypedColumn column;
};

// The first cell, row by row and in the columns' order, that ReadTypedNumber refuses; textOf(row,
// column) gives the cell's text (UTF-8 or UTF-16). A cell for which taken(row, column) holds is
// used as it stands (a number loaded from a record) and not read.
template <typename TextOf, typename Taken>
std::optional<TypedCell> FirstUntypedCell(std::size_t rows, std::span<const TypedColumn> columns, const TextOf& textOf,
                                          const Taken& taken)
{
    for (std::size_t r = 0; r < rows; ++r) {
        for (const TypedColumn& column : columns) {
            if (taken(r, column.column))
                continue;
            const auto text = textOf(r, column.column);
            if (text.empty() ? !column.emptyAllowed : !ReadTypedNumber(text, column.range))
                return TypedCell{r, column};
        }
    }
    return std::nullopt;
}

template <typename TextOf>
std::optional<TypedCell> FirstUntypedCell(std::size_t rows, std::span<const TypedColumn> columns, const TextOf& textOf)
{
    return FirstUntypedCell(rows, columns, textOf, [](std::size_t, int) { return false; });
}
