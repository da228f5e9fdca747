#include "curves/interpolation/interpolation_log.h"

#include "platform/record_log.h"
#include "platform/text.h"
#include "shared/log_header.h"

#include <algorithm>
#include <climits>
#include <system_error>

namespace curves {

namespace {

constexpr std::size_t kHeaderSize = kInterpolationLogHeaderSize;
static_assert(kHeaderSize == LogHeader::kSize);

std::array<uint8_t, kHeaderSize> HeaderBytes(std::size_t rows)
{
    std::array<uint8_t, kHeaderSize> bytes{};
    LogHeader header;
    header.counter = rows > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(rows);
    header.depth = 0.0f;
    WriteLogHeader(header, bytes.data());
    return bytes;
}

}  // namespace

InterpolationLogState CaptureInterpolationLogState(const std::filesystem::path& path, std::size_t recordSize)
{
    InterpolationLogState state;
    platform::RecordLog log(path, kHeaderSize, recordSize);
    if (!log.Exists())
        return state;
    const auto count = log.CountRecords();
    const auto header = log.ReadHeader();
    if (!count || !header || header->size() != kHeaderSize)
        return state;
    state.known = true;
    std::copy(header->begin(), header->end(), state.header.begin());
    state.records = *count;
    return state;
}

bool FitsTheLoad(const std::filesystem::path& path, std::size_t rows, std::size_t maxRecords,
                 InterpolationLogSave& refused)
{
    if (rows <= maxRecords)
        return true;
    refused = {};
    refused.error = path.generic_string() + "未保存：表格有" + std::to_string(rows) + "行，最多可加载" +
                    std::to_string(maxRecords) + "条记录。";
    return false;
}

InterpolationLogSave SaveInterpolationLog(const std::filesystem::path& path, std::size_t recordSize, std::size_t rows,
                                          const TableRecordChunk& fill, const InterpolationLogState& known)
{
    InterpolationLogSave result;
    const std::array<uint8_t, kHeaderSize> header = HeaderBytes(rows);
    platform::RecordLog log(path, kHeaderSize, recordSize);
    result.ok = log.RewriteInChunks(
        [&](const platform::RecordLog::Found& found, platform::RecordLog::ChunkedOutput& out, std::string*) {
            if (!out.Write(header))
                return false;
            // The table's records a chunk at a time: a save costs this buffer beside the table.
            const std::size_t perChunk = std::max<std::size_t>(1, kTableChunkBytes / recordSize);
            std::vector<uint8_t> chunk(std::min(rows, perChunk) * recordSize);
            for (std::size_t first = 0; first < rows;) {
                const std::size_t n = std::min(perChunk, rows - first);
                const std::span<uint8_t> records(chunk.data(), n * recordSize);
                fill(first, records);
                if (!out.Write(records))
                    return false;
                first += n;
            }
            // A missing log, or one whose creation never got to a whole header, holds nothing
            // to keep; nor does one rewritten by someone else since.
            if (known.known && found.records > known.records &&
                std::equal(found.header.begin(), found.header.end(), known.header.begin(), known.header.end())) {
                result.carried = found.records - known.records;
                return out.CopyFound(known.records, result.carried);
            }
            return true;
        },
        &result.error);
    if (!result.ok) {
        result.carried = 0;
        return result;
    }
    result.state.known = true;
    result.state.header = header;
    // Only the table's own rows are known: the records kept after them are still not in the
    // table, so the next save keeps them again.
    result.state.records = rows;
    return result;
}

RecordLogRead ReadWholeRecordLog(const std::filesystem::path& path, std::size_t recordSize, std::size_t maxRecords)
{
    RecordLogRead result;
    WholeLogRead read = ReadWholeLog(path, kHeaderSize, recordSize, maxRecords);
    result.status = read.status;
    if (read.status == RecordLogReadStatus::Failed) {
        const std::string name = path.generic_string();
        result.error = "读取" + name + "失败：" + read.error;
    } else
        result.error = std::move(read.error);
    if (read.status != RecordLogReadStatus::Loaded)
        return result;
    // A log shorter than its header reads as empty, with no header to know it by.
    result.state.known = read.header.size() == kHeaderSize;
    std::copy_n(read.header.begin(), std::min(read.header.size(), kHeaderSize), result.state.header.begin());
    result.records = std::move(read.records);
    result.state.records = result.records.size() / recordSize;
    return result;
}

}  // namespace curves
