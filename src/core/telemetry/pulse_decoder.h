#pragma once
// Mud-pulse decoder: turns the pump-pressure packets into pulses, finds the three-pulse sync that
// opens every transmission and turns the time position of each later pulse into a symbol of a
// numbered slot. It also keeps the shaped trace the waveform view draws.
//
// Every float/double step below is fixed to the last rounding (the build uses
// -ffp-contract=off); change none of them without checking the decoded values bit for bit.
// Everything lives in fixed arrays: nothing is allocated per packet.

#include "core/telemetry/sample_packet.h"

#include <array>
#include <cstdint>

// One byte per symbol slot, 0xFF for a slot no pulse landed in, else the symbol 0..16.
inline constexpr int kSymbolSlots = 256;
inline constexpr uint8_t kEmptySymbol = 0xFF;
using SymbolBuffer = std::array<uint8_t, kSymbolSlots>;

// The pressures as taken by Decode: low-pass filtered (pulse acquisition and replay) or raw
// (probe pulse test).
enum class DecodeFilter : int { Raw = 0, LowPass = 1 };

struct StoredPulse {
    int32_t tick = 0;       // tick of the pulse centre
    float amplitude = 0.f;  // sample value at the centre (not the measured height)
};

class CPulseDecoder {
public:
    static constexpr int kWindow = 80;
    static constexpr int kMaxPulses = 256;
    static constexpr int kFirTaps = 67;
    static constexpr int kPacketSamples = static_cast<int>(SamplePacket::kSamples);
    static constexpr int kDefaultPulseWidth = 15;
    static constexpr float kDefaultMinAmplitude = 0.05f;
    // Wider pulses would draw (c +- W) and analyse (p + 1.4W) outside the 80-entry windows, and
    // 0 divides by zero.
    static constexpr int kMinPulseWidth = 1;
    static constexpr int kMaxPulseWidth = 20;

    // Result codes of Decode besides n >= 0 (synchronised, slots 0..n-1 filled).
    static constexpr int32_t kNoPeakOrNoSync = -1;
    static constexpr int32_t kTooFewPulses = -2;
    static constexpr int32_t kSameTick = -3;
    static constexpr int32_t kBelowMinimum = -4;
    static constexpr int32_t kListFull = -5;

    CPulseDecoder();

    // One packet. The symbol buffer is rewritten only when the result is 0 or more.
    int32_t Decode(SymbolBuffer& symbols, const SamplePacket& packet, DecodeFilter filter);
    // The low-pass Decode of a packet whose pressures the caller has filtered already (negative
    // results made 0); the filter history is not touched. The benchmark feeds it from a filter
    // of its own to time the rest of the decoder against it.
    int32_t DecodeFiltered(SymbolBuffer& symbols, const SamplePacket& packet,
                           const std::array<float, kPacketSamples>& filtered);

    // Display window and pulse list cleared; the other windows, W, the minimum amplitude, the
    // filter history and the last drawn pulse tick stay.
    void Reset();

    // Display-window entry 0; the waveform view takes entries 0..9 after every packet.
    const float* GetDisplayBuffer() const { return m_display.data(); }

    // W in ticks. Only 1..20 is taken; anything else leaves W unchanged and returns false.
    bool SetPulseWidth(int ticks);
    int PulseWidth() const { return m_pulseWidth; }
    // MPa; the wave settings give their threshold in kPa / 1000.
    void SetMinAmplitude(float mpa) { m_minAmplitude = mpa; }
    float MinAmplitude() const { return m_minAmplitude; }

    // ---- State, read by tests and the robustness table.
    int PulseCount() const { return m_pulseCount; }
    const StoredPulse& Pulse(int i) const { return m_pulses[static_cast<std::size_t>(i)]; }
    const std::array<int32_t, kWindow>& TickWindow() const { return m_ticks; }
    const std::array<float, kWindow>& SampleWindow() const { return m_samples; }
    const std::array<float, kWindow>& DifferenceWindow() const { return m_diffs; }
    const std::array<float, kWindow>& DisplayWindow() const { return m_display; }
    int32_t LastDrawnTick() const { return m_lastDrawnTick; }
    // Reference tick (start of slot 0) of the current sync; -1 before the first sync.
    int32_t ReferenceTick() const { return m_referenceTick; }

    // ---- The steps of Decode, public so that each can be checked on its own.

    // Ticks from b forward to a across the 16-bit wrap, in single precision.
    static float TickDiff(float a, float b);
    // Nearest integer, halves up.
    static int32_t NearestInt(double x);
    // (N(a + TickDiff(b, a) / 2) + 5W) mod 65536: the sync's midpoint taken forward from a, so a
    // sync straddling the wrap from 65535 to 0 keeps its reference.
    static int32_t ReferenceFromSync(float a, float b, int pulseWidth);
    // The 67 low-pass taps (Hamming-windowed sinc, cut-off 0.05 of the sample rate, sum 1).
    static const std::array<double, kFirTaps>& FirCoefficients();
    // One filter step on this decoder's delay line.
    double FirFilter(double x);
    // The ten filter steps of one packet at once: out[k] is, bit for bit, what FirFilter would
    // return for pressure k after pressures 0..k-1 (each output still summed tap 0 to 66).
    void FirFilterPacket(const SamplePacket& packet, std::array<double, kPacketSamples>& out);
    // Stores a pulse of window index c with measured height A and rebuilds the symbols.
    int32_t AddPulse(int c, float amplitude, SymbolBuffer& symbols);
    // AddPulse for a pulse given by its tick and centre sample instead of a window index.
    int32_t AddPulseAt(int32_t tick, float centreSample, float amplitude, SymbolBuffer& symbols);

private:
    int32_t DecodeValues(SymbolBuffer& symbols, const SamplePacket& packet,
                         const std::array<float, kPacketSamples>& values, bool lowPass);
    void PushSamples(const SamplePacket& packet, const std::array<float, kPacketSamples>& values);
    void DrawPulse(int c, float amplitude);
    int32_t BuildSymbols(SymbolBuffer& symbols);
    // Slot of a pulse and its symbol; false when the slot lies outside 0..255.
    bool SlotOf(int32_t tick, int& slot, float& u) const;

    int32_t m_pulseWidth = kDefaultPulseWidth;
    float m_minAmplitude = kDefaultMinAmplitude;
    std::array<int32_t, kWindow> m_ticks{};
    std::array<float, kWindow> m_samples{};
    std::array<float, kWindow> m_diffs{};
    std::array<float, kWindow> m_display{};
    std::array<StoredPulse, kMaxPulses> m_pulses{};
    int32_t m_pulseCount = 0;
    int32_t m_referenceTick = -1;
    // The filter's inputs, oldest first: between packets entries 0..65 hold the last 66, and a
    // packet's ten go after them while it is filtered. Kept across Reset, so the first packets
    // after a reset still see the previous signal.
    static constexpr int kFirHistory = kFirTaps - 1;
    std::array<double, kFirHistory + kPacketSamples> m_firLine{};
    int32_t m_lastDrawnTick = 0;
    // cos(m pi / W) for m = -W..W, for the width m_cosineWidth (0: not yet worked out).
    std::array<double, 2 * kMaxPulseWidth + 1> m_cosine{};
    int m_cosineWidth = 0;
};
