// The replay, the recording copies and the 20-minute save over waveform files, driven through the
// main frame's commands against the simulated rig.

#include "main_frame_road_fixture.h"

namespace {

using namespace roadtest;

class ReplayTest : public RoadTest {
protected:
    void SetUp() override
    {
        SetUpFolder("replay", /*pulseWidth=*/15);
        StartFrame();
    }
    void StartReplay(const fs::path& file)
    {
        m_prompts->ExpectFile(file.string());
        ASSERT_TRUE(Run(cmd::kWaveReplay));
        ASSERT_EQ(m_frame->Line().RunMode(), runmode::kReplay);
        ASSERT_NE(m_frame->Replay().ReplayBar(), nullptr);
    }
    std::vector<uint8_t> JobTableBytes() const
    {
        auto bytes = testenv::ReadFileBytes(m_jobPath);
        bytes.resize(std::min<std::size_t>(bytes.size(), PulseModeRecord::kSize));
        return bytes;
    }
    std::vector<uint8_t> Expected15() const
    {
        const auto b = PulseModeRecordBytes(JobTable(15));
        return {b.begin(), b.end()};
    }
};

TEST_F(ReplayTest, ThreeBlocksRunThreeStepsAndEndOnTheFourthTick)
{
    WriteWaveFixture(m_dir / "three.wfm", JobTable(10), 3);
    StartReplay(m_dir / "three.wfm");
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 10);
    QPointer<CWaveReplayDlg> bar = m_frame->Replay().ReplayBar();
    int steps = 0;
    std::vector<int> positions;
    while (m_frame->Line().RunMode() == runmode::kReplay && steps < 10) {
        m_frame->OnTimer(ReplayControl::kReplayTimer);
        ++steps;
        if (bar)
            positions.push_back(bar->Position());
    }
    EXPECT_EQ(steps, 4);
    ASSERT_GE(positions.size(), 3u);
    EXPECT_EQ(positions[2], 100);
    EXPECT_EQ(m_frame->Replay().ReplayBar(), nullptr);
    EXPECT_EQ(m_frame->Line().RunMode(), runmode::kIdle);
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 15);
}

TEST_F(ReplayTest, DuringAReplayTheJobFileKeepsTheJobsOwnTable)
{
    WriteWaveFixture(m_dir / "w10.wfm", JobTable(10), 50);
    StartReplay(m_dir / "w10.wfm");
    // A File Open of the same job during the replay.
    m_prompts->ExpectFile(m_jobPath.string());
    m_frame->Job().OnFileOpen();
    EXPECT_EQ(m_frame->Job().JobRecord(), JobTable(15));
    // Shutdown writes the job's own table, not the replayed header.
    m_frame->close();
    EXPECT_EQ(JobTableBytes(), Expected15());
    EXPECT_EQ(testenv::ReadFileBytes(m_jobPath).size(), kJobFileSize);
}

TEST_F(ReplayTest, DisconnectDuringAReplayEndsIt)
{
    WriteWaveFixture(m_dir / "long.wfm", JobTable(10), 50);
    StartReplay(m_dir / "long.wfm");
    m_frame->OnTimer(ReplayControl::kReplayTimer);
    ASSERT_TRUE(Run(cmd::kForceConnect));  // flags 3: the connect command now disconnects
    ASSERT_TRUE(Run(cmd::kConnect));
    EXPECT_EQ(m_frame->Line().RunMode(), runmode::kIdle);
    EXPECT_EQ(m_frame->Replay().ReplayBar(), nullptr);
    EXPECT_FALSE(m_frame->Target().IsTimerActive(ReplayControl::kReplayTimer));
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 15);
}

TEST_F(ReplayTest, LastTwentyMinutesKeepTheLastTwelveHundredBlocks)
{
    // The last replay file as acquisition leaves it after 3000 packets.
    WriteWaveFixture("Save/LastReplay.wfm", JobTable(15), 3000);
    // The command is offered during acquisition; its handler is what runs.
    m_prompts->ExpectFile((m_dir / "last20.wfm").string());
    m_frame->Replay().OnSaveLast20Minutes();
    const auto saved = testenv::ReadFileBytes(m_dir / "last20.wfm");
    ASSERT_EQ(saved.size(), wavefile::kHeaderSize + wavefile::kBlockSize * 1200);
    WaveBlock first{}, last{};
    ASSERT_TRUE(ReadWaveBlock(m_dir / "last20.wfm", 0, first));
    ASSERT_TRUE(ReadWaveBlock(m_dir / "last20.wfm", 1199, last));
    EXPECT_EQ(first.packet.pressure[0], 1800.0f);
    EXPECT_EQ(last.packet.pressure[0], 2999.0f);

    // A place that cannot be written: the box says where and why.
    m_prompts->ExpectFile((m_dir / "no-such-folder" / "x.wfm").string());
    m_prompts->ExpectBox([&](const platform::MessageBoxRequest& box) {
        EXPECT_EQ(box.text, "保存失败！\n无法写入 " + (m_dir / "no-such-folder" / "x.wfm").string() + "：文件或文件夹不存在");
        return platform::BoxResult::Ok;
    });
    m_frame->Replay().OnSaveLast20Minutes();
    EXPECT_FALSE(fs::exists(m_dir / "no-such-folder"));
}

TEST_F(ReplayTest, ARecordingIsSavedAsSucceededOnlyWhenTheCopyWasWritten)
{
    // Start: the recording file begins with the job's header; stop: the copy and its box.
    m_frame->Replay().OnRecordWave();
    ASSERT_TRUE(m_frame->Pipeline().Recording());
    m_prompts->ExpectFile((m_dir / "rec.wfm").string());
    m_prompts->ExpectBox([](const platform::MessageBoxRequest& box) {
        EXPECT_EQ(box.text, "保存成功！");
        return platform::BoxResult::Ok;
    });
    m_frame->Replay().OnRecordWave();
    EXPECT_FALSE(m_frame->Pipeline().Recording());
    const auto copy = testenv::ReadFileBytes(m_dir / "rec.wfm");
    ASSERT_EQ(copy.size(), wavefile::kHeaderSize);
    EXPECT_EQ(copy, testenv::ReadFileBytes("Save/autoRecord.wfm"));

    // A copy to a place that cannot be written is reported as failed, leaves nothing there, and
    // the recording goes on: the next command offers the save again, with what was recorded.
    m_frame->Replay().OnRecordWave();
    ASSERT_TRUE(m_frame->Pipeline().Recording());
    {
        std::ofstream recorded("Save/autoRecord.wfm", std::ios::binary | std::ios::app);
        recorded << std::string(wavefile::kBlockSize, '\x11');  // a block acquisition appended
    }
    const auto recording = testenv::ReadFileBytes("Save/autoRecord.wfm");
    m_prompts->ExpectFile((m_dir / "no-such-folder" / "rec.wfm").string());
    m_prompts->ExpectBox([&](const platform::MessageBoxRequest& box) {
        EXPECT_EQ(box.text, "保存失败！\n无法写入 " + (m_dir / "no-such-folder" / "rec.wfm").string() +
                                "：文件或文件夹不存在\n" + wavefile::kStillRecordingText);
        return platform::BoxResult::Ok;
    });
    m_frame->Replay().OnRecordWave();
    EXPECT_TRUE(m_frame->Pipeline().Recording());
    EXPECT_FALSE(fs::exists(m_dir / "no-such-folder"));
    EXPECT_EQ(testenv::ReadFileBytes("Save/autoRecord.wfm"), recording);

    m_prompts->ExpectFile((m_dir / "rec2.wfm").string());
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    m_frame->Replay().OnRecordWave();
    EXPECT_FALSE(m_frame->Pipeline().Recording());
    EXPECT_EQ(testenv::ReadFileBytes(m_dir / "rec2.wfm"), recording);
    EXPECT_EQ(m_prompts->Boxes().back().request.text, "保存成功！");

    // Cancel still ends the recording.
    m_frame->Replay().OnRecordWave();
    m_prompts->ExpectFile(std::nullopt);
    m_frame->Replay().OnRecordWave();
    EXPECT_FALSE(m_frame->Pipeline().Recording());
}

TEST_F(ReplayTest, AJobFileThatCannotBeWrittenIsReportedAndTheJobStays)
{
    // The job's folder taken away: shutdown shows the writer's error, naming the file.
    const fs::path job = m_jobPath;
    m_frame->Job().SetJobPath((m_dir / "jobs-gone" / "job.ini").string());
    std::vector<std::string> boxes;
    m_prompts->ExpectBox([&](const platform::MessageBoxRequest& box) {
        boxes.push_back(box.text);
        return platform::BoxResult::Ok;
    });
    m_frame->Job().SaveJob();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("job.ini"), std::string::npos) << boxes[0];
    EXPECT_EQ(m_frame->Job().JobRecord(), JobTable(15));
    EXPECT_FALSE(fs::exists(m_dir / "jobs-gone"));
    // Back to a writable job, which shutdown then saves.
    m_frame->Job().SetJobPath(job.string());
}

}  // namespace
