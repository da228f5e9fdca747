#pragma once
// The record logs the curve editor reads whole and the interpolated logs it rewrites
// ("Save/gmdepth_cz.log", "Save/resDepth_cz.log"): an 8-byte header and fixed-size records. The
// main program keeps appending its records to them. A read copies the whole records under the
// log's shared lock in one go (a torn last record is left out); a rewrite happens under the log's
// lock in one go, and the records the main program appended since the table last read a log or
// wrote this one are kept after the table's rows, byte for byte.

#include "shared/whole_log_read.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace curves {

inline constexpr std::size_t kInterpolationLogHeaderSize = 8;

// What the table knows of an interpolated log: its header, and how many of its first records the
// table holds, as of the table's last reading of a log or writing of this one. Records beyond
// those, under the same header, are not in the table: the main program appended them since (a
// save also counts only the table's rows, so the records it kept after them are kept again next
// time).
struct InterpolationLogState {
    bool known = false;
    std::array<uint8_t, kInterpolationLogHeaderSize> header{};
    std::size_t records = 0;
};

// The log as it is now (not known when it is missing or unreadable). Taken just before the table
// loads the main program's raw log, whose records the copy log holds as well.
InterpolationLogState CaptureInterpolationLogState(const std::filesystem::path& path, std::size_t recordSize);

struct InterpolationLogSave {
    bool ok = false;
    std::string error;          // the reason, naming the file (not ok)
    std::size_t carried = 0;    // appended records kept after the table's rows
    InterpolationLogState state;  // the log as written (ok)
};

// False, with the reason naming the file in `refused`, for a table of more rows than the log's
// load takes (maxRecords): such a log would not load back, so nothing is written.
bool FitsTheLoad(const std::filesystem::path& path, std::size_t rows, std::size_t maxRecords,
                 InterpolationLogSave& refused);

// Writes the header (the row count, 0) and the table's records (a whole number of recordSize
// records), followed by the records appended since `known`. An existing log is read, changed and
// replaced under one hold of its lock; a missing one is created. On failure the old log stays as
// it was; an existing log of more than maxRecords whole records (its load's cap) is refused
// unread.
InterpolationLogSave SaveInterpolationLog(const std::filesystem::path& path, std::size_t recordSize,
                                          std::size_t maxRecords, std::span<const uint8_t> tableRecords,
                                          const InterpolationLogState& known);

using RecordLogReadStatus = WholeLogStatus;

struct RecordLogRead {
    RecordLogReadStatus status = RecordLogReadStatus::Failed;
    std::vector<uint8_t> records;  // every whole record (Loaded)
    InterpolationLogState state;   // header and record count (Loaded)
    std::string error;             // Failed, TooLarge: the text of the box, naming the file
};

// Reads the whole log (ReadWholeLog): a log of more than maxRecords whole records is refused with
// its size before anything is allocated; otherwise every whole record seen in that one look, under
// the shared lock in one read. A failure's text is "读取<path>失败：<reason>".
RecordLogRead ReadWholeRecordLog(const std::filesystem::path& path, std::size_t recordSize, std::size_t maxRecords);

}  // namespace curves
