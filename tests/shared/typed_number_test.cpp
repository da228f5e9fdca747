// The reading of typed numbers: whole text, finite, within the quantity's range.
#include "shared/typed_number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Malformed text and a well-formed number that is too large are different results, and the table
// holds both kinds.
TEST(TypedNumber, OnlyAWholeFiniteNumberInRangeReads)
{
    struct Case {
        std::u16string text;
        TypedStatus status;
        double value;
    };
    // Far beyond what a double can hold, yet made of digits only, so it must count as out of range
    // and not as malformed.
    const std::u16string longDigits(5000, u'7');
    // The value given for a failing text is a filler: it is compared only when the reading
    // succeeds.
    const Case cases[] = {
        {u"12.5", TypedStatus::Number, 12.5},
        {u"  -3 ", TypedStatus::Number, -3.0},
        {u"+.5", TypedStatus::Number, 0.5},
        {u"1e3", TypedStatus::Number, 1000.0},
        {u"100000", TypedStatus::Number, 100000.0},  // the range's edge
        {u"1e-400", TypedStatus::Number, 0.0},       // too small is zero, as the run-time reads it
        {u"", TypedStatus::NotANumber, 0},
        {u"   ", TypedStatus::NotANumber, 0},
        {u"abc", TypedStatus::NotANumber, 0},
        {u"1,5", TypedStatus::NotANumber, 0},
        {u"1-2", TypedStatus::NotANumber, 0},
        {u"12abc", TypedStatus::NotANumber, 0},
        {u"nan", TypedStatus::NotANumber, 0},
        {u"inf", TypedStatus::NotANumber, 0},
        {u"0x10", TypedStatus::NotANumber, 0},
        {u"１２", TypedStatus::NotANumber, 0},  // full-width digits
        {u"1e39", TypedStatus::OutOfRange, 0},
        {u"-1e39", TypedStatus::OutOfRange, 0},
        {u"1e400", TypedStatus::OutOfRange, 0},
        {u"100000.01", TypedStatus::OutOfRange, 0},
        {longDigits, TypedStatus::OutOfRange, 0},
    };
    for (const Case& c : cases) {
        // Only the first 20 units go into the trace, which keeps the 5000-digit case from flooding
        // a failure message.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.begin() + std::min<std::size_t>(c.text.size(), 20)));
        const TypedNumber read = ReadTypedNumber(std::u16string_view(c.text), kLengthRange);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(static_cast<bool>(read), c.status == TypedStatus::Number);
        if (read) {
            EXPECT_EQ(read.value, c.value);
        }
    }
    // The float range takes what a record's float holds and nothing past it.
    EXPECT_TRUE(ReadTypedNumber(std::string_view("3.4e38"), kFloatRange));
    // The largest float is about 3.4028e38, so 3.4e38 fits and 3.5e38 does not, although a double
    // holds both.
    EXPECT_EQ(ReadTypedNumber(std::string_view("3.5e38"), kFloatRange).status, TypedStatus::OutOfRange);
}

TEST(TypedNumber, FirstUntypedCellIsFoundRowByRowInTheColumnsOrder)
{
    const std::vector<std::vector<std::string>> rows = {
        {"0", "10", "", "x"},
        {"1", "11", "5", "x"},
        {"2", "1,5", "abc", "x"},
    };
    const auto text = [&rows](std::size_t r, int c) { return rows[r][static_cast<std::size_t>(c)]; };
    // The third member lets an empty cell pass; left out, an empty cell counts as untyped. Row 0
    // therefore passes despite its empty column 2, row 1 passes, and row 2 stops at "abc" before
    // "1,5" is looked at, since column 2 is listed first.
    const TypedColumn columns[] = {{2, kReadingRange, true}, {1, kLengthRange}};
    const auto cell = FirstUntypedCell(rows.size(), columns, text);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->row, 2u);
    EXPECT_EQ(cell->column.column, 2);  // the columns' order, not the table's
    const TypedColumn emptyNeeded[] = {{2, kReadingRange}};
    // The same empty cell in row 0 is now the first hit, because this column does not allow it.
    EXPECT_EQ(FirstUntypedCell(rows.size(), emptyNeeded, text)->row, 0u);
    // A cell taken as it stands is not read.
    EXPECT_FALSE(FirstUntypedCell(rows.size(), columns, text, [](std::size_t r, int) { return r == 2; }));
    // The row number is printed as passed, 7 giving row 7, whereas FirstUntypedCell counts rows
    // from 0. A caller joining the two has to add the one itself.
    EXPECT_EQ(CellNotANumberText(7, "井深", kLengthRange),
              "第7行“井深”列不是有效的数值（应为 -100000 到 100000 之间的数），未执行。");
}

}  // namespace
