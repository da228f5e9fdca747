// The simulated acquisition box: pump pressure packets streamed from the pulse-train synthesiser.

#include "sim/rig_sim.h"
#include "sim/rig_wire.h"

#include <algorithm>
#include <cmath>

namespace sim {

using namespace wire;

// ---- Acquisition box

int32_t PressureToCounts(double mpa)
{
    // MPa = 10 * volts - 10 and volts = counts * 5 / 2^23.
    const double counts = (mpa + 10.0) / 50.0 * 8388608.0;
    // 10 MPa gives 20 / 50 * 8388608 = 3355443.2, sent as 3355443. The clamp comes before the
    // narrowing, since a value outside int32_t could not be converted meaningfully.
    return static_cast<int32_t>(std::llround(std::clamp(counts, -2147483648.0, 2147483647.0)));
}

// Also runs when a stream is already going: the synthesiser is replaced and packet numbering and
// the scenario start over.
void RigSim::StartStream(double at)
{
    m_streaming = true;
    m_streamStart = at;
    m_streamPackets = 0;
    SynthOptions o;
    // The option wins over the probe table's width, and 15 stands in when both are zero.
    const int w = m_options.pulseWidth > 0 ? m_options.pulseWidth : m_probeTable.pulseWidth;
    o.pulseWidth = w > 0 ? w : 15;
    o.basePressure = m_options.scenario.basePressure;
    o.pulseHeight = m_options.scenario.pulseHeight;
    o.noiseSigma = m_options.scenario.noiseSigma;
    // The stream number is mixed in, so a second stream differs from the first, yet the same seed
    // and commands repeat both.
    o.seed = Mix(m_options.seed, 0x5EED, m_streamCount);
    SplitMix64 tickRng(Mix(m_options.seed, 0x71C, m_streamCount));
    o.startTick = static_cast<uint16_t>(tickRng.Below(65536));
    o.startTime = ClockAt(at, m_probeClockOffset);
    o.leadTicks = 50.0;
    ++m_streamCount;
    m_synth = std::make_unique<PulseTrainSynth>(m_probeTable, o);
    m_scenarioStep = 0;
    m_defaultStep = -1;
}

void RigSim::ExtendSynth(std::size_t packetsNeeded)
{
    PulseTrainSynth& s = *m_synth;
    // The cursor must pass the last sample needed by a margin of four pulse widths plus 20 ticks,
    // which is 80 ticks at width 15.
    const double need = static_cast<double>(packetsNeeded * SamplePacket::kSamples) + 4.0 * s.PulseWidth() + 20.0;
    const PulseModeRecord& table = m_probeTable;
    auto playable = [&](int seq) { return seq >= 1 && seq <= 6 && !SequenceFields(table, seq).empty(); };
    while (s.Cursor() < need) {
        const double before = s.Cursor();
        const std::vector<ScenarioStep>& steps = m_options.scenario.steps;
        if (!steps.empty()) {
            const ScenarioStep& step = steps[m_scenarioStep++ % steps.size()];
            if (step.kind == ScenarioStep::Kind::Pause) {
                // Ten ticks make a second, so a 20 s pause adds 200 ticks.
                s.AddPause(step.seconds * 10.0);
            } else if (!step.random && step.values.size() == SequenceFields(table, step.sequence).size()) {
                s.AddTransmission(step.sequence, step.values);
            } else {
                // Also taken when the scripted values no longer match the field count in the
                // current table.
                s.AddRandomTransmission(step.sequence);
            }
        } else {
            // Survey once, then A and B by their counts.
            std::vector<int> cycle;
            // A count of 0 still plays the role once. With countA 2, roleA 1, countB 1 and roleB 3
            // the cycle is 1, 1, 3.
            for (int i = 0; i < std::max<int>(1, table.countA); ++i)
                if (playable(table.roleA)) cycle.push_back(table.roleA);
            for (int i = 0; i < std::max<int>(1, table.countB); ++i)
                if (playable(table.roleB)) cycle.push_back(table.roleB);
            if (m_defaultStep < 0) {
                m_defaultStep = 0;
                if (playable(table.roleC)) s.AddRandomTransmission(table.roleC);
            } else if (!cycle.empty()) {
                s.AddRandomTransmission(cycle[static_cast<std::size_t>(m_defaultStep++) % cycle.size()]);
            } else {
                s.AddPause(100.0);
            }
        }
        // A step that adds nothing, such as a pause of 0 s or an unplayable survey role, would
        // otherwise keep this loop from ending.
        if (s.Cursor() <= before) s.AddPause(100.0);
    }
}

void RigSim::SendBoxPacket()
{
    // Counted before the silence check, so a muted box keeps its place in time and resumes with
    // the packet due then.
    const std::size_t j = m_streamPackets++;
    const double at = m_streamStart + static_cast<double>(j + 1);
    if (Silent(Device::Box)) return;
    ExtendSynth(j + 1);
    const SamplePacket packet = m_synth->PacketAt(j);
    // Only after PacketAt has read them may this packet's samples be dropped.
    if (!m_options.keepHistory) m_synth->ForgetBefore((j + 1) * SamplePacket::kSamples);
    std::vector<uint8_t> payload(64, 0);
    std::copy(packet.head.begin(), packet.head.end(), payload.begin());
    for (std::size_t k = 0; k < SamplePacket::kSamples; ++k) {
        // Each sample takes six bytes after the 4-byte head: the counts, then the tick. A negative
        // count goes out as its two's complement.
        PutU32(payload, 4 + 6 * k, static_cast<uint32_t>(PressureToCounts(packet.pressure[k])));
        PutU16(payload, 8 + 6 * k, packet.ticks[k]);
    }
    Reply(Device::Box, 0x03, payload, at, packet);
}

void RigSim::HandleBox(const ReceivedFrame& f)
{
    if (Silent(Device::Box)) return;
    const double at = m_now + m_options.replyDelay;
    switch (f.code) {
    case 0x01:
    case 0x02:
        Reply(Device::Box, f.code, {}, at);
        // The stream starts at the reply's time, so the first packet is due one second after the
        // reply.
        if (f.payload.empty()) StartStream(at);
        else m_streaming = false;
        break;
    case 0x04: Reply(Device::Box, 0x04, {}, at); break;
    default: break;
    }
}

}  // namespace sim
