/*
 * Writes workbooks through CExcel, opens them again and compares the texts, mostly along the path
 * open, create a sheet, insert rows, close. Rows go in and come out as texts, while the tests also
 * look into the written file with the platform reader or libzip, so that a mistake made alike in
 * writing and reading would still show. The file changes only when a workbook is closed or
 * destroyed, so every look at it comes after that. Each test that writes uses a folder of its own.
 * Message boxes are scripted: an expected one is announced before the call that shows it.
 */
#include "shared/excel.h"

#include "file_size_limit.h"
#include "platform/prompts.h"
#include "platform/xlsx_reader.h"
#include "scripted_prompts.h"
#include "test_environment.h"

#include <zip.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

const std::string kSheet = "井深伽马数据";
// Each definition is a column name, a blank and a type word; Number and Text are the types these
// tests accept.
const std::vector<std::string> kColumns = {"序号 Number", "测深 Number", "状态 Text", "时间 Text"};
// Besides plain values, the rows hold texts that a spreadsheet tends to change: a trailing zero in
// "12.50", "1e3" and a formula in a Number column, an apostrophe and empty cells. Every one of
// them must come back exactly.
const std::vector<Row> kRows = {
    {"0", "12.50", "钻进", "2023-05-06 07:08:09"},
    {"7", "1e3", "it's", ""},
    {"1", "=SUM(A1)", "", "x"},
};

// Reads in binary mode, so two results are equal only if the files are equal byte for byte.
std::vector<char> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Exports the rows the way the record dialogs do: Open, CreateTable, InsertRow per row, Close.
void Export(const fs::path& path, const std::string& sheet, const std::vector<std::string>& columns,
            const std::vector<Row>& rows)
{
    // The assertions return from the function at the first failure, which is why it returns
    // nothing. Close is asserted as well, since that is where the file gets written.
    CExcel excel;
    ASSERT_TRUE(excel.Open(path.string())) << excel.LastError();
    ASSERT_TRUE(excel.CreateTable(sheet, columns));
    for (const auto& row : rows)
        ASSERT_TRUE(excel.InsertRow(sheet, row));
    ASSERT_TRUE(excel.Close()) << excel.LastError();
}

// Imports the way the curve editor does: the row count asked anew before every row.
std::vector<Row> Import(CExcel& excel, const std::string& sheet)
{
    std::vector<Row> rows;
    // The row count includes the header, and row 0 is that header. With a count of 4, r runs from
    // 0 to 2 and rows 1 to 3 are read. A missing sheet counts -1 and gives no rows.
    for (int r = 0; r < excel.GetRowCount(sheet) - 1; ++r) {
        // A new Row each time, because ReadRow appends to what the vector holds already.
        Row row;
        EXPECT_TRUE(excel.ReadRow(sheet, row, r + 1));
        rows.push_back(row);
    }
    return rows;
}

// The raw XML of a part of a written workbook.
std::string PartText(const fs::path& path, const std::string& name)
{
    // An archive or a part that cannot be opened gives an empty text.
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!zip)
        return {};
    std::string text;
    if (zip_file_t* file = zip_fopen(zip, name.c_str(), 0)) {
        char buffer[4096];
        zip_int64_t n;
        // zip_fread returns 0 at the end and a negative value on failure; the signed count ends
        // the loop in both cases.
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        zip_fclose(file);
    }
    // Closes the archive without writing anything back to it.
    zip_discard(zip);
    return text;
}

TEST(Excel, DialogConstantsAndDriverName)
{
    EXPECT_EQ(kExcelFileFilter, "Microsoft Office Excel 工作表(*.xlsx)|*.xlsx||");
    EXPECT_EQ(kExcelDefaultExtension, "xlsx");
    // The MFC form separates description and pattern with bars and ends with two. The Qt form
    // keeps only the description, whose brackets already hold the pattern.
    EXPECT_EQ(platform::QtFilterFromMfc(std::string(kExcelFileFilter)), "Microsoft Office Excel 工作表(*.xlsx)");
    // rfind with position 0 tests for a prefix, so the library's version may follow without being
    // fixed here.
    EXPECT_EQ(CExcel().GetExcelDriver().rfind("libxlsxwriter ", 0), 0u);
}

TEST(Excel, OurWorkbookReadsBackExactlyAsWritten)
{
    const fs::path path = testenv::FreshDir("excel-roundtrip") / "gamma.xlsx";
    Export(path, kSheet, kColumns, kRows);

    CExcel excel;
    ASSERT_TRUE(excel.Open(path.string())) << excel.LastError();
    // Three data rows and the header.
    EXPECT_EQ(excel.GetRowCount(kSheet), 4);
    EXPECT_EQ(Import(excel, kSheet), kRows);

    // Two reads without clearing append, the second after the first.
    Row both;
    // The second call must not clear what the first one put in: `both` ends with eight values, the
    // four of row 1 and then the four of row 2.
    ASSERT_TRUE(excel.ReadRow(kSheet, both, 1));
    ASSERT_TRUE(excel.ReadRow(kSheet, both, 2));
    Row expected = kRows[0];
    expected.insert(expected.end(), kRows[1].begin(), kRows[1].end());
    EXPECT_EQ(both, expected);

    // Positions outside the data rows, and a sheet that is not there.
    Row none;
    // Data rows are 1 to 3. Position 4 is past the end, 0 is the header and -1 is no position at
    // all; none of them may touch the vector, as the check for emptiness below confirms.
    EXPECT_FALSE(excel.ReadRow(kSheet, none, 4));
    EXPECT_FALSE(excel.ReadRow(kSheet, none, 0));
    EXPECT_FALSE(excel.ReadRow(kSheet, none, -1));
    EXPECT_EQ(excel.GetRowCount("解码记录"), -1);
    EXPECT_FALSE(excel.ReadRow("解码记录", none, 1));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(excel.Close());

    // How the cells are stored: numbers where they read back alike, text otherwise, no formula.
    const auto book = platform::ReadXlsxFile(path);
    // The platform reader shows how each cell is stored, which the texts returned by CExcel cannot
    // tell.
    ASSERT_TRUE(book);
    const auto& rows = book->sheets.at(0).rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].cells[0].kind, platform::XlsxCellKind::Number);
    EXPECT_EQ(rows[1].cells[1].kind, platform::XlsxCellKind::Number);
    // The number itself is 12.5; the two decimals stored with it are what turns it back into
    // "12.50".
    EXPECT_EQ(rows[1].cells[1].decimals, 2);
    EXPECT_EQ(rows[1].cells[1].number, 12.5);
    EXPECT_EQ(rows[2].cells[1].kind, platform::XlsxCellKind::Text);  // "1e3"
    EXPECT_EQ(rows[3].cells[1].kind, platform::XlsxCellKind::Text);  // "=SUM(A1)"
    // The row "1", "=SUM(A1)", "", "x" has three stored cells. The reader lists the cells present,
    // so an index into them is not a column number once an empty cell lies before it.
    EXPECT_EQ(rows[3].cells.size(), 3u);                             // "" is left out
    // A formula would appear as an f element in the sheet's XML.
    EXPECT_EQ(PartText(path, "xl/worksheets/sheet1.xml").find("<f>"), std::string::npos);
}

TEST(Excel, NumberColumnTextsSurviveTheRoundTrip)
{
    // Number column texts, each with whether it may be stored as a number.
    const std::vector<std::pair<std::string, bool>> texts = {
        {"0", true}, {"12.50", true}, {"-3.25", true}, {"0.1", true}, {"1234.5", true}, {"5780.0", true},
        {"0.000001", true}, {"123456789012345", true}, {"0.30000000000000004", false},
        {"123456789012345678", false}, {"007", false}, {" 7", false}, {"7 ", false}, {"1e3", false},
        {"+5", false}, {".5", false}, {"5.", false}, {"-0", false}, {"-0.00", false}, {"nan", false},
        {"inf", false}, {"1-2", false}, {"abc", false}, {"=SUM(A1)", false}, {"_x0041_", false},
        {"a\rb\nc\td", false}, {"'quoted'", false}, {"<&>\"", false}, {std::string(32767, 'x'), false},
    };
    const fs::path path = testenv::FreshDir("excel-numbers") / "numbers.xlsx";
    std::vector<Row> rows;
    // Each text goes into both columns, so the same text is seen once under Number and once under
    // Text.
    for (const auto& [text, numeric] : texts)
        rows.push_back({text, text});
    Export(path, "S", {"N Number", "T Text"}, rows);

    CExcel excel;
    ASSERT_TRUE(excel.Open(path.string()));
    // Whatever way a cell is stored, its text must come back unchanged. This is the rule that
    // decides the flags above: "007" as a number would come back as "7", and 18 digits are more
    // than a double keeps exactly, while 15 still fit.
    EXPECT_EQ(Import(excel, "S"), rows);

    const auto book = platform::ReadXlsxFile(path);
    ASSERT_TRUE(book);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Row 0 is the header, so text i is in row i + 1.
        const auto& cells = book->sheets[0].rows.at(i + 1).cells;
        EXPECT_EQ(cells.at(0).kind == platform::XlsxCellKind::Number, texts[i].second) << texts[i].first;
        // A Text column never stores a number, not even for "12.50".
        EXPECT_EQ(cells.at(1).kind, platform::XlsxCellKind::Text) << texts[i].first;
    }
}

TEST(Excel, SheetCountsAndTheCreationBox)
{
    testenv::ScopedScriptedPrompts prompts;
    const fs::path path = testenv::FreshDir("excel-sheets") / "sheets.xlsx";
    CExcel excel;
    ASSERT_TRUE(excel.Open(path.string()));
    ASSERT_TRUE(excel.CreateTable(kSheet, kColumns));
    // A new sheet has its header row already, so the count is 1 while there is no data row to
    // read.
    EXPECT_EQ(excel.GetRowCount(kSheet), 1);
    EXPECT_EQ(excel.GetColumnCount(kSheet), 4);
    EXPECT_EQ(excel.GetColumnCount("历史数据"), -1);
    Row none;
    EXPECT_FALSE(excel.ReadRow(kSheet, none, 1));

    // Wrong numbers of values fail without a box; so does a missing sheet.
    EXPECT_FALSE(excel.InsertRow(kSheet, {"1", "2", "3"}));
    EXPECT_FALSE(excel.InsertRow(kSheet, {"1", "2", "3", "4", "5"}));
    EXPECT_FALSE(excel.InsertRow("历史数据", {"1"}));
    // The length is passed so that the zero byte becomes part of the string; without it the text
    // would end at "a".
    EXPECT_FALSE(excel.InsertRow(kSheet, {"1", "2", std::string("a\0b", 3), "4"}));
    // These two bytes are not valid UTF-8.
    EXPECT_FALSE(excel.InsertRow(kSheet, {"1", "2", "\xff\xfe", "4"}));
    // One character more than the 32767 that Excel allows in a cell, a length the round-trip test
    // above accepts.
    EXPECT_FALSE(excel.InsertRow(kSheet, {"1", "2", std::string(32768, 'x'), "4"}));
    EXPECT_TRUE(prompts->Boxes().empty());
    // The refused rows have left nothing behind, not even a partly filled row.
    EXPECT_EQ(excel.GetRowCount(kSheet), 1);

    struct Case {
        std::string sheet;
        std::vector<std::string> columns;
    };
    // Besides taken names, too long ones and characters Excel forbids, this covers the column
    // definitions: a type word that is neither Number nor Text, no blank before the type, no name
    // before it, and two columns whose names differ only in case.
    const std::vector<Case> refused = {
        {kSheet, kColumns},                              // exists
        {"井深伽马数据", {"A Text"}},                      // exists, same name
        {std::string(32, 'a'), {"A Text"}},              // 32 characters
        {"a[b", {"A Text"}}, {"a]b", {"A Text"}}, {"a:b", {"A Text"}}, {"a*b", {"A Text"}},
        {"a?b", {"A Text"}}, {"a/b", {"A Text"}}, {"a\\b", {"A Text"}}, {"'ab", {"A Text"}}, {"", {"A Text"}},
        {"Fine", {}},                                     // no column
        {"Fine", {"A Integer"}}, {"Fine", {"ANumber"}}, {"Fine", {" Text"}}, {"Fine", {"A Text", "a Number"}},
    };
    for (const auto& c : refused) {
        // One box is announced per refused call. The number of boxes compared below then shows
        // that each refusal brought up exactly one.
        prompts->ExpectBox(platform::BoxResult::Ok);
        EXPECT_FALSE(excel.CreateTable(c.sheet, c.columns)) << c.sheet;
    }
    ASSERT_EQ(prompts->Boxes().size(), refused.size());
    for (const auto& box : prompts->Boxes())
        EXPECT_EQ(box.request.text, "表格创建失败，请确认是否已创建");

    // Names Excel takes: 31 characters, case of the type word, a name with blanks.
    EXPECT_TRUE(excel.CreateTable(std::string(31, 'b'), {"A text", "B NUMBER"}));
    // Only the last word is the type, so the name may contain blanks itself.
    EXPECT_TRUE(excel.CreateTable("SHEET", {"井 深 Number"}));
    prompts->ExpectBox(platform::BoxResult::Ok);
    EXPECT_FALSE(excel.CreateTable("sheet", {"A Text"}));  // Excel's names ignore case
    // Lookups ignore case too: the row put into "sheet" is counted under "SHEET", where it makes 2
    // with the header.
    EXPECT_TRUE(excel.InsertRow("sheet", {"2.5"}));
    EXPECT_EQ(excel.GetRowCount("SHEET"), 2);
    EXPECT_TRUE(excel.Close());

    CExcel again;
    ASSERT_TRUE(again.Open(path.string()));
    // The refused rows and sheets did not reach the file either: the sheet is back with its header
    // alone.
    EXPECT_EQ(again.GetRowCount(kSheet), 1);
    EXPECT_EQ(again.GetColumnCount(kSheet), 4);  // read back from the header row
    EXPECT_EQ(Import(again, "SHEET"), (std::vector<Row>{{"2.5"}}));
}

TEST(Excel, ClosedObjectAndDroppedSheets)
{
    testenv::ScopedScriptedPrompts prompts;
    // Never opened. All calls must fail without a crash, and only CreateTable shows a box.
    CExcel closed;
    Row row;
    EXPECT_FALSE(closed.InsertRow("S", {"1"}));
    EXPECT_EQ(closed.GetRowCount("S"), -1);
    EXPECT_FALSE(closed.ReadRow("S", row, 1));
    EXPECT_FALSE(closed.DropTable("S"));
    EXPECT_FALSE(closed.Close());
    // The export goes on after a failed Open: its sheet creation shows the box, as it always did.
    prompts->ExpectBox(platform::BoxResult::Ok);
    EXPECT_FALSE(closed.CreateTable("S", {"A Text"}));
    EXPECT_TRUE(row.empty());

    const fs::path path = testenv::FreshDir("excel-drop") / "drop.xlsx";
    {
        CExcel excel;
        ASSERT_TRUE(excel.Open(path.string()));
        EXPECT_FALSE(excel.Open(path.string()));  // already open
        ASSERT_TRUE(excel.CreateTable("A", {"X Text"}));
        ASSERT_TRUE(excel.CreateTable("B", {"Y Number"}));
        ASSERT_TRUE(excel.InsertRow("B", {"1.5"}));
        EXPECT_FALSE(excel.DropTable("C"));
        // Dropping ignores case like the other lookups, so "a" removes the sheet "A".
        EXPECT_TRUE(excel.DropTable("a"));
        EXPECT_EQ(excel.GetRowCount("A"), -1);
        EXPECT_TRUE(excel.CreateTable("A", {"Z Text"}));  // the name is free again
        // The second "A" is dropped as well, which leaves only "B" to be written when the block
        // ends.
        EXPECT_TRUE(excel.DropTable("A"));
        // The destructor closes, and so writes, a workbook still open.
    }
    const auto book = platform::ReadXlsxFile(path);
    ASSERT_TRUE(book);
    ASSERT_EQ(book->sheets.size(), 1u);
    EXPECT_EQ(book->sheets[0].name, "B");
}

TEST(Excel, ClosingWritesOnlyWhatChangedAndNeverHalfAFile)
{
    const fs::path dir = testenv::FreshDir("excel-close");

    // Close to a path in a missing folder: reported, nothing created.
    {
        CExcel excel;
        const fs::path missing = dir / "no-such-folder" / "out.xlsx";
        // Opening a path in a missing folder succeeds, since nothing is written yet. The failure
        // comes with Close.
        ASSERT_TRUE(excel.Open(missing.string()));
        ASSERT_TRUE(excel.CreateTable("S", {"A Text"}));
        EXPECT_FALSE(excel.Close());
        EXPECT_FALSE(excel.LastError().empty());
        EXPECT_FALSE(fs::exists(missing.parent_path()));
        // A failed Close ends the use of the workbook all the same; the object does not stay open
        // for another try.
        EXPECT_FALSE(excel.IsOpen());
    }
    // Nothing changed: no file comes into being.
    {
        CExcel excel;
        ASSERT_TRUE(excel.Open((dir / "untouched.xlsx").string()));
        EXPECT_TRUE(excel.Close());
        EXPECT_FALSE(fs::exists(dir / "untouched.xlsx"));
    }
    // An import leaves the user's file as it was, byte for byte and in time.
    const fs::path path = dir / "book.xlsx";
    Export(path, kSheet, kColumns, kRows);
    ::chmod(path.c_str(), 0640);
    // Taken after the mode is set, so that the content and the time compared later belong to the
    // finished file.
    const auto before = FileBytes(path);
    const auto stamp = fs::last_write_time(path);
    {
        CExcel excel;
        ASSERT_TRUE(excel.Open(path.string()));
        // Only reads, so the Close that follows has no change to write.
        EXPECT_EQ(Import(excel, kSheet), kRows);
        EXPECT_TRUE(excel.Close());
    }
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(fs::last_write_time(path), stamp);

    // A sheet added to an existing workbook keeps the sheets already there, and the file's mode.
    {
        CExcel excel;
        ASSERT_TRUE(excel.Open(path.string()));
        ASSERT_TRUE(excel.CreateTable("历史数据", {"序号 Number", "时间 Text"}));
        ASSERT_TRUE(excel.InsertRow("历史数据", {"1", "x"}));
        ASSERT_TRUE(excel.Close()) << excel.LastError();
    }
    CExcel excel;
    ASSERT_TRUE(excel.Open(path.string()));
    EXPECT_EQ(Import(excel, kSheet), kRows);
    EXPECT_EQ(Import(excel, "历史数据"), (std::vector<Row>{{"1", "x"}}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits and leaves out the file type that st_mode holds too. A
    // file written anew without regard to the old one would take its mode from the process
    // instead.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left beside it.
    int files = 0;
    // Counts every entry of the folder. Just book.xlsx may be there, so this also confirms that
    // neither of the first two blocks created anything.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(Excel, OpenEmptyReplacesTheOldFileOnlyByASuccessfulClose)
{
    const fs::path dir = testenv::FreshDir("excel-empty");
    const fs::path path = dir / "history.xlsx";
    Export(path, kSheet, kColumns, kRows);
    ::chmod(path.c_str(), 0640);
    const auto before = FileBytes(path);
    // Counts the folder's entries, to notice a temporary file left beside the workbook.
    auto filesIn = [&] { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); };

    // The old workbook is not read: none of its sheets is there. A Close that fails leaves it
    // byte for byte and no temporary file beside it.
    {
        CExcel excel;
        ASSERT_TRUE(excel.OpenEmpty(path.string())) << excel.LastError();
        // The sheet is in the file on disk but not in the workbook just opened, which starts
        // without any.
        EXPECT_EQ(excel.GetRowCount(kSheet), -1);
        ASSERT_TRUE(excel.CreateTable("历史数据", {"序号 Number", "时间 Text"}));
        ASSERT_TRUE(excel.InsertRow("历史数据", {"1", "x"}));
        // Starts as true, so the expectation below holds only if Close itself reports the failure.
        bool closed = true;
        {
            // A limit far below the size of a workbook makes the writing fail. Its scope covers
            // the Close alone, so the rest of the test can write files normally.
            testenv::ScopedFileSizeLimit limit(100);
            closed = excel.Close();
        }
        EXPECT_FALSE(closed);
        EXPECT_FALSE(excel.LastError().empty());
        EXPECT_FALSE(excel.IsOpen());
    }
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(filesIn(), 1);

    // An empty workbook closed as it was opened has nothing to write.
    {
        CExcel excel;
        // Opened and closed without a sheet: the old workbook must survive, not be replaced by an
        // empty one.
        ASSERT_TRUE(excel.OpenEmpty(path.string()));
        EXPECT_FALSE(excel.OpenEmpty(path.string()));  // already open
        EXPECT_TRUE(excel.Close());
    }
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_FALSE(CExcel().OpenEmpty(""));

    // A successful Close puts the new workbook in the old one's place, with the old file's mode.
    {
        CExcel excel;
        ASSERT_TRUE(excel.OpenEmpty(path.string()));
        ASSERT_TRUE(excel.CreateTable(kSheet, {"序号 Number", "时间 Text"}));
        ASSERT_TRUE(excel.InsertRow(kSheet, {"2.50", "钻进"}));
        ASSERT_TRUE(excel.Close()) << excel.LastError();
    }
    EXPECT_NE(FileBytes(path), before);
    const auto book = platform::ReadXlsxFile(path);
    ASSERT_TRUE(book);
    // The new sheet has the same name as the old one. One sheet with one data row, checked below,
    // shows that it replaced the old content and was not added to it.
    ASSERT_EQ(book->sheets.size(), 1u);
    CExcel excel;
    ASSERT_TRUE(excel.Open(path.string())) << excel.LastError();
    EXPECT_EQ(Import(excel, kSheet), (std::vector<Row>{{"2.50", "钻进"}}));
    EXPECT_TRUE(excel.Close());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(filesIn(), 1);

    // What is at the path does not matter to the opening, not even a file that is no workbook.
    const fs::path text = dir / "notes.xlsx";
    // The temporary stream closes at the end of this statement, so the text is on disk before Open
    // looks at it.
    std::ofstream(text) << "not a workbook";
    CExcel over;
    // Open has to read what is there and refuses it, while OpenEmpty on the same object then
    // succeeds: a failed Open leaves the object usable.
    EXPECT_FALSE(over.Open(text.string()));
    ASSERT_TRUE(over.OpenEmpty(text.string())) << over.LastError();
    ASSERT_TRUE(over.CreateTable("S", {"A Text"}));
    ASSERT_TRUE(over.Close()) << over.LastError();
    CExcel reread;
    ASSERT_TRUE(reread.Open(text.string())) << reread.LastError();
    // A sheet without data rows is written too, with its header.
    EXPECT_EQ(reread.GetRowCount("S"), 1);
}

TEST(Excel, LibreOfficeWorkbookReadsAsItsProvenanceLists)
{
    const fs::path path = testenv::FreshDir("excel-lo") / "sample.xlsx";
    // Works on a copy, so the shared sample stays as it is whatever the test does.
    fs::copy_file(testenv::DataDir() / "libreoffice_sample.xlsx", path);
    const auto before = FileBytes(path);
    CExcel excel;
    ASSERT_TRUE(excel.Open(path.string())) << excel.LastError();
    EXPECT_EQ(excel.GetRowCount(kSheet), 4);
    // The sample's cells must give the same kinds of text as our own files do: "12.50" with its
    // trailing zero, an empty text for an empty cell, and "=SUM(A1)" as it stands.
    const std::vector<Row> expected = {
        {"1", "12.50", "钻进", "2023-05-06 07:08:09"},
        {"2", "0.1", "", "it's"},
        {"3", "1234.5", "钻进", "=SUM(A1)"},
    };
    EXPECT_EQ(Import(excel, kSheet), expected);
    EXPECT_EQ(excel.GetRowCount("Sheet2"), 1);
    EXPECT_TRUE(excel.Close());
    // Reading a workbook that another program wrote does not rewrite it in our form.
    EXPECT_EQ(FileBytes(path), before);
}

TEST(Excel, HostileWorkbooksAreRefusedByOpen)
{
    testenv::ScopedScriptedPrompts prompts;  // no box is expected
    const fs::path dir = testenv::FreshDir("excel-hostile");

    // Builds the smallest workbook the reader follows: the root relations lead to xl/workbook.xml,
    // which names sheet "S" by the id r1, and the workbook's relations lead from r1 to s.xml. Only
    // the sheet's XML differs between cases.
    auto writeZip = [&](const std::string& name, const std::string& sheetXml) {
        const fs::path path = dir / name;
        int code = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        const std::string rels =
            R"(<Relationships><Relationship Id="r1" Type="x/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
        const std::string book =
            R"(<workbook xmlns:r="urn:r"><sheets><sheet name="S" r:id="r1"/></sheets></workbook>)";
        const std::string bookRels =
            R"(<Relationships><Relationship Id="r1" Type="x/worksheet" Target="s.xml"/></Relationships>)";
        const std::pair<const char*, const std::string*> parts[] = {
            {"_rels/.rels", &rels}, {"xl/workbook.xml", &book}, {"xl/_rels/workbook.xml.rels", &bookRels},
            {"xl/s.xml", &sheetXml}};
        // With the last argument 0, libzip does not take over the buffer, and it reads it only in
        // zip_close. The strings must therefore live until then.
        for (const auto& [part, content] : parts)
            zip_file_add(zip, part, zip_source_buffer(zip, content->data(), content->size(), 0), 0);
        EXPECT_EQ(zip_close(zip), 0);
        return path;
    };

    // Proves that the common parts are accepted, so a workbook refused below is refused for its
    // sheet and not for how it was built.
    const fs::path good = writeZip("good.xlsx", R"(<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>)");
    {
        CExcel excel;
        EXPECT_TRUE(excel.Open(good.string())) << excel.LastError();
        EXPECT_EQ(excel.GetRowCount("S"), 1);
    }

    const auto bytes = FileBytes(good);
    const fs::path cut = dir / "cut.xlsx";
    // Half of the archive: the zip directory stands at the end of the file and is lost with it.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    const fs::path random = dir / "random.xlsx";
    // Starts with the signature of a zip entry, so a check of the first bytes alone would let it
    // pass.
    std::ofstream(random, std::ios::binary) << "PK\x03\x04 not really a workbook";

    // The column letters UVXWJ come to 10,000,000, where Excel ends at 16,384. In the next case
    // the entities grow by nesting: a is 10 characters, b 80, c 640 and d 5,120, so the cell's
    // four references would expand to 20,480.
    const std::vector<fs::path> hostile = {
        cut,
        random,
        writeZip("column.xlsx", R"(<worksheet><sheetData><row r="1"><c r="UVXWJ1"><v>1</v></c></row></sheetData></worksheet>)"),
        writeZip("entities.xlsx",
                 R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">)"
                 R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;">]>)"
                 R"(<worksheet><sheetData><row><c t="str"><v>&d;&d;&d;&d;</v></c></row></sheetData></worksheet>)"),
        dir,  // a folder
    };
    // Every refusal must leave a reason in LastError and a closed object, which answers as if it
    // had never been opened.
    for (const auto& path : hostile) {
        CExcel excel;
        EXPECT_FALSE(excel.Open(path.string())) << path;
        EXPECT_FALSE(excel.LastError().empty()) << path;
        EXPECT_FALSE(excel.IsOpen());
        EXPECT_EQ(excel.GetRowCount("S"), -1);
    }
    EXPECT_TRUE(prompts->Boxes().empty());
}

}  // namespace

// A sheet of Excel's full height, 1,048,576 rows with its header, written by the workbook class,
// imports whole: every part limit leaves room for it.
TEST(Excel, AFullHeightOneColumnSheetImports)
{
    const fs::path path = testenv::FreshDir("excel-tall") / "tall.xlsx";
    // Derived from the reader's own row limit, less one for the header: 1,048,575 data rows.
    const int32_t dataRows = static_cast<int32_t>(platform::XlsxLimits{}.maxRows) - 1;
    {
        CExcel excel;
        ASSERT_TRUE(excel.OpenEmpty(path.string()));
        ASSERT_TRUE(excel.CreateTable("S", {"深度 Number"}));
        std::vector<std::string> row(1);
        for (int32_t r = 0; r < dataRows; ++r) {
            // The values count from 0, so data row 1 holds "0.25" and data row r holds r - 1 with
            // ".25".
            row[0] = std::to_string(r) + ".25";
            ASSERT_TRUE(excel.InsertRow("S", row)) << r;
        }
        // The insert after the last possible row fails and must not disturb the Close that
        // follows.
        EXPECT_FALSE(excel.InsertRow("S", row));  // the sheet is full
        ASSERT_TRUE(excel.Close()) << excel.LastError();
    }
    CExcel excel;
    ASSERT_TRUE(excel.Open(path.string())) << excel.LastError();
    ASSERT_EQ(excel.GetRowCount("S"), dataRows + 1);
    // Only the first, the middle and the last data row are read; the count above vouches for the
    // number of rows.
    for (const int32_t r : {1, dataRows / 2, dataRows}) {
        std::vector<std::string> values;
        ASSERT_TRUE(excel.ReadRow("S", values, r));
        EXPECT_EQ(values, std::vector<std::string>{std::to_string(r - 1) + ".25"}) << r;
    }
    excel.Close();
}
