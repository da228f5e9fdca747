// The simulated depth unit: drawworks count and hookload, played from a list or fixed.

#include "sim/rig_sim.h"
#include "sim/rig_wire.h"

#include <algorithm>

namespace sim {

using namespace wire;

// ---- Depth unit

void RigSim::HandleDepth(const ReceivedFrame& f)
{
    if (Silent(Device::DepthUnit)) return;
    const double at = m_now + m_options.replyDelay;
    switch (f.code) {
    case 0x00: Reply(Device::DepthUnit, 0x00, {}, at); break;
    case 0x01: {
        const auto& list = m_options.depthReadings;
        if (!list.empty()) {
            // Once the list has run out, m_depthPlayed equals its size and the index stays on the
            // last reading.
            const DepthReadingStep& step = list[std::min(m_depthPlayed, list.size() - 1)];
            if (m_depthPlayed < list.size()) ++m_depthPlayed;
            m_encoder = static_cast<int32_t>(step.count + m_depthCountOffset);
            m_hookload = step.hookload;
        }
        // The reversal is applied only to the reported value; m_encoder keeps the unreversed
        // count. 12000 is reported as 8000.
        const int32_t count = m_depthReversed ? 20000 - m_encoder : m_encoder;
        std::vector<uint8_t> reading(8, 0);
        PutU32(reading, 0, static_cast<uint32_t>(count));
        PutU16(reading, 6, m_hookload);
        Reply(Device::DepthUnit, 0x01, reading, at);
        break;
    }
    case 0x02:
        m_depthReversed = !m_depthReversed;
        Reply(Device::DepthUnit, 0x02, {}, at);
        break;
    case 0x03: {
        // The count as the unit reports it reads 10000 from here on.
        const int32_t shown = m_depthReversed ? 20000 - m_encoder : m_encoder;
        // Both branches come to 10000 - m_encoder. Reversed at 12000, shown is 8000 and the shift
        // -2000; the encoder becomes 10000, which is reported as 20000 - 10000 = 10000.
        const int64_t shift = m_depthReversed ? shown - 10000 : 10000 - shown;
        // Kept apart from m_encoder because the next played reading overwrites that, and must
        // carry the same shift.
        m_depthCountOffset += shift;
        m_encoder = static_cast<int32_t>(m_encoder + shift);
        Reply(Device::DepthUnit, 0x03, {}, at);
        break;
    }
    default: break;
    }
}

}  // namespace sim
