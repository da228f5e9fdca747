// Every reader of a file a user or another program can put in place, given a 6 GB sparse file
// (all a hole, no disk) and a file of another kind (a link to /dev/zero), through the reader the
// programs call; and the log rewrite at the largest log it takes (the hole-depth "←" on
// "Save/gmdepth.log" of GammaDepthRecord::kMaxLogRecords records and "Save/depth.log" of
// kMaxDepthLogRecords). Reported: the time, the growth of the peak resident set while it ran,
// and the reader's message as the label. Run one at a time (--benchmark_filter) for a clean
// peak. PELORIN_BENCH_SMOKE=1 makes the files 1 MB and the logs 1,000 records.

#include "bench_support.h"
#include "core/survey/job_file.h"
#include "depth/calibration/hookload_calibration.h"
#include "depth/calibration/winch_calibration.h"
#include "depth/directional_probe/probe_memory.h"
#include "depth/tracking/depth_logs.h"
#include "depth/tracking/depth_settings.h"
#include "depth/tracking/pipe_tally_file.h"
#include "displays/gamma_log.h"
#include "displays/res_log.h"
#include "platform/file_io.h"
#include "platform/settings_qt.h"
#include "platform/sqlite_database.h"
#include "process_memory.h"
#include "shared/depth_records.h"
#include "shared/res_depth_record.h"
#include "shared/res_display_selection.h"
#include "shared/survey_station.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path& Folder()
{
    static benchsupport::TempFolder folder("file-bounds-bench");
    return folder.dir();
}

// Runs what once per iteration and reports the growth of the peak resident set meanwhile, with
// what it said as the label.
template <class What>
void Measure(benchmark::State& state, What what)
{
    peers::ResetPeak();
    const double before = peers::StatusBytes("VmHWM");
    std::string said;
    for (auto _ : state)
        said = what();
    state.counters["peak_growth_MB"] = (peers::StatusBytes("VmHWM") - before) / 1e6;
    state.SetLabel(said);
}

enum class Kind { Sparse, Device };

// Puts the file of that kind at path: a hole of 6 GB (1 MB in the smoke run) or a link to /dev/zero.
void Place(const fs::path& path, Kind kind)
{
    fs::create_directories(path.parent_path());
    std::error_code ec;
    fs::remove(path, ec);
    if (kind == Kind::Device) {
        fs::create_symlink("/dev/zero", path);
        return;
    }
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    const uint64_t size = benchsupport::SmokeOr<uint64_t>(1u << 20, 6ull << 30);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        throw std::runtime_error("cannot make " + path.string());
    ::close(fd);
}

// A reader: what it says about the file at path (its error, or what it read).
struct Reader {
    const char* name;
    const char* file;
    std::function<std::string(const fs::path&)> read;
};

std::string Said(bool ok, const std::string& error, const std::string& read = "read")
{
    return ok ? read : error;
}

const std::vector<Reader>& Readers()
{
    static const std::vector<Reader> readers = {
        {"DepthSettings", "Save/depth.ini",
         [](const fs::path& p) {
             std::string e;
             return Said(platform::ReadWholeFile(p, depth::DepthSettings::kSize, &e).has_value(), e);
         }},
        {"PathDat", "Save/path.dat",
         [](const fs::path& p) { return ReadPathDat(p).value_or("no job named"); }},
        {"JobFile", "job.ini",
         [](const fs::path& p) {
             PulseModeRecord record;
             CorrectionSettings settings;
             std::string e;
             return Said(ReadJobFile(p, record, settings, &e), e);
         }},
        {"ResDataSel", "Save/ResDataSel.ini",
         [](const fs::path& p) {
             ResDisplaySelection selection;
             std::string e;
             return Said(selection.Read(p, &e), e);
         }},
        {"TraceTable", "Save/trace.trg",
         [](const fs::path& p) {
             const TraceReadResult r = ReadTraceTable(p);
             return Said(r.ok, r.error);
         }},
        {"ProbeMemory", "Save/IncProbe.log",
         [](const fs::path& p) { return depth::LoadProbeMemoryTable(p).read.error; }},
        {"PipeTally", "Save/pipelist.ini",
         [](const fs::path& p) {
             std::string e;
             const auto bytes = platform::ReadWholeFile(p, depth::PipeTallyFile::kMaxFileBytes, &e);
             depth::PipeTallyFile tally;
             return Said(bytes && tally.Read(*bytes), e);
         }},
        {"WinchCalibration", "Save/winch.ini",
         [](const fs::path& p) {
             const auto listing = depth::WinchCalibrationFile(p).List();
             return listing.error.empty() ? listing.damage.value_or("read") : listing.error;
         }},
        {"HookloadCalibration", "Save/hookload.ini",
         [](const fs::path& p) {
             const auto listing = depth::HookloadCalibrationFile(p).List();
             return listing.error.empty() ? listing.damage.value_or("read") : listing.error;
         }},
        {"GammaList", "Save/gmdepth.log",
         [](const fs::path& p) {
             std::vector<GammaDepthRecord> records;
             std::string e;
             return Said(displays::GammaLogs(p, Folder() / "Save/gmdepth_cz.log").Load(records, &e), e);
         }},
        {"ResList", "Save/resDepth.log",
         [](const fs::path& p) {
             std::vector<ResDepthRecord> records;
             std::string e;
             return Said(displays::ResLogs(p, Folder() / "Save/resDepth_cz.log").Load(records, &e), e);
         }},
        {"HoleDepthRewrite", "Save/gmdepth.log",
         [](const fs::path& p) {
             const depth::LogEditResult r =
                 depth::WriteHeaderDepth(p, GammaDepthRecord::kSize, GammaDepthRecord::kMaxLogRecords, 1500.0f);
             return Said(r.status == depth::LogEditStatus::Written, r.error, "rewritten");
         }},
        {"Settings", "pelorin.conf",
         [](const fs::path& p) {
             platform::QtSettingsStore store(p.string());
             return Said(store.Refusal().empty(), store.Refusal());
         }},
        {"Database", "Data/GammaDecodeData.db",
         [](const fs::path& p) {
             platform::SqliteDatabase db;
             std::string e;
             return Said(db.OpenExisting(p.string(), &e), e);
         }},
    };
    return readers;
}

void ReadOnce(benchmark::State& state, const Reader& reader, Kind kind)
{
    const fs::path path = Folder() / reader.file;
    Place(path, kind);
    Measure(state, [&] { return reader.read(path); });
    fs::remove(path);
}

// The hole-depth "←" on a whole log at its cap: read, header changed, rewritten.
template <class Record>
void RewriteAtCap(benchmark::State& state, const char* name, std::size_t cap)
{
    const fs::path path = Folder() / "Save" / name;
    fs::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::vector<char> chunk(Record::kSize * 4096, 1);
        const std::size_t count = benchsupport::SmokeOr<std::size_t>(1000, cap);
        out.write(chunk.data(), 8);
        for (std::size_t written = 0; written < count; written += 4096) {
            const std::size_t records = std::min<std::size_t>(4096, count - written);
            out.write(chunk.data(), static_cast<std::streamsize>(Record::kSize * records));
        }
    }
    Measure(state, [&] {
        const depth::LogEditResult r = depth::WriteHeaderDepth(path, Record::kSize, cap, 1500.0f);
        return Said(r.status == depth::LogEditStatus::Written, r.error, std::to_string(r.records) + " records rewritten");
    });
    fs::remove(path);
}

const bool kRegistered = [] {
    for (const Reader& reader : Readers()) {
        benchmark::RegisterBenchmark((std::string("BM_Sparse6GB/") + reader.name).c_str(),
                                     [&reader](benchmark::State& s) { ReadOnce(s, reader, Kind::Sparse); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_DevZeroLink/") + reader.name).c_str(),
                                     [&reader](benchmark::State& s) { ReadOnce(s, reader, Kind::Device); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_RewriteAtCap/gmdepth.log", [](benchmark::State& s) {
        RewriteAtCap<GammaDepthRecord>(s, "gmdepth.log", GammaDepthRecord::kMaxLogRecords);
    })->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RewriteAtCap/resDepth.log", [](benchmark::State& s) {
        RewriteAtCap<ResDepthRecord>(s, "resDepth.log", ResDepthRecord::kMaxLogRecords);
    })->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RewriteAtCap/depth.log", [](benchmark::State& s) {
        RewriteAtCap<DepthLogRecord>(s, "depth.log", depth::kMaxDepthLogRecords);
    })->Iterations(1)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
