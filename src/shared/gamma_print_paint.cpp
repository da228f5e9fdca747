/*
 * Takes a gamma print job from the dialog to a finished document. PrintAndReport chooses the
 * printer that document draws on, PrintPages runs the page loop on it, and CurvePath turns
 * computed segments into something the painter can stroke. For a PDF, the pages go to a second
 * printer and a temporary file, whose tail is checked before the target is replaced.
 */
#include "shared/gamma_print_paint.h"

#include "platform/file_error_text.h"
#include "platform/file_io.h"
#include "platform/prompts_qt.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace gamma_print {

PrintMeasures PrinterMeasures(const QPrinter& printer)
{
    PrintMeasures m;
    m.dpiX = printer.logicalDpiX();
    m.dpiY = printer.logicalDpiY();
    // The full rectangle includes the margins. It is taken at the current resolution, so measures
    // go stale once the page or resolution changes.
    const QRect full = printer.pageLayout().fullRectPixels(printer.resolution());
    m.physW = full.width();
    m.physH = full.height();
    return m;
}

bool AskPrinter(QPrinter& printer, platform::PrintDialogKind kind)
{
    platform::PrintDialogRequest request;
    request.kind = kind;
    if (kind == platform::PrintDialogKind::Print) {
        request.minPage = 1;
        request.maxPage = 0xFFFF;
    }
    platform::PrintDevice device(printer);
    return platform::PrintDialog(request, device);
}

QPainterPath CurvePath(const std::vector<CurveSegment>& segments)
{
    const auto at = [](PrintPoint p) { return QPointF(p.x, p.y); };
    QPainterPath path;
    for (const CurveSegment& s : segments) {
        // A Bézier group starts on the last point of the one before, and whole pixels compare
        // exactly, so a continuous curve stays one subpath and its pen joins are kept.
        if (path.elementCount() == 0 || path.currentPosition() != at(s.p[0]))
            path.moveTo(at(s.p[0]));
        if (s.straight)
            path.lineTo(at(s.p[1]));
        else
            path.cubicTo(at(s.p[1]), at(s.p[2]), at(s.p[3]));
    }
    return path;
}

bool ShowJobRefusal(const PrintJobRange& range)
{
    // A refused range holds 0 pages, which PrintPages would turn into a job without drawn pages,
    // so this test belongs ahead of the printing.
    if (range.fault == PrintJobFault::None)
        return false;
    platform::MessageBox(PrintJobRefusalText(range), {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
    return true;
}

bool PrintPages(QPrinter& printer, const std::function<int()>& begin,
                const std::function<void(QPainter& painter, int page)>& print, const std::function<void()>& end)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const int pages = begin();
    int from = 1;
    int to = pages;
    // std::clamp needs its low bound no higher than its high one, hence the test for at least one
    // page. With 10 pages, a request for 8 to 65535 prints 8 to 10, and one for 12 to 15 prints
    // page 10 alone.
    if (pages >= 1 && printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::clamp(printer.fromPage(), 1, pages);
        to = std::clamp(printer.toPage() > 0 ? printer.toPage() : pages, from, pages);
    }
    for (int page = from; page <= to; ++page) {
        // The painter opens on a fresh page, so a new one is asked for only between pages;
        // otherwise the job would start with a blank sheet.
        if (page > from)
            printer.newPage();
        print(painter, page);
    }
    // Ending the painter completes the document, so its result is taken before end() runs and is
    // returned even though end() runs either way.
    const bool finished = painter.end();
    end();
    return finished;
}

namespace {

// A printer for the same output as printer, with its page, range and document settings.
void CopyPrintSettings(const QPrinter& from, QPrinter& to)
{
    // The output file name is not copied: the caller sets it to the temporary file.
    to.setOutputFormat(from.outputFormat());
    to.setResolution(from.resolution());
    to.setPageLayout(from.pageLayout());
    to.setFullPage(from.fullPage());
    to.setColorMode(from.colorMode());
    to.setCopyCount(from.copyCount());
    to.setCollateCopies(from.collateCopies());
    to.setPageOrder(from.pageOrder());
    to.setDuplex(from.duplex());
    to.setDocName(from.docName());
    to.setCreator(from.creator());
    to.setPdfVersion(from.pdfVersion());
    to.setPrintRange(from.printRange());
    to.setFromTo(from.fromPage(), from.toPage());
}

// A PDF that was written to its end finishes with its end-of-file marker; one cut by a failed
// write does not.
bool EndsLikeAPdf(const std::filesystem::path& path)
{
    // Opening at the end makes tellg give the size; a file that cannot be opened counts as size 0
    // and fails.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    if (size <= 0)
        return false;
    // Only the last 64 bytes are searched: a 5000-byte file is read from 4936, a 40-byte one from
    // 0.
    const std::streamoff tail = std::min<std::streamoff>(size, 64);
    std::string last(static_cast<std::size_t>(tail), '\0');
    in.seekg(size - tail);
    in.read(last.data(), tail);
    return in && last.find("%%EOF") != std::string::npos;
}

}  // namespace

bool PrintAndReport(QPrinter& printer, const std::function<bool(QPrinter&)>& document)
{
    const QString target = printer.outputFileName();
    // Without a named PDF file there is nothing to replace, so the document goes straight to the
    // given printer.
    if (printer.outputFormat() != QPrinter::PdfFormat || target.isEmpty()) {
        if (document(printer))
            return true;
        platform::MessageBox(kPrintStartFailedText, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return false;
    }
    const std::filesystem::path path = target.toStdString();
    std::string error;
    const bool printed = platform::AtomicWriteFileWith(
        path,
        [&](const std::filesystem::path& temporary, std::string* fillError) {
            QPrinter writer(QPrinter::HighResolution);
            CopyPrintSettings(printer, writer);
            writer.setOutputFileName(QString::fromStdString(temporary.string()));
            // The tail is read while writer still exists, so document must have ended its painter
            // by then, as PrintPages does.
            if (!document(writer) || !EndsLikeAPdf(temporary)) {
                // The message names the target, since the temporary's name would mean nothing to
                // the user.
                if (fillError)
                    *fillError = platform::IncompleteFileText(path);
                return false;
            }
            return true;
        },
        &error);
    if (!printed)
        platform::MessageBox("打印失败：\n" + error, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
    return printed;
}

}  // namespace gamma_print
