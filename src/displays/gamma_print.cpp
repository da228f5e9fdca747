/*
 * Carries a gamma log print job from the File commands to painter calls. FilePrint and
 * FilePrintPreview both end in PrintDocument, which hands OnBeginPrinting and OnPrint to the
 * shared page loop as callbacks. OnBeginPrinting has to run before OnPrint, because it stores in
 * m_range the depths that each page is laid out with. The points and the print header are read
 * from the frame's program variables at each step and are not copied for the job.
 */
#include "displays/gamma_print.h"

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/pelorin_view.h"
#include "platform/prompts.h"
#include "platform/prompts_qt.h"
#include "shared/gamma_print_paint.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPrinter>

#include <algorithm>

namespace {

QPen PenOf(displays::PrintPen pen)
{
    const QColor grey(displays::kPrintGrey[0], displays::kPrintGrey[1], displays::kPrintGrey[2]);
    switch (pen) {
    case displays::PrintPen::Solid: return QPen(Qt::black, 1, Qt::SolidLine);
    // Flat caps keep dots and dashes at their pattern length; Qt's default square cap would
    // lengthen each by half a pen width at both ends and narrow the gaps.
    case displays::PrintPen::GreyDot: return QPen(grey, 1, Qt::DotLine, Qt::FlatCap);
    case displays::PrintPen::GreyDashDotDot: return QPen(grey, 1, Qt::DashDotDotLine, Qt::FlatCap);
    }
    return QPen(Qt::black);
}

QFont FontOf(displays::PrintFont font)
{
    QFont f(QString::fromUtf8(displays::PrintFontFace(font)));
    // The sizes are whole tenths of a point, so 240 becomes 24.0 pt.
    f.setPointSizeF(displays::PrintFontTenthsOfPoint(font) / 10.0);
    return f;
}

QPoint ToQt(gamma_print::PrintPoint p)
{
    return QPoint(p.x, p.y);
}

}  // namespace

CGammaLogPrint::CGammaLogPrint(CPelorinView& view) : m_view(view)
{
    // This writes into the frame's shared variables, so the view must already be able to reach its
    // frame when it creates this object.
    displays::SetPrintHeaderDefaults(Variables().PrintHeaderSettings);
}

// Defined here because the header only forward-declares QPrinter, and unique_ptr needs the
// complete type to delete it.
CGammaLogPrint::~CGammaLogPrint() = default;

ProgramVariables& CGammaLogPrint::Variables() const
{
    return m_view.Frame().Variables();
}

QPrinter& CGammaLogPrint::Printer()
{
    // Created on first use, then kept for the lifetime of this object.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

gamma_print::PrintMeasures CGammaLogPrint::Measures(const QPrinter& printer)
{
    return gamma_print::PrinterMeasures(printer);
}

bool CGammaLogPrint::OnPreparePrinting(bool preview)
{
    if (preview)
        return true;
    return gamma_print::AskPrinter(Printer(), platform::PrintDialogKind::Print);
}

gamma_print::PrintJobRange CGammaLogPrint::JobRange(const QPrinter& printer) const
{
    // Works the range out without touching m_range, so a command can test for a refusal before any
    // job state changes.
    const PrintHeader& header = Variables().PrintHeaderSettings;
    const gamma_print::PrintScales scales =
        gamma_print::ComputePrintScales(Measures(printer), header.depthScale, header.grFullScale);
    return gamma_print::ComputePrintJobRange(Variables().printPoints, scales);
}

int CGammaLogPrint::OnBeginPrinting(const QPrinter& printer)
{
    m_range = JobRange(printer);
    if (m_range.fault != gamma_print::PrintJobFault::None) {
        // Refused before the job started; a page set-up changed in the preview since gets no page.
        m_pages = 0;
        return m_pages;
    }
    // Without points the view keeps the print depths it had.
    if (!Variables().printPoints.empty())
        m_view.SetPrintRange({m_range.minDepth, m_range.maxDepth});
    // The depths are read back from the view, so the pages use the ones it holds; only the page
    // count comes straight from JobRange.
    m_range.minDepth = m_view.PrintRange().printMinDepth;
    m_range.maxDepth = m_view.PrintRange().printMaxDepth;
    m_pages = m_range.pages;
    return m_pages;
}

void CGammaLogPrint::OnPrint(QPainter& painter, const QPrinter& printer, int page)
{
    const ProgramVariables& variables = Variables();
    PaintPage(painter, displays::LayoutPrintPage(page, variables.printPoints, variables.PrintHeaderSettings,
                                                 Measures(printer), m_range));
}

void CGammaLogPrint::PaintPage(QPainter& painter, const displays::PrintPageLayout& page)
{
    if (page.blank)
        return;
    // The save is paired with the restore at the end, so pens, fonts and hints set for one page do
    // not leak into the next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);

    if (page.logo) {
        const QImage logo(QString::fromLatin1(kLogoResource));
        // If the logo resource does not load, the page is still printed, just without the logo.
        if (!logo.isNull())
            painter.drawImage(QRect(ToQt(page.logoAt), logo.size() * 4), logo);
    }
    for (const displays::PrintLine& line : page.lines) {
        painter.setPen(PenOf(line.pen));
        painter.drawLine(ToQt(line.from), ToQt(line.to));
    }
    painter.setPen(QPen(Qt::black));
    for (const displays::PrintText& text : page.texts) {
        painter.setFont(FontOf(text.font));
        // Taken from the painter after setFont, so the text is measured in this font at the
        // device's own resolution.
        const QFontMetrics metrics = painter.fontMetrics();
        const QString s = QString::fromStdString(text.text);
        const gamma_print::PrintPoint at = displays::PlaceText(text, metrics.horizontalAdvance(s), metrics.height());
        // PlaceText returns the top-left corner but drawText expects the baseline: a top of 100
        // with an ascent of 30 is drawn at y 130.
        painter.drawText(QPoint(at.x, at.y + metrics.ascent()), s);
    }
    for (int c = 0; c < static_cast<int>(page.curves.size()); ++c) {
        const auto& segments = page.curves[static_cast<std::size_t>(c)];
        if (segments.empty())
            continue;
        painter.setPen(PenOf(page.CurvePen(c)));
        painter.drawPath(gamma_print::CurvePath(segments));
    }
    painter.restore();
}

bool CGammaLogPrint::PrintDocument(QPrinter& printer)
{
    return gamma_print::PrintPages(
        printer, [&] { return OnBeginPrinting(printer); },
        [&](QPainter& painter, int page) { OnPrint(painter, printer, page); }, [&] { OnEndPrinting(); });
}

void CGammaLogPrint::FilePrint(bool withDialog)
{
    if (withDialog && !OnPreparePrinting(false))
        return;
    // Tested after the dialog, since another printer or paper changes the measures and with them
    // the pages or the refusal.
    if (gamma_print::ShowJobRefusal(JobRange(Printer())))
        return;
    gamma_print::PrintAndReport(Printer(), [this](QPrinter& printer) { return PrintDocument(printer); });
}

void CGammaLogPrint::FilePrintPreview()
{
    // A refused job shows no preview; the dialog that asked for it is shown again all the same.
    if (OnPreparePrinting(true) && !gamma_print::ShowJobRefusal(JobRange(Printer()))) {
        platform::PrintDialogRequest request;
        platform::PrintDevice device(Printer());
        // Each call of the callback runs the whole PrintDocument, so range and page count follow
        // the measures of the target it is given.
        platform::PrintPreview(request, device, [this](platform::PrintDevice& target) { PrintDocument(target.Printer()); });
    }
    OnEndPrintPreview();
}

void CGammaLogPrint::FilePrintSetup()
{
    gamma_print::AskPrinter(Printer(), platform::PrintDialogKind::Setup);
}

void CGammaLogPrint::OnEndPrintPreview()
{
    // The view's member is the window the request named; a dialog gone since is not shown.
    if (m_view.PreviewOwner() && m_previewOwner && m_previewOwner.data() == m_view.PreviewOwner())
        m_previewOwner->show();
}

void InstallPrintCommands(CMainFrame& frame, CPelorinView& view)
{
    // The registered commands can outlive the view; the QPointer turns null when the view is
    // destroyed, and they then do nothing.
    QPointer<CPelorinView> target(&view);
    frame.Shell().RegisterCommand(CGammaLogPrint::kPrintCommand, [target] {
        if (target)
            target->OnFilePrint();
    });
    frame.Shell().RegisterCommand(CGammaLogPrint::kPrintDirectCommand, [target] {
        if (target)
            target->Printing().FilePrint(false);
    });
    frame.Shell().RegisterCommand(CGammaLogPrint::kPrintPreviewCommand, [target] {
        if (target)
            target->OnFilePrintPreview();
    });
    frame.Shell().RegisterCommand(CGammaLogPrint::kPrintSetupCommand, [target] {
        if (target)
            target->Printing().FilePrintSetup();
    });
}
