// The curve editor: reading "Save/curveOption.ini" as the frame does at start-up and after each
// change of the plot options, from a well-formed file and from a huge one-line file, which must
// cost no more than the lines the format has (the resident set is reported); the gamma table
// over a 1,000,000-record "Save/gmdepth.log": loading it into the shown table (time and resident
// set), sorting it, drawing it (the plot records), and painting the view at its last row; the
// LAS export of a gamma table with every curve, written to a file (rows/s, and the resident set's
// growth while it runs, which must not grow with the row count); one paint of a depth track
// over a 1,000,000-record log of 3,000 m, gamma and resistivity with four curves, at the top,
// middle and bottom of the log (resident set growth reported); the gamma table's interpolation of
// a 1,000,000-row stretch into 1,000,000 samples with jitter (under 3 s, memory within three
// times the table's), and "Save/gmdepth_cz.log" written from and read into a 1,000,000-row table
// (under 1 s and 1.5 s); the printed gamma log of a 1,000,000-record print vector over 5,000 m
// (beginning the job, one log page laid out and painted into a Letter image at 300 dpi, and the
// whole job to a PDF, resident set reported); and the depth-time text export of a
// 1,000,000-record "Save/depth.log" (time and resident set growth).
// PELORIN_BENCH_SMOKE=1 shrinks the huge file to 1 MB, the logs and the print vector to 1,000
// records and the other tables to 1,000 and 10,000 rows. The gamma table's workbooks are in
// gamma_workbook_bench.cpp.

#include "bench_support.h"
#include "curves/tables/cell_number.h"
#include "curves/tracks/curve_options.h"
#include "curves/printing/gamma_log_print_view.h"
#include "curves/tracks/depth_track.h"
#include "curves/interpolation/gamma_interpolation.h"
#include "curves/interpolation/gamma_interpolation_log.h"
#include "curves/tables/fixed_text_number.h"
#include "curves/printing/gamma_log_print.h"
#include "curves/tables/gamma_table_logic.h"
#include "curves/exports/las_export.h"
#include "curves/frame/main_frame.h"
#include "curves/tables/res_curve_list_view.h"
#include "curves/tables/tessaly_list_view.h"
#include "curves/exports/time_depth_export.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/message_ids.h"

#include <QApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QElapsedTimer>
#include <QPrinter>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
        benchmark::DoNotOptimize(loaded.Table().PlotRecords().data());
    }
    state.counters["records"] = static_cast<double>(loaded.Table().PlotRecords().size());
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

// A gamma table whose cells are made on demand, as the table view formats them, so that only the
// export's own memory shows: depths 1000.00, 1000.10, ... and gamma texts from a small pool
// (plain numbers, empty cells, values below the null threshold, texts that are no number).
class GeneratedGammaTable {
public:
    explicit GeneratedGammaTable(std::size_t rows, long* rssPeak) : m_rssPeak(rssPeak)
    {
        m_table.rows = rows;
        m_table.cell = [this](std::size_t row, curves::LasColumn column, std::string& text) { Cell(row, column, text); };
    }
    const curves::LasTable& table() const { return m_table; }

private:
    void Cell(std::size_t row, curves::LasColumn column, std::string& text)
    {
        if (column == curves::LasColumn::MeasuredDepth || column == curves::LasColumn::VerticalDepth) {
            if (row % 65536 == 0)
                *m_rssPeak = std::max(*m_rssPeak, benchsupport::ResidentKb());
            const std::size_t tenths = 10000 + row;
            text = std::to_string(tenths / 10);
            text += '.';
            text += static_cast<char>('0' + tenths % 10);
            text += '0';
            return;
        }
        static constexpr std::array<const char*, 8> kPool = {"56.8", "40.1", "", "5.5", "70.2", "123.4", "abc", "88.0"};
        text = kPool[(row + static_cast<std::size_t>(column)) % kPool.size()];
    }

    curves::LasTable m_table;
    long* m_rssPeak;
};

void BM_ExportLas(benchmark::State& state)
{
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    const auto path = Folder() / "export.las";
    curves::LasSettings settings;
    settings.company = "中油测井";
    settings.well = "W-1";
    settings.interval = "0.1000";
    settings.date = platform::MakeDateTime({2020, 3, 31, 12, 0, 0});
    long rssPeak = 0;
    GeneratedGammaTable table(rows, &rssPeak);
    const long rssBefore = benchsupport::ResidentKb();
    rssPeak = rssBefore;
    for (auto _ : state) {
        const curves::LasExportResult result = curves::ExportLasFile(path, settings, table.table());
        if (result.status != curves::LasExportStatus::Written) {
            state.SkipWithError(("the export failed: " + result.error).c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows));  // rows/s, wall clock
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["file_MB"] = static_cast<double>(benchsupport::fs::file_size(path)) / (1024.0 * 1024.0);
    state.counters["rss_growth_kB"] = static_cast<double>(rssPeak - rssBefore);
}
BENCHMARK(BM_ExportLas)
    ->Arg(benchsupport::SmokeOr<int64_t>(1000, 100000))
    ->Arg(benchsupport::SmokeOr<int64_t>(10000, 1000000))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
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
            std::vector<ResDepthRecord> records = frame.ResTable()->PlotRecords();
            records.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                records[i].depth = depthOf(i);
                for (std::size_t c = 0; c < 20; c += 5)
                    records[i].channels[c] = static_cast<float>(
                        std::pow(10.0, 1.0 + 0.8 * std::sin(static_cast<double>(i) / 700.0 + static_cast<double>(c))) *
                        (1.0 + 0.02 * static_cast<double>(i % 5)));
            }
            frame.ResTable()->SetPlotRecords(std::move(records));
            frame.SendPlotData(messages::tessaly::WM_RES_DATA_READY,
                               std::make_shared<const std::vector<ResDepthRecord>>(frame.ResTable()->PlotRecords()));
        } else {
            std::vector<GmPlotRecord> records = frame.GmTable()->PlotRecords();
            records.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                const float v = static_cast<float>(60.0 + 40.0 * std::sin(static_cast<double>(i) / 500.0) +
                                                   1.5 * static_cast<double>(i % 7));
                records[i] = GmPlotRecord{v, v, v, v, v, depthOf(i)};
            }
            frame.GmTable()->SetPlotRecords(std::move(records));
            frame.SendPlotData(messages::WM_GM_DATA_READY,
                               std::make_shared<const std::vector<GmPlotRecord>>(frame.GmTable()->PlotRecords()));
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
    state.counters["content_px"] = track.ContentSize().height();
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
// A gamma table of rows 0.1 m apart, every value present, as the raw log's loading fills it.
const std::vector<curves::GammaTableRow>& GammaTable()
{
    static const std::vector<curves::GammaTableRow> table = [] {
        const std::size_t rows = benchsupport::SmokeOr<std::size_t>(1000, 1000000);
        std::vector<curves::GammaTableRow> t(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            curves::GammaTableRow& r = t[i];
            r[0] = std::to_string(i);
            r[1] = curves::FixedText(500.0 + 0.1 * static_cast<double>(i), 2);
            for (std::size_t c = 0; c < curves::kGammaCurveCount; ++c)
                r[3 + c] = curves::FixedText(40.0 + static_cast<double>((i * 7 + c * 13) % 600) / 10.0, 1);
            r[8] = "钻进";
            r[9] = "2024-03-04 05:06:07";
        }
        return t;
    }();
    return table;
}

std::size_t TableBytes(const std::vector<curves::GammaTableRow>& table)
{
    std::size_t bytes = table.size() * sizeof(curves::GammaTableRow);
    for (const curves::GammaTableRow& r : table)
        for (const std::string& cell : r)
            bytes += cell.capacity() > 15 ? cell.capacity() + 1 : 0;
    return bytes;
}

void BM_InterpolateGamma(benchmark::State& state)
{
    const auto& table = GammaTable();
    std::vector<curves::GammaRangeRow> range;
    range.reserve(table.size());
    for (const curves::GammaTableRow& r : table)
        range.push_back({r[1], {r[3], r[4], r[5], r[6], r[7]}});
    const curves::InterpolationSettings settings{curves::CellNumber(table.front()[1]),
                                                      curves::CellNumber(table.back()[1]), 0.1f, true};
    const long rssBefore = benchsupport::ResidentKb();
    long growth = 0;
    std::size_t made = 0;
    for (auto _ : state) {
        const curves::GammaInterpolation result = curves::InterpolateGamma(range, settings);
        // The new rows' texts, as the table inserts them.
        std::vector<curves::GammaTableRow> rows(result.size());
        for (std::size_t j = 0; j < result.size(); ++j)
            rows[j] = curves::InterpolatedRowTexts(result, j, j);
        made = rows.size();
        benchmark::DoNotOptimize(rows.data());
        // With the result and the new rows alive.
        growth = std::max(growth, benchsupport::ResidentKb() - rssBefore);
    }
    state.counters["samples"] = static_cast<double>(made);
    state.counters["table_MB"] = static_cast<double>(TableBytes(table)) / 1e6;
    state.counters["rss_growth_MB"] = static_cast<double>(growth) / 1e3;
}
BENCHMARK(BM_InterpolateGamma)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SaveGammaInterpolationLog(benchmark::State& state)
{
    const auto path = Folder() / "gmdepth_cz.log";
    const auto& table = GammaTable();
    for (auto _ : state) {
        if (!curves::SaveGammaInterpolationLog(table, {}, path).ok)
            state.SkipWithError("cannot write the log");
    }
}
BENCHMARK(BM_SaveGammaInterpolationLog)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadGammaInterpolationLog(benchmark::State& state)
{
    const auto path = Folder() / "gmdepth_cz.log";
    if (!curves::SaveGammaInterpolationLog(GammaTable(), {}, path).ok) {
        state.SkipWithError("cannot write the log");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state)
        rows = curves::LoadGammaInterpolationLog(path).RowCount();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LoadGammaInterpolationLog)->Unit(benchmark::kMillisecond)->Iterations(1);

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
    // The print settings as a fresh frame holds them (range 300, scale 500, natural gamma, MD).
    tessaly::CMainFrame frame;
    frame.Variables().gammaPrintRecords = PrintVector();
    tessaly::CTessalisView& view = *frame.TopRightView();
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
