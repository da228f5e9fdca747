// The decode record dialog: opening it on a "Save/decode.log" of 100,000 records (no LWD codes)
// until the list is filled and painted once, and the texts of those records alone. Runs in a
// private folder; PELORIN_BENCH_SMOKE=1 shrinks the file to 1,000 records.

#include "bench_support.h"
#include "decoded_value_fixture.h"
#include "displays/code_log_dlg.h"
#include "displays/code_log_texts.h"

#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::size_t RecordCount()
{
    return benchsupport::SmokeOr<std::size_t>(1000, 100000);
}

// The shared decoded values, one a second.
_uPulseCode Value(std::size_t i)
{
    _uPulseCode r = benchsupport::DecodedValue(i);
    r.time = {45052.0 + static_cast<double>(i) / 86400.0, platform::OleDateTime::Valid};
    return r;
}

std::vector<uint8_t> WriteLog(std::size_t n)
{
    std::vector<uint8_t> bytes = benchsupport::LogBytes<_uPulseCode>(n, 0, Value);
    benchsupport::WriteFile("Save/decode.log", bytes);
    return bytes;
}

double NoLibrary(int, const char*)
{
    return -1.0;
}

void BM_OpenDialog(benchmark::State& state)
{
    const std::size_t n = RecordCount();
    WriteLog(n);
    CCodeLogDlg dlg;
    dlg.SetConverter(&NoLibrary);
    for (auto _ : state) {
        dlg.OnInitDialog();
        dlg.show();
        dlg.List()->repaint();
        benchmark::DoNotOptimize(dlg.Model().rowCount());
        state.PauseTiming();
        dlg.hide();  // drops the list, as closing does
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_OpenDialog)->Unit(benchmark::kMillisecond);

void BM_RowTexts(benchmark::State& state)
{
    const std::size_t n = RecordCount();
    const std::vector<uint8_t> bytes = WriteLog(n);
    for (auto _ : state) {
        std::vector<displays::code_log::RowTexts> rows;
        rows.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            rows.push_back(displays::code_log::BuildRowTexts(
                i, _uPulseCode::Read(bytes.data() + i * _uPulseCode::kSize), &NoLibrary));
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_RowTexts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchsupport::ScopedWorkFolder folder("code_log_bench");
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
