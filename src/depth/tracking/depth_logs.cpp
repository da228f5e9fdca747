/*
 * Appends fixed-size records to the depth logs and edits whole logs under the record log's lock.
 * An append turns the record into bytes and passes along a header for a log not yet made. An edit
 * runs as a callback on the header and record bytes held in memory, and its outcome is turned into
 * a LogEditStatus.
 */
#include "depth/tracking/depth_logs.h"

#include "platform/byte_io.h"
#include "platform/record_log.h"
#include "shared/log_header.h"

#include <array>
#include <cmath>

namespace depth {
namespace {

std::array<uint8_t, LogHeader::kSize> HeaderBytes(float depth)
{
    std::array<uint8_t, LogHeader::kSize> header{};
    WriteLogHeader({0, depth}, header.data());
    return header;
}

// One body serves both record types: kSize and Write come from the record, so the log's record
// length always matches the bytes written.
template <class Record>
bool AppendRecord(const std::filesystem::path& path, const Record& record, float headerDepth, std::string* error)
{
    platform::RecordLog log(path, LogHeader::kSize, Record::kSize);
    std::array<uint8_t, Record::kSize> bytes{};
    record.Write(bytes.data());
    return log.Append(bytes, HeaderBytes(headerDepth), error);
}

}  // namespace

bool AppendDepthLogRecord(const std::filesystem::path& path, const DepthLogRecord& record, float headerDepth,
                          std::string* error)
{
    return AppendRecord(path, record, headerDepth, error);
}

bool AppendDepthTimeRecord(const std::filesystem::path& path, const DepthTimeRecord& record, float headerDepth,
                           std::string* error)
{
    return AppendRecord(path, record, headerDepth, error);
}

LogEditResult WriteHeaderDepth(const std::filesystem::path& path, std::size_t recordSize, std::size_t maxRecords,
                               float depth)
{
    LogEditResult result;
    platform::RecordLog log(path, LogHeader::kSize, recordSize);
    if (!log.Exists()) {
        result.status = LogEditStatus::NoFile;
        return result;
    }
    const bool done = log.Modify(
        maxRecords,
        [&](std::vector<uint8_t>& header, std::vector<uint8_t>& records) {
            result.records = records.size() / recordSize;
            // Offset 4 steps over the int32 counter in front of the depth.
            platform::StoreF32(header.data() + 4, depth);
            return true;
        },
        &result.error);
    result.status = done ? LogEditStatus::Written : LogEditStatus::Failed;
    return result;
}

bool StretchRecords(std::vector<uint8_t>& header, std::vector<uint8_t>& records, std::size_t recordSize,
                    std::size_t depthOffset, float b, float c, std::size_t* moved)
{
    if (moved)
        *moved = 0;
    LogHeader h = ReadLogHeader(header.data());
    const float d = h.depth;
    // A correction that is not a number would only spoil the log.
    if (b == d || !std::isfinite(b) || !std::isfinite(c))
        return false;
    const std::size_t count = records.size() / recordSize;
    const float k = c / (b - d);
    const float oneMinusK = 1.0f - k;
    if (oneMinusK > 0.0f) {
        const float kd = k * d;
        for (std::size_t i = 0; i < count; ++i) {
            uint8_t* at = records.data() + i * recordSize + depthOffset;
            const float f = platform::LoadF32(at);
            // Written as a negation so that a NaN depth is skipped too; f < d would let it
            // through.
            if (!(f >= d))
                continue;
            const float stretched = (f - kd) / oneMinusK;
            if (!std::isfinite(stretched))
                continue;
            platform::StoreF32(at, stretched);
            if (moved)
                ++*moved;
        }
    }
    // With no records, count - 1 would wrap and take 1 off the counter.
    if (count > 0) {
        // Wraps like the stored int32 would; no reader uses the counter.
        h.counter = static_cast<int32_t>(static_cast<uint32_t>(h.counter) + static_cast<uint32_t>(count - 1));
    }
    // The new end point is the fixed point of the next stretch.
    h.depth = b;
    WriteLogHeader(h, header.data());
    return true;
}

LogEditResult StretchLog(const std::filesystem::path& path, std::size_t recordSize, std::size_t maxRecords,
                         std::size_t depthOffset, float b, float c)
{
    LogEditResult result;
    platform::RecordLog log(path, LogHeader::kSize, recordSize);
    if (!log.Exists()) {
        result.status = LogEditStatus::NoFile;
        return result;
    }
    bool changed = false;
    const bool done = log.Modify(
        maxRecords,
        [&](std::vector<uint8_t>& header, std::vector<uint8_t>& records) {
            result.records = records.size() / recordSize;
            // Kept outside the callback because the result of Modify alone does not tell an
            // untouched log from a rewritten one.
            changed = StretchRecords(header, records, recordSize, depthOffset, b, c, &result.moved);
            return changed;
        },
        &result.error);
    if (!done)
        result.status = LogEditStatus::Failed;
    else
        result.status = changed ? LogEditStatus::Written : LogEditStatus::Unchanged;
    return result;
}

}  // namespace depth
