#pragma once
// The depth tracking's logs on the shared record log (flock, torn tail cut before an append,
// read-change-rewrite under one hold of the lock):
//   "Save/depth.log"   8-byte header (int32 counter, float header depth), DepthLogRecord (16)
//   "Save/depth2.log"  8-byte header (int32 0, float hole depth at creation), DepthTimeRecord (20)
// and the stretch after a pipe-tally correction, of "Save/depth.log" and of the gamma log
// "Save/gmdepth.log" (GammaDepthRecord, 48 bytes, depth at offset 20).

#include "shared/depth_records.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace depth {

inline constexpr char kDepthLogPath[] = "Save/depth.log";
inline constexpr char kDepthTimeLogPath[] = "Save/depth2.log";
inline constexpr char kGammaLogPath[] = "Save/gmdepth.log";
// Where the depth sits in a record of the depth log (the gamma log's is GammaDepthRecord::kDepthOffset).
inline constexpr std::size_t kDepthLogDepthOffset = 0;
// The most records the hole-depth log is loaded or rewritten with (a thousand kilometres of hole
// at one record a metre); a bigger log is refused by its size before anything is read.
inline constexpr std::size_t kMaxDepthLogRecords = 1'000'000;

// Appends one record; a missing log is created first with the header (0, headerDepth). On
// failure nothing of the record stays in the file and error says why.
bool AppendDepthLogRecord(const std::filesystem::path& path, const DepthLogRecord& record, float headerDepth,
                          std::string* error);
bool AppendDepthTimeRecord(const std::filesystem::path& path, const DepthTimeRecord& record, float headerDepth,
                           std::string* error);

enum class LogEditStatus {
    NoFile,     // the log does not exist: nothing done, nothing created
    Unchanged,  // nothing to change (stretch: the end point is the fixed point)
    Written,    // rewritten
    Failed,     // could not be read or rewritten: the log is as it was
};
struct LogEditResult {
    LogEditStatus status = LogEditStatus::Failed;
    std::size_t records = 0;  // whole records in the log
    std::size_t moved = 0;    // records whose depth the stretch changed
    std::string error;
};

// The hole-depth "←": header bytes 4 to 7 become the depth, nothing else changes; only when the
// log exists, and holds at most maxRecords whole records (its load's cap).
LogEditResult WriteHeaderDepth(const std::filesystem::path& path, std::size_t recordSize, std::size_t maxRecords,
                               float depth);

// The stretch on a log's header and whole records, in 32-bit floats operation by
// operation: d the header depth, b the new end point, c the correction. b = d: nothing changes
// (false). Otherwise k = c / (b - d); when 1 - k > 0 every depth f >= d becomes
// (f - k × d) / (1 - k) (a result that would not be finite leaves the record as it is); when
// 1 - k <= 0 (the old end point b - c is not on b's side of d) no record changes, since the
// formula would mirror them; in both cases the header becomes (counter + records - 1, b), the
// counter unchanged when there are no records. *moved counts the records changed.
bool StretchRecords(std::vector<uint8_t>& header, std::vector<uint8_t>& records, std::size_t recordSize,
                    std::size_t depthOffset, float b, float c, std::size_t* moved = nullptr);

// The stretch on a log file, in one hold of the lock (temporary file and rename). A missing
// log is skipped; a torn tail is left out of the rewrite; a log of more than maxRecords whole
// records (its load's cap) is refused unread.
LogEditResult StretchLog(const std::filesystem::path& path, std::size_t recordSize, std::size_t maxRecords,
                         std::size_t depthOffset, float b, float c);

}  // namespace depth
