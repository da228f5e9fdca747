/*
 * Steps a ConnectSequence through its seven connect steps and compares what each would put on the
 * line, byte for byte, with literal frames. Advance describes the current step and moves on;
 * FrameOf turns that description into bytes, so the frame builders are tested along with the
 * stepper. The position lives in the sequence object, so a test reaches a later step by advancing
 * through the earlier ones. A clock passed to the constructor makes the clock step repeatable.
 */
#include "core/devices/connect_sequence.h"

#include "core/devices/device_frame.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The frame a step puts on the line, built the way the frame's send functions build it.
Bytes FrameOf(const ConnectStep& step)
{
    CommandFrame frame;
    switch (step.kind) {
    case ConnectStep::Kind::HexText:
        frame = HexCommandFrame(step.hexText);
        break;
    case ConnectStep::Kind::ProbeConnect:
        frame = BuildProbeCommand(0);
        break;
    case ConnectStep::Kind::DisplayCommand:
        frame = BuildDisplayCommand(step.code, step.payload);
        break;
    }
    return Bytes(frame.Bytes().begin(), frame.Bytes().end());
}

// Puts six 0xFF bytes in front of rest; copying starts at index 6, just past them.
Bytes Six(std::initializer_list<uint8_t> rest)
{
    Bytes bytes(6 + rest.size(), 0xFF);
    std::copy(rest.begin(), rest.end(), bytes.begin() + 6);
    return bytes;
}

TEST(ConnectSequence, SevenStepsThenStopAndStartAgain)
{
    int clockCalls = 0;
    ConnectSequence sequence([&] {
        ++clockCalls;
        return platform::DateTimeFields{2024, 6, 30, 1, 2, 3};
    });
    // The last byte is the XOR of those after the 0xFF run: 0x40 ^ 0x46 ^ 0x04 ^ 0x00 = 0x02. In
    // the fifth frame E8 07 is 2024, low byte first, 06 1E is 30 June, and 8B 0E 00 00 is 3723,
    // the seconds from midnight to 01:02:03.
    const std::vector<Bytes> expected = {
        Six({0xE0, 0x00, 0x04, 0x00, 0xE4}),
        Six({0x01, 0x46, 0x00, 0x00, 0x47}),
        Six({0x41, 0x46, 0x00, 0x00, 0x07}),
        Six({0x40, 0x46, 0x00, 0x00, 0x06}),
        Six({0x40, 0x46, 0x07, 0x08, 0xE8, 0x07, 0x06, 0x1E, 0x8B, 0x0E, 0x00, 0x00, 0x7B}),
        Six({0x40, 0x46, 0x04, 0x00, 0x02}),
        Six({0x40, 0x46, 0x05, 0x0C, 0x01, 0x12, 0x00, 0x00, 0xC8, 0x43, 0x00, 0x00, 0xA0, 0xC1, 0x00, 0x00, 0xF6}),
    };

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < ConnectSequence::kStepCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(sequence.NextStep(), i);
            const ConnectStep step = sequence.Advance(400.0f, -20.0f);
            EXPECT_EQ(step.index, i);
            EXPECT_EQ(FrameOf(step), expected[static_cast<std::size_t>(i)]);
            EXPECT_EQ(step.stopTimer, i == 6);
        }
        // The next sequence starts with the box.
        EXPECT_EQ(sequence.NextStep(), 0);
    }
    // The clock is read for the display clock step only.
    EXPECT_EQ(clockCalls, 2);
}

TEST(ConnectSequence, RestartMidwayGoesOnFromTheCurrentStep)
{
    ConnectSequence sequence([] { return platform::DateTimeFields{2024, 1, 1, 0, 0, 0}; });
    sequence.Advance(400.0f, -20.0f);
    sequence.Advance(400.0f, -20.0f);
    // Timer 4 set again here changes nothing in the stepper.
    const ConnectStep step = sequence.Advance(400.0f, -20.0f);
    EXPECT_EQ(step.index, 2);
    EXPECT_EQ(step.kind, ConnectStep::Kind::HexText);
    EXPECT_EQ(step.hexText, kDepthUnitConnectHex);

    // The range step takes the limits it is given.
    while (sequence.NextStep() != 6)
        sequence.Advance(0.0f, 0.0f);
    const ConnectStep range = sequence.Advance(200.0f, 0.0f);
    EXPECT_EQ(range.code, 5);
    // 200.0f is 0x43480000, stored low byte first as 00 00 48 43.
    EXPECT_EQ(range.payload, (Bytes{0x01, 0x12, 0x00, 0x00, 0x48, 0x43, 0, 0, 0, 0, 0, 0}));
}

TEST(ConnectSequence, DefaultClockIsLocalTime)
{
    ConnectSequence sequence;
    ConnectStep clock;
    while (sequence.NextStep() != 4)
        sequence.Advance(0.0f, 0.0f);
    clock = sequence.Advance(0.0f, 0.0f);
    // Ends the test on a short payload, because the lines below index into it.
    ASSERT_EQ(clock.payload.size(), 8u);
    const int year = clock.payload[0] | (clock.payload[1] << 8);
    EXPECT_GE(year, 2024);
    EXPECT_GE(clock.payload[2], 1);
    EXPECT_LE(clock.payload[2], 12);
}

}  // namespace
