// The curve editor's resistivity table: "绘图" of 200,000 rows (every channel shown), and the
// export and import of sheet "LWD" with 20,000 rows and all 55 channels shown (the import at
// 1,000 and 20,000 rows, to show it linear in rows). PELORIN_BENCH_SMOKE=1 shrinks the tables to
// 1,000 rows.

#include "answer_path.h"
#include "bench_support.h"
#include "curves/main_frame.h"
#include "curves/res_curve_list_view.h"
#include "curves/res_selection_store.h"
#include "platform/text.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& Folder()
{
    static benchsupport::TempFolder folder("res-table-bench");
    return folder.dir();
}

// A frame in a working folder whose selection shows every channel.
struct ResFrame {
    ResFrame()
    {
        fs::current_path(Folder());
        fs::create_directories("Save");
        ResDisplaySelection all;
        all.flags.fill(1);
        all.Write(curves::kResSelectionPath);
        frame = std::make_unique<tessaly::CMainFrame>();
        frame->OnResLayout();
    }
    tessaly::CResCurveListView& Table() { return *frame->ResTable(); }
    std::unique_ptr<tessaly::CMainFrame> frame;
};

// The table filled with `rows` rows as a load shows them: MD, every channel, state and time.
void FillResTable(tessaly::CResCurveListView& table, std::size_t rows)
{
    table.Model().Load(rows, [](std::size_t i, int column) -> std::string {
        const double md = 1000.0 + 0.1 * static_cast<double>(i);
        if (column == tessaly::CResCurveListView::kColMd)
            return platform::FormatC("%0.2f", md);
        if (column == tessaly::CResCurveListView::kColTvd)
            return {};
        if (column == tessaly::CResCurveListView::kColState)
            return "钻进";
        if (column == tessaly::CResCurveListView::kColTime)
            return "2024-01-01 07:08:09";
        return (i + static_cast<std::size_t>(column)) % 13 == 0
                   ? std::string()
                   : platform::FormatC("%0.1f", 1.0 + static_cast<double>((i * 7 + static_cast<std::size_t>(column)) % 500) * 0.1);
    });
}

void BM_DrawResTable(benchmark::State& state)
{
    ResFrame res;
    FillResTable(res.Table(), benchsupport::SmokeOr<std::size_t>(1000, 200000));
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
    ResFrame res;
    FillResTable(res.Table(), rows);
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
    ResFrame res;
    auto previous = platform::InstallPromptHandler(std::make_unique<benchsupport::AnswerPath>(WorkbookPath(rows)));
    if (!fs::exists(WorkbookPath(rows))) {
        FillResTable(res.Table(), rows);
        res.Table().OnExportExcel();
    }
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
