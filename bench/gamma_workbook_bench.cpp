// The gamma table's workbooks: export of a 100,000-row table and import of 1k, 10k and 100k rows,
// each beside its bare peer in the same iteration; round trips of 400,000 rows and of the sheet's
// full height checking every text;
// the peak memory of a 1,000,000-row export. PELORIN_BENCH_SMOKE=1 shrinks them to 1,000 rows.

#include "answer_path.h"
#include "bench_support.h"
#include "workbook_round_trip.h"
#include "workbook_peers.h"
#include "curves/exports/gamma_workbook.h"
#include "curves/frame/main_frame.h"
#include "curves/tables/tessaly_list_view.h"
#include "platform/prompts.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& Folder()
{
    static benchsupport::TempFolder folder("gamma-workbook-bench");
    return folder.dir();
}

// Every file dialog answers the one path, every box OK.
using benchsupport::AnswerPath;

// The table filled with `rows` rows as a load shows them: MD, TVD, five gammas, state, time.
void FillGammaTable(tessaly::CTessalyListView& table, std::size_t rows)
{
    table.Model().Load(rows, [](std::size_t i, int column) -> std::string {
        // Floats, as the records hold them.
        const float md = 1000.0f + 0.1f * static_cast<float>(i);
        switch (column) {
        case 1:
            return curves::FixedText(static_cast<double>(md), 2);
        case 2:
            return curves::FixedText(static_cast<double>(md - 3.0f), 2);
        case 8:
            return "钻进";
        case 9:
            return "2024-01-01 07:08:09";
        default:
            return i % 20 == 0 ? std::string() : curves::FixedText(static_cast<double>(40.0f + static_cast<float>(i % 997) * 0.1f), 1);
        }
    });
}

std::string WorkbookPath(std::size_t rows)
{
    return (Folder() / ("gamma-" + std::to_string(rows) + ".xlsx")).string();
}

// The table's rows as the export writes them, and their cells as the peer writes them.
std::vector<std::vector<std::string>> GammaSheetRows(const tessaly::CTessalyListView& table)
{
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(table.RowCount()));
    for (int row = 0; row < table.RowCount(); ++row)
        for (int column = 0; column < curves::kGammaColumnCount; ++column) {
            const std::string text = table.Model().Utf8Text(row, column);
            rows[static_cast<std::size_t>(row)].push_back(column <= curves::kColRight && text.empty() ? "0" : text);
        }
    return rows;
}

std::vector<std::string> Header(const std::vector<std::string>& definitions)
{
    std::vector<std::string> names;
    for (const std::string& definition : definitions)
        names.push_back(definition.substr(0, definition.rfind(' ')));
    return names;
}

// The table's export to a workbook, with the bare writer of the same cells timed in the same
// iteration (outside the measured time): peer_cpu_ms and ratio (CPU time). Peak resident set and its growth
// over the export are reported; in constant-memory mode it stays flat in the row count.
void BM_ExportGammaWorkbook(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    tessaly::CMainFrame frame;
    FillGammaTable(*frame.GmTable(), rows);
    const std::vector<peers::Row> cells = peers::CellsOf(GammaSheetRows(*frame.GmTable()), curves::kColRight + 1);
    const std::vector<std::string> header = Header(curves::GammaSheetColumns());
    const std::string peerPath = (Folder() / "gamma-peer.xlsx").string();
    auto previous = platform::InstallPromptHandler(std::make_unique<AnswerPath>(WorkbookPath(rows)));
    peers::Timings timings;
    peers::ResetPeak();
    const double before = peers::StatusBytes("VmRSS");
    for (auto _ : state) {
        const bool written = peers::StepBesidePeer(
            state, timings, [&] { return frame.GmTable()->OnExportExcel(), fs::exists(WorkbookPath(rows)); },
            [&] { return peers::Export(peerPath.c_str(), curves::kGammaSheet, header, cells); }, "export failed");
        if (!written)
            break;
    }
    platform::InstallPromptHandler(std::move(previous));
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(WorkbookPath(rows))) / 1048576.0;
    peers::ReportPeer(state, timings);
    state.counters["peak_rss_MB"] = peers::StatusBytes("VmHWM") / 1048576.0;
    state.counters["rss_growth_MB"] = (peers::StatusBytes("VmHWM") - before) / 1048576.0;
}
BENCHMARK(BM_ExportGammaWorkbook)
    ->Arg(benchsupport::SmokeOr<int64_t>(1000, 100000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The import into an emptied table (only rows the import brings back count), with the bare expat
// reader of the same file in the same iteration: peer_cpu_ms and ratio (CPU time). mem_ratio: the peak resident
// set's growth over the import (peak_growth_MB, taken before the peer runs) against the heap the
// imported table holds (table_MB).
void BM_ImportGammaWorkbook(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    tessaly::CMainFrame frame;
    auto previous = platform::InstallPromptHandler(std::make_unique<AnswerPath>(WorkbookPath(rows)));
    if (!fs::exists(WorkbookPath(rows))) {
        FillGammaTable(*frame.GmTable(), rows);
        frame.GmTable()->OnExportExcel();
    }
    peers::Timings timings;
    double peakGrowth = 0.0;
    double tableBytes = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        frame.GmTable()->Model().Clear();
        peers::ResetPeak();
        const double rss = peers::StatusBytes("VmRSS");
        const double heap = peers::HeapBytes();
        state.ResumeTiming();
        // The peak is taken before the peer runs: its rows would count on top of the table's.
        const bool imported = peers::StepBesidePeer(
            state, timings,
            [&] {
                const bool gave = benchsupport::ImportGivesRows(*frame.GmTable(), rows);
                peakGrowth = peers::StatusBytes("VmHWM") - rss;
                tableBytes = peers::HeapBytes() - heap;
                return gave;
            },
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
    state.counters["mem_ratio"] = peakGrowth / std::max(1.0, tableBytes);
    state.counters["peak_growth_MB"] = peakGrowth / 1048576.0;
    state.counters["table_MB"] = tableBytes / 1048576.0;
}
BENCHMARK(BM_ImportGammaWorkbook)
    ->Arg(1000)
    ->Arg(benchsupport::SmokeOr<int64_t>(1000, 10000))
    ->Arg(benchsupport::SmokeOr<int64_t>(1000, 100000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A table exported and imported back: every text of every row must come back as the table showed
// it. 400,000 rows, and the sheet's full height (1,048,575 data rows under the heading; run it
// alone for its peak_rss_MB, the whole process's high-water mark). The smoke run takes 1,000 and
// 2,000 rows.
void BM_GammaWorkbookRoundTrip(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    tessaly::CMainFrame frame;
    const std::string path = (Folder() / "gamma-round-trip.xlsx").string();
    auto previous = platform::InstallPromptHandler(std::make_unique<AnswerPath>(path));
    peers::ResetPeak();
    const bool imported = benchsupport::TimeWorkbookRoundTrip(state, *frame.GmTable(), rows,
                                                              [&] { FillGammaTable(*frame.GmTable(), rows); });
    platform::InstallPromptHandler(std::move(previous));
    state.counters["peak_rss_MB"] = peers::StatusBytes("VmHWM") / 1048576.0;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1048576.0;
    tessaly::CMainFrame exported;
    FillGammaTable(*exported.GmTable(), rows);
    const std::size_t differing =
        imported ? benchsupport::DifferingTexts(*frame.GmTable(), *exported.GmTable(), curves::kGammaColumnCount,
                                                curves::kColRight)
                 : 0;
    if (differing != 0)
        state.SkipWithError("texts differ after the round trip");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["differing_texts"] = static_cast<double>(differing);
    fs::remove(path);
}
BENCHMARK(BM_GammaWorkbookRoundTrip)
    ->Arg(benchsupport::SmokeOr<int64_t>(1000, 400000))
    ->Arg(benchsupport::SmokeOr<int64_t>(2000, 1048575))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Peak memory of a 1,000,000-row export (run it alone: the resident set's high-water mark
// belongs to the whole process).
void BM_ExportGammaWorkbookMillion(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    tessaly::CMainFrame frame;
    FillGammaTable(*frame.GmTable(), rows);
    const std::string path = (Folder() / "gamma-million.xlsx").string();
    auto previous = platform::InstallPromptHandler(std::make_unique<AnswerPath>(path));
    peers::ResetPeak();
    const double before = peers::StatusBytes("VmRSS");
    for (auto _ : state)
        frame.GmTable()->OnExportExcel();
    platform::InstallPromptHandler(std::move(previous));
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_rss_MB"] = peers::StatusBytes("VmHWM") / 1048576.0;
    state.counters["rss_growth_MB"] = (peers::StatusBytes("VmHWM") - before) / 1048576.0;
    fs::remove(path);
}
BENCHMARK(BM_ExportGammaWorkbookMillion)
    ->Arg(benchsupport::SmokeOr<int64_t>(1000, 1000000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
