/*
 * Turns the gamma table's text rows into fixed-size log records and back, and saves or loads the
 * table as a whole. Loading, capturing and saving each return a state, the header and record count
 * the caller knows of. The next save compares that state with the file to tell which records were
 * appended since, and keeps them behind the table's rows. The caller therefore has to pass on the
 * newest state each time.
 */
#include "curves/gamma_interpolation_log.h"

#include "curves/cell_number.h"
#include "platform/byte_io.h"
#include "platform/record_log.h"
#include "platform/text.h"
#include "shared/drill_state.h"
#include "shared/log_header.h"
#include "shared/utilities.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

namespace curves {

namespace {

constexpr std::size_t kHeaderSize = LogHeader::kSize;
constexpr std::size_t kRecordSize = GammaDepthRecord::kSize;

// The cast matters: where char is signed, a byte such as 0xE5 would be negative and pass the test
// as ASCII.
std::u16string TimeText(const std::string& text)
{
    // The table writes plain ASCII times; anything else goes through the full conversion.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::u16string(text.begin(), text.end());
    return platform::Utf8ToUtf16(text);
}

std::array<uint8_t, kHeaderSize> HeaderBytes(std::size_t rows)
{
    std::array<uint8_t, kHeaderSize> bytes{};
    LogHeader header;
    // The counter is a signed 32-bit number, so a larger row count is held at INT32_MAX instead of
    // wrapping.
    header.counter = rows > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(rows);
    header.depth = 0.0f;
    WriteLogHeader(header, bytes.data());
    return bytes;
}

}  // namespace

// Column 0, the row's number, is not read: a record's place in the file stands for it.
GammaDepthRecord GammaRecordFromRow(const GammaTableRow& row, uint8_t previousState)
{
    GammaDepthRecord record;
    record.gamma = CellNumber(row[3]);
    record.upGamma = CellNumber(row[4]);
    record.downGamma = CellNumber(row[5]);
    record.leftGamma = CellNumber(row[6]);
    record.rightGamma = CellNumber(row[7]);
    record.depth = CellNumber(row[1]);
    record.tvd = CellNumber(row[2]);
    // A state text that is not recognised takes the state of the row before.
    // SaveGammaInterpolationLog passes it along and starts with DrillStateNone.
    record.drillState = static_cast<DrillState>(FindDrillState(row[8]).value_or(previousState));
    const ParsedDateTime time = ParseDateTime(TimeText(row[9]));
    // Text that does not parse and text that parses to an impossible time are both marked Invalid,
    // with 0.0 and -1.0 as their different values. GammaRowFromRecord leaves the time cell empty
    // for either.
    if (!time.parsed)
        record.time = {0.0, platform::OleDateTime::Invalid};
    else if (time.value.status != platform::OleDateTime::Valid)
        record.time = {-1.0, platform::OleDateTime::Invalid};
    else
        record.time = time.value;
    platform::StoreF32(record.spare.data(), 1.0f);
    return record;
}

// Depth is always written, but a tvd or gamma value that is zero, negative or NaN fails the test
// and leaves its cell empty.
GammaTableRow GammaRowFromRecord(const GammaDepthRecord& record, std::size_t index)
{
    GammaTableRow row;
    row[0] = std::to_string(index);
    row[1] = FixedText(static_cast<double>(record.depth), 2);
    if (record.tvd > 0.0f)
        row[2] = FixedText(static_cast<double>(record.tvd), 1);
    const float values[kGammaCurveCount] = {record.gamma, record.upGamma, record.downGamma, record.leftGamma,
                                            record.rightGamma};
    for (std::size_t c = 0; c < kGammaCurveCount; ++c)
        if (values[c] > 0.0f)
            row[3 + c] = FixedText(static_cast<double>(values[c]), 1);
    row[8] = std::string(DrillStateText(record.drillState, ""));
    if (record.time.status == platform::OleDateTime::Valid)
        row[9] = platform::FormatDateTime(record.time, "%Y-%m-%d %H:%M:%S");
    return row;
}

// A log that is missing, unreadable or without a full header gives a state with known false, and a
// save with that state carries no records over.
GammaLogState CaptureGammaLogState(const std::filesystem::path& path)
{
    GammaLogState state;
    platform::RecordLog log(path, kHeaderSize, kRecordSize);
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

GammaLogSave SaveGammaInterpolationLog(std::span<const GammaTableRow> rows, const GammaLogState& known,
                                       const std::filesystem::path& path)
{
    GammaLogSave result;
    std::vector<uint8_t> table(rows.size() * kRecordSize);
    uint8_t state = DrillStateNone;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const GammaDepthRecord record = GammaRecordFromRow(rows[i], state);
        state = record.drillState;
        record.Write(table.data() + i * kRecordSize);
    }
    // Counts the table's rows only, not the records carried behind them.
    const std::array<uint8_t, kHeaderSize> header = HeaderBytes(rows.size());

    platform::RecordLog log(path, kHeaderSize, kRecordSize);
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path, sizeError);
    // A missing log, or one whose creation never got to a whole header, holds nothing to keep.
    if (!log.Exists() || (!sizeError && size < kHeaderSize)) {
        result.ok = log.Rewrite(header, table, &result.error);
    } else {
        // Example: the state knows 100 records, the file has 103 under the same header and the
        // table now has 90 rows. The last 3 are carried, so 93 are written, while the returned
        // state says 90. If nothing else changes, the next save finds 93 against 90 and carries
        // the same 3 again.
        result.ok = log.Modify(
            [&](std::vector<uint8_t>& oldHeader, std::vector<uint8_t>& records) {
                const std::size_t count = records.size() / kRecordSize;
                std::vector<uint8_t> appended;
                if (known.known && count > known.records &&
                    std::equal(oldHeader.begin(), oldHeader.end(), known.header.begin(), known.header.end())) {
                    appended.assign(records.begin() + static_cast<std::ptrdiff_t>(known.records * kRecordSize),
                                    records.end());
                }
                result.carried = appended.size() / kRecordSize;
                // The appended records were copied out above, because this swap replaces the old
                // ones. Afterwards table holds the old bytes, so the callback counts on running
                // once.
                records.swap(table);
                records.insert(records.end(), appended.begin(), appended.end());
                oldHeader.assign(header.begin(), header.end());
                return true;
            },
            &result.error);
    }
    if (!result.ok) {
        // The callback sets this before the write is done, so a failed write has to take it back.
        result.carried = 0;
        return result;
    }
    result.state.known = true;
    result.state.header = header;
    // Only the table's own rows are known: the records kept after them are still not in the
    // table, so the next save keeps them again.
    result.state.records = rows.size();
    return result;
}

GammaLogLoad LoadGammaInterpolationLog(const std::filesystem::path& path)
{
    GammaLogLoad result;
    platform::RecordLog log(path, kHeaderSize, kRecordSize);
    if (!log.Exists()) {
        result.status = GammaLogLoadStatus::Missing;
        return result;
    }
    std::vector<uint8_t> header, records;
    if (!log.ReadAll(&header, &records, &result.error)) {
        result.status = GammaLogLoadStatus::Failed;
        return result;
    }
    const std::size_t count = records.size() / kRecordSize;
    // The table's sort compares the depth texts' numbers; the texts round the depths, which keeps
    // their order, so ordering by the depths themselves (a text that is no number reads 0) gives
    // an order the sort would give too.
    std::vector<float> depth(count);
    for (std::size_t i = 0; i < count; ++i) {
        // NaN compares false with everything, which would break the ordering std::stable_sort
        // requires, so depths that are not finite sort as 0.
        const float d = platform::LoadF32(records.data() + i * kRecordSize + GammaDepthRecord::kDepthOffset);
        depth[i] = std::isfinite(d) ? d : 0.0f;
    }
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // Sorts record numbers, not records, and equal depths stay in file order: depths 5, 3, 3 give
    // the order 1, 2, 0. Those numbers also go into column 0, so a row shows its place in the
    // file.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return depth[a] < depth[b]; });
    result.rows.resize(count);
    for (std::size_t k = 0; k < count; ++k)
        result.rows[k] = GammaRowFromRecord(GammaDepthRecord::Read(records.data() + std::size_t{order[k]} * kRecordSize), order[k]);
    result.state.known = true;
    std::copy_n(header.begin(), std::min(header.size(), kHeaderSize), result.state.header.begin());
    // Everything read counts as known, so the next save carries only records appended after this
    // load.
    result.state.records = count;
    result.status = GammaLogLoadStatus::Loaded;
    return result;
}

}  // namespace curves
