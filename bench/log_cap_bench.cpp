// The curve editor's whole-log loads at their caps: the gamma logs ("Save/gmdepth_cz.log",
// "插值读取", and "Save/gmdepth.log") of kMaxGammaLogRecords (5,000,000) records and
// "Save/resDepth.log" of kMaxResLogRecords (2,000,000) records. The first two read the file
// alone; the others load it into its table twice, as the user would (the rows, the sort or the
// drawn curves on top), so the peak is that of a load replacing a table already at the cap. The
// main program's capped reads (decode, hole-depth and display-message logs) are below them.
// Reported: the time and the peak resident set while it ran (the peak is reset after the file
// is written, in chunks, so writing it costs nothing). Last, "插值保存" of each table loaded at
// its cap. Run one at a time (--benchmark_filter) for a clean peak. PELORIN_BENCH_SMOKE=1 loads
// 1,000 records.

#include "bench_support.h"
#include "process_memory.h"
#include "curves/frame/main_frame.h"
#include "curves/interpolation/gamma_interpolation_log.h"
#include "curves/tables/gamma_table_logic.h"
#include "curves/tables/res_curve_list_view.h"
#include "curves/tables/res_depth_log.h"
#include "curves/tables/tessaly_list_view.h"
#include "core/telemetry/pulse_code.h"
#include "depth/gamma_probe/gamma_history.h"
#include "depth/messages/display_message_log.h"
#include "displays/decode_log.h"
#include "platform/address_space.h"
#include "platform/byte_io.h"
#include "platform/prompts.h"
#include "shared/depth_records.h"
#include "shared/drill_state.h"
#include "shared/whole_log_read.h"

#include <QApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// "Save/<name>" of `cap` records make(0) .. make(cap - 1) (1,000 in the smoke run), written once.
template <class Record, class Make>
fs::path LogAtCap(const char* name, std::size_t cap, Make make)
{
    const fs::path path = Folder() / "Save" / name;
    if (!fs::exists(path)) {
        fs::create_directories(path.parent_path());
        WriteLog<Record>(path, benchsupport::SmokeOr<std::size_t>(1000, cap), make);
    }
    return path;
}

GammaDepthRecord GammaSample(std::size_t i)
{
    GammaDepthRecord record;
    // Mostly ascending, with a re-measured stretch now and then, as a real log is.
    record.depth = 500.0f + 0.01f * static_cast<float>(i % 1000 == 999 ? i - 500 : i);
    record.gamma = 40.0f + static_cast<float>(i % 70);
    record.upGamma = 41.0f;
    record.drillState = DrillStateDrilling;
    record.time = TimeOf(i);
    return record;
}

fs::path GammaInterpolationLogAtCap()
{
    return LogAtCap<GammaDepthRecord>("gmdepth_cz.log", curves::kMaxGammaLogRecords, GammaSample);
}

void BM_LoadGammaInterpolationLogAtCap(benchmark::State& state)
{
    const fs::path path = GammaInterpolationLogAtCap();
    MeasureLoad(state, [&] {
        const curves::GammaLogLoad load = curves::LoadGammaInterpolationLog(path);
        return std::pair(load.status == curves::GammaLogLoadStatus::Loaded ? std::size_t{load.RowCount()} : 0, load.error);
    });
}
BENCHMARK(BM_LoadGammaInterpolationLogAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

fs::path ResLogAtCap()
{
    return LogAtCap<ResDepthRecord>("resDepth.log", curves::kMaxResLogRecords, [](std::size_t i) {
        ResDepthRecord record;
        record.channels.fill(-1.0f);
        for (std::size_t c = 0; c < 20; ++c)
            record.channels[c] = 1.0f + static_cast<float>((i * 7 + c * 13) % 900) / 10.0f;
        record.depth = 500.0f + 0.1f * static_cast<float>(i);
        record.drillState = DrillStateDrilling;
        record.time = TimeOf(i);
        return record;
    });
}

void BM_LoadResLogAtCap(benchmark::State& state)
{
    const fs::path path = ResLogAtCap();
    MeasureLoad(state, [&] {
        const curves::ResLogLoad load = curves::LoadResLog(path, Folder() / "resDepth_cz.log");
        return std::pair(load.status == curves::RecordLogReadStatus::Loaded ? load.listed : 0, load.error);
    });
}
BENCHMARK(BM_LoadResLogAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

// The main program's whole-log reads at their caps, the reads alone: "Save/decode.log" (no
// header, 44-byte records) for the decode record dialog, "Save/depth.log" (8-byte header, 16-byte
// records) for the gamma history, "Save/sxmsg.log" of its longest entries for the display
// messages. Their records are zeros (or the longest text): the reads do not look at them.
fs::path ZeroLogAtCap(const char* name, std::size_t header, std::size_t recordSize, std::size_t cap)
{
    const fs::path path = Folder() / "Save" / name;
    if (!fs::exists(path)) {
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::vector<char> zeros(header + recordSize * benchsupport::SmokeOr<std::size_t>(1000, cap), 0);
        out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        if (!out)
            throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

void BM_ReadDecodeLogAtCap(benchmark::State& state)
{
    const fs::path path = ZeroLogAtCap("decode.log", 0, _uPulseCode::kSize, displays::kMaxDecodeLogRecords);
    MeasureLoad(state, [&] {
        const WholeLogRead read = displays::ReadDecodeLog(path);
        return std::pair(read.status == WholeLogStatus::Loaded ? read.records.size() / _uPulseCode::kSize : 0,
                         read.error);
    });
}
BENCHMARK(BM_ReadDecodeLogAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadHistoryDepthLogAtCap(benchmark::State& state)
{
    const fs::path path = ZeroLogAtCap("depth.log", 8, DepthLogRecord::kSize, depth::kMaxHistoryDepthRecords);
    MeasureLoad(state, [&] {
        const depth::DepthLogRead read = depth::ReadDepthLogRecords(path);
        return std::pair(read.status == depth::DepthLogReadStatus::Read ? read.records.size() : 0, read.error);
    });
}
BENCHMARK(BM_ReadHistoryDepthLogAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadDisplayMessageLogAtCap(benchmark::State& state)
{
    const fs::path path = Folder() / "Save" / "sxmsg.log";
    if (!fs::exists(path)) {
        fs::create_directories(path.parent_path());
        std::vector<uint8_t> entry(4 + depth::kDisplayMessageMaxBytes, 'A');
        platform::StoreI32(entry.data(), static_cast<int32_t>(depth::kDisplayMessageMaxBytes));
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (std::size_t i = 0; i < benchsupport::SmokeOr<std::size_t>(1000, depth::kMaxDisplayMessages); ++i)
            out.write(reinterpret_cast<const char*>(entry.data()), static_cast<std::streamsize>(entry.size()));
    }
    MeasureLoad(state, [&] {
        const depth::DisplayMessageLog::ReadResult read = depth::DisplayMessageLog(path).Read();
        return std::pair(read.ok ? read.texts.size() : 0, read.error);
    });
}
BENCHMARK(BM_ReadDisplayMessageLogAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every box is answered OK and remembered: the load's closing box, or its refusal.
class AnswerOk : public platform::PromptHandler {
public:
    platform::BoxResult ShowMessageBox(const platform::MessageBoxRequest& request) override
    {
        last = request.text;
        return platform::BoxResult::Ok;
    }
    std::optional<std::string> ShowFileDialog(const platform::FileDialogRequest&) override { return std::nullopt; }
    std::string last;
};

// Curve editor's frame, shown offscreen in the benchmark folder, its boxes answered.
struct ShownFrame {
    ShownFrame()
    {
        fs::current_path(Folder());
        auto handler = std::make_unique<AnswerOk>();
        answers = handler.get();
        previous = platform::InstallPromptHandler(std::move(handler));
        frame = std::make_unique<tessaly::CMainFrame>();
        frame->show();
        QApplication::processEvents();
    }
    ~ShownFrame()
    {
        frame.reset();
        platform::InstallPromptHandler(std::move(previous));
    }
    AnswerOk* answers = nullptr;
    std::unique_ptr<platform::PromptHandler> previous;
    std::unique_ptr<tessaly::CMainFrame> frame;
};

// Times two loads of a table by its command (the second replacing a table at the cap); the load
// succeeded when its last box is `done` (empty: no box at all).
template <class Table>
void MeasureTableLoad(benchmark::State& state, Table& (*tableOf)(tessaly::CMainFrame&), void (Table::*load)(),
                      const std::string& done)
{
    ShownFrame shown;
    Table& table = tableOf(*shown.frame);
    MeasureLoad(state, [&] {
        (table.*load)();
        (table.*load)();
        const bool loaded = shown.answers->last == done;
        return std::pair(loaded ? static_cast<std::size_t>(table.RowCount()) : 0, shown.answers->last);
    });
}

tessaly::CTessalyListView& GammaTableOf(tessaly::CMainFrame& frame)
{
    return *frame.GmTable();
}

tessaly::CResCurveListView& ResTableOf(tessaly::CMainFrame& frame)
{
    return *frame.ResTable();
}

void BM_LoadGammaInterpolationIntoTableAtCap(benchmark::State& state)
{
    GammaInterpolationLogAtCap();
    MeasureTableLoad(state, GammaTableOf, &tessaly::CTessalyListView::OnLoadInterpolation,
                     tessaly::CTessalyListView::kInterpolationLoadedText);
}
BENCHMARK(BM_LoadGammaInterpolationIntoTableAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

// "加载原始数据" of the gamma table.
void BM_LoadGammaLogIntoTableAtCap(benchmark::State& state)
{
    LogAtCap<GammaDepthRecord>("gmdepth.log", curves::kMaxGammaLogRecords, GammaSample);
    MeasureTableLoad(state, GammaTableOf, &tessaly::CTessalyListView::OnLoadRawData, "");
}
BENCHMARK(BM_LoadGammaLogIntoTableAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

// "加载原始数据" of the resistivity table: the rows and the drawn curves on top of the load.
void BM_LoadResLogIntoTableAtCap(benchmark::State& state)
{
    ResLogAtCap();
    MeasureTableLoad(state, ResTableOf, &tessaly::CResCurveListView::OnLoadRawData, "");
}
BENCHMARK(BM_LoadResLogIntoTableAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

// "插值保存" of a table at the cap, by its command, after its load by the command before. Reported
// besides the save's time and resident growth: the address-space peak (VmPeak) after the load and
// after the save, which a save costing little beyond the table leaves where the load put it; and,
// from a child whose whole address space (libraries included) is limited to a gibibyte, as
// `prlimit --as` limits the program, whether the load and the save completed there
// (saved_under_1GiB) and whether the load's curves were refused there (draw_refused_under_1GiB).
template <class Table>
void MeasureTableSave(benchmark::State& state, Table& (*tableOf)(tessaly::CMainFrame&), void (Table::*load)(),
                      void (Table::*save)(), const std::string& saved, const std::string& drawRefused)
{
    ShownFrame shown;
    Table& table = tableOf(*shown.frame);
    // The limited child, before this process holds anything big (not in the smoke run: the
    // sanitizers' reservations alone exceed a gibibyte).
    int limited = -1;
    if (!benchsupport::Smoke()) {
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit gibibyte{1u << 30, 1u << 30};
            if (::setrlimit(RLIMIT_AS, &gibibyte) != 0)
                ::_exit(8);
            (table.*load)();
            const bool refused = !drawRefused.empty() && shown.answers->last == drawRefused;
            (table.*save)();
            ::_exit((shown.answers->last == saved ? 1 : 0) | (refused ? 2 : 0));
        }
        int status = 0;
        if (child > 0 && ::waitpid(child, &status, 0) == child)
            limited = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    (table.*load)();
    const double loadPeak = peers::StatusBytes("VmPeak");
    MeasureLoad(state, [&] {
        (table.*save)();
        const bool done = shown.answers->last == saved;
        return std::pair(done ? static_cast<std::size_t>(table.RowCount()) : 0, shown.answers->last);
    });
    state.counters["vm_peak_after_load_MB"] = loadPeak / 1e6;
    state.counters["vm_peak_after_save_MB"] = peers::StatusBytes("VmPeak") / 1e6;
    if (limited >= 0) {
        state.counters["saved_under_1GiB"] = limited & 1;
        state.counters["draw_refused_under_1GiB"] = (limited & 2) != 0;
    }
}

void BM_SaveGammaTableAtCap(benchmark::State& state)
{
    LogAtCap<GammaDepthRecord>("gmdepth.log", curves::kMaxGammaLogRecords, GammaSample);
    MeasureTableSave(state, GammaTableOf, &tessaly::CTessalyListView::OnLoadRawData,
                     &tessaly::CTessalyListView::OnSaveInterpolation, tessaly::CTessalyListView::kInterpolationSavedText,
                     {});
}
BENCHMARK(BM_SaveGammaTableAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SaveResTableAtCap(benchmark::State& state)
{
    ResLogAtCap();
    MeasureTableSave(state, ResTableOf, &tessaly::CResCurveListView::OnLoadRawData,
                     &tessaly::CResCurveListView::OnSaveInterpolation, tessaly::CResCurveListView::kSaveDone,
                     tessaly::CResCurveListView::kDrawTooLargeText);
}
BENCHMARK(BM_SaveResTableAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    // As the curve editor starts.
    platform::ShareMallocArenas();
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
