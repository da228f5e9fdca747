// The history table's workbook export and import and its print.

#include "depth/gamma_probe/gamma_history_dlg.h"

#include "core/frame/main_frame.h"
#include "depth/gamma_probe/print_set_dlg.h"
#include "platform/prompts.h"
#include "platform/qt_text.h"
#include "platform/text.h"
#include "shared/edit_list_ctrl.h"
#include "shared/excel.h"
#include "shared/message_ids.h"
#include "shared/typed_cells.h"
#include "shared/utilities.h"

#include <QPointer>

#include <any>

namespace {

void ApplicationBox(const std::string& text)
{
    platform::MessageBox(text, CMainFrame::kTitle);
}

}  // namespace

// Exports what the table shows, row by row, so computed TVDs and imported rows are included
// whatever the record lists hold. A cancelled file choice ends it without a message.
void CGmHisDlg::OnExport()
{
    const std::optional<std::string> path = AskWorkbookPath(true);
    if (!path)
        return;
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < m_table->GetItemCount(); ++r)
        rows.push_back(depth::ExportRowTexts(RowTexts(r)));
    const std::vector<std::string> columns(depth::kGammaHistoryColumnDefinitions.begin(),
                                           depth::kGammaHistoryColumnDefinitions.end());
    // The chosen file is replaced only when the new workbook has been written whole.
    std::string error;
    // The write is the condition, so it has finished and filled in the error before either text is
    // built.
    ApplicationBox(WriteSheetWorkbook(*path, depth::kGammaHistorySheet, columns, rows, &error)
                       ? std::string(kSavedText)
                       : WorkbookWriteFailedText(error));
}

void CGmHisDlg::OnImport()
{
    const std::optional<std::string> path = AskWorkbookPath(false);
    if (!path)
        return;
    CExcel excel;
    if (!excel.Open(*path)) {
        ApplicationBox(WorkbookImportFailedText(*path, excel.OpenError()));
        return;
    }
    const std::string sheet = depth::kGammaHistorySheet;
    // One row is the heading: 4 rows in the sheet mean 3 records, and a heading alone gives 0,
    // which is a valid empty history. A count of 0 gives -1 and is refused below.
    const int n = excel.GetRowCount(sheet) - 1;
    if (n < 0) {
        // A workbook without the history's sheet is not a history of no rows: the table stays.
        excel.Discard();
        ApplicationBox(WorkbookImportFailedText(*path, WorkbookNoSheetReason(sheet)));
        return;
    }
    std::vector<depth::HistoryRow> rows;
    for (int r = 0; r < n; ++r) {
        std::vector<std::string> values;
        if (!excel.ReadRow(sheet, values, r + 1))
            break;
        depth::HistoryRow row;
        // Both bounds are needed: a short sheet row leaves its last cells empty, and values beyond
        // the table's columns are dropped.
        for (std::size_t c = 0; c < row.size() && c < values.size(); ++c)
            row[c] = values[c];
        // The number is set from the row's position, replacing whatever the workbook held there.
        row[depth::kHistoryNumberColumn] = std::to_string(r + 1);
        rows.push_back(std::move(row));
    }
    excel.Close();
    // The table is cleared only once the rows are in memory, so the error returns above leave it
    // intact. The record lists are not changed, so a later merge still uses the records read from
    // the probe and the log.
    m_table->DeleteAllItems();
    for (const depth::HistoryRow& row : rows)
        AppendRow(row);
}

void CGmHisDlg::OnPrint()
{
    CPrintSetDlg settings(m_frame, this);
    if (settings.exec() != QDialog::Accepted)
        return;
    ProgramVariables& variables = m_frame.Variables();
    // Read after the settings dialog has been accepted, so the choice just made applies. The
    // chosen column supplies both the range of rows and the plotted depths.
    const int depthColumn =
        variables.PrintHeaderSettings.depthKind == 1 ? depth::kHistoryTvdColumn : depth::kHistoryMdColumn;
    // The rows up to the first without a depth: their depths, and their gammas where there are
    // any (a row from the depth log alone has none and plots 0).
    int rows = 0;
    // If rows 0 to 39 have a depth and row 40 has none, 40 rows are printed, even if later rows
    // have depths again.
    while (rows < m_table->GetItemCount() && !m_table->GetItemText(rows, depthColumn).isEmpty())
        ++rows;
    const TypedColumn read[] = {{depthColumn, kLengthRange}, {depth::kHistoryGammaColumn, kReadingRange, true}};
    // The cells are checked before the shared point list is cleared, so a bad cell leaves the
    // previous print's points in place.
    if (!TypedCellsRead(*m_table, read, static_cast<std::size_t>(rows)))
        return;
    std::vector<GammaPlotPoint>& points = variables.printPoints;
    points.clear();
    points.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        GammaPlotPoint point;
        point.total = CellFloat(m_table->GetItemText(r, depth::kHistoryGammaColumn).toStdU16String());
        point.depth = CellFloat(m_table->GetItemText(r, depthColumn).toStdU16String());
        points.push_back(point);
    }
    hide();
    m_frame.activateWindow();
    m_frame.setFocus();
    // The points travel through the frame's variables, so they must be complete before this
    // message is posted. The QPointer lets the receiver see whether this window still exists.
    m_frame.Target().PostMessage(messages::WM_PRINT_PREVIEW_REQUEST, 0, 0, QPointer<QWidget>(this));
}
