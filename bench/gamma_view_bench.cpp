// The gamma record view on a drilled well's log: loading a 100 000-record "Save/gmdepth.log" into
// the view's model (start-up and every depth correction), and deleting one row, which rewrites
// the main log (temporary file, fsync, rename) and posts the curve again. Runs in a private
// folder; PELORIN_BENCH_SMOKE=1 shrinks the log for a quick run under the sanitizers.

#include "bench_support.h"
#include "core/frame/main_frame.h"
#include "displays/gamma_view.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::size_t LogSize()
{
    return benchsupport::SmokeOr<std::size_t>(1000, 100000);
}

// One record every 0.1 m with a total and, every other metre, an up value.
GammaDepthRecord SampleRecord(std::size_t i)
{
    GammaDepthRecord r;
    r.gamma = 40.0f + static_cast<float>(i % 997) * 0.137f;
    if (i % 20 == 0)
        r.upGamma = 55.5f;
    r.depth = 500.0f + static_cast<float>(i) * 0.1f;
    r.drillState = DrillStateDrilling;
    r.time = platform::MakeDateTime({2024, 1, 1 + static_cast<int>(i / 86400) % 28, static_cast<int>(i / 3600) % 24,
                                     static_cast<int>(i / 60) % 60, static_cast<int>(i % 60)});
    return r;
}

void WriteLog(std::size_t records)
{
    benchsupport::WriteFile(displays::kGammaLogPath, benchsupport::LogBytes<GammaDepthRecord>(records, 8, SampleRecord));
}

// Every box answers Yes: the delete prompt.
class AnswerYes : public platform::PromptHandler {
public:
    platform::BoxResult ShowMessageBox(const platform::MessageBoxRequest&) override { return platform::BoxResult::Yes; }
    std::optional<std::string> ShowFileDialog(const platform::FileDialogRequest&) override { return std::nullopt; }
};

void BM_LoadGammaLog(benchmark::State& state)
{
    WriteLog(LogSize());
    CMainFrame frame;
    CGammaView view(frame);
    for (auto _ : state) {
        view.LoadGammaLog();
        benchmark::DoNotOptimize(view.RowCount());
    }
    state.counters["rows"] = static_cast<double>(view.RowCount());
}
BENCHMARK(BM_LoadGammaLog)->Unit(benchmark::kMillisecond);

void BM_DeleteOneRow(benchmark::State& state)
{
    const std::size_t n = LogSize();
    WriteLog(n);
    auto previous = platform::InstallPromptHandler(std::make_unique<AnswerYes>());
    CMainFrame frame;
    CGammaView view(frame);
    for (auto _ : state) {
        state.PauseTiming();
        if (static_cast<std::size_t>(view.RowCount()) < n / 2) {
            WriteLog(n);
            view.LoadGammaLog();
        }
        QTableView* list = view.List();
        list->clearSelection();
        list->selectionModel()->select(list->model()->index(view.RowCount() / 2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        state.ResumeTiming();
        view.OnDeleteRows();
        benchmark::DoNotOptimize(view.GammaCurve()->data());
    }
    state.counters["rows"] = static_cast<double>(view.RowCount());
    platform::InstallPromptHandler(std::move(previous));
}
BENCHMARK(BM_DeleteOneRow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchsupport::ScopedWorkFolder folder("gamma_view_bench");
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
