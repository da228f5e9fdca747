// One full paint of the dashboard at 1000 x 600 into the off-screen image, with every dial holding
// a value and the toolface ring full: the pump pressure repaints the pane once per pressure block.

#include "core/main_frame.h"
#include "displays/pelorin_view.h"
#include "platform/fonts.h"
#include "shared/message_ids.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

bool Smoke()
{
    const char* smoke = std::getenv("PELORIN_BENCH_SMOKE");
    return smoke && *smoke == '1';
}

void BM_PaintDashboard(benchmark::State& state)
{
    CMainFrame frame;
    CPelorinView view(frame);
    view.resize(Smoke() ? QSize(300, 200) : QSize(1000, 600));
    auto& target = view.Target();
    target.SendMessage(messages::WM_DATA_UPDATE, 0, 16, 30.0f);
    target.SendMessage(messages::WM_DATA_UPDATE, 0, 17, 45.0f);
    for (int i = 0; i < 5; ++i)
        target.SendMessage(messages::WM_DATA_UPDATE, 0, i % 2 ? 20 : 19, 40.0f + 60.0f * static_cast<float>(i));
    float pressure = 0;
    for (auto _ : state) {
        target.SendMessage(messages::WM_DATA_UPDATE, 0, 2, pressure);
        pressure = pressure >= 40 ? 0 : pressure + 0.5f;
        const QImage image = view.Render();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintDashboard)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The frame reads its working folder and settings: give it a private, empty one.
    char folder[] = "/tmp/dashboard_bench.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    setenv("HOME", folder, 1);
    setenv("XDG_CONFIG_HOME", folder, 1);
    std::filesystem::current_path(folder);

    int status = 0;
    {
        QApplication app(argc, argv);
        platform::InstallFontSubstitutions();
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            status = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
    }
    std::error_code ignored;
    std::filesystem::current_path("/tmp", ignored);
    std::filesystem::remove_all(folder, ignored);
    return status;
}
