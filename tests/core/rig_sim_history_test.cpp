// The simulated rig as its program runs it, keeping no history: hours of streaming leave its
// lists as short as minutes do, and the line carries exactly the bytes of a rig that keeps
// everything.

#include "core/devices/device_frame.h"
#include "sim/rig_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

// What the rig holds that could grow with time.
struct Held {
    std::size_t pulses = 0, transmissions = 0, expected = 0, history = 0;

    void TakeLarger(const Held& o)
    {
        pulses = std::max(pulses, o.pulses);
        transmissions = std::max(transmissions, o.transmissions);
        expected = std::max(expected, o.expected);
        history = std::max(history, o.history);
    }
};

Held HeldBy(const sim::RigSim& rig)
{
    Held h;
    if (const sim::PulseTrainSynth* s = rig.Synth()) {
        h.pulses = s->Pulses().size();
        h.transmissions = s->Transmissions().size();
        h.expected = s->Expected().size();
    }
    h.history = rig.Received().size() + rig.Sent().size() + rig.DisplayTexts().size();
    return h;
}

void Send(sim::RigSim& rig, const CommandFrame& frame, double now)
{
    rig.Receive(frame.Bytes(), now);
}

TEST(RigSimHistory, TwoHoursOfStreamingHoldNoMoreThanTenMinutesAndSendTheSameBytes)
{
    sim::RigOptions options;
    options.seed = 5;
    options.pulseWidth = 10;
    // An impaired line: every random choice must come out the same without the history.
    options.garbageRate = 0.1;
    options.splitRate = 0.1;
    options.badCheckRate = 0.02;
    sim::RigOptions program = options;
    program.keepHistory = false;
    sim::RigSim keeping(options), bounded(program);

    Send(keeping, BuildBoxCommand(0x01), 0.0);
    Send(bounded, BuildBoxCommand(0x01), 0.0);
    constexpr int kTenMinutes = 600, kTwoHours = 7200;
    Held atTenMinutes, later;
    for (int second = 0; second < kTwoHours; ++second) {
        // Polled every second as the program polls, a display text every ten.
        const double polled = second + 0.25;
        for (sim::RigSim* rig : {&keeping, &bounded}) {
            Send(*rig, BuildProbeCommand(0x19), polled);
            Send(*rig, BuildDepthUnitCommand(0x01), polled);
            Send(*rig, BuildGammaCommand(0x11), polled);
            if (second % 10 == 0) {
                const std::string text = "depth " + std::to_string(second);
                std::vector<uint8_t> payload{static_cast<uint8_t>(text.size() + 3), 0};
                payload.insert(payload.end(), text.begin(), text.end());
                payload.push_back(0);
                Send(*rig, BuildDisplayCommand(0x06, payload), polled);
            }
        }
        ASSERT_EQ(bounded.TakeDueBytes(second + 1.0), keeping.TakeDueBytes(second + 1.0)) << "second " << second;
        (second < kTenMinutes ? atTenMinutes : later).TakeLarger(HeldBy(bounded));
    }
    // The stream starts with the box's reply, a few milliseconds in.
    ASSERT_EQ(bounded.StreamPackets(), static_cast<std::size_t>(kTwoHours - 1));
    EXPECT_GT(keeping.Synth()->Transmissions().size(), 50u);

    EXPECT_EQ(later.history, 0u);
    EXPECT_LE(later.pulses, atTenMinutes.pulses);
    EXPECT_LE(later.transmissions, atTenMinutes.transmissions);
    EXPECT_LE(later.expected, atTenMinutes.expected);
}

}  // namespace
