// The main frame's run modes and the receive road against the simulated rig on a pseudo-terminal,
// driven through the frame's commands as the menu and the toolbar run them.

#include "main_frame_road_fixture.h"

namespace {

using namespace roadtest;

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

}  // namespace
