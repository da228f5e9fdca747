/*
 * Runs the number check for the two kinds of table and reports the first offending cell in a
 * warning box. For a list control the cell texts are fetched here and passed to FirstUntypedCell;
 * a record model does its own search. Both ways end in the ShowUntypedCell overload that takes
 * plain values, so the wording is the same.
 */
#include "shared/typed_cells.h"

#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/cell_table_model.h"
#include "shared/edit_list_ctrl.h"

#include <algorithm>

bool TypedCellsRead(const CEditListCtrl& table, std::span<const TypedColumn> columns)
{
    return TypedCellsRead(table, columns, static_cast<std::size_t>(table.GetItemCount()));
}

bool TypedCellsRead(const CEditListCtrl& table, std::span<const TypedColumn> columns, std::size_t rows)
{
    // Clamped so that a caller's larger count never asks for a row the table lacks.
    rows = std::min(rows, static_cast<std::size_t>(table.GetItemCount()));
    const std::optional<TypedCell> cell =
        FirstUntypedCell(rows, columns, [&table](std::size_t row, int column) {
            return table.GetItemText(static_cast<int>(row), column).toStdU16String();
        });
    if (!cell)
        return true;
    ShowUntypedCell(table, *cell);
    return false;
}

namespace {

// True without a cell; otherwise the box naming it and false.
bool NoUntypedCell(const CCellTableModel& model, const std::optional<TypedCell>& cell)
{
    if (!cell)
        return true;
    const int row = static_cast<int>(cell->row);
    // The box shows the number in column 0, so after sorting or filtering it still matches what
    // the user sees; without a strict integer there, the row index from 0 stands in.
    const std::optional<int> shown = platform::ParseIntStrict(model.Utf8Text(row, 0));
    // A negative column becomes a huge value here, fails the bound below and gives an empty
    // heading.
    const auto column = static_cast<std::size_t>(cell->column.column);
    ShowUntypedCell(shown.value_or(row), column < model.Columns().size() ? model.Columns()[column].heading : "",
                    cell->column.range);
    return false;
}

}  // namespace

bool TypedCellsRead(const CCellTableModel& model, std::span<const TypedColumn> columns)
{
    return NoUntypedCell(model, model.FirstUntypedCell(columns));
}

bool TypedCellsRead(const CCellTableModel& model, std::span<const TypedColumn> columns, std::span<const int> rows)
{
    return NoUntypedCell(model, model.FirstUntypedCell(columns, rows));
}

void ShowUntypedCell(const CEditListCtrl& table, const TypedCell& cell)
{
    const int row = static_cast<int>(cell.row);
    // Column 0 numbers the rows; should it hold anything else, the row's place counted from 0.
    const std::optional<int> shown = platform::ParseIntStrict(table.GetItemText(row, 0).toStdU16String());
    // A column without a header item yields null, hence the test before its text is read.
    const QTableWidgetItem* header = table.horizontalHeaderItem(cell.column.column);
    ShowUntypedCell(shown.value_or(row), header ? header->text().toStdString() : std::string(), cell.column.range);
}

void ShowUntypedCell(int shownRow, const std::string& heading, NumberRange range)
{
    platform::MessageBox(CellNotANumberText(shownRow, heading, range), {}, platform::BoxButtons::Ok,
                         platform::BoxIcon::Warning);
}
