// The resistivity list with a long job behind it: loading a 100 000-record "Save/resDepth.log"
// into the view's model (at start and after every delete or failed write), and rebuilding and
// posting the dashboard's plot vector over all its rows (after every kept record and edit).

#include "core/main_frame.h"
#include "displays/res_view.h"
#include "platform/message_target.h"
#include "shared/message_ids.h"
#include "shared/res_depth_record.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool Smoke()
{
    const char* smoke = std::getenv("PELORIN_BENCH_SMOKE");
    return smoke && *smoke == '1';
}

std::size_t RecordCount()
{
    return Smoke() ? 2000 : 100000;
}

// A working folder with Save/resDepth.log of RecordCount() records, current while it lives.
class BenchFolder {
public:
    BenchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "pelorin-res-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create the benchmark folder");
        m_dir = pattern;
        m_previous = fs::current_path();
        fs::create_directory(m_dir / "Save");
        fs::current_path(m_dir);

        // Every 0.1 m a record with shallow, medium and deep resistivity and a few more channels.
        std::vector<uint8_t> bytes(8 + ResDepthRecord::kSize * RecordCount(), 0);
        for (std::size_t i = 0; i < RecordCount(); ++i) {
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
            r.Write(bytes.data() + 8 + ResDepthRecord::kSize * i);
        }
        std::ofstream("Save/resDepth.log", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~BenchFolder()
    {
        std::error_code ec;
        fs::current_path(m_previous, ec);
        fs::remove_all(m_dir, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

private:
    fs::path m_dir;
    fs::path m_previous;
};

struct Fixture {
    BenchFolder folder;
    platform::MessageTarget dial;
    CMainFrame frame;
    CResView view{frame};

    Fixture()
    {
        dial.MapMessage(messages::WM_RES_PLOT_READY, [](const platform::Message&) { return intptr_t{0}; });
        CMainFrame::DisplayPanes panes;
        panes.dialTarget = &dial;
        frame.SetDisplayPanes(panes);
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
        f.dial.RemovePostedMessages();
        benchmark::DoNotOptimize(f.view.m_resPlot.data());
    }
    if (f.view.m_resPlot.size() != RecordCount())
        state.SkipWithError("the plot vector does not hold every row");
    state.counters["points"] = static_cast<double>(f.view.m_resPlot.size());
}
BENCHMARK(BM_PostCurve)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
