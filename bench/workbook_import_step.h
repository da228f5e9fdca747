#pragma once
// One measured workbook import of a curve-editor table: the table is emptied first, so the row
// count after it counts only the rows the import itself brought back. A failed import (no
// workbook, a refused sheet) leaves the table empty and the check false.

#include <cstddef>

namespace benchsupport {

template <typename Table>
bool ImportGivesRows(Table& table, std::size_t expectedRows)
{
    table.Model().Clear();
    table.OnImportExcel();
    return static_cast<std::size_t>(table.RowCount()) == expectedRows;
}

}  // namespace benchsupport
