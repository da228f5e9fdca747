#pragma once
// The check a table command makes before it uses its cells: every cell it reads as a number must
// be one (see typed_number.h); otherwise one box names the first that is not and the command
// stops before it writes or changes anything.

#include "shared/typed_number.h"

#include <span>

class CCellTableModel;
class CEditListCtrl;

// True when every cell of the columns reads; otherwise the box (the row by the number column 0
// shows, the column by its heading) and false.
bool TypedCellsRead(const CEditListCtrl& table, std::span<const TypedColumn> columns);
// The same over the table's first `rows` rows only.
bool TypedCellsRead(const CEditListCtrl& table, std::span<const TypedColumn> columns, std::size_t rows);

// The same for a record table (the curve editor's gamma and resistivity tables).
bool TypedCellsRead(const CCellTableModel& model, std::span<const TypedColumn> columns);
// The same over the given rows of the record table only (a command on the selected rows).
bool TypedCellsRead(const CCellTableModel& model, std::span<const TypedColumn> columns, std::span<const int> rows);

// The box naming one cell of the table, as TypedCellsRead names it.
void ShowUntypedCell(const CEditListCtrl& table, const TypedCell& cell);
// The box naming one cell; shownRow as the table numbers it, heading as its header shows it.
void ShowUntypedCell(int shownRow, const std::string& heading, NumberRange range);
