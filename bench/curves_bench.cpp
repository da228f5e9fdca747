// Curve editor files: reading "Save/curveOption.ini" as the frame does at start-up and after each
// change of the plot options, from a well-formed file and from a huge one-line file, which must
// cost no more than the lines the format has (the resident set is reported).
// The gamma table's interpolation of a 1,000,000-row stretch into 1,000,000 samples with jitter
// (under 3 s, memory within three times the table's), and "Save/gmdepth_cz.log" written from and
// read into a 1,000,000-row table (under 1 s and 1.5 s).
// PELORIN_BENCH_SMOKE=1 shrinks the huge file to 1 MB and the tables to 1,000 rows.

#include "bench_support.h"
#include "curves/cell_number.h"
#include "curves/curve_options.h"
#include "curves/gamma_interpolation.h"
#include "curves/gamma_interpolation_log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// A gamma table of rows 0.1 m apart, every value present, as the raw log's loading fills it.
const std::vector<curves::GammaTableRow>& GammaTable()
{
    static const std::vector<curves::GammaTableRow> table = [] {
        const std::size_t rows = benchsupport::SmokeOr<std::size_t>(1000, 1000000);
        std::vector<curves::GammaTableRow> t(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            curves::GammaTableRow& r = t[i];
            r[0] = std::to_string(i);
            r[1] = curves::FixedText(500.0 + 0.1 * static_cast<double>(i), 2);
            for (std::size_t c = 0; c < curves::kGammaCurveCount; ++c)
                r[3 + c] = curves::FixedText(40.0 + static_cast<double>((i * 7 + c * 13) % 600) / 10.0, 1);
            r[8] = "钻进";
            r[9] = "2024-03-04 05:06:07";
        }
        return t;
    }();
    return table;
}

std::size_t TableBytes(const std::vector<curves::GammaTableRow>& table)
{
    std::size_t bytes = table.size() * sizeof(curves::GammaTableRow);
    for (const curves::GammaTableRow& r : table)
        for (const std::string& cell : r)
            bytes += cell.capacity() > 15 ? cell.capacity() + 1 : 0;
    return bytes;
}

void BM_InterpolateGamma(benchmark::State& state)
{
    const auto& table = GammaTable();
    std::vector<curves::GammaRangeRow> range;
    range.reserve(table.size());
    for (const curves::GammaTableRow& r : table)
        range.push_back({r[1], {r[3], r[4], r[5], r[6], r[7]}});
    const curves::GammaInterpolationSettings settings{curves::CellNumber(table.front()[1]),
                                                      curves::CellNumber(table.back()[1]), 0.1f, true};
    const long rssBefore = benchsupport::ResidentKb();
    long growth = 0;
    std::size_t made = 0;
    for (auto _ : state) {
        const curves::GammaInterpolation result = curves::InterpolateGamma(range, settings);
        // The new rows' texts, as the table inserts them.
        std::vector<curves::GammaTableRow> rows(result.size());
        for (std::size_t j = 0; j < result.size(); ++j)
            rows[j] = curves::InterpolatedRowTexts(result, j, j);
        made = rows.size();
        benchmark::DoNotOptimize(rows.data());
        // With the result and the new rows alive.
        growth = std::max(growth, benchsupport::ResidentKb() - rssBefore);
    }
    state.counters["samples"] = static_cast<double>(made);
    state.counters["table_MB"] = static_cast<double>(TableBytes(table)) / 1e6;
    state.counters["rss_growth_MB"] = static_cast<double>(growth) / 1e3;
}
BENCHMARK(BM_InterpolateGamma)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SaveGammaInterpolationLog(benchmark::State& state)
{
    const auto path = Folder() / "gmdepth_cz.log";
    const auto& table = GammaTable();
    for (auto _ : state) {
        if (!curves::SaveGammaInterpolationLog(table, {}, path).ok)
            state.SkipWithError("cannot write the log");
    }
}
BENCHMARK(BM_SaveGammaInterpolationLog)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadGammaInterpolationLog(benchmark::State& state)
{
    const auto path = Folder() / "gmdepth_cz.log";
    if (!curves::SaveGammaInterpolationLog(GammaTable(), {}, path).ok) {
        state.SkipWithError("cannot write the log");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state)
        rows = curves::LoadGammaInterpolationLog(path).rows.size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LoadGammaInterpolationLog)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
