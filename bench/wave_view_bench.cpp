// One paint of the waveform pane with a full trace at 1920 x 300, as it is redrawn once a second
// live and five times a second during a replay.

#include "bench_support.h"
#include "core/windows/wave_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

// Raised-cosine pulses every 14 samples over a slightly noisy baseline, so the trace has the
// slopes of a real one.
CWaveView::Samples Block(int block)
{
    CWaveView::Samples samples{};
    for (int i = 0; i < CWaveView::kSamplesPerMessage; ++i) {
        const int n = block * CWaveView::kSamplesPerMessage + i;
        const int phase = n % 140;
        float v = 0.003f * static_cast<float>((n * 7919) % 11 - 5);
        if (phase < 30)
            v += 0.15f * static_cast<float>(1.0 - std::cos(2.0 * std::numbers::pi * phase / 30.0));
        samples[static_cast<std::size_t>(i)] = v;
    }
    return samples;
}

void BM_PaintFullTrace(benchmark::State& state)
{
    const QSize size = benchsupport::SmokeOr(QSize(400, 100), QSize(1920, 300));
    CWaveView view;
    view.resize(size);
    view.OnInitialUpdate(waveview::WaveLimits{});
    for (int b = 0; b < waveview::kRingBlocks; ++b)
        view.OnWaveSamples(Block(b));
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    // Grow the trace until it spans the plot.
    for (int i = 0; i <= view.VisibleBlocks() + 2 || i < 2; ++i)
        view.render(&target);
    int block = 0;
    for (auto _ : state) {
        view.OnWaveSamples(Block(block++));
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["points"] = static_cast<double>(view.ShownBlocks() * waveview::kSamplesPerBlock);
}
BENCHMARK(BM_PaintFullTrace)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
