#pragma once
// Trajectory stations and the trajectory table file "Save/trace.trg" both programs read.
//
// trace.trg, little-endian, no header or padding:
//   int32 R                      row count
//   R rows x 8 cells, each:      int32 n (0..63), n UTF-16 code units, no terminator
// A station never crosses as bytes; each program builds its stations from the cell texts.

#include "platform/ole_datetime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct SurveyStation {
    float inclination = 0.0f;  // degrees
    float azimuth = 0.0f;      // degrees
    float md = 0.0f;           // measured depth, m
    platform::OleDateTime time;
    float east = 0.0f;         // m, cumulative from the first station
    float north = 0.0f;
    float tvd = 0.0f;
    float dEast = 0.0f;        // increments from the previous station, m
    float dNorth = 0.0f;
    float dTvd = 0.0f;

    bool operator==(const SurveyStation&) const = default;
};

// Columns: row number, MD, inclination, azimuth, TVD, east, north, dogleg severity.
constexpr std::size_t kTraceColumns = 8;
constexpr std::size_t kTraceCellMaxUnits = 63;

// The most rows a table holds: far more stations than a well has. The save refuses more, so every
// table written loads back, and the reader takes no larger file.
constexpr std::size_t kMaxTraceRows = 20'000;
// Where both programs keep it (the name the size refusals give).
constexpr char kTraceFile[] = "Save/trace.trg";
constexpr std::size_t kMaxTraceFileBytes = 4 + kMaxTraceRows * kTraceColumns * (4 + 2 * kTraceCellMaxUnits);

using TraceRow = std::array<std::u16string, kTraceColumns>;
using TraceTable = std::vector<TraceRow>;

struct TraceReadResult {
    TraceTable rows;           // the rows read completely, also when ok is false
    bool ok = false;
    std::string error;
    bool fileMissing = false;  // the file does not exist (not an error of its content)
};

// Bytes of a table; empty with an error when a cell holds more than 63 code units or the table
// more than kMaxTraceRows rows.
std::optional<std::vector<uint8_t>> EncodeTraceTable(const TraceTable& rows, std::string* error = nullptr);
// Writes the table by atomic rewrite; a cell over 63 code units or more than kMaxTraceRows rows
// refuse the whole table and nothing is written.
bool WriteTraceTable(const std::filesystem::path& path, const TraceTable& rows, std::string* error = nullptr);

// Reads a table. A negative row count, a cell count outside 0..63 or counts that run past the
// end stop the reading with an error; the rows completed before stay in the result. Every
// count is checked against the bytes left before anything is allocated, and no more than
// kMaxTraceRows rows are read (a larger count is an error after them); a file over
// kMaxTraceFileBytes is refused before it is read.
TraceReadResult ReadTraceTableBytes(std::span<const uint8_t> bytes);
TraceReadResult ReadTraceTable(const std::filesystem::path& path);

// One station per row in row order: MD, inclination, azimuth, TVD, east and north from cells
// 1 to 6 by the lax text-to-number rule, narrowed to float; time 0 valid, increments 0.
std::vector<SurveyStation> BuildStations(const TraceTable& rows);
