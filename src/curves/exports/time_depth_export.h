#pragma once
// The main program's depth logs as tab-separated text: "Save/depth2.log" (time, hole depth, bit
// depth) and "Save/depth.log" (hole depth, time), one line per whole record in file order after
// a header line. The logs are only read, chunk by chunk, so the main program's appends go on
// meanwhile; the text file is replaced atomically, so a failure never leaves half a file.

#include "shared/depth_records.h"

#include <filesystem>
#include <string>

namespace curves {

inline constexpr char kDepthTimeLogPath[] = "Save/depth2.log";
inline constexpr char kHoleDepthLogPath[] = "Save/depth.log";

enum class DepthExportKind { TimeDepth, DepthTime };

// The header line of an export (without its line end).
const char* DepthExportHeader(DepthExportKind kind);
// "2020-03-31 08:00:00\t123.46\t120.00\t": a tab also follows the bit depth.
std::string TimeDepthLine(const DepthTimeRecord& record);
// "1000.00\t2020-03-31 12:30:05".
std::string DepthTimeLine(const DepthLogRecord& record);
// The proposed file name: "时深_20200331" or "深时_20200331" for the given day.
std::string DepthExportFileName(DepthExportKind kind, const platform::OleDateTime& today);
// The log an export reads, relative to the program's folder.
const char* DepthExportLog(DepthExportKind kind);

enum class DepthExportResult { Written, LogUnreadable, WriteFailed };

// Writes the text of the log's whole records (those present when the log was opened; a torn
// tail is not counted) to textPath. Anything but Written leaves textPath as it was.
DepthExportResult ExportDepthLogText(DepthExportKind kind, const std::filesystem::path& logPath,
                                     const std::filesystem::path& textPath, std::string* error = nullptr);

}  // namespace curves
