/*
 * Turns a binary log of fixed-size depth records into tab-separated text. The export kind selects
 * the log, its record type, the header line and the proposed file name, and these choices have to
 * agree with one another. ExportDepthLogText walks the records, formats each as a line and passes
 * the lines on in batches, so the text is not built up whole in memory. Failures of the log and of
 * the text file are tracked apart and give different results.
 */
#include "curves/exports/time_depth_export.h"

#include "curves/interpolation/gamma_interpolation.h"
#include "curves/gbk_line_file.h"
#include "platform/record_log.h"
#include "platform/text.h"

#include <vector>

namespace curves {
namespace {

// Both logs are opened with this header size; only the record size depends on the kind.
constexpr std::size_t kLogHeaderSize = 8;
constexpr char kTimePattern[] = "%Y-%m-%d %H:%M:%S";
// Lines handed to the writer at a time.
constexpr std::size_t kLinesPerBatch = 4096;

}  // namespace

// The column order must match TimeDepthLine and DepthTimeLine, which build the rows below it.
const char* DepthExportHeader(DepthExportKind kind)
{
    return kind == DepthExportKind::TimeDepth ? "TIME\tHOLE\tBIT" : "HOLE\tTIME";
}

// Depths as "%.2f" writes them (FixedText rounds a float's exact value as printf does).
std::string TimeDepthLine(const DepthTimeRecord& record)
{
    std::string line = platform::FormatDateTime(record.time, kTimePattern);
    line += '\t';
    line += FixedText(static_cast<double>(record.holeDepth), 2);
    line += '\t';
    line += FixedText(static_cast<double>(record.bitDepth), 2);
    line += '\t';
    return line;
}

std::string DepthTimeLine(const DepthLogRecord& record)
{
    std::string line = FixedText(static_cast<double>(record.holeDepth), 2);
    line += '\t';
    line += platform::FormatDateTime(record.time, kTimePattern);
    return line;
}

std::string DepthExportFileName(DepthExportKind kind, const platform::OleDateTime& today)
{
    return std::string(kind == DepthExportKind::TimeDepth ? "时深" : "深时") + platform::FormatDateTime(today, "_%Y%m%d");
}

const char* DepthExportLog(DepthExportKind kind)
{
    return kind == DepthExportKind::TimeDepth ? kDepthTimeLogPath : kHoleDepthLogPath;
}

DepthExportResult ExportDepthLogText(DepthExportKind kind, const std::filesystem::path& logPath,
                                     const std::filesystem::path& textPath, std::string* error)
{
    const bool timeDepth = kind == DepthExportKind::TimeDepth;
    // The record size chosen here must belong to the type whose Read is called in the walk below,
    // or fields would be taken from the wrong offsets.
    const platform::RecordLog log(logPath, kLogHeaderSize, timeDepth ? DepthTimeRecord::kSize : DepthLogRecord::kSize);
    bool logFailed = false;
    std::string logError;
    const LineWriteResult written = WriteGbkLinesStreamed(
        textPath,
        [&](const LineSink& sink) {
            // The header takes one place in the first batch: with 5000 records the sink gets the
            // header and 4095 lines, then the other 905. An empty log still gives the header line.
            std::vector<std::string> lines{DepthExportHeader(kind)};
            lines.reserve(kLinesPerBatch);
            bool sinkFailed = false;
            const bool walked = log.ForEachRecordChunked(
                [&](std::size_t, const uint8_t* record) {
                    lines.push_back(timeDepth ? TimeDepthLine(DepthTimeRecord::Read(record))
                                              : DepthTimeLine(DepthLogRecord::Read(record)));
                    if (lines.size() < kLinesPerBatch)
                        return true;
                    // Kept outside the walk so that no further batch is sent after the sink has
                    // refused one.
                    sinkFailed = !sink(lines);
                    lines.clear();
                    return !sinkFailed;
                },
                nullptr, &logError);  // the header is not used
            if (!walked) {
                logFailed = true;
                return false;
            }
            // Sends what is left over. When the records fill the batches exactly, as 4095 do, this
            // last batch is empty.
            return !sinkFailed && sink(lines);
        },
        error);
    // Tested before written, because an unreadable log also makes the line source return false and
    // would otherwise pass for a write failure. The log's own reason replaces whatever the writer
    // put in error.
    if (logFailed) {
        if (error)
            *error = logError;
        return DepthExportResult::LogUnreadable;
    }
    return written == LineWriteResult::Written ? DepthExportResult::Written : DepthExportResult::WriteFailed;
}

}  // namespace curves
