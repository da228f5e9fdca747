#pragma once
// The simulated rig: the five devices of the serial line (directional probe, acquisition box,
// driller's display, depth unit, gamma probe) answering the surface program's commands, and the
// box streaming pump pressures from the pulse-train synthesiser.
//
// Frames are laid out here from the wire formats alone, with an XOR loop of their own, so that
// the program's frame builders and scanner are checked against an independent implementation.
//
// Three ways to use it:
//   RigSim   single-threaded and clocked by the caller: Receive() what the host wrote,
//            TakeDueWrites() what the line carries back by a given time. Sim time is in seconds.
//   PtyRig   a pseudo-terminal whose slave end the host opens as its serial port; a thread of
//            its own (Start/Stop) or the caller's thread (Run) moves bytes and time, sim time
//            being wall time since the start multiplied by the speed factor.
//   pelorin-sim  the program around PtyRig (see pelorin_sim_main.cpp for its options).
//
// Every randomised choice (values, garbage, splits, bad check bytes) comes from the seed mixed
// with the reply's device and its serial number on that device, so the same seed and the same
// commands give the same bytes whatever the interleaving with the box stream.

#include "core/survey/pulse_mode_record.h"
#include "core/telemetry/sample_packet.h"
#include "sim/pulse_train_synth.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// Numbered as the surface program numbers the replies' device kinds.
enum class Device : int { Probe = 0, Box = 1, Display = 2, DepthUnit = 3, Gamma = 4 };
constexpr int kDeviceCount = 5;
const char* DeviceName(Device device);  // "probe", "box", "display", "depth", "gamma"
std::optional<Device> DeviceFromName(const std::string& name);

// One value of a scripted transmission: "12.5", "g:90" / "m:90" (toolface kind), "raw:1,2,3",
// or "*" for a random value.
struct ScenarioStep {
    enum class Kind { Transmission, Pause } kind = Kind::Transmission;
    int sequence = 0;                 // Transmission: 1..6
    bool random = true;               // Transmission: every value drawn at random
    std::vector<FieldValue> values;   // Transmission, when !random: one per field of the sequence
    double seconds = 0.0;             // Pause: pump base without pulses
};

// A scenario file, one step a line, played in a loop while the box streams:
//   # comment
//   seq 6 2.5 180 g:45 raw:1,2     a transmission of sequence 6 with these field values
//   seq 4 *                        a transmission of sequence 4 with random values
//   pause 20                       20 s of pump base
//   base 12.5                      pump base pressure (MPa), for the whole stream
//   height 1.2                     pulse height (MPa)
//   noise 0.02                     white noise sigma (MPa)
// A transmission whose value count does not fit the probe's table (rewritten since) is sent
// with random values instead. Without a scenario the probe sends its survey sequence (role C)
// once, then roles A and B by their counts, in a loop, with random values.
struct Scenario {
    std::vector<ScenarioStep> steps;
    double basePressure = 10.0;
    double pulseHeight = 1.0;
    double noiseSigma = 0.0;
};
// False with a reason (line number and text) when the file cannot be read or a line is wrong.
bool ParseScenario(const std::string& text, Scenario& out, std::string* error = nullptr);
bool LoadScenario(const std::string& path, Scenario& out, std::string* error = nullptr);

// One answer of the depth unit to command 1: the drawworks count and the raw hookload.
struct DepthReadingStep {
    int32_t count = 10000;
    uint16_t hookload = 0;
    bool operator==(const DepthReadingStep&) const = default;
};
// "count hookload" a line ('#' starts a comment); false with the line's number when one is wrong.
bool ParseDepthReadings(const std::string& text, std::vector<DepthReadingStep>& out, std::string* error = nullptr);
bool LoadDepthReadings(const std::string& path, std::vector<DepthReadingStep>& out, std::string* error = nullptr);

struct RigOptions {
    uint64_t seed = 1;
    double speed = 1.0;              // sim seconds per wall second (PtyRig only)
    Scenario scenario;
    int pulseWidth = 0;              // synthesiser W in ticks; 0: byte 200 of the probe's table
    int probeDataFormat = 1;         // 1, or 0: the marker connect reply, DES and moved fields
    std::string desKey = "80417qmvzt";
    std::array<uint8_t, 2> clearWord{0xD8, 0x07};  // probe command 2 clears only with FF + this

    double replyDelay = 0.005;       // sim seconds from a command to its reply
    double chunkInterval = 0.01;     // sim seconds between streamed chunks / stored records
    double garbageRate = 0.0;        // chance of 1..garbageMax bytes (never FF) before a reply
    int garbageMax = 8;
    double splitRate = 0.0;          // chance of a reply going out in 2..4 writes
    double splitPauseMs = 5.0;       // wall milliseconds between the writes of a split reply
    double badCheckRate = 0.0;       // chance of a reply's check byte being wrong
    int dropCodingChunk = -1;        // this coding-table chunk (reply 17) is never sent
    int dropCalibrationChunk = -1;   // this calibration chunk (reply 49) is never sent
    std::array<bool, kDeviceCount> silent{};  // a silent device answers nothing (box: no stream)

    // The 8 bytes the probe's reply 24 relays from a rotary-steerable tool; random when unset.
    std::optional<std::array<uint8_t, 8>> steeringFrame;

    int storedProbeRecords = 3;      // records in the probe's memory, numbered from 0
    // The probe's stored surveys as a test gives them; when set they replace storedProbeRecords
    // random ones and go out in the layout of probeDataFormat.
    struct ProbeStoredSample {
        std::array<int16_t, 6> raw{};      // Gx, Gy, Gz, Mx, My, Mz counts
        int16_t temperatureTenths = 250;   // deg C x 10
        platform::DateTimeFields time{2024, 6, 29, 12, 0, 0};
        uint16_t voltageTenths = 250;      // volts x 10 (format 0 sends fifths)
        bool pump = false;
    };
    std::vector<ProbeStoredSample> probeSamples;
    int storedGammaRecords = 3;
    // The gamma probe's stored records as a test gives them (counts and BCD time bytes); when
    // set they replace storedGammaRecords random ones.
    struct GammaStoredSample {
        uint16_t up = 0, down = 0, average = 0;
        uint8_t second = 0, minute = 0, hour = 0, day = 1;  // BCD
    };
    std::vector<GammaStoredSample> gammaSamples;
    // The probe's and gamma probe's clocks at sim time 0 (they run with sim time).
    platform::DateTimeFields clockStart{2024, 6, 30, 12, 0, 0};

    // Readings the depth unit plays, one per command 1, the last one repeated; empty: the one
    // fixed reading of SetDepthReading.
    std::vector<DepthReadingStep> depthReadings;

    // Flow switch states (p[2] of reply 32) the probe plays, one per command 32, the last one
    // repeated; empty: 1 while the box streams, else 13.
    std::vector<uint8_t> flowStates;

    // Every frame received and sent, the display's texts and the synthesiser's whole layout are
    // kept for a test to read back (Received(), Sent(), DisplayTexts(), Synth()). Off, they are
    // not kept (the frames still go to the logs) and the synthesiser forgets what has been
    // played, so a rig that streams for hours stays the same size; the line carries the same
    // bytes either way.
    bool keepHistory = true;
};

// A command frame the rig took off the line.
struct ReceivedFrame {
    double time = 0.0;                 // sim seconds at which its last byte arrived
    Device device = Device::Probe;     // by its address (01 46 with five or six FF: the probe)
    uint8_t code = 0;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> bytes;        // the whole frame from its first preamble byte
    bool checkOk = true;               // false: the XOR byte was wrong (nothing answered)
};

// A reply frame the rig put on the line.
struct SentFrame {
    double time = 0.0;                 // sim seconds of its first write
    uint64_t serial = 0;               // 0, 1, ... over all replies, in line order
    Device device = Device::Probe;
    uint8_t code = 0;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> frame;        // the intact frame
    bool corrupted = false;            // its check byte went out wrong
    std::size_t garbageBefore = 0;     // garbage bytes written just before it
    std::size_t writes = 1;            // writes it was split into
    // Box reply 3: the synthesiser's packet (MPa) that the counts encode.
    std::optional<SamplePacket> synthesized;
};

// The directional probe's real-time record as a correct host reads it from reply 25.
struct ProbeRealtimeValues {
    std::array<float, 20> floats{};    // inclination ... the six further values
    float battery = 0.f;
    uint16_t averageGamma = 0, upGamma = 0, downGamma = 0;
    uint16_t toolfaceCount = 0;
    uint8_t rotation = 0;
    std::array<uint16_t, 2> last{};
};

// One write on the line.
struct LineWrite {
    double due = 0.0;                  // sim seconds
    std::vector<uint8_t> bytes;
};

// Box counts for a pressure (MPa) by the inverse of the default sensor calibration (0..40 MPa
// over 1..5 V, 2^23 counts at 5 V), rounded to the nearest count.
int32_t PressureToCounts(double mpa);

// Text log of frames: one line per frame, "<seconds> <hex bytes>", e.g.
// "0.500123 FF FF FF FF FF FF E0 00 04 00 E4".
std::string FormatFrameLogLine(double time, std::span<const uint8_t> bytes);
struct LoggedFrame {
    double time = 0.0;
    std::vector<uint8_t> bytes;
};
// Lines that do not parse are skipped.
std::vector<LoggedFrame> ReadFrameLog(const std::string& path);

class RigSim {
public:
    explicit RigSim(RigOptions options = {});

    const RigOptions& Options() const { return m_options; }
    RigOptions& MutableOptions() { return m_options; }  // impairments may change between steps

    // ---- Clocked use

    // Bytes the host wrote, arriving at sim time now. Frames are parsed as they complete; each
    // gets its reply scheduled. Time never runs backwards (an earlier now counts as the latest).
    void Receive(std::span<const uint8_t> bytes, double now);
    // The sim's own activity up to now (box packets). Called by TakeDueWrites.
    void AdvanceTo(double now);
    // The writes due by now, in line order; a split reply's later parts wait for their time.
    std::vector<LineWrite> TakeDueWrites(double now);
    // The same, concatenated.
    std::vector<uint8_t> TakeDueBytes(double now);
    // Sim time of the next write or box packet; +infinity when nothing is pending.
    double NextDue() const;
    // Raw bytes for the line (not a frame, not logged as sent), written at or after now.
    void InjectRaw(std::span<const uint8_t> bytes, double now);
    double Now() const { return m_now; }

    // ---- What happened

    const std::vector<ReceivedFrame>& Received() const { return m_received; }
    const std::vector<SentFrame>& Sent() const { return m_sent; }
    // Bytes received that belonged to no frame.
    uint64_t StrayBytes() const { return m_strayBytes; }
    // Frames also go to these files as they come (empty: none), "<seconds> <hex>" lines.
    bool SetReceivedLog(const std::string& path, std::string* error = nullptr);
    bool SetSentLog(const std::string& path, std::string* error = nullptr);
    // Called for every received frame, after it is logged (PtyRig wakes its waiters with it).
    void SetReceivedHook(std::function<void(const ReceivedFrame&)> hook) { m_receivedHook = std::move(hook); }

    // ---- Device state

    const PulseModeRecord& ProbeTable() const { return m_probeTable; }
    void SetProbeTable(const PulseModeRecord& table) { m_probeTable = table; }
    // Staging of written chunks; the table takes bytes 0..206 when chunk 6 arrives.
    const std::array<uint8_t, 224>& ProbeStaging() const { return m_staging; }
    const std::array<uint8_t, 1024>& CalibrationBlock() const { return m_calibration; }
    void SetCalibrationBlock(const std::array<uint8_t, 1024>& block) { m_calibration = block; }
    void SetProbeDataFormat(int format) { m_options.probeDataFormat = format; }
    void SetSilent(Device device, bool silent) { m_options.silent[static_cast<std::size_t>(device)] = silent; }
    // What the last reply 25 carried, read the host's way (empty before the first).
    const std::optional<ProbeRealtimeValues>& LastRealtime() const { return m_lastRealtime; }
    // The values the next reply 25 carries (otherwise drawn from the seed).
    void SetNextRealtime(const ProbeRealtimeValues& values) { m_nextRealtime = values; }
    // The probe's storage-settings payload of command 5 (32 bytes) as last written.
    const std::array<uint8_t, 32>& ProbeStorageSettings() const { return m_storageSettings; }
    // Gamma probe state.
    uint16_t GammaDelay() const { return m_gammaDelay; }
    uint16_t GammaInterval() const { return m_gammaStorageInterval; }
    uint8_t GammaSamplingInterval() const { return m_gammaSampling; }
    int32_t GammaUsageSeconds() const;
    // The depth unit's encoder count and hookload value, returned by its reply 1.
    // Command 3 makes the count read 10000 from then on (a played list goes on from there), and
    // after each command 2 the counts run the other way (20000 - count).
    void SetDepthReading(int32_t encoder, uint16_t hookload) { m_encoder = encoder; m_hookload = hookload; }
    int32_t DepthEncoder() const { return m_encoder; }
    bool DepthReversed() const { return m_depthReversed; }
    // Readings of the played list answered so far.
    std::size_t DepthReadingsPlayed() const { return m_depthPlayed; }
    // A new list of flow switch states, played from its first.
    void SetFlowStates(std::vector<uint8_t> states) { m_options.flowStates = std::move(states); m_flowPlayed = 0; }
    // Display texts received with command 6 (the bytes between the two lengths' frame and the 00).
    const std::vector<std::vector<uint8_t>>& DisplayTexts() const { return m_displayTexts; }
    // Box: streaming (after command 1 or 2 without payload, until their stop).
    bool BoxStreaming() const { return m_streaming; }
    // The synthesiser of the current (or last) stream; null before the first.
    const PulseTrainSynth* Synth() const { return m_synth.get(); }
    // Packets of the current stream sent so far.
    std::size_t StreamPackets() const { return m_streamPackets; }

private:
    struct Outgoing;
    void ParseInput();
    void HandleFrame(const ReceivedFrame& frame);
    void HandleProbe(const ReceivedFrame& frame);
    void HandleBox(const ReceivedFrame& frame);
    void HandleDisplay(const ReceivedFrame& frame);
    void HandleDepth(const ReceivedFrame& frame);
    void HandleGamma(const ReceivedFrame& frame);
    void Reply(Device device, uint8_t code, std::vector<uint8_t> payload, double at,
               std::optional<SamplePacket> synthesized = std::nullopt);
    void StartStream(double at);
    void ExtendSynth(std::size_t packetsNeeded);
    void SendBoxPacket();
    std::vector<uint8_t> RealtimePayload();
    std::vector<uint8_t> StoredProbeRecord(uint32_t index);
    std::vector<uint8_t> ProbeClockPayload10() const;
    platform::DateTimeFields ClockAt(double seconds, double offset) const;
    bool Silent(Device device) const { return m_options.silent[static_cast<std::size_t>(device)]; }

    RigOptions m_options;
    double m_now = 0.0;
    std::vector<uint8_t> m_input;
    double m_lastWriteDue = 0.0;
    std::deque<LineWrite> m_writes;
    std::array<uint64_t, kDeviceCount> m_deviceSerial{};
    uint64_t m_sentSerial = 0;
    uint64_t m_strayBytes = 0;
    std::vector<ReceivedFrame> m_received;
    std::vector<SentFrame> m_sent;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_receivedLog{nullptr, &std::fclose};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_sentLog{nullptr, &std::fclose};
    std::function<void(const ReceivedFrame&)> m_receivedHook;

    // Probe
    PulseModeRecord m_probeTable;
    std::array<uint8_t, 224> m_staging{};
    std::array<uint8_t, 1024> m_calibration{};
    std::array<uint8_t, 32> m_storageSettings{};
    std::optional<ProbeRealtimeValues> m_lastRealtime;
    std::optional<ProbeRealtimeValues> m_nextRealtime;
    double m_probeClockOffset = 0.0;   // seconds added to clockStart + sim time
    int m_storedProbeRecords = 0;
    std::size_t m_flowPlayed = 0;
    // Gamma probe
    double m_gammaClockOffset = 0.0;
    uint16_t m_gammaDelay = 0, m_gammaStorageInterval = 10;
    uint8_t m_gammaSampling = 5;
    double m_gammaUsageZero = 0.0;     // sim time at which the usage time was cleared
    int m_storedGammaRecords = 0;
    // Depth unit
    int32_t m_encoder = 12000;
    uint16_t m_hookload = 850;
    bool m_depthReversed = false;
    std::size_t m_depthPlayed = 0;
    int64_t m_depthCountOffset = 0;  // added to a played count after a reset
    // Display
    std::vector<std::vector<uint8_t>> m_displayTexts;
    // Box
    bool m_streaming = false;
    double m_streamStart = 0.0;
    std::size_t m_streamPackets = 0;
    uint64_t m_streamCount = 0;
    std::unique_ptr<PulseTrainSynth> m_synth;
    std::size_t m_scenarioStep = 0;
    int m_defaultStep = -1;        // -1: the survey sequence still to come
};

// The rig on a pseudo-terminal. The constructor opens the master and keeps the slave open in
// raw mode without echo, so the host's closing and reopening never hang up the line.
class PtyRig {
public:
    // Throws std::runtime_error when no pseudo-terminal can be had.
    explicit PtyRig(RigOptions options = {});
    ~PtyRig();
    PtyRig(const PtyRig&) = delete;
    PtyRig& operator=(const PtyRig&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }

    // Runs the line on a thread of its own; sim time starts at 0 now.
    void Start();
    // Stops and joins the thread (also done by the destructor).
    void Stop();
    // Runs the line on the calling thread until stop is set or, with maxSimSeconds > 0, that
    // much sim time has passed.
    void Run(const std::atomic<bool>& stop, double maxSimSeconds = 0.0);

    // Sim time now (0 before the start).
    double SimNow() const;
    // Locked access to the rig (state, logs, impairments) from any thread; f must not call back
    // into this PtyRig. The speed factor is fixed at construction.
    template <typename F>
    auto With(F&& f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(m_sim);
    }
    std::vector<ReceivedFrame> Received();
    std::vector<SentFrame> Sent();
    // Waits until at least count frames have been received; false on timeout.
    bool WaitForReceived(std::size_t count, std::chrono::milliseconds timeout);
    // Raw bytes onto the line at once.
    void InjectRaw(std::span<const uint8_t> bytes);

private:
    void Loop(const std::atomic<bool>& stop, double maxSimSeconds);
    void Wake();

    RigSim m_sim;
    mutable std::mutex m_mutex;
    std::condition_variable m_receivedCv;
    int m_master = -1;
    int m_slave = -1;
    int m_wakePipe[2] = {-1, -1};
    std::string m_slavePath;
    double m_speed = 1.0;              // fixed at construction
    std::chrono::steady_clock::time_point m_start{};
    bool m_started = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace sim
