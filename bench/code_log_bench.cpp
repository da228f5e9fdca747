// The decode record dialog: opening it on a "Save/decode.log" of 100,000 records (no LWD codes)
// until the list is filled and painted once, and the texts of those records alone. Runs in a
// private folder; PELORIN_BENCH_SMOKE=1 shrinks the file to 1,000 records.

#include "displays/code_log_dlg.h"
#include "displays/code_log_texts.h"

#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::size_t RecordCount()
{
    const char* smoke = std::getenv("PELORIN_BENCH_SMOKE");
    return smoke && std::string(smoke) == "1" ? 1000 : 100000;
}

// Codes 16 to 54 in turn (no LWD code), every tenth a survey value, one a second.
_uPulseCode Value(std::size_t i)
{
    _uPulseCode r;
    r.code = static_cast<uint8_t>(16 + i % 39);
    r.value = static_cast<float>(i % 3600) / 10.0f;
    r.resolution = 0.1f;
    r.flags = i % 10 == 0 ? 1 : 0;
    r.time = {45052.0 + static_cast<double>(i) / 86400.0, platform::OleDateTime::Valid};
    return r;
}

std::vector<uint8_t> WriteLog(std::size_t n)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(n * _uPulseCode::kSize);
    for (std::size_t i = 0; i < n; ++i) {
        const auto record = Value(i).Bytes();
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    fs::create_directories("Save");
    std::ofstream("Save/decode.log", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path dir = fs::temp_directory_path() / ("code_log_bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    int code = 0;
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            code = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
    }
    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(dir, ec);
    return code;
}
