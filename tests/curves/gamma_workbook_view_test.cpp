// The gamma table's workbooks as a user drives them from the context menu: export and import of
// "井深伽马数据" (read back with the workbook class and the plain .xlsx reader), the refusals of the
// import, the TVD export, the time-depth export with "Save/timedepth.log", and failed writes.

#include "../../bench/workbook_import_step.h"
#include "curves/exports/gamma_workbook.h"
#include "curves/exports/workbook_export.h"
#include "file_size_limit.h"
#include "gamma_table_fixture.h"
#include "office_csv.h"
#include "platform/prompts.h"
#include "platform/xlsx_reader.h"
#include "shared/excel.h"
#include "workbook_rows.h"

#include <QProcess>
#include <QStandardPaths>

#include <fstream>

namespace fs = std::filesystem;
using platform::BoxIcon;
using platform::BoxResult;
using tessaly::CTessalyListView;
using Texts = std::vector<std::string>;

namespace {

const Texts kFirst = {"0", "100.00", "", "56.8", "", "40.1", "5.5", "70.2", "钻进", "2023-05-06 07:08:09"};
const Texts kSecond = {"1", "100.10", "99.50", "57.0", "12.5", "", "60.0", "12.5", "", ""};

using testenv::SheetRows;

// The texts of every row of the first sheet, header included, as the plain reader sees them.
std::vector<Texts> RawRows(const fs::path& path, std::string* sheetName = nullptr)
{
    std::string error;
    const auto book = platform::ReadXlsxFile(path, &error);
    EXPECT_TRUE(book) << error;
    if (!book || book->sheets.empty())
        return {};
    if (sheetName)
        *sheetName = book->sheets[0].name;
    std::vector<Texts> rows;
    for (const platform::XlsxRow& row : book->sheets[0].rows) {
        Texts texts;
        for (const platform::XlsxCell& cell : row.cells) {
            texts.resize(cell.column);
            texts.push_back(platform::XlsxCellText(*book, cell));
        }
        rows.push_back(texts);
    }
    return rows;
}

void WriteSheet(const fs::path& path, const std::string& sheet, const Texts& columns, const std::vector<Texts>& rows)
{
    CExcel excel;
    ASSERT_TRUE(excel.OpenEmpty(path.string()));
    ASSERT_TRUE(excel.CreateTable(sheet, columns));
    for (const Texts& row : rows)
        ASSERT_TRUE(excel.InsertRow(sheet, row));
    ASSERT_TRUE(excel.Close()) << excel.LastError();
}

class GammaWorkbooks : public testenv::GammaTableTest {
protected:
    GammaWorkbooks() : GammaTableTest("gamma-workbooks") {}

    // Replaces the rows by these texts, as edits of the cells (column 0 is the row number).
    void SetRows(const std::vector<Texts>& rows)
    {
        auto& model = Table().Model();
        model.Clear();
        model.InsertEmptyRows(0, static_cast<int>(rows.size()));
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (int column = 1; column < 10; ++column)
                model.SetText(static_cast<int>(r), column, QString::fromStdString(rows[r][static_cast<std::size_t>(column)]));
    }
    std::vector<Texts> Rows() const
    {
        std::vector<Texts> rows;
        for (int row = 0; row < Table().RowCount(); ++row) {
            Texts texts;
            for (int column = 0; column < 10; ++column)
                texts.push_back(Cell(row, column));
            rows.push_back(texts);
        }
        return rows;
    }

    // One command through the menu, the file dialog answered with `path` (nothing: Cancel).
    void Run(int id, std::optional<fs::path> path, int boxes = 1)
    {
        m_prompts->ExpectFile(path ? std::optional(path->string()) : std::nullopt);
        for (int i = 0; i < boxes; ++i)
            m_prompts->ExpectBox(BoxResult::Ok);
        const std::size_t before = m_prompts->Boxes().size();
        Menu(-1, -1, id);
        EXPECT_EQ(m_prompts->Boxes().size(), before + static_cast<std::size_t>(boxes));
        EXPECT_EQ(m_prompts->PendingAnswers(), 0u);
    }
    const platform::MessageBoxRequest& LastBox() const { return m_prompts->Boxes().back().request; }
    void ExpectLastBox(const std::string& text, const std::string& caption, BoxIcon icon) const
    {
        EXPECT_EQ(LastBox().text, text);
        EXPECT_EQ(LastBox().caption, caption.empty() ? platform::ProgramName() : caption);
        EXPECT_EQ(LastBox().icon, icon);
    }
};

}  // namespace

// The import benchmark's check of its rows: the table is emptied before the import, so an
// import that fails (here a file that is no workbook) fails the check although the table held
// the rows before; one that works passes it.
TEST_F(GammaWorkbooks, TheImportBenchmarksCheckFailsWhenTheImportFails)
{
    SetRows({kFirst, kSecond});
    const fs::path path = fs::absolute("check.xlsx");
    Run(CTessalyListView::kIdExportExcel, path);
    const fs::path text = fs::absolute("check-text.xlsx");
    std::ofstream(text) << "not a workbook";
    m_prompts->ExpectFile(text.string());
    m_prompts->ExpectBox(BoxResult::Ok);
    EXPECT_FALSE(benchsupport::ImportGivesRows(Table(), 2));
    EXPECT_EQ(LastBox().text, "所选文件未能导入.\ncheck-text.xlsx：不是Excel工作簿(.xlsx)");
    m_prompts->ExpectFile(path.string());
    m_prompts->ExpectBox(BoxResult::Ok);
    EXPECT_TRUE(benchsupport::ImportGivesRows(Table(), 2));
    EXPECT_EQ(Rows(), (std::vector<Texts>{kFirst, kSecond}));
}

TEST_F(GammaWorkbooks, ExportAndImportGiveTheTableBack)
{
    const Texts formula = {"2", "=SUM(A1)", "", "=1+1", "", "", "", "", "=SUM(A1)", "=NOW()"};
    SetRows({kFirst, kSecond, formula});
    const fs::path path = fs::absolute("gamma.xlsx");
    Run(CTessalyListView::kIdExportExcel, path);
    ExpectLastBox("导出成功", "导出Excel", BoxIcon::Information);

    const auto& dialog = m_prompts->FileDialogs().back().request;
    EXPECT_TRUE(dialog.save);
    EXPECT_EQ(dialog.filter, "Microsoft Office Excel 工作表(*.xlsx)|*.xlsx||");
    EXPECT_EQ(dialog.defaultExtension, "xlsx");
    EXPECT_EQ(dialog.fileName, "");
    EXPECT_TRUE(dialog.overwritePrompt);

    std::string sheet;
    const std::vector<Texts> raw = RawRows(path, &sheet);
    EXPECT_EQ(sheet, "井深伽马数据");
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_EQ(raw[0], (Texts{"序号", "测深", "垂深", "伽马", "上伽马", "下伽马", "左伽马", "右伽马", "状态", "时间"}));
    EXPECT_EQ(SheetRows(path, "井深伽马数据"),
              (std::vector<Texts>{{"0", "100.00", "0", "56.8", "0", "40.1", "5.5", "70.2", "钻进", "2023-05-06 07:08:09"},
                                  {"1", "100.10", "99.50", "57.0", "12.5", "0", "60.0", "12.5", "", ""},
                                  {"2", "=SUM(A1)", "0", "=1+1", "0", "0", "0", "0", "=SUM(A1)", "=NOW()"}}));

    // Another table, then the import: the same rows, the empty cells empty again.
    SetRows({kSecond});
    Run(CTessalyListView::kIdImportExcel, path);
    ExpectLastBox("导入成功", "读取Excel", BoxIcon::Information);
    EXPECT_FALSE(m_prompts->FileDialogs().back().request.save);
    EXPECT_EQ(Rows(), (std::vector<Texts>{kFirst, kSecond, formula}));
    // The import leaves the file as it was.
    EXPECT_EQ(RawRows(path), raw);
}

// A workbook the import cannot use is refused with the sentence the import has always shown and,
// below it, the file and why: not a workbook, damaged, unreadable, no such sheet, too few
// columns. The table stays as it was and no success is shown.
TEST_F(GammaWorkbooks, ImportRenumbersAndRefusesWhatItCannotRead)
{
    // The sheet's own numbers are ignored.
    const fs::path numbered = fs::absolute("numbered.xlsx");
    WriteSheet(numbered, "井深伽马数据", curves::GammaSheetColumns(),
               {{"7", "100.00", "0", "56.8", "0.0", "0", "0", "0", "0", "0.0"}});
    Run(CTessalyListView::kIdImportExcel, numbered);
    EXPECT_EQ(Rows(), (std::vector<Texts>{{"0", "100.00", "", "56.8", "", "", "", "", "0", "0.0"}}));

    const fs::path other = fs::absolute("other.xlsx");
    WriteSheet(other, "历史数据", {"序号 Number", "时间 Text"}, {{"1", "x"}});
    // The eight columns that the main program's gamma probe history writes.
    const fs::path eight = fs::absolute("eight.xlsx");
    WriteSheet(eight, "井深伽马数据",
               {"序号 Number", "测深 Number", "垂深 Number", "伽马 Number", "上伽马 Number", "下伽马 Number", "状态 Text",
                "时间 Text"},
               {{"1", "100.00", "0", "56.8", "0", "0", "钻进", "2023-05-06 07:08:09"}});
    const fs::path text = fs::absolute("text.xlsx");
    std::ofstream(text) << "not a workbook";
    const std::string sheet = curves::kGammaSheet;
    const fs::path damaged =
        testenv::RawWorkbook(fs::absolute("damaged.xlsx"), R"(<row><c><v>1</v></c></row><row><c t="zz"/></row>)", sheet);
    const fs::path zipped = fs::absolute("zipped.xlsx");
    {
        zip_t* zip = zip_open(zipped.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
        zip_file_add(zip, "readme.txt", zip_source_buffer(zip, "text", 4, 0), 0);
        ASSERT_EQ(zip_close(zip), 0);
    }
    struct Case {
        fs::path path;
        std::string text;
        std::string caption;
        BoxIcon icon;
    };
    const std::string refused = "所选文件未能导入.\n";
    const Case cases[] = {
        {other, refused + "other.xlsx：没有工作表“井深伽马数据”", "", BoxIcon::None},
        {eight, refused + "eight.xlsx：工作表“井深伽马数据”少于10列", "", BoxIcon::None},
        {text, refused + "text.xlsx：不是Excel工作簿(.xlsx)", "", BoxIcon::None},
        {zipped, refused + "zipped.xlsx：不是Excel工作簿(.xlsx)", "", BoxIcon::None},
        {damaged, refused + "damaged.xlsx：文件已损坏", "", BoxIcon::None},
        {fs::absolute("folder.xlsx"), refused + "folder.xlsx：无法打开该文件", "", BoxIcon::None},
    };
    fs::create_directory("folder.xlsx");
    SetRows({kFirst, kSecond});
    for (const Case& c : cases) {
        Run(CTessalyListView::kIdImportExcel, c.path);
        ExpectLastBox(c.text, c.caption, c.icon);
        EXPECT_EQ(Rows(), (std::vector<Texts>{kFirst, kSecond})) << c.path;
    }

    // Cancel changes nothing and shows nothing.
    Run(CTessalyListView::kIdImportExcel, std::nullopt, 0);
    EXPECT_EQ(Table().RowCount(), 2);
}

TEST_F(GammaWorkbooks, TvdExportWritesOneRowPerTenthOfAMetre)
{
    std::vector<Texts> rows;
    for (const char* tvd : {"99.04", "99.06", "99.14", "99.26"}) {
        Texts row = kSecond;
        row[2] = tvd;
        rows.push_back(row);
    }
    SetRows(rows);
    const fs::path path = fs::absolute("tvd.xlsx");
    Run(CTessalyListView::kIdExportTvdInterpolation, path);
    ExpectLastBox("导出成功", "导出TVD插值", BoxIcon::Information);
    const std::vector<Texts> written = SheetRows(path, "井深伽马数据");
    ASSERT_EQ(written.size(), 3u);
    const char* tvds[] = {"99.0", "99.1", "99.3"};
    for (std::size_t i = 0; i < 3; ++i) {
        Texts expected = curves::GammaExportRow(kSecond);
        expected[0] = std::to_string(i);
        expected[2] = tvds[i];
        EXPECT_EQ(written[i], expected) << i;
    }

    SetRows({kFirst, kFirst, kSecond});
    for (int row = 0; row < 3; ++row)
        Table().Model().SetText(row, 2, QString());
    Run(CTessalyListView::kIdExportTvdInterpolation, path);
    Texts only = curves::GammaExportRow(kFirst);
    only[2] = "0.0";
    EXPECT_EQ(SheetRows(path, "井深伽马数据"), (std::vector<Texts>{only}));
}

TEST_F(GammaWorkbooks, TimeDepthExportWritesTheLogAndTheSheet)
{
    Texts second = kSecond;
    second[9] = "abc";
    SetRows({kFirst, second});
    const fs::path path = fs::absolute("time-depth.xlsx");
    Run(CTessalyListView::kIdExportTimeDepth, path);
    ExpectLastBox("导出成功", "DONE", BoxIcon::Information);
    const std::vector<uint8_t> log = {0x00, 0x00, 0xC8, 0x42, 0x90, 0xA1, 0xB2, 0x83, 0x89, 0xFF, 0xE5,
                                      0x40, 0x00, 0x00, 0x00, 0x00, 0x33, 0x33, 0xC8, 0x42, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(testenv::ReadFileBytes("Save/timedepth.log"), log);
    std::string sheet;
    const std::vector<Texts> raw = RawRows(path, &sheet);
    EXPECT_EQ(sheet, "井深数据");
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw[0], (Texts{"序号", "井深", "时间"}));
    EXPECT_EQ(SheetRows(path, "井深数据"),
              (std::vector<Texts>{{"0", "100.00", "2023-05-06 07:08:09"}, {"1", "100.10", "Invalid DateTime"}}));

    // Run again with one row: the log is rewritten; Cancel at the dialog keeps the log written
    // and makes no workbook.
    Texts bad = kFirst;
    bad[9] = "2023-13-45 07:08:09";
    SetRows({bad});
    fs::remove(path);
    Run(CTessalyListView::kIdExportTimeDepth, std::nullopt, 0);
    const std::vector<uint8_t> rewritten = testenv::ReadFileBytes("Save/timedepth.log");
    EXPECT_EQ(rewritten, (std::vector<uint8_t>{0x00, 0x00, 0xC8, 0x42, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF, 1, 0, 0, 0}));
    EXPECT_FALSE(fs::exists(path));

    // Without the Save folder the log cannot be written: a box and no dialog.
    fs::remove_all("Save");
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdExportTimeDepth);
    EXPECT_EQ(LastBox().icon, BoxIcon::Error);
    EXPECT_NE(LastBox().text.find("timedepth.log"), std::string::npos) << LastBox().text;
    EXPECT_EQ(m_prompts->FileDialogs().size(), 2u);
}

// A sheet whose XML holds a row inside a row or a cell inside a cell would read as fewer rows: it
// is refused as damaged and the table stays, with no success shown.
TEST_F(GammaWorkbooks, ASheetWithRowsOrCellsInsideEachOtherIsRefusedAsDamaged)
{
    std::string header = R"(<row r="1">)";
    for (int column = 0; column < curves::kGammaColumnCount; ++column)
        header += R"(<c t="inlineStr"><is><t>h</t></is></c>)";
    header += "</row>";
    const std::pair<const char*, std::string> cases[] = {
        {"row-in-row.xlsx", R"(<row r="2"><row r="3"><c r="B3"><v>100</v></c></row></row>)"},
        {"cell-in-cell.xlsx", R"(<row r="2"><c r="A2"><c r="B2"><v>100</v></c></c></row>)"},
    };
    SetRows({kFirst, kSecond});
    for (const auto& [name, rows] : cases) {
        const fs::path path = testenv::RawWorkbook(fs::absolute(name), header + rows, curves::kGammaSheet);
        Run(CTessalyListView::kIdImportExcel, path);
        ExpectLastBox("所选文件未能导入.\n" + std::string(name) + "：文件已损坏", "", BoxIcon::None);
        EXPECT_EQ(Rows(), (std::vector<Texts>{kFirst, kSecond})) << name;
    }
}

TEST_F(GammaWorkbooks, AFailedWriteLeavesTheOldFileAndShowsNoSuccess)
{
    SetRows({kFirst, kSecond});
    // The folder is gone when the workbook is written: no file anywhere.
    const fs::path gone = fs::absolute("gone");
    Run(CTessalyListView::kIdExportExcel, gone / "gamma.xlsx");
    ExpectLastBox("数据写入失败\n无法写入 " + (gone / "gamma.xlsx").string() + "：文件或文件夹不存在", "", BoxIcon::None);
    EXPECT_FALSE(fs::exists(gone));

    // An existing file stays byte for byte when the write fails, in each export.
    const fs::path path = fs::absolute("old.xlsx");
    WriteSheet(path, "历史数据", {"序号 Number"}, {{"1"}});
    const std::vector<uint8_t> old = testenv::ReadFileBytes(path);
    const int exports[] = {CTessalyListView::kIdExportExcel, CTessalyListView::kIdExportTvdInterpolation,
                           CTessalyListView::kIdExportTimeDepth};
    for (int id : exports) {
        m_prompts->ExpectFile(path.string());
        m_prompts->ExpectBox(BoxResult::Ok);
        {
            testenv::ScopedFileSizeLimit limit(200);
            Menu(-1, -1, id);
        }
        EXPECT_EQ(LastBox().text, "数据写入失败\n" + path.string() + "：文件未能写完整（磁盘已满或无法写入）") << id;
        if (id == CTessalyListView::kIdExportTimeDepth) {
            EXPECT_EQ(LastBox().caption, "Error");
            EXPECT_EQ(LastBox().icon, BoxIcon::Error);
        }
        EXPECT_EQ(testenv::ReadFileBytes(path), old) << id;
    }

    // A row the workbook refuses (a cell beyond a sheet cell's length) ends the export with the
    // same box and leaves the file too, the rows before it not written.
    auto tooLong = kSecond;
    tooLong[9] = std::string(40000, 'x');
    SetRows({kFirst, tooLong});
    m_prompts->ExpectFile(path.string());
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdExportExcel);
    EXPECT_EQ(LastBox().text, "数据写入失败\n" + path.string() + "：有一行数据无法写入表格");
    EXPECT_EQ(testenv::ReadFileBytes(path), old);
    SetRows({kFirst, kSecond});
    // No temporary workbook is left beside it.
    for (const auto& entry : fs::directory_iterator(".")) {
        if (entry.path().filename().string().find("xlsx") != std::string::npos) {
            EXPECT_EQ(entry.path().filename(), "old.xlsx");
        }
    }

    // A successful export replaces it.
    Run(CTessalyListView::kIdExportExcel, path);
    EXPECT_EQ(SheetRows(path, "井深伽马数据").size(), 2u);
    EXPECT_EQ(SheetRows(path, "历史数据").size(), 0u);
}

// LibreOffice, where it is installed, shows the texts the export wrote.
TEST_F(GammaWorkbooks, LibreOfficeReadsTheSameTexts)
{
    if (!testenv::HaveLibreOffice())
        GTEST_SKIP() << "soffice is not installed";
    SetRows({kFirst, kSecond});
    const fs::path path = fs::absolute("office.xlsx");
    Run(CTessalyListView::kIdExportExcel, path);
    const std::string csv = testenv::OfficeCsv(path);
    EXPECT_EQ(csv,
              "序号,测深,垂深,伽马,上伽马,下伽马,左伽马,右伽马,状态,时间\n"
              "0,100.00,0,56.8,0,40.1,5.5,70.2,钻进,2023-05-06 07:08:09\n"
              "1,100.10,99.50,57.0,12.5,0,60.0,12.5,,\n");
}
