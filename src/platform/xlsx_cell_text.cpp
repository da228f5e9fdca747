// The texts a workbook's cells show, and the number formats they are shown by.

#include "platform/xlsx_part.h"
#include "platform/xlsx_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

namespace {

// Fixed notation as to_chars gives it, printed as an integer with the point put in: when the
// value times 10^decimals lies within a quarter of an integer, that integer is the rounding, with
// no tie in doubt. Nothing for the other values. An import prints every number cell, and this
// way costs a third of to_chars' time.
std::optional<std::string_view> FixedByInteger(double value, int decimals, std::span<char, 512> buffer)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (decimals < 0 || decimals > 15)
        return std::nullopt;
    const double scaled = std::fabs(value) * kPowers[decimals];
    if (!(scaled < 0x1p50))
        return std::nullopt;
    const double whole = std::nearbyint(scaled);
    if (std::fabs(scaled - whole) > 0.25)
        return std::nullopt;
    char digits[24];
    const auto count = static_cast<std::size_t>(
        std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(whole)).ptr - digits);
    const auto places = static_cast<std::size_t>(decimals);
    char* out = buffer.data();
    if (std::signbit(value))
        *out++ = '-';
    const std::size_t integral = count > places ? count - places : 0;
    if (integral == 0)
        *out++ = '0';
    out = std::copy(digits, digits + integral, out);
    if (places > 0) {
        *out++ = '.';
        out = std::fill_n(out, places - (count - integral), '0');
        out = std::copy(digits + integral, digits + count, out);
    }
    return std::string_view(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
}

// The text of a number or a boolean cell (a number that does not print gives an empty text).
std::string_view ShownValue(XlsxCellKind kind, double number, int decimals, std::span<char, 512> buffer)
{
    if (kind == XlsxCellKind::Boolean)
        return number != 0.0 ? "TRUE" : "FALSE";
    if (const std::optional<std::string_view> fixed = FixedByInteger(number, decimals, buffer))
        return *fixed;
    std::to_chars_result result;
    if (decimals >= 0 && decimals <= kMaxFixedDecimals)
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, std::chars_format::fixed, decimals);
    else
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    if (result.ec != std::errc())
        return {};
    return std::string_view(buffer.data(), result.ptr);
}

}  // namespace

namespace xlsx {

std::size_t PrintedLengthBound(double number, int decimals)
{
    if (decimals < 0 || decimals > kMaxFixedDecimals) {
        // The shortest round trip, as it prints: most are short enough to cost nothing.
        char buffer[32];
        const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, number);
        return result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - buffer) : sizeof buffer;
    }
    const double magnitude = std::fabs(number);
    const std::size_t integral = magnitude < 10.0 ? 1 : static_cast<std::size_t>(std::log10(magnitude)) + 2;
    return 1 + integral + (decimals > 0 ? static_cast<std::size_t>(decimals) + 1 : 0);
}

}  // namespace xlsx

std::string XlsxCellText(const XlsxWorkbook& book, const XlsxCell& cell)
{
    if (cell.kind == XlsxCellKind::Text)
        return cell.text < book.strings.size() ? std::string(book.strings[cell.text]) : std::string();
    char buffer[512];
    return std::string(ShownValue(cell.kind, cell.number, cell.decimals, buffer));
}

void AssignXlsxCellText(const XlsxCellView& cell, std::string& out)
{
    if (cell.kind == XlsxCellKind::Text) {
        out.assign(cell.text);
        return;
    }
    char buffer[512];
    out.assign(ShownValue(cell.kind, cell.number, cell.decimals, buffer));
}

int FixedDecimalsOfFormat(std::string_view formatCode)
{
    if (formatCode == "0")
        return 0;
    if (formatCode.size() < 3 || formatCode.substr(0, 2) != "0.")
        return -1;
    const std::string_view decimals = formatCode.substr(2);
    if (decimals.size() > static_cast<std::size_t>(kMaxFixedDecimals) ||
        decimals.find_first_not_of('0') != std::string_view::npos)
        return -1;
    return static_cast<int>(decimals.size());
}

std::string FormatXlsxNumber(double value, int decimals)
{
    char buffer[512];
    return std::string(ShownValue(XlsxCellKind::Number, value, decimals, buffer));
}

}  // namespace platform
