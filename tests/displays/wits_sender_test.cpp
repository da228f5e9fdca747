/*
 * Runs the sender against a separate receiver process and compares the raw bytes that arrive. A
 * value passes through WitsSender, which makes its messages, and WindowLink, which frames and
 * delivers them to the window titled Wits; the receiver stores the stream for the test to read
 * back. The tests cover normal delivery, an absent receiver, a killed and replaced one, and one
 * that stops reading. Delivery needs time, so they wait on the received size before they compare.
 * Sending itself must not block, and messages that do not fit are dropped whole and counted.
 */
#include "displays/wits_sender.h"

#include "platform/window_link_qt.h"
#include "test_environment.h"

#include "fake_wits.h"
#include "qt_wait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <thread>

#include <unistd.h>

namespace {

using testenv::Pump;
using testenv::WaitFor;

using namespace displays;
using namespace platform;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t kSurveyValueMsg = 0x0400 + 510;

// The fake Wits: a separate process with the real listener, writing every frame raw to a file.
struct Receiver : testenv::FakeWits {
    Receiver() : FakeWits(FAKE_WITS_RECEIVER_PATH) {}
};

// Every frame the fake received, checked against what Wits may ever get.
std::vector<LinkFrame> CheckedFrames(const std::vector<uint8_t>& bytes)
{
    // Frames follow each other without separators, so each start depends on the length consumed
    // before it. After a bad frame the position is lost and the loop has to stop.
    std::vector<LinkFrame> frames;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const DecodeResult r = DecodeFrame(std::span(bytes).subspan(at));
        EXPECT_EQ(r.status, DecodeStatus::Frame) << "torn or bad frame at byte " << at << ": " << r.error;
        if (r.status != DecodeStatus::Frame)
            break;
        at += r.consumed;
        const LinkFrame& f = r.frame;
        if (f.kind == link_wire::kKindPost) {
            EXPECT_EQ(f.msg, kSurveyValueMsg);
            EXPECT_TRUE(f.lParam == 15 || f.lParam == 16 || f.lParam == 17) << f.lParam;
        } else if (f.kind == link_wire::kKindCopyData) {
            // The record type fixes the size: 48 bytes for gamma under 0 and 252 for resistivity
            // under 2.
            EXPECT_TRUE((f.wParam == 0 && f.data.size() == 48) || (f.wParam == 2 && f.data.size() == 252))
                << "wParam " << f.wParam << " with " << f.data.size() << " bytes";
        } else {
            ADD_FAILURE() << "frame kind " << f.kind << " sent to Wits";
        }
        frames.push_back(f);
    }
    // Item 15 comes right before each 16 or 17, and only there.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const bool depth = frames[i].kind == 1 && frames[i].lParam == 15;
        const bool angle = frames[i].kind == 1 && (frames[i].lParam == 16 || frames[i].lParam == 17);
        // The loop above admits only items 15, 16 and 17, so a following post that is not 15 must
        // be an angle. A depth at the very end of the stream fails too.
        if (depth) {
            EXPECT_TRUE(i + 1 < frames.size() && frames[i + 1].kind == 1 && frames[i + 1].lParam != 15) << i;
        }
        if (angle) {
            EXPECT_TRUE(i > 0 && frames[i - 1].kind == 1 && frames[i - 1].lParam == 15) << i;
        }
    }
    return frames;
}

std::vector<uint8_t> Written(const GammaDepthRecord& r)
{
    std::vector<uint8_t> out(GammaDepthRecord::kSize);
    r.Write(out.data());
    return out;
}

std::vector<uint8_t> Written(const ResDepthRecord& r)
{
    std::vector<uint8_t> out(ResDepthRecord::kSize);
    r.Write(out.data());
    return out;
}

ResDepthRecord ResTemplate()
{
    ResDepthRecord r;
    r.channels.fill(-1.0f);
    r.depth = 1500.5f;
    const float minusOne = -1.0f;
    std::memcpy(r.spare224.data(), &minusOne, 4);
    r.drillState = DrillStateDrilling;
    r.time = {45052.29733796296, 0};
    return r;
}

class WitsSenderTest : public ::testing::Test {
protected:
    // The receiver's socket lies in this folder, so each test resets it first and does not meet a
    // socket left by the test before.
    void SetUp() override
    {
        ResetRunLinkFolder();
        ASSERT_FALSE(RunLinkFolder().empty());
    }

    // The link is declared before the sender, which holds on to it: members are built in this
    // order and destroyed in reverse.
    WindowLink m_link;
    WitsSender m_sender{m_link};
};

TEST_F(WitsSenderTest, EveryKindOfValueArrivesAtWitsByteForByte)
{
    Receiver wits;
    ASSERT_TRUE(wits.Start());

    std::vector<uint8_t> expected;
    // Expected frames are appended in the order in which the values are queued below, so the final
    // comparison checks order across values as well as content.
    auto expect = [&](std::vector<uint8_t> frame) { expected.insert(expected.end(), frame.begin(), frame.end()); };
    std::vector<WitsHandOffInput> values;

    // Inclination of the survey sequence: bit depth 100.0 m, directional zero length 12.0 m.
    WitsHandOffInput incl;
    incl.code = 16;
    incl.flags = 1;
    incl.value = 4.75f;
    incl.surveyDepth = std::max(0.0f, 100.0f - 12.0f);
    values.push_back(incl);
    // The float travels as its bit pattern, not as a converted integer: 88.0 goes out as
    // 0x42B00000.
    expect(EncodePost(kSurveyValueMsg, std::bit_cast<uint32_t>(88.0f), 15));
    expect(EncodePost(kSurveyValueMsg, std::bit_cast<uint32_t>(4.75f), 16));

    // Outside the survey sequence, and codes Wits never gets: nothing.
    WitsHandOffInput outside = incl;
    outside.flags = 0;
    values.push_back(outside);
    for (int code : {18, 22, 231}) {
        WitsHandOffInput none = incl;
        none.code = code;
        values.push_back(none);
    }

    // Code 208: one 48-byte record under 50, the value in the average slot.
    WitsHandOffInput agr;
    agr.code = 208;
    agr.gamma.gamma = 61.5f;
    agr.gamma.depth = 1480.0f;
    agr.gamma.drillState = DrillStateDrilling;
    agr.gamma.time = {45052.5, 0};
    values.push_back(agr);
    expect(EncodeCopyData(0, 50, Written(agr.gamma)));

    // Code 229: 3665 to 3671, record k with channels 27..27+k-1.
    WitsHandOffInput ar;
    ar.code = 229;
    ar.res = ResTemplate();
    for (std::size_t ch = 27; ch <= 33; ++ch)
        ar.res.channels[ch] = 100.0f + static_cast<float>(ch);
    values.push_back(ar);
    {
        ResDepthRecord growing = ResTemplate();
        for (uint32_t k = 0; k < 7; ++k) {
            // The record is not reset between rounds, which gives the growing content: 127.0 alone
            // under 3665, then 128.0 added under 3666, up to 133.0 under 3671.
            growing.channels[27 + k] = 100.0f + static_cast<float>(27 + k);
            expect(EncodeCopyData(2, 3665 + k, Written(growing)));
        }
    }

    // Code 230: 3681, 3681, 3682 ... 3687.
    WitsHandOffInput rimag;
    rimag.code = 230;
    rimag.res = ResTemplate();
    for (std::size_t ch = 34; ch <= 41; ++ch)
        rimag.res.channels[ch] = static_cast<float>(ch) / 4.0f;
    values.push_back(rimag);
    {
        ResDepthRecord growing = ResTemplate();
        const uint32_t numbers[] = {3681, 3681, 3682, 3683, 3684, 3685, 3686, 3687};
        for (uint32_t k = 0; k < 8; ++k) {
            // Quarters are exact in a float, from 8.5 in channel 34 to 10.25 in channel 41.
            growing.channels[34 + k] = static_cast<float>(34 + k) / 4.0f;
            expect(EncodeCopyData(2, numbers[k], Written(growing)));
        }
    }

    for (const auto& v : values)
        m_sender.Send(v);
    // Waiting for at least the expected size lets a surplus through to the byte comparison, where
    // it fails with its content shown.
    ASSERT_TRUE(WaitFor([&] { return wits.Size() >= expected.size(); })) << wits.Size() << " of " << expected.size();
    Pump(100ms);  // and nothing more comes

    const auto received = wits.Bytes();
    CheckedFrames(received);
    EXPECT_EQ(received, expected);
    EXPECT_EQ(m_sender.DroppedCount(), 0u);
    EXPECT_EQ(m_sender.RefusedCount(), 0u);

    // A non-finite value is counted and never reaches Wits.
    WitsHandOffInput bad = incl;
    bad.value = std::numeric_limits<float>::quiet_NaN();
    // Send returns the number of messages the link accepted. A refused value gives 0 and raises
    // the refused count, not the dropped one.
    EXPECT_EQ(m_sender.Send(bad), 0);
    EXPECT_EQ(m_sender.RefusedCount(), 1u);
    Pump(50ms);
    EXPECT_EQ(wits.Size(), expected.size());
}

// A missing receiver is a normal state: repeated sends return 0, write nothing to stderr and do
// not count as dropped. Dropping is counted for a receiver that is there but does not keep up.
TEST_F(WitsSenderTest, NoWitsMeansNothingSentAndNothingReported)
{
    WitsHandOffInput gamma;
    gamma.code = 50;
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_link.FindWindow(kWitsTitle), 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_sender.Send(gamma), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(m_sender.DroppedCount(), 0u);
}

TEST_F(WitsSenderTest, KilledReceiverCountsAsAbsentAndANewOneReplacesIt)
{
    WitsHandOffInput gamma;
    gamma.code = 51;
    gamma.gamma.upGamma = 20.0f;
    const auto frame = EncodeCopyData(0, 51, Written(gamma.gamma));
    {
        Receiver first;
        ASSERT_TRUE(first.Start());
        EXPECT_EQ(m_sender.Send(gamma), 1);
        // The frame must have arrived before the kill, or the test could not tell a delivered
        // message from a lost one.
        ASSERT_TRUE(WaitFor([&] { return first.Size() == frame.size(); }));
        first.Kill();
    }
    EXPECT_TRUE(fs::exists(fs::path(RunLinkFolder()) / "Wits")) << "the killed receiver left its socket";
    // The socket file still exists, so its presence alone must not count as a running receiver.
    EXPECT_EQ(m_link.FindWindow(kWitsTitle), 0u);
    EXPECT_EQ(m_sender.Send(gamma), 0);

    Receiver second;
    ASSERT_TRUE(second.Start()) << "a new listener replaces the left-over socket";
    // The same link and sender connect to the new process without being rebuilt. The message sent
    // in between is not kept for it, which is why exactly one frame is expected below.
    EXPECT_EQ(m_sender.Send(gamma), 1);
    ASSERT_TRUE(WaitFor([&] { return second.Size() == frame.size(); }));
    EXPECT_EQ(second.Bytes(), frame);
}

TEST_F(WitsSenderTest, StalledReceiverDropsWholeMessagesAndResumedGetsTheRestInOrder)
{
    Receiver wits;
    ASSERT_TRUE(wits.Start());
    WitsHandOffInput gamma;
    gamma.code = 50;
    gamma.gamma.gamma = 1.0f;
    ASSERT_EQ(m_sender.Send(gamma), 1);  // connected and accepted
    // A gamma frame takes 68 bytes, the 48 of the record and 20 of framing. Waiting for it means
    // the receiver is stopped with a working connection and nothing on the way.
    ASSERT_TRUE(WaitFor([&] { return wits.Size() == 68; }));

    wits.Signal(SIGSTOP);
    // 10000 frames are 680000 bytes, which must exceed what the buffers between the two processes
    // and the link's own queue can hold; otherwise nothing is dropped and the check below fails.
    constexpr uint32_t kSent = 10000;
    for (uint32_t i = 0; i < kSent; ++i) {
        // The depth serves as a serial number; a float holds every integer in this range exactly.
        gamma.gamma.depth = static_cast<float>(i);
        m_sender.Send(gamma);  // never waits on Wits
    }
    const uint64_t dropped = m_sender.DroppedCount();
    // These are EXPECT checks so that a failure does not leave the test before SIGCONT, with the
    // receiver still stopped.
    EXPECT_GT(dropped, 0u);
    EXPECT_LT(dropped, kSent);

    wits.Signal(SIGCONT);
    // The 1 is the frame sent before the stop. With 4000 dropped, for example, 6001 frames or
    // 408068 bytes must arrive.
    const std::size_t expectedBytes = 68 * (1 + kSent - dropped);
    ASSERT_TRUE(WaitFor([&] { return m_link.PendingBytes() == 0 && wits.Size() >= expectedBytes; }))
        << wits.Size() << " of " << expectedBytes;
    Pump(50ms);

    // Decoding the whole stream shows that drops fell on frame boundaries, since a partly written
    // message would break every frame after it.
    const auto frames = CheckedFrames(wits.Bytes());
    ASSERT_EQ(frames.size(), 1 + kSent - dropped);
    EXPECT_EQ(m_sender.DroppedCount(), dropped) << "nothing dropped after the resume";
    float previous = -1.0f;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const auto record = GammaDepthRecord::Read(frames[i].data.data());
        // Dropped messages leave gaps, so the depth has to rise but not by exactly one. Frame 0 is
        // skipped because it was sent before the numbering, and -1.0 lets depth 0 pass.
        ASSERT_GT(record.depth, previous) << "out of order at " << i;
        previous = record.depth;
    }
}

}  // namespace
