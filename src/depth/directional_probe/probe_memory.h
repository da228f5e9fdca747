#pragma once
// The directional probe's stored surveys without their window: the survey computation by the
// probe's data format, the twenty table texts of a computed survey, the rows an export writes,
// and the table file "Save/IncProbe.log":
//   int32 R                 row count
//   R rows of 20 cells      each an int32 count n of UTF-16 code units, then the n units
// No header and no terminator; the file's length follows from the counts.

#include "core/devices/device_replies.h"
#include "core/survey/survey_computation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace depth {

inline constexpr char kProbeMemoryPath[] = "Save/IncProbe.log";
inline constexpr char kProbeMemorySheet[] = "历史数据";
inline constexpr int kProbeMemoryColumns = 20;
// Column 1 "序号" and column 2 "测深" (always empty); column 0 holds only the check box.
inline constexpr int kProbeNumberColumn = 1;
inline constexpr int kProbeDepthColumn = 2;
// The sheet's columns, table columns 1 to 19.
inline constexpr int kProbeExportColumns = kProbeMemoryColumns - 1;
extern const std::array<const char*, kProbeExportColumns> kProbeExportColumnDefinitions;

// The most rows the file holds, more surveys than a probe's memory keeps, and the most bytes: a
// computed row's cells are under 64 units each (a float's "%0.4f" is at most 46). The save
// refuses a larger table, so every file written loads back; the load refuses a larger file
// before reading it.
inline constexpr std::size_t kMaxProbeMemoryRows = 50'000;
inline constexpr std::size_t kMaxProbeMemoryBytes = 4 + kMaxProbeMemoryRows * kProbeMemoryColumns * (4 + 2 * 64);

// UTF-8 texts of one table row, columns 0 to 19.
using ProbeMemoryRow = std::array<std::string, kProbeMemoryColumns>;
// The same as the file holds them.
using ProbeMemoryCells = std::array<std::u16string, kProbeMemoryColumns>;

// The survey of a stored record: ComputeSurvey with the calibration when the data format is not
// 0, ComputeSurveyFromBlock with the coefficients when it is. A survey they cannot compute keeps
// the zeros they leave.
SurveyRecord ComputeStoredSurvey(SurveyRecord record, int dataFormat, const ProbeCalibration& calibration,
                                 const CalibrationCoefficients& coefficients);

// The row of a computed survey: "%5d" of index + 1, inclination "%0.2f", azimuth, dip, both
// toolfaces, temperature and voltage "%0.1f", the date-time, "Open " or "Close", GT, MT and the
// six calibrated components "%0.4f"; columns 0 and 2 empty.
ProbeMemoryRow ProbeSurveyRow(const ProbeStoredRecord& stored);

// The texts an exported row writes: table columns 1 to 19, an empty cell of a Number column as
// "0" (the time and the pump state are written as they are).
std::vector<std::string> ProbeExportRow(std::span<const std::string, kProbeMemoryColumns> row);

// The file's bytes for rows.
std::vector<uint8_t> WriteProbeMemoryTable(std::span<const ProbeMemoryCells> rows);

struct ProbeMemoryRead {
    std::vector<ProbeMemoryCells> rows;  // every row read whole
    bool damaged = false;                // the counts ran past the end of the file
    bool tooManyRows = false;            // the file holds more than kMaxProbeMemoryRows rows: none kept
    std::string error;                   // why, when damaged or unreadable
};
// Rows up to the first count that is negative or runs past the end: every count is checked
// against the bytes left before anything is allocated, and no more than kMaxProbeMemoryRows rows
// are read: a file holding more gives none (tooManyRows).
ProbeMemoryRead ReadProbeMemoryTable(std::span<const uint8_t> bytes);

// The file whole, through a temporary file and a rename: the old file stays when this fails. More
// than kMaxProbeMemoryRows rows or kMaxProbeMemoryBytes bytes are refused and nothing is written.
bool SaveProbeMemoryTable(const std::filesystem::path& path, std::span<const ProbeMemoryCells> rows,
                          std::string* error = nullptr);

enum class ProbeMemoryLoad { Read, NoFile, Unreadable, Damaged };
struct ProbeMemoryFile {
    ProbeMemoryLoad status = ProbeMemoryLoad::Unreadable;
    ProbeMemoryRead read;
};
ProbeMemoryFile LoadProbeMemoryTable(const std::filesystem::path& path);

}  // namespace depth
