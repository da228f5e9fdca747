#include "curves/exports/workbook_export.h"

#include "shared/excel.h"

#include <algorithm>

namespace tessaly {

std::optional<std::vector<std::vector<std::string>>> ImportWorkbookRows(const WorkbookImport& book,
                                                                        const WorkbookRowMaker& makeRow)
{
    const std::optional<std::string> path = AskWorkbookPath(false);
    if (!path)
        return std::nullopt;
    CExcel excel;
    if (!excel.Open(*path)) {
        platform::MessageBox(book.openFailed);
        return std::nullopt;
    }
    const std::string* refusal = excel.GetRowCount(book.sheet) < 0                 ? &book.noSheet
                                 : excel.GetColumnCount(book.sheet) < book.columns ? &book.tooFewColumns
                                                                                   : nullptr;
    if (refusal) {
        excel.Close();
        platform::MessageBox(*refusal, book.caption, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return std::nullopt;
    }
    std::vector<std::vector<std::string>> rows;
    const int count = excel.GetRowCount(book.sheet) - 1;
    rows.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int f = 0; f < count; ++f) {
        std::vector<std::string> fields;
        fields.reserve(static_cast<std::size_t>(book.columns));
        if (!excel.ReadRow(book.sheet, fields, f + 1) || fields.size() < static_cast<std::size_t>(book.columns))
            break;
        rows.push_back(makeRow(std::move(fields), f));
    }
    excel.Close();
    return rows;
}

}  // namespace tessaly
