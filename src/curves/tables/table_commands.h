#pragma once
// Row commands that both tables of the curve editor run on their cell texts the same way.

#include "shared/cell_table_model.h"
#include "curves/tables/gamma_table_logic.h"

#include <vector>

namespace tessaly {

class CDepthModifyDlg;

// Reorders the rows ascending by the number of `depthColumn`; rows of equal depth keep their order.
void SortRowsByDepth(CCellTableModel& model, int depthColumn);

// The depth shift of `rows` and, when `scales`, the scaling of the menu column. Every row is
// worked out before any cell changes: when one result is out of range nothing changes and the
// result is false.
bool CorrectRows(CCellTableModel& model, const std::vector<int>& rows, const curves::Correction& correction,
                 bool scales);

// "数据修正": first the check of the cells it reads (TypedCellsRead over the rows), then the dialog
// from offset 0 and factor 1; on OK the selected rows are corrected, the factor applying when
// scales(menuColumn). A result out of range refuses the whole correction with "修正结果超出范围".
void CorrectSelectedRows(CDepthModifyDlg& dialog, CCellTableModel& model, const std::vector<int>& rows, int menuColumn,
                         bool (*scales)(int column));

}  // namespace tessaly
