#pragma once
// The resistivity logs as the curve editor reads them: the main program's "Save/resDepth.log"
// (never written here) and the interpolated "Save/resDepth_cz.log", which "插值保存" rewrites from
// the table. Both are an 8-byte header and 252-byte ResDepthRecords.

#include "curves/interpolation/interpolation_log.h"
#include "curves/tables/res_table_logic.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace curves {

inline constexpr char kResLogPath[] = "Save/resDepth.log";
inline constexpr char kResInterpolationLogPath[] = "Save/resDepth_cz.log";
// The most records a load lists: more than a full-height workbook's table (1,048,575 rows) that
// "插值保存" wrote with the main program's appends after it, so every log the programs write
// loads back. The records as read are the listed rows' data (252 bytes a row, with the table's
// own 32 about 0.57 GB at the cap); the drawn curves take 256 bytes a row more. So when the
// program's whole address space, its libraries included, is limited to a gibibyte, even the first
// load of a log at the cap into an empty table lists its rows but draws nothing: the curves are
// refused with a box. A longer log is refused unread.
inline constexpr std::size_t kMaxResLogRecords = ResDepthRecord::kMaxLogRecords;

struct ResLogLoad {
    RecordLogReadStatus status = RecordLogReadStatus::Failed;
    // The 252 bytes of every listed record (ResRecordListed), in file order; row k of the table
    // is listed record k.
    std::vector<uint8_t> records;
    std::size_t listed = 0;
    // The interpolated log as the table now knows it: after loading it, the log as read; after
    // loading the raw log, the interpolated log as it was just before. A load that failed leaves
    // the table, and so what it knows, as they were: keep the previous state then.
    InterpolationLogState state;
    std::string error;  // Failed, TooLarge: the text of the box, naming the file and the reason
};

// Reads a whole resistivity log (raw or interpolated) before anything else changes. Throws
// std::bad_alloc when the log cannot be held.
ResLogLoad LoadResLog(const std::filesystem::path& path = kResLogPath,
                      const std::filesystem::path& interpolationLog = kResInterpolationLogPath);

// The rows of a load, numbered from 0.
std::vector<ResTableRow> ResRowsOf(const ResLogLoad& load);

// "插值保存": the header (row count, 0), one record per row (ResRecordFromRow, each row's
// state carrying over to the next), then the records appended since `known`.
InterpolationLogSave SaveResInterpolationLog(std::span<const ResTableRow> rows, const InterpolationLogState& known,
                                             const std::filesystem::path& path = kResInterpolationLogPath);
// The same from the rows' records, already made with ResRecordFromRow.
InterpolationLogSave SaveResInterpolationLog(std::span<const ResDepthRecord> records, const InterpolationLogState& known,
                                             const std::filesystem::path& path = kResInterpolationLogPath);
// The same for `count` rows whose records recordOf(i, the previous row's state) gives, made a
// chunk at a time as they are written (SaveInterpolationRows); a table larger than the load takes
// is refused before any is made.
InterpolationLogSave SaveResInterpolationRows(std::size_t count,
                                              const std::function<ResDepthRecord(std::size_t, uint8_t)>& recordOf,
                                              const InterpolationLogState& known,
                                              const std::filesystem::path& path = kResInterpolationLogPath);

}  // namespace curves
