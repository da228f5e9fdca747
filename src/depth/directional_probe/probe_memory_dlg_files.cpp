// The survey table's file "Save/IncProbe.log" and its workbook export.

#include "depth/directional_probe/probe_memory_dlg.h"

#include "platform/prompts.h"
#include "shared/excel.h"

#include <QTableWidget>

namespace {

void FileErrorBox(const std::string& error)
{
    platform::MessageBox(error, {}, platform::BoxButtons::Ok, platform::BoxIcon::Error);
}

}  // namespace

void CHisDataDlg::OnSaveLog()
{
    // An empty table returns before the file is touched, so a log saved earlier stays as it is.
    if (m_table->rowCount() == 0) {
        platform::MessageBox(kEmptyTableText);
        return;
    }
    std::vector<depth::ProbeMemoryCells> rows(static_cast<std::size_t>(m_table->rowCount()));
    for (int r = 0; r < m_table->rowCount(); ++r)
        for (int c = 0; c < depth::kProbeMemoryColumns; ++c) {
            // The cells are saved as the UTF-16 text Qt holds, unlike RowTexts, which converts to
            // UTF-8 for the export. A cell without an item is saved as empty text.
            const QTableWidgetItem* item = m_table->item(r, c);
            rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                item ? item->text().toStdU16String() : std::u16string();
        }
    std::string error;
    if (!depth::SaveProbeMemoryTable(depth::kProbeMemoryPath, rows, &error)) {
        FileErrorBox(error);
        return;
    }
    platform::MessageBox(kSavedText);
}

// Replaces the table with the rows of the log and reports how the read went. A damaged file with
// 12 whole rows shows those 12 and then its error; an undamaged file without rows empties the
// table and still counts as loaded.
void CHisDataDlg::OnLoadLog()
{
    const depth::ProbeMemoryFile file = depth::LoadProbeMemoryTable(depth::kProbeMemoryPath);
    switch (file.status) {
    case depth::ProbeMemoryLoad::NoFile:
        platform::MessageBox(kNoFileText);
        return;
    case depth::ProbeMemoryLoad::Unreadable:
        FileErrorBox(file.read.error);
        return;
    case depth::ProbeMemoryLoad::Read:
    case depth::ProbeMemoryLoad::Damaged:
        break;
    }
    // A file without one whole row leaves the table as it is: rows read from the probe and not
    // yet saved stay. Otherwise the rows read whole are shown, also from a damaged file.
    if (file.read.rows.empty() && file.status == depth::ProbeMemoryLoad::Damaged) {
        FileErrorBox(file.read.error + "\n" + kTableKeptText);
        return;
    }
    // The table is cleared only after the early returns above, so a missing or unreadable file
    // costs no rows. Inserting at the current row count then keeps the order of the file.
    m_table->setRowCount(0);
    for (const depth::ProbeMemoryCells& cells : file.read.rows) {
        const int r = InsertRow(m_table->rowCount());
        for (int c = 0; c < depth::kProbeMemoryColumns; ++c)
            m_table->item(r, c)->setText(QString::fromStdU16String(cells[static_cast<std::size_t>(c)]));
    }
    if (file.status == depth::ProbeMemoryLoad::Damaged) {
        FileErrorBox(file.read.error);
        return;
    }
    platform::MessageBox(kLoadedText);
}

void CHisDataDlg::OnExportExcel()
{
    const std::optional<std::string> path = AskWorkbookPath(true);
    // No path means there is nothing to write to, so the export ends without a message.
    if (!path)
        return;
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<std::size_t>(m_table->rowCount()));
    // Each row goes through its displayed texts, so the workbook holds the precision shown in the
    // table, not that of the computed values. An empty table is not refused: it passes the column
    // definitions and no rows.
    for (int r = 0; r < m_table->rowCount(); ++r)
        rows.push_back(depth::ProbeExportRow(RowTexts(r)));
    const std::vector<std::string> columns(depth::kProbeExportColumnDefinitions.begin(),
                                           depth::kProbeExportColumnDefinitions.end());
    // The chosen file is replaced only when the new workbook has been written whole.
    std::string error;
    if (WriteSheetWorkbook(*path, depth::kProbeMemorySheet, columns, rows, &error))
        platform::MessageBox(kExportedText, kExportCaption, platform::BoxButtons::Ok, platform::BoxIcon::Information);
    else
        platform::MessageBox(WorkbookWriteFailedText(error), kExportCaption, platform::BoxButtons::Ok,
                             platform::BoxIcon::Error);
}
