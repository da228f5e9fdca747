// A sheet's rows read straight from the file for an import: the same texts as opening the
// workbook and reading every row, and the same refusals.

#include "shared/excel.h"

#include "shared/workbook_writer.h"
#include "crafted_workbook.h"
#include "scripted_prompts.h"
#include "test_environment.h"
#include "workbook_rows.h"

#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

struct Streamed {
    SheetRowsRead result = SheetRowsRead::Unreadable;
    std::vector<Texts> rows;
    platform::XlsxError error;
};

Streamed Stream(const fs::path& path, const std::string& sheet, std::size_t columns)
{
    Streamed out;
    out.result = ReadSheetRows(
        path.string(), sheet, columns,
        [&out](int32_t row, Texts& texts) {
            EXPECT_EQ(row, static_cast<int32_t>(out.rows.size()));
            out.rows.push_back(std::move(texts));
            return HeldBytesOfRow(out.rows.back());
        },
        &out.error);
    return out;
}

// Every data row as the workbook class reads it, cut to `columns` texts.
std::vector<Texts> OpenedRows(const fs::path& path, const std::string& sheet, std::size_t columns)
{
    std::vector<Texts> rows = testenv::SheetRows(path, sheet);
    for (Texts& row : rows)
        row.resize(columns);
    return rows;
}

using testenv::RawWorkbook;

}  // namespace

// Rows the sheet leaves out (a row of empty texts is not written) come as empty texts, cells it
// leaves out as "", columns past those asked for are dropped, numbers show their decimals; the
// sheet's name is matched case-folded and the other sheet is read through.
TEST(SheetRows, TheTextsOfOpeningTheWorkbookAndReadingEveryRow)
{
    testenv::ScopedScriptedPrompts prompts;
    const fs::path path = testenv::FreshDir("sheet-rows") / "book.xlsx";
    {
        CExcel excel;
        ASSERT_TRUE(excel.OpenEmpty(path.string()));
        ASSERT_TRUE(excel.CreateTable("Data", {"深度 Number", "状态 Text", "时间 Text"}));
        for (const Texts& row : {Texts{"12.50", "钻进", ""}, Texts{"", "", ""}, Texts{"", "", ""},
                                 Texts{"0.1", "", "2023-05-06 07:08:09"}, Texts{"=SUM(A1)", "x", "y"},
                                 Texts{"", "", ""}})
            ASSERT_TRUE(excel.InsertRow("Data", row));
        ASSERT_TRUE(excel.CreateTable("Other", {"A Text"}));
        ASSERT_TRUE(excel.InsertRow("Other", {"z"}));
        ASSERT_TRUE(excel.Close()) << excel.LastError();
    }
    const std::vector<Texts> expected = {
        {"12.50", "钻进", ""}, {"", "", ""}, {"", "", ""}, {"0.1", "", "2023-05-06 07:08:09"}, {"=SUM(A1)", "x", "y"},
    };
    ASSERT_EQ(OpenedRows(path, "Data", 3), expected);
    for (const std::size_t columns : {std::size_t{3}, std::size_t{2}}) {
        const Streamed streamed = Stream(path, "DATA", columns);
        EXPECT_EQ(streamed.result, SheetRowsRead::Read) << streamed.error.text;
        EXPECT_EQ(streamed.rows, OpenedRows(path, "Data", columns)) << columns;
    }
    EXPECT_TRUE(prompts->Boxes().empty());
}

// Each refusal as the import tells it, after the whole workbook has read; a refused sheet gives
// no row at all.
TEST(SheetRows, RefusalsOfTheFileAndTheSheet)
{
    testenv::ScopedScriptedPrompts prompts;
    const fs::path dir = testenv::FreshDir("sheet-rows-refused");
    const fs::path good = RawWorkbook(dir / "good.xlsx", R"(<row><c><v>1</v></c><c><v>2</v></c></row><row/>)"
                                                         R"(<row r="3"><c><v>3</v></c></row>)");
    const fs::path headless = RawWorkbook(dir / "headless.xlsx", R"(<row r="2"><c><v>1</v></c></row>)");
    const fs::path empty = RawWorkbook(dir / "empty.xlsx", "");
    const fs::path broken = RawWorkbook(dir / "broken.xlsx", R"(<row><c><v>1</v></c></row><row><c t="zz"/></row>)");
    const fs::path text = dir / "text.xlsx";
    std::ofstream(text) << "not a workbook";
    // An interrupted copy: the archive's beginning without its end; and a file of no bytes.
    const fs::path cut = dir / "cut.xlsx";
    fs::copy_file(good, cut);
    fs::resize_file(cut, fs::file_size(good) / 2);
    const fs::path nothing = dir / "nothing.xlsx";
    std::ofstream{nothing};
    struct Case {
        fs::path path;
        std::string sheet;
        std::size_t columns;
        SheetRowsRead result;
        std::size_t rows;
        platform::XlsxFault fault = platform::XlsxFault::None;
    };
    const Case cases[] = {
        {good, "s", 2, SheetRowsRead::Read, 2},
        {good, "S", 3, SheetRowsRead::TooFewColumns, 0},
        {good, "T", 1, SheetRowsRead::NoSheet, 0},
        {headless, "S", 1, SheetRowsRead::TooFewColumns, 0},
        {empty, "S", 1, SheetRowsRead::TooFewColumns, 0},
        {dir / "missing.xlsx", "S", 1, SheetRowsRead::NoSheet, 0},
        {broken, "S", 1, SheetRowsRead::Unreadable, 0, platform::XlsxFault::Damaged},
        {text, "S", 1, SheetRowsRead::Unreadable, 0, platform::XlsxFault::NotWorkbook},
        {cut, "S", 1, SheetRowsRead::Unreadable, 0, platform::XlsxFault::CutShort},
        {nothing, "S", 1, SheetRowsRead::Unreadable, 0, platform::XlsxFault::Empty},
        {"", "S", 1, SheetRowsRead::Unreadable, 0, platform::XlsxFault::CannotOpen},
        {dir, "S", 1, SheetRowsRead::Unreadable, 0, platform::XlsxFault::CannotOpen},
    };
    for (const Case& c : cases) {
        const Streamed streamed = Stream(c.path, c.sheet, c.columns);
        EXPECT_EQ(streamed.result, c.result) << c.path << " " << c.sheet;
        EXPECT_EQ(streamed.error.fault, c.fault) << c.path << ": " << streamed.error.text;
        EXPECT_EQ(streamed.error.text.empty(), c.result != SheetRowsRead::Unreadable) << c.path << ": " << streamed.error.text;
        if (c.result != SheetRowsRead::Unreadable) {
            EXPECT_EQ(streamed.rows.size(), c.rows) << c.path << " " << c.sheet;
        }
    }
    EXPECT_EQ(Stream(good, "S", 2).rows, (std::vector<Texts>{{"", ""}, {"3", ""}}));
    EXPECT_EQ(WorkbookImportFailedText(cut.string(), Stream(cut, "S", 1).error), "所选文件未能导入.\ncut.xlsx：文件不完整");
    EXPECT_EQ(WorkbookImportFailedText(nothing.string(), Stream(nothing, "S", 1).error),
              "所选文件未能导入.\nnothing.xlsx：文件为空");
    EXPECT_TRUE(prompts->Boxes().empty());
}

// The widest table's sheet as the writer writes it, down to the sheet's last row: an import reads
// it whole. The rows written are the last 500 (a row of 60 cells at the highest row numbers, the
// longest references); the sheet part they inflate to, taken for every row of the sheet, stays
// within the import's inflation limit, as its cells do within the cell limit, and its rows, held
// as the import holds them (every row before the last 500 an empty one), within its budget.
TEST(SheetRows, TheWidestTablesSheetAtFullHeightIsWithinTheImportsLimits)
{
    const platform::XlsxLimits limits = SheetImportLimits(kWidestTableSheetColumns);
    const uint32_t lastRow = limits.maxRows - 1;
    const uint32_t written = 500;
    const fs::path path = testenv::FreshDir("sheet-rows-full-height") / "wide.xlsx";
    Texts header;
    Texts row;
    std::vector<bool> numbers;
    for (std::size_t column = 0; column < kWidestTableSheetColumns; ++column) {
        const bool number = column + 2 < kWidestTableSheetColumns;
        header.push_back("列" + std::to_string(column));
        row.push_back(number ? "-12345.67" : column + 1 < kWidestTableSheetColumns ? "钻进" : "2024-01-01 07:08:09");
        numbers.push_back(number);
    }
    {
        WorkbookWriter writer(path);
        ASSERT_TRUE(writer.AddSheet("LWD"));
        ASSERT_TRUE(writer.Row(0, header, {}));
        for (uint32_t index = lastRow - written + 1; index <= lastRow; ++index)
            ASSERT_TRUE(writer.Row(index, row, numbers));
        ASSERT_EQ(writer.Finish(), nullptr);
    }
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(zip, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(zip, "xl/worksheets/sheet1.xml", 0, &st), 0);
    zip_discard(zip);
    const uint64_t bytesPerRow = st.size / written + 1;
    EXPECT_LE(bytesPerRow * limits.maxRows, limits.maxSheetPartBytes) << bytesPerRow << " bytes a row";
    EXPECT_LE(uint64_t{limits.maxRows} * kWidestTableSheetColumns, limits.maxCells);
    EXPECT_LE((HeldBytesOfRow(row) + sizeof(Texts)) * limits.maxRows, limits.maxHeldBytes - platform::kReaderHeldBytes);

    std::size_t rows = 0;
    Texts last;
    const SheetRowsRead read = ReadSheetRows(path.string(), "LWD", kWidestTableSheetColumns,
                                             [&](int32_t index, Texts& texts) {
                                                 ++rows;
                                                 if (index + 1 == static_cast<int32_t>(lastRow))
                                                     last = texts;
                                                 return HeldBytesOfRow(texts) + sizeof(Texts);
                                             });
    EXPECT_EQ(read, SheetRowsRead::Read);
    EXPECT_EQ(rows, std::size_t{lastRow});
    EXPECT_EQ(last, row);
}

// A sheet part that inflates beyond what a read keeping the workbook takes, as the widest table's
// sheet does long before its full height: the import reads it, the workbook class refuses it.
TEST(SheetRows, AnImportReadsASheetPartLargerThanAWorkbookKeptWholeMay)
{
    const uint64_t whole = platform::XlsxLimits{}.maxPartBytes;
    const uint64_t blanks = whole + (16u << 20);
    ASSERT_LT(blanks, SheetImportLimits(kWidestTableSheetColumns).maxSheetPartBytes);
    std::string header = "<row>";
    std::string last = "<row>";
    for (std::size_t column = 0; column < kWidestTableSheetColumns; ++column) {
        header += R"(<c t="inlineStr"><is><t>h</t></is></c>)";
        last += "<c><v>" + std::to_string(column) + "</v></c>";
    }
    header += "</row>";
    last += "</row>";
    const fs::path path = testenv::CraftedWorkbook(testenv::FreshDir("sheet-rows-large") / "large.xlsx", "LWD",
                                                   {header, " ", blanks, last});
    std::vector<Texts> rows;
    const SheetRowsRead read = ReadSheetRows(path.string(), "LWD", kWidestTableSheetColumns,
                                             [&](int32_t, Texts& texts) {
                                                 rows.push_back(std::move(texts));
                                                 return HeldBytesOfRow(rows.back());
                                             });
    EXPECT_EQ(read, SheetRowsRead::Read);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][kWidestTableSheetColumns - 1], std::to_string(kWidestTableSheetColumns - 1));

    CExcel excel;
    EXPECT_FALSE(excel.Open(path.string()));
    EXPECT_EQ(excel.OpenError().limit, platform::XlsxLimit::InflatedBytes) << excel.OpenError().text;
    EXPECT_EQ(excel.OpenError().limitValue, whole);
}

// A workbook kept whole counts the text its cells name as its reader will copy it out: one long
// shared string named by every cell of ten thousand rows is refused by the read's budget, before
// the rows that would copy it exist.
TEST(SheetRows, AWorkbookKeptWholeIsRefusedByTheTextItsCellsName)
{
    testenv::RepeatedPart strings("<si><t>" + std::string(32000, 'x') + "</t></si>", "", 0, "");
    std::string row = "<row>";
    for (int column = 0; column < 10; ++column)
        row += R"(<c t="s"><v>0</v></c>)";
    row += "</row>";
    const fs::path path =
        testenv::CraftedWorkbook(testenv::FreshDir("sheet-rows-text") / "text.xlsx", "S", {"", row, 10000, ""}, &strings);
    CExcel excel;
    EXPECT_FALSE(excel.Open(path.string()));
    EXPECT_EQ(excel.OpenError().limit, platform::XlsxLimit::HeldBytes) << excel.OpenError().text;
    EXPECT_EQ(excel.OpenError().limitValue, platform::XlsxLimits{}.maxHeldBytes);
    EXPECT_EQ(WorkbookImportFailedText(path.string(), excel.OpenError()),
              "所选文件未能导入.\ntext.xlsx：文件过大（读取需占用内存超过512 MB）");
    // Only a failure that tells nothing keeps the sentence that the file may be open elsewhere.
    EXPECT_EQ(WorkbookImportFailedText(path.string(), platform::XlsxError{}), "所选文件已打开, 关闭后再导入.\ntext.xlsx");
}
