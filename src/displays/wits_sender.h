#pragma once
// Gives one decoded value's hand-off to the window titled "Wits" through the window link: the
// window is looked up once per value; no window means nothing is sent and nothing is reported.
// Sends never wait on Wits (full queues drop and count, see platform::WindowLink).

#include "displays/wits_hand_off.h"

#include <cstdint>
#include <vector>

namespace platform {
class WindowLink;
}

namespace displays {

class WitsSender {
public:
    explicit WitsSender(platform::WindowLink& link);

    // The hand-off of one decoded value. Returns the number of messages the link took.
    int Send(const WitsHandOffInput& value);
    int Send(const std::vector<WitsMessage>& messages);

    // Hand-offs left out for a non-finite value or record.
    uint64_t RefusedCount() const { return m_refused; }
    // Messages the link dropped (no room, or Wits hung up).
    uint64_t DroppedCount() const;

private:
    platform::WindowLink& m_link;
    uint64_t m_refused = 0;
};

}  // namespace displays
