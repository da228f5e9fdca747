// Workbook export and import as the record dialogs and the curve editor run them: an export of
// rows x 10 columns (Open, CreateTable, InsertRow per row, Close) and its import with the row
// count asked before every row. Counters: the inflated sheet XML and the process's peak memory.
#include "bench_support.h"
#include "shared/excel.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The same name creates, fills, counts and reads the sheet, so export and import must both use
// this constant.
const std::string kSheet = "井深伽马数据";
// Each heading is a column name, a space and a type word. MakeRows must put its ten cells in this
// order.
const std::vector<std::string> kColumns = {"序号 Number", "测深 Number", "垂深 Number", "伽马 Number",
                                           "上伽马 Number", "下伽马 Number", "左伽马 Number", "右伽马 Number",
                                           "状态 Text", "时间 Text"};

// A smoke run replaces every registered size with 100, so all three import sizes then do the same
// work.
int64_t Rows(const benchmark::State& state)
{
    return benchsupport::SmokeOr<int64_t>(100, state.range(0));
}

fs::path BenchFile(int64_t rows)
{
    return benchsupport::SharedTempDir() / ("rows-" + std::to_string(rows) + ".xlsx");
}

// Row 0 gives "1", "1000.00", "990.00", then "40.0" to "44.0". The gamma cells wrap at 100: for r
// = 14 they are 138.0, 139.0, 40.0, 41.0 and 42.0.
std::vector<std::vector<std::string>> MakeRows(int64_t count)
{
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    char text[64];
    for (int64_t r = 0; r < count; ++r) {
        std::vector<std::string> row;
        row.push_back(std::to_string(r + 1));
        std::snprintf(text, sizeof text, "%.2f", 1000.0 + 0.1 * static_cast<double>(r));
        row.push_back(text);
        std::snprintf(text, sizeof text, "%.2f", 990.0 + 0.1 * static_cast<double>(r));
        row.push_back(text);
        for (int g = 0; g < 5; ++g) {
            std::snprintf(text, sizeof text, "%.1f", 40.0 + static_cast<double>((r * 7 + g) % 100));
            row.push_back(text);
        }
        row.push_back(r % 3 ? "钻进" : "复测");
        std::snprintf(text, sizeof text, "2023-05-06 %02d:%02d:%02d", static_cast<int>(r / 3600 % 24),
                      static_cast<int>(r / 60 % 60), static_cast<int>(r % 60));
        row.push_back(text);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool Export(const fs::path& path, const std::vector<std::vector<std::string>>& rows)
{
    // Every export starts without the previous iteration's file, so CreateTable never meets a
    // sheet left by an earlier run. Removing a missing file is no error.
    fs::remove(path);
    CExcel excel;
    if (!excel.Open(path.string()) || !excel.CreateTable(kSheet, kColumns))
        return false;
    for (const auto& row : rows)
        if (!excel.InsertRow(kSheet, row))
            return false;
    return excel.Close();
}

// Called after the timed loop, so reading the archive costs no measured time. If the archive or
// its sheet entry cannot be read, only the size counter is left out.
void Report(benchmark::State& state, const fs::path& path)
{
    int code = 0;
    if (zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code)) {
        zip_stat_t st;
        if (zip_stat(zip, "xl/worksheets/sheet1.xml", 0, &st) == 0)
            state.counters["sheet_xml_MiB"] = static_cast<double>(st.size) / (1 << 20);
        zip_discard(zip);
    }
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB. It is the peak of the whole process and never falls, so a
    // later benchmark also carries the peaks of earlier ones and of the row data.
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_WorkbookExport(benchmark::State& state)
{
    const int64_t count = Rows(state);
    // Built before the loop, so only the workbook calls are timed.
    const auto rows = MakeRows(count);
    const fs::path path = BenchFile(count);
    for (auto _ : state) {
        if (!Export(path, rows)) {
            state.SkipWithError("export failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
    Report(state, path);
}

void BM_WorkbookImport(benchmark::State& state)
{
    const int64_t count = Rows(state);
    const fs::path path = BenchFile(count);
    if (!Export(path, MakeRows(count))) {
        state.SkipWithError("export failed");
        return;
    }
    std::vector<std::string> row;
    for (auto _ : state) {
        CExcel excel;
        if (!excel.Open(path.string())) {
            state.SkipWithError("open failed");
            break;
        }
        int64_t read = 0;
        // The row count is queried on every pass on purpose, as part of the measured cost. One row
        // is the heading: with 100 records the count is 101 and rows 1 to 100 are read.
        for (int f = 0; f < excel.GetRowCount(kSheet) - 1; ++f) {
            row.clear();
            if (excel.ReadRow(kSheet, row, f + 1))
                ++read;
        }
        excel.Close();
        if (read != count) {
            state.SkipWithError("rows missing");
            break;
        }
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
    Report(state, path);
    fs::remove(path);
}

BENCHMARK(BM_WorkbookExport)->Arg(10000)->Unit(benchmark::kMillisecond);
// Three sizes let the library fit time against N; a poor linear fit points to a per-row cost that
// grows with the sheet.
BENCHMARK(BM_WorkbookImport)->Arg(1000)->Arg(3000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
