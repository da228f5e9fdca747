// The decode record dialog as a user meets it: the list over the record file, edits written back
// in place, clearing and the frame's command (the exports have a file of their own).

#include "code_log_dlg_fixture.h"
#include "platform/byte_io.h"
#include "table_driving.h"

#include <QSignalSpy>

namespace {

using namespace code_log_dlg_test;

// ---- Loading

TEST_F(CodeLogDlgTest, ListsEveryWholeRecordInFileOrder)
{
    struct Case {
        const char* fixture;  // nullptr: no file
        Rows rows;
    };
    // torn.log is 89 bytes: two records of 44 bytes and one byte over. The odd byte is no whole
    // record, so two rows are listed and no third one is made up from it.
    const std::vector<Case> cases = {
        {"mixed.log", kMixedRows},
        {"torn.log", {kMixedRows[0], {"   1", "GR_RT", "7.50", "5", kT2, ""}}},  // 89 bytes
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture ? c.fixture : "no file");
        // The file of the case before would otherwise still be there for the case that runs
        // without one.
        fs::remove(kLog);
        if (c.fixture)
            UseFixture(c.fixture);
        Show();
        EXPECT_EQ(Shown(), c.rows);
        // The record file is let go once the rows are in the list, so clearing can delete it and
        // the decoder can append to it while the dialog is up.
        EXPECT_FALSE(HoldsFileOpen(kLog));
    }
    // Neither a torn tail nor a missing file is worth a box; both just give a shorter list.
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(CodeLogDlgTest, AFileTooBigToListIsRefusedWithItsSizeAndTheListStaysEmpty)
{
    // 2.2 GB of holes: 50 million records by its size.
    ASSERT_TRUE(testenv::MakeSparseFile(kLog, 44ull * 50'000'000));
    const std::string text = "Save/decode.log过大（2200000000字节，50000000条记录），最多可加载1000000条记录。";
    // The answer has to be queued before Show(), because the box comes up and is answered while
    // the dialog is still loading.
    m_prompts->ExpectBox(BoxResult::Ok);
    Show();
    EXPECT_TRUE(Shown().empty());
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, text);
    EXPECT_EQ(m_prompts->Boxes()[0].request.icon, platform::BoxIcon::Warning);

    // "导出数据" refuses it the same way and writes nothing.
    const fs::path out = m_dir / "big.txt";
    // Both the file name and the box answer are queued before the click. Boxes() keeps the box
    // from loading, so the export's refusal is the second entry.
    m_prompts->ExpectFile(out.string());
    m_prompts->ExpectBox(BoxResult::Ok);
    QTest::mouseClick(Button(1157), Qt::LeftButton);
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    EXPECT_EQ(m_prompts->Boxes()[1].request.text, text);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(CodeLogDlgTest, WindowHasTheTemplatesLayout)
{
    // The alignment check below reads the cells of row 0, so the list needs at least one record.
    UseFixture("mixed.log");
    CCodeLogDlg& dlg = Show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("解码记录"));
    // Expected rectangles go through the dialog's own MapDialogRect, so the test pins the
    // template's units and not pixel counts. The column widths further down are plain pixels and
    // are compared directly.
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
    // Each pair is a control id and its left edge in template units; the three buttons share top
    // 201 and size 50 x 14.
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
    // The bridge is one object for the whole process, so once another test has loaded a library
    // the missing-library path can no longer be reached here.
    if (LwdBridge::Instance().Loaded())
        GTEST_SKIP() << "a conversion library was loaded earlier in this process";
    // The setting has to be in place before Show(), which converts the channels while it fills the
    // list. It is removed right after, so that later tests do not inherit the path.
    platform::Settings().SetValue(kLwdLibrarySetting, (m_dir / "libLWD.so").string());
    UseFixture("lwd228.log");
    int mostOpen = 0;
    // The single record has seven channels and each failed conversion brings its own box, so seven
    // answers are queued.
    for (int i = 0; i < 7; ++i) {
        m_prompts->ExpectBox([&](const platform::MessageBoxRequest& request) {
            EXPECT_EQ(request.text, "LWD.dll cannot be found!");
            // The handler runs while its box is still open, so one box alone counts as 1. A box
            // opened on top of another would raise the maximum to 2 and fail the last check.
            mostOpen = std::max(mostOpen, m_prompts->OpenBoxCount());
            return BoxResult::Ok;
        });
    }
    Show(false);
    platform::Settings().Remove(kLwdLibrarySetting);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0][2], "1~7: -1.00 | -1.00 | -1.00 | -1.00 | -1.00 | -1.00 | -1.00 |");
    // The precision text is built from the raw symbols alone, so it is complete even when no
    // channel can be converted.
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
        // Each column starts with the editor hidden, so an editor seen after the double click was
        // opened by that click and is not left from the column before.
        dlg.OnItemActivate(-1, 2);  // outside the rows: hidden
        EXPECT_FALSE(dlg.Editor()->isVisible());
        const QModelIndex index = list->model()->index(2, column);
        DoubleClick(list, list->visualRect(index).center());
        const bool editable = column == 2 || column == 3;
        EXPECT_EQ(dlg.Editor()->isVisible(), editable);
        if (!editable)
            continue;
        // visualRect is in viewport coordinates while the editor's geometry is in the dialog's,
        // hence the mapping. The editor keeps the cell's size but sits 10 pixels to the right of
        // and below its corner.
        QRect cell = list->visualRect(index);
        cell.moveTopLeft(list->viewport()->mapTo(&dlg, cell.topLeft()) + QPoint(10, 10));
        EXPECT_EQ(dlg.Editor()->geometry(), cell);
        EXPECT_EQ(dlg.Editor()->text(), index.data().toString());
        EXPECT_EQ(dlg.EditRow(), 2);
        EXPECT_EQ(dlg.EditColumn(), column);
        // Leaving the cell as it was stores nothing.
        QTest::keyClick(dlg.Editor(), Qt::Key_Return);
    }
    // Cells show rounded text, so storing an untouched cell could change the float behind it.
    // Comparing with the source fixture byte by byte would show such a write.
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
    // Records are 44 bytes and begin with the value, so row 1 starts at offset 44. 12.5f is
    // 0x41480000, stored low byte first as 00 00 48 41.
    expected[44] = 0x00, expected[45] = 0x00, expected[46] = 0x48, expected[47] = 0x41;
    EXPECT_EQ(testenv::ReadFileBytes(kLog), expected);
    EXPECT_EQ(Shown()[1][2], "12.5");  // as typed, until the next showing

    // The precision of a resistivity row: its resolution field only, and the texts come back the
    // same, as they are made from the raw symbols.
    TypeIntoCell(3, 3, QStringLiteral(" 0.75 "));
    // The resolution is the second float of a record, at offset 4. 0.75f is 0x3F400000; the blanks
    // around the typed number do not matter to the file but stay in the cell.
    expected[3 * 44 + 4] = 0x00, expected[3 * 44 + 5] = 0x00, expected[3 * 44 + 6] = 0x40, expected[3 * 44 + 7] = 0x3F;
    EXPECT_EQ(testenv::ReadFileBytes(kLog), expected);
    EXPECT_EQ(Shown()[3][3], " 0.75 ");

    // Any decimal form of the number.
    TypeIntoCell(6, 2, QStringLiteral("-2.5e1"));
    // -2.5e1 is -25, or 0xC1C80000 as a float.
    expected[6 * 44 + 0] = 0x00, expected[6 * 44 + 1] = 0x00, expected[6 * 44 + 2] = 0xC8, expected[6 * 44 + 3] = 0xC1;
    EXPECT_EQ(testenv::ReadFileBytes(kLog), expected);

    // Initialising again rereads the file, so the typed texts give way to formatted ones: 12.5
    // becomes 12.50 and -2.5e1 becomes -25.00. Row 3 needs no change in the expected rows, because
    // its precision text comes from the raw symbols and not from the resolution just written.
    m_dlg->hide();
    m_dlg->OnInitDialog();
    Rows rows = kMixedRows;
    rows[1][2] = "12.50";
    rows[6][2] = "-25.00";
    EXPECT_EQ(Shown(), rows);
    EXPECT_TRUE(m_prompts->Boxes().empty());
    EXPECT_TRUE(m_prompts->FileDialogs().empty());  // Enter ended the edit, not an export
}

TEST_F(CodeLogDlgTest, EnterEndsAnEditWithoutReachingTheDefaultButton)
{
    UseFixture("mixed.log");
    CCodeLogDlg& dlg = Show();
    // Key presses reach the editor and the default button as they would for a user only when the
    // window is active.
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QSignalSpy finished(&dlg, &QDialog::finished);
    float value = 10.5f;
    for (const testenv::EnterKey& key : testenv::kEnterKeys) {
        SCOPED_TRACE(key.name);
        // Every key gets its own number, starting at 11.5, so a value left over from the key
        // before cannot pass. Halves are exact in a float and in its text, which allows the
        // equality check on the stored value.
        value += 1.0f;
        const QString typed = QString::number(value);
        testenv::EditCellWithEnter(*dlg.List(), *dlg.Editor(), 1, 2, typed, key);
        EXPECT_EQ(Shown()[1][2], typed.toStdString());
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(platform::LoadF32(testenv::ReadFileBytes(kLog).data() + 44), value);
    }
    // The default button is the text export, which would ask for a file. No file dialog and no
    // finished signal together mean that Enter stopped at the editor.
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(m_prompts->FileDialogs().empty());
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

// Only a whole number a float holds is written, so the cell, which keeps the typed text, always
// shows what the file holds; anything else is refused and changes neither.
TEST_F(CodeLogDlgTest, TextsThatAreNoWholeNumberAreRefusedAndNothingIsWritten)
{
    UseFixture("mixed.log");
    const Bytes before = testenv::ReadFileBytes(kLog);
    Show();
    const std::vector<std::string> shown = {Shown()[1][2], Shown()[1][3]};
    for (int column : {2, 3}) {
        // 1e39 is a number but exceeds the largest float, about 3.4e38, and 1e400 exceeds a double
        // as well. 1e-50 is not zero yet would turn into zero as a float. The others are no plain
        // number from end to end.
        for (const char* text : {"abc", "", "inf", "1,5", "1e39", "1e400", "nan", "12abc", "1-2", "1e-50"}) {
            SCOPED_TRACE(std::to_string(column) + " " + text);
            m_prompts->ExpectBox(BoxResult::Ok);
            TypeIntoCell(1, column, QString::fromUtf8(text));
            // back() on an empty list is undefined, so a missing box has to stop the test here.
            ASSERT_FALSE(m_prompts->Boxes().empty());
            EXPECT_EQ(m_prompts->Boxes().back().request.text, CCodeLogDlg::kNotNumberText);
            EXPECT_EQ(m_prompts->Boxes().back().request.icon, platform::BoxIcon::Warning);
            EXPECT_EQ(Shown()[1][2], shown[0]);
            EXPECT_EQ(Shown()[1][3], shown[1]);
            EXPECT_EQ(testenv::ReadFileBytes(kLog), before);
        }
    }
}

TEST_F(CodeLogDlgTest, WithoutTheFileAnEditChangesOnlyTheList)
{
    UseFixture("mixed.log");
    Show();
    // The file goes away after the rows were loaded. An edit only overwrites a field of an
    // existing record, so it must not bring the file back.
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

    // Answering No has to leave both the file and the seven rows as they were.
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

    // Appending right after the delete shows that the writer does not go on with the deleted file:
    // one record of 44 bytes appears under the same path.
    _uPulseCode value;
    value.code = 17;
    value.value = 12.f;
    ASSERT_TRUE(displays::DecodeLog().Append(value).ok);
    EXPECT_EQ(fs::file_size(kLog), 44u);

    // With no file to delete the question still comes first and the notice follows, so two answers
    // are queued. The notice is the fourth box, after the No, the Yes and this last question.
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

    // The second round shows that the list is filled anew from the file after the first close
    // emptied it.
    for (int showing = 0; showing < 2; ++showing) {
        bool seen = false;
        // RunCommand blocks in the modal loop until the dialog closes, so the checks are put on a
        // zero timer that fires inside that loop. Without the reject() the command would not
        // return.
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
