// The resistivity table's workbooks: sheet "LWD" with the table's columns, the shown ones on
// export, all 60 read back on import.
#include "curves/gamma_workbook.h"
#include "curves/res_curve_list_view.h"
#include "curves/workbook_export.h"
#include "platform/prompts.h"
#include "shared/excel.h"
#include "shared/list_cell.h"

#include <memory>

namespace tessaly {

namespace {

using platform::BoxButtons;
using platform::BoxIcon;

}  // namespace

void CResCurveListView::OnImportExcel()
{
    CommitOpenEdit();
    const std::optional<std::string> path = AskWorkbookPath(false);
    if (!path)
        return;
    CExcel excel;
    if (!excel.Open(*path)) {
        platform::MessageBox(kImportOpenFailed);
        return;
    }
    const std::string sheet = kSheet;
    // The row count is asked first because a negative one means the sheet is absent; the columns
    // are only counted on a sheet that exists. A null refusal lets the import go on.
    const char* refusal = excel.GetRowCount(sheet) < 0                        ? kImportNoSheet
                          : excel.GetColumnCount(sheet) < kColumnCount ? kImportTooFewColumns
                                                                          : nullptr;
    if (refusal) {
        // The workbook is closed before the box waits for the user.
        excel.Close();
        platform::MessageBox(refusal, kImportCaption, BoxButtons::Ok, BoxIcon::Warning);
        return;
    }
    // The whole sheet first; the table changes only once it has been read.
    auto rows = std::make_shared<std::vector<std::vector<std::string>>>();
    std::vector<std::string> fields;
    // Sheet row 0 is left out: with 5 rows the count is 4 and rows 1 to 4 are read. A sheet of 0
    // rows gives -1, which the reserve must not see as a huge unsigned size.
    const int count = excel.GetRowCount(sheet) - 1;
    rows->reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int f = 0; f < count; ++f) {
        fields.clear();
        // The first row that cannot be read or is too short ends the reading; the rows before it
        // are still loaded.
        if (!excel.ReadRow(sheet, fields, f + 1) || fields.size() < static_cast<std::size_t>(kColumnCount))
            break;
        rows->push_back(curves::SheetImportRow(fields, f, kColumnCount, kColLastChannel));
    }
    excel.Close();

    // The open edit belongs to rows about to be replaced, so it is dropped, not written.
    if (m_editor->isVisible())
        m_editor->Discard();
    // The callable shares ownership of the texts, so they live as long as the model holds it. The
    // model's column indexes each row directly.
    m_model->Load(rows->size(), [rows](std::size_t source, int column) {
        return (*rows)[source][static_cast<std::size_t>(column)];
    });
    platform::MessageBox(kImportDone, kImportCaption, BoxButtons::Ok, BoxIcon::Information);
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
        // Both lists grow together: entry i of the headings names the column whose text is entry i
        // of each exported row.
        columns.push_back(column);
        book.columns.push_back(m_model->Columns()[static_cast<std::size_t>(column)].heading + std::string(" Number"));
    }
    // Taken before the two text columns are added, so it marks where the numbers end. With 10
    // shown columns it is 10, and entries 10 and 11 are texts.
    const std::size_t numberColumns = columns.size();
    columns.push_back(kColState);
    columns.push_back(kColTime);
    book.columns.push_back("状态 Text");
    book.columns.push_back("时间 Text");

    std::vector<std::string> texts;
    const bool written = ExportWorkbook(*path, book, RowCount(), [&](int row) {
        texts.clear();
        for (int column : columns)
            texts.push_back(m_model->Text(row, column).toStdString());
        return std::optional(curves::SheetExportRow(texts, numberColumns));
    });
    if (written)
        platform::MessageBox(kExportDone, kExportCaption, BoxButtons::Ok, BoxIcon::Information);
}

}  // namespace tessaly
