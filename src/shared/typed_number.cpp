/*
 * Applies a quantity's range to a strictly parsed number and words the refusal; both text
 * encodings end in the same UTF-8 reading.
 */
#include "shared/typed_number.h"

#include "platform/text.h"

namespace {

TypedNumber Within(platform::StrictDouble read, NumberRange range)
{
    if (read.status == platform::StrictStatus::NotANumber)
        return {};
    // Both bounds are allowed: with 0 to 180, 180 reads and 180.5 does not. The negated test would
    // also refuse a NaN.
    if (read.status == platform::StrictStatus::OutOfRange || !(read.value >= range.low && read.value <= range.high))
        return {TypedStatus::OutOfRange, 0.0};
    return {TypedStatus::Number, read.value};
}

}  // namespace

TypedNumber ReadTypedNumber(std::string_view text, NumberRange range)
{
    return Within(platform::ReadDoubleStrict(text), range);
}

TypedNumber ReadTypedNumber(std::u16string_view text, NumberRange range)
{
    // Anything outside ASCII becomes several bytes that are no digit, so it is refused as well.
    return ReadTypedNumber(platform::Utf16ToUtf8(text), range);
}

std::string CellNotANumberText(int shownRow, std::string_view column, NumberRange range)
{
    // %s needs a terminated string, which a string_view does not promise.
    return platform::FormatC("第%d行“%s”列不是有效的数值（应为 %g 到 %g 之间的数），未执行。", shownRow,
                             std::string(column).c_str(), range.low, range.high);
}
