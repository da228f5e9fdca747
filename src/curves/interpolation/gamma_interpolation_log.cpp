/*
 * Converts gamma table rows to fixed-size binary records and back, and saves and loads a log of
 * such records. A save builds the records in ascending row order, because a row whose status text
 * names no state takes the state of the row before it, and then hands the packed block to
 * SaveInterpolationLog together with what the caller knows of the log. A load keeps the record
 * bytes as read and sorts only an index array by depth. Cell texts and numbers are decoded from
 * those bytes when a cell or row is asked for.
 */
#include "curves/interpolation/gamma_interpolation_log.h"

#include "curves/tables/cell_number.h"
#include "curves/tables/gamma_table_logic.h"
#include "platform/address_space.h"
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
// A row names its record by a 32-bit index.
static_assert(kMaxGammaLogRecords <= UINT32_MAX);

}  // namespace

GammaDepthRecord GammaRecordFromCells(const GammaRowCells& cells, uint8_t previousState)
{
    GammaDepthRecord record;
    record.depth = cells.numbers[0];
    record.tvd = cells.numbers[1];
    record.gamma = cells.numbers[2];
    record.upGamma = cells.numbers[3];
    record.downGamma = cells.numbers[4];
    record.leftGamma = cells.numbers[5];
    record.rightGamma = cells.numbers[6];
    record.drillState = static_cast<DrillState>(FindDrillState(cells.state).value_or(previousState));
    record.time = CellDateTime(cells.time);
    platform::StoreF32(record.spare.data(), 1.0f);
    return record;
}

GammaDepthRecord GammaRecordFromRow(const GammaTableRow& row, uint8_t previousState)
{
    GammaRowCells cells;
    // Column 0 is the row number and is not stored, so numbers[c] comes from column c + 1:
    // numbers[0] is the depth in column 1, numbers[6] the right gamma in column 7.
    for (std::size_t c = 0; c < cells.numbers.size(); ++c)
        cells.numbers[c] = CellNumber(row[1 + c]);
    cells.state = row[8];
    cells.time = row[9];
    return GammaRecordFromCells(cells, previousState);
}

std::string GammaCellFromRecord(const GammaDepthRecord& record, std::size_t index, int column)
{
    // An empty cell is stored as 0, so showing 0 as an empty text brings it back unchanged.
    // Negative values and NaN fail the comparison too and also give an empty text.
    const auto positive = [](float value) {
        return value > 0.0f ? FixedText(static_cast<double>(value), 1) : std::string();
    };
    switch (column) {
    case 0: return std::to_string(index);
    case 1: return FixedText(static_cast<double>(record.depth), 2);
    case 2: return positive(record.tvd);
    case 3: return positive(record.gamma);
    case 4: return positive(record.upGamma);
    case 5: return positive(record.downGamma);
    case 6: return positive(record.leftGamma);
    case 7: return positive(record.rightGamma);
    case 8: return std::string(DrillStateText(record.drillState, ""));
    case 9:
        return record.time.status == platform::OleDateTime::Valid
                   ? platform::FormatDateTime(record.time, "%Y-%m-%d %H:%M:%S")
                   : std::string();
    default: return {};
    }
}

GammaTableRow GammaRowFromRecord(const GammaDepthRecord& record, std::size_t index)
{
    GammaTableRow row;
    for (std::size_t c = 0; c < row.size(); ++c)
        row[c] = GammaCellFromRecord(record, index, static_cast<int>(c));
    return row;
}

std::string GammaLogLoad::Text(std::size_t row, int column) const
{
    // The row must be below RowCount(). The index is the record's place in the file and also its
    // shown number, so with order {2, 0, 1} the first row shows record 2 and is numbered 2.
    const std::size_t index = order[row];
    return GammaCellFromRecord(GammaDepthRecord::Read(records.data() + index * kRecordSize), index, column);
}

std::optional<CellValue> GammaLogLoad::Number(std::size_t row, int column) const
{
    // The TVD cell shows the record's TVD here, which the raw log's rows leave empty.
    if (column == kColTvd)
        return std::nullopt;
    return GammaRecordNumber(records.data() + std::size_t{order[row]} * kRecordSize, column);
}

GammaTableRow GammaLogLoad::Row(std::size_t row) const
{
    const std::size_t index = order[row];
    return GammaRowFromRecord(GammaDepthRecord::Read(records.data() + index * kRecordSize), index);
}

GammaLogState CaptureGammaLogState(const std::filesystem::path& path)
{
    return CaptureInterpolationLogState(path, kRecordSize);
}

GammaLogSave SaveGammaInterpolationLog(std::span<const GammaTableRow> rows, const GammaLogState& known,
                                       const std::filesystem::path& path)
{
    return SaveGammaInterpolationRows(
        rows.size(),
        [rows](std::size_t i, uint8_t previousState) { return GammaRecordFromRow(rows[i], previousState); }, known,
        path);
}

GammaLogSave SaveGammaInterpolationRows(std::size_t count,
                                        const std::function<GammaDepthRecord(std::size_t, uint8_t)>& recordOf,
                                        const GammaLogState& known, const std::filesystem::path& path)
{
    GammaLogSave refused;
    // Checked before the buffer is allocated, so a count that does not fit returns early and no
    // record is built.
    if (!FitsTheLoad(path, count, kMaxGammaLogRecords, refused))
        return refused;
    std::vector<uint8_t> table(count * kRecordSize);
    // Leading rows whose status text names no state get this one, as no row comes before them.
    uint8_t state = DrillStateNone;
    for (std::size_t i = 0; i < count; ++i) {
        const GammaDepthRecord record = recordOf(i, state);
        // Carries the state on to the next row: status texts naming state 2, then nothing known,
        // then nothing known are stored as 2, 2, 2. Converting the rows in another order would
        // change the stored states.
        state = record.drillState;
        record.Write(table.data() + i * kRecordSize);
    }
    return SaveInterpolationLog(path, kRecordSize, kMaxGammaLogRecords, table, known);
}

GammaLogLoad LoadGammaInterpolationLog(const std::filesystem::path& path)
{
    GammaLogLoad result;
    // The same cap and refusal as the raw gamma log's load.
    RecordLogRead read = ReadWholeRecordLog(path, kRecordSize, kMaxGammaLogRecords);
    result.status = read.status;
    result.error = std::move(read.error);
    // Only status and error are set on this path; the records and the order stay empty, so
    // RowCount() is 0.
    if (read.status != GammaLogLoadStatus::Loaded)
        return result;
    // Moved before the pointer below is taken, since depthOf reads through that pointer. The
    // vector must not be resized while depthOf is in use.
    result.records = std::move(read.records);
    const std::size_t count = result.records.size() / kRecordSize;
    // The table's sort compares the depth texts' numbers; the texts round the depths, which keeps
    // their order, so ordering by the depths themselves (a text that is no number reads 0) gives
    // an order the sort would give too.
    const uint8_t* const records = result.records.data();
    const auto depthOf = [records](uint32_t i) {
        const float d = platform::LoadF32(records + std::size_t{i} * kRecordSize + GammaDepthRecord::kDepthOffset);
        // NaN compares false with everything, which would break the ordering std::stable_sort
        // relies on, so a depth that is not finite sorts as 0.
        return std::isfinite(d) ? d : 0.0f;
    };
    platform::EnsureAddressSpace(count * sizeof(uint32_t));
    result.order.resize(count);
    std::iota(result.order.begin(), result.order.end(), 0u);
    // Records already in depth order keep the file order set above, which saves the sort and its
    // two extra buffers of four bytes per record each.
    if (!InDepthOrder(static_cast<int>(count), [&depthOf](int i) { return depthOf(static_cast<uint32_t>(i)); })) {
        // The depths side by side for the sort, and the sort's buffer.
        platform::EnsureAddressSpace(count * (sizeof(float) + sizeof(uint32_t)));
        std::vector<float> depth(count);
        // The 32-bit counter can reach count because the read refuses more than
        // kMaxGammaLogRecords records, which the assertion above keeps within 32 bits.
        for (uint32_t i = 0; i < count; ++i)
            depth[i] = depthOf(i);
        // Moves indices only, never the records. Depths 12.5, 10.0, 12.5 give the order 1, 0, 2:
        // the sort must be stable so that equal depths stay in file order.
        std::stable_sort(result.order.begin(), result.order.end(),
                         [&depth](uint32_t a, uint32_t b) { return depth[a] < depth[b]; });
    }
    result.state = read.state;
    return result;
}

}  // namespace curves
