// One full paint of the dashboard at 1000 x 600 into the off-screen image, with every dial holding
// a value and the toolface ring full: the pump pressure repaints the pane once per pressure block.

#include "bench_support.h"
#include "core/frame/main_frame.h"
#include "displays/pelorin_view.h"
#include "platform/fonts.h"
#include "shared/message_ids.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

void BM_PaintDashboard(benchmark::State& state)
{
    CMainFrame frame;
    CPelorinView view(frame);
    view.resize(benchsupport::SmokeOr(QSize(300, 200), QSize(1000, 600)));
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
    // The frame reads its working folder and settings: give it a private, empty one.
    benchsupport::ScopedWorkFolder folder("dashboard_bench", {});
    folder.UseAsHome();
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv, [] { platform::InstallFontSubstitutions(); });
}
