// The decode record dialog as a user meets it: the list over the record file, edits written back
// in place, clearing, and the workbook and text exports.
#include "displays/code_log_dlg.h"

#include "address_space_limit.h"
#include "core/devices/lwd_bridge.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/decode_log.h"
#include "file_size_limit.h"
#include "platform/settings.h"
#include "platform/xlsx_reader.h"
#include "qt_wait.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/excel.h"
#include "shared/list_cell.h"
#include "test_environment.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::vector<std::string>>;
using platform::BoxResult;

constexpr char kT1[] = "2023-05-06 07:08:09";
constexpr char kT2[] = "2024-01-02 03:04:05";

// The stand-in LWD library's rule: value * 0.5 + the length of the channel's name.
double StandIn(int value, const char* channel)
{
    return value * 0.5 + static_cast<double>(std::strlen(channel));
}

// tests/data/code_log/mixed.log as the list shows it.
const Rows kMixedRows = {
    {"   0", "井斜", "90.00", "±0.500", kT1, "测斜数据"},
    {"   1", "井斜", "45.50", "1.50", kT1, ""},
    {"   2", "GT", "1.2500", "±0.001", kT1, ""},
    {"   3", "R_RT", "1~7: 34.00 | 12.50 | 14.00 | 5.00 | 5.00 | 5.00 | 5.00 |", "1~7:0x3A 0F 12 00 00 00 00 ", kT2, ""},
    {"   4", "AGR_GR_U", "27.00", "3A", kT2, ""},
    {"   5", "GR_RT", "7.50", "5", kT2, ""},
    {"   6", "", "7.00", "±0.250", kT2, ""},
};

// A double-click as the window system delivers it: press and release, then the second press.
void DoubleClick(QTableView* list, const QPoint& pos)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, pos);
}

bool HoldsFileOpen(const fs::path& path)
{
    const fs::path wanted = fs::absolute(path);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) == wanted)
            return true;
    }
    return false;
}

class CodeLogDlgTest : public ::testing::Test {
protected:
    CodeLogDlgTest() { fs::create_directory(m_dir / "Save"); }

    void UseFixture(const std::string& name)
    {
        fs::copy_file(testenv::DataDir() / "code_log" / name, kLog, fs::copy_options::overwrite_existing);
    }

    // Shows the dialog as its command does, without the modal loop.
    CCodeLogDlg& Show(bool standIn = true)
    {
        m_dlg = std::make_unique<CCodeLogDlg>();
        if (standIn)
            m_dlg->SetConverter(&StandIn);
        m_dlg->OnInitDialog();
        m_dlg->show();
        m_dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
        return *m_dlg;
    }

    // What the list shows, cell by cell.
    Rows Shown() const
    {
        const QAbstractItemModel* model = m_dlg->List()->model();
        Rows rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < model->columnCount(); ++c)
                row.push_back(model->index(r, c).data().toString().toStdString());
            rows.push_back(row);
        }
        return rows;
    }

    // Double-clicks a cell, types over its text and ends the edit with Enter.
    void TypeIntoCell(int row, int column, const QString& text)
    {
        QTableView* list = m_dlg->List();
        const QRect cell = list->visualRect(list->model()->index(row, column));
        DoubleClick(list, cell.center());
        CListCell* editor = m_dlg->Editor();
        ASSERT_TRUE(editor->isVisible());
        editor->selectAll();
        if (text.isEmpty())
            QTest::keyClick(editor, Qt::Key_Backspace);
        else
            QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_FALSE(editor->isVisible());
    }

    QPushButton* Button(int id) const
    {
        return m_dlg->findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
    }

    // The one file dialog asked for saves a file of one type and asks before overwriting.
    void ExpectOneSaveDialog(const std::string& filter, const std::string& extension)
    {
        ASSERT_EQ(m_prompts->FileDialogs().size(), 1u);
        const platform::FileDialogRequest& request = m_prompts->FileDialogs()[0].request;
        EXPECT_TRUE(request.save);
        EXPECT_EQ(request.filter, filter);
        EXPECT_EQ(request.defaultExtension, extension);
        EXPECT_TRUE(request.overwritePrompt);
    }

    const fs::path kLog = "Save/decode.log";
    fs::path m_dir = testenv::FreshDir("code_log_dlg");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CCodeLogDlg> m_dlg;
};

// ---- Loading

TEST_F(CodeLogDlgTest, ListsEveryWholeRecordInFileOrder)
{
    struct Case {
        const char* fixture;  // nullptr: no file
        Rows rows;
    };
    const std::vector<Case> cases = {
        {"mixed.log", kMixedRows},
        {"torn.log", {kMixedRows[0], {"   1", "GR_RT", "7.50", "5", kT2, ""}}},  // 89 bytes
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture ? c.fixture : "no file");
        fs::remove(kLog);
        if (c.fixture)
            UseFixture(c.fixture);
        Show();
        EXPECT_EQ(Shown(), c.rows);
        EXPECT_FALSE(HoldsFileOpen(kLog));
    }
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(CodeLogDlgTest, AFileTooBigToListIsRefusedWithItsSizeAndTheListStaysEmpty)
{
    // 2.2 GB of holes: 50 million records by its size.
    ASSERT_TRUE(testenv::MakeSparseFile(kLog, 44ull * 50'000'000));
    const std::string text = "Save/decode.log过大（2200000000字节，50000000条记录），最多可加载1000000条记录。";
    m_prompts->ExpectBox(BoxResult::Ok);
    Show();
    EXPECT_TRUE(Shown().empty());
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, text);
    EXPECT_EQ(m_prompts->Boxes()[0].request.icon, platform::BoxIcon::Warning);

    // "导出数据" refuses it the same way and writes nothing.
    const fs::path out = m_dir / "big.txt";
    m_prompts->ExpectFile(out.string());
    m_prompts->ExpectBox(BoxResult::Ok);
    QTest::mouseClick(Button(1157), Qt::LeftButton);
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    EXPECT_EQ(m_prompts->Boxes()[1].request.text, text);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(CodeLogDlgTest, WindowHasTheTemplatesLayout)
{
    UseFixture("mixed.log");
    CCodeLogDlg& dlg = Show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("解码记录"));
    EXPECT_EQ(dlg.size(), dlg.MapDialogRect(0, 0, 347, 220).size());
    QTableView* list = dlg.List();
    EXPECT_EQ(list->objectName(), QStringLiteral("list1041"));
    EXPECT_EQ(list->geometry(), dlg.MapDialogRect(3, 4, 341, 193));
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(list->showGrid());
    const std::vector<std::string> headings = {"序号", "参数", "解码值", "精度", "时间", "类型"};
    const std::vector<int> widths = {50, 120, 80, 60, 130, 130};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString().toStdString(), headings[c]);
        EXPECT_EQ(list->columnWidth(c), widths[c]);
        EXPECT_EQ(list->model()->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
    }
    const std::vector<std::pair<int, int>> buttons = {{1208, 188}, {1157, 243}, {1054, 297}};
    for (const auto& [id, x] : buttons) {
        ASSERT_NE(Button(id), nullptr) << id;
        EXPECT_EQ(Button(id)->geometry(), dlg.MapDialogRect(x, 201, 50, 14)) << id;
    }
    EXPECT_EQ(Button(1208)->text(), QStringLiteral("导出EXCEL"));
    EXPECT_EQ(Button(1157)->text(), QStringLiteral("导出数据"));
    EXPECT_EQ(Button(1054)->text(), QStringLiteral("清空记录"));
    EXPECT_TRUE(Button(1157)->isDefault());
    testenv::SaveScreenshot(dlg, "code_log_dlg");
}

// Without the LWD library every channel shows -1.00, and its boxes come one at a time.
TEST_F(CodeLogDlgTest, WithoutTheLwdLibraryChannelsShowMinusOneUnderOneBoxAtATime)
{
    if (LwdBridge::Instance().Loaded())
        GTEST_SKIP() << "a conversion library was loaded earlier in this process";
    platform::Settings().SetValue(kLwdLibrarySetting, (m_dir / "libLWD.so").string());
    UseFixture("lwd228.log");
    int mostOpen = 0;
    for (int i = 0; i < 7; ++i) {
        m_prompts->ExpectBox([&](const platform::MessageBoxRequest& request) {
            EXPECT_EQ(request.text, "LWD.dll cannot be found!");
            mostOpen = std::max(mostOpen, m_prompts->OpenBoxCount());
            return BoxResult::Ok;
        });
    }
    Show(false);
    platform::Settings().Remove(kLwdLibrarySetting);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0][2], "1~7: -1.00 | -1.00 | -1.00 | -1.00 | -1.00 | -1.00 | -1.00 |");
    EXPECT_EQ(Shown()[0][3], "1~7:0x3A 0F 12 00 00 00 00 ");
    EXPECT_EQ(m_prompts->Boxes().size(), 7u);
    EXPECT_EQ(mostOpen, 1);
}

// ---- Editing

TEST_F(CodeLogDlgTest, EditorOpensOverValueAndPrecisionCellsOnly)
{
    UseFixture("mixed.log");
    CCodeLogDlg& dlg = Show();
    QTableView* list = dlg.List();
    for (int column = 0; column < 6; ++column) {
        SCOPED_TRACE(column);
        dlg.OnItemActivate(-1, 2);  // outside the rows: hidden
        EXPECT_FALSE(dlg.Editor()->isVisible());
        const QModelIndex index = list->model()->index(2, column);
        DoubleClick(list, list->visualRect(index).center());
        const bool editable = column == 2 || column == 3;
        EXPECT_EQ(dlg.Editor()->isVisible(), editable);
        if (!editable)
            continue;
        QRect cell = list->visualRect(index);
        cell.moveTopLeft(list->viewport()->mapTo(&dlg, cell.topLeft()) + QPoint(10, 10));
        EXPECT_EQ(dlg.Editor()->geometry(), cell);
        EXPECT_EQ(dlg.Editor()->text(), index.data().toString());
        EXPECT_EQ(dlg.EditRow(), 2);
        EXPECT_EQ(dlg.EditColumn(), column);
        // Leaving the cell as it was stores nothing.
        QTest::keyClick(dlg.Editor(), Qt::Key_Return);
    }
    EXPECT_EQ(testenv::ReadFileBytes(kLog), testenv::ReadFileBytes(testenv::DataDir() / "code_log" / "mixed.log"));
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(CodeLogDlgTest, AnEditChangesExactlyTheFourBytesOfItsField)
{
    UseFixture("mixed.log");
    const Bytes before = testenv::ReadFileBytes(kLog);
    Show();

    TypeIntoCell(1, 2, QStringLiteral("12.5"));
    Bytes expected = before;
    expected[44] = 0x00, expected[45] = 0x00, expected[46] = 0x48, expected[47] = 0x41;
    EXPECT_EQ(testenv::ReadFileBytes(kLog), expected);
    EXPECT_EQ(Shown()[1][2], "12.5");  // as typed, until the next showing

    // The precision of a resistivity row: its resolution field only, and the texts come back the
    // same, as they are made from the raw symbols.
    TypeIntoCell(3, 3, QStringLiteral("0.75 x"));
    expected[3 * 44 + 4] = 0x00, expected[3 * 44 + 5] = 0x00, expected[3 * 44 + 6] = 0x40, expected[3 * 44 + 7] = 0x3F;
    EXPECT_EQ(testenv::ReadFileBytes(kLog), expected);
    EXPECT_EQ(Shown()[3][3], "0.75 x");

    // The number at the start of the text is taken.
    TypeIntoCell(6, 2, QStringLiteral("-2.5e1m"));
    expected[6 * 44 + 0] = 0x00, expected[6 * 44 + 1] = 0x00, expected[6 * 44 + 2] = 0xC8, expected[6 * 44 + 3] = 0xC1;
    EXPECT_EQ(testenv::ReadFileBytes(kLog), expected);

    m_dlg->hide();
    m_dlg->OnInitDialog();
    Rows rows = kMixedRows;
    rows[1][2] = "12.50";
    rows[6][2] = "-25.00";
    EXPECT_EQ(Shown(), rows);
    EXPECT_TRUE(m_prompts->Boxes().empty());
    EXPECT_TRUE(m_prompts->FileDialogs().empty());  // Enter ended the edit, not an export
}

TEST_F(CodeLogDlgTest, TextsWithoutANumberAreRefusedAndNothingIsWritten)
{
    UseFixture("mixed.log");
    const Bytes before = testenv::ReadFileBytes(kLog);
    Show();
    for (const QString& text : {QStringLiteral("abc"), QString(), QStringLiteral("inf"), QStringLiteral("1e39")}) {
        SCOPED_TRACE(text.toStdString());
        m_prompts->ExpectBox(BoxResult::Ok);
        TypeIntoCell(1, 2, text);
        ASSERT_FALSE(m_prompts->Boxes().empty());
        EXPECT_EQ(m_prompts->Boxes().back().request.text, CCodeLogDlg::kNotNumberText);
        EXPECT_EQ(m_prompts->Boxes().back().request.icon, platform::BoxIcon::Warning);
        EXPECT_EQ(Shown()[1][2], "45.50");
        EXPECT_EQ(testenv::ReadFileBytes(kLog), before);
    }
}

TEST_F(CodeLogDlgTest, WithoutTheFileAnEditChangesOnlyTheList)
{
    UseFixture("mixed.log");
    Show();
    fs::remove(kLog);
    TypeIntoCell(0, 2, QStringLiteral("1.5"));
    EXPECT_EQ(Shown()[0][2], "1.5");
    EXPECT_FALSE(fs::exists(kLog));
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

// ---- Clearing

TEST_F(CodeLogDlgTest, ClearAsksThenDeletesTheFileAndTheNextValueStartsANewOne)
{
    UseFixture("mixed.log");
    const Bytes before = testenv::ReadFileBytes(kLog);
    Show();

    m_prompts->ExpectBox(BoxResult::No);
    QTest::mouseClick(Button(1054), Qt::LeftButton);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    const platform::MessageBoxRequest& question = m_prompts->Boxes()[0].request;
    EXPECT_EQ(question.text, "继续操作将会删除解码记录，是否继续？");
    EXPECT_EQ(question.caption, "警告！");
    EXPECT_EQ(question.buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(question.icon, platform::BoxIcon::Warning);
    EXPECT_EQ(testenv::ReadFileBytes(kLog), before);
    EXPECT_EQ(Shown().size(), 7u);

    m_prompts->ExpectBox(BoxResult::Yes);
    QTest::mouseClick(Button(1054), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(kLog));
    EXPECT_TRUE(Shown().empty());

    _uPulseCode value;
    value.code = 17;
    value.value = 12.f;
    ASSERT_TRUE(displays::DecodeLog().Append(value).ok);
    EXPECT_EQ(fs::file_size(kLog), 44u);

    fs::remove(kLog);
    m_prompts->ExpectBox(BoxResult::Yes);
    m_prompts->ExpectBox(BoxResult::Ok);
    QTest::mouseClick(Button(1054), Qt::LeftButton);
    ASSERT_EQ(m_prompts->Boxes().size(), 4u);
    EXPECT_EQ(m_prompts->Boxes()[3].request.text, "解码记录为空！");
    EXPECT_EQ(m_prompts->Boxes()[3].request.caption, "警告！");
    EXPECT_EQ(m_prompts->Boxes()[3].request.buttons, platform::BoxButtons::Ok);
    EXPECT_EQ(m_prompts->Boxes()[3].request.icon, platform::BoxIcon::Warning);
}

// ---- Excel export

struct Sheet {
    std::string name;
    Rows rows;  // header first
    bool allText = true;
};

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
                row.resize(c.column);
                row.push_back(c.kind == platform::XlsxCellKind::Text ? book->strings[c.text] : "?");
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
    ASSERT_GE(mixed.size(), 7u * 44u);
    Bytes three(3 * 44);
    std::copy(mixed.begin(), mixed.begin() + 2 * 44, three.begin());
    std::copy(mixed.begin() + 6 * 44, mixed.begin() + 7 * 44, three.begin() + 2 * 44);
    testenv::WriteFileBytes(kLog, three);
    // An old workbook at the chosen path goes first.
    const fs::path book = m_dir / "export.xlsx";
    {
        CExcel old;
        ASSERT_TRUE(old.Open(book.string()));
        ASSERT_TRUE(old.CreateTable("Old", {"A Text"}));
        ASSERT_TRUE(old.Close());
    }
    Show();
    // A formula-looking text typed after a number stays the text the list shows.
    TypeIntoCell(1, 3, QStringLiteral("3=1+2"));

    m_prompts->ExpectFile(book.string());
    m_prompts->ExpectBox(BoxResult::Ok);
    QTest::mouseClick(Button(1208), Qt::LeftButton);

    ASSERT_NO_FATAL_FAILURE(ExpectOneSaveDialog("Microsoft Office Excel 工作表(*.xlsx)|*.xlsx||", "xlsx"));
    ASSERT_FALSE(m_prompts->Boxes().empty());
    EXPECT_EQ(m_prompts->Boxes().back().request.text, "保存成功");

    const Rows expected = {
        {"   0", "井斜", "90.00", "±0.500", kT1, "测斜数据"},
        {"   1", "井斜", "45.50", "3=1+2", kT1, "n/a"},
        {"   2", "0", "7.00", "±0.250", kT2, "n/a"},
    };
    const std::vector<Sheet> sheets = ReadBook(book);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "解码记录");
    ASSERT_EQ(sheets[0].rows.size(), 4u);
    EXPECT_EQ(sheets[0].rows[0], kHeader);
    EXPECT_TRUE(sheets[0].allText);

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
    EXPECT_EQ(sheets[0].rows[2][2], "=1+2");
    EXPECT_TRUE(sheets[0].allText);
}

TEST_F(CodeLogDlgTest, AnEmptyListExportsTheHeaderOnlyAndCancelWritesNothing)
{
    Show();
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
    fs::permissions(m_dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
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
        EXPECT_EQ(m_prompts->Boxes().back().request.text, "数据写入失败");
        EXPECT_FALSE(fs::exists(target));
    }
    for (const testenv::RecordedBox& box : m_prompts->Boxes())
        EXPECT_NE(box.request.text, "保存成功");
    fs::permissions(m_dir / "locked", fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(m_dir / "locked"));
}

// A write that fails at the close (the file-size limit) shows the failure and leaves the old
// workbook byte for byte, with no temporary file beside it.
TEST_F(CodeLogDlgTest, AnExportFailingAtTheCloseKeepsTheOldWorkbook)
{
    UseFixture("mixed.log");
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
        testenv::ScopedFileSizeLimit limit(before.size() / 2);
        QTest::mouseClick(Button(1208), Qt::LeftButton);
    }
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "数据写入失败");
    EXPECT_EQ(testenv::ReadFileBytes(book), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// ---- Text export

TEST_F(CodeLogDlgTest, TextExportMatchesTheGoldenFile)
{
    UseFixture("text_export.log");
    Show();
    const fs::path out = m_dir / "out.txt";
    m_prompts->ExpectFile(out.string());
    QTest::mouseClick(Button(1157), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(ExpectOneSaveDialog("文本文件(*.txt)|*.txt||", "txt"));
    EXPECT_EQ(testenv::ReadFileBytes(out),
              testenv::ReadFileBytes(testenv::DataDir() / "code_log" / "text_export.expected.txt"));
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(CodeLogDlgTest, TextExportWithoutTheRecordFileWritesNothing)
{
    Show();
    const fs::path out = m_dir / "none.txt";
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
    m_prompts->ExpectFile(missing.string());
    m_prompts->ExpectBox(BoxResult::Ok);
    QTest::mouseClick(Button(1157), Qt::LeftButton);
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    EXPECT_NE(m_prompts->Boxes()[1].request.text.find("missing"), std::string::npos);
    EXPECT_FALSE(fs::exists(missing.parent_path()));
}

// ---- The frame's command

TEST_F(CodeLogDlgTest, TheFramesCommandShowsTheDialogModallyAndDropsTheListOnClose)
{
    UseFixture("torn.log");
    CMainFrame frame;
    EXPECT_EQ(FindCodeLogDialog(frame), nullptr);
    InstallCodeLogDialog(frame);
    CCodeLogDlg* dlg = FindCodeLogDialog(frame);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(frame.Shell().HasCommandHandler(CCodeLogDlg::kCommandId));
    dlg->SetConverter(&StandIn);

    for (int showing = 0; showing < 2; ++showing) {
        bool seen = false;
        QTimer::singleShot(0, dlg, [&] {
            seen = true;
            EXPECT_TRUE(dlg->isModal());
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(dlg->Model().rowCount(), 2);
            EXPECT_EQ(dlg->Model().Text(1, 1), "GR_RT");
            dlg->reject();
        });
        EXPECT_TRUE(frame.Shell().RunCommand(CCodeLogDlg::kCommandId));
        EXPECT_TRUE(seen);
        EXPECT_EQ(dlg->Model().rowCount(), 0);
    }
    EXPECT_EQ(FindCodeLogDialog(frame), dlg);  // the same object at every showing
}

}  // namespace
