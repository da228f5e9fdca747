// The curve editor's resistivity table loaded from "Save/resDepth.log" with every channel shown:
// "绘图" of 200,000 rows, and the export and import of sheet "LWD" with 20,000 rows (the import
// at 1,000 and 20,000 rows, to show it linear in rows), and a round trip of the sheet's full
// height. PELORIN_BENCH_SMOKE=1 shrinks the tables to 1,000 rows. Export and import each run
// beside their bare peers in the same iteration.

#include "answer_path.h"
#include "bench_support.h"
#include "workbook_round_trip.h"
#include "workbook_peers.h"
#include "curves/frame/main_frame.h"
#include "curves/tables/res_curve_list_view.h"
#include "curves/tables/res_selection_store.h"
#include "platform/ole_datetime.h"
#include "shared/res_depth_record.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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
        benchmark::DoNotOptimize(res.Table().PlotRecords().data());
    }
    state.counters["records"] = static_cast<double>(res.Table().PlotRecords().size());
}
BENCHMARK(BM_DrawResTable)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string WorkbookPath(std::size_t rows)
{
    return (Folder() / ("res-" + std::to_string(rows) + ".xlsx")).string();
}

// The sheet "LWD" as the export writes it with every channel shown: the header names and the
// rows' texts (an empty Number cell as "0").
std::vector<std::string> ResHeader(tessaly::CResCurveListView& table)
{
    std::vector<std::string> names;
    for (int column = 0; column < tessaly::CResCurveListView::kColumnCount; ++column)
        names.push_back(table.Model().Columns()[static_cast<std::size_t>(column)].heading);
    return names;
}

std::vector<std::vector<std::string>> ResSheetRows(tessaly::CResCurveListView& table)
{
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(table.RowCount()));
    for (int row = 0; row < table.RowCount(); ++row)
        for (int column = 0; column < tessaly::CResCurveListView::kColumnCount; ++column) {
            const std::string text = table.Model().Utf8Text(row, column);
            const bool number = column <= tessaly::CResCurveListView::kColLastChannel;
            rows[static_cast<std::size_t>(row)].push_back(number && text.empty() ? "0" : text);
        }
    return rows;
}

// The export, with the bare writer of the same cells timed in the same iteration (outside the
// measured time): peer_cpu_ms and ratio (CPU time).
void BM_ExportResWorkbook(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    ResFrame res(rows);
    const std::vector<peers::Row> cells =
        peers::CellsOf(ResSheetRows(res.Table()), tessaly::CResCurveListView::kColLastChannel + 1);
    const std::vector<std::string> header = ResHeader(res.Table());
    const std::string peerPath = (Folder() / "res-peer.xlsx").string();
    auto previous = platform::InstallPromptHandler(std::make_unique<benchsupport::AnswerPath>(WorkbookPath(rows)));
    peers::Timings timings;
    for (auto _ : state) {
        const bool written = peers::StepBesidePeer(
            state, timings, [&] { return res.Table().OnExportExcel(), fs::exists(WorkbookPath(rows)); },
            [&] { return peers::Export(peerPath.c_str(), "LWD", header, cells); }, "export failed");
        if (!written)
            break;
    }
    platform::InstallPromptHandler(std::move(previous));
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(WorkbookPath(rows))) / 1048576.0;
    peers::ReportPeer(state, timings);
}
BENCHMARK(BM_ExportResWorkbook)->Arg(benchsupport::SmokeOr<int64_t>(1000, 20000))->Unit(benchmark::kMillisecond)->Iterations(3);

// Linear in rows: the time per row stays the same from 1k to 20k. Each import starts from an
// emptied table; the bare expat reader of the same file runs in the same iteration.
void BM_ImportResWorkbook(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    ResFrame res(rows);
    auto previous = platform::InstallPromptHandler(std::make_unique<benchsupport::AnswerPath>(WorkbookPath(rows)));
    if (!fs::exists(WorkbookPath(rows)))
        res.Table().OnExportExcel();
    peers::Timings timings;
    for (auto _ : state) {
        const bool imported = peers::StepBesidePeer(
            state, timings, [&] { return benchsupport::ImportGivesRows(res.Table(), rows); },
            [&] { return peers::Import(WorkbookPath(rows).c_str()).size() == rows + 1; },
            "the import did not give every row back");
        if (!imported)
            break;
    }
    platform::InstallPromptHandler(std::move(previous));
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["s_per_row"] = benchmark::Counter(static_cast<double>(rows),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    peers::ReportPeer(state, timings);
}
BENCHMARK(BM_ImportResWorkbook)
    ->Arg(1000)
    ->Arg(benchsupport::SmokeOr<int64_t>(1000, 20000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The largest table the export writes, every channel shown (60 columns), exported and imported
// back: the sheet's full height, 1,048,575 data rows under the heading. Every text must come
// back as the table showed it. Run it alone for its peak_rss_MB (the whole process's high-water
// mark). The smoke run takes 1,000 rows.
void BM_ResWorkbookRoundTrip(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    ResFrame res(rows);
    const std::string path = (Folder() / "res-round-trip.xlsx").string();
    auto previous = platform::InstallPromptHandler(std::make_unique<benchsupport::AnswerPath>(path));
    peers::ResetPeak();
    const bool imported = benchsupport::TimeWorkbookRoundTrip(state, res.Table(), rows, [] {});
    platform::InstallPromptHandler(std::move(previous));
    state.counters["peak_rss_MB"] = peers::StatusBytes("VmHWM") / 1048576.0;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1048576.0;
    fs::remove(path);
    // The same log loaded again is the table the workbook was exported from.
    ResFrame exported(rows);
    const std::size_t differing =
        imported ? benchsupport::DifferingTexts(res.Table(), exported.Table(), tessaly::CResCurveListView::kColumnCount,
                                                tessaly::CResCurveListView::kColLastChannel)
                 : 0;
    if (differing != 0)
        state.SkipWithError("texts differ after the round trip");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["differing_texts"] = static_cast<double>(differing);
}
BENCHMARK(BM_ResWorkbookRoundTrip)
    ->Arg(benchsupport::SmokeOr<int64_t>(1000, 1048575))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
