#pragma once
// One measured workbook import of a curve-editor table: the table is emptied first, so the row
// count after it counts only the rows the import itself brought back. A failed import (no
// workbook, a refused sheet) leaves the table empty and the check false. And the check of a
// round trip through the table's workbook, cell by cell.

#include <cstddef>
#include <string>

namespace benchsupport {

template <typename Table>
bool ImportGivesRows(Table& table, std::size_t expectedRows)
{
    table.Model().Clear();
    table.OnImportExcel();
    return static_cast<std::size_t>(table.RowCount()) == expectedRows;
}

// The texts of columns 1 to columns - 1 of the imported table that differ from those of the
// table the workbook was exported from (filled again the same way, so no copy of its texts is
// held). The import shows a Number column's "0" or "0.0" as an empty cell, and numbers column 0
// anew. A table of another row count differs in every text.
template <typename Table>
std::size_t DifferingTexts(const Table& imported, const Table& exported, int columns, int lastNumberColumn)
{
    if (imported.RowCount() != exported.RowCount())
        return static_cast<std::size_t>(exported.RowCount()) * static_cast<std::size_t>(columns - 1);
    std::size_t differing = 0;
    for (int row = 0; row < exported.RowCount(); ++row)
        for (int column = 1; column < columns; ++column) {
            std::string want = exported.Model().Utf8Text(row, column);
            if (column <= lastNumberColumn && (want == "0" || want == "0.0"))
                want.clear();
            if (imported.Model().Utf8Text(row, column) != want)
                ++differing;
        }
    return differing;
}

}  // namespace benchsupport
