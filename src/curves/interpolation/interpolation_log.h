#pragma once
// The record logs the curve editor reads whole and the interpolated logs it rewrites
// ("Save/gmdepth_cz.log", "Save/resDepth_cz.log"): an 8-byte header and fixed-size records. The
// main program keeps appending its records to them. A read copies the whole records under the
// log's shared lock in one go (a torn last record is left out); a rewrite happens under the log's
// lock in one go, and the records the main program appended since the table last read a log or
// wrote this one are kept after the table's rows, byte for byte.

#include "shared/drill_state.h"
#include "shared/whole_log_read.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// Writes the header (the row count, 0) and `rows` records that fill(first, out) makes, a chunk of
// whole records at a time (records first, first + 1, ... into out, in order), each written before
// the next is made, followed by the records appended since `known`: the save holds one chunk, not
// the table's records, and never the old log. The log is replaced under one hold of its lock; a
// missing one is created. On failure the old log stays as it was.
inline constexpr std::size_t kTableChunkBytes = 256 * 1024;
using TableRecordChunk = std::function<void(std::size_t first, std::span<uint8_t> out)>;
InterpolationLogSave SaveInterpolationLog(const std::filesystem::path& path, std::size_t recordSize, std::size_t rows,
                                          const TableRecordChunk& fill, const InterpolationLogState& known);

// "插值保存" of `count` rows whose records recordOf(i, the previous row's drill state) gives:
// refused, with nothing made or written, when the log's load would not take them back
// (FitsTheLoad); otherwise SaveInterpolationLog a chunk at a time.
template <typename Record>
InterpolationLogSave SaveInterpolationRows(const std::filesystem::path& path, std::size_t count, std::size_t maxRecords,
                                           const std::function<Record(std::size_t, uint8_t)>& recordOf,
                                           const InterpolationLogState& known)
{
    InterpolationLogSave refused;
    if (!FitsTheLoad(path, count, maxRecords, refused))
        return refused;
    uint8_t state = DrillStateNone;
    return SaveInterpolationLog(
        path, Record::kSize, count,
        [&](std::size_t first, std::span<uint8_t> out) {
            for (std::size_t i = 0; i < out.size() / Record::kSize; ++i) {
                const Record record = recordOf(first + i, state);
                state = static_cast<uint8_t>(record.drillState);
                record.Write(out.data() + i * Record::kSize);
            }
        },
        known);
}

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
