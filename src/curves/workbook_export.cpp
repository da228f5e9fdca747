#include "curves/workbook_export.h"

#include "shared/excel.h"

namespace tessaly {

bool ExportWorkbook(const std::string& path, const WorkbookExport& book, int rows, const WorkbookRowSource& rowAt)
{
    CExcel excel;
    excel.OpenEmpty(path);
    // A sheet that cannot be made is reported by the workbook itself; its rows then fail.
    excel.CreateTable(book.sheet, book.columns);
    for (int row = 0; row < rows; ++row) {
        const std::optional<std::vector<std::string>> values = rowAt(row);
        if (!values)
            continue;
        if (!excel.InsertRow(book.sheet, *values)) {
            platform::MessageBox(kWorkbookWriteFailed, book.failureCaption, platform::BoxButtons::Ok, book.failureIcon);
            excel.Discard();
            return false;
        }
    }
    if (!excel.Close()) {
        platform::MessageBox(kWorkbookWriteFailed, book.failureCaption, platform::BoxButtons::Ok, book.failureIcon);
        return false;
    }
    return true;
}

}  // namespace tessaly
