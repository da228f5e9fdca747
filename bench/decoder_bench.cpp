// Pulse decoder speed on a synthesised W 15 mud-pulse stream of the default coding table's
// sequences (1 MPa raised-cosine pulses on a 10 MPa base), clean and with white noise of
// sigma 0.1 MPa:
//
//   BM_Decode                CPulseDecoder::Decode alone, low-pass filtered
//   BM_DecodeSampleAtATime   the baseline: the filter run one sample at a time (a dependent
//                            chain of 67 adds and a 66-value shift per sample), as the decoder
//                            did before it filtered a packet at once, feeding the rest of the
//                            decoder as it is now
//   BM_FilterPacket          the decoder's filter alone, a packet at a time
//   BM_FilterSampleAtATime   the baseline's filter alone
//   BM_DecodeAndValues       Decode plus the decoded-value step (status, field walk, send delay)
//
// Before timing, the two decodes run over the whole stream side by side and must agree bit for
// bit (results, symbols, sample and display windows); a difference skips the benchmark.
// Items are packets (one second of signal each); the target is 500,000 packets/s on one core.
// allocs_per_packet counts operator new calls inside the timed loop (it must be 0).
// PELORIN_BENCH_SMOKE=1 shrinks the stream to a few minutes for a quick run under the sanitizers.

#include "bench_support.h"
#include "count_allocations.h"
#include "core/telemetry/pulse_code.h"
#include "core/telemetry/pulse_decoder.h"
#include "core/survey/pulse_mode_record.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <array>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 15;

int PacketCount()
{
    return benchsupport::SmokeOr(300, 20000);
}

// Transmissions of sequences 4, 5 and 6 of the default table with random symbols, 20 s apart:
// a 2W/2W sync, then symbol k of value v at slot 0 + 9.5W k + 0.5W v.
std::vector<double> PulseCentres(int packets, std::mt19937& rng)
{
    const PulseModeRecord table = DefaultPulseModeRecord();
    std::uniform_int_distribution<int> digit(0, 15);
    std::vector<double> centres;
    const double end = packets * 10.0;
    double t = 100.0;
    int turn = 0;
    while (t < end) {
        const int sequence = 4 + turn++ % 3;
        centres.push_back(t);
        centres.push_back(t + 2 * kWidth);
        centres.push_back(t + 4 * kWidth);
        const double slot0 = t + 6 * kWidth;
        const int symbols = SequenceLength(table, sequence);
        for (int k = 0; k < symbols; ++k) {
            const int v = k == 0 ? sequence : digit(rng);
            centres.push_back(slot0 + 9.5 * kWidth * k + 0.5 * kWidth * v);
        }
        t = slot0 + 9.5 * kWidth * symbols + 200.0;
    }
    return centres;
}

std::vector<SamplePacket> Stream(double sigma)
{
    std::mt19937 rng(1234);
    const int packets = PacketCount();
    const std::vector<double> centres = PulseCentres(packets, rng);
    std::normal_distribution<double> noise(0.0, sigma > 0 ? sigma : 1.0);
    std::vector<SamplePacket> out(static_cast<std::size_t>(packets));
    std::size_t next = 0;
    for (int k = 0; k < packets; ++k) {
        for (std::size_t i = 0; i < SamplePacket::kSamples; ++i) {
            const double t = k * 10.0 + static_cast<double>(i);
            while (next < centres.size() && centres[next] + kWidth < t)
                ++next;
            double p = 10.0;
            for (std::size_t j = next; j < centres.size() && centres[j] - kWidth < t; ++j) {
                const double x = t - centres[j];
                if (std::abs(x) < kWidth)
                    p += 0.5 + 0.5 * std::cos(std::numbers::pi * x / kWidth);
            }
            if (sigma > 0)
                p += noise(rng);
            SamplePacket& packet = out[static_cast<std::size_t>(k)];
            packet.pressure[i] = static_cast<float>(p);
            packet.ticks[i] = static_cast<uint16_t>(static_cast<long>(t) % 65536);
        }
    }
    return out;
}

double Sigma(const benchmark::State& state)
{
    return static_cast<double>(state.range(0)) / 100.0;
}

void SetUpDecoder(CPulseDecoder& decoder)
{
    decoder.SetPulseWidth(kWidth);
    decoder.SetMinAmplitude(0.2f);
}

// The low-pass filter as the decoder ran it before: one sample at a time, the newest input at
// line position 0, every entry moved one place up after each output.
class SampleAtATimeFilter {
public:
    double Step(double x)
    {
        const auto& h = CPulseDecoder::FirCoefficients();
        m_line[0] = x;
        double y = 0.0;
        for (int i = 0; i < CPulseDecoder::kFirTaps; ++i)
            y += h[static_cast<std::size_t>(i)] * m_line[static_cast<std::size_t>(i)];
        for (int i = CPulseDecoder::kFirTaps - 1; i >= 1; --i)
            m_line[static_cast<std::size_t>(i)] = m_line[static_cast<std::size_t>(i - 1)];
        return y;
    }

    // The packet's pressures filtered as Decode takes them (a negative result made 0).
    std::array<float, CPulseDecoder::kPacketSamples> Packet(const SamplePacket& packet)
    {
        std::array<float, CPulseDecoder::kPacketSamples> values{};
        for (std::size_t i = 0; i < SamplePacket::kSamples; ++i) {
            const auto v = static_cast<float>(Step(packet.pressure[i]));
            values[i] = v < 0.f ? 0.f : v;
        }
        return values;
    }

private:
    std::array<double, CPulseDecoder::kFirTaps> m_line{};
};

// The decoder's trace of one packet, compared by bits.
template <class T, std::size_t N>
bool SameBits(const std::array<T, N>& a, const std::array<T, N>& b)
{
    return std::memcmp(a.data(), b.data(), sizeof(T) * N) == 0;
}

// Empty when the packet-at-once decode and the baseline agree bit for bit over the stream.
std::string Disagreement(const std::vector<SamplePacket>& packets)
{
    CPulseDecoder decoder;
    CPulseDecoder baseline;
    SetUpDecoder(decoder);
    SetUpDecoder(baseline);
    SampleAtATimeFilter filter;
    SymbolBuffer symbols{};
    SymbolBuffer baselineSymbols{};
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const int32_t r = decoder.Decode(symbols, packets[i], DecodeFilter::LowPass);
        const int32_t b = baseline.DecodeFiltered(baselineSymbols, packets[i], filter.Packet(packets[i]));
        if (r != b || symbols != baselineSymbols || !SameBits(decoder.SampleWindow(), baseline.SampleWindow()) ||
            !SameBits(decoder.DisplayWindow(), baseline.DisplayWindow()))
            return "packet " + std::to_string(i) + " decodes differently from the sample-at-a-time baseline";
    }
    return {};
}

// Items are packets; allocations and `count` are reported per packet.
void ReportPerPacket(benchmark::State& state, uint64_t allocationsBefore, const char* name, long count)
{
    const uint64_t allocations = benchsupport::Allocations() - allocationsBefore;
    const double packets = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_packet"] = benchmark::Counter(static_cast<double>(allocations) / packets);
    state.counters[name] = benchmark::Counter(static_cast<double>(count) / packets);
}

// Times decodeOne(decoder, symbols, packet) over the stream, once the two decodes are known to
// agree on it.
template <class DecodeOne>
void TimeDecode(benchmark::State& state, DecodeOne&& decodeOne)
{
    const std::vector<SamplePacket> packets = Stream(Sigma(state));
    if (const std::string fault = Disagreement(packets); !fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    CPulseDecoder decoder;
    SetUpDecoder(decoder);
    SymbolBuffer symbols{};
    std::size_t i = 0;
    long synced = 0;
    const uint64_t allocationsBefore = benchsupport::Allocations();
    for (auto _ : state) {
        const int32_t r = decodeOne(decoder, symbols, packets[i]);
        benchmark::DoNotOptimize(r);
        synced += r >= 1;
        if (++i == packets.size())
            i = 0;
    }
    ReportPerPacket(state, allocationsBefore, "synced_share", synced);
}

void BM_Decode(benchmark::State& state)
{
    TimeDecode(state, [](CPulseDecoder& decoder, SymbolBuffer& symbols, const SamplePacket& packet) {
        return decoder.Decode(symbols, packet, DecodeFilter::LowPass);
    });
}

void BM_DecodeSampleAtATime(benchmark::State& state)
{
    SampleAtATimeFilter filter;
    TimeDecode(state, [&filter](CPulseDecoder& decoder, SymbolBuffer& symbols, const SamplePacket& packet) {
        return decoder.DecodeFiltered(symbols, packet, filter.Packet(packet));
    });
}

// Times filterOne(packet) over the stream; items are packets.
template <class FilterOne>
void TimeFilter(benchmark::State& state, FilterOne&& filterOne)
{
    const std::vector<SamplePacket> packets = Stream(Sigma(state));
    std::size_t i = 0;
    for (auto _ : state) {
        const auto out = filterOne(packets[i]);
        benchmark::DoNotOptimize(out);
        if (++i == packets.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FilterPacket(benchmark::State& state)
{
    CPulseDecoder decoder;
    TimeFilter(state, [&decoder](const SamplePacket& packet) {
        std::array<double, CPulseDecoder::kPacketSamples> out{};
        decoder.FirFilterPacket(packet, out);
        return out;
    });
}

void BM_FilterSampleAtATime(benchmark::State& state)
{
    SampleAtATimeFilter filter;
    TimeFilter(state, [&filter](const SamplePacket& packet) { return filter.Packet(packet); });
}

void BM_DecodeAndValues(benchmark::State& state)
{
    const std::vector<SamplePacket> packets = Stream(Sigma(state));
    const PulseModeRecord table = DefaultPulseModeRecord();
    CPulseDecoder decoder;
    SetUpDecoder(decoder);
    DecodedValueStep step;
    SymbolBuffer symbols{};
    std::size_t i = 0;
    long values = 0;
    const uint64_t allocationsBefore = benchsupport::Allocations();
    for (auto _ : state) {
        const int32_t r = decoder.Decode(symbols, packets[i], DecodeFilter::LowPass);
        const DecodedRecords out = step.Step(r, symbols, table, decoder.PulseWidth());
        values += out.size;
        benchmark::DoNotOptimize(out);
        if (++i == packets.size())
            i = 0;
    }
    ReportPerPacket(state, allocationsBefore, "values_per_packet", values);
}

// Argument: noise sigma in hundredths of a MPa.
BENCHMARK(BM_Decode)->Arg(0)->Arg(10);
BENCHMARK(BM_DecodeSampleAtATime)->Arg(0)->Arg(10);
BENCHMARK(BM_FilterPacket)->Arg(10);
BENCHMARK(BM_FilterSampleAtATime)->Arg(10);
BENCHMARK(BM_DecodeAndValues)->Arg(0)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
