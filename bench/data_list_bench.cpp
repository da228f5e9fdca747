// The decoded-value list pane: one value through OnDecodedValue as the frame delivers it (the
// conversion, the row in the model, the history and the decode record file; no record views,
// no Wits, the port closed), and the tab-0 rebuild of 100,000 history records into the list's
// model through OnTabChange. Runs in a private folder; PELORIN_BENCH_SMOKE=1 shrinks the
// history to 1,000 records.

#include "core/main_frame.h"
#include "displays/data_list_view.h"

#include <QApplication>
#include <QTabBar>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::size_t HistorySize()
{
    const char* smoke = std::getenv("PELORIN_BENCH_SMOKE");
    return smoke && std::string(smoke) == "1" ? 1000 : 100000;
}

// Codes 16 to 54 in turn, every tenth a survey value.
_uPulseCode Value(std::size_t i)
{
    _uPulseCode r;
    r.code = static_cast<uint8_t>(16 + i % 39);
    r.value = static_cast<float>(i % 3600) / 10.0f;
    r.resolution = 0.1f;
    r.flags = i % 10 == 0 ? 1 : 0;
    return r;
}

// A frame that is never shown (no start-up) with the list as its pane.
struct Pane {
    Pane()
    {
        view = new CDataListView(frame);
        view->SetLwdConverter([](int, const char*) { return -1.0; });
        CMainFrame::DisplayPanes panes;
        panes.dataListView = view;
        panes.dataListTarget = &view->Target();
        frame.SetDisplayPanes(panes);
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
    pane.frame.m_runMode = replay ? 4 : 0;
    std::size_t i = 0;
    for (auto _ : state) {
        _uPulseCode record = Value(i++);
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
    pane.frame.m_runMode = 4;  // fill the history without writing the file
    const std::size_t n = HistorySize();
    for (std::size_t i = 0; i < n; ++i) {
        _uPulseCode record = Value(i);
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
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path dir = fs::temp_directory_path() / ("data_list_bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    int code = 0;
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            code = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
    }
    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(dir, ec);
    return code;
}
