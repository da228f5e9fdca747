#pragma once
// The gamma table as a LAS 2.0 file (the Log ASCII Standard of the Canadian Well Logging Society,
// one line per depth step). The header comes from the print settings dialog, one data line from
// every table row that has a depth. The file is code page 936 with CR LF line ends and is
// written row by row through an atomic rewrite, so memory stays flat and a failure leaves the
// old file (or none) in place.

#include "platform/ole_datetime.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace curves {

// The gamma table's columns that the export reads.
enum class LasColumn { MeasuredDepth, VerticalDepth, Gamma, Upper, Lower, Left, Right };

// The gamma table as the export sees it: its row count and the text (UTF-8) of a cell by row
// and column, read when the row is written. cell assigns the text to its last argument, whose
// capacity is reused from row to row.
struct LasTable {
    std::size_t rows = 0;
    std::function<void(std::size_t row, LasColumn column, std::string& text)> cell;
};

// What the print settings dialog holds at the click of "LAS".
struct LasSettings {
    std::string company;  // texts as typed, UTF-8
    std::string well;
    std::string field;
    std::string location;
    std::string country;
    std::string interval;  // the interval text, "0.1000": STEP of a one-row file
    int yAxis = 0;         // 0 measured depth, any other value true vertical depth
    bool gamma = true;     // check box "Gamma"
    bool highLow = true;   // check box "H/L Gm"
    bool leftRight = true; // check box "L/R Gm"
    platform::OleDateTime date;  // the export's date (local)
};

inline constexpr const char* kLasNull = "-999.25";

// The depth field of a cell: the text when it is a plain decimal number with a decimal point
// ("100.00"), else "%0.2f" of its leading number; nothing when the cell holds no number (the
// row is left out).
std::optional<std::string> LasDepthField(std::string_view cell);
// A value field before its padding: the text when it is a plain decimal number of at most 11
// characters, else "%0.2f" of its number when that has at most 11; "-999.25" for an empty
// cell, no number, an absolute value below 6.0 or a number that does not fit.
std::string LasValueField(std::string_view cell);
// A header text with every control character written as a blank.
std::string LasHeaderText(std::string_view text);
// The name the save dialog proposes: the saved Well ("/" made "_"), "_%Y%m%d", "_MD" or "_TVD".
std::string LasProposedName(std::string_view savedWell, const platform::OleDateTime& date, int yAxis);
// False when a header text holds a character that has no GBK form.
bool LasHeaderEncodable(const LasSettings& settings);

// STRT, STOP and STEP of the rows that will be written. STEP is the spacing of the written
// depths ("%0.4f") when every step between neighbours equals it within 0.0005 m, "0.0000" when
// they are not evenly spaced; a single row has no spacing, and takes the interval text's number
// when that is above 0.
struct LasDepthRange {
    std::string start;
    std::string stop;
    std::string step;
    std::size_t rows = 0;  // rows with a depth
};
// Nothing when no row has a depth in the column the Y axis chooses.
std::optional<LasDepthRange> ScanLasDepths(const LasSettings& settings, const LasTable& table);

// What a line is known to hold: the data lines are ASCII by construction (digits, signs, points
// and blanks), so they need no code-page conversion.
enum class LasLineText { Any, Ascii };

// The file's lines (UTF-8, without line ends) in order, each handed to sink, which returns
// false to stop. The data lines come from the table as it is while they are written; range is
// what ScanLasDepths found for it.
using LasLineSink = std::function<bool(std::string_view line, LasLineText text)>;
bool WriteLasLines(const LasSettings& settings, const LasDepthRange& range, const LasTable& table,
                   const LasLineSink& sink);

enum class LasExportStatus {
    Written,
    Cancelled,     // the save dialog was cancelled
    NoDepthRows,   // no row has a depth: nothing written
    NotEncodable,  // a header text has no GBK form: nothing written
    WriteFailed,   // the file could not be created or written: the old one (or none) is left
};

struct LasExportResult {
    LasExportStatus status = LasExportStatus::Written;
    std::string error;  // WriteFailed: the system's reason
};

// Writes the LAS file at path, replacing it atomically.
LasExportResult ExportLasFile(const std::filesystem::path& path, const LasSettings& settings, const LasTable& table);
// The same for a table whose depths ScanLasDepths has already found (range), with header texts
// LasHeaderEncodable has accepted: the table is not scanned again.
LasExportResult WriteLasFile(const std::filesystem::path& path, const LasSettings& settings, const LasDepthRange& range,
                             const LasTable& table);

// The "LAS" button of the print settings dialog, from its controls' values.
struct LasExportRequest {
    LasSettings settings;   // the controls, taken as "确定" takes them
    std::string savedWell;  // the Well text of the saved print settings, for the proposed name
};

// The whole export through the prompts: a header text without GBK form returns NotEncodable
// with no box (the dialog shows its own refusal); no depth rows give the box
// "没有可导出的深度数据"; then the save dialog (proposed name, default extension "las", no
// filter, asking before it replaces a file), the file, and the box "保存完毕！" or
// "文件创建失败" with the system's reason, all captioned "Las保存".
LasExportResult ExportLas(const LasExportRequest& request, const LasTable& table);

}  // namespace curves
