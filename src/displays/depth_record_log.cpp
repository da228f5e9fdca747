/*
 * Forwards file work on a fixed-size-record log to the shared record log and adds the rules that
 * sit above it: the retry for the last record, the deletion of chosen rows, the preparation of a
 * new record and the check of typed cell text. Deletion goes through one locked rewrite, while
 * cell edits read and write a single record in place. PrepareOffer has to run before a record is
 * judged, because it makes sure both logs exist and yields the last depth that DepthMovedOn
 * compares with. Failures come back as return values with a text in error.
 */
#include "displays/depth_record_log.h"

#include "platform/byte_io.h"
#include "shared/drill_state.h"
#include "shared/typed_number.h"
#include "shared/whole_log_read.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

namespace displays {

DepthRecordLog::DepthRecordLog(std::filesystem::path path, std::size_t recordSize, std::size_t maxRecords)
    : m_log(std::move(path), LogHeader::kSize, recordSize), m_maxRecords(maxRecords)
{
}

bool DepthRecordLog::Exists() const
{
    return m_log.Exists();
}

bool DepthRecordLog::CreateWithHeader(float depth, std::string* error)
{
    const std::vector<uint8_t> header = MakeLogHeaderBytes(depth);
    return m_log.Create(header, error);
}

std::optional<LogHeader> DepthRecordLog::ReadHeader(std::string* error) const
{
    // Without the header bytes there is nothing to decode, so a failed read gives nullopt and
    // error keeps the reason set by the record log.
    const auto bytes = m_log.ReadHeader(error);
    if (!bytes)
        return std::nullopt;
    return ReadLogHeader(bytes->data());
}

std::optional<std::size_t> DepthRecordLog::CountRecords(std::string* error) const
{
    return m_log.CountRecords(error);
}

bool DepthRecordLog::ReadLastRecord(std::vector<uint8_t>& out, std::string* error) const
{
    // Cleared first, so that a caller who reuses the vector never takes an earlier record for the
    // last one; an empty out with a true result means the log holds no whole record.
    out.clear();
    // Count and read are two holds of the lock; a rewrite by the other program in between can
    // shorten the log, so count again when the record has gone.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto count = m_log.CountRecords(error);
        // A failed count ends the call at once. Only a failed read of the record goes round again,
        // and after the third one error holds the text of the last attempt.
        if (!count)
            return false;
        if (*count == 0)
            return true;
        std::vector<uint8_t> record(m_log.recordSize());
        if (m_log.ReadRecord(*count - 1, record, error)) {
            out = std::move(record);
            return true;
        }
    }
    return false;
}

bool DepthRecordLog::ReadRecord(std::size_t index, std::span<uint8_t> out, std::string* error) const
{
    return m_log.ReadRecord(index, out, error);
}

bool DepthRecordLog::WriteRecord(std::size_t index, std::span<const uint8_t> record, std::string* error)
{
    return m_log.WriteRecordAt(index, record, error);
}

bool DepthRecordLog::Append(std::span<const uint8_t> record, float depthIfNew, std::string* error)
{
    const std::vector<uint8_t> header = MakeLogHeaderBytes(depthIfNew);
    return m_log.Append(record, header, error);
}

bool DepthRecordLog::ForEachRecord(const platform::RecordLog::Visitor& visit, std::string* error) const
{
    return m_log.ForEachRecord(visit, nullptr, error);
}

bool DepthRecordLog::ReadAll(std::vector<uint8_t>* header, std::vector<uint8_t>* records,
                             std::string* error) const
{
    return m_log.ReadAll(header, records, error);
}

void DepthRecordLog::RefuseTooLarge(std::size_t count, std::size_t maxRecords, std::string* error) const
{
    std::error_code ec;
    // The error_code overload keeps a vanished or unreadable file from throwing here; the refusal
    // text then gives the size as 0 bytes.
    const uint64_t bytes = std::filesystem::file_size(path(), ec);
    if (error)
        *error = TooLargeLogText(path(), ec ? 0 : bytes, count, maxRecords);
}

bool DepthRecordLog::Modify(const platform::RecordLog::Change& change, std::string* error)
{
    return m_log.Modify(m_maxRecords, change, error);
}

// All checks on the indexes come before the log is opened for rewriting, and the record count is
// compared inside the rewrite itself, under the same lock, so the log can't change between the
// comparison and the deletion.
DepthRecordLog::DropResult DepthRecordLog::DropRecords(std::span<const std::size_t> indexes,
                                                       std::size_t expectedCount)
{
    DropResult result;
    if (indexes.empty()) {
        result.status = DropStatus::NothingChosen;
        result.error = "no row is selected";
        return result;
    }
    if (!m_log.Exists()) {
        result.status = DropStatus::NoLog;
        result.error = path().string() + " does not exist";
        return result;
    }
    // One flag per shown row makes repeats harmless and the order of the indexes irrelevant. Its
    // size is also what keeps drop[i] in range later, since the rewrite goes on only when the
    // log's count equals expectedCount.
    std::vector<bool> drop(expectedCount, false);
    for (const std::size_t i : indexes) {
        // One index out of range rejects the whole request, even when others are valid: with 10
        // rows, {2, 10} drops nothing.
        if (i >= expectedCount) {
            result.status = DropStatus::BadIndex;
            result.error = "第 " + std::to_string(i) + " 行不在列表的 " + std::to_string(expectedCount) +
                           " 行之中，未删除任何记录";
            return result;
        }
        drop[i] = true;
    }

    const std::size_t size = m_log.recordSize();
    // Set when the callback backs out over the count. Modify's own result does not tell this case
    // from a rewrite that went through, so the flag is looked at after ok.
    bool mismatch = false;
    const bool ok = m_log.Modify(
        m_maxRecords,
        [&](std::vector<uint8_t>&, std::vector<uint8_t>& records) {
            const std::size_t count = records.size() / size;
            result.recordsBefore = count;
            if (count != expectedCount) {
                mismatch = true;
                return false;
            }
            std::size_t kept = 0;
            // Closes the gaps in one forward pass. With 5 records and rows 1 and 3 dropped, record
            // 2 moves to place 1, record 4 to place 2, and kept ends at 3.
            for (std::size_t i = 0; i < count; ++i) {
                if (drop[i])
                    continue;
                // Records ahead of the first dropped one already stand in their place. After that
                // kept is below i, so source and target are at least one record apart and never
                // overlap.
                if (kept != i)
                    std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(i * size), size,
                                records.begin() + static_cast<std::ptrdiff_t>(kept * size));
                ++kept;
            }
            records.resize(kept * size);
            result.recordsAfter = kept;
            return true;
        },
        &result.error);
    if (!ok) {
        result.status = DropStatus::Failed;
        return result;
    }
    if (mismatch) {
        result.status = DropStatus::CountMismatch;
        result.error = "记录文件 \"" + path().string() + "\" 有 " + std::to_string(result.recordsBefore) +
                       " 条记录，而列表有 " + std::to_string(expectedCount) + " 行，两者不一致，未删除任何记录";
        return result;
    }
    result.status = DropStatus::Dropped;
    return result;
}

bool PrepareOffer(DepthRecordLog& main, DepthRecordLog& copy, float depth, uint8_t drillState,
                  std::size_t depthOffset, float& lastDepth, std::string* error,
                  const DepthRecordLog** failed)
{
    // Both logs get the same cleaned depth, so an inf or NaN record still creates them, with 0 in
    // the header.
    const float headerDepth = HeaderDepth(depth);
    // The main log comes first; when it fails, the copy is not touched.
    for (DepthRecordLog* log : {&main, &copy}) {
        if (!log->CreateWithHeader(headerDepth, error)) {
            *failed = log;
            return false;
        }
    }
    // Stays 0 in the other drill states, where the main log is not read at all, and for a log
    // without records.
    lastDepth = 0.0f;
    if (drillState == DrillStateDrilling || drillState == DrillStateRemeasure) {
        std::vector<uint8_t> last;
        if (!main.ReadLastRecord(last, error)) {
            *failed = &main;
            return false;
        }
        // depthOffset is the byte position of the depth inside a record, which lets this function
        // work without knowing the record type.
        if (!last.empty())
            lastDepth = platform::LoadF32(last.data() + depthOffset);
    }
    return true;
}

std::vector<uint8_t> MakeLogHeaderBytes(float depth)
{
    std::vector<uint8_t> header(LogHeader::kSize);
    WriteLogHeader(LogHeader{0, depth}, header.data());
    return header;
}

float HeaderDepth(float depth)
{
    return std::isfinite(depth) ? depth : 0.0f;
}

bool DepthMovedOn(float depth, float lastDepth)
{
    // The distance counts in both directions, so pulling back is a move too. From 1500.00,
    // 1500.004 is the same depth and 1499.99 is a new one. A NaN on either side compares false and
    // reads as not moved.
    return std::fabs(depth - lastDepth) > 0.005;
}

std::optional<std::string> ReadEditedCell(int column, int lastColumn, std::string_view text, float& value)
{
    // Here the result is the refusal, so nullopt means the text was accepted. A refused column
    // leaves value as the caller had it; the later refusals leave it at 0.
    if (column < 1 || column > lastColumn)
        return std::string("该列不能编辑");
    value = 0.0f;
    if (text.empty())
        return column == 1 ? std::optional<std::string>("测深不能为空") : std::nullopt;
    // The whole text, within what the column's quantity can be: "1,5" or "12abc" would write 1 or 12.
    const TypedNumber number = ReadTypedNumber(text, column == 1 ? kLengthRange : kReadingRange);
    if (!number) {
        // Appended piece by piece: "\"" + a temporary string makes GCC 12 warn (-Wrestrict) of an
        // overlap that cannot happen.
        std::string refusal(1, '"');
        refusal.append(text).append("\" 不是有效的数值，未作修改");
        return refusal;
    }
    value = static_cast<float>(number.value);
    return std::nullopt;
}

}  // namespace displays
