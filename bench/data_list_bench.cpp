// The decoded-value list pane: one value through OnDecodedValue as the frame delivers it (the
// conversion, the row in the model, the history and the decode record file; no record views,
// no Wits, the port closed), and the tab-0 rebuild of 100,000 history records into the list's
// model through OnTabChange. Runs in a private folder; PELORIN_BENCH_SMOKE=1 shrinks the
// history to 1,000 records.

#include "bench_support.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "decoded_value_fixture.h"
#include "displays/data_list_view.h"

#include <QApplication>
#include <QTabBar>
#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::size_t HistorySize()
{
    return benchsupport::SmokeOr<std::size_t>(1000, 100000);
}

// A frame that is never shown (no start-up) with the list as its pane.
struct Pane {
    Pane()
    {
        view = new CDataListView(frame);
        view->SetLwdConverter([](int, const char*) { return -1.0; });
        FrameShell::DisplayPanes panes;
        panes.dataListView = view;
        panes.dataListTarget = &view->Target();
        frame.Shell().SetDisplayPanes(panes);
    }
    CMainFrame frame;
    CDataListView* view = nullptr;
};

void BM_OnDecodedValue(benchmark::State& state)
{
    const bool replay = state.range(0) != 0;  // run mode 4: no decode record file
    fs::remove_all("Save");
    fs::create_directory("Save");
    Pane pane;
    pane.frame.Line().SetRunMode(replay ? 4 : 0);
    std::size_t i = 0;
    for (auto _ : state) {
        _uPulseCode record = benchsupport::DecodedValue(i++);
        pane.view->OnDecodedValue(record);
        benchmark::DoNotOptimize(record);
    }
    state.SetItemsProcessed(static_cast<int64_t>(i));
    state.SetLabel(replay ? "no file (replay)" : "with decode.log append");
}
BENCHMARK(BM_OnDecodedValue)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RebuildTab0(benchmark::State& state)
{
    Pane pane;
    pane.frame.Line().SetRunMode(4);  // fill the history without writing the file
    const std::size_t n = HistorySize();
    for (std::size_t i = 0; i < n; ++i) {
        _uPulseCode record = benchsupport::DecodedValue(i);
        pane.view->OnDecodedValue(record);
    }
    QTabBar* tabs = pane.view->TabStrip();
    for (auto _ : state) {
        state.PauseTiming();
        tabs->blockSignals(true);
        tabs->setCurrentIndex(3);
        tabs->blockSignals(false);
        pane.view->OnTabChange();  // empties the list
        tabs->blockSignals(true);
        tabs->setCurrentIndex(0);
        tabs->blockSignals(false);
        state.ResumeTiming();
        pane.view->OnTabChange();
        benchmark::DoNotOptimize(pane.view->DecodedModel().Rows().data());
    }
    state.counters["rows"] = static_cast<double>(pane.view->DecodedModel().Rows().size());
    state.counters["history_bytes"] = static_cast<double>(pane.view->History().size() * _uPulseCode::kSize);
}
BENCHMARK(BM_RebuildTab0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchsupport::ScopedWorkFolder folder("data_list_bench");
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
