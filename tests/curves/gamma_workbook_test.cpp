// The gamma table's workbook rows and its time-depth log: the "0" rule of the exports, the TVD
// export's rounding and skipping, the rows an import makes, and the 16-byte log records.

#include "curves/exports/gamma_workbook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace curves;
using Texts = std::vector<std::string>;

namespace {

// A full ten-column row in which the number, depths and total vary. The upper gamma is empty, so
// tests can see the export's "0" in column 4.
Texts Row(std::string number, std::string md, std::string tvd, std::string total = "56.8")
{
    return {std::move(number), std::move(md), std::move(tvd), std::move(total), "", "40.1", "5.5", "70.2", "钻进",
            "2023-05-06 07:08:09"};
}

// Takes ints so that byte values can be written as plain hex literals without a cast on each.
std::vector<uint8_t> Hex(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> out;
    for (int b : bytes)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

}  // namespace

TEST(GammaWorkbook, SheetDefinitions)
{
    // Each entry is a header followed by its column type. The type matters beyond the sheet: it
    // decides which cells follow the zero rule on export and import.
    EXPECT_EQ(GammaSheetColumns(), (Texts{"序号 Number", "测深 Number", "垂深 Number", "伽马 Number", "上伽马 Number",
                                          "下伽马 Number", "左伽马 Number", "右伽马 Number", "状态 Text", "时间 Text"}));
    EXPECT_EQ(TimeDepthSheetColumns(), (Texts{"序号 Number", "井深 Number", "时间 Text"}));
}

TEST(GammaWorkbook, ExportWritesZeroForEmptyNumbersOnly)
{
    // The second row is all empty: its eight Number cells must become "0" while state and time
    // stay empty. The third shows that other texts pass unchanged, even a formula, a single space
    // or a time that is no date.
    const Texts table[] = {
        {"0", "100.00", "", "56.8", "", "40.1", "5.5", "70.2", "钻进", "2023-05-06 07:08:09"},
        {"", "", "", "", "", "", "", "", "", ""},
        {"1", "100.10", "99.50", "=SUM(A1)", "12.5", "", "60.0", "12.5", " ", "abc"},
    };
    const Texts sheet[] = {
        {"0", "100.00", "0", "56.8", "0", "40.1", "5.5", "70.2", "钻进", "2023-05-06 07:08:09"},
        {"0", "0", "0", "0", "0", "0", "0", "0", "", ""},
        {"1", "100.10", "99.50", "=SUM(A1)", "12.5", "0", "60.0", "12.5", " ", "abc"},
    };
    for (std::size_t i = 0; i < std::size(table); ++i)
        EXPECT_EQ(GammaExportRow(table[i]), sheet[i]) << i;
}

TEST(GammaWorkbook, ImportEmptiesZeroNumbersAndRenumbers)
{
    // The sheet's own number is ignored; "0" and "0.0" in a Number column come back empty, in a
    // Text column they stay.
    EXPECT_EQ(GammaImportRow(Texts{"7", "100.00", "0", "56.8", "0.0", "0.00", "5.5", "0", "0", "0.0"}, 0),
              (Texts{"0", "100.00", "", "56.8", "", "0.00", "5.5", "", "0", "0.0"}));
    // The number is taken from the index passed in, here 12, and cells beyond the tenth are
    // dropped.
    EXPECT_EQ(GammaImportRow(Texts{"", "", "", "", "", "", "", "", "", "", "extra"}, 12),
              (Texts{"12", "", "", "", "", "", "", "", "", ""}));
    // An export read back gives the table back.
    const Texts row = {"3", "100.10", "", "57.0", "12.5", "", "60.0", "12.5", "", ""};
    // The round trip holds because no Number cell of this row contains "0" or "0.0" itself; such a
    // cell would come back empty.
    EXPECT_EQ(GammaImportRow(GammaExportRow(row), 3), row);
}

TEST(GammaWorkbook, TvdExportRoundsAndSkipsRepeats)
{
    struct Case {
        const char* name;
        std::vector<std::string> tvds;
        std::vector<std::vector<std::string>> written;  // number and TVD of each row written
    };
    // In the first case 99.04 rounds to 99.0, 99.06 to 99.1, 99.14 again to 99.1 and is skipped,
    // and 99.26 to 99.3. Numbers count the rows written, so the fourth input gets number 2. An
    // empty TVD counts as 0.0, and -0.04 gives "0.0" without a minus sign.
    const Case cases[] = {
        {"steps", {"99.04", "99.06", "99.14", "99.26"}, {{"0", "99.0"}, {"1", "99.1"}, {"2", "99.3"}}},
        {"no TVD", {"", "", ""}, {{"0", "0.0"}}},
        {"compared with the last row written", {"1.04", "1.06", "1.04", "1.04"}, {{"0", "1.0"}, {"1", "1.1"}, {"2", "1.0"}}},
        {"halves away from zero", {"0.25", "-0.25", "-0.04"}, {{"0", "0.3"}, {"1", "-0.3"}, {"2", "0.0"}}},
        {"first row always", {"0"}, {{"0", "0.0"}}},
    };
    for (const Case& c : cases) {
        // The object remembers the last row written and the next number, so each case needs a
        // fresh one, and rows must be fed in table order.
        TvdExportRows rows;
        std::vector<std::vector<std::string>> written;
        for (std::size_t i = 0; i < c.tvds.size(); ++i) {
            // The first row has an empty total, so the check below sees the zero rule applied in
            // this export as well.
            const Texts table = Row(std::to_string(i), "100.00", c.tvds[i], i == 0 ? "" : "56.8");
            if (const auto out = rows.Next(table)) {
                // The size is checked first because the cells are then read by index.
                ASSERT_EQ(out->size(), 10u);
                written.push_back({(*out)[0], (*out)[2]});
                // The other columns follow the export's rule.
                EXPECT_EQ((*out)[3], i == 0 ? "0" : "56.8");
                EXPECT_EQ((*out)[4], "0");
                EXPECT_EQ((*out)[9], "2023-05-06 07:08:09");
            }
        }
        EXPECT_EQ(written, c.written) << c.name;
    }
}

TEST(GammaWorkbook, TimeDepthLogRecords)
{
    const TimeDepthRecord first = TimeDepthRecordOf("100.00", "2023-05-06 07:08:09");
    // A time that cannot be read does not drop the row: the record is kept with a zero date and
    // the invalid status.
    const TimeDepthRecord second = TimeDepthRecordOf("100.10", "abc");
    const std::vector<TimeDepthRecord> records = {first, second};
    const std::vector<uint8_t> bytes = TimeDepthLogBytes(records);
    // Each record is 16 little-endian bytes: the depth as a 4-byte float (100.0 is 00 00 C8 42),
    // the date as an 8-byte double, and a 4-byte status, 0 for valid and 1 for invalid.
    EXPECT_EQ(bytes, Hex({0x00, 0x00, 0xC8, 0x42, 0x90, 0xA1, 0xB2, 0x83, 0x89, 0xFF, 0xE5, 0x40, 0x00, 0x00, 0x00, 0x00,
                          0x33, 0x33, 0xC8, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(ReadTimeDepthLog(bytes), records);
    // A torn last record is not read.
    EXPECT_EQ(ReadTimeDepthLog(std::span(bytes).first(31)), (std::vector<TimeDepthRecord>{first}));

    EXPECT_EQ(TimeDepthSheetRow(0, first), (Texts{"0", "100.00", "2023-05-06 07:08:09"}));
    EXPECT_EQ(TimeDepthSheetRow(1, second), (Texts{"1", "100.10", "Invalid DateTime"}));

    // Not a date-time: 0.0; a field out of range: -1.0; both invalid.
    struct DateCase {
        const char* text;
        double date;
        int32_t status;
    };
    // A date without a time counts as no date-time and gives 0.0. The last entry is day zero of
    // OLE dates, so it is also 0.0 but valid: the status, not the date value, tells the two apart.
    const DateCase dates[] = {
        {"abc", 0.0, 1}, {"", 0.0, 1}, {"2023-05-06", 0.0, 1}, {"2023-13-45 07:08:09", -1.0, 1},
        {"2023-05-06 25:00:00", -1.0, 1}, {"1899-12-30 00:00:00", 0.0, 0},
    };
    for (const DateCase& d : dates) {
        const platform::OleDateTime time = TimeDepthDate(d.text);
        EXPECT_EQ(time.date, d.date) << d.text;
        EXPECT_EQ(time.status, d.status) << d.text;
    }
    uint8_t invalid[16];
    TimeDepthRecordOf("", "2023-13-45 07:08:09").Write(invalid);
    // Bytes 4 to 11 hold the date, here -1.0 as a little-endian double.
    EXPECT_EQ(std::vector<uint8_t>(invalid + 4, invalid + 12), Hex({0, 0, 0, 0, 0, 0, 0xF0, 0xBF}));
}
