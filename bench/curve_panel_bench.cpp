// One paint of the dial pane's gamma panel into its off-screen image at 1000 x 600, AUTO scale,
// all five curves, over a vector of 50 000 points (a long well at 5 cm spacing): the whole
// vector is walked for the base depth and the scale on every paint. The window shows the
// deepest 25 m, as after a new point arrives (second argument 1), or the shallowest 25 m, where
// every later point is drawn and falls outside the image (0). The smoke run paints 2 000 points.

#include "bench_support.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/curve_panel_layout.h"
#include "displays/gamma_log.h"
#include "displays/gamma_view.h"
#include "displays/pelorin_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

std::vector<GammaPlotPoint> Curve(int count)
{
    std::vector<GammaPlotPoint> points(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        GammaPlotPoint& p = points[static_cast<std::size_t>(i)];
        const float wave = static_cast<float>(std::sin(i * 0.01));
        p.depth = 500.0f + 0.05f * static_cast<float>(i);
        p.total = 90.0f + 60.0f * wave + (i % 997 == 0 ? 400.0f : 0.0f);
        p.up = p.total + 10.0f;
        p.down = p.total - 10.0f;
        p.left = i % 40 == 0 ? -1.0f : p.total + 20.0f;
        p.right = p.total - 20.0f;
    }
    return points;
}

void BM_GammaPanelPaint(benchmark::State& state)
{
    benchsupport::ScopedWorkFolder folder("pelorin-panel-bench", {"Save", "Data"});
    CMainFrame frame;
    auto* gammaView = new CGammaView(frame);
    FrameShell::DisplayPanes panes;
    panes.gammaView = gammaView;
    frame.Shell().SetDisplayPanes(panes);
    frame.Shell().SetLayout(2);
    QCoreApplication::processEvents();

    CPelorinView view(frame);
    view.resize(1000, 600);
    gammaView->SetGammaRange(displays::panel::kGammaRangeAuto);
    const auto points = std::make_shared<const std::vector<GammaPlotPoint>>(Curve(static_cast<int>(state.range(0))));
    view.SetGammaCurve(points);
    const displays::panel::DepthBounds bounds = *displays::panel::ReceivedDepthBounds(*points);
    displays::PanelScroll scroll = view.Scroll();
    scroll.scrollPos = state.range(1) ? std::max(0, bounds.Span() - displays::panel::kWindowMetres) : 0;
    view.SetScroll(scroll);
    displays::panel::GammaCurveSwitches switches = view.PlotSwitches();
    switches.all = 1;
    view.SetPlotSwitches(switches);

    QImage image(1000, 600, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    for (auto _ : state) {
        QPainter painter(&image);
        view.DrawGammaPanel(painter, QRectF(0, 0, 1000, 600));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    view.SetGammaCurve(nullptr);
    state.counters["full_scale"] = view.FullScales().gammaFullScale;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_GammaPanelPaint)
    ->ArgNames({"points", "deepest"})
    ->Args({benchsupport::SmokeOr(2000, 50000), 1})
    ->Args({benchsupport::SmokeOr(2000, 50000), 0})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
