// The simulated gamma probe: its clock, storage settings, stored records and usage time.

#include "sim/rig_sim.h"
#include "sim/rig_wire.h"

#include <cmath>

namespace sim {

using namespace wire;

// ---- Gamma probe

int32_t RigSim::GammaUsageSeconds() const
{
    // Whole seconds since the last clear, rounded down: 59.9 s reads 59.
    return static_cast<int32_t>(std::floor(m_now - m_gammaUsageZero));
}

void RigSim::HandleGamma(const ReceivedFrame& f)
{
    if (Silent(Device::Gamma)) return;
    const double at = m_now + m_options.replyDelay;
    const auto& p = f.payload;
    switch (f.code) {
    case 0x02:
        // A later command 3 then reports a count of 0 and sends no records, even when gammaSamples
        // is set.
        m_storedGammaRecords = 0;
        Reply(Device::Gamma, 0x02, {}, at);
        break;
    case 0x03: {
        std::vector<uint8_t> count(4, 0);
        PutU32(count, 0, static_cast<uint32_t>(m_storedGammaRecords));
        // The count goes out first, and the records follow at later times.
        Reply(Device::Gamma, 0x03, count, at);
        // Records numbered from 0: counts at 0, 2 and 4, BCD second, minute, hour and day at 10
        // to 13 of the record, which follows the number.
        for (int i = 0; i < m_storedGammaRecords; ++i) {
            RigOptions::GammaStoredSample sample;
            if (static_cast<std::size_t>(i) < m_options.gammaSamples.size()) {
                sample = m_options.gammaSamples[static_cast<std::size_t>(i)];
            } else {
                // Seeded by the record's number alone, not by the reply's serial, so reading the
                // memory twice gives the same records.
                SplitMix64 rng(Mix(m_options.seed, 0x6303, static_cast<uint64_t>(i)));
                sample.up = static_cast<uint16_t>(rng.Below(400));
                sample.down = static_cast<uint16_t>(rng.Below(400));
                sample.average = static_cast<uint16_t>(rng.Below(400));
                // Records lie a minute apart from one hour before clockStart: with a start of
                // 12:00:00, record 2 is stamped 11:02:00.
                const platform::DateTimeFields t = CivilFromSeconds(SecondsOf(m_options.clockStart) - 3600 + 60LL * i);
                sample.second = ToBcd(t.second);
                sample.minute = ToBcd(t.minute);
                sample.hour = ToBcd(t.hour);
                sample.day = ToBcd(t.day);
            }
            // Four bytes of record number precede the 14-byte record, so record offset 10 is
            // payload offset 14.
            std::vector<uint8_t> record(4 + 14, 0);
            PutU32(record, 0, static_cast<uint32_t>(i));
            PutU16(record, 4, sample.up);
            PutU16(record, 6, sample.down);
            PutU16(record, 8, sample.average);
            record[14] = sample.second;
            record[15] = sample.minute;
            record[16] = sample.hour;
            record[17] = sample.day;
            // The i + 1 keeps record 0 one interval behind the count. With the default delays the
            // count leaves 0.005 s after the command and record 0 at 0.015 s.
            Reply(Device::Gamma, 0x03, record, at + m_options.chunkInterval * (i + 1));
        }
        break;
    }
    case 0x04:
        // A short payload changes nothing but is still acknowledged, unlike the clock command
        // 0x0E, which then stays unanswered.
        if (p.size() >= 4) {
            m_gammaDelay = GetU16(p, 0);
            m_gammaStorageInterval = GetU16(p, 2);
        }
        Reply(Device::Gamma, 0x04, {}, at);
        break;
    case 0x05: {
        std::vector<uint8_t> reply(4, 0);
        PutU16(reply, 0, m_gammaDelay);
        PutU16(reply, 2, m_gammaStorageInterval);
        Reply(Device::Gamma, 0x05, reply, at);
        break;
    }
    case 0x0E:
        if (p.size() >= 7) {
            platform::DateTimeFields t;
            t.second = FromBcd(p[0]);
            t.minute = FromBcd(p[1]);
            t.hour = FromBcd(p[2]);
            t.day = FromBcd(p[3]);
            // p[4] is skipped: it is the place of the day of the week in reply 0x0F, which is
            // worked out from the date instead.
            t.month = FromBcd(p[5]);
            t.year = 2000 + FromBcd(p[6]);
            // The offset is relative to clockStart plus sim time, so elapsed time is taken off.
            // Setting 12:10:00 at sim time 100.5 with a start of 12:00:00 gives 600 - 100 = 500 s.
            // The floor keeps the offset in whole seconds.
            m_gammaClockOffset = static_cast<double>(SecondsOf(t) - SecondsOf(m_options.clockStart)) - std::floor(m_now);
            Reply(Device::Gamma, 0x0E, {}, at);
        }
        break;
    case 0x0F: {
        const platform::DateTimeFields t = ClockAt(m_now, m_gammaClockOffset);
        Reply(Device::Gamma, 0x0F,
              {ToBcd(t.second), ToBcd(t.minute), ToBcd(t.hour), ToBcd(t.day), static_cast<uint8_t>(DayOfWeek(t)),
               ToBcd(t.month), ToBcd(t.year - 2000)},
              at);
        break;
    }
    case 0x10:
        if (!p.empty()) m_gammaSampling = p[0];
        Reply(Device::Gamma, 0x10, {}, at);
        break;
    case 0x11: Reply(Device::Gamma, 0x11, {m_gammaSampling}, at); break;
    case 0x12:
        // Only the zero point moves; the usage time is worked out from m_now whenever it is asked
        // for.
        m_gammaUsageZero = m_now;
        Reply(Device::Gamma, 0x12, {}, at);
        break;
    case 0x13: {
        std::vector<uint8_t> reply(4, 0);
        PutU32(reply, 0, static_cast<uint32_t>(GammaUsageSeconds()));
        Reply(Device::Gamma, 0x13, reply, at);
        break;
    }
    case 0x15: {
        std::vector<uint8_t> reply{'G', 'M', '2', '4', '0', '0', '0', '1', 0x24, 0x05, 0x20};
        Reply(Device::Gamma, 0x15, reply, at);
        break;
    }
    case 0x19: {
        // Index 4 is the gamma probe's own reply serial, so traffic of the other devices does not
        // change these values.
        SplitMix64 rng(Mix(m_options.seed, 0x6325, m_deviceSerial[4]));
        std::vector<uint8_t> reply(9, 0);
        for (std::size_t c = 0; c < 3; ++c) PutU16(reply, 2 * c, static_cast<uint16_t>(rng.Below(400)));
        reply[6] = static_cast<uint8_t>(rng.Below(2));
        // Starts at the odd offset 7, right after the single byte at 6, and fills the nine-byte
        // reply.
        PutU16(reply, 7, static_cast<uint16_t>(rng.Below(65536)));
        Reply(Device::Gamma, 0x19, reply, at);
        break;
    }
    default: break;
    }
}

}  // namespace sim
