// The whole receive road on a pseudo-terminal under an impaired line: the simulated rig streams
// box packets with garbage between frames, frames split over several writes and bad check bytes,
// and the frame must take every intact frame exactly once, in order, and none of the others.

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/telemetry/pressure_pipeline.h"
#include "qt_wait.h"

#include "platform/prompts.h"
#include "platform/settings.h"
#include "scripted_prompts.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using testenv::WaitFor;

struct Taken {
    uint8_t code = 0;
    std::vector<uint8_t> payload;
    SamplePacket packet;  // the ring slot after a reply 3
};

class RigEndToEndTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_frame.reset();
        if (m_rig)
            m_rig->Stop();
        platform::Settings().Remove("SerialPorts/COM1");
    }

    void Start(const sim::RigOptions& options)
    {
        m_rig = std::make_unique<sim::PtyRig>(options);
        m_rig->Start();
        platform::Settings().SetValue("SerialPorts/COM1", m_rig->SlavePath());
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->Line().OpenPort(1));
        // After the frame's own handling: what was dispatched, and the ring slot it filled (run
        // mode 0 keeps the block counter, so the current slot is the packet just taken).
        for (uint8_t code = 1; code <= 4; ++code)
            m_frame->Line().AddRoute(DeviceKind::Box, code, [this](const DeviceFrame& frame) {
                const auto payload = frame.Payload();
                m_taken.push_back({frame.code, {payload.begin(), payload.end()}, m_frame->Pipeline().CurrentPacket()});
                if (m_onTaken)
                    m_onTaken(m_taken.size());
                return true;
            });
    }

    // Streams until the given sim time and at least minTaken replies, then stops the box and lets
    // the line drain. The rig's clock runs on regardless of the frame, so on a loaded machine the
    // sim time alone can pass before a single reply was read.
    void StreamUntil(double simSeconds, std::size_t minTaken, int wallTimeoutMs)
    {
        m_frame->Line().StartAcquisition();
        ASSERT_TRUE(WaitFor([&] { return m_rig->SimNow() >= simSeconds && m_taken.size() >= minTaken; },
                            wallTimeoutMs));
        m_frame->Line().StopAcquisition();
        ASSERT_TRUE(WaitFor([&] { return !m_rig->With([](sim::RigSim& s) { return s.BoxStreaming(); }); }, 10000));
        // Every reply the rig has put out (split parts included) has reached the frame.
        const auto sent = [&] {
            std::size_t n = 0;
            for (const auto& s : m_rig->Sent())
                n += s.corrupted ? 0 : 1;
            return n;
        };
        ASSERT_TRUE(WaitFor([&] { return m_taken.size() >= sent(); }, 10000));
        QTest::qWait(300);
    }

    // Every intact reply taken once and in order, no corrupted one, each packet as synthesised,
    // and every byte that was not a taken frame counted as dropped (or still waiting).
    void ExpectExactlyTheIntactFrames()
    {
        const auto sent = m_rig->Sent();
        std::vector<const sim::SentFrame*> intact;
        std::size_t notFrames = 0;
        std::size_t corrupted = 0;
        for (const auto& s : sent) {
            notFrames += s.garbageBefore;
            if (s.corrupted) {
                notFrames += s.frame.size();
                ++corrupted;
            } else {
                intact.push_back(&s);
            }
        }
        EXPECT_GT(corrupted, 0u);
        ASSERT_EQ(m_taken.size(), intact.size());
        std::size_t packets = 0;
        for (std::size_t i = 0; i < intact.size(); ++i) {
            SCOPED_TRACE("reply " + std::to_string(intact[i]->serial));
            ASSERT_EQ(m_taken[i].code, intact[i]->code);
            ASSERT_EQ(m_taken[i].payload, intact[i]->payload);
            if (!intact[i]->synthesized)
                continue;
            ++packets;
            const SamplePacket& want = *intact[i]->synthesized;
            for (std::size_t k = 0; k < SamplePacket::kSamples; ++k) {
                EXPECT_NEAR(m_taken[i].packet.pressure[k], want.pressure[k], 6e-6) << k;
                EXPECT_EQ(m_taken[i].packet.ticks[k], want.ticks[k]) << k;
            }
        }
        EXPECT_GT(packets, 0u);
        const auto& stats = m_frame->Line().Scanner().Statistics();
        EXPECT_EQ(stats.DroppedTotal() + m_frame->Line().Scanner().Count(), notFrames);
    }

    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<sim::PtyRig> m_rig;
    std::unique_ptr<CMainFrame> m_frame;
    std::vector<Taken> m_taken;
    std::function<void(std::size_t)> m_onTaken;
};

sim::RigOptions ImpairedLine(uint64_t seed)
{
    sim::RigOptions options;
    options.seed = seed;
    options.speed = 20.0;
    options.garbageRate = 0.3;
    options.splitRate = 0.3;
    options.splitPauseMs = 3.0;
    options.badCheckRate = 0.05;  // one check byte in 20
    return options;
}

TEST_F(RigEndToEndTest, TenMinutesOfImpairedLineLoseAndDuplicateNothing)
{
    Start(ImpairedLine(7));
    StreamUntil(600.0, 500, 60000);
    ExpectExactlyTheIntactFrames();
    EXPECT_GE(m_taken.size(), 500u);
}

TEST_F(RigEndToEndTest, AHandlerShowingABoxWhileFramesArriveLosesNothing)
{
    Start(ImpairedLine(11));
    // The fifth packet's handler opens a box whose message loop runs while the line goes on.
    bool shown = false;
    m_prompts->ExpectBox([&](const platform::MessageBoxRequest&) {
        shown = true;
        QTest::qWait(400);
        return platform::BoxResult::Ok;
    });
    m_onTaken = [&](std::size_t n) {
        if (n == 5)
            platform::MessageBox("stand-in for a dialog's box");
    };
    StreamUntil(40.0, 6, 20000);
    EXPECT_TRUE(shown);
    ExpectExactlyTheIntactFrames();
}

// The rig as its own program: the connect sequence links every device, and when the program
// ends the port's watch goes idle instead of spinning on the hung-up line.
TEST(RigProgramTest, ConnectsToTheSimProgramAndIdlesWhenItEnds)
{
    testenv::ScopedScriptedPrompts prompts;
    QProcess rig;
    rig.start(QStringLiteral(PELORIN_SIM_PATH), {QStringLiteral("--seed"), QStringLiteral("3")});
    ASSERT_TRUE(rig.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return rig.canReadLine(); }, 10000));
    const QString path = QString::fromUtf8(rig.readLine()).trimmed();
    ASSERT_FALSE(path.isEmpty());
    platform::Settings().SetValue("SerialPorts/COM1", path.toStdString());

    {
        CMainFrame frame;
        ASSERT_TRUE(frame.Line().OpenPort(1));
        frame.Line().StartConnectSequence();
        ASSERT_TRUE(WaitFor([&] { return frame.Line().LinkFlags() == 7; }, 10000));
        ASSERT_TRUE(WaitFor([&] { return !frame.Target().IsTimerActive(RigLine::kConnectTimer); }, 10000));

        rig.terminate();
        ASSERT_TRUE(rig.waitForFinished(10000));
        EXPECT_EQ(rig.exitCode(), 0);
        // The hang-up closes the port: nothing linked, the pane says so, the mode commands
        // are offered in their not-linked state.
        ASSERT_TRUE(WaitFor([&] { return frame.Line().PortNumber() == 0; }, 10000));
        EXPECT_FALSE(frame.Line().Port().IsWatching());
        EXPECT_EQ(frame.Line().LinkFlags(), 0);
        EXPECT_FALSE(frame.Shell().PaneText(pane::kLink).contains(QString::fromUtf8("已连接")));
        EXPECT_FALSE(frame.Shell().Action(cmd::kPulseAcquisition)->isEnabled());
        // Nothing is sent to a closed port; the next rig is reached by opening the port again.
        frame.Line().PollRealtimeData();
        EXPECT_FALSE(frame.Target().IsTimerActive(RigLine::kReplyTimeoutTimer));

        QProcess next;
        next.start(QStringLiteral(PELORIN_SIM_PATH), {QStringLiteral("--seed"), QStringLiteral("4")});
        ASSERT_TRUE(next.waitForStarted(10000));
        ASSERT_TRUE(WaitFor([&] { return next.canReadLine(); }, 10000));
        platform::Settings().SetValue("SerialPorts/COM1", QString::fromUtf8(next.readLine()).trimmed().toStdString());
        ASSERT_TRUE(frame.Line().OpenPort(1));
        frame.Line().StartConnectSequence();
        EXPECT_TRUE(WaitFor([&] { return frame.Line().LinkFlags() == 7; }, 10000));
        next.terminate();
        EXPECT_TRUE(next.waitForFinished(10000));
    }
    platform::Settings().Remove("SerialPorts/COM1");
}

// The rig's end vanishes (as an adapter unplugged: its device link goes with it): the port closes
// and the decoder's panes stop showing the last figures. "连接设备" then says which port cannot be
// opened and why, and once a rig is behind the port again it opens it and links.
TEST(RigLineLostTest, ConnectReopensTheLostPortOrSaysWhichPortAndWhy)
{
    namespace fs = std::filesystem;
    testenv::ScopedScriptedPrompts prompts;
    const fs::path link = testenv::FreshDir("rig-line-lost") / "ttyRig";
    platform::Settings().SetValue("SerialPorts/COM1", link.string());
    sim::RigOptions options;
    options.speed = 8.0;
    auto rig = std::make_unique<sim::PtyRig>(options);
    rig->Start();
    fs::create_symlink(rig->SlavePath(), link);
    const auto decoderPanes = [](CMainFrame& frame) {
        QStringList texts;
        for (int id : {pane::kSync, pane::kCount, pane::kSequence, pane::kSymbol})
            texts << frame.Shell().PaneText(id);
        return texts;
    };
    const QStringList nothingShown{QString(), QString(), QString(), QString()};
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.Line().OpenPort(1));
        ASSERT_TRUE(frame.Shell().RunCommand(cmd::kConnect));
        ASSERT_TRUE(WaitFor([&] { return frame.Line().LinkFlags() == 7; }, 10000));
        frame.Shell().UpdateCommandStates();
        ASSERT_TRUE(frame.Shell().RunCommand(cmd::kPulseAcquisition));
        ASSERT_TRUE(WaitFor([&] { return frame.Shell().PaneText(pane::kSync) == QStringLiteral("数据同步:是"); }, 60000));

        rig.reset();
        fs::remove(link);
        ASSERT_TRUE(WaitFor([&] { return frame.Line().PortNumber() == 0; }, 10000));
        EXPECT_EQ(frame.Line().RunMode(), runmode::kIdle);
        EXPECT_EQ(frame.Line().LinkFlags(), 0);
        EXPECT_EQ(decoderPanes(frame), nothingShown);

        std::vector<std::string> boxes;
        prompts->ExpectBox([&](const platform::MessageBoxRequest& box) {
            boxes.push_back(box.text);
            return platform::BoxResult::Ok;
        });
        ASSERT_TRUE(frame.Shell().RunCommand(cmd::kConnect));
        EXPECT_EQ(boxes, std::vector<std::string>{"串口COM1打开失败\n设备：" + link.string() + "\n原因：设备不存在或已断开"});
        EXPECT_EQ(frame.Line().PortNumber(), 0);
        EXPECT_FALSE(frame.Target().IsTimerActive(RigLine::kConnectTimer));
        EXPECT_EQ(decoderPanes(frame), nothingShown);

        sim::PtyRig next(options);
        next.Start();
        fs::create_symlink(next.SlavePath(), link);
        ASSERT_TRUE(frame.Shell().RunCommand(cmd::kConnect));
        EXPECT_EQ(frame.Line().PortNumber(), 1);
        EXPECT_TRUE(WaitFor([&] { return frame.Line().LinkFlags() == 7; }, 10000));
        EXPECT_EQ(next.Received().front().bytes,
                  (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0xE4}));
        EXPECT_EQ(decoderPanes(frame), nothingShown);
        EXPECT_EQ(boxes.size(), 1u);
        next.Stop();
    }
    platform::Settings().Remove("SerialPorts/COM1");
}

}  // namespace
