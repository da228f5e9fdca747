#pragma once
// "Save/gmdepth_cz.log", the interpolated gamma log: the 8-byte header (the table's row count
// when this program wrote it, 0) and 48-byte gamma records. The main program keeps appending the
// records it logs; this program rewrites the file from the gamma table ("插值保存") and reads it
// back into the table ("插值读取"). The rewrite happens under the log's lock in one go, and the
// records the main program appended since the table last read a gamma log or wrote this one are
// kept after the table's rows, byte for byte.

#include "curves/interpolation/gamma_interpolation.h"
#include "curves/interpolation/interpolation_log.h"
#include "curves/tables/gamma_table_logic.h"
#include "shared/gamma_depth_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace curves {

inline constexpr char kGammaInterpolationLogPath[] = "Save/gmdepth_cz.log";
inline constexpr char kGammaInterpolationLogName[] = "gmdepth_cz.log";

// One table row (columns 1 to 9 are read) as its record: the numbers of the depth, TVD and gamma
// cells (an empty cell is 0), the state of the status text (the state before, previousState, for
// a text that names none), the time text's date-time (a text that is no date-time gives 0.0, one
// with a field out of range -1.0, both with status Invalid), 1.0 in the four spare bytes.
GammaDepthRecord GammaRecordFromRow(const GammaTableRow& row, uint8_t previousState);

// What a row's record is made of: the numbers of columns 1 to 7 (an empty cell is 0) and the
// texts of the status and time cells.
struct GammaRowCells {
    std::array<float, 7> numbers{};
    std::string state;
    std::string time;
};
GammaDepthRecord GammaRecordFromCells(const GammaRowCells& cells, uint8_t previousState);

// A record as a table row numbered index: depth "%0.2f", TVD and gamma values "%0.1f" only when
// above 0, the state's text (empty above 3), the time "%Y-%m-%d %H:%M:%S" only when valid.
GammaTableRow GammaRowFromRecord(const GammaDepthRecord& record, std::size_t index);
// One cell (column 0 to 9) of that row.
std::string GammaCellFromRecord(const GammaDepthRecord& record, std::size_t index, int column);

// What the table knows of the log (see InterpolationLogState).
using GammaLogState = InterpolationLogState;

// The log as it is now (not known when it is missing or unreadable). Taken just before the table
// loads the main program's raw gamma log, whose records the copy log holds as well.
GammaLogState CaptureGammaLogState(const std::filesystem::path& path = kGammaInterpolationLogPath);

using GammaLogSave = InterpolationLogSave;

// Writes the header (row count, 0) and one record per row, followed by the records appended
// since `known`. An existing log is read, changed and replaced under one hold of its lock; a
// missing one is created. On failure the old log stays as it was.
GammaLogSave SaveGammaInterpolationLog(std::span<const GammaTableRow> rows, const GammaLogState& known,
                                       const std::filesystem::path& path = kGammaInterpolationLogPath);
// The same for `count` rows whose records recordOf(i, previous row's state) gives.
GammaLogSave SaveGammaInterpolationRows(std::size_t count,
                                        const std::function<GammaDepthRecord(std::size_t, uint8_t)>& recordOf,
                                        const GammaLogState& known,
                                        const std::filesystem::path& path = kGammaInterpolationLogPath);

using GammaLogLoadStatus = RecordLogReadStatus;

struct GammaLogLoad {
    GammaLogLoadStatus status = GammaLogLoadStatus::Failed;
    // The whole records as read (file order), and one row per record: row k shows record
    // order[k], numbered order[k], the rows ordered by ascending depth as the table's sort orders
    // them (equal depths keep their file order). A row's texts are made when asked for, so a log
    // at the cap costs its records and four bytes a row, not ten strings a row.
    std::vector<uint8_t> records;
    std::vector<uint32_t> order;
    GammaLogState state;
    std::string error;  // Failed, TooLarge: the text of the box, naming the file

    std::size_t RowCount() const { return order.size(); }
    // Cell `column` of row k, as GammaRowFromRecord gives it.
    std::string Text(std::size_t row, int column) const;
    // What cell `column` of row k reads as a number, without making its text (nothing: read the
    // text).
    std::optional<CellValue> Number(std::size_t row, int column) const;
    GammaTableRow Row(std::size_t row) const;
};

// Reads the whole log first (ReadWholeRecordLog, refused above kMaxGammaLogRecords records as
// the raw gamma log is); a torn last record is left out.
// Throws std::bad_alloc when the log cannot be held.
GammaLogLoad LoadGammaInterpolationLog(const std::filesystem::path& path = kGammaInterpolationLogPath);

}  // namespace curves
