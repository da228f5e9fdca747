#pragma once
// Writing a table's rows into a new workbook, for the exports of the curve editor's tables.

#include "platform/prompts.h"
#include "shared/excel.h"

#include <functional>
#include <optional>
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

}  // namespace tessaly
