// The trajectory calculation without a window: the check of the typed cells, the stable sort by
// measured depth, the tie-in row and the minimum-curvature steps, and the refusal of long cells.

#include "depth/trajectory/trace_calculation.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string U(const char* utf8)
{
    return platform::Utf8ToUtf16(utf8);
}

// Takes the cells in the order a test needs them, with the number last although it is column 0, so
// that a case can stop after the azimuth and leave the rest empty.
TraceRow Row(const char* md, const char* inc, const char* azi, const char* tvd = "", const char* east = "",
             const char* north = "", const char* dogleg = "", const char* number = "")
{
    return {U(number), U(md), U(inc), U(azi), U(tvd), U(east), U(north), U(dogleg)};
}

// Turns one column back into UTF-8, so that it compares with plain literals and a failure prints
// readable text.
std::vector<std::string> Column(const TraceTable& rows, std::size_t c)
{
    std::vector<std::string> out;
    for (const TraceRow& r : rows)
        out.push_back(platform::Utf16ToUtf8(r[c]));
    return out;
}

TEST(TraceCalculation, RowsTypedOutOfOrderComeBackSortedWithTheirStations)
{
    // The 500 row is typed second but is the shallowest. After the sort it is the tie-in, and its
    // typed TVD is where the steps begin.
    const TraceTable typed = {Row("800", "20", "100", "", "", "", "3.5"), Row("500", "0", "0", "500"),
                              Row("700", "20", "100"), Row("600", "10", "90", "", "", "", "x")};
    const depth::TraceCalculation result = depth::CalculateTrace(typed);
    using S = std::vector<std::string>;
    EXPECT_EQ(Column(result.rows, 0), (S{"0", "1", "2", "3"}));
    EXPECT_EQ(Column(result.rows, 1), (S{"500", "600", "700", "800"}));
    // From 500 to 600 the inclination goes from 0° to 10°: 50 × (cos 0° + cos 10°) = 99.24, and
    // the curvature factor 1.0025 makes it 99.49, hence 599.49. Without the factor the cell would
    // read 599.24.
    EXPECT_EQ(Column(result.rows, 4), (S{"500.00", "599.49", "695.98", "789.95"}));
    EXPECT_EQ(Column(result.rows, 5), (S{"0.00", "8.70", "34.30", "67.98"}));
    EXPECT_EQ(Column(result.rows, 6), (S{"0.00", "0.00", "-2.98", "-8.92"}));
    // The dogleg column keeps what was typed.
    EXPECT_EQ(Column(result.rows, 7), (S{"", "x", "", "3.5"}));

    ASSERT_EQ(result.stations.size(), 4u);
    const float md[] = {500.0f, 600.0f, 700.0f, 800.0f};
    const float tvd[] = {500.0f, 599.49f, 695.98f, 789.95f};
    for (std::size_t i = 0; i < 4; ++i) {
        // Exact equality holds because a station has the two-decimal value its cell shows. The
        // unrounded sum for 600, about 599.493, would not equal 599.49f.
        EXPECT_EQ(result.stations[i].md, md[i]) << i;
        EXPECT_EQ(result.stations[i].tvd, tvd[i]) << i;
        EXPECT_EQ(result.stations[i].dTvd, 0.0f) << i;  // the list keeps no increments
    }
}

TEST(TraceCalculation, OneRowIsOnlyReformattedAndEqualDepthsKeepTheirOrder)
{
    const depth::TraceCalculation one = depth::CalculateTrace({Row("1000", "5", "30", "12.345", "", "-1", "", "7")});
    ASSERT_EQ(one.rows.size(), 1u);
    // There is no step to take, yet the coordinates get two decimals, an empty east becomes 0.00
    // and the typed number 7 gives way to 0. Depth, inclination and azimuth stay as typed.
    EXPECT_EQ(one.rows[0], Row("1000", "5", "30", "12.35", "0.00", "-1.00", "", "0"));
    ASSERT_EQ(one.stations.size(), 1u);
    EXPECT_EQ(one.stations[0].tvd, 12.35f);

    // The inclinations 1 to 4 mark the rows by typing order. "700.0" ties with "700", since the
    // sort goes by value and not by text.
    const depth::TraceCalculation ties =
        depth::CalculateTrace({Row("700", "1", "0"), Row("600", "2", "0"), Row("700", "3", "0"), Row("700.0", "4", "0")});
    EXPECT_EQ(Column(ties.rows, 2), (std::vector<std::string>{"2", "1", "3", "4"}));
    // A repeated station steps nothing: no NaN from the course length 0.
    EXPECT_EQ(Column(ties.rows, 4)[2], Column(ties.rows, 4)[3]);
    // Equal depths answer -1 and not 0, so a caller that swaps on 1 leaves a tied pair in its
    // typed order.
    EXPECT_EQ(depth::CompareByDepth(1.0f, 1.0f), -1);
    EXPECT_EQ(depth::CompareByDepth(2.0f, 1.0f), 1);
}

// 计算 needs every station's depth, inclination and azimuth and may take the tie-in's TVD, east
// and north; 保存 keeps what is empty. Whatever is typed must be a whole number in range.
TEST(TraceCalculation, TheFirstCellThatIsNoNumberIsNamed)
{
    using depth::TraceUse;
    struct Case {
        const char* name;
        TraceTable rows;
        TraceUse use;
        int row;  // -1: none
        // Counted with the number column as 0, so 1 is the measured depth. It is not looked at
        // when row is -1.
        int column;
    };
    const std::string digits(40, '9');  // past the float range
    // Two pairs of cases share their rows and differ in the use: an empty inclination stops the
    // calculation but not the save, and "abc" in a later row's TVD stops the save but not the
    // calculation, which works that cell out itself.
    const Case cases[] = {
        {"good", {Row("500", "0", "0"), Row("600", " 1.5", "-3")}, TraceUse::Calculate, -1, 0},
        {"tie-in given", {Row("500", "0", "0", "499.5", "-1", "2")}, TraceUse::Calculate, -1, 0},
        {"dash inside", {Row("1-2", "0", "0")}, TraceUse::Calculate, 0, 1},
        {"empty inclination", {Row("500", "0", "0"), Row("600", "", "0")}, TraceUse::Calculate, 1, 2},
        {"empty inclination kept", {Row("500", "0", "0"), Row("600", "", "0")}, TraceUse::Save, -1, 0},
        {"letters", {Row("500", "abc", "0")}, TraceUse::Save, 0, 2},
        {"comma", {Row("500", "1,5", "0")}, TraceUse::Calculate, 0, 2},
        {"inclination past 180", {Row("500", "181", "0")}, TraceUse::Calculate, 0, 2},
        {"empty depth", {Row("", "1", "0")}, TraceUse::Calculate, 0, 1},
        {"no float", {Row(digits.c_str(), "1", "0")}, TraceUse::Calculate, 0, 1},
        {"tie-in TVD past a float", {Row("500", "0", "0", "1e39")}, TraceUse::Calculate, 0, 4},
        {"tie-in east 1e400", {Row("500", "0", "0", "", "1e400")}, TraceUse::Save, 0, 5},
        {"tie-in north nan", {Row("500", "0", "0", "", "", "nan")}, TraceUse::Calculate, 0, 6},
        {"later TVD is calculated", {Row("500", "0", "0"), Row("600", "1", "0", "abc")}, TraceUse::Calculate, -1, 0},
        {"later TVD is saved", {Row("500", "0", "0"), Row("600", "1", "0", "abc")}, TraceUse::Save, 1, 4},
        {"dog-leg and number are text", {Row("500", "0", "0", "", "", "", "x", "y")}, TraceUse::Save, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cell = depth::FirstUntypedTraceCell(c.rows, c.use);
        if (c.row < 0) {
            EXPECT_FALSE(cell.has_value());
            continue;
        }
        ASSERT_TRUE(cell.has_value());
        EXPECT_EQ(cell->row, static_cast<std::size_t>(c.row));
        EXPECT_EQ(cell->column.column, c.column);
    }
}

TEST(TraceCalculation, TheFirstCellTooLongIsNamedAsTheTableShowsIt)
{
    TraceTable rows = {Row("1", "2", "3"), Row("4", "5", "6")};
    // 63 characters pass although they take 189 bytes in UTF-8: the limit counts UTF-16 units.
    rows[1][7] = std::u16string(63, u'狗');
    EXPECT_FALSE(depth::FirstTooLongCell(rows).has_value());
    // Two cells of the row are now too long, and the leftmost is the one reported.
    rows[1][3] = std::u16string(64, u'9');
    rows[1][5] = std::u16string(70, u'9');
    const auto cell = depth::FirstTooLongCell(rows);
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->row, 1u);
    EXPECT_EQ(cell->column, 3u);
    // The row and column go into the text as given, with nothing added, so the caller has to pass
    // the row number that the table displays.
    EXPECT_EQ(depth::TraceTooLongText(5, 3), "第5行第3列超过63个字符，未保存！");
}

}  // namespace
