// The coding-table dialog's saving: to the job file, with the settings and the replay's width,
// and to the probe of the simulated rig, with the read-back.

#include "core/windows/code_set_dlg.h"

#include "code_set_dlg_fixture.h"

using namespace codesetdlgtest;

namespace {

// ---- Saving

TEST_F(CodeSetDlgTest, SavingWhileUnlinkedWritesTheTableKeepsTheSettingsAndReenablesAfterFiveSeconds)
{
    PulseModeRecord record = DefaultPulseModeRecord();
    // Two marker bytes with opposite fates: saving sets byte206 to 0, while unused197 must come
    // through as 0x33.
    record.byte206 = 0x5A;
    record.unused197 = 0x33;
    WriteJob(record);
    Open();
    Control<QSpinBox>("edit1006")->setValue(77);
    // Index 4 of this list is a width of 20, in tenths of a second. The role list below stores its
    // index plus one, so index 1 becomes role 2.
    Control<QComboBox>("combo1000")->setCurrentIndex(4);
    Control<QComboBox>("combo1019")->setCurrentIndex(1);
    platform::ManualTimers clock;
    // The manual clock has to be in place before the press, since the press starts the timer.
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
    // With no replay running, the saved width also goes to the decoder.
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 20);
    const Bytes after = ReadFileBytes(m_job);
    ASSERT_EQ(after.size(), kJobFileSize);
    const auto table = PulseModeRecordBytes(expected);
    // The table takes the first 207 bytes. Everything from offset 207 on must equal what
    // WriteJob() left there, which proves that the save did not touch the settings.
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 207), Bytes(table.begin(), table.end()));
    EXPECT_EQ(Bytes(after.begin() + 207, after.end()), Bytes(m_fileBytes.begin() + 207, m_fileBytes.end()));

    // The button comes back 5 s after the press, by the dialog's timer.
    QPushButton* save = Control<QPushButton>("buttonOk");
    EXPECT_FALSE(save->isEnabled());
    // One millisecond short of the period the button must still be disabled; the next single
    // millisecond fires the timer.
    clock.Advance(CCodeSetDlg::kSaveTimerMs - 1);
    EXPECT_FALSE(save->isEnabled());
    clock.Advance(1);
    EXPECT_TRUE(save->isEnabled());
    // The timer stops itself after firing once.
    EXPECT_FALSE(m_dlg->Timers().IsTimerActive(CCodeSetDlg::kSaveTimer));
}

TEST_F(CodeSetDlgTest, ACodeWithoutANameIsSavedAsItsCodeAndAnEmptiedTabAsZeros)
{
    PulseModeRecord record = DefaultPulseModeRecord();
    // Code 45 has no name, so the cell is empty and the code cannot be recovered from its text.
    // The second entry has a name and shows that its neighbour is unaffected.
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

    // Leaving the tab closes the in-place list with nothing selected; code 45 must survive that as
    // well as the save.
    ClickTab(4);
    // Sequence 5: every row deleted.
    ASSERT_EQ(List()->rowCount(), 1);
    // The click makes row 0 the one that Delete removes.
    ClickCell(0, 0);
    PressKey(Qt::Key_Delete);
    SaveUnlinked();

    const Bytes after = ReadFileBytes(m_job);
    ASSERT_EQ(after.size(), kJobFileSize);
    // A sequence is 16 entries of 2 bytes, code then counts, so sequence n starts at (n - 1) * 32.
    // Sequence 4 starts at 96: its first entry is 45 with counts 4 | (1 << 5) = 36, its second
    // starts at 98, and the unused third at 100 is zero.
    EXPECT_EQ(after[96], 45);
    EXPECT_EQ(after[97], 4 | (1 << 5));
    EXPECT_EQ(after[98], 17);
    EXPECT_EQ(after[100], 0);
    // Sequence 5 fills offsets 128 to 159, and deleting its only row must leave all 32 bytes zero.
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
    // The steps build on each other, starting with both boxes unticked. The byte is 0 for neither
    // box, 2 for the flow switch alone and 1 for both; the gyro without the flow switch never
    // appears.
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
        // Without this the next step would click a disabled button, and its two announced boxes
        // would not come.
        EndSaveTimer();
        EXPECT_EQ(ReadFileBytes(m_job).at(205), step.byte205);
    }
}

TEST_F(CodeSetDlgTest, ValuesTheListsCannotShowAreKeptUnlessTheUserChooses)
{
    PulseModeRecord record = DefaultPulseModeRecord();
    // None of these three values has a place in its control: 12 is not an offered width, 9 is not
    // an offered role, and mode 7 leaves both boxes unticked.
    record.pulseWidth = 12;
    record.roleB = 9;
    record.flowGyroMode = 7;
    WriteJob(record);
    Open();
    // An index of -1 has to mean "leave the stored value alone". Put through the index-plus-one
    // rule for roles, it would overwrite the 9 with 0.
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

    // Only a real choice replaces a kept value: index 2 stores role 3, and the click ticks the
    // flow switch, turning the 7 into 2.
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
    // Removed only after opening, so the load succeeds and the write alone fails.
    fs::remove(m_job);
    SaveUnlinked();
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    EXPECT_NE(m_prompts->Boxes()[0].request.text.find(m_job.string()), std::string::npos)
        << m_prompts->Boxes()[0].request.text;
    EXPECT_EQ(m_prompts->Boxes()[1].request.text, "参数写入探管失败，请正确连接探管！");
    // Saving must not bring a missing job file back.
    EXPECT_FALSE(fs::exists(m_job));
    EXPECT_EQ(m_frame->Job().JobRecord(), DefaultPulseModeRecord());
}

// During a replay the job's table is edited and saved, and the decoder keeps the file's W.
TEST_F(CodeSetDlgTest, DuringAReplayTheJobsTableIsSavedAndTheReplaysWidthStays)
{
    const fs::path wfm = m_dir / "replay.wfm";
    PulseModeRecord header = OtherRecord();
    // The replay's width of 20 differs both from the job file's 15 and from the 7 chosen later, so
    // each check shows which table a value came from.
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
    // The new entry goes in before the clicked row, with code 18, 2 symbols and 1 repeat, and the
    // old entry moves to index 1.
    PressKey(Qt::Key_Insert);
    SaveUnlinked();

    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 20);
    // The replay's own table must not pick up any of the edits made to the job's table.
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
    // The base class comes first because the port is opened on its frame. The port name must be
    // mapped to the simulated rig's path before OpenPort(1) looks for it.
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
        // Destroys the dialog and the frame while the rig is still running, so the user of the
        // line goes before its other end.
        CodeSetDlgTest::TearDown();
        m_rig->Stop();
        platform::Settings().Remove("SerialPorts/COM1");
    }
    // Filters by device and code, so other frames on the line do not disturb the counts. Code 18
    // carries table writes and code 17 read requests.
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
    // The port is open here and only the link flag is missing, so a stray frame could really
    // arrive; the wait gives it time to do so.
    QTest::qWait(300);
    EXPECT_TRUE(m_rig->Received().empty());
}

TEST_F(CodeSetDlgRigTest, SavingWhileLinkedWritesTheProbesTable)
{
    // Sets the flag directly, without going through a connection.
    m_frame->Line().SetLinkFlags(RigLine::kProbeLinked);
    Open();
    Control<QSpinBox>("edit1002")->setValue(5);
    ClickTab(0);
    PressKey(Qt::Key_Insert);  // sequence 1: one toolface entry
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Press("buttonOk");
    // The second box depends on the probe's answers, which arrive after Press() has returned.
    ASSERT_TRUE(WaitFor([&] { return m_prompts->Boxes().size() >= 2; }));
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "参数已保存至电脑！");
    EXPECT_EQ(m_prompts->Boxes()[1].request.text, "脉冲模式已写入探管");

    const auto chunks = ReceivedCode(18);
    // The 207 bytes travel in seven frames, the first of which has 0 as its first payload byte.
    // The comparison with the rig's table below shows that they were put together correctly.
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
    // At least one, so a repeated request does not fail the test. Only the first is compared byte
    // by byte, with 0x11 being code 17.
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x46, 0x11, 0x02, 0x00, 0x00, 0x54}));

    // The list is waited for separately, so the test does not rely on its being refilled before
    // the box appears.
    ASSERT_TRUE(WaitFor([&] { return List()->rowCount() == 2; }));
    EXPECT_EQ(Row(0), (std::vector<QString>{" 0", "GAMMA", "8", "3", QString::fromUtf8("否")}));
    EXPECT_EQ(Cell(1, 1), "RS_RT");
    EXPECT_EQ(Control<QComboBox>("combo1000")->currentText(), QString::fromUtf8("1.0秒"));
    EXPECT_TRUE(Control<QCheckBox>("check1017")->isChecked());
    // Reading back also replaces the frame's record and writes the table to the job file, without
    // a press on the save button.
    EXPECT_EQ(m_frame->Job().JobRecord(), probe);
    const auto table = PulseModeRecordBytes(probe);
    const Bytes after = ReadFileBytes(m_job);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 207), Bytes(table.begin(), table.end()));
}

}  // namespace
