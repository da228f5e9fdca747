// The frame's sends on a line whose far end stops reading: the window goes on with its timers and
// commands while frames wait in the port's write queue, and every frame either arrives whole and
// in order or is counted as not sent.

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "platform/settings.h"
#include "hand_clock.h"
#include "pty_pair.h"
#include "qt_wait.h"
#include "scripted_prompts.h"

#include <QAction>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testenv::WaitFor;

// Display value frames (FF x 6, 40 46, code 12, L, payload, XOR) taken back out of the line's
// bytes; the value each carries. `cut` is set when the bytes are not whole frames end to end.
struct ParsedValues {
    std::vector<float> values;
    bool cut = false;
};

ParsedValues ParseDisplayValues(const std::vector<uint8_t>& bytes)
{
    ParsedValues out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 11) {
            out.cut = true;
            break;
        }
        const uint8_t* f = bytes.data() + at;
        const std::size_t length = 11u + f[9];
        bool ok = bytes.size() - at >= length && f[6] == 0x40 && f[7] == 0x46 && f[8] == 12 && f[9] == 6;
        for (int i = 0; i < 6 && ok; ++i)
            ok = f[i] == 0xFF;
        uint8_t x = 0;
        for (std::size_t i = 6; ok && i + 1 < length; ++i)
            x ^= f[i];
        if (!ok || x != f[length - 1]) {
            out.cut = true;
            break;
        }
        float value = 0;
        std::memcpy(&value, f + 12, sizeof value);  // payload: frame number, id, float
        out.values.push_back(value);
        at += length;
    }
    return out;
}

TEST(StalledLineTest, TheWindowGoesOnAndEveryFrameArrivesWholeOrIsCounted)
{
    testenv::ScopedScriptedPrompts prompts;
    testenv::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    platform::Settings().SetValue("SerialPorts/COM1", pty.SlavePath());
    {
        CMainFrame frame;
        testenv::HandClock clock;
        frame.Line().Port().SetWriteClock(clock.Clock());
        ASSERT_TRUE(frame.Line().OpenPort(1));

        // The rig reads nothing. Thirty seconds of the line's time in 60 ticks: a burst of 800
        // frames a tick for the first 10 (they fill the device and the queue, and the rest are
        // dropped), then 5 a tick, so the burst's waiting frames run out of time and leave.
        constexpr int kTicks = 60;
        int ticks = 0;
        float sent = 0;
        QTimer timer;
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            clock.Advance(500ms);
            const int frames = ticks <= 10 ? 800 : 5;
            for (int i = 0; i < frames; ++i)
                frame.Line().SendDisplayValue(7, sent++);
            if (ticks == 30)
                frame.Shell().Action(cmd::kForceConnect)->trigger();
            if (ticks == kTicks)
                timer.stop();
        });
        timer.start();
        // A send that waited for the line would hold the window 9.5 s (1 s + 0.5 s a byte of
        // these 17-byte frames) for each frame that found the queue full: thousands of them, hours
        // of ticks. The window kept taking ticks instead, however slow the machine.
        ASSERT_TRUE(WaitFor([&] { return ticks == kTicks; }, 120000));
        // The command given in the middle was answered.
        EXPECT_TRUE(WaitFor([&] { return frame.Shell().PaneText(pane::kLink).contains(QString::fromUtf8("探管-已连接")); }));
        EXPECT_EQ(frame.Line().PortNumber(), 1);

        // The rig reads again: everything still queued comes, then nothing.
        std::vector<uint8_t> got;
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto more = pty.ReadNow();
                got.insert(got.end(), more.begin(), more.end());
                return frame.Line().Port().WriteStats().queuedRecords == 0 &&
                       ParseDisplayValues(got).values.size() == frame.Line().Port().WriteStats().writtenRecords;
            },
            20000));
        QTest::qWait(50);
        const auto tail = pty.ReadNow();
        got.insert(got.end(), tail.begin(), tail.end());

        const auto stats = frame.Line().Port().WriteStats();
        const ParsedValues parsed = ParseDisplayValues(got);
        EXPECT_FALSE(parsed.cut);
        EXPECT_EQ(parsed.values.size() + stats.droppedRecords + stats.expiredRecords, static_cast<std::size_t>(sent));
        EXPECT_EQ(stats.failedRecords, 0u);
        EXPECT_GT(stats.droppedRecords, 0u);
        EXPECT_GT(stats.expiredRecords, 0u);
        // In the order sent, the last frames of the quiet ticks among them.
        for (std::size_t i = 1; i < parsed.values.size(); ++i)
            ASSERT_LT(parsed.values[i - 1], parsed.values[i]) << i;
        ASSERT_FALSE(parsed.values.empty());
        EXPECT_EQ(parsed.values.back(), sent - 1);
    }
    platform::Settings().Remove("SerialPorts/COM1");
}

}  // namespace
