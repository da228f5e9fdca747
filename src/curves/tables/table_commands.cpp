/*
 * Sorts table rows by depth and applies a depth shift, with an optional scaling of one column, to
 * selected rows. Both work on a CCellTableModel through column numbers, so they depend on no
 * particular table. CorrectSelectedRows is the interactive way in: it checks the cells, asks the
 * dialog and leaves the change to CorrectRows.
 */
#include "curves/tables/table_commands.h"

#include "curves/tables/depth_modify_dlg.h"
#include "curves/tables/typed_columns.h"
#include "platform/prompts.h"
#include "platform/qt_text.h"
#include "shared/typed_cells.h"

#include <optional>

namespace tessaly {

void SortRowsByDepth(CCellTableModel& model, int depthColumn)
{
    const int rows = model.RowCount();
    // Rows already in order (a log's load orders them so) are left alone without holding anything.
    if (curves::InDepthOrder(rows, [&model, depthColumn](int row) { return model.Number(row, depthColumn); }))
        return;
    // The depths are copied out first, so the order is worked out from a fixed list before Reorder
    // moves any row.
    std::vector<float> depths(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
        depths[static_cast<std::size_t>(row)] = model.Number(row, depthColumn);
    model.Reorder(curves::DepthOrder(depths));
}

bool CorrectRows(CCellTableModel& model, const std::vector<int>& rows, const curves::Correction& correction,
                 bool scales)
{
    struct Change {
        int row;
        curves::CorrectedRow cells;
    };
    // Results wait here until every row has passed. A row listed twice is worked out twice from
    // its old cells, so it is still corrected once.
    std::vector<Change> changes;
    changes.reserve(rows.size());
    for (int row : rows) {
        const float value = scales ? model.Number(row, correction.menuColumn) : 0.0f;
        std::optional<curves::CorrectedRow> cells =
            curves::CorrectRow(model.Number(row, curves::kColMd), value, correction, scales);
        if (!cells)
            return false;
        changes.push_back({row, std::move(*cells)});
    }
    for (const Change& change : changes) {
        model.SetText(change.row, curves::kColMd, platform::QtText(change.cells.depth));
        // Written after the depth: if the menu column is the MD column itself, this text replaces
        // the one just set.
        if (change.cells.value)
            model.SetText(change.row, correction.menuColumn, platform::QtText(*change.cells.value));
    }
    return true;
}

void CorrectSelectedRows(CDepthModifyDlg& dialog, CCellTableModel& model, const std::vector<int>& rows, int menuColumn,
                         bool (*scales)(int column))
{
    // Needed before the dialog opens, because it decides which columns the check has to cover.
    const bool scaled = scales(menuColumn);
    if (!TypedCellsRead(model, curves::CorrectedColumns(menuColumn, scaled), rows))
        return;
    std::optional<curves::Correction> correction = dialog.Ask();
    if (!correction)
        return;
    // The dialog does not know which column the menu was opened on, so it is filled in here before
    // CorrectRows reads it.
    correction->menuColumn = menuColumn;
    if (!CorrectRows(model, rows, *correction, scaled))
        platform::MessageBox("修正结果超出范围", {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
}

}  // namespace tessaly
