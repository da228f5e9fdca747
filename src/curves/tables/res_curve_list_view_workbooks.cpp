// The resistivity table's workbooks: sheet "LWD" with the table's columns, the shown ones on
// export, all 60 read back on import.
#include "curves/exports/gamma_workbook.h"
#include "curves/tables/res_curve_list_view.h"
#include "curves/exports/workbook_export.h"
#include "platform/prompts.h"

namespace tessaly {

namespace {

using platform::BoxButtons;
using platform::BoxIcon;

// The import's limits take the widest table's sheet at full height.
static_assert(CResCurveListView::kColumnCount <= static_cast<int>(kWidestTableSheetColumns));

}  // namespace

void CResCurveListView::OnImportExcel()
{
    ImportWorkbook({kSheet, kColumnCount, kImportNoSheet, kImportTooFewColumns},
                   [](std::vector<std::string> fields, int row) {
                       return curves::SheetImportRow(std::move(fields), row, kColumnCount, kColLastChannel);
                   });
}

void CResCurveListView::OnExportExcel()
{
    CommitOpenEdit();
    const std::optional<std::string> path = AskWorkbookPath(true);
    if (!path)
        return;
    // Columns 0 to 57 when shown (numbers), then the state and the time (texts).
    std::vector<int> columns;
    WorkbookExport book{kSheet, {}, {}, BoxIcon::None};
    for (int column = 0; column <= kColLastChannel; ++column) {
        if (!ColumnShown(column))
            continue;
        columns.push_back(column);
        book.columns.push_back(m_model->Columns()[static_cast<std::size_t>(column)].heading + std::string(" Number"));
    }
    const std::size_t numberColumns = columns.size();
    columns.push_back(kColState);
    columns.push_back(kColTime);
    book.columns.push_back("状态 Text");
    book.columns.push_back("时间 Text");

    std::vector<std::string> texts;
    const bool written = ExportWorkbook(*path, book, RowCount(), [&](int row) {
        texts.clear();
        for (int column : columns)
            texts.push_back(m_model->Utf8Text(row, column));
        return std::optional(curves::SheetExportRow(std::move(texts), numberColumns));
    });
    if (written)
        platform::MessageBox(kExportDone, kExportCaption, BoxButtons::Ok, BoxIcon::Information);
}

}  // namespace tessaly
