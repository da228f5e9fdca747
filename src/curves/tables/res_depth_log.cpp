/*
 * Loads a resistivity log as a packed block of its listed records, and saves table rows back as
 * the interpolated log. LoadResLog drops the records ResRecordListed turns down, ResRowsOf makes
 * the rest into rows, and both savers end in SaveInterpolationLog. The state handed out by a load
 * comes back as `known` in a save, so the two must belong to the same table.
 */
#include "curves/tables/res_depth_log.h"

#include "shared/drill_state.h"

#include <cstring>

namespace curves {

namespace {

constexpr std::size_t kRecordSize = ResDepthRecord::kSize;

}  // namespace

ResLogLoad LoadResLog(const std::filesystem::path& path, const std::filesystem::path& interpolationLog)
{
    ResLogLoad result;
    // The paths are compared as written, without asking the file system, so the interpolated log
    // must be named with the same spelling in both arguments.
    const bool raw = path != interpolationLog;
    // The copy log's state is taken before the raw log is read: what the main program appends to
    // it from now on is not in the table.
    if (raw)
        result.state = CaptureInterpolationLogState(interpolationLog, kRecordSize);
    RecordLogRead read = ReadWholeRecordLog(path, kRecordSize, kMaxResLogRecords);
    result.status = read.status;
    result.error = std::move(read.error);
    if (read.status != RecordLogReadStatus::Loaded) {
        // Missing keeps the state captured above; every other status but Loaded hands back an
        // empty one.
        if (read.status != RecordLogReadStatus::Missing)
            result.state = {};
        return result;
    }
    if (!raw)
        result.state = read.state;
    // The listed records are moved to the front in place.
    std::vector<uint8_t>& records = read.records;
    const std::size_t count = records.size() / kRecordSize;
    std::size_t listed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* record = records.data() + i * kRecordSize;
        if (!ResRecordListed(record))
            continue;
        // With records 0 and 2 of three listed, record 2 moves to slot 1. The target slot is below
        // i here, so the two ranges never overlap, as memcpy requires.
        if (listed != i)
            std::memcpy(records.data() + listed * kRecordSize, record, kRecordSize);
        ++listed;
    }
    records.resize(listed * kRecordSize);
    result.records = std::move(records);
    result.listed = listed;
    return result;
}

std::vector<ResTableRow> ResRowsOf(const ResLogLoad& load)
{
    std::vector<ResTableRow> rows;
    rows.reserve(load.listed);
    for (std::size_t i = 0; i < load.listed; ++i)
        rows.push_back(ResRowFromRecord(ResDepthRecord::Read(load.records.data() + i * kRecordSize), i));
    return rows;
}

InterpolationLogSave SaveResInterpolationLog(std::span<const ResDepthRecord> records, const InterpolationLogState& known,
                                             const std::filesystem::path& path)
{
    InterpolationLogSave refused;
    // Checked before the buffer is made, so too many records are refused without allocating for
    // them.
    if (!FitsTheLoad(path, records.size(), kMaxResLogRecords, refused))
        return refused;
    std::vector<uint8_t> table(records.size() * kRecordSize);
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].Write(table.data() + i * kRecordSize);
    return SaveInterpolationLog(path, kRecordSize, kMaxResLogRecords, table, known);
}

InterpolationLogSave SaveResInterpolationLog(std::span<const ResTableRow> rows, const InterpolationLogState& known,
                                             const std::filesystem::path& path)
{
    std::vector<ResDepthRecord> records;
    records.reserve(rows.size());
    uint8_t state = DrillStateNone;
    for (const ResTableRow& row : rows) {
        records.push_back(ResRecordFromRow(row, state));
        // Taken from the finished record, so a run of rows whose texts name no state repeats the
        // last known one; before any is known, DrillStateNone applies.
        state = records.back().drillState;
    }
    return SaveResInterpolationLog(std::span<const ResDepthRecord>(records), known, path);
}

}  // namespace curves
