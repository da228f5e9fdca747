// The pipe tally window: "计算", the joint being drilled in teal, "保存" that writes the whole file
// or nothing, "全部删除" that only empties the screen, and the editor's 10-character cells.

#include "depth/tracking/pipe_tally_dlg.h"
#include "depth_test_support.h"
#include "scripted_prompts.h"
#include "sparse_file.h"
#include "shared/edit_list_ctrl.h"
#include "shared/field_texts.h"
#include "shared/typed_number.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using depthtest::Bytes;
using depthtest::EditState;
using depthtest::Hex;
using platform::BoxResult;

class PipeListDlgTest : public depthtest::DepthFolderTest {
protected:
    void SetUp() override
    {
        DepthFolderTest::SetUp();
        EditState(tracker, [&](depth::DepthState& s) { s.kellyLength = 10.0f; });
    }
    void TearDown() override
    {
        dialog.reset();
        DepthFolderTest::TearDown();
    }
    CPipeListDlg& Make()
    {
        dialog = std::make_unique<CPipeListDlg>(tracker, nullptr);
        dialog->show();
        return *dialog;
    }
    void Cell(int row, int column, const QString& text)
    {
        while (dialog->Table()->GetItemCount() <= row)
            dialog->InsertRow(-1);
        dialog->Table()->SetItemText(row, column, text);
    }
    QString At(int row, int column) const { return dialog->Table()->GetItemText(row, column); }
    void Click(int id)
    {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("button%1").arg(id)), Qt::LeftButton);
    }
    // Two joints computed from start length 30.5 with kelly 10.
    void TwoJoints()
    {
        Cell(0, 1, QStringLiteral("1"));
        Cell(0, 2, QStringLiteral("9.50"));
        Cell(1, 1, QStringLiteral("2"));
        Cell(1, 2, QStringLiteral("9.60"));
        dialog->StartLengthEdit()->setText(QStringLiteral("30.5"));
        Click(CPipeListDlg::kComputeButton);
    }

    testenv::ScopedScriptedPrompts prompts;
    depthtest::StandInHost host;
    depthtest::StandInTally standInTally;
    depth::DepthTracker tracker{host, standInTally};
    std::unique_ptr<CPipeListDlg> dialog;
};

TEST_F(PipeListDlgTest, WithoutAFileOneEmptyRowAndTheDefaults)
{
    EditState(tracker, [&](depth::DepthState& s) {
        s.startLength = 12.25f;
        s.autoCorrect = 1;
    });
    CPipeListDlg& d = Make();
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("钻具表"));
    ASSERT_EQ(d.Table()->GetColumnCount(), 5);
    const char* headings[] = {"序号", "单根编号", "单根长度(米)", "钻具长(米)", "方完井深(米)"};
    const int widths[] = {45, 85, 100, 90, 100};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(d.Table()->horizontalHeaderItem(c)->text(), QString::fromUtf8(headings[c]));
        EXPECT_EQ(d.Table()->columnWidth(c), widths[c]);
    }
    EXPECT_EQ(d.Table()->GetItemCount(), 1);
    EXPECT_EQ(At(0, 0), QStringLiteral("0"));
    EXPECT_EQ(d.StartLengthEdit()->text(), QStringLiteral("12.2"));  // "%0.1f"
    EXPECT_EQ(d.ToleranceEdit()->text(), QStringLiteral("2"));
    EXPECT_TRUE(d.AutoCorrectBox()->isChecked());
    EXPECT_EQ(d.Table()->CellTextLimit(), 10);
}

TEST_F(PipeListDlgTest, ComputeHighlightAndSave)
{
    Make();
    TwoJoints();
    EXPECT_EQ(At(0, 3), QStringLiteral("40.00"));
    EXPECT_EQ(At(0, 4), QStringLiteral("50.00"));
    EXPECT_EQ(At(1, 3), QStringLiteral("49.60"));
    EXPECT_EQ(At(1, 4), QStringLiteral("59.60"));
    // "计算" hands the start length to nobody.
    EXPECT_EQ(tracker.State().startLength, 0.0f);

    // The joint being drilled, white on teal.
    Cell(0, 4, QStringLiteral("59.60"));
    Cell(1, 4, QStringLiteral("69.20"));
    struct Case {
        float hole;
        int row;
    };
    for (const Case& c : {Case{50.00f, 0}, Case{49.50f, -1}, Case{59.60f, 1}}) {
        EditState(tracker, [&](depth::DepthState& s) { s.holeDepth = c.hole; });
        dialog->HighlightCurrentPipe();
        EXPECT_EQ(dialog->CurrentRow(), c.row) << c.hole;
    }
    EditState(tracker, [&](depth::DepthState& s) { s.holeDepth = 50.0f; });
    dialog->HighlightCurrentPipe();
    dialog->Table()->clearSelection();
    const QImage grab = dialog->Table()->viewport()->grab().toImage();
    const QRect row0 = dialog->Table()->visualRect(dialog->Table()->model()->index(0, 1));
    const QRect row1 = dialog->Table()->visualRect(dialog->Table()->model()->index(1, 1));
    EXPECT_EQ(QColor(grab.pixel(row0.left() + 3, row0.center().y())), QColor(0, 128, 128));
    EXPECT_NE(QColor(grab.pixel(row1.left() + 3, row1.center().y())), QColor(0, 128, 128));

    // Matching takes the unsaved rows: 59.60 with tolerance 2.0.
    float correction = 0.0f, hole = 0.0f;
    EXPECT_FALSE(dialog->MatchTallyDepth(&correction, &hole, 57.60f));
    EXPECT_TRUE(dialog->MatchTallyDepth(&correction, &hole, 61.60f));
    EXPECT_EQ(hole, 59.60f);
    EXPECT_NEAR(correction, -2.0f, 1e-4);

    // "保存": the whole file, then the depth dialog's fields.
    Cell(0, 4, QStringLiteral("50.00"));
    Cell(1, 4, QStringLiteral("59.60"));
    dialog->AutoCorrectBox()->setChecked(true);
    Click(CPipeListDlg::kSaveButton);
    const Bytes file = Read("Save/pipelist.ini");
    ASSERT_EQ(file.size(), 168u);
    EXPECT_EQ(depthtest::Slice(file, 0, 8), Hex("00 00 00 40 02 00 00 00"));
    depth::PipeTallyFile back;
    ASSERT_TRUE(back.Read(file));
    const depth::PipeTallyFile::Row first{u"1", u"9.50", u"40.00", u"50.00"};
    const depth::PipeTallyFile::Row second{u"2", u"9.60", u"49.60", u"59.60"};
    EXPECT_EQ(back.rows, (std::vector<depth::PipeTallyFile::Row>{first, second}));
    EXPECT_EQ(tracker.State().startLength, 30.5f);
    EXPECT_EQ(tracker.State().autoCorrect, 1);

    // "全部删除" empties the screen only; the stored rows come back with the next showing.
    Click(CPipeListDlg::kDeleteAllButton);
    EXPECT_EQ(dialog->Table()->GetItemCount(), 1);
    EXPECT_EQ(At(0, 1), QString());
    dialog->hide();
    EXPECT_EQ(Read("Save/pipelist.ini"), file);
    dialog->LoadPipeList();
    EXPECT_EQ(dialog->Table()->GetItemCount(), 2);
    EXPECT_EQ(At(1, 4), QStringLiteral("59.60"));
    EXPECT_EQ(At(1, 0), QStringLiteral("1"));
}

TEST_F(PipeListDlgTest, TheMarkFollowsTheJointThroughReloadInsertAndDelete)
{
    depth::PipeTallyFile file;
    file.rows = {{u"1", u"9.5", u"", u"50.00"}, {u"2", u"9.6", u"", u"59.60"}, {u"3", u"9.6", u"", u"69.20"}};
    Write("Save/pipelist.ini", file.Write());
    EditState(tracker, [&](depth::DepthState& s) { s.holeDepth = 60.0f; });  // joint "3" is being drilled
    Make();
    // The drawn colour of the joint's row, and whether any other row is teal.
    const auto teal = [&](int row) {
        dialog->Table()->clearSelection();
        const QImage grab = dialog->Table()->viewport()->grab().toImage();
        const QRect cell = dialog->Table()->visualRect(dialog->Table()->model()->index(row, 1));
        return QColor(grab.pixel(cell.left() + 3, cell.center().y())) == QColor(0, 128, 128);
    };
    const auto marked = [&](const char* joint) {
        for (int r = 0; r < dialog->Table()->GetItemCount(); ++r)
            EXPECT_EQ(teal(r), At(r, 1) == QString::fromUtf8(joint)) << "row " << r;
    };
    ASSERT_EQ(dialog->CurrentRow(), 2);
    marked("3");

    // "钻具表" again: the rows are made anew from the file.
    dialog->LoadPipeList();
    marked("3");

    // "插入" above it, then "删除" of a row above it, from the row menu.
    CEditListCtrl* table = dialog->Table();
    table->OnRClick(table->visualRect(table->model()->index(1, 1)).center(), QPoint());
    table->RowMenu()->hide();
    row_menu::Find(table->RowMenu(), row_menu::kInsertRow)->trigger();
    ASSERT_EQ(table->GetItemCount(), 4);
    EXPECT_EQ(dialog->CurrentRow(), 3);
    marked("3");
    table->selectRow(0);
    row_menu::Find(table->RowMenu(), row_menu::kDeleteRows)->trigger();
    ASSERT_EQ(table->GetItemCount(), 3);
    EXPECT_EQ(dialog->CurrentRow(), 2);
    marked("3");
}

TEST_F(PipeListDlgTest, SaveRefusesABadEntryOrALongCellAndLeavesTheFileAsItWas)
{
    Make();
    TwoJoints();
    Click(CPipeListDlg::kSaveButton);
    const Bytes stored = Read("Save/pipelist.ini");
    ASSERT_EQ(stored.size(), 168u);
    EditState(tracker, [&](depth::DepthState& s) {
        s.autoCorrect = 0;
        s.startLength = 30.5f;
    });

    // The editor stops at 10 characters; a pasted cell arrives whole and is refused on "保存".
    const QRect rect = dialog->Table()->visualRect(dialog->Table()->model()->index(0, 1));
    QTest::mouseClick(dialog->Table()->viewport(), Qt::LeftButton, {}, rect.center());
    dialog->Table()->OnItemActivate(0, 1);
    ASSERT_NE(dialog->Table()->Editor(), nullptr);
    EXPECT_EQ(dialog->Table()->Editor()->LimitText(), 10);
    dialog->Table()->Editor()->SetLimitToWidth(false);
    dialog->Table()->Editor()->selectAll();
    QTest::keyClicks(dialog->Table()->Editor(), QStringLiteral("ABCDEFGHIJKL"));
    EXPECT_EQ(dialog->Table()->Editor()->text(), QStringLiteral("ABCDEFGHIJ"));
    dialog->Table()->Editor()->Discard();
    dialog->Table()->PasteText(QStringLiteral("\t\t\t12345678901"));

    struct Case {
        const char* name;
        const char* start;
        const char* tolerance;
        std::string box;
    };
    const Case cases[] = {
        {"tolerance abc", "30.5", "abc", kNotANumberText},
        {"start length empty", "", "2", kNotANumberText},
        {"eleven characters", "40", "2", "第0行第4列超过10个字符，未保存！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->StartLengthEdit()->setText(QString::fromUtf8(c.start));
        dialog->ToleranceEdit()->setText(QString::fromUtf8(c.tolerance));
        dialog->AutoCorrectBox()->setChecked(true);
        prompts->ExpectBox([&](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text, c.box);
            return BoxResult::Ok;
        });
        Click(CPipeListDlg::kSaveButton);
        EXPECT_EQ(Read("Save/pipelist.ini"), stored);
        EXPECT_EQ(tracker.State().autoCorrect, 0);
        EXPECT_EQ(tracker.State().startLength, 30.5f);
        EXPECT_EQ(dialog->Tolerance(), 2.0f);
    }

    // "计算" refuses a start length that is not a number, and changes no cell.
    dialog->StartLengthEdit()->setText(QStringLiteral("3O.5"));
    prompts->ExpectBox(BoxResult::Ok);
    Click(CPipeListDlg::kComputeButton);
    EXPECT_EQ(At(0, 4), QStringLiteral("12345678901"));
    EXPECT_EQ(At(1, 4), QStringLiteral("59.60"));
}

// "计算" and "保存" use a joint length only when the whole cell is a length: otherwise the box
// names the row and the column, and no cell, field or file changes.
TEST_F(PipeListDlgTest, AJointLengthThatIsNoLengthIsNamedAndNothingChanges)
{
    Make();
    TwoJoints();
    Click(CPipeListDlg::kSaveButton);
    const Bytes stored = Read("Save/pipelist.ini");
    ASSERT_FALSE(stored.empty());
    const std::string box = CellNotANumberText(1, "单根长度(米)", kLengthRange);
    for (const char* typed : {"abc", "1,5", "1e39", "1e400", "nan", "1-2", "100000.5"}) {
        SCOPED_TRACE(typed);
        Cell(1, 2, QString::fromUtf8(typed));
        dialog->StartLengthEdit()->setText(QStringLiteral("99"));
        for (int button : {CPipeListDlg::kComputeButton, CPipeListDlg::kSaveButton}) {
            prompts->ExpectBox([&](const platform::MessageBoxRequest& r) {
                EXPECT_EQ(r.text, box);
                return BoxResult::Ok;
            });
            Click(button);
        }
        EXPECT_EQ(At(1, 3), QStringLiteral("49.60"));
        EXPECT_EQ(At(1, 4), QStringLiteral("59.60"));
        EXPECT_EQ(Read("Save/pipelist.ini"), stored);
        EXPECT_EQ(tracker.State().startLength, 30.5f);
    }
    // A start length past any rig is refused as out of range.
    Cell(1, 2, QStringLiteral("9.60"));
    dialog->StartLengthEdit()->setText(QStringLiteral("3e38"));
    prompts->ExpectBox([&](const platform::MessageBoxRequest& r) {
        EXPECT_EQ(r.text, depth::kOutOfRangeText);
        return BoxResult::Ok;
    });
    Click(CPipeListDlg::kComputeButton);
    EXPECT_EQ(At(1, 3), QStringLiteral("49.60"));
}

TEST_F(PipeListDlgTest, AFileWhoseCountOutrunsItsBytesGivesTheRowsItHolds)
{
    depth::PipeTallyFile file;
    file.tolerance = -1.5f;
    file.rows = {{u"7", u"9.1", u"", u"100"}};
    Bytes bytes = file.Write();
    platform::StoreI32(bytes.data() + 4, 1000000000);
    Write("Save/pipelist.ini", bytes);
    Make();
    EXPECT_EQ(dialog->Table()->GetItemCount(), 1);
    EXPECT_EQ(At(0, 1), QStringLiteral("7"));
    EXPECT_EQ(dialog->ToleranceEdit()->text(), QStringLiteral("-1.5"));
    float correction = 0.0f, hole = 0.0f;
    EXPECT_TRUE(dialog->MatchTallyDepth(&correction, &hole, 101.5f));  // |−1.5|

    // A new job deleted the file: showing again keeps the rows, the tolerance goes back to 2.
    std::filesystem::remove(m_dir / "Save/pipelist.ini");
    dialog->LoadPipeList();
    EXPECT_EQ(dialog->Table()->GetItemCount(), 1);
    EXPECT_EQ(dialog->Tolerance(), 2.0f);
}

// "钻具表" again over a tally file larger than its rows can make (a 6 GB hole here): refused by its
// size with a box naming the file and the bound; the rows and the tolerance stay.
TEST_F(PipeListDlgTest, AFileLargerThanTheCapsRowsIsRefusedAndTheRowsStay)
{
    depth::PipeTallyFile file;
    file.tolerance = 1.5f;
    file.rows = {{u"1", u"9.5", u"", u"50.00"}};
    Write("Save/pipelist.ini", file.Write());
    Make();
    ASSERT_TRUE(testenv::MakeSparseFile(m_dir / "Save/pipelist.ini", 6ull << 30));
    prompts->ExpectBox(BoxResult::Ok);
    dialog->LoadPipeList();
    ASSERT_EQ(prompts->Boxes().size(), 1u);
    EXPECT_EQ(prompts->Boxes()[0].request.text, "Save/pipelist.ini：文件过大（最多8000008字节）");
    EXPECT_EQ(dialog->Table()->GetItemCount(), 1);
    EXPECT_EQ(At(0, 1), QStringLiteral("1"));
    EXPECT_EQ(dialog->Tolerance(), 1.5f);
    std::filesystem::remove(m_dir / "Save/pipelist.ini");
}

}  // namespace
