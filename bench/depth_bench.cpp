// Depth tracking speed: one depth reading with its settings rewrite (temporary file, fsync,
// rename), in a tmpfs and on disk, where the fsync dominates; and the stretch of a 100,000-record
// "Save/gmdepth.log" (4.8 MB) after a pipe-tally correction, which runs inside a reading and
// should stay within 200 ms in a release build. The stretch reports the peak resident set while
// it runs (Modify holds the log in memory once).
// PELORIN_BENCH_SMOKE=1 shrinks the gamma log to 1,000 records for a quick run under the sanitizers.

#include "bench_support.h"
#include "depth/tracking/depth_logs.h"
#include "depth/tracking/depth_tracker.h"
#include "platform/byte_io.h"
#include "shared/gamma_depth_record.h"
#include "shared/log_header.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/vfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr long kTmpfsMagic = 0x01021994;

class BenchHost : public depth::DepthTrackerHost {
public:
    depth::GammaCoefficients Coefficients() const override { return {}; }
    platform::OleDateTime Now() const override { return platform::MakeDateTime({2024, 6, 30, 12, 34, 56}); }
    bool IsChecked(int) const override { return false; }
    void SetChecked(int, bool) override {}
    void GammaDepthCorrected(float) override {}
};

class BenchTally : public depth::PipeTally {
public:
    bool WindowExists() const override { return false; }
    bool MatchTallyDepth(float*, float*, float) override { return false; }
    void HighlightCurrentPipe(float) override {}
};

bool IsTmpfs(const fs::path& dir)
{
    struct statfs info {};
    return ::statfs(dir.c_str(), &info) == 0 && static_cast<long>(info.f_type) == kTmpfsMagic;
}

// A private folder under `parent`, removed at the end.
class BenchFolder {
public:
    explicit BenchFolder(const fs::path& parent)
    {
        std::string pattern = (parent / "pelorin-depth-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_dir = pattern;
    }
    ~BenchFolder()
    {
        std::error_code ec;
        if (!m_dir.empty())
            fs::remove_all(m_dir, ec);
    }
    const fs::path& dir() const { return m_dir; }

private:
    fs::path m_dir;
};

// Where "tmpfs" and "disk" runs write: /dev/shm, and the current folder (the build tree) unless
// PELORIN_BENCH_DISK_DIR names another.
fs::path FolderFor(bool tmpfs)
{
    if (tmpfs)
        return "/dev/shm";
    if (const char* dir = std::getenv("PELORIN_BENCH_DISK_DIR"); dir && *dir)
        return dir;
    return fs::current_path();
}

std::array<uint8_t, 8> Reading(int32_t count, uint16_t raw)
{
    std::array<uint8_t, 8> p{};
    platform::StoreI32(p.data(), count);
    platform::StoreU16(p.data() + 6, raw);
    return p;
}

// The folder of a run: argument 1 tmpfs, 0 disk. Null (the run skipped) when it cannot be made.
std::unique_ptr<BenchFolder> FolderOfRun(benchmark::State& state)
{
    const bool tmpfs = state.range(0) == 1;
    const fs::path parent = FolderFor(tmpfs);
    if (tmpfs && !IsTmpfs(parent)) {
        state.SkipWithError("no tmpfs at /dev/shm");
        return nullptr;
    }
    auto folder = std::make_unique<BenchFolder>(parent);
    if (folder->dir().empty()) {
        state.SkipWithError("cannot create the benchmark folder");
        return nullptr;
    }
    return folder;
}

std::string FolderLabel(const BenchFolder& folder)
{
    return std::string(IsTmpfs(folder.dir()) ? "tmpfs " : "disk ") + folder.dir().parent_path().string();
}

// A tracker whose files live in the run's folder.
struct BenchRun {
    explicit BenchRun(std::unique_ptr<BenchFolder> f)
        : folder(std::move(f)), tracker(host, tally, depth::DepthPaths::In(folder->dir()))
    {
    }
    std::unique_ptr<BenchFolder> folder;
    BenchHost host;
    BenchTally tally;
    depth::DepthTracker tracker;
};

std::unique_ptr<BenchRun> StartRun(benchmark::State& state)
{
    auto folder = FolderOfRun(state);
    return folder ? std::make_unique<BenchRun>(std::move(folder)) : nullptr;
}

void BM_DepthReading(benchmark::State& state)
{
    const auto run = StartRun(state);
    if (!run)
        return;
    depth::DepthTracker& tracker = run->tracker;
    tracker.LoadDepthSettings();
    depth::DepthState start = tracker.State();
    start.hookScale = 0.05f;
    start.hookOffset = -50.0f;
    start.referenceDepth = 1000.0f;
    tracker.SetState(start);
    // The block goes up and down above the bit's deepest point: no hole advance, no log record,
    // only the reading and the settings rewrite.
    const auto low = Reading(10000, 5000);
    const auto high = Reading(10048, 5000);
    std::size_t readings = 0;
    for (auto _ : state) {
        const depth::DepthResult r = tracker.OnDepthRecord((readings++ % 2) ? high : low);
        if (!r.failures.empty()) {
            state.SkipWithError(r.failures.front().error.c_str());
            return;
        }
        benchmark::DoNotOptimize(r.texts.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(readings));
    state.SetLabel(FolderLabel(*run->folder));
}
BENCHMARK(BM_DepthReading)->Arg(1)->ArgName("tmpfs")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepthReading)->Arg(0)->ArgName("tmpfs")->Unit(benchmark::kMicrosecond);

// Peak resident set, kB (VmHWM), and a reset of it where the kernel allows (clear_refs 5).
long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

std::size_t GammaRecords()
{
    return benchsupport::SmokeOr<std::size_t>(1000, 100000);
}

std::vector<uint8_t> GammaLogBytes()
{
    std::vector<uint8_t> bytes = benchsupport::LogBytes<GammaDepthRecord>(GammaRecords(), LogHeader::kSize, [](std::size_t i) {
        GammaDepthRecord r;
        r.gamma = 40.0f + static_cast<float>(i % 50);
        r.depth = 1000.0f + 0.05f * static_cast<float>(i);
        r.drillState = DrillStateDrilling;
        r.time = {45472.5 + static_cast<double>(i) / 86400.0, platform::OleDateTime::Valid};
        return r;
    });
    WriteLogHeader({0, 1000.0f}, bytes.data());
    return bytes;
}

void BM_GammaLogStretch(benchmark::State& state)
{
    const auto run = StartRun(state);
    if (!run)
        return;
    depth::DepthTracker& tracker = run->tracker;
    const std::vector<uint8_t> fixture = GammaLogBytes();
    const float end = 1000.0f + 0.05f * static_cast<float>(GammaRecords());
    const long rssBefore = benchsupport::ResidentKb();
    const bool peakReset = ResetPeakResident();
    for (auto _ : state) {
        state.PauseTiming();
        benchsupport::WriteFile(tracker.Paths().gammaLog, fixture);
        state.ResumeTiming();
        // Tally said: hole is 2 m deeper than thought.
        const auto failure = tracker.CorrectGammaDepthLog(end + 2.0f, 2.0f);
        if (failure) {
            state.SkipWithError(failure->error.c_str());
            return;
        }
    }
    const long peak = PeakResidentKb();
    state.counters["records"] = static_cast<double>(GammaRecords());
    state.counters["log_kB"] = static_cast<double>(fixture.size()) / 1024.0;
    state.counters["peak_rss_kB"] = static_cast<double>(peak);
    state.counters["rss_before_kB"] = static_cast<double>(rssBefore);
    state.SetLabel(FolderLabel(*run->folder) + (peakReset ? "" : ", peak not reset"));
}
BENCHMARK(BM_GammaLogStretch)->Arg(1)->ArgName("tmpfs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GammaLogStretch)->Arg(0)->ArgName("tmpfs")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
