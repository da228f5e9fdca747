// The gamma table's workbooks: import and export of the sheet "井深伽马数据", the export of one
// row per 0.1 m of true vertical depth, and the time-depth export through "Save/timedepth.log".
#include "curves/exports/gamma_workbook.h"
#include "curves/tables/tessaly_list_view.h"
#include "curves/exports/workbook_export.h"
#include "platform/file_io.h"
#include "platform/prompts.h"
#include "shared/excel.h"
#include "curves/tables/typed_columns.h"
#include "shared/list_cell.h"
#include "shared/typed_cells.h"

#include <memory>

namespace tessaly {

namespace {

using platform::BoxButtons;
using platform::BoxIcon;

// Both gamma exports use this description, and the import asks for the same sheet name, so a
// change of the name affects all three.
WorkbookExport GammaSheetExport()
{
    return {curves::kGammaSheet, curves::GammaSheetColumns(), {}, BoxIcon::None};
}

}  // namespace

// A text's index in the result is its column number, and empty cells keep their place, so the row
// converters can address the fields by column.
std::vector<std::string> CTessalyListView::RowTexts(int row) const
{
    std::vector<std::string> texts;
    texts.reserve(curves::kGammaColumnCount);
    for (int column = 0; column < curves::kGammaColumnCount; ++column)
        texts.push_back(m_model->Utf8Text(row, column));
    return texts;
}

void CTessalyListView::OnImportExcel()
{
    // The converter captures nothing from the table; it turns the fields and number of one sheet
    // row into one table row.
    ImportWorkbook({curves::kGammaSheet, curves::kGammaColumnCount, kImportNoSheet, kImportTooFewColumns},
                   [](std::vector<std::string> fields, int row) { return curves::GammaImportRow(std::move(fields), row); });
}

void CTessalyListView::OnExportExcel()
{
    CommitOpenEdit();
    const std::optional<std::string> path = AskWorkbookPath(true);
    if (!path)
        return;
    // The callback returns a value for each row, so no row is left out; the optional is there for
    // exports that do leave rows out.
    const bool written = ExportWorkbook(*path, GammaSheetExport(), RowCount(), [this](int row) {
        return std::optional(curves::GammaExportRow(RowTexts(row)));
    });
    if (written)
        platform::MessageBox(kExportDone, kExportCaption, BoxButtons::Ok, BoxIcon::Information);
}

void CTessalyListView::OnExportTvdInterpolation()
{
    CommitOpenEdit();
    if (!TypedCellsRead(*m_model, curves::kTvdExportColumns))
        return;
    const std::optional<std::string> path = AskWorkbookPath(true);
    if (!path)
        return;
    // This object carries state from one row to the next, so it must outlive the export and see
    // the rows in table order. Nothing is sorted here: the rows chosen depend on the order the
    // table has now.
    curves::TvdExportRows tvdRows;
    const bool written = ExportWorkbook(*path, GammaSheetExport(), RowCount(),
                                        [this, &tvdRows](int row) { return tvdRows.Next(RowTexts(row)); });
    if (written)
        platform::MessageBox(kExportDone, kExportTvdCaption, BoxButtons::Ok, BoxIcon::Information);
}

void CTessalyListView::OnExportTimeDepth()
{
    CommitOpenEdit();
    if (!TypedCellsRead(*m_model, curves::kTimeDepthColumns))
        return;
    std::vector<curves::TimeDepthRecord> records;
    records.reserve(static_cast<std::size_t>(RowCount()));
    // Rows with an empty depth or time are not skipped, so the log gets one record per table row.
    for (int row = 0; row < RowCount(); ++row)
        records.push_back(curves::TimeDepthRecordOf(m_model->Utf8Text(row, curves::kColMd),
                                                    m_model->Utf8Text(row, curves::kColTime)));
    // The log is rewritten whole before the dialog and stays when it is cancelled.
    const std::vector<uint8_t> log = curves::TimeDepthLogBytes(records);
    std::string error;
    // If the log cannot be written, the command stops before asking for a path, so no workbook is
    // made without its log.
    if (!platform::AtomicWriteFile(curves::kTimeDepthLogPath, log, &error)) {
        platform::MessageBox(error, {}, BoxButtons::Ok, BoxIcon::Error);
        return;
    }
    const std::optional<std::string> path = AskWorkbookPath(true);
    if (!path)
        return;
    // The sheet shows the records as the log holds them.
    const std::vector<curves::TimeDepthRecord> logged = curves::ReadTimeDepthLog(log);
    const WorkbookExport book{curves::kTimeDepthSheet, curves::TimeDepthSheetColumns(), "Error", BoxIcon::Error};
    // The row count is that of the records decoded from the log's bytes in memory, not the
    // table's. The callback holds them by reference, which is enough because they live until the
    // function ends.
    const bool written = ExportWorkbook(*path, book, static_cast<int>(logged.size()), [&logged](int row) {
        return std::optional(curves::TimeDepthSheetRow(row, logged[static_cast<std::size_t>(row)]));
    });
    // This reports the workbook alone; the log written above remains even if the workbook fails.
    if (written)
        platform::MessageBox(kExportDone, kExportTimeDepthCaption, BoxButtons::Ok, BoxIcon::Information);
}

}  // namespace tessaly
