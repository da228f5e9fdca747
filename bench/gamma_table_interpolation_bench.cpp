// The gamma table's own "GM插值", "插值保存(S)" and "插值读取(R)" on a shown 1,000,000-row table:
// the whole command, from the cells it reads to the rows it puts in and the true vertical depths
// it fills, with the resident set's growth while the new rows live; then the rows into
// "Save/gmdepth_cz.log" and back. PELORIN_BENCH_SMOKE=1 shrinks the table to 1,000 rows.

#include "bench_support.h"
#include "curves/tables/fixed_text_number.h"
#include "curves/interpolation/gm_smooth_dlg.h"
#include "curves/frame/main_frame.h"
#include "curves/tables/tessaly_list_view.h"
#include "platform/text.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>

#include <chrono>

#include <benchmark/benchmark.h>

namespace {

std::size_t TableRows()
{
    return benchsupport::SmokeOr<std::size_t>(1000, 1000000);
}

// A shown frame whose table holds TableRows() rows every 0.1 m, with a total and an upper gamma
// (every 20th cell empty), "钻进" and a time, as a load shows them.
struct FilledTable {
    FilledTable() : folder("gamma-table-interpolation")
    {
        frame.show();
        QApplication::processEvents();
    }
    tessaly::CTessalyListView& Table() { return *frame.GmTable(); }
    // The cells of row i as a loaded record gives them: float values, formatted on demand, and
    // their numbers known without the texts.
    static float Depth(std::size_t i) { return static_cast<float>(1000.0 + 0.1 * static_cast<double>(i)); }
    static std::optional<float> Gamma(std::size_t i, int column)
    {
        if (i % 20 == 0)
            return std::nullopt;
        return static_cast<float>(40.0 + static_cast<double>((i + static_cast<std::size_t>(column)) % 997) * 0.1);
    }
    void Fill()
    {
        Table().Model().Load(
            TableRows(),
            [](std::size_t i, int column) -> std::string {
                switch (column) {
                case 1: return curves::FixedText(static_cast<double>(Depth(i)), 2);
                case 3:
                case 4: {
                    const std::optional<float> g = Gamma(i, column);
                    return g ? curves::FixedText(static_cast<double>(*g), 1) : std::string();
                }
                case 8: return "钻进";
                case 9: return "2024-01-01 07:08:09";
                default: return {};
                }
            },
            [](std::size_t i, int column) -> std::optional<CCellTableModel::SourceNumber> {
                switch (column) {
                case 1: return CCellTableModel::SourceNumber{false, curves::FixedTextNumber(Depth(i), 2)};
                case 3:
                case 4: {
                    const std::optional<float> g = Gamma(i, column);
                    if (!g)
                        return CCellTableModel::SourceNumber{};
                    return CCellTableModel::SourceNumber{false, curves::FixedTextNumber(*g, 1)};
                }
                case 8:
                case 9: return std::nullopt;
                default: return CCellTableModel::SourceNumber{};
                }
            });
    }
    // "GM插值" over every row at 0.1 m with the jitter on; "确定" is pressed once the dialog shows.
    void Interpolate()
    {
        curves::InterpolationSettings settings = Table().Interpolation();
        settings.interval = 0.1f;
        Table().SetInterpolation(settings);
        CGmSmoothDlg* dlg = &Table().SmoothDialog();
        QTimer::singleShot(0, dlg, [dlg] {
            dlg->RandomCheck()->setChecked(true);
            dlg->OnOK();
        });
        Table().Command(tessaly::CTessalyListView::kIdGmInterpolate)->trigger();
    }

    benchsupport::ScopedWorkFolder folder;
    tessaly::CMainFrame frame;
};

void BM_GmInterpolateInTheTable(benchmark::State& state)
{
    FilledTable filled;
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        filled.Fill();
        QApplication::processEvents();
        const long before = benchsupport::ResidentKb();
        state.ResumeTiming();
        filled.Interpolate();
        state.PauseTiming();
        growth = std::max(growth, benchsupport::ResidentKb() - before);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(filled.Table().RowCount());
    state.counters["rss_growth_MB"] = static_cast<double>(growth) / 1e3;
}
BENCHMARK(BM_GmInterpolateInTheTable)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SaveAndReadTheInterpolatedLogInTheTable(benchmark::State& state)
{
    FilledTable filled;
    filled.Fill();
    double saving = 0.0, reading = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        filled.Table().OnSaveInterpolation();
        const auto saved = std::chrono::steady_clock::now();
        filled.Table().OnLoadInterpolation();
        saving += std::chrono::duration<double>(saved - start).count();
        reading += std::chrono::duration<double>(std::chrono::steady_clock::now() - saved).count();
    }
    state.counters["rows"] = static_cast<double>(filled.Table().RowCount());
    state.counters["save_s"] = saving / static_cast<double>(state.iterations());
    state.counters["read_s"] = reading / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SaveAndReadTheInterpolatedLogInTheTable)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
