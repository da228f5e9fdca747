// The resistivity table's texts: the columns, a record's row and the record a row saves as, the
// plot vector, the correction's columns and the gap filling.

#include "curves/tables/cell_number.h"
#include "curves/tables/res_table_logic.h"
#include "platform/ole_datetime.h"

#include "res_record_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace curves;

namespace {

using testenv::kGr;
using testenv::kR1;
using testenv::kRd;
using testenv::kRs;

// Shorthand for the shared record builder; channels are given by table column (kRd, kRs), not by
// channel index.
ResDepthRecord Record(float depth, std::initializer_list<std::pair<int, float>> channels, uint8_t state = 1)
{
    return testenv::ResRecordAt(depth, channels, state);
}

// The plot vector of rows of texts.
std::vector<ResDepthRecord> PlotOf(std::span<const ResTableRow> rows, const ResChannelFlags& shown)
{
    // Emptiness and number are passed as separate callbacks because they decide different things:
    // a blank MD drops the row, while text that is no number reads as 0 and keeps it.
    return ResPlotRecordsOf(
        rows.size(), shown, [&](std::size_t row, int column) { return rows[row][static_cast<std::size_t>(column)].empty(); },
        [&](std::size_t row, int column) { return CellNumber(rows[row][static_cast<std::size_t>(column)]); });
}

// Cells not named stay empty, including the row number in column 0.
ResTableRow RowAt(const std::string& md, std::initializer_list<std::pair<int, std::string>> cells = {})
{
    ResTableRow row;
    row[kResColMd] = md;
    for (const auto& [column, text] : cells)
        row[static_cast<std::size_t>(column)] = text;
    return row;
}

std::vector<std::string> Column(const std::vector<ResTableRow>& rows, int column)
{
    std::vector<std::string> texts;
    for (const ResTableRow& r : rows)
        texts.push_back(r[static_cast<std::size_t>(column)]);
    return texts;
}

// Turns table columns into channel flags by subtracting the first channel column, so kRd (13) sets
// flag 10. Pass channel columns only: a column before the first channel would give an index
// outside the array.
ResChannelFlags Shown(std::initializer_list<int> columns)
{
    ResChannelFlags shown{};
    for (int column : columns)
        shown[static_cast<std::size_t>(column - kResColFirstChannel)] = true;
    return shown;
}

}  // namespace

TEST(ResTableLogic, Headings)
{
    EXPECT_EQ(kResTableHeadings[0], "序号");
    EXPECT_EQ(kResTableHeadings[1], "测深");
    EXPECT_EQ(kResTableHeadings[2], "垂深");
    EXPECT_EQ(kResTableHeadings[kRd], "RD");
    EXPECT_EQ(kResTableHeadings[kR1], "R1");
    // The five gamma columns close the channel block: 55 channels from column 3 to 57, then state
    // and time.
    EXPECT_EQ((std::vector<std::string_view>(kResTableHeadings.begin() + 53, kResTableHeadings.begin() + 58)),
              (std::vector<std::string_view>{"GR", "GRU", "GRD", "GRL", "GRR"}));
    EXPECT_EQ(kResTableHeadings[58], "状态");
    EXPECT_EQ(kResTableHeadings[59], "时间");
    // The record's own channel order before the azimuthal gammas.
    for (std::size_t i = 0; i < 50; ++i)
        EXPECT_EQ(kResTableHeadings[3 + i], kResChannelLabels[i]) << i;
}

TEST(ResTableLogic, ARecordsRow)
{
    ResDepthRecord both = Record(812.034f, {{kRd, 10.0f}, {kR1, 3.4f}});
    ResDepthRecord shallowOnly = Record(813.0f, {{kRs, 5.0f}}, 2);
    ResDepthRecord none = Record(814.0f, {});
    // A zero reading does not make a record worth listing, so this one stays unlisted below.
    none.channels[7] = 0.0f;
    // 9 stands for a state number without a name, which must give an empty cell and not some other
    // state's text.
    ResDepthRecord oddState = Record(815.0f, {{kGr, 45.25f}}, 9);
    oddState.time.status = platform::OleDateTime::Invalid;

    EXPECT_TRUE(ResRecordListed(both));
    EXPECT_TRUE(ResRecordListed(shallowOnly));
    EXPECT_FALSE(ResRecordListed(none));

    // The second argument is the row number to show; it is not taken from the record.
    const ResTableRow row = ResRowFromRecord(both, 4);
    EXPECT_EQ(row[0], "4");
    EXPECT_EQ(row[kResColMd], "812.03");
    EXPECT_EQ(row[kResColTvd], "");
    EXPECT_EQ(row[kRd], "10.0");
    EXPECT_EQ(row[kR1], "3.4");
    EXPECT_EQ(row[kRs], "");
    EXPECT_EQ(row[kResColState], "钻进");
    EXPECT_EQ(row[kResColTime], "2024-03-04 05:06:07");
    EXPECT_EQ(ResRowFromRecord(shallowOnly, 0)[kRs], "5.0");
    EXPECT_EQ(ResRowFromRecord(shallowOnly, 0)[kResColState], "坐卡");
    const ResTableRow odd = ResRowFromRecord(oddState, 1);
    EXPECT_EQ(odd[kResColState], "");
    EXPECT_EQ(odd[kResColTime], "Invalid DateTime");
    EXPECT_EQ(odd[kGr], "45.2");  // printf rounds the float 45.25 to even

    // From the record's bytes: the same texts, and the numbers the texts read as.
    for (const ResDepthRecord& record : {both, shallowOnly, none, oddState}) {
        // The table can also read a record straight from its bytes. Both routes must agree for
        // every record here, odd ones included, or a cell would change with the route taken.
        uint8_t bytes[ResDepthRecord::kSize];
        record.Write(bytes);
        EXPECT_EQ(ResRecordListed(bytes), ResRecordListed(record));
        const ResTableRow expected = ResRowFromRecord(record, 0);
        // Starts at 1 because the row number is not part of the record's bytes.
        for (int column = 1; column < static_cast<int>(kResTableColumns); ++column) {
            SCOPED_TRACE(column);
            EXPECT_EQ(ResRecordText(bytes, column), expected[static_cast<std::size_t>(column)]);
            const auto number = ResRecordNumber(bytes, column);
            // MD, TVD and the channels have a number; state and time have none.
            ASSERT_EQ(number.has_value(), column <= kResColLastChannel);
            if (number) {
                EXPECT_EQ(number->empty, expected[static_cast<std::size_t>(column)].empty());
                // The number is the one the displayed text reads as, so it is already rounded: a
                // depth of 812.034 gives 812.03, as if the cell had been parsed.
                EXPECT_EQ(number->number, CellNumber(expected[static_cast<std::size_t>(column)]));
            }
        }
    }
}

TEST(ResTableLogic, TheRecordARowSavesAs)
{
    // Covers a plain value, a zero, a negative one and blanks, so that each way a channel cell can
    // be stored appears once.
    ResTableRow row = RowAt("812.00", {{kRs, "12.5"}, {kRd, "0"}, {kRd + 1, "-3"}, {kR1, "3.4"}, {kGr, "45.0"},
                                       {kResColTvd, "800.5"}, {kResColState, "坐卡"},
                                       {kResColTime, "2024-03-04 05:06:07"}});
    const ResDepthRecord record = ResRecordFromRow(row, 0);
    for (std::size_t i = 0; i < kResChannelCount; ++i) {
        // Indices 0, 20 and 50 are RS, R1 and GR. RD "0" and the "-3" beside it are saved as -1,
        // the same as blank cells: only positive values survive.
        const float expected = i == 0 ? 12.5f : i == 20 ? 3.4f : i == 50 ? 45.0f : -1.0f;
        EXPECT_EQ(record.channels[i], expected) << i;
    }
    EXPECT_EQ(record.depth, 812.0f);
    EXPECT_EQ(record.tvd, 800.5f);
    // The row's own text decides the state; the 0 passed as the previous state is not used.
    EXPECT_EQ(record.drillState, DrillStateInSlips);
    EXPECT_EQ(record.time, platform::MakeDateTime({2024, 3, 4, 5, 6, 7}));

    // A status naming no state takes the row before's; times that are no date-time.
    row[kResColState] = "xyz";
    row[kResColTime] = "";
    ResDepthRecord other = ResRecordFromRow(row, 3);
    // 3 was passed as the state of the row before, and "xyz" falls back to it.
    EXPECT_EQ(other.drillState, DrillStateRemeasure);
    // A blank time and an impossible one are both marked invalid but keep different dates: 0.0
    // here, -1.0 for month 13 below.
    EXPECT_EQ(other.time.date, 0.0);
    EXPECT_EQ(other.time.status, platform::OleDateTime::Invalid);
    row[kResColTime] = "2023-13-45 07:08:09";
    other = ResRecordFromRow(row, 3);
    EXPECT_EQ(other.time.date, -1.0);
    EXPECT_EQ(other.time.status, platform::OleDateTime::Invalid);
}

TEST(ResTableLogic, PlotVector)
{
    const std::vector<ResTableRow> rows = {
        RowAt("100.00", {{kRd, "25"}, {kRs, "abc"}, {kR1, "3.4"}, {kResColTvd, "99.5"}, {kResColState, "钻进"},
                         {kResColTime, "2024-03-04 05:06:07"}}),
        RowAt("", {{kRd, "30.0"}}),  // no MD: no point
        RowAt("abc", {{kRd, "7.0"}}),
    };
    const std::vector<ResDepthRecord> plot = PlotOf(rows, Shown({kRs, kRd}));
    // Three rows give two points. Only the row with a blank MD is left out; the MD "abc" is not
    // blank, so it is plotted at depth 0.
    ASSERT_EQ(plot.size(), 2u);
    ResDepthRecord first;
    first.depth = 100.0f;
    first.tvd = 99.5f;
    first.channels[10] = 25.0f;  // RD; RS "abc" 0; hidden R1 0; state and date zero
    // Whole-record comparison, so nothing may leak in from the hidden R1, the state or the time.
    // Channels without a value are 0 here, not the -1 used in a saved record.
    EXPECT_EQ(plot[0], first);
    EXPECT_EQ(plot[1].depth, 0.0f);
    EXPECT_EQ(plot[1].channels[10], 7.0f);
    EXPECT_TRUE(PlotOf({}, Shown({kRd})).empty());
}

TEST(ResTableLogic, CorrectionColumns)
{
    // A correction scales MD, TVD and channel columns, never the row number, state or time.
    // CorrectRow does not look this up itself; the caller passes the answer in.
    EXPECT_FALSE(ResCorrectionScales(0));
    EXPECT_TRUE(ResCorrectionScales(kResColMd));
    EXPECT_TRUE(ResCorrectionScales(kRd));
    EXPECT_TRUE(ResCorrectionScales(kResColLastChannel));
    EXPECT_FALSE(ResCorrectionScales(kResColState));
    EXPECT_FALSE(ResCorrectionScales(kResColTime));

    // Over RD, offset 1, factor 2: MD + 1 and RD doubled; a 0 is not scaled; over the time
    // column only the depth moves; a result beyond the float range refuses the row.
    Correction correction{1.0f, 2.0f, kRd};
    auto row = CorrectRow(812.0f, 10.5f, correction, ResCorrectionScales(correction.menuColumn));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->depth, "813.00");
    EXPECT_EQ(row->value, "21.00");
    // The row is still corrected, but carries no new value, so the caller has to check the value
    // apart from the row.
    EXPECT_FALSE(CorrectRow(812.0f, 0.0f, correction, true)->value);
    correction.menuColumn = kResColTime;
    row = CorrectRow(812.0f, 0.0f, correction, ResCorrectionScales(correction.menuColumn));
    EXPECT_EQ(row->depth, "813.00");
    EXPECT_FALSE(row->value);
    // 10 * 3e38 is 3e39, above the largest float of about 3.4e38. The whole row is refused, its
    // depth included, even though the offset is 0.
    correction = {0.0f, 3e38f, kRd};
    EXPECT_FALSE(CorrectRow(812.0f, 10.0f, correction, true));
}

TEST(ResTableLogic, FillingGaps)
{
    // Rows at 100 to 106 m; RD 20 at row 2 and 50 at row 5; RS with no value; RM with one;
    // hidden RDU with gaps.
    std::vector<ResTableRow> rows;
    // One metre between rows, so RD climbs (50 - 20) / 3 = 10 a row between its anchors.
    for (int i = 0; i < 7; ++i)
        rows.push_back(RowAt(std::to_string(100 + i) + ".00", {{kResColState, "钻进"}}));
    rows[2][kRd] = "20.0";
    rows[5][kRd] = "50.0";
    rows[3][kRd - 5] = "7.5";  // RM
    rows[1][kRd + 1] = "1.0";  // hidden RDU
    rows[0][kResColTvd] = "99.0";
    const std::vector<ResTableRow> before = rows;
    // RS, RM and RD are shown; RDU at kRd + 1 is left out of the flags and must keep its gaps.
    FillResGaps(rows, Shown({kRs, kRd - 5, kRd}));
    EXPECT_EQ(Column(rows, kRd), (std::vector<std::string>{"20.0", "20.0", "20.0", "30.0", "40.0", "50.0", "50.0"}));
    EXPECT_EQ(Column(rows, kRs), Column(before, kRs));
    // A single value is copied up and down the whole column.
    EXPECT_EQ(Column(rows, kRd - 5), std::vector<std::string>(7, "7.5"));
    for (int column : {0, 1, 2, kRd + 1, 58, 59})
        EXPECT_EQ(Column(rows, column), Column(before, column)) << column;

    // Cases over one column: depths, then cells ("" empty).
    struct Case {
        const char* what;
        std::vector<float> depths;
        std::vector<std::string> cells;
        std::vector<std::string> filled;
    };
    // A cell of -1 is never overwritten, because it has text, but it does not serve as an anchor
    // either: a gap beside it takes the other side's value, or stays blank if that is missing too.
    // "abc" also counts as filled, so it is left alone.
    const std::vector<Case> cases = {
        {"anchors at one depth take the right one", {1, 2, 2, 2}, {"", "10.0", "", "30.0"}, {"10.0", "10.0", "30.0", "30.0"}},
        {"several gaps", {1, 2, 3, 4, 5, 6}, {"1.0", "", "3.0", "", "", "6.0"}, {"1.0", "2.0", "3.0", "4.0", "5.0", "6.0"}},
        {"an anchor of -1 counts as missing", {1, 2, 3, 4}, {"-1", "", "", "8.0"}, {"-1", "8.0", "8.0", "8.0"}},
        {"and on the right", {1, 2, 3}, {"4.0", "", "-1.0"}, {"4.0", "4.0", "-1.0"}},
        {"both missing", {1, 2, 3}, {"-1", "", "-1"}, {"-1", "", "-1"}},
        {"a single row", {1}, {""}, {""}},
        {"a filled column", {1, 2}, {"3.0", "abc"}, {"3.0", "abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ResCell> cells;
        // Keeps "has text" apart from the number: without the flag, "abc" and a blank cell could
        // not be told apart.
        for (const std::string& text : c.cells)
            cells.push_back({!text.empty(), CellNumber(text)});
        std::vector<std::string> result = c.cells;
        // The function returns only the cells it fills, as row and text. Laying them over a copy
        // of the input also shows that no other cell was touched.
        for (auto& [row, text] : FillResGapsInColumn(c.depths, cells))
            result[row] = text;
        EXPECT_EQ(result, c.filled);
    }
    std::vector<ResTableRow> none;
    // A table without rows is accepted and stays empty.
    FillResGaps(none, Shown({kRd}));
    EXPECT_TRUE(none.empty());
}
