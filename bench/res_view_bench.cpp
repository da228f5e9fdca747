// The resistivity list with a long job behind it: loading a 100 000-record "Save/resDepth.log"
// into the view's model (at start and after every delete or failed write), and rebuilding and
// posting the dashboard's plot vector over all its rows (after every kept record and edit).

#include "bench_support.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/res_view.h"
#include "platform/message_target.h"
#include "shared/message_ids.h"
#include "shared/res_depth_record.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

std::size_t RecordCount()
{
    return benchsupport::SmokeOr<std::size_t>(2000, 100000);
}

// Every 0.1 m a record with shallow, medium and deep resistivity and a few more channels.
ResDepthRecord SampleRecord(std::size_t i)
{
    ResDepthRecord r;
    r.channels.fill(-1.0f);
    r.depth = 1000.0f + 0.1f * static_cast<float>(i);
    r.channels[0] = 5.0f + static_cast<float>(i % 97) * 0.37f;
    r.channels[5] = 8.0f + static_cast<float>(i % 89) * 0.41f;
    r.channels[10] = 12.0f + static_cast<float>(i % 83) * 0.53f;
    r.channels[15] = 60.0f + static_cast<float>(i % 31);
    r.drillState = DrillStateDrilling;
    r.time = platform::MakeDateTime({2026, 5, 1, static_cast<int>(i / 3600 % 24),
                                     static_cast<int>(i / 60 % 60), static_cast<int>(i % 60)});
    return r;
}

// A working folder with Save/resDepth.log of RecordCount() records, current while it lives.
struct ResLogFolder : benchsupport::ScopedWorkFolder {
    ResLogFolder() : ScopedWorkFolder("pelorin-res-bench")
    {
        benchsupport::WriteFile("Save/resDepth.log",
                                benchsupport::LogBytes<ResDepthRecord>(RecordCount(), 8, SampleRecord));
    }
};

struct Fixture {
    ResLogFolder folder;
    platform::MessageTarget dial;
    CMainFrame frame;
    CResView view{frame};

    Fixture()
    {
        dial.MapMessage<displays::ResPlotSnapshot>(
            messages::WM_RES_PLOT_READY, [](const displays::ResPlotSnapshot&, const platform::Message&) { return intptr_t{0}; });
        FrameShell::DisplayPanes panes;
        panes.dialTarget = &dial;
        frame.Shell().SetDisplayPanes(panes);
    }
};

void BM_LoadResLog(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        f.view.LoadResLog();
        benchmark::DoNotOptimize(f.view.RowCount());
    }
    if (f.view.RowCount() != static_cast<int>(RecordCount()))
        state.SkipWithError("the list does not hold every record");
    state.counters["rows"] = f.view.RowCount();
}
BENCHMARK(BM_LoadResLog)->Unit(benchmark::kMillisecond);

void BM_PostCurve(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        f.view.PostCurve();
        // The dial takes each post at once, as the event loop would, so snapshots do not pile up.
        QCoreApplication::sendPostedEvents(&f.dial);
        benchmark::DoNotOptimize(f.view.ResPlot()->data());
    }
    if (f.view.ResPlot()->size() != RecordCount())
        state.SkipWithError("the plot vector does not hold every row");
    state.counters["points"] = static_cast<double>(f.view.ResPlot()->size());
}
BENCHMARK(BM_PostCurve)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
