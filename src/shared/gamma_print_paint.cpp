#include "shared/gamma_print_paint.h"

#include "platform/prompts_qt.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace gamma_print {

PrintMeasures PrinterMeasures(const QPrinter& printer)
{
    PrintMeasures m;
    m.dpiX = printer.logicalDpiX();
    m.dpiY = printer.logicalDpiY();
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
    if (pages >= 1 && printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::clamp(printer.fromPage(), 1, pages);
        to = std::clamp(printer.toPage() > 0 ? printer.toPage() : pages, from, pages);
    }
    for (int page = from; page <= to; ++page) {
        if (page > from)
            printer.newPage();
        print(painter, page);
    }
    painter.end();
    end();
    return true;
}

}  // namespace gamma_print
