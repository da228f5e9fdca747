// The curve editor's resistivity table loaded from "Save/resDepth.log" with every channel shown:
// "绘图" of 200,000 rows, and the export and import of sheet "LWD" with 20,000 rows (the import
// at 1,000 and 20,000 rows, to show it linear in rows). PELORIN_BENCH_SMOKE=1 shrinks the tables
// to 1,000 rows.

#include "answer_path.h"
#include "bench_support.h"
#include "curves/main_frame.h"
#include "curves/res_curve_list_view.h"
#include "curves/res_selection_store.h"
#include "platform/ole_datetime.h"
#include "shared/res_depth_record.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& Folder()
{
    static benchsupport::TempFolder folder("res-table-view-bench");
    return folder.dir();
}

// One record every 0.1 m, every channel above 0 but one in thirteen, drilling, one second apart.
ResDepthRecord SampleRecord(std::size_t i)
{
    ResDepthRecord r;
    for (std::size_t c = 0; c < ResDepthRecord::kChannelCount; ++c)
        r.channels[c] = (i + c) % 13 == 0 ? -1.0f : 1.0f + static_cast<float>((i * 7 + c) % 500) * 0.1f;
    r.depth = 1000.0f + 0.1f * static_cast<float>(i);
    r.drillState = DrillStateDrilling;
    r.time = platform::MakeDateTime({2024, 1, 1 + static_cast<int>(i / 86400) % 28, static_cast<int>(i / 3600) % 24,
                                     static_cast<int>(i / 60) % 60, static_cast<int>(i % 60)});
    return r;
}

// A frame in a working folder whose selection shows every channel, its table loaded from a
// "Save/resDepth.log" of `rows` records.
struct ResFrame {
    explicit ResFrame(std::size_t rows)
    {
        fs::current_path(Folder());
        fs::create_directories("Save");
        ResDisplaySelection all;
        all.flags.fill(1);
        all.Write(curves::kResSelectionPath);
        benchsupport::WriteFile("Save/resDepth.log", benchsupport::LogBytes<ResDepthRecord>(rows, 8, SampleRecord));
        frame = std::make_unique<tessaly::CMainFrame>();
        frame->OnResLayout();
        Table().OnLoadRawData();
    }
    tessaly::CResCurveListView& Table() { return *frame->ResTable(); }
    std::unique_ptr<tessaly::CMainFrame> frame;
};

void BM_DrawResTable(benchmark::State& state)
{
    ResFrame res(benchsupport::SmokeOr<std::size_t>(1000, 200000));
    for (auto _ : state) {
        res.Table().OnDrawCurves();
        benchmark::DoNotOptimize(res.Table().m_plotRecords.data());
    }
    state.counters["records"] = static_cast<double>(res.Table().m_plotRecords.size());
}
BENCHMARK(BM_DrawResTable)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string WorkbookPath(std::size_t rows)
{
    return (Folder() / ("res-" + std::to_string(rows) + ".xlsx")).string();
}

void BM_ExportResWorkbook(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    ResFrame res(rows);
    auto previous = platform::InstallPromptHandler(std::make_unique<benchsupport::AnswerPath>(WorkbookPath(rows)));
    for (auto _ : state)
        res.Table().OnExportExcel();
    platform::InstallPromptHandler(std::move(previous));
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(WorkbookPath(rows))) / 1048576.0;
}
BENCHMARK(BM_ExportResWorkbook)->Arg(benchsupport::SmokeOr<int64_t>(1000, 20000))->Unit(benchmark::kMillisecond)->Iterations(3);

// Linear in rows: the time per row stays the same from 1k to 20k.
void BM_ImportResWorkbook(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    ResFrame res(rows);
    auto previous = platform::InstallPromptHandler(std::make_unique<benchsupport::AnswerPath>(WorkbookPath(rows)));
    if (!fs::exists(WorkbookPath(rows)))
        res.Table().OnExportExcel();
    for (auto _ : state)
        res.Table().OnImportExcel();
    platform::InstallPromptHandler(std::move(previous));
    if (static_cast<std::size_t>(res.Table().RowCount()) != rows)
        state.SkipWithError("the import did not give every row back");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["s_per_row"] = benchmark::Counter(static_cast<double>(rows),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportResWorkbook)
    ->Arg(1000)
    ->Arg(benchsupport::SmokeOr<int64_t>(1000, 20000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
