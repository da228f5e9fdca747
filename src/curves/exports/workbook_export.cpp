/*
 * Asks for a workbook and builds table rows from one of its sheets, with the caller's makeRow
 * shaping each row. Rows gather in a local vector and are returned only after a complete read, so
 * a failure halfway gives the caller nothing. A cancelled dialog ends silently.
 */
#include "curves/exports/workbook_export.h"

#include "shared/excel.h"

#include <algorithm>
#include <new>

namespace tessaly {

std::optional<std::vector<std::vector<std::string>>> ImportWorkbookRows(const WorkbookImport& book,
                                                                        const WorkbookRowMaker& makeRow)
{
    const std::optional<std::string> path = AskWorkbookPath(false);
    if (!path)
        return std::nullopt;
    // The table's rows are made as the sheet streams past, and kept only when all of it read.
    std::vector<std::vector<std::string>> rows;
    platform::XlsxError error;
    SheetRowsRead read = SheetRowsRead::Unreadable;
    try {
        read = ReadSheetRows(
            *path, book.sheet, static_cast<std::size_t>(std::max(book.columns, 0)),
            [&](int32_t row, std::vector<std::string>& texts) {
                // The callback returns the bytes this row added: its own, plus any growth of the
                // outer vector. If the capacity goes from 4 to 8, four more slots are counted.
                const std::size_t capacity = rows.capacity();
                rows.push_back(makeRow(std::move(texts), row));
                return HeldBytesOfRow(rows.back()) + (rows.capacity() - capacity) * sizeof(rows.back());
            },
            &error);
    } catch (const std::bad_alloc&) {
        // Frees the rows first, since building the message needs memory too.
        rows = {};
        platform::MessageBox(WorkbookImportFailedText(*path, "内存不足：文件过大"));
        return std::nullopt;
    }
    if (read == SheetRowsRead::Unreadable) {
        platform::MessageBox(WorkbookImportFailedText(*path, error));
        return std::nullopt;
    }
    if (read != SheetRowsRead::Read) {
        platform::MessageBox(
            WorkbookImportFailedText(*path, read == SheetRowsRead::NoSheet ? book.noSheet : book.tooFewColumns));
        return std::nullopt;
    }
    return rows;
}

}  // namespace tessaly
