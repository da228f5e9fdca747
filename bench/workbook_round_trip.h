#pragma once
// The timed part of a benchmark's round trip through a curve-editor table's workbook (apart from
// workbook_import_step.h, which the window tests share and which needs no benchmark library).

#include "workbook_import_step.h"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace benchsupport {

// The timed loop of a round trip: fill() (what the table needs before each export), the table's
// export to the workbook the prompts name, and the import back. False, with the benchmark
// stopped, when an import did not give every row back.
template <typename Table, typename Fill>
bool TimeWorkbookRoundTrip(benchmark::State& state, Table& table, std::size_t rows, Fill fill)
{
    for (auto _ : state) {
        fill();
        table.OnExportExcel();
        if (!ImportGivesRows(table, rows)) {
            state.SkipWithError("the import did not give every row back");
            return false;
        }
    }
    return true;
}

}  // namespace benchsupport
