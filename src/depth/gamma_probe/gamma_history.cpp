/*
 * Turns stored gamma records and depth log records into dated values, table rows and export cells.
 * Probe records carry a day and a time but no month, so they are first dated against the moment of
 * the read-out; MergeByTime can then pair them with depth records by whole seconds. Records
 * without a valid date stay out of the merge. The row builders give the texts that ExportRowTexts
 * later completes for the workbook.
 */
#include "depth/gamma_probe/gamma_history.h"

#include "shared/whole_log_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace depth {

namespace {

constexpr std::size_t kDepthLogHeaderSize = 8;
constexpr char kDrillingText[] = "钻进";
constexpr char kFullTimePattern[] = "%Y-%m-%d %H:%M:%S";
constexpr char kDayTimePattern[] = "%d日 %H:%M:%S";

// A BCD byte as its value, or -1 when a nibble is above 9.
int StrictBcd(uint8_t bcd)
{
    const int high = bcd >> 4, low = bcd & 0x0F;
    if (high > 9 || low > 9)
        return -1;
    return high * 10 + low;
}

// The month must be 1 to 12, as it indexes the table. The century rule gives February 1900 28 days
// and February 2000 29.
int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return kDays[month - 1];
}

// The buffer holds the largest float: about 3.4e38 at "%0.2f" takes 42 characters. Longer text
// would be cut, not overrun.
std::string Format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Whole seconds of a valid date-time. A date outside the years a date-time can hold (a damaged
// record: 1e300 with status valid) counts as undated, so no difference of two overflows.
std::optional<int64_t> WholeSeconds(const platform::OleDateTime& time)
{
    if (time.status != platform::OleDateTime::Valid || !platform::SplitDateTime(time.date))
        return std::nullopt;
    // Dates count in days, so 0.5 becomes 43200. Rounding is needed because most seconds have no
    // exact binary fraction, and truncation could land one second early.
    return static_cast<int64_t>(std::llround(time.date * 86400.0));
}

}  // namespace

// A raw count of 250 with 50 extra counts and a coefficient of 2 gives 100. A coefficient of 0
// gives infinity or NaN, which GammaCellText shows as an empty cell.
float ConvertGammaCount(int16_t raw, const GammaCoefficients& coefficients)
{
    return (static_cast<float>(raw) - coefficients.mudExtraCounts) / coefficients.envCoefficient;
}

// Finds the latest date with this day and time that is not after the read-out. For a read-out on
// 10 March 2024 at 08:00, day 10 at 07:59 is 10 March, day 10 at 09:00 is 10 February, and day 31
// is 31 January, since February has no such day. The read-out month must be 1 to 12.
platform::OleDateTime DateStoredRecord(uint8_t bcdDay, uint8_t bcdHour, uint8_t bcdMinute, uint8_t bcdSecond,
                                       const platform::DateTimeFields& readOut)
{
    const int day = StrictBcd(bcdDay), hour = StrictBcd(bcdHour), minute = StrictBcd(bcdMinute),
              second = StrictBcd(bcdSecond);
    platform::OleDateTime invalid;
    invalid.status = platform::OleDateTime::Invalid;
    // StrictBcd returns -1 for a bad nibble, so the lower bounds reject damaged bytes along with
    // values out of range.
    if (day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return invalid;
    // This month first, then back month by month; a day 31 is found within three months.
    int year = readOut.year, month = readOut.month;
    const auto timeOfDay = [](int h, int m, int s) { return (h * 60 + m) * 60 + s; };
    for (int step = 0; step < 13; ++step) {
        if (day <= DaysInMonth(year, month)) {
            // Only the read-out's own month can hold a later moment; from step 1 on, any day the
            // month has lies in the past.
            const bool notAfter = step > 0 || day < readOut.day ||
                                  (day == readOut.day && timeOfDay(hour, minute, second) <=
                                                             timeOfDay(readOut.hour, readOut.minute, readOut.second));
            if (notAfter)
                return platform::MakeDateTime({year, month, day, hour, minute, second});
        }
        if (--month == 0) {
            month = 12;
            --year;
        }
    }
    return invalid;
}

GammaDepthRecord ConvertStoredRecord(std::span<const uint8_t, kStoredGammaRecordSize> bytes,
                                     const GammaCoefficients& coefficients, const platform::DateTimeFields& readOut)
{
    const auto count = [&](std::size_t offset) {
        // The counts are signed with the low byte first: FE FF becomes 0xFFFE, which is -2. The
        // cast through uint16_t keeps the sign bit in place.
        return static_cast<int16_t>(static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
    };
    GammaDepthRecord record;
    record.gamma = ConvertGammaCount(count(4), coefficients);
    record.upGamma = ConvertGammaCount(count(0), coefficients);
    record.downGamma = ConvertGammaCount(count(2), coefficients);
    // The time bytes run from seconds at 10 up to the day at 13, so they are passed in reverse.
    record.time = DateStoredRecord(bytes[13], bytes[12], bytes[11], bytes[10], readOut);
    return record;
}

int ReadOutProgress(uint32_t index, uint32_t count)
{
    if (count == 0)
        return 0;
    // Index 49 of 200 gives 50 * 100 / 200 = 25. The product is 64-bit because it would overflow
    // 32 bits from about 43 million records, and the cap holds an index beyond the announced count
    // at 100.
    return static_cast<int>(std::min<uint64_t>((static_cast<uint64_t>(index) + 1) * 100 / count, 100));
}

std::string ReadOutCountText(uint32_t index, uint32_t count)
{
    return "记录条数：" + std::to_string(static_cast<uint64_t>(index) + 1) + "/" + std::to_string(count);
}

std::string GammaCellText(float value)
{
    if (!std::isfinite(value))
        return {};
    return Format("%0.1f", value);
}

HistoryRow ProbeRecordRow(uint32_t index, const GammaDepthRecord& record)
{
    HistoryRow row;
    row[kHistoryNumberColumn] = std::to_string(static_cast<uint64_t>(index) + 1);
    row[kHistoryGammaColumn] = GammaCellText(record.gamma);
    row[4] = GammaCellText(record.upGamma);
    row[5] = GammaCellText(record.downGamma);
    row[kHistoryTimeColumn] = platform::FormatDateTime(record.time, kDayTimePattern);
    return row;
}

namespace {

// A row of a measured depth while drilling: number, "%0.2f" depth, "钻进", the full date-time.
HistoryRow DrillingRow(int row, float md, const platform::OleDateTime& time)
{
    HistoryRow out;
    out[kHistoryNumberColumn] = std::to_string(row);
    out[kHistoryMdColumn] = Format("%0.2f", md);
    out[kHistoryStateColumn] = kDrillingText;
    out[kHistoryTimeColumn] = platform::FormatDateTime(time, kFullTimePattern);
    return out;
}

}  // namespace

HistoryRow DepthLogRow(int row, const DepthLogRecord& record)
{
    return DrillingRow(row, record.holeDepth, record.time);
}

// The up and down gamma cells stay empty, because MergeByTime does not carry those values over.
HistoryRow MergedRow(int row, const GammaDepthRecord& record)
{
    HistoryRow out = DrillingRow(row, record.depth, record.time);
    out[kHistoryGammaColumn] = GammaCellText(record.gamma);
    return out;
}

DepthLogRead ReadDepthLogRecords(const std::filesystem::path& path)
{
    DepthLogRead result;
    WholeLogRead read = ReadWholeLog(path, kDepthLogHeaderSize, DepthLogRecord::kSize, kMaxHistoryDepthRecords);
    // The error text is moved out before the switch, so the early returns carry it too, with an
    // empty record list.
    result.error = std::move(read.error);
    switch (read.status) {
    case WholeLogStatus::Missing: result.status = DepthLogReadStatus::NoFile; return result;
    case WholeLogStatus::Failed: result.status = DepthLogReadStatus::Failed; return result;
    case WholeLogStatus::TooLarge: result.status = DepthLogReadStatus::TooLarge; return result;
    case WholeLogStatus::Loaded: break;
    }
    const std::size_t count = read.records.size() / DepthLogRecord::kSize;
    result.records.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        result.records.push_back(DepthLogRecord::Read(read.records.data() + i * DepthLogRecord::kSize));
    result.status = DepthLogReadStatus::Read;
    return result;
}

// Gives each dated depth record at most one probe record within the merge window; a depth record
// without a match adds no row. Both inputs are expected in time order, since the search does not
// go back before start. One probe record may serve several depth records.
std::vector<GammaDepthRecord> MergeByTime(std::span<const DepthLogRecord> depthRecords,
                                          std::span<const GammaDepthRecord> probeRecords)
{
    // The probe records that carry a date, as whole seconds.
    std::vector<std::size_t> dated;
    std::vector<int64_t> seconds;
    dated.reserve(probeRecords.size());
    seconds.reserve(probeRecords.size());
    for (std::size_t i = 0; i < probeRecords.size(); ++i) {
        if (const std::optional<int64_t> s = WholeSeconds(probeRecords[i].time)) {
            // The undated records are skipped, so a position in seconds is not a position in
            // probeRecords; dated leads back to it.
            dated.push_back(i);
            seconds.push_back(*s);
        }
    }
    std::vector<GammaDepthRecord> merged;
    const std::size_t n = seconds.size();
    std::size_t start = 0;
    for (const DepthLogRecord& d : depthRecords) {
        const std::optional<int64_t> at = WholeSeconds(d.time);
        if (!at)
            continue;
        const auto distance = [&](std::size_t j) { return std::llabs(*at - seconds[j]); };
        for (std::size_t j = start; j < n; ++j) {
            const int64_t e = distance(j);
            if (e > kMergeWindowSeconds)
                continue;
            // The first record in the window is compared with its next neighbour alone. For a
            // depth at second 100 and probe records at 98 and 101, both in the window, the
            // distances 2 and 1 pick 101. A tie goes to the later record.
            const std::size_t k = (j + 1 < n && distance(j + 1) <= e) ? j + 1 : j;
            const GammaDepthRecord& probe = probeRecords[dated[k]];
            GammaDepthRecord record;
            record.gamma = probe.gamma;
            record.time = probe.time;
            record.depth = d.holeDepth;
            merged.push_back(record);
            // The next search starts one record before the first match, so a following depth
            // record close in time can still reach the same records without scanning from the
            // beginning.
            start = j > 0 ? j - 1 : 0;
            break;
        }
    }
    return merged;
}

// Evaluates the line through both points as slope times x plus intercept: for (10, 10) and (20,
// 18), x = 15 gives 0.8 * 15 + 2 = 14. x1 and x2 must differ.
float InterpolateLinear(float x, float x1, float y1, float x2, float y2)
{
    return (y2 - y1) / (x2 - x1) * x + (y1 * x2 - y2 * x1) / (x2 - x1);
}

std::optional<float> TvdAtDepth(float md, std::span<const SurveyStation> stations)
{
    for (std::size_t i = 1; i < stations.size(); ++i) {
        const SurveyStation& a = stations[i - 1];
        const SurveyStation& b = stations[i];
        // The first pair of neighbours enclosing the depth is used, so nothing is extrapolated: a
        // depth outside the stations, or fewer than two stations, gives no value.
        if (b.md >= md && md >= a.md) {
            // Two stations at the same depth would make the interpolation divide by zero.
            if (b.md == a.md)
                return a.tvd;
            return InterpolateLinear(md, a.md, a.tvd, b.md, b.tvd);
        }
    }
    return std::nullopt;
}

// The order follows the columns of HistoryRow. The ending " Number" is not just a label:
// ExportCells tests it to decide how to fill an empty cell.
const std::array<const char*, kGammaHistoryColumns> kGammaHistoryColumnDefinitions = {
    "序号 Number", "测深 Number", "垂深 Number", "伽马 Number", "上伽马 Number", "下伽马 Number", "状态 Text", "时间 Text",
};

std::vector<std::string> ExportCells(std::span<const std::string> cells, std::span<const char* const> columns)
{
    static constexpr std::string_view kNumber = " Number";
    std::vector<std::string> out(cells.begin(), cells.end());
    // An empty cell of a number column becomes "0", while an empty text cell stays empty. Cells
    // beyond the given columns are copied unchanged.
    for (std::size_t c = 0; c < out.size() && c < columns.size(); ++c)
        if (out[c].empty() && std::string_view(columns[c]).ends_with(kNumber))
            out[c].assign(1, '0');  // not = "0": GCC 12 warns (-Wrestrict) of an overlap that cannot happen
    return out;
}

std::vector<std::string> ExportRowTexts(const HistoryRow& row)
{
    return ExportCells(row, kGammaHistoryColumnDefinitions);
}

}  // namespace depth
