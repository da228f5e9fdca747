/*
 * Turns stored probe surveys into rows of text and keeps those rows in a counted binary file. A
 * record is computed first, then formatted by ProbeSurveyRow; an export takes the same row without
 * its first column. Saving checks the row count, builds all bytes in memory and checks their size
 * before writing. Loading applies the same two limits and reports a missing, an unreadable and a
 * damaged file as different states.
 */
#include "depth/directional_probe/probe_memory.h"

#include "depth/gamma_probe/gamma_history.h"
#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "platform/ole_datetime.h"
#include "platform/text.h"

#include <algorithm>
#include <limits>

namespace depth {

namespace {

constexpr char kTimePattern[] = "%Y-%m-%d %H:%M:%S";
constexpr std::size_t kCountBytes = 4;

std::string Fixed(const char* pattern, float value)
{
    return platform::FormatC(pattern, static_cast<double>(value));
}

}  // namespace

// Entry i describes table column i + 1, so the order must follow ProbeSurveyRow: entry 2, the
// inclination, belongs to row[3].
const std::array<const char*, kProbeExportColumns> kProbeExportColumnDefinitions = {
    "序号 Number", "测深 Number", "井斜 Number", "方位 Number", "地磁倾角 Number", "重力工具面 Number",
    "磁性工具面 Number", "温度 Number", "电压 Number", "时间 Text", "泵状态 Text", "GT Number",
    "MT Number", "Gx Number", "Gy Number", "Gz Number", "Mx Number", "My Number", "Mz Number",
};

// Works on its own copy of the record, so the caller's stored one keeps its values and can be
// computed again with another calibration.
SurveyRecord ComputeStoredSurvey(SurveyRecord record, int dataFormat, const ProbeCalibration& calibration,
                                 const CalibrationCoefficients& coefficients)
{
    if (dataFormat != 0)
        ComputeSurvey(calibration, record);
    else
        ComputeSurveyFromBlock(record, coefficients);
    return record;
}

ProbeMemoryRow ProbeSurveyRow(const ProbeStoredRecord& stored)
{
    const SurveyRecord& r = stored.record;
    ProbeMemoryRow row;
    // The index is widened to 64 bits before 1 is added, so the largest 32-bit index cannot wrap
    // to 0. Index 0 gives "1" padded with spaces to five characters.
    row[kProbeNumberColumn] = platform::FormatC("%5llu", static_cast<unsigned long long>(stored.index) + 1);
    row[3] = Fixed("%0.2f", r.inclination);
    row[4] = Fixed("%0.1f", r.azimuth);
    row[5] = Fixed("%0.1f", r.dip);
    row[6] = Fixed("%0.1f", r.gravityToolface);
    row[7] = Fixed("%0.1f", r.magneticToolface);
    row[8] = Fixed("%0.1f", r.temperature);
    row[9] = Fixed("%0.1f", stored.batteryVoltage);
    row[10] = platform::FormatDateTime(stored.time, kTimePattern);
    // The space after "Open" makes both texts five characters long.
    row[11] = stored.pumpFlag != 0 ? "Open " : "Close";
    row[12] = Fixed("%0.4f", r.gt);
    row[13] = Fixed("%0.4f", r.mt);
    // The six components fill columns 14 to 19, the last of the row; a seventh would run past its
    // end.
    for (std::size_t i = 0; i < r.corrected.size(); ++i)
        row[14 + i] = Fixed("%0.4f", r.corrected[i]);
    return row;
}

std::vector<std::string> ProbeExportRow(std::span<const std::string, kProbeMemoryColumns> row)
{
    // Dropping the check box column leaves 19 cells, one for each column definition.
    return ExportCells(row.subspan<1>(), kProbeExportColumnDefinitions);
}

std::vector<uint8_t> WriteProbeMemoryTable(std::span<const ProbeMemoryCells> rows)
{
    platform::ByteWriter out;
    // The cast relies on the caller's row limit; SaveProbeMemoryTable checks it first. An empty
    // table is just this count, 4 bytes, and a row of 20 empty cells adds 20 * 4 = 80.
    out.I32(static_cast<int32_t>(rows.size()));
    for (const ProbeMemoryCells& row : rows)
        for (const std::u16string& cell : row)
            out.CountedUtf16(cell);
    return out.take();
}

ProbeMemoryRead ReadProbeMemoryTable(std::span<const uint8_t> bytes)
{
    ProbeMemoryRead result;
    platform::ByteReader in(bytes);
    const int32_t count = in.I32();
    if (!in.ok() || count < 0) {
        result.damaged = true;
        result.error = "Save/IncProbe.log: 行数无效";
        return result;
    }
    // Never more rows than the cap, whatever the count claims and the bytes could hold.
    const int32_t rows = std::min<int32_t>(count, static_cast<int32_t>(kMaxProbeMemoryRows));
    for (int32_t r = 0; r < rows; ++r) {
        ProbeMemoryCells row;
        for (std::u16string& cell : row) {
            // Every count is held against the bytes still left before any unit is read.
            cell = in.CountedUtf16(std::numeric_limits<int32_t>::max());
            if (!in.ok())
                break;
        }
        // The break above leaves only the cell loop, so the failure is tested again here. The
        // partly read row is dropped, while the whole rows before it stay in the result.
        if (!in.ok()) {
            result.damaged = true;
            result.error = "Save/IncProbe.log: 文件在第 " + std::to_string(r + 1) + " 行中结束";
            return result;
        }
        result.rows.push_back(std::move(row));
    }
    // Reached only when all rows up to the limit were read whole. A file that claims 60,000 rows
    // but ends in row 10 has already returned as damaged, with its first 9 rows.
    if (count > rows) {
        result.tooManyRows = true;
        result.rows.clear();
        result.error = platform::TooManyRowsText(kProbeMemoryPath, static_cast<uint64_t>(count), kMaxProbeMemoryRows);
    }
    return result;
}

bool SaveProbeMemoryTable(const std::filesystem::path& path, std::span<const ProbeMemoryCells> rows,
                          std::string* error)
{
    const auto refuse = [&](std::string text) {
        if (error)
            *error = std::move(text) + "，未保存！";
        return false;
    };
    if (rows.size() > kMaxProbeMemoryRows)
        return refuse(platform::TooManyRowsText(path, rows.size(), kMaxProbeMemoryRows));
    const std::vector<uint8_t> bytes = WriteProbeMemoryTable(rows);
    // The limit is 4 + 50,000 * 20 * 132 = 132,000,004 bytes. Cells with unusually long texts can
    // pass it even when the row count is allowed.
    if (bytes.size() > kMaxProbeMemoryBytes)
        return refuse(platform::FileTooLargeText(path, kMaxProbeMemoryBytes));
    return platform::AtomicWriteFile(path, bytes, error);
}

ProbeMemoryFile LoadProbeMemoryTable(const std::filesystem::path& path)
{
    ProbeMemoryFile file;
    // Tested first so that a file not yet saved is reported as NoFile, without an error text, and
    // not as a failed read.
    if (!platform::FileExists(path)) {
        file.status = ProbeMemoryLoad::NoFile;
        return file;
    }
    std::string error;
    const std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(path, kMaxProbeMemoryBytes, &error);
    if (!bytes) {
        file.status = ProbeMemoryLoad::Unreadable;
        file.read.error = error;
        return file;
    }
    file.read = ReadProbeMemoryTable(*bytes);
    // A file refused for its size leaves the table as it is, as an unreadable one does.
    file.status = file.read.tooManyRows ? ProbeMemoryLoad::Unreadable
                  : file.read.damaged   ? ProbeMemoryLoad::Damaged
                                        : ProbeMemoryLoad::Read;
    return file;
}

}  // namespace depth
