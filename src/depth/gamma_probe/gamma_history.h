#pragma once
// The gamma probe memory history without its window: the conversion and dating of a record read
// from the probe's memory, the hole-depth log read-out, the pairing of depth records with probe
// records by time, the true vertical depth of a measured depth from the survey stations, and the
// table texts of each kind of row and of the exported rows.

#include "depth/tracking/depth_logs.h"
#include "platform/ole_datetime.h"
#include "shared/depth_records.h"
#include "shared/gamma_coefficients.h"
#include "shared/gamma_depth_record.h"
#include "shared/survey_station.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace depth {

inline constexpr char kGammaHistorySheet[] = "井深伽马数据";
inline constexpr int kGammaHistoryColumns = 8;
// Columns of the table: number, MD, TVD, gamma, upper, lower, state, time.
inline constexpr int kHistoryNumberColumn = 0;
inline constexpr int kHistoryMdColumn = 1;
inline constexpr int kHistoryTvdColumn = 2;
inline constexpr int kHistoryGammaColumn = 3;
inline constexpr int kHistoryStateColumn = 6;
inline constexpr int kHistoryTimeColumn = 7;
// The merge window in whole seconds (inclusive).
inline constexpr int64_t kMergeWindowSeconds = 20;

using HistoryRow = std::array<std::string, kGammaHistoryColumns>;

// A stored record as the probe sends it: int16 upper, lower and average raw counts at 0, 2, 4,
// four unused bytes, BCD second, minute, hour and day of month at 10 to 13.
inline constexpr std::size_t kStoredGammaRecordSize = 14;

// A raw count less the mud extra counts, divided by the environment coefficient (32-bit floats).
float ConvertGammaCount(int16_t raw, const GammaCoefficients& coefficients);

// The day, hour, minute and second of a stored record, given the year and month of the latest
// such moment not after readOut (months without that day are passed over). A field that makes no
// date (a nibble above 9, an hour over 23, a day 0, ...) gives status Invalid.
platform::OleDateTime DateStoredRecord(uint8_t bcdDay, uint8_t bcdHour, uint8_t bcdMinute, uint8_t bcdSecond,
                                       const platform::DateTimeFields& readOut);

// Gamma, upper and lower gamma and the dated time of a stored record (the first 14 bytes).
GammaDepthRecord ConvertStoredRecord(std::span<const uint8_t, kStoredGammaRecordSize> bytes,
                                     const GammaCoefficients& coefficients, const platform::DateTimeFields& readOut);

// The read-out's progress after record index of count (64-bit, so no count overflows it), at
// most 100; 0 for a count of 0.
int ReadOutProgress(uint32_t index, uint32_t count);
// "记录条数：<index + 1>/<count>".
std::string ReadOutCountText(uint32_t index, uint32_t count);

// "%0.1f" of a value; a value that is not finite leaves the cell empty.
std::string GammaCellText(float value);

// Row of a record read from the probe: number index + 1, the three gammas, "%d日 %H:%M:%S".
HistoryRow ProbeRecordRow(uint32_t index, const GammaDepthRecord& record);
// Row of a depth log record at table position row: "%0.2f" depth, "钻进", the full date-time.
HistoryRow DepthLogRow(int row, const DepthLogRecord& record);
// Row of a merged record at position row: depth, gamma, "钻进", the full date-time.
HistoryRow MergedRow(int row, const GammaDepthRecord& record);

// The history lists at most this many hole-depth records; a bigger "Save/depth.log" is refused by
// its size before anything is read.
inline constexpr std::size_t kMaxHistoryDepthRecords = kMaxDepthLogRecords;

// "Save/depth.log": its records after the 8-byte header, all read in one go (ReadWholeLog).
enum class DepthLogReadStatus { Read, NoFile, Failed, TooLarge };
struct DepthLogRead {
    DepthLogReadStatus status = DepthLogReadStatus::Failed;
    std::vector<DepthLogRecord> records;
    std::string error;  // Failed: the reason; TooLarge: the box's text, naming the file and its size
};
DepthLogRead ReadDepthLogRecords(const std::filesystem::path& path);

// Pairs each depth record with the probe record nearest in time within the window (the later of
// two equally near ones), both lists taken in ascending time; the search of each depth record
// starts just before the last match. Probe records without a valid date take no part. The
// result carries the probe record's gamma and time and the depth record's depth.
std::vector<GammaDepthRecord> MergeByTime(std::span<const DepthLogRecord> depthRecords,
                                          std::span<const GammaDepthRecord> probeRecords);

// (y2 − y1) / (x2 − x1) · x + (y1 · x2 − y2 · x1) / (x2 − x1), in 32-bit floats.
float InterpolateLinear(float x, float x1, float y1, float x2, float y2);

// The TVD at measured depth md from the first pair of consecutive stations that brackets it
// (inclusive); a pair of equal depths gives the first station's TVD. Empty outside every pair
// and with fewer than two stations.
std::optional<float> TvdAtDepth(float md, std::span<const SurveyStation> stations);

// The sheet's columns ("<name> Number" / "<name> Text"), one per table column.
extern const std::array<const char*, kGammaHistoryColumns> kGammaHistoryColumnDefinitions;

// The texts a row exports under columns: an empty cell of a "<name> Number" column as "0".
std::vector<std::string> ExportCells(std::span<const std::string> cells, std::span<const char* const> columns);
// The same for a row of the gamma history.
std::vector<std::string> ExportRowTexts(const HistoryRow& row);

}  // namespace depth
