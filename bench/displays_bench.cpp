// Decoded-value list speed: the rebuild of tab 0 from a history of 100,000 records (codes 16 to
// 54, no LWD codes), which a tab change does at once, and the per-value work of OnDecodedValue
// without any I/O (conversion, texts and effects). PELORIN_BENCH_SMOKE=1 shrinks the history to
// 1,000 records for a quick run under the sanitizers.

#include "bench_support.h"
#include "decoded_value_fixture.h"
#include "displays/decoded_value_conversion.h"
#include "displays/history_listing.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::size_t HistorySize()
{
    return benchsupport::SmokeOr<std::size_t>(1000, 100000);
}

double NoLwd(int, const char*)
{
    return -1.0;
}

// One a second from 07:00.
std::vector<_uPulseCode> History(std::size_t n)
{
    std::vector<_uPulseCode> history(n);
    const platform::OleDateTime start = platform::MakeDateTime({2024, 5, 6, 7, 0, 0});
    for (std::size_t i = 0; i < n; ++i) {
        history[i] = benchsupport::DecodedValue(i);
        history[i].time = {start.date + static_cast<double>(i) / 86400.0, 0};
    }
    return history;
}

void BM_RebuildTab0(benchmark::State& state)
{
    const std::vector<_uPulseCode> history = History(HistorySize());
    std::size_t rows = 0;
    for (auto _ : state) {
        auto built = displays::BuildHistoryRows(history, displays::kTabDecoded, NoLwd);
        rows = built.size();
        benchmark::DoNotOptimize(built.data());
    }
    state.counters["records"] = static_cast<double>(history.size());
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RebuildTab0)->Unit(benchmark::kMillisecond);

void BM_ConvertDecodedValue(benchmark::State& state)
{
    const std::vector<_uPulseCode> values = History(1000);
    displays::DecodedValueContext ctx;
    ctx.runMode = 3;
    ctx.bitDepth = 1500.0f;
    ctx.gamma.envCoefficient = 2.0f;
    ctx.gamma.lwdResZeroLength = 10.0f;
    ctx.convert = NoLwd;
    ctx.now = platform::MakeDateTime({2024, 5, 6, 7, 8, 9});
    displays::DecodedValueState conversionState;
    std::size_t i = 0;
    for (auto _ : state) {
        _uPulseCode record = values[i++ % values.size()];
        auto out = displays::ConvertDecodedValue(record, ctx, conversionState);
        benchmark::DoNotOptimize(out.effects.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ConvertDecodedValue);

}  // namespace

BENCHMARK_MAIN();
