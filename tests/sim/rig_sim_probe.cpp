// The simulated directional probe: its clock, real-time record, stored surveys and commands.

#include "sim/rig_sim.h"
#include "sim/rig_wire.h"

#include "core/survey/des_cipher.h"

#include <algorithm>
#include <cmath>

namespace sim {

using namespace wire;

// ---- Clock

std::vector<uint8_t> RigSim::ProbeClockPayload10() const
{
    // The year travels twice: in full as a little-endian number at bytes 1 and 2, and as BCD
    // counted from 2000 at byte 4. For 2024 these are E8 07 and 0x24. Byte 3 stays zero.
    const platform::DateTimeFields t = ClockAt(m_now, m_probeClockOffset);
    std::vector<uint8_t> p(10, 0);
    p[0] = 0x06;
    PutU16(p, 1, static_cast<uint16_t>(t.year));
    p[4] = ToBcd(t.year - 2000);
    p[5] = ToBcd(t.month);
    p[6] = ToBcd(t.day);
    p[7] = ToBcd(t.hour);
    p[8] = ToBcd(t.minute);
    p[9] = ToBcd(t.second);
    return p;
}

// ---- Directional probe

std::vector<uint8_t> RigSim::RealtimePayload()
{
    // The generator is seeded afresh on each call from the seed and the serial, so without a
    // preset record repeated requests give the same values. Each value depends on its place in the
    // draw order, so a draw added in the middle changes the ones after it.
    SplitMix64 rng(Mix(m_options.seed, 0x25, m_deviceSerial[0]));
    ProbeRealtimeValues v;
    if (m_nextRealtime) {
        v = *m_nextRealtime;
        // A preset record serves one request; the next one falls back to generated values.
        m_nextRealtime.reset();
    } else {
        auto u = [&](double lo, double hi) { return static_cast<float>(lo + (hi - lo) * rng.Uniform()); };
        v.floats[0] = u(0, 180);    // inclination
        v.floats[1] = u(0, 360);    // azimuth
        v.floats[2] = std::round(u(20, 120) * 10.f) / 10.f;  // temperature, 0.1 degree steps
        v.floats[3] = u(0, 360);
        v.floats[4] = u(0, 360);
        v.floats[5] = u(-90, 90);
        v.floats[6] = u(0.98, 1.02);
        v.floats[7] = u(0.45, 0.55);
        for (int i = 8; i < 14; ++i) v.floats[static_cast<std::size_t>(i)] = u(-1, 1);
        for (int i = 14; i < 20; ++i) v.floats[static_cast<std::size_t>(i)] = std::round(u(-30000, 30000));
        v.battery = std::round(u(20, 30) * 10.f) / 10.f;
        v.averageGamma = static_cast<uint16_t>(rng.Below(300));
        v.upGamma = static_cast<uint16_t>(rng.Below(300));
        v.downGamma = static_cast<uint16_t>(rng.Below(300));
        v.toolfaceCount = static_cast<uint16_t>(rng.Below(65536));
        v.rotation = static_cast<uint8_t>(rng.Below(256));
        v.last = {static_cast<uint16_t>(rng.Below(65536)), static_cast<uint16_t>(rng.Below(65536))};
    }

    std::vector<uint8_t> p(97, 0);
    // seen becomes what a reader can get out of this payload. It equals v in the first layout
    // below and departs from it in the second.
    ProbeRealtimeValues seen = v;
    if (m_options.probeDataFormat != 0) {
        // In this layout nothing overlaps: twenty floats fill bytes 0..79, and last[1] ends at
        // byte 96, the final one of the 97.
        for (std::size_t i = 0; i < 20; ++i) PutF32(p, 4 * i, v.floats[i]);
        PutF32(p, 80, v.battery);
        PutU16(p, 84, v.averageGamma);
        PutU16(p, 86, v.upGamma);
        PutU16(p, 88, v.downGamma);
        PutU16(p, 90, v.toolfaceCount);
        p[92] = v.rotation;
        PutU16(p, 93, v.last[0]);
        PutU16(p, 95, v.last[1]);
    } else {
        for (std::size_t i = 0; i < 8; ++i) PutF32(p, 4 * i, v.floats[i]);
        // Format 0 carries the temperature times ten, so 25.3 travels as 253. The write to offset
        // 8 must follow the loop above, which has just put the unscaled value there.
        const float wireTemperature = v.floats[2] * 10.f;
        PutF32(p, 8, wireTemperature);
        for (std::size_t i = 0; i < 6; ++i) {
            PutF32(p, 56 + 4 * i, v.floats[8 + i]);   // Gx..Mz travel in the second block
            PutF32(p, 32 + 4 * i, v.floats[14 + i]);  // the six further values in the first
        }
        // The battery travels in fifths: 24.0 goes out as 120.
        const float wireBattery = v.battery * 5.f;
        PutF32(p, 80, wireBattery);
        // The two gamma counts go in low byte first; four random bytes fill the block up to the
        // eight bytes DES works on.
        uint8_t plain[8] = {static_cast<uint8_t>(v.averageGamma & 0xFF), static_cast<uint8_t>(v.averageGamma >> 8),
                            static_cast<uint8_t>(v.upGamma & 0xFF), static_cast<uint8_t>(v.upGamma >> 8),
                            static_cast<uint8_t>(rng.Below(256)), static_cast<uint8_t>(rng.Below(256)),
                            static_cast<uint8_t>(rng.Below(256)), static_cast<uint8_t>(rng.Below(256))};
        DesCipher des;
        des.SetKey(m_options.desKey);
        des.EncryptBlock(plain);
        // The cipher text covers bytes 88..95, where the other layout has downGamma,
        // toolfaceCount, rotation and the first three bytes of last.
        std::copy(des.Result().begin(), des.Result().begin() + 8, p.begin() + 88);
        p[96] = static_cast<uint8_t>(rng.Below(256));
        // The fields that overlap the enciphered block read its cipher bytes.
        seen.floats[2] = wireTemperature / 10.f;
        // Dividing the scaled float back, instead of keeping v.battery, carries the rounding of
        // the round trip into the expected value. The temperature above is treated the same way.
        seen.battery = wireBattery / 5.f;
        seen.downGamma = GetU16(p, 88);
        seen.toolfaceCount = GetU16(p, 90);
        seen.rotation = p[92];
        // last[1] joins cipher byte 95 with the random byte at 96. averageGamma and upGamma keep
        // their plain values in seen, since deciphering the block gives them back.
        seen.last = {GetU16(p, 93), GetU16(p, 95)};
    }
    m_lastRealtime = seen;
    return p;
}

// Seeding with the index makes a record the same however often and in whatever order the records
// are read. A sample given in the options replaces the whole generated record; indexes past the
// given samples stay generated.
std::vector<uint8_t> RigSim::StoredProbeRecord(uint32_t index)
{
    SplitMix64 rng(Mix(m_options.seed, 0x303, index));
    int temperature = 200 + static_cast<int>(rng.Below(800));  // tenths
    int raw[6];
    for (int& r : raw) r = static_cast<int>(rng.Below(60001)) - 30000;
    // Records lie ten minutes apart and begin one day before the clock's start, so index 144 falls
    // exactly on clockStart (144 * 600 = 86400).
    platform::DateTimeFields t = CivilFromSeconds(SecondsOf(m_options.clockStart) - 86400 + 600LL * index);
    bool pump = rng.Below(2) == 1;
    int voltageTenths = 200 + static_cast<int>(rng.Below(100));
    if (index < m_options.probeSamples.size()) {
        const RigOptions::ProbeStoredSample& given = m_options.probeSamples[index];
        temperature = given.temperatureTenths;
        for (std::size_t i = 0; i < 6; ++i) raw[i] = given.raw[i];
        t = given.time;
        pump = given.pump;
        voltageTenths = given.voltageTenths;
    }
    if (m_options.probeDataFormat != 0) {
        // This 29-byte layout has the temperature before the raw values and the time running from
        // seconds up to the year. Bytes 22 and 25 stay zero.
        std::vector<uint8_t> p(29, 0);
        PutU32(p, 0, index);
        PutI16(p, 4, temperature);
        for (std::size_t i = 0; i < 6; ++i) PutI16(p, 6 + 2 * i, raw[i]);
        p[18] = ToBcd(t.second);
        p[19] = ToBcd(t.minute);
        p[20] = ToBcd(t.hour);
        p[21] = ToBcd(t.day);
        p[22] = 0;
        p[23] = ToBcd(t.month);
        p[24] = ToBcd(t.year - 2000);
        PutU16(p, 26, static_cast<uint16_t>(voltageTenths));
        p[28] = pump ? 1 : 0;
        return p;
    }
    // The 30-byte layout of format 0 has the time running from the year down to seconds and the
    // temperature last. Bytes 16..19 stay zero.
    std::vector<uint8_t> p(30, 0);
    PutU32(p, 0, index);
    for (std::size_t i = 0; i < 6; ++i) PutI16(p, 4 + 2 * i, raw[i]);
    p[20] = ToBcd(t.year - 2000);
    p[21] = ToBcd(t.month);
    p[22] = ToBcd(t.day);
    p[23] = ToBcd(t.hour);
    p[24] = ToBcd(t.minute);
    p[25] = ToBcd(t.second);
    p[26] = pump ? 1 : 0;
    // Halving the tenths drops an odd one: 245 becomes 122, which reads back as 24.4 volts.
    // Generated voltages of 200..299 tenths give 100..149 and fit the byte.
    p[27] = static_cast<uint8_t>(voltageTenths / 2);  // fifths of a volt
    PutI16(p, 28, temperature);
    return p;
}

// Answers one command by its code, giving Reply a time replyDelay after now; answers in several
// frames are spaced by chunkInterval. Where a command needs a payload, one that is too short or
// does not match gets no answer, except for 0x05.
void RigSim::HandleProbe(const ReceivedFrame& f)
{
    if (Silent(Device::Probe)) return;
    const double at = m_now + m_options.replyDelay;
    const auto& p = f.payload;
    switch (f.code) {
    case 0x00: {
        std::vector<uint8_t> reply{0x00, 0x01, 0x01, 0x03, 0x00, 0x01, 0x05, 0x01, 0x05, 0x00, 0x00, 0x01};
        if (m_options.probeDataFormat != 0) reply[3] = 0x02;  // another firmware, the usual layout
        Reply(Device::Probe, 0x00, reply, at);
        break;
    }
    case 0x02:
        // Clearing needs 0xFF followed by both configured bytes. Afterwards 0x03 reports a count
        // of zero and sends no records.
        if (p.size() >= 3 && p[0] == 0xFF && p[1] == m_options.clearWord[0] && p[2] == m_options.clearWord[1]) {
            m_storedProbeRecords = 0;
            Reply(Device::Probe, 0x02, {}, at);
        }
        break;
    case 0x03: {
        std::vector<uint8_t> count(4, 0);
        PutU32(count, 0, static_cast<uint32_t>(m_storedProbeRecords));
        Reply(Device::Probe, 0x03, count, at);
        // The records use the same code as the count frame. The factor i + 1 puts the first record
        // one interval after the count, not at the same moment.
        for (int i = 0; i < m_storedProbeRecords; ++i)
            Reply(Device::Probe, 0x03, StoredProbeRecord(static_cast<uint32_t>(i)), at + m_options.chunkInterval * (i + 1));
        break;
    }
    case 0x04: {
        std::vector<uint8_t> reply{0x00};
        reply.insert(reply.end(), m_storageSettings.begin(), m_storageSettings.end());
        Reply(Device::Probe, 0x04, reply, at);
        break;
    }
    case 0x05: {
        // A short payload changes nothing, yet the answer still goes out and shows the settings as
        // they stand.
        if (p.size() >= m_storageSettings.size()) std::copy_n(p.begin(), m_storageSettings.size(), m_storageSettings.begin());
        std::vector<uint8_t> reply{0x00};
        reply.insert(reply.end(), m_storageSettings.begin(), m_storageSettings.end());
        Reply(Device::Probe, 0x05, reply, at);
        break;
    }
    case 0x0E:
        if (p.size() >= 9) {
            platform::DateTimeFields t;
            t.year = 2000 + FromBcd(p[3]);
            t.month = FromBcd(p[4]);
            t.day = FromBcd(p[5]);
            t.hour = FromBcd(p[6]);
            t.minute = FromBcd(p[7]);
            t.second = FromBcd(p[8]);
            // The whole seconds already run are taken off the offset. With a start of 12:00:00, a
            // set time of 13:00:00 and m_now at 90.4, it becomes 3600 - 90 = 3510.
            m_probeClockOffset = static_cast<double>(SecondsOf(t) - SecondsOf(m_options.clockStart)) - std::floor(m_now);
            // The payload is built after the offset is stored, so the answer shows the newly set
            // clock.
            Reply(Device::Probe, 0x0E, ProbeClockPayload10(), at);
        }
        break;
    case 0x21: Reply(Device::Probe, 0x21, ProbeClockPayload10(), at); break;
    case 0x11: {
        if (p.size() < 2) break;
        std::array<uint8_t, PulseModeRecord::kSize> table{};
        WritePulseModeRecord(m_probeTable, table.data());
        // The request names the first chunk: 0 brings all seven, 5 brings chunks 5 and 6, and
        // anything above 6 brings none. Because n advances for a dropped chunk too, its time slot
        // stays empty.
        for (int k = GetU16(p, 0), n = 0; k <= 6; ++k, ++n) {
            if (k == m_options.dropCodingChunk) continue;
            std::vector<uint8_t> chunk(34, 0);
            PutU16(chunk, 0, static_cast<uint16_t>(k));
            for (std::size_t b = 0; b < 32; ++b) {
                const std::size_t at207 = 32 * static_cast<std::size_t>(k) + b;
                // Seven chunks span 224 bytes; positions past the end of the record are filled
                // with zero.
                chunk[2 + b] = at207 < table.size() ? table[at207] : 0x00;
            }
            Reply(Device::Probe, 0x11, chunk, at + m_options.chunkInterval * n);
        }
        break;
    }
    case 0x12: {
        if (p.size() < 34) break;
        const uint16_t k = GetU16(p, 0);
        // Chunks collect in m_staging, and the table in use changes only when chunk 6 arrives, so
        // the sender must send it last. An index above 6 is acknowledged but not stored.
        if (k <= 6) {
            std::copy_n(p.begin() + 2, 32, m_staging.begin() + 32 * k);
            if (k == 6) m_probeTable = ReadPulseModeRecord(m_staging.data());
        }
        std::vector<uint8_t> ack(2, 0);
        PutU16(ack, 0, k);
        Reply(Device::Probe, 0x12, ack, at);
        break;
    }
    case 0x18: {
        SplitMix64 rng(Mix(m_options.seed, 0x24, m_deviceSerial[0]));
        std::vector<uint8_t> frame(8);
        for (uint8_t& b : frame) b = static_cast<uint8_t>(rng.Below(256));
        if (m_options.steeringFrame)
            frame.assign(m_options.steeringFrame->begin(), m_options.steeringFrame->end());
        Reply(Device::Probe, 0x18, frame, at);
        break;
    }
    case 0x19: Reply(Device::Probe, 0x19, RealtimePayload(), at); break;
    case 0x20: {
        // The simulation time is sent as hours, minutes and seconds in plain binary: 3725 seconds
        // give 1, 2, 5. The hours wrap at 100.
        const long long hold = static_cast<long long>(m_now);
        uint8_t state = m_streaming ? 1 : 13;
        if (!m_options.flowStates.empty()) {
            // Scripted states play one per request and then hold on the last: a list of two gives
            // first, second, second.
            state = m_options.flowStates[std::min(m_flowPlayed, m_options.flowStates.size() - 1)];
            ++m_flowPlayed;
        }
        Reply(Device::Probe, 0x20,
              {0x00, 0x00, state, static_cast<uint8_t>(hold / 3600 % 100),
               static_cast<uint8_t>(hold % 3600 / 60), static_cast<uint8_t>(hold % 60)},
              at);
        break;
    }
    case 0x31:
        for (int k = 0, n = 0; k < 32; ++k) {
            if (k == m_options.dropCalibrationChunk) continue;
            std::vector<uint8_t> chunk(34, 0);
            PutU16(chunk, 0, static_cast<uint16_t>(k));
            std::copy_n(m_calibration.begin() + 32 * k, 32, chunk.begin() + 2);
            // Here n advances only when a chunk is sent, so the chunks after a dropped one close
            // the gap in time, unlike 0x11.
            Reply(Device::Probe, 0x31, chunk, at + m_options.chunkInterval * n++);
        }
        break;
    case 0x32: {
        std::vector<uint8_t> info(23, 0);
        const char* number = "TP-2406-0017";
        // The text takes 12 bytes; the rest up to byte 18 stays zero.
        for (std::size_t i = 0; number[i] && i < 16; ++i) info[i] = static_cast<uint8_t>(number[i]);
        PutU16(info, 19, 2023);
        info[21] = 11;
        info[22] = 8;
        Reply(Device::Probe, 0x32, info, at);
        break;
    }
    case 0x33: {
        std::vector<uint8_t> seconds(4, 0);
        PutU32(seconds, 0, 123456u + static_cast<uint32_t>(m_now));
        Reply(Device::Probe, 0x33, seconds, at);
        break;
    }
    case 0xD1: {
        SplitMix64 rng(Mix(m_options.seed, 0xD1, m_deviceSerial[0]));
        std::vector<uint8_t> reply(7);
        // The first four bytes are valid BCD, 00 to 99; the last three may hold any value.
        for (std::size_t i = 0; i < 4; ++i) reply[i] = ToBcd(static_cast<int>(rng.Below(100)));
        for (std::size_t i = 4; i < 7; ++i) reply[i] = static_cast<uint8_t>(rng.Below(256));
        Reply(Device::Probe, 0xD1, reply, at);
        break;
    }
    case 0xD2: {
        SplitMix64 rng(Mix(m_options.seed, 0xD2, m_deviceSerial[0]));
        std::vector<uint8_t> reply(58);
        for (uint8_t& b : reply) b = static_cast<uint8_t>(rng.Below(256));
        Reply(Device::Probe, 0xD2, reply, at);
        break;
    }
    default: break;  // 24 is answered above; commands the probe does not know stay unanswered
    }
}

}  // namespace sim
