#pragma once
// The gamma table's workbooks and its time-depth log, as texts: the sheet definitions, the rows
// each export writes, the table rows an import makes, and the 16-byte records of
// "Save/timedepth.log". Nothing here touches a file or a window.

#include "platform/ole_datetime.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace curves {

inline constexpr char kGammaSheet[] = "井深伽马数据";
inline constexpr char kTimeDepthSheet[] = "井深数据";
inline constexpr char kTimeDepthLogPath[] = "Save/timedepth.log";

// The ten column definitions of "井深伽马数据" (table columns 0 to 9 in order) and the three of
// "井深数据".
const std::vector<std::string>& GammaSheetColumns();
const std::vector<std::string>& TimeDepthSheetColumns();

// The texts of one table row, columns 0 to 9.
using GammaRowTexts = std::vector<std::string>;

// The sheet row of a table row: an empty text of columns 0 to 7 (the Number columns) becomes "0",
// the state and the time go as they are.
std::vector<std::string> GammaExportRow(std::vector<std::string> row);

// What both tables' workbooks do with a row's texts. An export: an empty text of the first
// `numberColumns` fields (those defined "Number") becomes "0", the others go as they are.
std::vector<std::string> SheetExportRow(std::vector<std::string> texts, std::size_t numberColumns);
// An import of a sheet row's fields (at least `columns`) as the table's row-th row: column 0 is
// the row whatever the sheet numbered; a Number column (1 to lastNumberColumn) reading "0" or
// "0.0" stays empty, the others take the field as it stands.
std::vector<std::string> SheetImportRow(std::vector<std::string> fields, int32_t row, int columns,
                                        int lastNumberColumn);

// The TVD export: the first row, then one row for each change of the TVD rounded to 0.1 m
// (halves away from zero; an empty cell counts 0), compared with the last row written. Rows are
// numbered from 0 in the order written; the TVD shows "%0.1f" of the rounded value, the other
// columns follow the export's "0" rule.
class TvdExportRows {
public:
    // The sheet row for the next table row, or nothing when it is skipped.
    std::optional<std::vector<std::string>> Next(std::span<const std::string> row);

private:
    bool m_first = true;
    double m_previous = 0.0;
    int32_t m_number = 0;
};
// round(tvd * 10) / 10, halves away from zero.
double RoundTvd(float tvd);

// The table row an import makes of a sheet row's fields (at least ten) as the f-th row: column
// 0 is f whatever the sheet numbered; a Number column (1 to 7) reading "0" or "0.0" stays empty,
// the others take the field as it stands.
GammaRowTexts GammaImportRow(std::vector<std::string> fields, int32_t row);

// ---- "Save/timedepth.log": no header, one record per table row in table order.
struct TimeDepthRecord {
    float md = 0.0f;
    platform::OleDateTime time;

    static constexpr std::size_t kSize = 16;
    void Write(uint8_t* out16) const;
    static TimeDepthRecord Read(const uint8_t* in16);
    bool operator==(const TimeDepthRecord&) const = default;
};

// The date of a time cell: a text that is no date-time gives 0.0, one with a field out of range
// -1.0, both with status Invalid.
platform::OleDateTime TimeDepthDate(std::string_view timeText);
// The record of a table row from its MD and time texts.
TimeDepthRecord TimeDepthRecordOf(std::string_view mdText, std::string_view timeText);
// The log's bytes for the records, and the whole records of a log's bytes.
std::vector<uint8_t> TimeDepthLogBytes(std::span<const TimeDepthRecord> records);
std::vector<TimeDepthRecord> ReadTimeDepthLog(std::span<const uint8_t> bytes);
// The "井深数据" row of a record: "%d" of its number, "%.2f" of the MD and the time
// "%Y-%m-%d %H:%M:%S" ("Invalid DateTime" for an invalid date).
std::vector<std::string> TimeDepthSheetRow(int32_t number, const TimeDepthRecord& record);

}  // namespace curves
