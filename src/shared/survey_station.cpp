/*
 * Converts the trajectory table between rows of cell texts, its counted binary form and float
 * stations. Writing checks the whole table in EncodeTraceTable before a byte is produced, then
 * hands the finished buffer to an atomic file write. Reading goes from the file through
 * ReadTraceTableBytes, which trusts no count until it has been compared with the limits and the
 * bytes left. BuildStations is a separate step on the decoded texts, so a table can be read and
 * written back without its cells passing through float.
 */
#include "shared/survey_station.h"

#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "shared/utilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A row therefore takes at least 8 * 4 = 32 bytes, which bounds how many rows a given number of
// bytes can hold.
constexpr std::size_t kCellMinBytes = 4;  // an empty cell is its count alone
constexpr std::size_t kRowMinBytes = kTraceColumns * kCellMinBytes;

// Row and column are counted from 0 in the message.
std::string CellName(std::size_t row, std::size_t column)
{
    return "row " + std::to_string(row) + ", column " + std::to_string(column);
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeTraceTable(const TraceTable& rows, std::string* error)
{
    // Cells are checked before the row count, so a table that breaks both limits is reported by
    // its first overlong cell.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < kTraceColumns; ++c) {
            if (rows[r][c].size() > kTraceCellMaxUnits) {
                if (error)
                    *error = "trajectory table, " + CellName(r, c) + ": " + std::to_string(rows[r][c].size()) +
                             " characters, at most 63 can be stored";
                return std::nullopt;
            }
        }
    }
    if (rows.size() > kMaxTraceRows) {
        if (error)
            *error = platform::TooManyRowsText(kTraceFile, rows.size(), kMaxTraceRows) + "，未保存！";
        return std::nullopt;
    }
    platform::ByteWriter out;
    // The narrowing cannot lose anything, since the row limit was checked above.
    out.I32(static_cast<int32_t>(rows.size()));
    for (const auto& row : rows)
        for (const auto& cell : row)
            out.CountedUtf16(cell);
    return out.take();
}

bool WriteTraceTable(const std::filesystem::path& path, const TraceTable& rows, std::string* error)
{
    const auto bytes = EncodeTraceTable(rows, error);
    if (!bytes)
        return false;
    return platform::AtomicWriteFile(path, *bytes, error);
}

// The error texts depend on where reading stopped, and result.ok is set only at the very end, so
// every early return hands back the completed rows with ok false. A row cut short is dropped
// whole, because it is appended only after its eighth cell.
TraceReadResult ReadTraceTableBytes(std::span<const uint8_t> bytes)
{
    TraceReadResult result;
    platform::ByteReader in(bytes);
    const int32_t rowCount = in.I32();
    if (!in.ok()) {
        result.error = "trajectory table: the file ends before its row count";
        return result;
    }
    // Has to precede the casts to size_t below, which would turn -1 into a huge count.
    if (rowCount < 0) {
        result.error = "trajectory table: negative row count " + std::to_string(rowCount);
        return result;
    }
    // Only as many rows as the bytes left could hold, whatever the count claims.
    result.rows.reserve(std::min<std::size_t>(static_cast<std::size_t>(rowCount), in.remaining() / kRowMinBytes));
    // Never more rows than the cap, whatever the count claims and the bytes could hold.
    const std::size_t rows = std::min<std::size_t>(static_cast<std::size_t>(rowCount), kMaxTraceRows);
    for (std::size_t r = 0; r < rows; ++r) {
        TraceRow row;
        for (std::size_t c = 0; c < kTraceColumns; ++c) {
            // The reader's state is tested before units is used, so a failed read is reported as a
            // short file and not as a bad count.
            const int32_t units = in.I32();
            if (!in.ok()) {
                result.error = "trajectory table: the file ends at " + CellName(r, c) + " of " +
                               std::to_string(rowCount) + " rows";
                return result;
            }
            if (units < 0 || static_cast<std::size_t>(units) > kTraceCellMaxUnits) {
                result.error = "trajectory table, " + CellName(r, c) + ": character count " + std::to_string(units) +
                               " is outside 0 to 63";
                return result;
            }
            // Tested before the resize, so the loop below has all its bytes: 63 units need 126.
            if (static_cast<std::size_t>(units) * 2 > in.remaining()) {
                result.error = "trajectory table: the file ends inside " + CellName(r, c);
                return result;
            }
            row[c].resize(static_cast<std::size_t>(units));
            for (auto& unit : row[c])
                unit = static_cast<char16_t>(in.U16());
        }
        result.rows.push_back(std::move(row));
    }
    // Reached only when the capped rows were all read: a count of 20001 returns 20000 rows and
    // this error.
    if (static_cast<std::size_t>(rowCount) > rows) {
        result.error = platform::TooManyRowsText(kTraceFile, static_cast<uint64_t>(rowCount), kMaxTraceRows);
        return result;
    }
    result.ok = true;
    return result;
}

TraceReadResult ReadTraceTable(const std::filesystem::path& path)
{
    if (!platform::FileExists(path)) {
        TraceReadResult result;
        // Set only here, so a caller can tell an absent table from one that exists but fails to
        // read.
        result.fileMissing = true;
        result.error = "trajectory table " + path.string() + " not found";
        return result;
    }
    std::string error;
    const auto bytes = platform::ReadWholeFile(path, kMaxTraceFileBytes, &error);
    if (!bytes) {
        TraceReadResult result;
        result.error = error;
        return result;
    }
    return ReadTraceTableBytes(*bytes);
}

// Cells 0 and 7 are not used. The columns stand in a different order from the struct's fields, so
// each is assigned by name. The stations match the rows index for index, since a row with
// unreadable numbers still yields a station, with 0 in those fields.
std::vector<SurveyStation> BuildStations(const TraceTable& rows)
{
    // A number beyond the float range reads 0, as every other cell read as a number.
    auto number = [](const std::u16string& cell) { return CellFloat(cell); };
    std::vector<SurveyStation> stations;
    stations.reserve(rows.size());
    for (const auto& row : rows) {
        SurveyStation s;
        s.md = number(row[1]);
        s.inclination = number(row[2]);
        s.azimuth = number(row[3]);
        s.tvd = number(row[4]);
        s.east = number(row[5]);
        s.north = number(row[6]);
        stations.push_back(s);
    }
    return stations;
}
