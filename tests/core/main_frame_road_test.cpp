// The main frame's run modes and the receive road against the simulated rig on a pseudo-terminal,
// driven through the frame's commands as the menu and the toolbar run them; then the replay, the
// recording copies and the 20-minute save over waveform files.

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/replay_control.h"
#include "core/frame/rig_line.h"
#include "core/survey/correction_settings.h"
#include "core/survey/job_file.h"
#include "core/survey/pulse_mode_record.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/telemetry/pulse_code.h"
#include "core/telemetry/wave_file.h"
#include "core/windows/wave_replay_dlg.h"
#include "core/windows/wave_set_dlg.h"
#include "core/windows/wave_view.h"
#include "platform/message_target.h"
#include "platform/prompts.h"
#include "platform/settings.h"
#include "qt_wait.h"
#include "scripted_prompts.h"
#include "shared/message_ids.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testenv::WaitFor;

using Bytes = std::vector<uint8_t>;
const Bytes kAcquisitionStart{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x02, 0x00, 0xE2};
const Bytes kAcquisitionStop{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x02, 0x01, 0x00, 0xE3};
const Bytes kPulseTestStop{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x01, 0x01, 0x00, 0xE0};
const Bytes kRealtimePoll{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x46, 0x19, 0x00, 0x5E};
const QString kBothLinked = QStringLiteral("探管-已连接  司显-已连接 ");

PulseModeRecord JobTable(int pulseWidth)
{
    PulseModeRecord record = DefaultPulseModeRecord();
    record.pulseWidth = static_cast<uint8_t>(pulseWidth);
    return record;
}

// A waveform file: the header, then `blocks` blocks whose first pressure is the block's index.
void WriteWaveFixture(const fs::path& path, const PulseModeRecord& header, std::size_t blocks)
{
    const auto head = PulseModeRecordBytes(header);
    std::vector<uint8_t> bytes(head.begin(), head.end());
    for (std::size_t i = 0; i < blocks; ++i) {
        WaveBlock block{};
        block.packet.pressure.fill(10.0f);
        block.packet.pressure[0] = static_cast<float>(i);
        uint8_t out[WaveBlock::kSize];
        block.Write(out);
        bytes.insert(bytes.end(), out, out + WaveBlock::kSize);
    }
    testenv::WriteFileBytes(path, bytes);
}

// A working folder with a job (W 10 unless told) that the start-up resumes, the rig (when
// wanted) as COM1, scripted prompts and the frame after its start-up.
class RoadTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_frame) {
            m_frame->close();
            m_frame.reset();
        }
        if (m_rig)
            m_rig->Stop();
        platform::Settings().Remove("SerialPorts/COM1");
        m_cwd.reset();
    }

    void SetUpFolder(const std::string& name, int pulseWidth = 10)
    {
        m_dir = testenv::FreshDir(name);
        fs::create_directory(m_dir / "Save");
        m_jobPath = m_dir / "job.ini";
        m_cwd = std::make_unique<testenv::ScopedCurrentDir>(m_dir);
        ASSERT_TRUE(WriteJobFile(m_jobPath, JobTable(pulseWidth), CorrectionSettings{}));
        ASSERT_TRUE(WritePathDat(m_jobPath.string()));
    }

    void StartRig(const sim::RigOptions& options)
    {
        m_rig = std::make_unique<sim::PtyRig>(options);
        m_rig->Start();
        platform::Settings().SetValue("SerialPorts/COM1", m_rig->SlavePath());
    }

    // The frame shown and its start-up answered "是"; the port opened when a rig is there.
    void StartFrame()
    {
        if (!m_rig)
            platform::Settings().SetValue("SerialPorts/COM1", (m_dir / "no-such-line").string());
        m_prompts->ExpectBox(platform::BoxResult::Yes);
        m_list.MapMessage(messages::WM_DECODED_RECORD, [this](const _uPulseCode& record, const platform::Message&) {
            m_decoded.push_back(record);
            return intptr_t{0};
        });
        m_frame = std::make_unique<CMainFrame>();
        FrameShell::DisplayPanes panes;
        panes.dataListTarget = &m_list;
        panes.setDisplayMode = [this](int mode) { m_displayModes.push_back(mode); };
        m_frame->Shell().SetDisplayPanes(panes);
        m_frame->resize(1024, 768);
        m_frame->show();
        ASSERT_TRUE(WaitFor([&] { return m_frame->Job().StartupDone(); }, 10000));
        ASSERT_EQ(m_frame->Job().JobPath(), m_jobPath.string());
        if (m_rig) {
            ASSERT_EQ(m_frame->Line().Port().GetPortNumber(), 1);
        }
    }

    bool Run(int commandId)
    {
        m_frame->Shell().UpdateCommandStates();
        return m_frame->Shell().RunCommand(commandId);
    }

    void Connect()
    {
        ASSERT_TRUE(Run(cmd::kConnect));
        ASSERT_TRUE(WaitFor([&] { return m_frame->Line().LinkFlags() == 7; }, 10000)) << int(m_frame->Line().LinkFlags());
        m_frame->Shell().UpdateCommandStates();
    }

    // Frames the rig took from the line since `from`.
    std::vector<Bytes> LineSince(std::size_t from)
    {
        std::vector<Bytes> out;
        const auto received = m_rig->Received();
        for (std::size_t i = from; i < received.size(); ++i)
            out.push_back(received[i].bytes);
        return out;
    }
    std::size_t LineCount() { return m_rig->Received().size(); }
    std::size_t BoxProbeCommands()
    {
        std::size_t n = 0;
        for (const auto& f : m_rig->Received())
            n += f.device == sim::Device::Box || f.device == sim::Device::Probe ? 1 : 0;
        return n;
    }
    bool LineGets(std::size_t from, const Bytes& frame, int timeoutMs = 3000)
    {
        return WaitFor(
            [&] {
                for (const Bytes& b : LineSince(from))
                    if (b == frame)
                        return true;
                return false;
            },
            timeoutMs);
    }

    fs::path m_dir;
    fs::path m_jobPath;
    std::unique_ptr<testenv::ScopedCurrentDir> m_cwd;
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<sim::PtyRig> m_rig;
    platform::MessageTarget m_list;
    std::vector<_uPulseCode> m_decoded;
    std::vector<int> m_displayModes;
    std::unique_ptr<CMainFrame> m_frame;
};

// ---- Run modes on the line

TEST_F(RoadTest, ConnectLinksEveryDeviceAndAcquisitionStartsAndStopsOnTheLine)
{
    SetUpFolder("road-modes");
    StartRig({});
    StartFrame();

    Connect();
    EXPECT_EQ(m_frame->Shell().PaneText(pane::kLink), kBothLinked);
    EXPECT_TRUE(m_frame->Shell().Action(cmd::kConnect)->isChecked());

    std::size_t from = LineCount();
    ASSERT_TRUE(Run(cmd::kPulseAcquisition));
    EXPECT_TRUE(LineGets(from, kAcquisitionStart));
    EXPECT_EQ(m_frame->Line().RunMode(), runmode::kPulseAcquisition);
    m_frame->Shell().UpdateCommandStates();
    QAction* acquisition = m_frame->Shell().Action(cmd::kPulseAcquisition);
    EXPECT_TRUE(acquisition->isChecked());
    EXPECT_TRUE(acquisition->text().startsWith(QStringLiteral("停止脉冲采样")));
    // The other modes and the replay wait while it runs.
    for (int other : {cmd::kRealtimeTest, cmd::kProbePulseTest, cmd::kWaveReplay})
        EXPECT_FALSE(m_frame->Shell().Action(other)->isEnabled()) << other;

    from = LineCount();
    ASSERT_TRUE(Run(cmd::kPulseAcquisition));
    EXPECT_TRUE(LineGets(from, kAcquisitionStop));
    EXPECT_EQ(m_frame->Line().RunMode(), runmode::kIdle);
    m_frame->Shell().UpdateCommandStates();
    EXPECT_FALSE(acquisition->isChecked());
    EXPECT_TRUE(acquisition->text().startsWith(QStringLiteral("脉冲采样")));
}

TEST_F(RoadTest, RealtimeTestPollsTheProbeOnceASecondOnTheSurveyList)
{
    SetUpFolder("road-realtime");
    StartRig({});
    StartFrame();
    Connect();

    platform::ManualTimers clock;
    m_frame->Target().UseTimers(&clock);
    const std::size_t from = LineCount();
    auto polls = [&](std::size_t since) {
        std::size_t n = 0;
        for (const Bytes& b : LineSince(since))
            n += b == kRealtimePoll ? 1 : 0;
        return n;
    };
    m_displayModes.clear();
    ASSERT_TRUE(Run(cmd::kRealtimeTest));
    EXPECT_EQ(m_frame->Line().RunMode(), runmode::kRealtimeTest);
    ASSERT_EQ(m_displayModes, std::vector<int>{1});
    for (std::size_t n = 1; n <= 3; ++n) {
        clock.Advance(999);
        testenv::Pump(std::chrono::milliseconds(20));
        EXPECT_EQ(polls(from), n - 1);
        clock.Advance(1);
        ASSERT_TRUE(WaitFor([&] { return polls(from) == n; })) << n;
    }

    // Stopped: no more polls, and the list stays on its survey list.
    ASSERT_TRUE(Run(cmd::kRealtimeTest));
    EXPECT_EQ(m_frame->Line().RunMode(), runmode::kIdle);
    EXPECT_EQ(m_displayModes.back(), 1);
    const std::size_t after = LineCount();
    clock.Advance(5000);
    testenv::Pump(std::chrono::milliseconds(200));
    EXPECT_EQ(polls(after), 0u);
}

TEST_F(RoadTest, DisconnectStopsWhatTheModeRunsThenClearsTheLinkAndTheMode)
{
    SetUpFolder("road-disconnect");
    StartRig({});
    StartFrame();

    struct Case {
        int command;
        int mode;
        std::optional<Bytes> stop;  // none: mode 1 only stops its timer
    };
    const Case cases[] = {
        {cmd::kRealtimeTest, runmode::kRealtimeTest, std::nullopt},
        {cmd::kProbePulseTest, runmode::kProbePulseTest, kPulseTestStop},
        {cmd::kPulseAcquisition, runmode::kPulseAcquisition, kAcquisitionStop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Connect();
        ASSERT_TRUE(Run(c.command));
        ASSERT_EQ(m_frame->Line().RunMode(), c.mode);
        QTest::qWait(300);
        const std::size_t boxProbeBefore = BoxProbeCommands();
        ASSERT_TRUE(Run(cmd::kConnect));  // checked: disconnect
        EXPECT_EQ(m_frame->Line().LinkFlags(), 0);
        EXPECT_EQ(m_frame->Line().RunMode(), runmode::kIdle);
        // Commands to the box and the probe after the disconnect: the mode's stop and nothing
        // else (the display may still get the last packets' frames).
        auto sentSince = [&] {
            std::vector<Bytes> sent;
            for (const auto& f : m_rig->Received())
                if (f.device == sim::Device::Box || f.device == sim::Device::Probe)
                    sent.push_back(f.bytes);
            sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(std::min(sent.size(), boxProbeBefore)));
            return sent;
        };
        if (c.stop) {
            ASSERT_TRUE(WaitFor([&] { return !sentSince().empty(); }));
        }
        testenv::Pump(std::chrono::milliseconds(1500));
        const std::vector<Bytes> sent = sentSince();
        if (c.stop) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], *c.stop);
        } else {
            EXPECT_TRUE(sent.empty()) << sent.size();
        }
        m_frame->Shell().UpdateCommandStates();
        EXPECT_EQ(m_frame->Shell().PaneText(pane::kLink), QString());
    }
}

TEST_F(RoadTest, ForceConnectClearsTheBoxOnlyLinkThenSetsProbeAndDisplay)
{
    SetUpFolder("road-force");
    sim::RigOptions options;
    options.silent[static_cast<std::size_t>(sim::Device::Probe)] = true;
    options.silent[static_cast<std::size_t>(sim::Device::Display)] = true;
    StartRig(options);
    StartFrame();

    ASSERT_TRUE(Run(cmd::kConnect));
    ASSERT_TRUE(WaitFor([&] { return m_frame->Line().LinkFlags() == 4; }, 10000)) << int(m_frame->Line().LinkFlags());
    m_frame->Shell().UpdateCommandStates();
    EXPECT_EQ(m_frame->Shell().PaneText(pane::kLink), QStringLiteral("探管-未连接  司显-未连接 "));
    for (int disabled : {cmd::kPulseAcquisition, cmd::kRealtimeTest, cmd::kProbePulseTest, cmd::kFileNew, cmd::kFileOpen})
        EXPECT_FALSE(m_frame->Shell().Action(disabled)->isEnabled()) << disabled;

    const std::size_t from = LineCount();
    ASSERT_TRUE(Run(cmd::kForceConnect));
    EXPECT_EQ(m_frame->Line().LinkFlags(), 0);
    ASSERT_TRUE(Run(cmd::kForceConnect));
    EXPECT_EQ(m_frame->Line().LinkFlags(), 3);
    QTest::qWait(300);
    EXPECT_TRUE(LineSince(from).empty());
    // Acquisition without any device having answered.
    ASSERT_TRUE(Run(cmd::kPulseAcquisition));
    EXPECT_EQ(m_frame->Line().RunMode(), runmode::kPulseAcquisition);
}

// ---- The road end to end

class PacketCounter {
public:
    // Registered after the frame's own route: runs once the frame has handled the packet.
    PacketCounter(CMainFrame& frame, std::function<void(std::size_t)> after = {}) : m_after(std::move(after))
    {
        frame.Line().AddRoute(DeviceKind::Box, boxreply::kSamples, [this](const DeviceFrame&) {
            ++m_count;
            if (m_after)
                m_after(m_count);
            return true;
        });
    }
    std::size_t Count() const { return m_count; }

private:
    std::size_t m_count = 0;
    std::function<void(std::size_t)> m_after;
};

std::size_t DisplayFrames(sim::PtyRig& rig, uint8_t code, std::optional<uint8_t> payloadByte = {}, std::size_t at = 0)
{
    std::size_t n = 0;
    for (const auto& f : rig.Received())
        if (f.device == sim::Device::Display && f.code == code &&
            (!payloadByte || (f.payload.size() > at && f.payload[at] == *payloadByte)))
            ++n;
    return n;
}

// The survey from the rig, acquired straight after start-up: listed in order with its flag, a wave
// file block, a view block and display frames for every packet taken while acquiring.
TEST_F(RoadTest, SurveyFromTheRigReachesTheListTheWaveFileTheViewAndTheDisplay)
{
    SetUpFolder("road-survey");
    sim::RigOptions options;
    options.speed = 8.0;
    options.pulseWidth = 10;  // the job's width; the probe's own table says 15
    std::string error;
    ASSERT_TRUE(sim::ParseScenario("base 10\npause 10\nseq 6 90 180 g:45 60 50 24 1 0.5\npause 600\n", options.scenario, &error))
        << error;
    StartRig(options);
    StartFrame();
    ASSERT_EQ(testenv::ReadFileBytes("Save/LastReplay.wfm").size(), wavefile::kHeaderSize);
    Connect();

    // Packets taken while acquiring; a few more may come in after the stop.
    std::size_t acquired = 0;
    PacketCounter packets(*m_frame, [&](std::size_t) {
        if (m_frame->Line().RunMode() == runmode::kPulseAcquisition)
            ++acquired;
    });
    ASSERT_TRUE(Run(cmd::kPulseAcquisition));
    ASSERT_TRUE(WaitFor([&] { return m_decoded.size() >= 2; }, 60000))
        << packets.Count() << " packets, " << m_decoded.size() << " values, sync pane "
        << m_frame->Shell().PaneText(pane::kSync).toStdString() << ", count pane " << m_frame->Shell().PaneText(pane::kCount).toStdString();
    // Ten floats a packet into the view's ring of 256 blocks. Read now: the stop command resets
    // the decoder, and with it the view.
    EXPECT_EQ(static_cast<std::size_t>(m_frame->Shell().WaveView()->BlockIndex()), packets.Count() % 256);
    ASSERT_TRUE(Run(cmd::kPulseAcquisition));
    EXPECT_EQ(m_frame->Shell().WaveView()->BlockIndex(), 0);
    ASSERT_TRUE(WaitFor([&] { return !m_rig->With([](sim::RigSim& s) { return s.BoxStreaming(); }); }, 10000));

    EXPECT_EQ(m_decoded[0].code, 16);
    EXPECT_NEAR(m_decoded[0].value, 90.0, m_decoded[0].resolution + 1e-4);
    EXPECT_TRUE(m_decoded[0].IsSurvey());
    EXPECT_EQ(m_decoded[1].code, 17);
    EXPECT_NEAR(m_decoded[1].value, 180.0, m_decoded[1].resolution + 1e-4);
    EXPECT_TRUE(m_decoded[1].IsSurvey());

    const std::size_t n = acquired;
    ASSERT_GT(n, 20u);
    EXPECT_EQ(testenv::ReadFileBytes("Save/LastReplay.wfm").size(), wavefile::kHeaderSize + wavefile::kBlockSize * n);
    // The display: a value (id 2) and a pressure frame per packet, pump-on once, once the line
    // has carried them.
    EXPECT_TRUE(WaitFor([&] { return DisplayFrames(*m_rig, 12, uint8_t{2}, 1) >= n && DisplayFrames(*m_rig, 8) >= n; }));
    testenv::Pump(std::chrono::milliseconds(200));
    EXPECT_EQ(DisplayFrames(*m_rig, 12, uint8_t{2}, 1), n);
    EXPECT_EQ(DisplayFrames(*m_rig, 8), n);
    EXPECT_EQ(DisplayFrames(*m_rig, 20, uint8_t{1}), 1u);
}

TEST_F(RoadTest, PumpPaneShowsOneSecondOnAtTheSixthBlockAboveTheThreshold)
{
    SetUpFolder("road-pump");
    sim::RigOptions options;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario("base 10\npause 600\n", options.scenario, &error)) << error;
    StartRig(options);
    StartFrame();
    Connect();

    std::vector<std::string> panes;
    PacketCounter packets(*m_frame, [&](std::size_t) { panes.push_back(m_frame->Shell().PaneText(pane::kPump).toStdString()); });
    ASSERT_TRUE(Run(cmd::kPulseAcquisition));
    ASSERT_TRUE(WaitFor([&] { return packets.Count() >= 7; }, 20000));
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(panes[i].find("开泵"), std::string::npos) << i << ": " << panes[i];
    EXPECT_EQ(panes[5], "开泵:00:00:01");
    EXPECT_EQ(DisplayFrames(*m_rig, 20, uint8_t{1}), 1u);
}

// ---- Replay and recording copies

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
