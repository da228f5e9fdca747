/*
 * Turns one capped read of a record log into a status with its data or error text, and words the
 * messages for files too large to load or, for want of memory, not saved.
 */
#include "shared/whole_log_read.h"

#include "platform/record_log.h"
#include "platform/text.h"

WholeLogRead ReadWholeLog(const std::filesystem::path& path, std::size_t headerSize, std::size_t recordSize,
                          std::size_t maxRecords)
{
    WholeLogRead result;
    const platform::RecordLog log(path, headerSize, recordSize);
    if (!log.Exists()) {
        result.status = WholeLogStatus::Missing;
        return result;
    }
    platform::RecordLog::SeenSize seen;
    // The read fills header, records and error in place; seen tells the size it met, so the
    // refusal text needs no second look at a file that may have grown since.
    switch (log.ReadAllCapped(maxRecords, &result.header, &result.records, &seen, &result.error)) {
    case platform::RecordLog::CappedRead::Read: result.status = WholeLogStatus::Loaded; break;
    case platform::RecordLog::CappedRead::Failed: result.status = WholeLogStatus::Failed; break;
    case platform::RecordLog::CappedRead::TooLarge:
        result.status = WholeLogStatus::TooLarge;
        result.error = TooLargeLogText(path, seen.bytes, seen.records, maxRecords);
        break;
    }
    return result;
}

std::string TooLargeLogText(const std::filesystem::path& path, uint64_t bytes, std::optional<uint64_t> records,
                            std::size_t maxRecords)
{
    // Built apart because the count is optional: 500 records add "，500条记录" inside the brackets, no
    // value adds nothing and leaves the byte count alone.
    const std::string count =
        records ? platform::FormatC("，%llu条记录", static_cast<unsigned long long>(*records)) : std::string();
    return platform::FormatC("%s过大（%llu字节%s），最多可加载%llu条记录。", path.generic_string().c_str(),
                             static_cast<unsigned long long>(bytes), count.c_str(),
                             static_cast<unsigned long long>(maxRecords));
}

std::string TooLargeToHoldText(const std::filesystem::path& path)
{
    return path.generic_string() + "过大，内存不足，无法加载。";
}

std::string NotSavedForMemoryText(const std::filesystem::path& path)
{
    return "内存不足，" + path.generic_string() + "未保存。";
}
