// The frame's device traffic against the simulated rig on a pseudo-terminal: what goes out, when,
// and what the frame does with the replies.

#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/telemetry/pressure_pipeline.h"
#include "qt_wait.h"

#include "core/devices/lwd_bridge.h"
#include "core/survey/job_file.h"
#include "core/windows/tarvel_dlg.h"
#include "platform/settings.h"
#include "scripted_prompts.h"
#include "shared/message_ids.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using testenv::WaitFor;

Bytes Hex(const char* text)
{
    Bytes bytes;
    std::string s(text);
    for (std::size_t i = 0; i + 1 < s.size() || i < s.size();) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

class MainFrameRigTest : public ::testing::Test {
protected:
    void SetUp() override { StartRig({}); }
    void TearDown() override
    {
        m_frame.reset();
        if (m_rig)
            m_rig->Stop();
        platform::Settings().Remove("SerialPorts/COM1");
    }

    void StartRig(sim::RigOptions options)
    {
        m_frame.reset();
        if (m_rig)
            m_rig->Stop();
        m_rig = std::make_unique<sim::PtyRig>(std::move(options));
        m_rig->Start();
        platform::Settings().SetValue("SerialPorts/COM1", m_rig->SlavePath());
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->Line().OpenPort(1));
    }

    std::vector<sim::ReceivedFrame> Received() { return m_rig->Received(); }
    std::vector<sim::ReceivedFrame> ReceivedCode(sim::Device device, uint8_t code)
    {
        std::vector<sim::ReceivedFrame> out;
        for (auto& f : Received())
            if (f.device == device && f.code == code)
                out.push_back(f);
        return out;
    }
    bool WaitForBoxes(std::size_t count, int timeoutMs = 10000)
    {
        return WaitFor([&] { return m_prompts->Boxes().size() >= count; }, timeoutMs);
    }

    fs::path m_dir = testenv::FreshDir("main_frame");
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<sim::PtyRig> m_rig;
    std::unique_ptr<CMainFrame> m_frame;
};

// ---- Connect sequence and timers

TEST_F(MainFrameRigTest, ConnectSequenceGreetsEveryDeviceEvery500Ms)
{
    platform::ManualTimers clock;
    m_frame->Target().UseTimers(&clock);
    m_frame->Line().SetClock([] { return platform::DateTimeFields{2024, 6, 30, 1, 2, 3}; });
    m_frame->Line().StartConnectSequence();

    const std::vector<Bytes> expected = {
        Hex("FF FF FF FF FF FF E0 00 04 00 E4"),
        Hex("FF FF FF FF FF FF 01 46 00 00 47"),
        Hex("FF FF FF FF FF FF 41 46 00 00 07"),
        Hex("FF FF FF FF FF FF 40 46 00 00 06"),
        Hex("FF FF FF FF FF FF 40 46 07 08 E8 07 06 1E 8B 0E 00 00 7B"),
        Hex("FF FF FF FF FF FF 40 46 04 00 02"),
        Hex("FF FF FF FF FF FF 40 46 05 0C 01 12 00 00 C8 43 00 00 A0 C1 00 00 F6"),
    };
    // One step every 500 ms of the frame's timers from the start, the last at 3.5 s.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        clock.Advance(499);
        testenv::Pump(std::chrono::milliseconds(20));
        EXPECT_EQ(Received().size(), i);
        clock.Advance(1);
        ASSERT_TRUE(WaitFor([&] { return Received().size() == i + 1; }));
        EXPECT_EQ(Received()[i].bytes, expected[i]);
        EXPECT_TRUE(Received()[i].checkOk);
    }
    ASSERT_TRUE(WaitFor([&] { return m_frame->Line().LinkFlags() == 7; }));
    EXPECT_FALSE(m_frame->Target().IsTimerActive(RigLine::kConnectTimer));
    clock.Advance(5000);  // nothing after the last step
    testenv::Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(Received().size(), expected.size());

    // The next sequence starts again with the box.
    m_frame->Line().StartConnectSequence();
    clock.Advance(500);
    ASSERT_TRUE(WaitFor([&] { return Received().size() >= 8; }));
    EXPECT_EQ(Received()[7].bytes, expected[0]);
}

TEST_F(MainFrameRigTest, ASendMetBySilenceEndsWithTheReplyTimeoutAlone)
{
    platform::ManualTimers clock;
    m_frame->Target().UseTimers(&clock);
    m_rig->With([](sim::RigSim& s) { s.SetSilent(sim::Device::Probe, true); });
    m_frame->Line().ReadProbeClock();
    EXPECT_TRUE(m_frame->Target().IsTimerActive(RigLine::kReplyTimeoutTimer));
    ASSERT_TRUE(WaitFor([&] { return Received().size() == 1; }));
    clock.Advance(RigLine::kReplyTimeoutMs - 1);
    EXPECT_TRUE(m_frame->Target().IsTimerActive(RigLine::kReplyTimeoutTimer));
    clock.Advance(1);
    EXPECT_FALSE(m_frame->Target().IsTimerActive(RigLine::kReplyTimeoutTimer));
    clock.Advance(10 * RigLine::kReplyTimeoutMs);
    testenv::Pump(std::chrono::milliseconds(100));
    // Not repeated, not reported, not re-armed.
    EXPECT_EQ(Received().size(), 1u);
    EXPECT_FALSE(m_frame->Target().IsTimerActive(RigLine::kReplyTimeoutTimer));
    EXPECT_TRUE(m_prompts->Boxes().empty());

    // An answered command: the reply stops the timer.
    m_rig->With([](sim::RigSim& s) { s.SetSilent(sim::Device::Probe, false); });
    m_frame->Line().ReadProbeClock();
    ASSERT_TRUE(WaitFor([&] { return m_frame->Line().Router().Statistics().noRoute + m_frame->Line().Router().Statistics().delivered > 0; }));
    EXPECT_FALSE(m_frame->Target().IsTimerActive(RigLine::kReplyTimeoutTimer));
}

TEST_F(MainFrameRigTest, RealtimePollEverySecondAndAClosedPortStopsIt)
{
    platform::ManualTimers clock;
    m_frame->Target().UseTimers(&clock);
    m_frame->Line().StartRealtimePoll();
    for (std::size_t n = 1; n <= 3; ++n) {
        clock.Advance(RigLine::kRealtimePeriodMs - 1);
        testenv::Pump(std::chrono::milliseconds(20));
        EXPECT_EQ(ReceivedCode(sim::Device::Probe, 25).size(), n - 1);
        clock.Advance(1);
        ASSERT_TRUE(WaitFor([&] { return ReceivedCode(sim::Device::Probe, 25).size() == n; }));
    }
    m_frame->Line().StopRealtimePoll();
    EXPECT_EQ(ReceivedCode(sim::Device::Probe, 25)[0].bytes, Hex("FF FF FF FF FF FF 01 46 19 00 5E"));

    const std::size_t before = Received().size();
    m_frame->Line().Port().Close();
    m_frame->Line().StartRealtimePoll();
    clock.Advance(3 * RigLine::kRealtimePeriodMs);
    EXPECT_FALSE(m_frame->Target().IsTimerActive(RigLine::kRealtimeTimer));
    testenv::Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(Received().size(), before);
}

TEST_F(MainFrameRigTest, DisplayValuesCarryAWrappingFrameNumberOnlyWhileThePortIsOpen)
{
    m_frame->Line().SetDisplayFrameNumber(254);
    m_frame->Line().SendDisplayValue(16, 2.5f);
    m_frame->Line().SendDisplayValue(17, 0.5f);
    EXPECT_EQ(m_frame->Line().DisplayFrameNumber(), 0);
    ASSERT_TRUE(WaitFor([&] { return ReceivedCode(sim::Device::Display, 12).size() == 2; }));
    const auto values = ReceivedCode(sim::Device::Display, 12);
    EXPECT_EQ(values[0].payload, (Bytes{254, 16, 0x00, 0x00, 0x20, 0x40}));
    EXPECT_EQ(values[1].payload, (Bytes{255, 17, 0x00, 0x00, 0x00, 0x3F}));

    m_frame->Line().Port().Close();
    m_frame->Line().SendDisplayValue(16, 1.0f);
    EXPECT_EQ(m_frame->Line().DisplayFrameNumber(), 0);
    QTest::qWait(100);
    EXPECT_EQ(ReceivedCode(sim::Device::Display, 12).size(), 2u);
}

TEST_F(MainFrameRigTest, DisplayTextsThatDoNotFitOrHaveNoGbkFormAreRefused)
{
    m_frame->Line().SendDisplayText("你好");
    ASSERT_TRUE(WaitFor([&] { return ReceivedCode(sim::Device::Display, 6).size() == 1; }));
    EXPECT_EQ(ReceivedCode(sim::Device::Display, 6)[0].bytes,
              Hex("FF FF FF FF FF FF 40 46 06 07 07 00 C4 E3 BA C3 00 5E"));

    m_prompts->ExpectBox(platform::BoxResult::Ok);
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    m_frame->Line().SendDisplayText(std::string(51, 'A'));
    m_frame->Line().SendDisplayText("温度\xF0\x9F\x98\x80");  // an emoji has no GBK form
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "消息内容超过50字节，未发送！");
    EXPECT_EQ(m_prompts->Boxes()[1].request.text, "消息含有无法发送的字符，未发送！");
    // 50 bytes still go.
    m_frame->Line().SendDisplayText(std::string(50, 'B'));
    ASSERT_TRUE(WaitFor([&] { return ReceivedCode(sim::Device::Display, 6).size() == 2; }));
    EXPECT_EQ(ReceivedCode(sim::Device::Display, 6)[1].bytes.size(), 64u);
}

TEST_F(MainFrameRigTest, ProbeInfoPausesWithoutBlockingAndReplyBoxesComeAfterTheDispatch)
{
    // The call comes back before the pause is over: command 51 is still to go.
    m_frame->Line().ReadProbeInfo();
    ASSERT_TRUE(WaitFor([&] { return ReceivedCode(sim::Device::Probe, 50).size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return ReceivedCode(sim::Device::Probe, 51).size() == 1; }));
    const auto info = ReceivedCode(sim::Device::Probe, 50);
    const auto time = ReceivedCode(sim::Device::Probe, 51);
    // Never before the pause (a late one only means a busy machine).
    EXPECT_GE(time[0].time - info[0].time, 0.45);

    m_prompts->ExpectBox(platform::BoxResult::Ok);
    m_frame->Line().ClearProbeMemory();
    ASSERT_TRUE(WaitForBoxes(1));
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "数据已清空！");
    EXPECT_EQ(ReceivedCode(sim::Device::Probe, 2)[0].bytes, Hex("FF FF FF FF FF FF 01 46 02 03 FF D8 07 66"));
    EXPECT_EQ(m_frame->Line().PendingBoxes(), 0u);
}

// ---- Coding table and calibration

class MainFrameTransferTest : public MainFrameRigTest {
protected:
    void SetUp() override
    {
        MainFrameRigTest::SetUp();
        m_job = m_dir / "job.ini";
        m_record = DefaultPulseModeRecord();
        m_record.pulseWidth = 12;
        m_record.sequences[0][0].code = 22;
        m_record.sequences[0][0].SetCounts(7, 1);
        m_record.roleD = 1;
        CorrectionSettings settings;
        settings.imo = 1.5f;
        settings.pumpThreshold = 2345;
        ASSERT_TRUE(WriteJobFile(m_job, m_record, settings));
        m_frame->Job().SetJobPath(m_job.string());
        m_frame->Job().SetJobRecord(m_record);
    }

    // A table in the probe that differs from the job's.
    PulseModeRecord ProbeTable() const
    {
        PulseModeRecord table = DefaultPulseModeRecord();
        table.pulseWidth = 9;
        table.sequences[1][0].code = 50;
        table.sequences[1][0].SetCounts(8, 2);
        table.roleE = 2;
        return table;
    }

    fs::path m_job;
    PulseModeRecord m_record;
};

TEST_F(MainFrameTransferTest, WriteSendsSevenChunksEachAfterItsAcknowledgement)
{
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    m_frame->Line().WritePulseModeChunk(m_frame->Job().JobRecord(), 0);
    ASSERT_TRUE(WaitForBoxes(1));
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "脉冲模式已写入探管");

    const auto chunks = ReceivedCode(sim::Device::Probe, 18);
    ASSERT_EQ(chunks.size(), 7u);
    const auto bytes = PulseModeRecordBytes(m_record);
    std::vector<sim::SentFrame> acks;
    for (auto& s : m_rig->Sent())
        if (s.device == sim::Device::Probe && s.code == 18)
            acks.push_back(s);
    ASSERT_EQ(acks.size(), 7u);
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(chunks[k].bytes.size(), 45u);
        ASSERT_EQ(chunks[k].payload.size(), 34u);
        EXPECT_EQ(chunks[k].payload[0], k);
        EXPECT_EQ(chunks[k].payload[1], 0);
        for (std::size_t i = 0; i < 32; ++i) {
            const std::size_t at = 32 * k + i;
            EXPECT_EQ(chunks[k].payload[2 + i], at < bytes.size() ? bytes[at] : 0) << at;
        }
        if (k > 0) {
            EXPECT_GE(chunks[k].time, acks[k - 1].time);
        }
    }
    EXPECT_EQ(m_rig->With([](sim::RigSim& s) { return s.ProbeTable(); }), m_record);
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 12);
}

TEST_F(MainFrameTransferTest, ReadBackWritesTheJobFilesTableAndKeepsItsSettings)
{
    const Bytes before = ReadBytes(m_job);
    const PulseModeRecord probe = ProbeTable();
    m_rig->With([&](sim::RigSim& s) { s.SetProbeTable(probe); });
    bool told = false;
    m_frame->Line().SetCodingTableReadHandler([&](const CodingReadOutcome& o) { told = o.outcome == ChunkOutcome::Completed; });
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    m_frame->Line().RequestPulseModeChunk(0);
    ASSERT_TRUE(WaitForBoxes(1));
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "脉冲模式读取成功");
    EXPECT_TRUE(told);

    const Bytes after = ReadBytes(m_job);
    ASSERT_EQ(after.size(), kJobFileSize);
    const auto table = PulseModeRecordBytes(probe);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 207), Bytes(table.begin(), table.end()));
    EXPECT_EQ(Bytes(after.begin() + 207, after.end()), Bytes(before.begin() + 207, before.end()));
    EXPECT_EQ(m_frame->Job().JobRecord(), probe);
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 9);
}

TEST_F(MainFrameTransferTest, AReadBackMissingAChunkChangesNothing)
{
    const Bytes before = ReadBytes(m_job);
    m_rig->With([&](sim::RigSim& s) {
        s.SetProbeTable(ProbeTable());
        s.MutableOptions().dropCodingChunk = 3;
    });
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    m_frame->Line().RequestPulseModeChunk(0);
    ASSERT_TRUE(WaitForBoxes(1));
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "脉冲模式读取失败");
    EXPECT_EQ(ReadBytes(m_job), before);
    EXPECT_EQ(m_frame->Job().JobRecord(), m_record);
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 12);
}

TEST_F(MainFrameTransferTest, CalibrationReadOutFillsTheCalibrationOnlyWhenComplete)
{
    std::array<uint8_t, 1024> block{};
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7 + 3);
    m_rig->With([&](sim::RigSim& s) { s.SetCalibrationBlock(block); });
    int completions = 0;
    m_frame->Line().SetCalibrationReadHandler([&](const CalibrationReadOutcome& o) {
        completions += o.outcome == ChunkOutcome::Completed ? 1 : 0;
    });
    m_frame->Line().RequestCalibrationBlock();
    ASSERT_TRUE(WaitFor([&] { return completions == 1; }));
    std::array<uint8_t, ProbeCalibration::kSize> got{};
    WriteProbeCalibration(m_frame->Job().Calibration(), got.data());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), block.begin()));
    CalibrationCoefficients coefficients;
    ParseCalibrationBlock(coefficients, block.data());
    std::array<uint8_t, CalibrationCoefficients::kSize> want{}, have{};
    WriteCalibrationCoefficients(coefficients, want.data());
    WriteCalibrationCoefficients(m_frame->Job().CalibrationCoeffs(), have.data());
    EXPECT_EQ(have, want);

    // A lost chunk keeps the previous calibration.
    std::array<uint8_t, 1024> other{};
    other.fill(0x5A);
    m_rig->With([&](sim::RigSim& s) {
        s.SetCalibrationBlock(other);
        s.MutableOptions().dropCalibrationChunk = 5;
    });
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    m_frame->Line().RequestCalibrationBlock();
    ASSERT_TRUE(WaitForBoxes(1));
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "参数读取失败");
    WriteProbeCalibration(m_frame->Job().Calibration(), got.data());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), block.begin()));
}

// ---- Real-time record and data format

TEST_F(MainFrameRigTest, ConnectReplyOfFormatOneLeavesTheFormat)
{
    m_frame->Line().SendProbeCommand(0);
    ASSERT_TRUE(WaitFor([&] { return (m_frame->Line().LinkFlags() & RigLine::kProbeLinked) != 0; }));
    EXPECT_EQ(m_frame->Job().DataFormat(), 1);
}

TEST_F(MainFrameRigTest, FormatZeroRecordsAreReadAsTheProbeMeantThem)
{
    sim::RigOptions options;
    options.probeDataFormat = 0;
    StartRig(options);
    m_frame->Line().SendProbeCommand(0);
    ASSERT_TRUE(WaitFor([&] { return m_frame->Job().DataFormat() == 0; }));

    platform::MessageTarget list;
    std::vector<ProbeRealtimeRecord> listed;
    list.MapMessage(messages::WM_REALTIME_DATA_UPDATE, [&](const ProbeRealtimeRecord& r, const platform::Message& m) {
        EXPECT_EQ(m.lParam, 0);
        listed.push_back(r);
        return intptr_t{1};
    });
    CMainFrame::WindowTargets targets;
    targets.dataListView = &list;
    m_frame->SetWindowTargets(targets);

    m_frame->Line().PollRealtimeData();
    ASSERT_TRUE(WaitFor([&] { return listed.size() == 1; }));
    const auto sent = m_rig->With([](sim::RigSim& s) { return s.LastRealtime(); });
    ASSERT_TRUE(sent.has_value());
    const ProbeRealtimeRecord& r = listed[0];
    EXPECT_EQ(r.averageGamma, sent->averageGamma);
    EXPECT_EQ(r.upGamma, sent->upGamma);
    EXPECT_FLOAT_EQ(r.batteryVoltage, sent->battery);
    EXPECT_FLOAT_EQ(r.survey.temperature, sent->floats[2]);
    EXPECT_FLOAT_EQ(r.survey.inclination, sent->floats[0]);
}

TEST_F(MainFrameRigTest, EachListedRecordIsTheOneItsReplyCarried)
{
    platform::MessageTarget list;
    std::vector<ProbeRealtimeRecord> listed;
    list.MapMessage(messages::WM_REALTIME_DATA_UPDATE, [&](const ProbeRealtimeRecord& r, const platform::Message&) {
        listed.push_back(r);
        return intptr_t{1};
    });
    CMainFrame::WindowTargets targets;
    targets.dataListView = &list;
    m_frame->SetWindowTargets(targets);

    // Two replies handled before the list reads the first.
    for (uint16_t gamma : {111, 222}) {
        Bytes payload(97, 0);
        payload[84] = static_cast<uint8_t>(gamma);
        payload[85] = static_cast<uint8_t>(gamma >> 8);
        const Bytes frame = BuildReplyFrame(DeviceKind::Probe, 25, payload);
        DeviceFrame copy = CopyReply(kReplyLayouts[0], frame);
        m_frame->Line().ProcessDeviceFrame(copy);
    }
    EXPECT_EQ(m_frame->Line().RealtimeRecord().averageGamma, 222);
    ASSERT_TRUE(WaitFor([&] { return listed.size() == 2; }));
    EXPECT_EQ(listed[0].averageGamma, 111);
    EXPECT_EQ(listed[1].averageGamma, 222);
}

// The frame's reply handling converts LWD channels through the dialog class without a dialog.
TEST(TarvelDlgTest, CalVarConvertsThroughTheLibraryOfTheSetting)
{
    platform::Settings().SetValue(kLwdLibrarySetting, STANDIN_LWD_PATH);
    // The stand-in converts value * 0.5 + the channel name's length.
    EXPECT_DOUBLE_EQ(TarvelDlg::CalVAR(10, "RDR_RT"), 11.0);
    EXPECT_DOUBLE_EQ(TarvelDlg::CalVAR(3, "AGR_GR1"), 8.5);
    platform::Settings().Remove(kLwdLibrarySetting);
}

}  // namespace
