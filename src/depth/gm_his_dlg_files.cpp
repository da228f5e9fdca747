// The history table's workbook export and import and its print.

#include "depth/gm_his_dlg.h"

#include "core/frame/main_frame.h"
#include "depth/print_set_dlg.h"
#include "displays/gamma_print_layout.h"
#include "platform/prompts.h"
#include "platform/qt_text.h"
#include "platform/text.h"
#include "shared/edit_list_ctrl.h"
#include "shared/excel.h"
#include "shared/message_ids.h"

#include <QPointer>

#include <any>

namespace {

// Each entry is a column name followed by its type, in the order of the cells ExportRowTexts()
// returns. Too few entries would leave null pointers at the end, which OnExport() cannot turn into
// strings.
constexpr const char* kColumnDefinitions[depth::kGammaHistoryColumns] = {
    "序号 Number", "测深 Number", "垂深 Number", "伽马 Number", "上伽马 Number", "下伽马 Number", "状态 Text", "时间 Text",
};

platform::FileDialogRequest WorkbookDialog(bool save)
{
    return platform::FileDialogFor(save, std::string(kExcelFileFilter), std::string(kExcelDefaultExtension));
}

void ApplicationBox(const char* text)
{
    platform::MessageBox(text, CMainFrame::kTitle);
}

}  // namespace

void CGmHisDlg::OnExport()
{
    const std::optional<std::string> path = platform::FileDialog(WorkbookDialog(true));
    if (!path)
        return;
    // The chosen file is replaced only when the new workbook has been written whole.
    CExcel excel;
    excel.OpenEmpty(*path);
    const std::string sheet = depth::kGammaHistorySheet;
    bool written = excel.CreateTable(sheet, std::vector<std::string>(std::begin(kColumnDefinitions), std::end(kColumnDefinitions)));
    // The first failure ends the loop, and a failed CreateTable() skips it altogether. An empty
    // table still gives a workbook with its header.
    for (int r = 0; written && r < m_table->GetItemCount(); ++r)
        written = excel.InsertRow(sheet, depth::ExportRowTexts(RowTexts(r)));
    if (!written) {
        ApplicationBox(kWriteFailedText);
        excel.Discard();
        return;
    }
    // Closing can fail as well, so success is reported only after it.
    if (!excel.Close()) {
        ApplicationBox(kWriteFailedText);
        return;
    }
    ApplicationBox(kSavedText);
}

void CGmHisDlg::OnImport()
{
    const std::optional<std::string> path = platform::FileDialog(WorkbookDialog(false));
    if (!path)
        return;
    CExcel excel;
    if (!excel.Open(*path)) {
        ApplicationBox(kImportOpenFailedText);
        return;
    }
    const std::string sheet = depth::kGammaHistorySheet;
    std::vector<depth::HistoryRow> rows;
    // The count includes one row that is not data: 11 rows give n = 10 and reads of rows 1 to 10.
    // A count of 0 gives -1, the loop does not run, and the table ends up empty.
    const int n = excel.GetRowCount(sheet) - 1;
    for (int r = 0; r < n; ++r) {
        std::vector<std::string> values;
        // A failed read ends the import, but the rows read before it are still loaded.
        if (!excel.ReadRow(sheet, values, r + 1))
            break;
        depth::HistoryRow row;
        for (std::size_t c = 0; c < row.size() && c < values.size(); ++c)
            row[c] = values[c];
        // Rows are renumbered from 1, whatever number the workbook holds.
        row[depth::kHistoryNumberColumn] = std::to_string(r + 1);
        rows.push_back(std::move(row));
    }
    excel.Close();
    // The old rows go only once reading is over, so cancelling or a failed open leaves the table
    // untouched.
    m_table->DeleteAllItems();
    for (const depth::HistoryRow& row : rows)
        AppendRow(row);
}

void CGmHisDlg::OnPrint()
{
    CPrintSetDlg settings(this);
    if (settings.exec() != QDialog::Accepted)
        return;
    const int depthColumn = PrintHeaderSettings.depthKind == 1 ? depth::kHistoryTvdColumn : depth::kHistoryMdColumn;
    g_printPoints.clear();
    g_printPoints.reserve(static_cast<std::size_t>(m_table->GetItemCount()));
    for (int r = 0; r < m_table->GetItemCount(); ++r) {
        const QString depthText = m_table->GetItemText(r, depthColumn);
        // The first row without a depth ends the list: if row 3 is empty, rows 0 to 2 are printed
        // and later ones are not.
        if (depthText.isEmpty())
            break;
        GammaPlotPoint point;
        point.total = static_cast<float>(
            platform::ParseDoubleLax(m_table->GetItemText(r, depth::kHistoryGammaColumn).toStdU16String()));
        point.depth = static_cast<float>(platform::ParseDoubleLax(depthText.toStdU16String()));
        g_printPoints.push_back(point);
    }
    hide();
    m_frame.activateWindow();
    m_frame.setFocus();
    // The message carries a QPointer, so its receiver can tell whether this hidden dialog still
    // exists.
    m_frame.Target().PostMessage(messages::WM_PRINT_PREVIEW_REQUEST, 0, 0, std::any(QPointer<QWidget>(this)));
}
