// The curve editor's whole-log loads at their caps: "Save/gmdepth_cz.log" ("插值读取") of
// kMaxGammaLogRecords (10,000,000) records and "Save/resDepth.log" of kMaxResLogRecords
// (2,000,000) records, each with every record listed. Reported: the time of the load and the
// peak resident set while it ran (the peak is reset after the file is written, in chunks, so
// writing it costs nothing). Run one at a time (--benchmark_filter) for a clean peak; the table's
// rows add 32 bytes per row on top. PELORIN_BENCH_SMOKE=1 loads 1,000 records.

#include "bench_support.h"
#include "curves/interpolation/gamma_interpolation_log.h"
#include "curves/tables/gamma_table_logic.h"
#include "curves/tables/res_depth_log.h"
#include "shared/drill_state.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

const fs::path& Folder()
{
    static benchsupport::TempFolder folder("log-cap-bench");
    return folder.dir();
}

// Writes an 8-byte header and make(0) .. make(count - 1) through a small buffer.
template <class Record, class Make>
void WriteLog(const fs::path& path, std::size_t count, Make make)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<uint8_t> chunk(8, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = chunk.size();
        chunk.resize(at + Record::kSize);
        make(i).Write(chunk.data() + at);
        if (chunk.size() >= (1u << 20)) {
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// The peak resident set since the last reset, kB; a reset makes the peak the present size.
long PeakKb(bool reset)
{
    if (reset) {
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
    }
    long peak = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld", &peak) == 1)
                break;
        std::fclose(f);
    }
    return peak;
}

// Times load() (rows loaded, 0 with the error when it failed) and reports the growth of the peak
// resident set (a high-water mark, so it holds the load's peak after what it loaded is gone).
template <class Load>
void MeasureLoad(benchmark::State& state, Load load)
{
    const long before = PeakKb(true);
    long peak = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto [loaded, error] = load();
        peak = PeakKb(false);
        if (loaded == 0)
            state.SkipWithError(error.c_str());
        rows = loaded;
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_growth_MB"] = static_cast<double>(peak - before) / 1e3;
}

platform::OleDateTime TimeOf(std::size_t i)
{
    return platform::MakeDateTime({2024, 3, 4, 5, static_cast<int>(i / 60 % 60), static_cast<int>(i % 60)});
}

void BM_LoadGammaInterpolationLogAtCap(benchmark::State& state)
{
    const std::size_t count = benchsupport::SmokeOr<std::size_t>(1000, curves::kMaxGammaLogRecords);
    const fs::path path = Folder() / "gmdepth_cz.log";
    WriteLog<GammaDepthRecord>(path, count, [](std::size_t i) {
        GammaDepthRecord record;
        // Mostly ascending, with a re-measured stretch now and then, as a real log is.
        record.depth = 500.0f + 0.01f * static_cast<float>(i % 1000 == 999 ? i - 500 : i);
        record.gamma = 40.0f + static_cast<float>(i % 70);
        record.upGamma = 41.0f;
        record.drillState = DrillStateDrilling;
        record.time = TimeOf(i);
        return record;
    });
    MeasureLoad(state, [&] {
        const curves::GammaLogLoad load = curves::LoadGammaInterpolationLog(path);
        return std::pair(load.status == curves::GammaLogLoadStatus::Loaded ? std::size_t{load.RowCount()} : 0, load.error);
    });
}
BENCHMARK(BM_LoadGammaInterpolationLogAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadResLogAtCap(benchmark::State& state)
{
    const std::size_t count = benchsupport::SmokeOr<std::size_t>(1000, curves::kMaxResLogRecords);
    const fs::path path = Folder() / "resDepth.log";
    WriteLog<ResDepthRecord>(path, count, [](std::size_t i) {
        ResDepthRecord record;
        record.channels.fill(-1.0f);
        for (std::size_t c = 0; c < 20; ++c)
            record.channels[c] = 1.0f + static_cast<float>((i * 7 + c * 13) % 900) / 10.0f;
        record.depth = 500.0f + 0.1f * static_cast<float>(i);
        record.drillState = DrillStateDrilling;
        record.time = TimeOf(i);
        return record;
    });
    MeasureLoad(state, [&] {
        const curves::ResLogLoad load = curves::LoadResLog(path, Folder() / "resDepth_cz.log");
        return std::pair(load.status == curves::RecordLogReadStatus::Loaded ? load.listed : 0, load.error);
    });
}
BENCHMARK(BM_LoadResLogAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
