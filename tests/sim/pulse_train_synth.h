#pragma once
// A mud-pulse transmitter on paper: it turns the values of coding-table sequences into the pump
// pressure the acquisition box would sample, as 16-bit-ticked SamplePackets, WaveBlocks and .wfm
// files, together with the decoded records a correct surface decoder must produce from them.
//
// It is written from the transmitter's timing rules alone and shares nothing with the decoder
// but the record layouts, so a fault in the decoder cannot hide behind the same fault here:
//
//   values -> fields   hex digits, the last symbol the most significant; a toolface carries its
//                      kind in bit 3 of its last symbol; raw codes send their symbols as given
//   fields -> symbols  the sequence number first, then every field in table order
//   symbols -> pulses  a sync of three pulses (by default 2W apart); slot 0 starts at the
//                      midpoint of the first two plus 5W; symbol k of value v lies at
//                      slot 0 + 9.5W*k + 0.5W*v
//   pulses -> samples  raised cosines on the pump base pressure, one sample per tick (0.1 s),
//                      optional white noise and pulse-time jitter
//
// Positions are in samples from the start of the stream; sample i carries the tick
// (start tick + i) mod 65536 and belongs to packet i / 10, whose time is the start time plus
// i / 10 whole seconds. Everything random comes from one seed through a small generator of our
// own, so a stream is the same on every machine and library.

#include "core/telemetry/pulse_code.h"
#include "core/survey/pulse_mode_record.h"
#include "core/telemetry/sample_packet.h"
#include "platform/ole_datetime.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace sim {

// splitmix64 with Box-Muller normals.
class SplitMix64 {
public:
    explicit SplitMix64(uint64_t seed) : m_state(seed) {}

    uint64_t Next();
    // Uniform in (0, 1].
    double Uniform();
    // Uniform integer in [0, n); n > 0.
    uint64_t Below(uint64_t n);
    // Standard normal.
    double Gaussian();

private:
    uint64_t m_state;
    bool m_haveSpare = false;
    double m_spare = 0.0;
};

enum class ToolfaceKind { Gravity, Magnetic };

// What one field of a transmission carries.
struct FieldValue {
    double value = 0.0;                            // engineering value (ignored for raw codes)
    ToolfaceKind toolface = ToolfaceKind::Gravity;  // code 18 only
    std::vector<uint8_t> raw;                       // raw codes 208..237: the symbols as sent

    static FieldValue Value(double v) { return FieldValue{v, ToolfaceKind::Gravity, {}}; }
    static FieldValue Toolface(double degrees, ToolfaceKind kind) { return FieldValue{degrees, kind, {}}; }
    static FieldValue Raw(std::vector<uint8_t> symbols) { return FieldValue{0.0, ToolfaceKind::Gravity, std::move(symbols)}; }
};

// Full scale and offset of a code that carries an engineering value; false for raw codes and
// for codes without a conversion (the decoder decodes no field of those).
bool FieldScale(uint8_t code, double& fullScale, double& offset);

// The symbols of one field. The value is rounded to the nearest step and held inside the
// field's range; a raw field sends its first symbolCount symbols, 0 where too few are given.
std::vector<uint8_t> EncodeField(uint8_t code, int symbolCount, const FieldValue& value);

// The record a decoder makes of one field's symbols (parameter code 18 becomes 19 or 20).
// False when the code has no conversion.
bool ExpectedRecord(uint8_t code, std::span<const uint8_t> symbols, bool survey, _uPulseCode& out);

// A value for every field of a sequence, drawn evenly over each field's range (toolface kinds
// at random, raw symbols 0..15).
std::vector<FieldValue> RandomFieldValues(const PulseModeRecord& table, int sequence, SplitMix64& rng);

struct SynthOptions {
    int pulseWidth = 15;           // W, ticks
    double pulseHeight = 1.0;      // MPa
    double halfWidth = 0.0;        // ticks; 0 gives W
    double basePressure = 10.0;    // pump base, MPa
    double syncGap1 = 0.0;         // ticks from the first sync pulse to the second; 0 gives 2W
    double syncGap2 = 0.0;         // ticks from the second to the third; 0 gives 2W
    double noiseSigma = 0.0;       // white noise on every sample, MPa
    double jitterSigma = 0.0;      // pulse-time jitter, ticks
    uint64_t seed = 1;
    uint16_t startTick = 0;
    platform::DateTimeFields startTime{2024, 3, 1, 8, 0, 0};
    double leadTicks = 200.0;      // pump base before the first pulse
    double pauseTicks = 0.0;       // quiet time after a transmission's last slot; 0 gives 4W
    double tailTicks = 300.0;      // pump base after the last pulse
};

// One transmitted sequence as it was laid out.
struct SynthTransmission {
    int sequence = 0;
    std::vector<uint8_t> symbols;       // the sequence number first
    double syncCentres[3] = {0, 0, 0};  // nominal sample positions, without jitter
    double slotZero = 0.0;              // start of slot 0
    std::vector<double> symbolCentres;  // nominal, one per symbol
    double end = 0.0;                   // where the next transmission may start
    std::size_t firstExpected = 0;      // its records in Expected(): [firstExpected, +expectedCount)
    std::size_t expectedCount = 0;
};

struct SynthPulse {
    double centre = 0.0;  // sample position, jitter included
    double height = 0.0;  // MPa
};

class PulseTrainSynth {
public:
    PulseTrainSynth(const PulseModeRecord& table, const SynthOptions& options);

    // Lays out one transmission of a sequence of the table: one value per field, in the
    // order the table sends them. Throws std::invalid_argument for a sequence outside 1..6 or a
    // value count that does not match.
    void AddTransmission(int sequence, std::span<const FieldValue> values);
    // A transmission with random values (see RandomFieldValues) drawn from the synthesiser's
    // own generator.
    void AddRandomTransmission(int sequence);
    // A sync followed by arbitrary symbols (0..16); it expects no record.
    void AddSymbolTrain(std::span<const uint8_t> symbols);
    // A lone pulse at an absolute position (taken as given, no jitter).
    void AddPulse(double centre, double height);
    // Quiet pump base.
    void AddPause(double ticks);

    // Ticks only matter when the stream is rendered, so the start tick may be chosen after the
    // layout (e.g. to put the wrap inside a given sync).
    void SetStartTick(uint16_t tick) { m_options.startTick = tick; }

    const SynthOptions& Options() const { return m_options; }
    int PulseWidth() const { return m_options.pulseWidth; }
    double Cursor() const { return m_cursor; }

    const std::vector<SynthTransmission>& Transmissions() const { return m_transmissions; }
    const std::vector<SynthPulse>& Pulses() const { return m_pulses; }
    // Every field of every transmission, in the order sent.
    const std::vector<_uPulseCode>& Expected() const { return m_expected; }

    // The stream: whole packets covering everything laid out plus the tail.
    std::size_t PacketCount() const;
    std::size_t SampleCount() const { return PacketCount() * SamplePacket::kSamples; }
    // Pressure of sample i (noise included) and its tick.
    float SampleAt(std::size_t i) const;
    uint16_t TickAt(std::size_t i) const;
    // Packet j, computed on its own: a stream of any length is rendered block by block.
    SamplePacket PacketAt(std::size_t j) const;
    WaveBlock BlockAt(std::size_t j) const;
    platform::OleDateTime TimeAt(std::size_t j) const;
    std::vector<SamplePacket> Packets() const;
    std::vector<WaveBlock> Blocks() const;

    // Forgets what no sample from `sample` on depends on: the pulses that end before it and the
    // transmissions (with their expected records) laid out before it. Samples and packets from
    // there on stay the same; Transmissions() and Expected() then begin with the first kept
    // (whose firstExpected counts from there). Whole-stream renderings (PacketCount() on) need a
    // stream that was never trimmed.
    void ForgetBefore(std::size_t sample);

    // Writes a waveform file: the table as the 207-byte header, then every block. False with a
    // reason when the file cannot be written (a partly written file is removed).
    bool WriteWfm(const std::filesystem::path& path, std::string* error = nullptr) const;

    // A start tick that puts the tick wrap (65535 to 0) halfway between two positions as they
    // are seen `delay` samples later (behind the decoder's filter), e.g. the first two pulses of
    // a sync.
    static uint16_t StartTickStraddling(double first, double second, double delay);

private:
    double HalfWidth() const;
    double PlacePulse(double nominal, double height);
    SynthTransmission LaySymbols(int sequence, std::span<const uint8_t> symbols);

    PulseModeRecord m_table;
    SynthOptions m_options;
    SplitMix64 m_rng;
    double m_cursor;
    double m_baseDate;  // OLE date of the start of the first packet's day
    long long m_startSeconds;
    std::vector<SynthPulse> m_pulses;  // kept sorted by centre
    std::vector<SynthTransmission> m_transmissions;
    std::vector<_uPulseCode> m_expected;
};

// One line per record: code, value and resolution to the last float bit, the survey flag and
// the raw symbols; the golden text of a synthesised file's expected decode.
std::string FormatRecord(const _uPulseCode& record);
std::string FormatRecords(std::span<const _uPulseCode> records);

}  // namespace sim
