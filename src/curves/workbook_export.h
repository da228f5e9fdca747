#pragma once
// Writing a table's rows into a new workbook, for the exports of the curve editor's tables, and
// reading a sheet whole for their imports.

#include "platform/prompts.h"
#include "shared/excel.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaly {

inline constexpr char kWorkbookWriteFailed[] = "数据写入失败";

struct WorkbookExport {
    std::string sheet;
    std::vector<std::string> columns;  // "<name> Number" / "<name> Text"
    // The box of a failed write: a row refused or the workbook not written.
    std::string failureCaption;
    platform::BoxIcon failureIcon = platform::BoxIcon::None;
};

// The row texts for sheet row i, or nothing to skip the source row i.
using WorkbookRowSource = std::function<std::optional<std::vector<std::string>>(int row)>;

using ::AskWorkbookPath;

// Writes `rows` source rows into a new workbook at the path. The file there is replaced only
// when the workbook has been written whole: a refused row ends the export and a failed write
// leaves the old file as it was; each shows "数据写入失败" and gives false.
bool ExportWorkbook(const std::string& path, const WorkbookExport& book, int rows, const WorkbookRowSource& rowAt);

struct WorkbookImport {
    std::string sheet;
    int columns = 0;            // a sheet of fewer columns is refused
    std::string openFailed;     // the box of a file that cannot be opened (no caption, no icon)
    std::string noSheet;        // the refusals' boxes (caption, warning icon)
    std::string tooFewColumns;
    std::string caption;
};

// The table row of the sheet's data row `row` (counting from 0) from its fields.
using WorkbookRowMaker = std::function<std::vector<std::string>(std::span<const std::string> fields, int row)>;

// The open dialog, then every data row of the sheet, read whole before anything else changes.
// Nothing when cancelled, or, after its box, when the workbook cannot be opened, lacks the sheet
// or the sheet has too few columns.
std::optional<std::vector<std::vector<std::string>>> ImportWorkbookRows(const WorkbookImport& book,
                                                                        const WorkbookRowMaker& makeRow);

}  // namespace tessaly
