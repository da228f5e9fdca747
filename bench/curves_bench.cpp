// Curve editor files: reading "Save/curveOption.ini" as the frame does at start-up and after each
// change of the plot options, from a well-formed file and from a huge one-line file, which must
// cost no more than the lines the format has (the resident set is reported).
// PELORIN_BENCH_SMOKE=1 shrinks the huge file to 1 MB.

#include "bench_support.h"
#include "curves/curve_options.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

const benchsupport::fs::path& Folder()
{
    static benchsupport::TempFolder folder("curves-bench");
    return folder.dir();
}

void BM_ReadCurveOptions(benchmark::State& state)
{
    const auto path = Folder() / "curveOption.ini";
    curves::CurveOptions options;
    for (int s = 0; s < curves::kCurveSlotCount; ++s) {
        options.enabled[static_cast<std::size_t>(s)] = 1;
        options.label[static_cast<std::size_t>(s)] = "深电阻";
        options.curveIndex[static_cast<std::size_t>(s)] = s;
        options.colourIndex[static_cast<std::size_t>(s)] = s % curves::kColourCount;
    }
    if (curves::WriteCurveOptions(path, options) != curves::CurveOptionWrite::Written) {
        state.SkipWithError("cannot write the options file");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(curves::ReadCurveOptions(path));
}
BENCHMARK(BM_ReadCurveOptions)->Unit(benchmark::kMicrosecond);

void BM_ReadHugeOneLineFile(benchmark::State& state)
{
    const auto path = Folder() / "huge.ini";
    const std::size_t megabytes = benchsupport::SmokeOr<std::size_t>(1, 50);
    {
        std::ofstream out(path, std::ios::binary);
        const std::string block(1 << 20, '7');
        for (std::size_t i = 0; i < megabytes; ++i)
            out << block;
    }
    const long rssBefore = benchsupport::ResidentKb();
    for (auto _ : state)
        benchmark::DoNotOptimize(curves::ReadCurveOptions(path));
    state.counters["file_MB"] = static_cast<double>(megabytes);
    state.counters["rss_growth_kB"] = static_cast<double>(benchsupport::ResidentKb() - rssBefore);
}
BENCHMARK(BM_ReadHugeOneLineFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
