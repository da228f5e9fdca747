// The gamma memory history's pairing of the hole-depth log with the probe's stored records by
// time: two days at 10 s each (17,280 records each), and twice that, to show it grows linearly;
// the two days should stay well under 50 ms in a release build.
// PELORIN_BENCH_SMOKE=1 shrinks the lists to 1,000 records for a quick run under the sanitizers.

#include "bench_support.h"
#include "depth/gamma_probe/gamma_history.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_MergeByTime(benchmark::State& state)
{
    const int count = benchsupport::Smoke() ? 1000 : static_cast<int>(state.range(0));
    const double start = platform::MakeDateTime({2024, 7, 1, 0, 0, 0}).date;
    std::vector<DepthLogRecord> depthRecords(static_cast<std::size_t>(count));
    std::vector<GammaDepthRecord> probeRecords(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Depth records 3 s after each probe record.
        probeRecords[static_cast<std::size_t>(i)].time.date = start + i * 10.0 / 86400.0;
        probeRecords[static_cast<std::size_t>(i)].gamma = static_cast<float>(i % 300);
        depthRecords[static_cast<std::size_t>(i)] = {1000.0f + i * 0.01f, {start + (i * 10.0 + 3.0) / 86400.0, 0}};
    }
    std::size_t merged = 0;
    for (auto _ : state) {
        const std::vector<GammaDepthRecord> result = depth::MergeByTime(depthRecords, probeRecords);
        merged = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["records"] = static_cast<double>(count);
    state.counters["merged"] = static_cast<double>(merged);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MergeByTime)->Arg(17280)->Arg(34560)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
