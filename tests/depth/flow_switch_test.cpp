// The flow switch counter: states 1 and 13 set the switch and sound their tones, any other state
// only counts, and a change of state starts the count again.

#include "depth/tracking/flow_switch.h"

#include <gtest/gtest.h>

namespace {

TEST(FlowSwitch, AnswersCountTheHoldTimeAndSoundTheirTones)
{
    depth::FlowSwitchCounter counter;
    struct Step {
        uint8_t state;
        const char* stateText;  // nullptr: unchanged
        std::optional<depth::FlowTone> tone;
        const char* hold;
    };
    const Step steps[] = {
        {1, "流量开关：开", depth::kFlowOnTone, " 00 ：00 ：00"},
        {1, "流量开关：开", depth::kFlowOnTone, " 00 ：00 ：01"},
        {1, "流量开关：开", depth::kFlowOnTone, " 00 ：00 ：02"},
        {13, "流量开关：关", depth::kFlowOffTone, " 00 ：00 ：00"},
        {7, nullptr, std::nullopt, " 00 ：00 ：01"},
        {13, "流量开关：关", depth::kFlowOffTone, " 00 ：00 ：02"},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto answer = counter.Apply(steps[i].state);
        EXPECT_EQ(answer.stateText.has_value(), steps[i].stateText != nullptr) << i;
        if (steps[i].stateText && answer.stateText) {
            EXPECT_EQ(*answer.stateText, steps[i].stateText) << i;
        }
        EXPECT_EQ(answer.tone, steps[i].tone) << i;
        EXPECT_EQ(answer.holdText, steps[i].hold) << i;
    }
    EXPECT_EQ(depth::kFlowOnTone, (depth::FlowTone{700, 100}));
    EXPECT_EQ(depth::kFlowOffTone, (depth::FlowTone{500, 500}));

    // "时间清零" keeps the state: the next answer of the same state shows one second.
    counter.ResetCounter();
    EXPECT_EQ(counter.Apply(13).holdText, " 00 ：00 ：01");
    // A fresh start is off: a first off answer holds one second, a first on answer none.
    counter.Reset();
    EXPECT_EQ(counter.Apply(13).holdText, " 00 ：00 ：01");
    counter.Reset();
    EXPECT_EQ(counter.Apply(1).holdText, " 00 ：00 ：00");
}

TEST(FlowSwitch, HoldTimeText)
{
    EXPECT_EQ(depth::FlowHoldTimeText(0), " 00 ：00 ：00");
    EXPECT_EQ(depth::FlowHoldTimeText(3725), " 01 ：02 ：05");
    EXPECT_EQ(depth::FlowHoldTimeText(360000 + 59), " 100 ：00 ：59");  // hours are not cut
}

}  // namespace
