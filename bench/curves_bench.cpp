// The curve editor: reading "Save/curveOption.ini" as the frame does at start-up and after each
// change of the plot options, from a well-formed file and from a huge one-line file, which must
// cost no more than the lines the format has (the resident set is reported); and the gamma table
// over a 1,000,000-record "Save/gmdepth.log": loading it into the shown table (time and resident
// set), sorting it, drawing it (the plot records), and painting the view at its last row.
// The gamma table's workbooks: export of a 100,000-row table and import of 1k, 10k and 100k rows.
// PELORIN_BENCH_SMOKE=1 shrinks the huge file to 1 MB, the log to 1,000 records and the
// workbooks to 1,000 rows.

#include "bench_support.h"
#include "curves/curve_options.h"
#include "curves/main_frame.h"
#include "curves/tessaly_list_view.h"
#include "platform/prompts.h"
#include "platform/text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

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

std::size_t GammaLogSize()
{
    return benchsupport::SmokeOr<std::size_t>(1000, 1000000);
}

// One record every 0.1 m upwards (so the sort has work), a total and every 20th an up value.
GammaDepthRecord SampleRecord(std::size_t i)
{
    GammaDepthRecord r;
    r.gamma = 40.0f + static_cast<float>(i % 997) * 0.137f;
    if (i % 20 == 0)
        r.upGamma = 55.5f;
    r.depth = 5000.0f - static_cast<float>(i) * 0.004f;
    r.drillState = DrillStateDrilling;
    r.time = platform::MakeDateTime({2024, 1, 1 + static_cast<int>(i / 86400) % 28, static_cast<int>(i / 3600) % 24,
                                     static_cast<int>(i / 60) % 60, static_cast<int>(i % 60)});
    return r;
}

// The frame shown offscreen, its table loaded from a log of GammaLogSize() records.
struct LoadedFrame {
    LoadedFrame()
    {
        const auto log = benchsupport::SharedTempDir() / "Save" / "gmdepth.log";
        if (!fs::exists(log)) {
            fs::create_directories(log.parent_path());
            benchsupport::WriteFile(log, benchsupport::LogBytes<GammaDepthRecord>(GammaLogSize(), 8, SampleRecord));
        }
        fs::current_path(benchsupport::SharedTempDir());
        frame.show();
        QApplication::processEvents();
    }
    tessaly::CTessalyListView& Table() { return *frame.GmTable(); }
    void Load()
    {
        Table().OnLoadRawData();
        QApplication::processEvents();
    }
    tessaly::CMainFrame frame;
};

void BM_LoadGammaTable(benchmark::State& state)
{
    LoadedFrame loaded;
    for (auto _ : state) {
        loaded.Load();
        benchmark::DoNotOptimize(loaded.Table().RowCount());
    }
    state.counters["rows"] = static_cast<double>(loaded.Table().RowCount());
    state.counters["rss_MB"] = static_cast<double>(benchsupport::ResidentKb()) / 1024.0;
}
BENCHMARK(BM_LoadGammaTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortGammaTable(benchmark::State& state)
{
    LoadedFrame loaded;
    for (auto _ : state) {
        state.PauseTiming();
        loaded.Load();
        state.ResumeTiming();
        loaded.Table().OnSort();
    }
    state.counters["rows"] = static_cast<double>(loaded.Table().RowCount());
}
BENCHMARK(BM_SortGammaTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DrawGammaTable(benchmark::State& state)
{
    LoadedFrame loaded;
    loaded.Load();
    for (auto _ : state) {
        loaded.Table().OnDrawCurves();
        benchmark::DoNotOptimize(loaded.Table().m_plotRecords.data());
    }
    state.counters["records"] = static_cast<double>(loaded.Table().m_plotRecords.size());
}
BENCHMARK(BM_DrawGammaTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// The view scrolled to its last row and painted there.
void BM_PaintLastRow(benchmark::State& state)
{
    LoadedFrame loaded;
    loaded.Load();
    QTableView* list = loaded.Table().List();
    for (auto _ : state) {
        state.PauseTiming();
        list->scrollToTop();
        QApplication::processEvents();
        state.ResumeTiming();
        list->scrollToBottom();
        list->viewport()->repaint();
    }
    state.counters["bottom_row"] =
        static_cast<double>(list->rowAt(list->viewport()->height() - 1));
}
BENCHMARK(BM_PaintLastRow)->Unit(benchmark::kMillisecond);

// Every file dialog answers the one path, every box OK.
class AnswerPath : public platform::PromptHandler {
public:
    explicit AnswerPath(std::string path) : m_path(std::move(path)) {}
    platform::BoxResult ShowMessageBox(const platform::MessageBoxRequest&) override { return platform::BoxResult::Ok; }
    std::optional<std::string> ShowFileDialog(const platform::FileDialogRequest&) override { return m_path; }

private:
    std::string m_path;
};

// The table filled with `rows` rows as a load shows them: MD, TVD, five gammas, state, time.
void FillGammaTable(tessaly::CTessalyListView& table, std::size_t rows)
{
    table.Model().Load(rows, [](std::size_t i, int column) -> std::string {
        const double md = 1000.0 + 0.1 * static_cast<double>(i);
        switch (column) {
        case 1:
            return platform::FormatC("%0.2f", md);
        case 2:
            return platform::FormatC("%0.2f", md - 3.0);
        case 8:
            return "钻进";
        case 9:
            return "2024-01-01 07:08:09";
        default:
            return i % 20 == 0 ? std::string() : platform::FormatC("%0.1f", 40.0 + static_cast<double>(i % 997) * 0.1);
        }
    });
}

std::string WorkbookPath(std::size_t rows)
{
    return (Folder() / ("gamma-" + std::to_string(rows) + ".xlsx")).string();
}

void BM_ExportGammaWorkbook(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    tessaly::CMainFrame frame;
    FillGammaTable(*frame.GmTable(), rows);
    auto previous = platform::InstallPromptHandler(std::make_unique<AnswerPath>(WorkbookPath(rows)));
    for (auto _ : state)
        frame.GmTable()->OnExportExcel();
    platform::InstallPromptHandler(std::move(previous));
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(WorkbookPath(rows))) / 1048576.0;
}
BENCHMARK(BM_ExportGammaWorkbook)->Arg(benchsupport::SmokeOr<int64_t>(1000, 100000))->Unit(benchmark::kMillisecond)->Iterations(3);

// Linear in rows: the time per row stays the same from 1k to 100k.
void BM_ImportGammaWorkbook(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    tessaly::CMainFrame frame;
    auto previous = platform::InstallPromptHandler(std::make_unique<AnswerPath>(WorkbookPath(rows)));
    if (!fs::exists(WorkbookPath(rows))) {
        FillGammaTable(*frame.GmTable(), rows);
        frame.GmTable()->OnExportExcel();
    }
    for (auto _ : state)
        frame.GmTable()->OnImportExcel();
    platform::InstallPromptHandler(std::move(previous));
    if (static_cast<std::size_t>(frame.GmTable()->RowCount()) != rows)
        state.SkipWithError("the import did not give every row back");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["s_per_row"] = benchmark::Counter(static_cast<double>(rows),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportGammaWorkbook)
    ->Arg(1000)
    ->Arg(benchsupport::SmokeOr<int64_t>(1000, 10000))
    ->Arg(benchsupport::SmokeOr<int64_t>(1000, 100000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
