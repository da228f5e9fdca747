// The curve editor: reading "Save/curveOption.ini" as the frame does at start-up and after each
// change of the plot options, from a well-formed file and from a huge one-line file, which must
// cost no more than the lines the format has (the resident set is reported); and the gamma table
// over a 1,000,000-record "Save/gmdepth.log": loading it into the shown table (time and resident
// set), sorting it, drawing it (the plot records), and painting the view at its last row.
// One paint of a depth track over a 1,000,000-record log of 3,000 m, gamma and resistivity with
// four curves, smooth with a little noise, at the top, middle and bottom of the log (resident set
// growth reported).
// PELORIN_BENCH_SMOKE=1 shrinks the huge file to 1 MB and the log to 1,000 records.

#include "bench_support.h"
#include "curves/curve_options.h"
#include "curves/main_frame.h"
#include "curves/tessaly_list_view.h"
#include "shared/message_ids.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const benchsupport::fs::path& Folder()
{
    static benchsupport::TempFolder folder("curves-bench");
    return folder.dir();
}

void BM_ReadCurveOptions(benchmark::State& state)
{
    const auto path = Folder() / "curveOption.ini";
    curves::CurveOptions options;
    for (int s = 0; s < curves::kCurveSlotCount; ++s) {
        options.enabled[static_cast<std::size_t>(s)] = 1;
        options.label[static_cast<std::size_t>(s)] = "深电阻";
        options.curveIndex[static_cast<std::size_t>(s)] = s;
        options.colourIndex[static_cast<std::size_t>(s)] = s % curves::kColourCount;
    }
    if (curves::WriteCurveOptions(path, options) != curves::CurveOptionWrite::Written) {
        state.SkipWithError("cannot write the options file");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(curves::ReadCurveOptions(path));
}
BENCHMARK(BM_ReadCurveOptions)->Unit(benchmark::kMicrosecond);

void BM_ReadHugeOneLineFile(benchmark::State& state)
{
    const auto path = Folder() / "huge.ini";
    const std::size_t megabytes = benchsupport::SmokeOr<std::size_t>(1, 50);
    {
        std::ofstream out(path, std::ios::binary);
        const std::string block(1 << 20, '7');
        for (std::size_t i = 0; i < megabytes; ++i)
            out << block;
    }
    const long rssBefore = benchsupport::ResidentKb();
    for (auto _ : state)
        benchmark::DoNotOptimize(curves::ReadCurveOptions(path));
    state.counters["file_MB"] = static_cast<double>(megabytes);
    state.counters["rss_growth_kB"] = static_cast<double>(benchsupport::ResidentKb() - rssBefore);
}
BENCHMARK(BM_ReadHugeOneLineFile)->Unit(benchmark::kMicrosecond);

std::size_t GammaLogSize()
{
    return benchsupport::SmokeOr<std::size_t>(1000, 1000000);
}

// One record every 0.1 m upwards (so the sort has work), a total and every 20th an up value.
GammaDepthRecord SampleRecord(std::size_t i)
{
    GammaDepthRecord r;
    r.gamma = 40.0f + static_cast<float>(i % 997) * 0.137f;
    if (i % 20 == 0)
        r.upGamma = 55.5f;
    r.depth = 5000.0f - static_cast<float>(i) * 0.004f;
    r.drillState = DrillStateDrilling;
    r.time = platform::MakeDateTime({2024, 1, 1 + static_cast<int>(i / 86400) % 28, static_cast<int>(i / 3600) % 24,
                                     static_cast<int>(i / 60) % 60, static_cast<int>(i % 60)});
    return r;
}

// The frame shown offscreen, its table loaded from a log of GammaLogSize() records.
struct LoadedFrame {
    LoadedFrame()
    {
        const auto log = benchsupport::SharedTempDir() / "Save" / "gmdepth.log";
        if (!fs::exists(log)) {
            fs::create_directories(log.parent_path());
            benchsupport::WriteFile(log, benchsupport::LogBytes<GammaDepthRecord>(GammaLogSize(), 8, SampleRecord));
        }
        fs::current_path(benchsupport::SharedTempDir());
        frame.show();
        QApplication::processEvents();
    }
    tessaly::CTessalyListView& Table() { return *frame.GmTable(); }
    void Load()
    {
        Table().OnLoadRawData();
        QApplication::processEvents();
    }
    tessaly::CMainFrame frame;
};

void BM_LoadGammaTable(benchmark::State& state)
{
    LoadedFrame loaded;
    for (auto _ : state) {
        loaded.Load();
        benchmark::DoNotOptimize(loaded.Table().RowCount());
    }
    state.counters["rows"] = static_cast<double>(loaded.Table().RowCount());
    state.counters["rss_MB"] = static_cast<double>(benchsupport::ResidentKb()) / 1024.0;
}
BENCHMARK(BM_LoadGammaTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortGammaTable(benchmark::State& state)
{
    LoadedFrame loaded;
    for (auto _ : state) {
        state.PauseTiming();
        loaded.Load();
        state.ResumeTiming();
        loaded.Table().OnSort();
    }
    state.counters["rows"] = static_cast<double>(loaded.Table().RowCount());
}
BENCHMARK(BM_SortGammaTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DrawGammaTable(benchmark::State& state)
{
    LoadedFrame loaded;
    loaded.Load();
    for (auto _ : state) {
        loaded.Table().OnDrawCurves();
        benchmark::DoNotOptimize(loaded.Table().m_plotRecords.data());
    }
    state.counters["records"] = static_cast<double>(loaded.Table().m_plotRecords.size());
}
BENCHMARK(BM_DrawGammaTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// The view scrolled to its last row and painted there.
void BM_PaintLastRow(benchmark::State& state)
{
    LoadedFrame loaded;
    loaded.Load();
    QTableView* list = loaded.Table().List();
    for (auto _ : state) {
        state.PauseTiming();
        list->scrollToTop();
        QApplication::processEvents();
        state.ResumeTiming();
        list->scrollToBottom();
        list->viewport()->repaint();
    }
    state.counters["bottom_row"] =
        static_cast<double>(list->rowAt(list->viewport()->height() - 1));
}
BENCHMARK(BM_PaintLastRow)->Unit(benchmark::kMillisecond);

std::size_t TrackRecords()
{
    return benchsupport::SmokeOr<std::size_t>(1000, 1000000);
}

// A frame whose track 1 has a client of 1920 x 1440 and a log over 3,000 m sent to it: gamma
// (the table's plot records) or resistivity with four curves.
struct TrackFrame {
    explicit TrackFrame(bool resistivity)
    {
        fs::current_path(benchsupport::SharedTempDir());
        fs::create_directories("Save");
        frame.show();
        const std::size_t count = TrackRecords();
        const auto depthOf = [count](std::size_t i) { return 1000.0f + 3000.0f * static_cast<float>(i) / count; };
        if (resistivity) {
            curves::CurveOptions options;
            for (int s = 0; s < 4; ++s) {
                options.enabled[static_cast<std::size_t>(s)] = 1;
                options.curveIndex[static_cast<std::size_t>(s)] = s * 5;
                options.colourIndex[static_cast<std::size_t>(s)] = s + 3;
            }
            curves::WriteCurveOptions(curves::kCurveOptionPath, options);
            frame.LoadCurveOptions();
            frame.OnResLayout();
            auto& records = frame.ResTable()->m_plotRecords;
            records.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                records[i].depth = depthOf(i);
                for (std::size_t c = 0; c < 20; c += 5)
                    records[i].channels[c] = static_cast<float>(
                        std::pow(10.0, 1.0 + 0.8 * std::sin(static_cast<double>(i) / 700.0 + static_cast<double>(c))) *
                        (1.0 + 0.02 * static_cast<double>(i % 5)));
            }
            frame.SendPlotData(messages::tessaly::WM_RES_DATA_READY, reinterpret_cast<uintptr_t>(&records));
        } else {
            auto& records = frame.GmTable()->m_plotRecords;
            records.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                const float v = static_cast<float>(60.0 + 40.0 * std::sin(static_cast<double>(i) / 500.0) +
                                                   1.5 * static_cast<double>(i % 7));
                records[i] = GmPlotRecord{v, v, v, v, v, depthOf(i)};
            }
            frame.SendPlotData(messages::WM_GM_DATA_READY, reinterpret_cast<uintptr_t>(&records));
        }
        QApplication::processEvents();
        // Sized after the frame's layout has run; nothing lays it out again while it paints.
        tessaly::CDepthTrack& track = *frame.Track1();
        track.resize(1920 + track.verticalScrollBar()->sizeHint().width(), 1440);
    }
    tessaly::CMainFrame frame;
};

// One paint of track 1 scrolled to `position` per cent of its range.
void PaintTrack(benchmark::State& state, bool resistivity)
{
    TrackFrame loaded(resistivity);
    tessaly::CDepthTrack& track = *loaded.frame.Track1();
    QScrollBar* bar = track.verticalScrollBar();
    bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * state.range(0) / 100));
    track.viewport()->repaint();
    const long rssBefore = benchsupport::ResidentKb();
    for (auto _ : state)
        track.viewport()->repaint();
    state.counters["content_px"] = track.m_contentHeight;
    state.counters["client_px"] = track.viewport()->height();
    state.counters["rss_growth_kB"] = static_cast<double>(benchsupport::ResidentKb() - rssBefore);
}

void BM_PaintGammaTrack(benchmark::State& state)
{
    PaintTrack(state, false);
}
BENCHMARK(BM_PaintGammaTrack)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_PaintResistivityTrack(benchmark::State& state)
{
    PaintTrack(state, true);
}
BENCHMARK(BM_PaintResistivityTrack)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
