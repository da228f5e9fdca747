// The resistivity table's logic: loading a 200,000-record "Save/resDepth.log" (the listed records
// the table keeps, and every row's texts made once; time and resident set), "RES插值" of a
// 100,000-row stretch with 20 shown channels into 100,000 rows (with the new rows' texts), "补数"
// over 200,000 rows with gaps, and "插值保存" of 200,000 rows. PELORIN_BENCH_SMOKE=1 shrinks everything to 1,000 rows.

#include "bench_support.h"
#include "curves/tables/cell_number.h"
#include "curves/tables/res_depth_log.h"
#include "curves/interpolation/res_interpolation.h"
#include "curves/tables/res_table_logic.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;

const fs::path& Folder()
{
    static benchsupport::TempFolder folder("res-table-bench");
    return folder.dir();
}

// Shallow, medium and deep resistivity with their four sides, and RGA to RGR: the 20 channels the
// main program logs most.
constexpr std::size_t kLoggedChannels = 20;

ResDepthRecord LoggedRecord(std::size_t i)
{
    ResDepthRecord record;
    record.channels.fill(-1.0f);
    for (std::size_t c = 0; c < kLoggedChannels; ++c)
        record.channels[c] = 1.0f + static_cast<float>((i * 7 + c * 13) % 900) / 10.0f;
    record.depth = 500.0f + 0.1f * static_cast<float>(i);
    record.drillState = DrillStateDrilling;
    record.time = platform::MakeDateTime({2024, 3, 4, 5, 6, 7});
    return record;
}

curves::ResChannelFlags LoggedShown()
{
    curves::ResChannelFlags shown{};
    std::fill(shown.begin(), shown.begin() + kLoggedChannels, true);
    return shown;
}

void BM_LoadResLog(benchmark::State& state)
{
    const std::size_t count = benchsupport::SmokeOr<std::size_t>(1000, 200000);
    const fs::path path = Folder() / "resDepth.log";
    benchsupport::WriteFile(path, benchsupport::LogBytes<ResDepthRecord>(count, 8, LoggedRecord));
    const long rssBefore = benchsupport::ResidentKb();
    long growth = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        // The listed records, which the table keeps and shows its cells from.
        const curves::ResLogLoad load = curves::LoadResLog(path, Folder() / "resDepth_cz.log");
        rows = load.listed;
        growth = std::max(growth, benchsupport::ResidentKb() - rssBefore);
        // Every row's texts made once, as the table shows them.
        std::size_t characters = 0;
        for (std::size_t i = 0; i < load.listed; ++i)
            for (const std::string& text : curves::ResRowFromRecord(ResDepthRecord::Read(load.records.data() + i * 252), i))
                characters += text.size();
        benchmark::DoNotOptimize(characters);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rss_growth_MB"] = static_cast<double>(growth) / 1e3;
}
BENCHMARK(BM_LoadResLog)->Unit(benchmark::kMillisecond)->Iterations(1);

std::vector<curves::ResTableRow> Table(std::size_t count)
{
    std::vector<curves::ResTableRow> rows(count);
    for (std::size_t i = 0; i < count; ++i)
        rows[i] = curves::ResRowFromRecord(LoggedRecord(i), i);
    return rows;
}

void BM_InterpolateRes(benchmark::State& state)
{
    const std::vector<curves::ResTableRow> table = Table(benchsupport::SmokeOr<std::size_t>(1000, 100000));
    std::vector<curves::ResRangeRow> range;
    range.reserve(table.size());
    for (const curves::ResTableRow& r : table)
        range.push_back(curves::ResRangeRowOf(r));
    const curves::InterpolationSettings settings{curves::CellNumber(table.front()[1]),
                                                      curves::CellNumber(table.back()[1]), 0.1f, true};
    std::size_t made = 0;
    for (auto _ : state) {
        const curves::ResInterpolation result = curves::InterpolateRes(range, settings, LoggedShown());
        std::vector<curves::ResTableRow> rows(result.size());
        for (std::size_t j = 0; j < result.size(); ++j)
            rows[j] = curves::ResInterpolatedRowTexts(result, j, j);
        made = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(made);
}
BENCHMARK(BM_InterpolateRes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FillResGaps(benchmark::State& state)
{
    std::vector<curves::ResTableRow> table = Table(benchsupport::SmokeOr<std::size_t>(1000, 200000));
    // Every third cell empty.
    for (std::size_t i = 0; i < table.size(); i += 3)
        for (std::size_t c = 0; c < kLoggedChannels; ++c)
            table[i][3 + c].clear();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<curves::ResTableRow> rows = table;
        state.ResumeTiming();
        curves::FillResGaps(rows, LoggedShown());
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_FillResGaps)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SaveResInterpolationLog(benchmark::State& state)
{
    const std::vector<curves::ResTableRow> table = Table(benchsupport::SmokeOr<std::size_t>(1000, 200000));
    for (auto _ : state) {
        if (!curves::SaveResInterpolationLog(table, {}, Folder() / "resDepth_cz.log").ok)
            state.SkipWithError("cannot write the log");
    }
}
BENCHMARK(BM_SaveResInterpolationLog)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
