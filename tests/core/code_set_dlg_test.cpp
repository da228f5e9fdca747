// The coding-table dialog driven as a user would: opening on the job file's table, and the list
// with its in-place lists, the keys and the context menu.

#include "core/windows/code_set_dlg.h"

#include "code_set_dlg_fixture.h"

using namespace codesetdlgtest;

namespace {

// ---- Opening

TEST_F(CodeSetDlgTest, OpensOnSequenceFourWithTheJobFilesTable)
{
    Open();
    EXPECT_EQ(m_dlg->windowTitle(), QString::fromUtf8("脉冲模式设定"));
    EXPECT_EQ(Tabs()->count(), 6);
    EXPECT_EQ(Tabs()->tabText(5), QString::fromUtf8("序列6"));
    EXPECT_EQ(Tabs()->currentIndex(), 3);
    EXPECT_EQ(List()->model()->headerData(3, Qt::Horizontal).toString(), QString::fromUtf8("重复次数"));
    ASSERT_EQ(List()->rowCount(), 1);
    EXPECT_EQ(Row(0), (std::vector<QString>{" 0", QString::fromUtf8("工具面"), "2", "6", QString::fromUtf8("否")}));
    EXPECT_EQ(List()->columnWidth(0), 45);
    EXPECT_EQ(List()->columnWidth(1), 80);

    // Every control shows the file's record, which is now the frame's.
    EXPECT_EQ(m_frame->Job().JobRecord(), DefaultPulseModeRecord());
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 15);
    EXPECT_EQ(Control<QComboBox>("combo1000")->currentText(), QString::fromUtf8("1.5秒"));
    EXPECT_EQ(Control<QComboBox>("combo1001")->currentText(), "4#");
    EXPECT_EQ(Control<QComboBox>("combo1015")->currentText(), "5#");
    EXPECT_EQ(Control<QComboBox>("combo1016")->currentText(), "6#");
    EXPECT_EQ(Control<QComboBox>("combo1018")->currentText(), "3#");
    EXPECT_EQ(Control<QComboBox>("combo1019")->currentIndex(), -1);  // role E 0: no selection
    EXPECT_EQ(Control<QSpinBox>("edit1002")->value(), 1);
    EXPECT_EQ(Control<QSpinBox>("edit1006")->value(), 40);
    EXPECT_EQ(Control<QSpinBox>("edit1008")->value(), 40);
    EXPECT_EQ(Control<QSpinBox>("edit1010")->value(), 8);
    EXPECT_EQ(Control<QSpinBox>("edit1012")->value(), 1);
    EXPECT_EQ(Control<QSpinBox>("edit1006")->minimum(), 7);
    EXPECT_EQ(Control<QSpinBox>("edit1012")->maximum(), 180);
    EXPECT_FALSE(Control<QCheckBox>("check1014")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>("check1017")->isChecked());
    EXPECT_TRUE(Control<QPushButton>("buttonOk")->isEnabled());

    const fs::path shot = testenv::SaveScreenshot(*m_dlg, "code_set_dlg_sequence4");
    EXPECT_FALSE(shot.empty());
    ClickTab(5);
    const PulseModeRecord defaults = DefaultPulseModeRecord();
    const auto survey = SequenceEntries(defaults, 6);
    ASSERT_EQ(List()->rowCount(), static_cast<int>(survey.size()));
    for (std::size_t i = 0; i < survey.size(); ++i)
        EXPECT_EQ(Cell(static_cast<int>(i), 1).toStdString(), ParamCodeToName(survey[i].code));
    EXPECT_FALSE(testenv::SaveScreenshot(*m_dlg, "code_set_dlg_sequence6").empty());
}

TEST_F(CodeSetDlgTest, AMissingOrShortJobFileKeepsTheTableInMemoryAndSaysWhy)
{
    struct Case {
        const char* name;
        Bytes bytes;  // empty: no file
    };
    const std::vector<Case> cases = {{"missing", {}}, {"short", Bytes(150, 0x11)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_job);
        if (!c.bytes.empty())
            WriteFileBytes(m_job, c.bytes);
        m_frame->Job().SetJobRecord(OtherRecord());
        const std::size_t boxes = m_prompts->Boxes().size();
        m_prompts->ExpectBox(platform::BoxResult::Ok);
        Open();
        ASSERT_EQ(m_prompts->Boxes().size(), boxes + 1);
        EXPECT_NE(m_prompts->Boxes().back().request.text.find(m_job.string()), std::string::npos)
            << m_prompts->Boxes().back().request.text;
        EXPECT_EQ(m_frame->Job().JobRecord(), OtherRecord());
        EXPECT_EQ(Row(0)[1], "GAMMA");
        EXPECT_EQ(Control<QComboBox>("combo1000")->currentText(), QString::fromUtf8("0.7秒"));
        EXPECT_TRUE(Control<QCheckBox>("check1014")->isChecked());
        EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 7);
        // The file is not created or grown by opening.
        EXPECT_EQ(ReadFileBytes(m_job), c.bytes);
        m_dlg->reject();
    }
}

TEST_F(CodeSetDlgTest, SaveIsDisabledDuringPulseAcquisition)
{
    m_frame->Line().SetRunMode(runmode::kPulseAcquisition);
    Open();
    EXPECT_FALSE(Control<QPushButton>("buttonOk")->isEnabled());
    m_dlg->reject();
    m_frame->Line().SetRunMode(runmode::kIdle);
    Open();
    EXPECT_TRUE(Control<QPushButton>("buttonOk")->isEnabled());
}

// ---- Editing the list

TEST_F(CodeSetDlgTest, OneClickOnPrecisionGivesThreeForAnglesAndTwoForEverythingElse)
{
    PulseModeRecord record = DefaultPulseModeRecord();
    record.Sequence(4)[0] = {50, 0};
    record.Sequence(4)[0].SetCounts(8, 1);
    record.Sequence(4)[1] = {16, 0};
    record.Sequence(4)[1].SetCounts(4, 1);
    record.Sequence(4)[2] = {17, 0};
    record.Sequence(4)[2].SetCounts(16, 2);
    WriteJob(record);
    Open();
    ASSERT_EQ(List()->rowCount(), 3);
    ClickCell(0, 2);
    ClickCell(1, 2);
    ClickCell(2, 2);
    EXPECT_EQ(Cell(0, 2), "2");
    EXPECT_EQ(Cell(1, 2), "3");
    EXPECT_EQ(Cell(2, 2), "3");
    // A click on another column changes nothing.
    ClickCell(0, 3);
    EXPECT_EQ(Cell(0, 3), "1");
    // The list reaches the table at the next commit (leaving the tab).
    EXPECT_EQ(Entry(4, 0).SymbolCount(), 8);
    ClickTab(0);
    EXPECT_EQ(Entry(4, 0).SymbolCount(), 2);
    EXPECT_EQ(Entry(4, 1).SymbolCount(), 3);
    EXPECT_EQ(Entry(4, 2).SymbolCount(), 3);
    EXPECT_EQ(Entry(4, 2).RepeatCount(), 2);
}

TEST_F(CodeSetDlgTest, AChoiceInTheInPlaceListReachesTheTableWhenTheTabChanges)
{
    Open();
    DoubleClickCell(0, 1);
    QComboBox* combo = Inplace();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), kOfferedParamCount);
    EXPECT_EQ(combo->currentText(), QString::fromUtf8("工具面"));
    EXPECT_TRUE(List()->visualRect(List()->model()->index(0, 1)).intersects(combo->geometry()));

    combo->setCurrentIndex(combo->findText(QString::fromUtf8("方位")));
    ClickTab(4);
    EXPECT_EQ(Inplace(), nullptr);
    EXPECT_EQ(Entry(4, 0).code, 17);
    EXPECT_EQ(Entry(4, 0).SymbolCount(), 2);
    EXPECT_EQ(Entry(4, 0).RepeatCount(), 6);
    EXPECT_EQ(m_dlg->ShownSequence(), 5);
    // Back on the tab, the row shows the choice; nothing was written to the file.
    ClickTab(3);
    EXPECT_EQ(Cell(0, 1), QString::fromUtf8("方位"));
    EXPECT_EQ(ReadFileBytes(m_job), m_fileBytes);

    // The other columns: symbols from "2 3 4 8 16", repeats 1..7.
    DoubleClickCell(0, 2);
    ASSERT_NE(Inplace(), nullptr);
    EXPECT_EQ(Inplace()->count(), 5);
    EXPECT_EQ(Inplace()->currentText(), "3");  // the double click's first click set it
    Inplace()->setCurrentIndex(Inplace()->findText("16"));
    ClickCell(0, 0);  // a click elsewhere commits
    DoubleClickCell(0, 3);
    ASSERT_NE(Inplace(), nullptr);
    EXPECT_EQ(Inplace()->currentText(), "6");
    Inplace()->setCurrentIndex(2);
    QTest::mouseClick(m_dlg.get(), Qt::LeftButton, {}, QPoint(m_dlg->width() - 3, m_dlg->height() - 3));
    EXPECT_EQ(Inplace(), nullptr);
    EXPECT_EQ(Entry(4, 0).SymbolCount(), 16);
    EXPECT_EQ(Entry(4, 0).RepeatCount(), 3);

    // Columns 0 and 4 do not edit.
    DoubleClickCell(0, 0);
    EXPECT_EQ(Inplace(), nullptr);
    DoubleClickCell(0, 4);
    EXPECT_EQ(Inplace(), nullptr);
}

TEST_F(CodeSetDlgTest, AnInPlaceListClosedWithoutAChoiceLeavesItsCell)
{
    Open();
    for (int column : {1, 2, 3}) {
        SCOPED_TRACE(column);
        const std::vector<QString> before = Row(0);
        DoubleClickCell(0, column);
        const std::vector<QString> shown = Row(0);  // column 2: the click already set "2"
        ASSERT_NE(Inplace(), nullptr);
        Inplace()->setCurrentIndex(-1);
        ClickTab(0);
        ClickTab(3);
        EXPECT_EQ(Row(0), shown);
        EXPECT_EQ(Entry(4, 0).code, 18);
        EXPECT_EQ(Entry(4, 0).SymbolCount(), 2);
        EXPECT_EQ(Entry(4, 0).RepeatCount(), 6);
        EXPECT_EQ(before, shown);
    }
}

TEST_F(CodeSetDlgTest, InsertFillsSixteenRowsAndTheSeventeenthIsRefused)
{
    Open();
    ClickCell(0, 0);
    for (int i = 0; i < 15; ++i)
        PressKey(Qt::Key_Insert);
    ASSERT_EQ(List()->rowCount(), 16);
    // New rows go before the clicked row; every row is numbered again.
    EXPECT_EQ(Row(0), (std::vector<QString>{" 0", QString::fromUtf8("工具面"), "2", "1", QString::fromUtf8("否")}));
    EXPECT_EQ(Row(15), (std::vector<QString>{"15", QString::fromUtf8("工具面"), "2", "6", QString::fromUtf8("否")}));

    PressKey(Qt::Key_Insert);
    EXPECT_EQ(List()->rowCount(), 16);
    RightClickCell(3, 1);
    TriggerMenu("actionAddParam");
    EXPECT_EQ(List()->rowCount(), 16);

    ClickTab(0);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(Entry(4, i).code, 18);
        EXPECT_EQ(Entry(4, i).counts, 2 | (1 << 5)) << i;
    }
    EXPECT_EQ(Entry(4, 15).counts, 2 | (6 << 5));
}

TEST_F(CodeSetDlgTest, TheContextMenuAndDeleteEditTheRowsTheyPointAt)
{
    Open();
    // Insert with no clicked row appends.
    PressKey(Qt::Key_Insert);
    ASSERT_EQ(List()->rowCount(), 2);
    EXPECT_EQ(Cell(1, 3), "1");

    // "添加新参数" on a row inserts before it; below the rows it appends.
    RightClickCell(1, 2);
    TriggerMenu("actionAddParam");
    ASSERT_EQ(List()->rowCount(), 3);
    EXPECT_EQ(Cell(2, 0), " 2");

    // "编辑" opens the in-place list on the right-clicked cell; a right click drops an open one
    // without taking its choice.
    RightClickCell(0, 3);
    TriggerMenu("actionEditCell");
    ASSERT_NE(Inplace(), nullptr);
    Inplace()->setCurrentIndex(0);
    RightClickCell(0, 3);
    EXPECT_EQ(Inplace(), nullptr);
    EXPECT_EQ(Cell(0, 3), "6");
    TriggerMenu("actionEditCell");
    ASSERT_NE(Inplace(), nullptr);
    Inplace()->setCurrentIndex(0);
    ClickCell(2, 0);
    EXPECT_EQ(Cell(0, 3), "1");

    // "删除该参数" and Delete.
    RightClickCell(0, 1);
    TriggerMenu("actionDeleteParam");
    ASSERT_EQ(List()->rowCount(), 2);
    EXPECT_EQ(Cell(1, 0), " 1");
    ClickCell(0, 0);
    PressKey(Qt::Key_Delete);
    ASSERT_EQ(List()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), " 0");
    PressKey(Qt::Key_Delete);
    EXPECT_EQ(List()->rowCount(), 0);
    PressKey(Qt::Key_Delete);  // nothing left: nothing happens
    EXPECT_EQ(List()->rowCount(), 0);
}

}  // namespace
