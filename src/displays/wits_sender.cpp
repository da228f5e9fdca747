/*
 * Passes hand-off messages to the Wits window in their given order and counts those the link
 * accepts. A result of 0 can mean an empty hand-off, no window or no message taken.
 */
#include "displays/wits_sender.h"

#include "platform/window_link_qt.h"
#include "shared/message_ids.h"

#include <bit>

namespace displays {

WitsSender::WitsSender(platform::WindowLink& link) : m_link(link) {}

int WitsSender::Send(const WitsHandOffInput& value)
{
    WitsHandOffResult result = WitsHandOff(value);
    // Counted before the window lookup, so refusals add up even while Wits is not running.
    m_refused += static_cast<uint64_t>(result.refused);
    return Send(result.messages);
}

int WitsSender::Send(const std::vector<WitsMessage>& messages)
{
    if (messages.empty())
        return 0;
    const auto window = m_link.FindWindow(kWitsTitle);
    if (window == 0)
        return 0;
    int taken = 0;
    for (const WitsMessage& m : messages) {
        bool ok = false;
        // The float's bit pattern travels, not a rounded number: 1.0 goes as 0x3F800000.
        if (m.kind == WitsMessage::Kind::SurveyValue)
            ok = m_link.PostMessage(window, messages::WM_WITS_SURVEY_VALUE, std::bit_cast<uint32_t>(m.value), m.item);
        else
            ok = m_link.CopyData(window, m.wParam, m.dwData, m.bytes);
        taken += ok ? 1 : 0;
    }
    return taken;
}

uint64_t WitsSender::DroppedCount() const
{
    return m_link.DroppedCount();
}

}  // namespace displays
