// The resistivity table's workbooks (sheet "LWD") as a user drives them from the context menu:
// the export of the shown columns, an export of every channel read back into the same table, the
// refusals of the import, and LibreOffice reading the same texts where it is installed.

#include "platform/prompts.h"
#include "platform/xlsx_reader.h"
#include "file_size_limit.h"
#include "office_csv.h"
#include "res_table_fixture.h"
#include "shared/excel.h"
#include "shared/res_sel_data_dlg.h"

#include <QCheckBox>
#include <QPushButton>

#include <fstream>

namespace fs = std::filesystem;
using platform::BoxIcon;
using platform::BoxResult;
using tessaly::CResCurveListView;

namespace {

// Fills the table with two rows and drives its workbook commands through the menu with prepared
// answers. The tests share one path: Run queues the answers and fires the command, LastBox gives
// the outcome, and SheetRows reads the written file back without going through the table.
class ResWorkbooks : public testenv::ResTableTest {
protected:
    ResWorkbooks() : ResTableTest("res-workbooks")
    {
        // Channels 0 and 54 lie outside the default selection, so their values must be missing
        // from a plain export and present in one of every channel. The second row has no state or
        // time, which leaves empty cells at its end.
        SetRows({Row(0, {{1, "812.00"}, {Ch(10), "10.0"}, {Ch(12), "7.5"}, {Ch(0), "1.5"}, {58, "钻进"},
                         {59, "2023-05-06 07:08:09"}}),
                 Row(1, {{1, "812.10"}, {2, "800.25"}, {Ch(14), "3.0"}, {Ch(54), "45.0"}})});
    }

    // One command through the menu, the file dialog answered with `path`, one box answered.
    void Run(int id, const fs::path& path)
    {
        // Both answers must be queued first, because the dialogs open inside the menu call. The
        // check for no pending answers at the end catches a command that stopped before asking for
        // a file.
        m_prompts->ExpectFile(path.string());
        m_prompts->ExpectBox(BoxResult::Ok);
        // The recorded boxes add up over several runs in one test, so only the difference tells
        // what this run showed.
        const std::size_t before = m_prompts->Boxes().size();
        Menu(-1, -1, id);
        EXPECT_EQ(m_prompts->Boxes().size(), before + 1);
        EXPECT_EQ(m_prompts->PendingAnswers(), 0u);
    }
    // Needs at least one recorded box. The reference points into the recorded list and should not
    // be kept across another Run.
    const platform::MessageBoxRequest& LastBox() const { return m_prompts->Boxes().back().request; }

    // Every channel chosen in the selection dialog and saved.
    void ShowAllChannels()
    {
        Menu(0, 1, CResCurveListView::kIdSelectDisplayData);
        CResSelDataDlg& dlg = Table().SelectionDialog();
        for (int id : CResSelDataDlg::BoxIds())
            dlg.Box(id)->setChecked(true);
        QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);
        dlg.reject();
    }
};

// The sheet's rows as the workbook class reads them back, header row first.
std::vector<std::vector<std::string>> SheetRows(const fs::path& path)
{
    std::vector<std::vector<std::string>> rows;
    std::string error;
    const auto book = platform::ReadXlsxFile(path, &error);
    EXPECT_TRUE(book) << error;
    // The check above only records a failure and goes on, so this return keeps a missing workbook
    // from being dereferenced.
    if (!book || book->sheets.empty())
        return rows;
    EXPECT_EQ(book->sheets[0].name, "LWD");
    for (const platform::XlsxRow& row : book->sheets[0].rows) {
        std::vector<std::string> texts;
        for (const platform::XlsxCell& cell : row.cells) {
            // Fills gaps with empty texts so that the next push lands at the cell's own column.
            // With cells in columns 0 and 3 the size goes 1, 3, 4. It relies on ascending columns:
            // a lower one would cut texts off.
            texts.resize(cell.column);
            texts.push_back(platform::XlsxCellText(*book, cell));
        }
        rows.push_back(texts);
    }
    return rows;
}

}  // namespace

TEST_F(ResWorkbooks, ExportWritesTheShownColumns)
{
    const fs::path path = fs::absolute("deep.xlsx");
    Run(CResCurveListView::kIdExportExcel, path);
    EXPECT_EQ(LastBox().text, "导出成功");
    EXPECT_EQ(LastBox().caption, "导出Excel");
    EXPECT_EQ(LastBox().icon, BoxIcon::Information);
    const auto& dialog = m_prompts->FileDialogs().back().request;
    EXPECT_TRUE(dialog.save);
    EXPECT_EQ(dialog.filter, "Microsoft Office Excel 工作表(*.xlsx)|*.xlsx||");
    EXPECT_EQ(dialog.defaultExtension, "xlsx");

    // Empty number cells are written as "0", while an empty state or time stays empty. Ten
    // columns: three fixed, five shown channels, state and time.
    const std::vector<Texts> expected = {
        {"序号", "测深", "垂深", "RD", "RDU", "RDD", "RDL", "RDR", "状态", "时间"},
        {"0", "812.00", "0", "10.0", "0", "7.5", "0", "0", "钻进", "2023-05-06 07:08:09"},
        {"1", "812.10", "800.25", "0", "0", "0", "0", "3.0", "", ""}};
    // The plain reader leaves out the empty cells at a row's end; the workbook class gives them.
    std::vector<Texts> raw = expected;
    // The last filled cell of this row is RDR at index 7, so eight texts remain.
    raw[2].resize(8);
    EXPECT_EQ(SheetRows(path), raw);
    CExcel excel;
    ASSERT_TRUE(excel.Open(path.string()));
    EXPECT_EQ(excel.GetColumnCount("LWD"), 10);
    std::vector<std::string> fields;
    // Rows count from 0 with the header as row 0, so 2 is the second data row.
    ASSERT_TRUE(excel.ReadRow("LWD", fields, 2));
    EXPECT_EQ(fields, expected[2]);
    excel.Close();
}

TEST_F(ResWorkbooks, AnExportOfEveryChannelImportsBackToTheSameTable)
{
    // The import refuses a sheet with fewer than 60 columns, so every channel has to be shown
    // before the export.
    ShowAllChannels();
    const std::vector<Texts> table = Rows();
    const fs::path path = fs::absolute("all.xlsx");
    Run(CResCurveListView::kIdExportExcel, path);
    ASSERT_EQ(SheetRows(path).front().size(), 60u);

    // Replaces the rows with a different single one, so the final comparison cannot pass on what
    // was there before.
    SetRows({Row(0, {{1, "1.00"}})});
    Run(CResCurveListView::kIdImportExcel, path);
    EXPECT_EQ(LastBox().text, "导入成功");
    EXPECT_EQ(LastBox().caption, "读取Excel");
    EXPECT_EQ(LastBox().icon, BoxIcon::Information);
    EXPECT_FALSE(m_prompts->FileDialogs().back().request.save);
    // The blanks went out as "0", so equality also needs the import to turn them back into blanks.
    EXPECT_EQ(Rows(), table);
}

TEST_F(ResWorkbooks, ImportsThatCannotBeReadLeaveTheTable)
{
    const fs::path deep = fs::absolute("deep.xlsx");
    // With the default selection this gives a valid workbook with the right sheet but only ten
    // columns.
    Run(CResCurveListView::kIdExportExcel, deep);
    const fs::path other = fs::absolute("other.xlsx");
    {
        CExcel excel;
        ASSERT_TRUE(excel.OpenEmpty(other.string()));
        ASSERT_TRUE(excel.CreateTable("井深伽马数据", {"序号 Number"}));
        ASSERT_TRUE(excel.Close());
    }
    const fs::path text = fs::absolute("text.xlsx");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // import. The name ends in .xlsx, so the refusal has to come from the content.
    std::ofstream(text) << "not a workbook";
    const std::vector<Texts> table = Rows();
    const std::tuple<fs::path, std::string, std::string> cases[] = {
        {deep, "所选文件未能导入.\ndeep.xlsx：工作表“LWD”少于60列", platform::ProgramName()},
        {other, "所选文件未能导入.\nother.xlsx：没有工作表“LWD”", platform::ProgramName()},
        {text, "所选文件未能导入.\ntext.xlsx：不是Excel工作簿(.xlsx)", platform::ProgramName()},
    };
    for (const auto& [path, message, caption] : cases) {
        Run(CResCurveListView::kIdImportExcel, path);
        EXPECT_EQ(LastBox().text, message) << path;
        EXPECT_EQ(LastBox().caption, caption) << path;
        EXPECT_EQ(Rows(), table) << path;
    }
}

TEST_F(ResWorkbooks, AFailedExportLeavesTheOldFileAndShowsNoSuccess)
{
    const fs::path path = fs::absolute("old.xlsx");
    Run(CResCurveListView::kIdExportExcel, path);
    const std::vector<uint8_t> old = testenv::ReadFileBytes(path);
    // Other rows than those in the file, so an export that did get through would change its bytes.
    SetRows({Row(0, {{1, "900.00"}, {Ch(10), "99.0"}})});
    {
        // The limit holds only for this block; 200 is too little for a whole workbook, so the
        // write breaks off partway.
        testenv::ScopedFileSizeLimit limit(200);
        Run(CResCurveListView::kIdExportExcel, path);
    }
    EXPECT_EQ(LastBox().text, "数据写入失败\n" + path.string() + "：文件未能写完整（磁盘已满或无法写入）");
    // Equal bytes show that the failed export neither shortened nor replaced the earlier file.
    EXPECT_EQ(testenv::ReadFileBytes(path), old);
}

// LibreOffice, where it is installed, shows the texts the export wrote.
TEST_F(ResWorkbooks, LibreOfficeReadsTheSameTexts)
{
    if (!testenv::HaveLibreOffice())
        GTEST_SKIP() << "soffice is not installed";
    const fs::path path = fs::absolute("office.xlsx");
    Run(CResCurveListView::kIdExportExcel, path);
    const std::string csv = testenv::OfficeCsv(path);
    // The second data row ends in two empty fields, state and time, so each line still has ten.
    EXPECT_EQ(csv,
              "序号,测深,垂深,RD,RDU,RDD,RDL,RDR,状态,时间\n"
              "0,812.00,0,10.0,0,7.5,0,0,钻进,2023-05-06 07:08:09\n"
              "1,812.10,800.25,0,0,0,0,3.0,,\n");
}
