#pragma once
// The printer side both programs' gamma log printing share: the device's measures, the path of a
// curve's segments, and the one page loop of print and preview.

#include "platform/prompts.h"
#include "shared/gamma_print_maths.h"

#include <QPainterPath>

#include <functional>
#include <vector>

class QPainter;
class QPrinter;

namespace gamma_print {

// Logical dots per inch and the full page in device pixels.
PrintMeasures PrinterMeasures(const QPrinter& printer);

// The segments as one path: cubic Béziers, straight pieces as lines, a gap where a segment does
// not start at the previous one's end.
QPainterPath CurvePath(const std::vector<CurveSegment>& segments);

// The print dialog (pages 1 to 65535) or the printer set-up on printer: true when accepted.
bool AskPrinter(QPrinter& printer, platform::PrintDialogKind kind);

// A job that ComputePrintJobRange refused: its box (a warning naming the record or the pages), and
// true. False, and no box, for a job that may go on.
bool ShowJobRefusal(const PrintJobRange& range);

// Begins a painter on printer, asks begin() for the page count, has print() draw each page of
// the printer's page range (all pages when it has none; none when begin() gives none) and calls
// end() once the job is done. False (and no end()) when the printer cannot start, and false when
// the printer could not finish the document.
bool PrintPages(QPrinter& printer, const std::function<int()>& begin,
                const std::function<void(QPainter& painter, int page)>& print, const std::function<void()>& end);

inline constexpr const char* kPrintStartFailedText = "未能启动打印作业。";

// Prints with document (PrintPages on the printer it is given) and shows a box when that fails.
// A printer that writes a PDF file gets a temporary file beside it from a printer of the same
// settings, and the file is replaced only once the document is whole: a failed print (a full
// disk, a missing folder) leaves the old file as it was and names the file and the reason. The
// session's printer never writes the file itself, since a PDF printer whose write failed once
// writes nothing ever after. False when the print failed.
bool PrintAndReport(QPrinter& printer, const std::function<bool(QPrinter&)>& document);

}  // namespace gamma_print
