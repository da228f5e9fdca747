// The simulated driller's display: it keeps the texts it is sent.

#include "sim/rig_sim.h"
#include "sim/rig_wire.h"

namespace sim {

using namespace wire;

// ---- Driller's display

void RigSim::HandleDisplay(const ReceivedFrame& f)
{
    if (Silent(Device::Display)) return;
    const double at = m_now + m_options.replyDelay;
    switch (f.code) {
    case 0x00: Reply(Device::Display, 0x00, {}, at); break;
    case 0x06:
        // n + 3, 00, n bytes of text, 00
        if (f.payload.size() >= 3 && m_options.keepHistory)
            m_displayTexts.emplace_back(f.payload.begin() + 2, f.payload.end() - 1);
        Reply(Device::Display, 0x06, {}, at);
        break;
    default: break;  // clock, mode, range, pressures, values and pump state are not answered
    }
}

}  // namespace sim
