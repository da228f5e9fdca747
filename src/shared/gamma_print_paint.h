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
// end() once the job is done. False (and no end()) when the printer cannot start.
bool PrintPages(QPrinter& printer, const std::function<int()>& begin,
                const std::function<void(QPainter& painter, int page)>& print, const std::function<void()>& end);

}  // namespace gamma_print
