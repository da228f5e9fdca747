// The coding-table dialog driven as a user would: the list and its in-place lists, the keys and
// the context menu, the settings, saving to the job file and to the probe of the simulated rig,
// and the read-back.

#include "core/windows/code_set_dlg.h"
#include "qt_wait.h"

#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/survey/job_file.h"
#include "core/survey/parameter_codes.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/telemetry/wave_file.h"
#include "platform/settings.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include "program_fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testenv::ReadFileBytes;
using testenv::WriteFileBytes;

using testenv::WaitFor;

CorrectionSettings FileSettings()
{
    CorrectionSettings settings;
    settings.imo = 2.25f;
    settings.dao = -1.5f;
    settings.pumpThreshold = 3210;
    settings.settleTime = 9;
    return settings;
}

// A table that differs from the job file's in every field the dialog shows.
PulseModeRecord OtherRecord()
{
    PulseModeRecord record = DefaultPulseModeRecord();
    record.Sequence(4)[0] = CodingEntry{50, 0};
    record.Sequence(4)[0].SetCounts(8, 2);
    record.pulseWidth = 7;
    record.roleA = 1;
    record.countA = 9;
    record.pumpOnWait = 100;
    record.flowGyroMode = 2;
    return record;
}

class CodeSetDlgTest : public testenv::ProgramFontsTest {
protected:
    void SetUp() override
    {
        WriteJob(DefaultPulseModeRecord());
        m_frame = std::make_unique<CMainFrame>();
        m_frame->Job().SetJobPath(m_job.string());
        // The table in memory differs from the file's, so a missing reload shows.
        m_frame->Job().SetJobRecord(OtherRecord());
        m_dlg = std::make_unique<CCodeSetDlg>(*m_frame);
    }

    void TearDown() override
    {
        m_dlg.reset();
        m_frame.reset();
    }

    void WriteJob(const PulseModeRecord& record)
    {
        ASSERT_TRUE(WriteJobFile(m_job, record, FileSettings()));
        m_fileBytes = ReadFileBytes(m_job);
    }

    void Open()
    {
        m_dlg->OnInitDialog();
        m_dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }

    template <typename T>
    T* Control(const char* name) const
    {
        T* control = m_dlg->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QTableWidget* List() const { return Control<QTableWidget>("list1026"); }
    QTabBar* Tabs() const { return Control<QTabBar>("tab1028"); }

    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* item = List()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    std::vector<QString> Row(int row) const
    {
        std::vector<QString> texts;
        for (int c = 0; c < 5; ++c)
            texts.push_back(Cell(row, c));
        return texts;
    }
    QPoint CellCentre(int row, int column) const
    {
        return List()->visualRect(List()->model()->index(row, column)).center();
    }
    void ClickCell(int row, int column)
    {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
    }
    // What the window system delivers for a double click: press, release, double click, release.
    void DoubleClickCell(int row, int column)
    {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
        QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
    }
    void RightClickCell(int row, int column)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, CellCentre(row, column),
                                List()->viewport()->mapToGlobal(CellCentre(row, column)));
        QApplication::sendEvent(List()->viewport(), &event);
    }
    void ClickTab(int index) { QTest::mouseClick(Tabs(), Qt::LeftButton, {}, Tabs()->tabRect(index).center()); }
    void PressKey(Qt::Key key) { QTest::keyClick(List(), key); }
    void Press(const char* name) { QTest::mouseClick(Control<QPushButton>(name), Qt::LeftButton); }
    void TriggerMenu(const char* actionName)
    {
        QMenu* menu = m_dlg->SequenceMenu();
        ASSERT_TRUE(menu->isVisible());
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(actionName));
        ASSERT_NE(action, nullptr) << actionName;
        menu->hide();
        action->trigger();
    }
    // The open in-place list, found the way a user sees it: over the cell, visible.
    QComboBox* Inplace() const
    {
        auto* combo = List()->findChild<QComboBox*>(QStringLiteral("7778"));
        return combo && combo->isVisible() ? combo : nullptr;
    }
    // Saving with the probe unlinked: the two boxes are expected.
    void SaveUnlinked()
    {
        m_prompts->ExpectBox(platform::BoxResult::Ok);
        m_prompts->ExpectBox(platform::BoxResult::Ok);
        Press("buttonOk");
    }
    void EndSaveTimer() { m_dlg->OnTimer(CCodeSetDlg::kSaveTimer); }

    const CodingEntry& Entry(int sequence, int i) const
    {
        return m_frame->Job().JobRecord().Sequence(sequence)[static_cast<std::size_t>(i)];
    }

    fs::path m_dir = testenv::FreshDir("code_set_dlg");
    fs::path m_job = m_dir / "job.ini";
    Bytes m_fileBytes;
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CCodeSetDlg> m_dlg;
};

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

// ---- Saving

TEST_F(CodeSetDlgTest, SavingWhileUnlinkedWritesTheTableKeepsTheSettingsAndReenablesAfterFiveSeconds)
{
    PulseModeRecord record = DefaultPulseModeRecord();
    record.byte206 = 0x5A;
    record.unused197 = 0x33;
    WriteJob(record);
    Open();
    Control<QSpinBox>("edit1006")->setValue(77);
    Control<QComboBox>("combo1000")->setCurrentIndex(4);
    Control<QComboBox>("combo1019")->setCurrentIndex(1);
    platform::ManualTimers clock;
    m_dlg->Timers().UseTimers(&clock);

    SaveUnlinked();
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "参数已保存至电脑！");
    EXPECT_EQ(m_prompts->Boxes()[1].request.text, "参数写入探管失败，请正确连接探管！");

    PulseModeRecord expected = record;
    expected.byte206 = 0;
    expected.pumpOnWait = 77;
    expected.pulseWidth = 20;
    expected.roleE = 2;
    EXPECT_EQ(m_frame->Job().JobRecord(), expected);
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 20);
    const Bytes after = ReadFileBytes(m_job);
    ASSERT_EQ(after.size(), kJobFileSize);
    const auto table = PulseModeRecordBytes(expected);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 207), Bytes(table.begin(), table.end()));
    EXPECT_EQ(Bytes(after.begin() + 207, after.end()), Bytes(m_fileBytes.begin() + 207, m_fileBytes.end()));

    // The button comes back 5 s after the press, by the dialog's timer.
    QPushButton* save = Control<QPushButton>("buttonOk");
    EXPECT_FALSE(save->isEnabled());
    clock.Advance(CCodeSetDlg::kSaveTimerMs - 1);
    EXPECT_FALSE(save->isEnabled());
    clock.Advance(1);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(m_dlg->Timers().IsTimerActive(CCodeSetDlg::kSaveTimer));
}

TEST_F(CodeSetDlgTest, ACodeWithoutANameIsSavedAsItsCodeAndAnEmptiedTabAsZeros)
{
    PulseModeRecord record = DefaultPulseModeRecord();
    record.Sequence(4)[0] = {45, 0};
    record.Sequence(4)[0].SetCounts(4, 1);
    record.Sequence(4)[1] = {17, 0};
    record.Sequence(4)[1].SetCounts(3, 1);
    WriteJob(record);
    Open();
    ASSERT_EQ(List()->rowCount(), 2);
    EXPECT_EQ(Cell(0, 1), "");
    // Its in-place list offers no selection for the empty name.
    DoubleClickCell(0, 1);
    ASSERT_NE(Inplace(), nullptr);
    EXPECT_EQ(Inplace()->currentIndex(), -1);

    ClickTab(4);
    // Sequence 5: every row deleted.
    ASSERT_EQ(List()->rowCount(), 1);
    ClickCell(0, 0);
    PressKey(Qt::Key_Delete);
    SaveUnlinked();

    const Bytes after = ReadFileBytes(m_job);
    ASSERT_EQ(after.size(), kJobFileSize);
    EXPECT_EQ(after[96], 45);
    EXPECT_EQ(after[97], 4 | (1 << 5));
    EXPECT_EQ(after[98], 17);
    EXPECT_EQ(after[100], 0);
    EXPECT_EQ(Bytes(after.begin() + 128, after.begin() + 160), Bytes(32, 0));
    // The other sequences are as they were.
    const auto original = PulseModeRecordBytes(record);
    EXPECT_EQ(Bytes(after.begin() + 160, after.begin() + 192), Bytes(original.begin() + 160, original.begin() + 192));
}

TEST_F(CodeSetDlgTest, TheGyroNeedsTheFlowSwitchAndByte205FollowsTheBoxes)
{
    Open();
    auto* flow = Control<QCheckBox>("check1014");
    auto* gyro = Control<QCheckBox>("check1017");
    struct Step {
        QCheckBox* click;
        bool flowAfter;
        bool gyroAfter;
        uint8_t byte205;
    };
    const Step steps[] = {
        {gyro, true, true, 1},     // the gyro ticks the flow switch
        {flow, false, false, 0},   // unticking the flow switch unticks the gyro
        {flow, true, false, 2},
        {gyro, true, true, 1},
        {gyro, true, false, 2},    // the gyro alone goes off
    };
    for (const Step& step : steps) {
        QTest::mouseClick(step.click, Qt::LeftButton);
        EXPECT_EQ(flow->isChecked(), step.flowAfter);
        EXPECT_EQ(gyro->isChecked(), step.gyroAfter);
        SaveUnlinked();
        EndSaveTimer();
        EXPECT_EQ(ReadFileBytes(m_job).at(205), step.byte205);
    }
}

TEST_F(CodeSetDlgTest, ValuesTheListsCannotShowAreKeptUnlessTheUserChooses)
{
    PulseModeRecord record = DefaultPulseModeRecord();
    record.pulseWidth = 12;
    record.roleB = 9;
    record.flowGyroMode = 7;
    WriteJob(record);
    Open();
    EXPECT_EQ(Control<QComboBox>("combo1000")->currentIndex(), -1);
    EXPECT_EQ(Control<QComboBox>("combo1015")->currentIndex(), -1);
    EXPECT_FALSE(Control<QCheckBox>("check1014")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>("check1017")->isChecked());
    SaveUnlinked();
    EndSaveTimer();
    Bytes after = ReadFileBytes(m_job);
    EXPECT_EQ(after.at(200), 12);
    EXPECT_EQ(after.at(193), 9);
    EXPECT_EQ(after.at(205), 7);

    Control<QComboBox>("combo1015")->setCurrentIndex(2);
    QTest::mouseClick(Control<QCheckBox>("check1014"), Qt::LeftButton);
    SaveUnlinked();
    after = ReadFileBytes(m_job);
    EXPECT_EQ(after.at(193), 3);
    EXPECT_EQ(after.at(205), 2);
}

TEST_F(CodeSetDlgTest, AFailedJobFileWriteIsReportedAndTheProbeStepStillRuns)
{
    Open();
    fs::remove(m_job);
    SaveUnlinked();
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    EXPECT_NE(m_prompts->Boxes()[0].request.text.find(m_job.string()), std::string::npos)
        << m_prompts->Boxes()[0].request.text;
    EXPECT_EQ(m_prompts->Boxes()[1].request.text, "参数写入探管失败，请正确连接探管！");
    EXPECT_FALSE(fs::exists(m_job));
    EXPECT_EQ(m_frame->Job().JobRecord(), DefaultPulseModeRecord());
}

// During a replay the job's table is edited and saved, and the decoder keeps the file's W.
TEST_F(CodeSetDlgTest, DuringAReplayTheJobsTableIsSavedAndTheReplaysWidthStays)
{
    const fs::path wfm = m_dir / "replay.wfm";
    PulseModeRecord header = OtherRecord();
    header.pulseWidth = 20;
    ASSERT_TRUE(CreateWaveFile(wfm, header).ok());
    m_frame->Job().SetJobRecord(DefaultPulseModeRecord());
    ASSERT_TRUE(m_frame->Pipeline().StartReplay(wfm).ok());
    ASSERT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 20);

    Open();
    ASSERT_EQ(List()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 1), QString::fromUtf8("工具面"));  // the job's table, not the replay's
    Control<QComboBox>("combo1000")->setCurrentIndex(1);
    ClickCell(0, 0);
    PressKey(Qt::Key_Insert);
    SaveUnlinked();

    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 20);
    EXPECT_EQ(m_frame->Pipeline().ActiveTable(), header);
    PulseModeRecord expected = DefaultPulseModeRecord();
    expected.pulseWidth = 7;
    expected.Sequence(4)[1] = expected.Sequence(4)[0];
    expected.Sequence(4)[0] = {18, 0};
    expected.Sequence(4)[0].SetCounts(2, 1);
    EXPECT_EQ(m_frame->Job().JobRecord(), expected);
    const auto table = PulseModeRecordBytes(expected);
    const Bytes after = ReadFileBytes(m_job);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 207), Bytes(table.begin(), table.end()));
    m_frame->Pipeline().StopReplay();
}

// ---- With the probe on the simulated rig

class CodeSetDlgRigTest : public CodeSetDlgTest {
protected:
    void SetUp() override
    {
        CodeSetDlgTest::SetUp();
        m_rig = std::make_unique<sim::PtyRig>();
        m_rig->Start();
        platform::Settings().SetValue("SerialPorts/COM1", m_rig->SlavePath());
        ASSERT_TRUE(m_frame->Line().OpenPort(1));
    }
    void TearDown() override
    {
        CodeSetDlgTest::TearDown();
        m_rig->Stop();
        platform::Settings().Remove("SerialPorts/COM1");
    }
    std::vector<sim::ReceivedFrame> ReceivedCode(uint8_t code)
    {
        std::vector<sim::ReceivedFrame> out;
        for (auto& f : m_rig->Received())
            if (f.device == sim::Device::Probe && f.code == code)
                out.push_back(f);
        return out;
    }

    std::unique_ptr<sim::PtyRig> m_rig;
};

TEST_F(CodeSetDlgRigTest, UnlinkedSavingSendsNothing)
{
    Open();
    SaveUnlinked();
    QTest::qWait(300);
    EXPECT_TRUE(m_rig->Received().empty());
}

TEST_F(CodeSetDlgRigTest, SavingWhileLinkedWritesTheProbesTable)
{
    m_frame->Line().SetLinkFlags(RigLine::kProbeLinked);
    Open();
    Control<QSpinBox>("edit1002")->setValue(5);
    ClickTab(0);
    PressKey(Qt::Key_Insert);  // sequence 1: one toolface entry
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Press("buttonOk");
    ASSERT_TRUE(WaitFor([&] { return m_prompts->Boxes().size() >= 2; }));
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "参数已保存至电脑！");
    EXPECT_EQ(m_prompts->Boxes()[1].request.text, "脉冲模式已写入探管");

    const auto chunks = ReceivedCode(18);
    ASSERT_EQ(chunks.size(), 7u);
    EXPECT_EQ(chunks[0].payload[0], 0);
    PulseModeRecord expected = DefaultPulseModeRecord();
    expected.countA = 5;
    expected.Sequence(1)[0] = {18, 0};
    expected.Sequence(1)[0].SetCounts(2, 1);
    EXPECT_EQ(m_frame->Job().JobRecord(), expected);
    EXPECT_EQ(m_rig->With([](sim::RigSim& s) { return s.ProbeTable(); }), expected);
}

TEST_F(CodeSetDlgRigTest, ReadingBackShowsTheProbesTable)
{
    PulseModeRecord probe = DefaultPulseModeRecord();
    probe.Sequence(4)[0] = {50, 0};
    probe.Sequence(4)[0].SetCounts(8, 3);
    probe.Sequence(4)[1] = {213, 0};
    probe.Sequence(4)[1].SetCounts(4, 1);
    probe.pulseWidth = 10;
    probe.flowGyroMode = 1;
    m_rig->With([&](sim::RigSim& s) { s.SetProbeTable(probe); });
    Open();

    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Press("button1029");
    ASSERT_TRUE(WaitFor([&] { return m_prompts->Boxes().size() >= 1; }));
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "脉冲模式读取成功");
    const auto requests = ReceivedCode(17);
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x46, 0x11, 0x02, 0x00, 0x00, 0x54}));

    ASSERT_TRUE(WaitFor([&] { return List()->rowCount() == 2; }));
    EXPECT_EQ(Row(0), (std::vector<QString>{" 0", "GAMMA", "8", "3", QString::fromUtf8("否")}));
    EXPECT_EQ(Cell(1, 1), "RS_RT");
    EXPECT_EQ(Control<QComboBox>("combo1000")->currentText(), QString::fromUtf8("1.0秒"));
    EXPECT_TRUE(Control<QCheckBox>("check1017")->isChecked());
    EXPECT_EQ(m_frame->Job().JobRecord(), probe);
    const auto table = PulseModeRecordBytes(probe);
    const Bytes after = ReadFileBytes(m_job);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 207), Bytes(table.begin(), table.end()));
}

}  // namespace
