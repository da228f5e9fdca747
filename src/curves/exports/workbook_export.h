#pragma once
// The curve editor's tables and their workbooks: the exports go through the one export of every
// workbook (shared/excel.h); the imports read a sheet whole.

#include "platform/prompts.h"
#include "shared/excel.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaly {

using ::AskWorkbookPath;
using ::ExportWorkbook;
using ::WorkbookExport;
using ::WorkbookRowSource;

struct WorkbookImport {
    std::string sheet;
    int columns = 0;            // a sheet of fewer columns is refused
    // Every import that reads nothing shows one box (no caption, no icon): that it failed, then the
    // file and why: the reader's reason, or one of the two refusals of a readable workbook.
    std::string noSheet;
    std::string tooFewColumns;
};

// The table row of the sheet's data row `row` (counting from 0) from its fields.
using WorkbookRowMaker = std::function<std::vector<std::string>(std::vector<std::string> fields, int row)>;

// The open dialog, then every data row of the sheet, made into the table's rows as the sheet is
// read and given only once the whole workbook has read, before anything else changes.
// Nothing when cancelled, or, after its box, when the workbook cannot be opened, lacks the sheet
// or the sheet has too few columns.
std::optional<std::vector<std::vector<std::string>>> ImportWorkbookRows(const WorkbookImport& book,
                                                                        const WorkbookRowMaker& makeRow);

}  // namespace tessaly
