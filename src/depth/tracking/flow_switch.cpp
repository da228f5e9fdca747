/*
 * Turns probe answers into display texts and tones, taking the held time from the number of
 * answers, not from a clock.
 */
#include "depth/tracking/flow_switch.h"

#include "platform/text.h"

namespace depth {

std::string FlowHoldTimeText(int32_t seconds)
{
    return platform::FormatC(" %02d ：%02d ：%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

FlowSwitchCounter::Answer FlowSwitchCounter::Apply(uint8_t state)
{
    Answer answer;
    if (state == kFlowStateOff) {
        m_present = 0;
        answer.stateText = kFlowOffText;
        answer.tone = kFlowOffTone;
    } else if (state == kFlowStateOn) {
        m_present = 1;
        answer.stateText = kFlowOnText;
        answer.tone = kFlowOnTone;
    }
    ++m_counter;
    // After a reset, the answers on, on, off give 0, 1, 0; an unknown byte keeps the state and
    // counts on.
    if (m_previous != m_present)
        m_counter = 0;
    m_previous = m_present;
    answer.holdText = FlowHoldTimeText(m_counter);
    return answer;
}

}  // namespace depth
