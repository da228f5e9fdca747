// Speed of the pressure pipeline on synthesised mud-pulse streams (W 15, default coding table):
//
//   BM_DecodeAndValues      CPulseDecoder::Decode plus the decoded-value step, nothing else
//   BM_StepDecoder          a box sample block into the ring (counts to MPa) and the pipeline's
//                           StepDecoder with its status texts and sink calls
//   BM_Replay               a whole .wfm replayed through the replay steps, file reading included:
//                           1 hour and 24 hours (86,400 blocks)
//
// Items are packets (one second of signal each). allocs_per_packet counts operator new calls in
// the timed loop; rss_growth_kb is the largest rise of the resident set during a replay over its
// level at the start (memory must stay flat: block by block, never the whole file).
// PELORIN_BENCH_SMOKE=1 shrinks every stream to a few minutes for a quick run under the
// sanitizers.

#include "bench_support.h"
#include "count_allocations.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/telemetry/pulse_code.h"
#include "core/telemetry/pulse_decoder.h"
#include "core/survey/pulse_mode_record.h"
#include "sim/quiet_pressure_sink.h"
#include "sim/pulse_train_synth.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using benchsupport::Allocations;
using benchsupport::ResidentKb;
using benchsupport::Smoke;

constexpr int kPulseWidth = 15;
constexpr float kMinAmplitude = 200 / 1000.0f;

PulseModeRecord Table()
{
    PulseModeRecord table = DefaultPulseModeRecord();
    table.pulseWidth = kPulseWidth;
    return table;
}

// Transmissions of sequences 6, 4 and 5 in turn until the stream holds `seconds` packets.
sim::PulseTrainSynth MakeStream(double seconds, double noiseSigma, uint64_t seed)
{
    sim::SynthOptions options;
    options.pulseWidth = kPulseWidth;
    options.noiseSigma = noiseSigma;
    options.seed = seed;
    options.startTick = 1234;
    options.tailTicks = 0.0;
    sim::PulseTrainSynth synth(Table(), options);
    const double samples = seconds * SamplePacket::kSamples;
    constexpr int kSequences[] = {6, 4, 5};
    for (int i = 0; synth.Cursor() < samples - 3000.0; ++i) synth.AddRandomTransmission(kSequences[i % 3]);
    synth.AddPause(samples - synth.Cursor());
    return synth;
}

std::size_t StreamSeconds() { return Smoke() ? 1200 : 7200; }

const std::vector<SamplePacket>& Packets(bool noisy)
{
    static const std::vector<SamplePacket> clean = MakeStream(static_cast<double>(StreamSeconds()), 0.0, 7).Packets();
    static const std::vector<SamplePacket> noise = MakeStream(static_cast<double>(StreamSeconds()), 0.1, 7).Packets();
    return noisy ? noise : clean;
}

// Box reply 3 payloads of the same packets: the inverse of CountsToMPa with the default sensor
// constants (1..5 V over 0..40 MPa, 2^23 counts at 5 V).
const std::vector<std::vector<uint8_t>>& Payloads(bool noisy)
{
    auto make = [](const std::vector<SamplePacket>& packets) {
        std::vector<std::vector<uint8_t>> out;
        out.reserve(packets.size());
        for (const SamplePacket& p : packets) {
            std::vector<uint8_t> payload(BoxSampleBlock::kPayloadSize, 0);
            for (std::size_t i = 0; i < SamplePacket::kSamples; ++i) {
                const double volts = (static_cast<double>(p.pressure[i]) + 10.0) / 10.0;
                const auto count = static_cast<int32_t>(volts / 5.0 * 8388608.0 + 0.5);
                const auto u = static_cast<uint32_t>(count);
                uint8_t* at = payload.data() + 4 + 6 * i;
                for (int b = 0; b < 4; ++b) at[b] = static_cast<uint8_t>(u >> (8 * b));
                at[4] = static_cast<uint8_t>(p.ticks[i]);
                at[5] = static_cast<uint8_t>(p.ticks[i] >> 8);
            }
            out.push_back(std::move(payload));
        }
        return out;
    };
    static const std::vector<std::vector<uint8_t>> clean = make(Packets(false));
    static const std::vector<std::vector<uint8_t>> noise = make(Packets(true));
    return noisy ? noise : clean;
}

class NullSink : public sim::QuietPressureSink {
public:
    uint64_t records = 0;
    void DecodedRecord(_uPulseCode) override { ++records; }
};

void BM_DecodeAndValues(benchmark::State& state)
{
    const bool noisy = state.range(0) != 0;
    const std::vector<SamplePacket>& packets = Packets(noisy);
    const PulseModeRecord table = Table();
    CPulseDecoder decoder;
    decoder.SetPulseWidth(kPulseWidth);
    decoder.SetMinAmplitude(kMinAmplitude);
    DecodedValueStep values;
    SymbolBuffer symbols{};
    uint64_t records = 0;
    const uint64_t allocsBefore = Allocations();
    for (auto _ : state) {
        for (const SamplePacket& p : packets) {
            const int32_t r = decoder.Decode(symbols, p, DecodeFilter::LowPass);
            records += static_cast<uint64_t>(values.Step(r, symbols, table, kPulseWidth).size);
        }
    }
    const double done = static_cast<double>(state.iterations()) * static_cast<double>(packets.size());
    state.SetItemsProcessed(static_cast<int64_t>(done));
    state.counters["allocs_per_packet"] = static_cast<double>(Allocations() - allocsBefore) / done;
    state.counters["records"] = static_cast<double>(records) / static_cast<double>(state.iterations());
    state.SetLabel(noisy ? "sigma 0.1 MPa" : "clean");
}
BENCHMARK(BM_DecodeAndValues)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StepDecoder(benchmark::State& state)
{
    const bool noisy = state.range(0) != 0;
    const std::vector<std::vector<uint8_t>>& payloads = Payloads(noisy);
    NullSink sink;
    PressurePipeline pipeline(sink, fs::temp_directory_path() / "pelorin-bench-no-save-folder");
    pipeline.SetJobTable(Table());
    pipeline.Decoder().SetMinAmplitude(kMinAmplitude);
    const uint64_t allocsBefore = Allocations();
    for (auto _ : state) {
        for (const std::vector<uint8_t>& payload : payloads) {
            // Run mode 0 only fills the current slot; the step then decodes it as acquisition would.
            pipeline.OnSampleBlock(payload, runmode::kIdle);
            benchmark::DoNotOptimize(pipeline.StepDecoder(DecodeFilter::LowPass));
        }
    }
    const double done = static_cast<double>(state.iterations()) * static_cast<double>(payloads.size());
    state.SetItemsProcessed(static_cast<int64_t>(done));
    state.counters["allocs_per_packet"] = static_cast<double>(Allocations() - allocsBefore) / done;
    state.counters["records"] = static_cast<double>(sink.records) / static_cast<double>(state.iterations());
    state.SetLabel(noisy ? "sigma 0.1 MPa" : "clean");
}
BENCHMARK(BM_StepDecoder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- Replay

// Both files are written before any replay is timed, the synthesiser rendering block by block.
const fs::path& ReplayFile(std::size_t seconds)
{
    static const auto write = [](std::size_t s) {
        const fs::path path = benchsupport::SharedTempDir() / ("replay_" + std::to_string(s) + ".wfm");
        std::string error;
        if (!MakeStream(static_cast<double>(s), 0.05, 11).WriteWfm(path, &error)) throw std::runtime_error(error);
        return path;
    };
    static const fs::path hour = write(Smoke() ? 1200 : 3600);
    static const fs::path day = write(Smoke() ? 2400 : 86400);
    return seconds <= 3600 ? hour : day;
}

void BM_Replay(benchmark::State& state)
{
    const auto seconds = static_cast<std::size_t>(state.range(0));
    const fs::path& file = ReplayFile(seconds);
    NullSink sink;
    PressurePipeline pipeline(sink, benchsupport::SharedTempDir());
    pipeline.SetJobTable(DefaultPulseModeRecord());
    pipeline.Decoder().SetMinAmplitude(kMinAmplitude);
    const long rssStart = ResidentKb();
    long rssPeak = rssStart;
    uint64_t steps = 0;
    for (auto _ : state) {
        if (!pipeline.StartReplay(file)) {
            state.SkipWithError("replay start refused");
            return;
        }
        for (;;) {
            const ReplayStepResult r = pipeline.ReplayStep();
            if (r.status != ReplayStepResult::Status::Stepped) break;
            if (++steps % 4096 == 0) rssPeak = std::max(rssPeak, ResidentKb());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(steps));
    state.counters["blocks"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
    state.counters["rss_kb"] = static_cast<double>(rssStart);
    state.counters["rss_growth_kb"] = static_cast<double>(rssPeak - rssStart);
    state.counters["records"] = static_cast<double>(sink.records) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Replay)->Arg(3600)->Arg(86400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
