// The decode record dialog's workbook and text exports.

#include "code_log_dlg_fixture.h"

namespace {

using namespace code_log_dlg_test;

// ---- Excel export

struct Sheet {
    std::string name;
    Rows rows;  // header first
    // Turns false at the first cell that is not text and stays so; a sheet without cells keeps
    // true.
    bool allText = true;
};

// Reads the workbook with the low-level reader instead of CExcel because the kind of each cell
// matters here. A file that cannot be read gives no sheets, so callers assert the count before
// they index.
std::vector<Sheet> ReadBook(const fs::path& path)
{
    std::vector<Sheet> sheets;
    const auto book = platform::ReadXlsxFile(path);
    if (!book)
        return sheets;
    for (const platform::XlsxSheet& s : book->sheets) {
        Sheet sheet{s.name, {}};
        for (const platform::XlsxRow& r : s.rows) {
            std::vector<std::string> row;
            for (const platform::XlsxCell& c : r.cells) {
                // Fills skipped columns with empty texts, so a value keeps its column: cells in
                // columns 0 and 2 give three entries. It relies on cells coming in ascending
                // column order, as a smaller column would cut the row short.
                row.resize(c.column);
                // A text cell holds an index into the book's string table. Other kinds become "?",
                // which no expected row contains.
                row.push_back(c.kind == platform::XlsxCellKind::Text ? std::string(book->strings[c.text]) : "?");
                sheet.allText = sheet.allText && c.kind == platform::XlsxCellKind::Text;
            }
            sheet.rows.push_back(row);
        }
        sheets.push_back(sheet);
    }
    return sheets;
}

const std::vector<std::string> kHeader = {"序号", "参数", "解码值", "精度", "时间", "类型"};

TEST_F(CodeLogDlgTest, ExcelExportWritesWhatTheListShows)
{
    // Rows 0, 1 and 6 of the mixed file: a survey value, one without the flag, one without a name.
    Bytes mixed = testenv::ReadFileBytes(testenv::DataDir() / "code_log" / "mixed.log");
    // The copies below reach to the end of the seventh 44-byte record, so a shorter data file must
    // stop the test here.
    ASSERT_GE(mixed.size(), 7u * 44u);
    Bytes three(3 * 44);
    std::copy(mixed.begin(), mixed.begin() + 2 * 44, three.begin());
    // Record 6 occupies bytes 264 to 307 and goes to byte 88, right behind the first two.
    std::copy(mixed.begin() + 6 * 44, mixed.begin() + 7 * 44, three.begin() + 2 * 44);
    // Written before Show(), because the list is filled from this file when the dialog is
    // initialised.
    testenv::WriteFileBytes(kLog, three);
    // An old workbook at the chosen path goes first.
    const fs::path book = m_dir / "export.xlsx";
    {
        // Leaves a valid workbook with a sheet "Old". If the export added to it instead of
        // replacing it, the sheet count below would be 2.
        CExcel old;
        ASSERT_TRUE(old.Open(book.string()));
        ASSERT_TRUE(old.CreateTable("Old", {"A Text"}));
        ASSERT_TRUE(old.Close());
    }
    Show();
    // A typed cell goes out as the list shows it, not as the file's number would be formatted.
    TypeIntoCell(1, 3, QStringLiteral("3.0"));

    // Both answers are queued before the click, which asks for the path and then reports the
    // outcome before it returns.
    m_prompts->ExpectFile(book.string());
    m_prompts->ExpectBox(BoxResult::Ok);
    QTest::mouseClick(Button(1208), Qt::LeftButton);

    // A failed ASSERT inside the helper returns from the helper alone; this wrapper makes it end
    // the test.
    ASSERT_NO_FATAL_FAILURE(ExpectOneSaveDialog("Microsoft Office Excel 工作表(*.xlsx)|*.xlsx||", "xlsx"));
    ASSERT_FALSE(m_prompts->Boxes().empty());
    EXPECT_EQ(m_prompts->Boxes().back().request.text, "保存成功");

    // The export fills gaps the list leaves blank: an empty name goes out as "0" and an empty type
    // as "n/a". The third row was number 6 in the mixed file and is renumbered from its place in
    // the list.
    const Rows expected = {
        {"   0", "井斜", "90.00", "±0.500", kT1, "测斜数据"},
        {"   1", "井斜", "45.50", "3.0", kT1, "n/a"},
        {"   2", "0", "7.00", "±0.250", kT2, "n/a"},
    };
    const std::vector<Sheet> sheets = ReadBook(book);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "解码记录");
    ASSERT_EQ(sheets[0].rows.size(), 4u);
    EXPECT_EQ(sheets[0].rows[0], kHeader);
    EXPECT_TRUE(sheets[0].allText);

    // Reads the book back through CExcel too. Row 0 is the header there, so sheet row 1 matches
    // expected[0], and the count of 4 includes the header.
    CExcel excel;
    ASSERT_TRUE(excel.Open(book.string()));
    EXPECT_EQ(excel.GetRowCount("解码记录"), 4);
    for (int row = 1; row <= 3; ++row) {
        std::vector<std::string> values;
        ASSERT_TRUE(excel.ReadRow("解码记录", values, row));
        EXPECT_EQ(values, expected[static_cast<std::size_t>(row - 1)]) << row;
    }
    excel.Close();
}

TEST_F(CodeLogDlgTest, ExcelExportKeepsAFormulaLookingTextAsText)
{
    UseFixture("torn.log");
    Show();
    // The editor only takes texts that begin with a number; the list's own text may be anything
    // the user typed before, so the export is checked with one put straight into the list.
    m_dlg->Model().SetText(1, 2, "=1+2");
    const fs::path book = m_dir / "formula.xlsx";
    m_prompts->ExpectFile(book.string());
    m_prompts->ExpectBox(BoxResult::Ok);
    QTest::mouseClick(Button(1208), Qt::LeftButton);
    const std::vector<Sheet> sheets = ReadBook(book);
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].rows.size(), 3u);
    // List row 1 is sheet row 2 because of the header. Stored as a text cell, the value is not
    // evaluated by a spreadsheet program.
    EXPECT_EQ(sheets[0].rows[2][2], "=1+2");
    EXPECT_TRUE(sheets[0].allText);
}

TEST_F(CodeLogDlgTest, AnEmptyListExportsTheHeaderOnlyAndCancelWritesNothing)
{
    Show();
    // An empty answer stands for a cancelled file dialog. The export must stop there without a
    // box, which the count of one box further down confirms again.
    m_prompts->ExpectFile(std::nullopt);
    QTest::mouseClick(Button(1208), Qt::LeftButton);
    EXPECT_TRUE(m_prompts->Boxes().empty());

    const fs::path book = m_dir / "empty.xlsx";
    m_prompts->ExpectFile(book.string());
    m_prompts->ExpectBox(BoxResult::Ok);
    QTest::mouseClick(Button(1208), Qt::LeftButton);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "保存成功");
    const std::vector<Sheet> sheets = ReadBook(book);
    ASSERT_EQ(sheets.size(), 1u);
    // Success is reported even with no records, and the sheet then has the header as its single
    // row.
    EXPECT_EQ(sheets[0].rows, Rows{kHeader});
    CExcel excel;
    ASSERT_TRUE(excel.Open(book.string()));
    EXPECT_EQ(excel.GetRowCount("解码记录"), 1);
    excel.Close();
}

TEST_F(CodeLogDlgTest, AnExportThatCannotBeWrittenSaysSoAndLeavesNoFile)
{
    UseFixture("mixed.log");
    fs::create_directory(m_dir / "locked");
    // Without write permission no file can be created inside, while the folder can still be
    // entered and listed.
    fs::permissions(m_dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // The first folder does not exist, and /proc takes no new files, not even from root, so at
    // least two targets fail for any user.
    std::vector<fs::path> targets = {m_dir / "missing" / "out.xlsx", "/proc/code_log_out.xlsx"};
    if (::geteuid() != 0)  // root writes into a read-only folder anyway
        targets.push_back(m_dir / "locked" / "out.xlsx");
    Show();
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        m_prompts->ExpectFile(target.string());
        m_prompts->ExpectBox(BoxResult::Ok);
        QTest::mouseClick(Button(1208), Qt::LeftButton);
        ASSERT_FALSE(m_prompts->Boxes().empty());
        const std::string& text = m_prompts->Boxes().back().request.text;
        // rfind with position 0 tests for a prefix. The reason after the colon comes from the
        // system and varies, so it is left out.
        EXPECT_EQ(text.rfind("数据写入失败\n无法写入 " + target.string() + "：", 0), 0u) << text;
        EXPECT_FALSE(fs::exists(target));
    }
    // Looks through the boxes of all targets, since the loop above checked just the last box after
    // each attempt.
    for (const testenv::RecordedBox& box : m_prompts->Boxes())
        EXPECT_NE(box.request.text, "保存成功");
    fs::permissions(m_dir / "locked", fs::perms::owner_all);
    // Catches a temporary file left in the folder. Under root the folder was no target, so it is
    // empty in any case.
    EXPECT_TRUE(fs::is_empty(m_dir / "locked"));
}

// A write that fails at the close (the file-size limit) shows the failure and leaves the old
// workbook byte for byte, with no temporary file beside it.
TEST_F(CodeLogDlgTest, AnExportFailingAtTheCloseKeepsTheOldWorkbook)
{
    UseFixture("mixed.log");
    // A folder of its own makes the entry count at the end meaningful: the old workbook and
    // nothing else.
    const fs::path dir = m_dir / "books";
    fs::create_directory(dir);
    const fs::path book = dir / "old.xlsx";
    {
        CExcel old;
        ASSERT_TRUE(old.Open(book.string()));
        ASSERT_TRUE(old.CreateTable("Old", {"A Text"}));
        ASSERT_TRUE(old.InsertRow("Old", {"kept"}));
        ASSERT_TRUE(old.Close());
    }
    const Bytes before = testenv::ReadFileBytes(book);
    Show();
    m_prompts->ExpectFile(book.string());
    m_prompts->ExpectBox(BoxResult::Ok);
    {
        // Half the size of the old book is too small for the new one, so writing fails part way.
        // The inner block lifts the limit right after the click, before other files are touched.
        testenv::ScopedFileSizeLimit limit(before.size() / 2);
        QTest::mouseClick(Button(1208), Qt::LeftButton);
    }
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "数据写入失败\n" + book.string() + "：文件未能写完整（磁盘已满或无法写入）");
    EXPECT_EQ(testenv::ReadFileBytes(book), before);
    // Counts the directory entries; a second one would be a leftover temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// ---- Text export

TEST_F(CodeLogDlgTest, TextExportMatchesTheGoldenFile)
{
    UseFixture("text_export.log");
    Show();
    const fs::path out = m_dir / "out.txt";
    // No box is queued, because a text export that succeeds says nothing, unlike the workbook
    // export.
    m_prompts->ExpectFile(out.string());
    QTest::mouseClick(Button(1157), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(ExpectOneSaveDialog("文本文件(*.txt)|*.txt||", "txt"));
    // Compared as bytes, so encoding and line ends count as well as the text.
    EXPECT_EQ(testenv::ReadFileBytes(out),
              testenv::ReadFileBytes(testenv::DataDir() / "code_log" / "text_export.expected.txt"));
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(CodeLogDlgTest, TextExportWithoutTheRecordFileWritesNothing)
{
    Show();
    const fs::path out = m_dir / "none.txt";
    // The path is asked for before the record file is looked up, so a file answer is needed even
    // though nothing can be exported.
    m_prompts->ExpectFile(out.string());
    m_prompts->ExpectBox(BoxResult::Ok);
    QTest::mouseClick(Button(1157), Qt::LeftButton);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "未找到记录文件");
    EXPECT_EQ(m_prompts->Boxes()[0].request.caption, platform::ProgramName());  // an empty caption
    EXPECT_FALSE(fs::exists(out));

    // A folder that cannot be written: the system's reason, no file.
    UseFixture("text_export.log");
    const fs::path missing = m_dir / "missing" / "out.txt";
    // The dialog was opened without a record file and is not shown again, so getting past
    // "未找到记录文件" means the text export reads the file at the click rather than taking the list.
    m_prompts->ExpectFile(missing.string());
    m_prompts->ExpectBox(BoxResult::Ok);
    QTest::mouseClick(Button(1157), Qt::LeftButton);
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    EXPECT_NE(m_prompts->Boxes()[1].request.text.find("missing"), std::string::npos);
    // The export must not create the missing folder on its way to failing.
    EXPECT_FALSE(fs::exists(missing.parent_path()));
}

}  // namespace
