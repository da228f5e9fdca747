// The simulated rig's line: taking command frames off it, scheduling replies (with garbage,
// splits and bad check bytes as impaired) and handing each frame to its device. The devices
// answer in rig_sim_<device>.cpp.

#include "sim/rig_sim.h"
#include "sim/rig_wire.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace sim {

using namespace wire;

// Runs the rig's serial line on a time the caller passes in. Incoming bytes collect in m_input
// until ParseInput finds whole command frames there and hands each to its device's handler. Reply
// builds an answer, impairs it at the configured rates and queues it as timed writes, which
// TakeDueWrites releases once the time has come. Two rules hold this together: m_now never goes
// back, and no write is queued earlier than m_lastWriteDue, so the front of the queue is the next
// one due. Impairments are drawn from the seed and a reply count per device, which makes them
// repeatable.
RigSim::RigSim(RigOptions options) : m_options(std::move(options)), m_probeTable(DefaultPulseModeRecord())
{
    // The probe's coding table reports the width its pulses have.
    if (m_options.pulseWidth > 0)
        m_probeTable.pulseWidth = static_cast<uint8_t>(m_options.pulseWidth);
    // A calibration block of finite doubles, different for every seed.
    SplitMix64 rng(Mix(m_options.seed, 0xCA1, 0));
    // Uniform() lies in (0, 1], so the values lie in (-2, 2]. Shifting the bits out lowest byte
    // first gives the same block whatever the host's byte order.
    for (std::size_t i = 0; i < m_calibration.size() / 8; ++i) {
        const double v = (rng.Uniform() - 0.5) * 4.0;
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (std::size_t b = 0; b < 8; ++b) m_calibration[8 * i + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
    static constexpr uint8_t kStorage[16] = {0x4A, 0x24, 0x4A, 0x24, 0x4A, 0x24, 0x8A, 0x02,
                                             0x8A, 0x02, 0x8A, 0x02, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(kStorage), std::end(kStorage), m_storageSettings.begin());
    // Touches bytes 16, 18, 20 and 22, 24, 26; the odd bytes between them keep the value they had.
    for (int i = 0; i < 3; ++i) {
        m_storageSettings[static_cast<std::size_t>(16 + 2 * i)] = 0;      // delay 0 min
        m_storageSettings[static_cast<std::size_t>(22 + 2 * i)] = 10;     // interval 10 s
    }
    m_storageSettings[28] = 0xD8;
    m_storageSettings[29] = 0x07;
    m_storageSettings[30] = 0x00;
    m_storageSettings[31] = 0x81;
    // Samples given explicitly decide the count, and the configured number is used only without
    // them. A negative number counts as 0.
    m_storedProbeRecords = m_options.probeSamples.empty() ? std::max(0, m_options.storedProbeRecords)
                                                          : static_cast<int>(m_options.probeSamples.size());
    m_storedGammaRecords = m_options.gammaSamples.empty() ? std::max(0, m_options.storedGammaRecords)
                                                          : static_cast<int>(m_options.gammaSamples.size());
    m_gammaUsageZero = -3725.0;
}

bool RigSim::SetReceivedLog(const std::string& path, std::string* error)
{
    // An empty path ends logging and counts as success. Opening with "w" discards what an existing
    // file held.
    m_receivedLog.reset(path.empty() ? nullptr : std::fopen(path.c_str(), "w"));
    if (!path.empty() && !m_receivedLog) {
        if (error) *error = platform::FileErrorText("cannot create", path, errno);
        return false;
    }
    return true;
}

bool RigSim::SetSentLog(const std::string& path, std::string* error)
{
    m_sentLog.reset(path.empty() ? nullptr : std::fopen(path.c_str(), "w"));
    if (!path.empty() && !m_sentLog) {
        if (error) *error = platform::FileErrorText("cannot create", path, errno);
        return false;
    }
    return true;
}

// ---- Time and the line

void RigSim::Receive(std::span<const uint8_t> bytes, double now)
{
    // Time moves first, so stream packets already due are queued ahead of any reply to these
    // bytes, and the frames are stamped with the new time.
    AdvanceTo(now);
    m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    ParseInput();
}

// Catches up on the box stream one packet at a time. With a stream started at 10 and none sent,
// the first is due at 11 and the second at 12. The loop relies on SendBoxPacket raising
// m_streamPackets or ending the stream.
void RigSim::AdvanceTo(double now)
{
    if (now > m_now) m_now = now;
    while (m_streaming && m_streamStart + static_cast<double>(m_streamPackets + 1) <= m_now) SendBoxPacket();
}

std::vector<LineWrite> RigSim::TakeDueWrites(double now)
{
    AdvanceTo(now);
    std::vector<LineWrite> out;
    // Stopping at the first write not yet due is enough because the queue is in order of due time.
    while (!m_writes.empty() && m_writes.front().due <= m_now) {
        out.push_back(std::move(m_writes.front()));
        m_writes.pop_front();
    }
    return out;
}

std::vector<uint8_t> RigSim::TakeDueBytes(double now)
{
    std::vector<uint8_t> out;
    for (LineWrite& w : TakeDueWrites(now)) out.insert(out.end(), w.bytes.begin(), w.bytes.end());
    return out;
}

// Gives the time at which calling TakeDueWrites is next worthwhile, or infinity when nothing is
// queued or streaming. The stream term must match the condition in AdvanceTo.
double RigSim::NextDue() const
{
    double next = m_writes.empty() ? kInfinity : m_writes.front().due;
    if (m_streaming) next = std::min(next, m_streamStart + static_cast<double>(m_streamPackets + 1));
    return next;
}

// Puts bytes on the line without impairment, sent log or history. They still go behind all writes
// already queued, so they cannot land inside a split reply.
void RigSim::InjectRaw(std::span<const uint8_t> bytes, double now)
{
    AdvanceTo(now);
    const double due = std::max(m_now, m_lastWriteDue);
    m_writes.push_back(LineWrite{due, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    m_lastWriteDue = due;
}

void RigSim::Reply(Device device, uint8_t code, std::vector<uint8_t> payload, double at,
                   std::optional<SamplePacket> synthesized)
{
    // Leaving before the serial is taken means an unanswered command does not shift the random
    // choices of the device's later replies.
    if (Silent(device)) return;
    // Counting per device keeps one device's impairments independent of how many replies the
    // others send.
    const uint64_t n = m_deviceSerial[static_cast<std::size_t>(device)]++;
    SplitMix64 rng(Mix(m_options.seed, 0x11 + static_cast<uint64_t>(device), n));

    SentFrame sent;
    sent.device = device;
    sent.code = code;
    sent.frame = BuildReply(device, code, payload);
    sent.payload = std::move(payload);
    sent.synthesized = std::move(synthesized);

    // Every draw is made whatever the rates, so changing one rate leaves the others' choices.
    const double uGarbage = rng.Uniform();
    // Gives 1 to garbageMax bytes; the inner max keeps the argument of Below above 0.
    const std::size_t garbageCount = 1 + static_cast<std::size_t>(rng.Below(static_cast<uint64_t>(std::max(1, m_options.garbageMax))));
    const double uSplit = rng.Uniform();
    const double uBad = rng.Uniform();
    // The mask is 1 to 255 and never 0, so applying it always changes the check byte.
    const uint8_t badMask = static_cast<uint8_t>(1 + rng.Below(255));

    std::vector<uint8_t> garbage;
    // Below(255) gives 0 to 254, so garbage never holds 0xFF, the byte ParseInput counts as
    // preamble.
    if (uGarbage < m_options.garbageRate)
        for (std::size_t i = 0; i < garbageCount; ++i) garbage.push_back(static_cast<uint8_t>(rng.Below(255)));
    // Only this copy is damaged; sent.frame keeps the correct check byte for the log and the
    // history.
    std::vector<uint8_t> wire = sent.frame;
    if (uBad < m_options.badCheckRate) {
        wire.back() ^= badMask;
        sent.corrupted = true;
    }
    std::vector<std::size_t> cuts;  // split points inside the frame
    if (uSplit < m_options.splitRate && wire.size() >= 2) {
        // Two to four pieces, but no more than there are bytes. A frame of n bytes has n - 1
        // distinct cut points, so without this cap the loop below could search forever.
        const std::size_t parts = std::min<std::size_t>(2 + rng.Below(3), wire.size());
        while (cuts.size() + 1 < parts) {
            const std::size_t c = 1 + rng.Below(wire.size() - 1);
            if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
        }
        std::sort(cuts.begin(), cuts.end());
    }

    // A reply never starts before the requested time, the present or the last piece of the
    // previous reply.
    double due = std::max({at, m_now, m_lastWriteDue});
    sent.time = due;
    sent.serial = m_sentSerial++;
    sent.garbageBefore = garbage.size();
    sent.writes = cuts.size() + 1;
    // The pause is scaled to simulated time: 20 ms at speed 10 becomes 0.2 s.
    const double pause = m_options.splitPauseMs / 1000.0 * std::max(m_options.speed, 1e-9);
    std::size_t from = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t to = k < cuts.size() ? cuts[k] : wire.size();
        LineWrite w;
        w.due = due;
        if (k == 0) w.bytes = garbage;
        w.bytes.insert(w.bytes.end(), wire.begin() + static_cast<std::ptrdiff_t>(from),
                       wire.begin() + static_cast<std::ptrdiff_t>(to));
        m_writes.push_back(std::move(w));
        from = to;
        if (k < cuts.size()) due += pause;
    }
    m_lastWriteDue = due;
    WriteLogLine(m_sentLog.get(), sent.time, sent.frame);
    if (m_options.keepHistory) m_sent.push_back(std::move(sent));
}

// A frame is at least kPreambleMin bytes of 0xFF, two address bytes, a code, a length, the payload
// and a check byte. The scan looks for the address pair first and then counts the preamble
// backwards from it. With the address at j = 3 and length 2, end is 10 and the check byte is at 9.
void RigSim::ParseInput()
{
    std::size_t consumed = 0;  // bytes of m_input already taken as frames or stray
    std::size_t j = 0;
    while (j + 1 < m_input.size()) {
        std::optional<Device> device = CommandDevice(m_input[j], m_input[j + 1]);
        // The count stops at consumed, so a check byte of 0xFF from the previous frame is not
        // taken for preamble.
        std::size_t run = 0;
        while (run < j - consumed && m_input[j - 1 - run] == 0xFF) ++run;
        if (!device || run < kPreambleMin) {
            ++j;
            continue;
        }
        // Breaking here or below leaves j on the address of the incomplete frame, which is how the
        // code after the loop recognises this case.
        if (j + 4 > m_input.size()) break;  // code and length still to come
        const std::size_t length = m_input[j + 3];
        const std::size_t end = j + 4 + length + 1;
        if (end > m_input.size()) break;
        const std::size_t start = j - run;
        // The check runs from the address to the end of the payload, without the preamble.
        std::span<const uint8_t> covered(m_input.data() + j, 4 + length);
        ReceivedFrame frame;
        frame.time = m_now;
        frame.device = *device;
        frame.code = m_input[j + 2];
        frame.payload.assign(m_input.begin() + static_cast<std::ptrdiff_t>(j + 4),
                             m_input.begin() + static_cast<std::ptrdiff_t>(j + 4 + length));
        frame.bytes.assign(m_input.begin() + static_cast<std::ptrdiff_t>(start),
                           m_input.begin() + static_cast<std::ptrdiff_t>(end));
        frame.checkOk = Xor(covered) == m_input[end - 1];
        if (!frame.checkOk) {
            // Perhaps no frame at all: look again from the next byte.
            if (m_options.keepHistory) m_received.push_back(frame);
            WriteLogLine(m_receivedLog.get(), frame.time, frame.bytes);
            if (m_receivedHook) m_receivedHook(frame);
            ++j;
            continue;
        }
        // Whatever lies between the last frame and this one's preamble belonged to no frame.
        m_strayBytes += start - consumed;
        consumed = end;
        j = end;
        if (m_options.keepHistory) m_received.push_back(frame);
        WriteLogLine(m_receivedLog.get(), frame.time, frame.bytes);
        // The hook comes after the device has handled the frame, so it sees the rig's state as the
        // command left it.
        HandleFrame(frame);
        if (m_receivedHook) m_receivedHook(frame);
    }
    // Keep what may still become a frame: an incomplete one from its preamble on, otherwise the
    // tail that could hold the start of the next (the scan starts over at every call).
    constexpr std::size_t kTail = 16;
    std::size_t keep;
    if (j + 1 < m_input.size()) {
        std::size_t run = 0;
        while (run < j - consumed && m_input[j - 1 - run] == 0xFF) ++run;
        keep = j - run;
    } else {
        // With 40 bytes and no frame found, the first 24 are dropped as stray and 16 stay for the
        // next call.
        keep = m_input.size() > kTail ? m_input.size() - kTail : 0;
    }
    // Without this the tail could reach back into a frame already handled, and the next scan would
    // carry it out twice.
    keep = std::max(keep, consumed);
    m_strayBytes += keep - consumed;
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(keep));
}

void RigSim::HandleFrame(const ReceivedFrame& frame)
{
    switch (frame.device) {
    case Device::Probe: HandleProbe(frame); break;
    case Device::Box: HandleBox(frame); break;
    case Device::Display: HandleDisplay(frame); break;
    case Device::DepthUnit: HandleDepth(frame); break;
    case Device::Gamma: HandleGamma(frame); break;
    }
}

// ---- Clocks

platform::DateTimeFields RigSim::ClockAt(double seconds, double offset) const
{
    // Rounds down rather than towards zero: a sum of -0.5 gives the second before clockStart, not
    // clockStart itself.
    return CivilFromSeconds(SecondsOf(m_options.clockStart) + static_cast<long long>(std::floor(seconds + offset)));
}

}  // namespace sim
