// Decoding quality under noise and pulse-time jitter, printed as tables (no assertions).
//
// Every cell sends 30 transmissions (sequences 6, 4, 5 in turn, default coding table, random
// values) as synthesised pump pressure, 1 MPa raised-cosine pulses on a 10 MPa base unless a
// row says otherwise, and decodes them packet by packet as acquisition and replay do (the
// decoder, then the decoded-value step with its send delay):
//
//   SER  symbol error rate: slots of a transmission (sequence number included) that hold a wrong
//        symbol or none, read from the decoder's symbols just before the next sync arrives
//   VER  decoded-value error rate: sent fields that never arrived with the right value
//   FV   false values: records that arrived but match nothing sent, per transmission
//
// Rows: white noise sigma (MPa); columns: jitter sigma (ticks). Minimum amplitude 0.2 MPa (the
// wave settings' default 200 kPa) unless a row says otherwise.

#include "core/telemetry/pulse_code.h"
#include "core/telemetry/pulse_decoder.h"
#include "core/survey/pulse_mode_record.h"
#include "sim/pulse_train_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kTransmissions = 30;
constexpr double kNoises[] = {0.0, 0.05, 0.1, 0.2, 0.3};
constexpr double kJitters[] = {0.0, 1.0, 2.0};

struct Case {
    int pulseWidth = 15;
    DecodeFilter filter = DecodeFilter::LowPass;
    double height = 1.0;
    float minAmplitude = 200 / 1000.0f;
    double noise = 0.0;
    double jitter = 0.0;
};

struct Score {
    long symbols = 0, symbolErrors = 0;
    long values = 0, valueErrors = 0;
    long falseValues = 0;
    int transmissions = 0;
};

Score Run(const Case& c, uint64_t seed)
{
    PulseModeRecord table = DefaultPulseModeRecord();
    table.pulseWidth = static_cast<uint8_t>(c.pulseWidth);
    sim::SynthOptions options;
    options.pulseWidth = c.pulseWidth;
    options.pulseHeight = c.height;
    options.noiseSigma = c.noise;
    options.jitterSigma = c.jitter;
    options.seed = seed;
    options.startTick = 40000;
    sim::PulseTrainSynth synth(table, options);
    constexpr int kSequences[] = {6, 4, 5};
    for (int i = 0; i < kTransmissions; ++i) synth.AddRandomTransmission(kSequences[i % 3]);

    const auto& sent = synth.Transmissions();
    const std::size_t packets = synth.PacketCount();
    // A pulse centred on sample s is analysed once the newest sample reaches s + delay + 35
    // (window entry 44 of 80), delay being the filter's 33 samples. The symbols of transmission t
    // are read just before the earliest packet that could see the next sync (2W early, for
    // jitter).
    const double delay = c.filter == DecodeFilter::LowPass ? 33.0 : 0.0;
    std::vector<std::size_t> boundary(sent.size(), packets);
    for (std::size_t t = 0; t + 1 < sent.size(); ++t) {
        const double earliest = sent[t + 1].syncCentres[0] - 2.0 * c.pulseWidth + delay + 35.0;
        boundary[t] = static_cast<std::size_t>(std::max(0.0, std::floor((earliest - 9.0) / 10.0)));
    }

    CPulseDecoder decoder;
    decoder.SetPulseWidth(c.pulseWidth);
    decoder.SetMinAmplitude(c.minAmplitude);
    DecodedValueStep step;
    SymbolBuffer symbols;
    symbols.fill(kEmptySymbol);
    SymbolBuffer latest = symbols;  // the buffer as of the last result >= 0

    Score score;
    std::size_t t = 0;
    std::vector<_uPulseCode> arrived;
    auto close = [&](std::size_t k) {
        const sim::SynthTransmission& tx = sent[k];
        for (std::size_t i = 0; i < tx.symbols.size(); ++i) {
            ++score.symbols;
            if (latest[i] != tx.symbols[i]) ++score.symbolErrors;
        }
        // Match what arrived in order against what was sent.
        const auto& expected = synth.Expected();
        std::size_t e = tx.firstExpected;
        const std::size_t eEnd = tx.firstExpected + tx.expectedCount;
        long matched = 0;
        for (const _uPulseCode& r : arrived) {
            std::size_t f = e;
            while (f < eEnd && !(expected[f] == r)) ++f;
            if (f < eEnd) {
                ++matched;
                e = f + 1;
            } else {
                ++score.falseValues;
            }
        }
        score.values += static_cast<long>(tx.expectedCount);
        score.valueErrors += static_cast<long>(tx.expectedCount) - matched;
        ++score.transmissions;
        arrived.clear();
    };

    for (std::size_t j = 0; j < packets; ++j) {
        while (t < sent.size() && j >= boundary[t]) close(t++);
        const int32_t r = decoder.Decode(symbols, synth.PacketAt(j), c.filter);
        if (r >= 0) latest = symbols;
        for (const _uPulseCode& rec : step.Step(r, symbols, table, c.pulseWidth)) arrived.push_back(rec);
    }
    for (const _uPulseCode& rec : step.Reset()) arrived.push_back(rec);
    while (t < sent.size()) close(t++);
    return score;
}

double Percent(long part, long whole) { return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0; }

std::string Cell(const Score& s)
{
    char text[64];
    std::snprintf(text, sizeof text, "%6.2f %6.2f %5.2f", Percent(s.symbolErrors, s.symbols),
                  Percent(s.valueErrors, s.values),
                  s.transmissions ? static_cast<double>(s.falseValues) / s.transmissions : 0.0);
    return text;
}

void PrintHeader(const char* title)
{
    std::printf("\n%s\n", title);
    std::printf("%-22s", "noise sigma (MPa)");
    for (double j : kJitters) std::printf(" | jitter %.0f: SER%%   VER%%    FV", j);
    std::printf("\n");
}

void PrintRow(const char* label, Case c, uint64_t seed)
{
    std::printf("%-22s", label);
    for (double j : kJitters) {
        c.jitter = j;
        std::printf(" | %-26s", Cell(Run(c, seed + static_cast<uint64_t>(j * 7))).c_str());
    }
    std::printf("\n");
    std::fflush(stdout);
}

void PrintGrid(const char* title, Case c, uint64_t seed)
{
    PrintHeader(title);
    for (double n : kNoises) {
        c.noise = n;
        char label[32];
        std::snprintf(label, sizeof label, "%.2f", n);
        PrintRow(label, c, seed + static_cast<uint64_t>(n * 1000));
    }
}

}  // namespace

int main()
{
    std::printf("Decoding quality: %d transmissions per cell (sequences 6, 4, 5), default coding table.\n",
                kTransmissions);
    std::printf("SER symbol error rate, VER decoded-value error rate (both %%), FV false values per transmission.\n");

    for (int w : {10, 15, 20}) {
        char title[128];
        std::snprintf(title, sizeof title, "W %d, low-pass filter, 1 MPa pulses, minimum amplitude 0.2 MPa", w);
        PrintGrid(title, Case{w, DecodeFilter::LowPass, 1.0, 0.2f, 0.0, 0.0}, 100 + static_cast<uint64_t>(w));
    }
    for (int w : {5, 7}) {
        char title[128];
        std::snprintf(title, sizeof title, "W %d, low-pass filter (syncs 2W apart blur together)", w);
        PrintGrid(title, Case{w, DecodeFilter::LowPass, 1.0, 0.2f, 0.0, 0.0}, 200 + static_cast<uint64_t>(w));
        std::snprintf(title, sizeof title, "W %d, raw (as the probe pulse test)", w);
        PrintGrid(title, Case{w, DecodeFilter::Raw, 1.0, 0.2f, 0.0, 0.0}, 300 + static_cast<uint64_t>(w));
    }

    PrintHeader("W 15, low-pass filter, start-up minimum amplitude 0.05 MPa, no noise");
    PrintRow("1 MPa pulses", Case{15, DecodeFilter::LowPass, 1.0, 0.05f, 0.0, 0.0}, 400);
    PrintRow("0.5 MPa pulses", Case{15, DecodeFilter::LowPass, 0.5, 0.05f, 0.0, 0.0}, 401);
    return 0;
}
