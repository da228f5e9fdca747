// The curve editor: reading "Save/curveOption.ini" as the frame does at start-up and after each
// change of the plot options, from a well-formed file and from a huge one-line file, which must
// cost no more than the lines the format has (the resident set is reported); and the gamma table
// over a 1,000,000-record "Save/gmdepth.log": loading it into the shown table (time and resident
// set), sorting it, drawing it (the plot records), and painting the view at its last row.
// The printed gamma log of a 1,000,000-record print vector over 5,000 m: beginning the job, one
// log page laid out and painted into a Letter image at 300 dpi, and the whole job to a PDF
// (resident set reported); and the depth-time text export of a 1,000,000-record "Save/depth.log"
// (time and resident set growth).
// PELORIN_BENCH_SMOKE=1 shrinks the huge file to 1 MB and the logs and vector to 1,000 records.

#include "bench_support.h"
#include "curves/curve_options.h"
#include "curves/curve_views.h"
#include "curves/gamma_log_print.h"
#include "curves/time_depth_export.h"
#include "curves/main_frame.h"
#include "curves/tessaly_list_view.h"

#include <QApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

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

std::vector<GmPlotRecord> PrintVector()
{
    const std::size_t count = benchsupport::SmokeOr<std::size_t>(1000, 1000000);
    std::vector<GmPlotRecord> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(count);
        points.push_back({100.0f + 50.0f * f, 90.0f, 110.0f, 0.0f, 0.0f, 5000.0f * f});
    }
    return points;
}

GammaPrintSettingsRecord PrintSettings()
{
    GammaPrintSettingsRecord s;
    s.range = 300.0f;
    s.scale = 500.0f;
    s.xAxis = 1;
    return s;
}

void BM_BeginGammaPrintJob(benchmark::State& state)
{
    const std::vector<GmPlotRecord> points = PrintVector();
    const gamma_print::PrintMeasures letter{600, 600, 5100, 6600};
    int pages = 0;
    for (auto _ : state)
        pages = curves::BeginGammaPrintJob(letter, points, PrintSettings()).lastPage;
    state.counters["pages"] = pages;
}
BENCHMARK(BM_BeginGammaPrintJob)->Unit(benchmark::kMillisecond);

void BM_PaintGammaLogPage(benchmark::State& state)
{
    const std::vector<GmPlotRecord> points = PrintVector();
    const gamma_print::PrintMeasures letter{300, 300, 2550, 3300};
    const curves::GammaPrintJob job = curves::BeginGammaPrintJob(letter, points, PrintSettings());
    QImage image(2550, 3300, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        tessaly::CTessalisView::PaintPage(painter, curves::LayoutGammaPrintPage(3, points, PrintSettings(), job));
    }
}
BENCHMARK(BM_PaintGammaLogPage)->Unit(benchmark::kMillisecond);

void BM_PrintGammaLogToPdf(benchmark::State& state)
{
    g_gammaPrintRecords = PrintVector();
    GammaPrintSettings = PrintSettings();
    tessaly::CTessalisView view;
    QPrinter& printer = view.Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((Folder() / "log.pdf").string()));
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setFullPage(true);
    const long rssBefore = benchsupport::ResidentKb();
    for (auto _ : state)
        view.PrintDocument(printer);
    state.counters["pages"] = view.LastPage();
    state.counters["rss_growth_kB"] = static_cast<double>(benchsupport::ResidentKb() - rssBefore);
    g_gammaPrintRecords.clear();
}
BENCHMARK(BM_PrintGammaLogToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DepthTimeExport(benchmark::State& state)
{
    const std::size_t count = benchsupport::SmokeOr<std::size_t>(1000, 1000000);
    const fs::path log = Folder() / "depth.log";
    benchsupport::WriteFile(log, benchsupport::LogBytes<DepthLogRecord>(count, 8, [](std::size_t i) {
        return DepthLogRecord{static_cast<float>(i) * 0.01f, platform::MakeDateTime({2020, 3, 31, 12, 30, 5})};
    }));
    const long rssBefore = benchsupport::ResidentKb();
    for (auto _ : state)
        curves::ExportDepthLogText(curves::DepthExportKind::DepthTime, log, Folder() / "depth.txt");
    state.counters["records"] = static_cast<double>(count);
    state.counters["rss_growth_kB"] = static_cast<double>(benchsupport::ResidentKb() - rssBefore);
}
BENCHMARK(BM_DepthTimeExport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
