// The top-right view: the current layout's name on screen, and the printed gamma log. The page
// is laid out by curves/gamma_log_print.h; this side only measures texts and paints.
#include "curves/printing/gamma_log_print_view.h"

#include "curves/frame/main_frame.h"
#include "platform/prompts.h"
#include "platform/prompts_qt.h"
#include "shared/gamma_print_paint.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPen>

#include <algorithm>

namespace tessaly {
namespace {

// Thin ignores the pen's colour and width; width 0 is Qt's cosmetic pen, one pixel at any scale.
// The others use flat caps, because Qt's default square cap would lengthen each line and dash by
// half the pen width at both ends.
QPen PenOf(const curves::LogPen& pen)
{
    const QColor colour(pen.colour[0], pen.colour[1], pen.colour[2]);
    switch (pen.style) {
    case curves::LogPenStyle::Thin: return QPen(Qt::black, 0, Qt::SolidLine);
    case curves::LogPenStyle::Solid: return QPen(colour, pen.width, Qt::SolidLine, Qt::FlatCap);
    case curves::LogPenStyle::Dash: return QPen(colour, pen.width, Qt::DashLine, Qt::FlatCap);
    case curves::LogPenStyle::Dot: return QPen(colour, pen.width, Qt::DotLine, Qt::FlatCap);
    case curves::LogPenStyle::DashDotDot: return QPen(colour, pen.width, Qt::DashDotDotLine, Qt::FlatCap);
    }
    return QPen(Qt::black);
}

QFont FontOf(curves::LogFont font)
{
    QFont f(QString::fromUtf8(curves::LogFontFace(font)));
    f.setPointSize(curves::LogFontPoints(font));
    return f;
}

QPoint ToQt(gamma_print::PrintPoint p)
{
    return QPoint(p.x, p.y);
}

}  // namespace

CTessalisView::CTessalisView(QWidget* parent)
    : CCurvePane("CTessalisView", parent), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
}

void CTessalisView::SetStartValues(GammaPrintSettingsRecord& settings)
{
    settings.range = 300.0f;
    settings.scale = 500.0f;
    settings.xAxis = 0;
    settings.yAxis = 0;
}

CTessalisView::~CTessalisView() = default;

void CTessalisView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(235, 234, 231));
    // Without a parent frame the pane falls back to the Resistivity name.
    const CMainFrame* frame = ParentFrame(this);
    const bool gamma = frame && frame->DisplayType() == curves::DisplayTypeGamma;
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(rect(), Qt::AlignCenter, gamma ? QStringLiteral("Gamma") : QStringLiteral("Resistivity"));
}

gamma_print::PrintMeasures CTessalisView::Measures(const QPrinter& printer)
{
    return gamma_print::PrinterMeasures(printer);
}

bool CTessalisView::OnPreparePrinting(bool preview)
{
    if (preview)
        return true;
    return gamma_print::AskPrinter(*m_printer, platform::PrintDialogKind::Print);
}

// Must run before OnPrint, which lays out its pages with the m_job stored here. The measures come
// from the printer passed in, so a preview's device gets its own scales.
int CTessalisView::OnBeginPrinting(const QPrinter& printer)
{
    const ProgramVariables& variables = FrameVariables(this);
    m_job = curves::BeginGammaPrintJob(Measures(printer), variables.gammaPrintRecords, variables.GammaPrintSettings);
    // An empty vector or a faulty range leaves the depths of the last good job in place.
    if (!variables.gammaPrintRecords.empty() && m_job.range.fault == gamma_print::PrintJobFault::None) {
        m_minDepth = m_job.range.minDepth;
        m_maxDepth = m_job.range.maxDepth;
    }
    return m_job.lastPage;
}

// Tries the job on a local copy, so m_job stays as it was. It measures m_printer and therefore
// belongs after the print dialog, whose choices can change the page size.
bool CTessalisView::JobRefused()
{
    const ProgramVariables& variables = FrameVariables(this);
    const curves::GammaPrintJob job =
        curves::BeginGammaPrintJob(Measures(*m_printer), variables.gammaPrintRecords, variables.GammaPrintSettings);
    return gamma_print::ShowJobRefusal(job.range);
}

// Reads the records and settings anew for each page; they must still be the ones m_job was built
// from.
void CTessalisView::OnPrint(QPainter& painter, const QPrinter&, int page)
{
    const ProgramVariables& variables = FrameVariables(this);
    PaintPage(painter,
              curves::LayoutGammaPrintPage(page, variables.gammaPrintRecords, variables.GammaPrintSettings, m_job));
}

void CTessalisView::PaintPage(QPainter& painter, const curves::LogPage& page)
{
    if (page.blank)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // drawPath fills with the current brush, so without this the open curves could come out as
    // filled shapes.
    painter.setBrush(Qt::NoBrush);
    if (page.picture) {
        const QImage picture(QString::fromLatin1(kHeaderPicture));
        // If the picture cannot be loaded, the rest of the header still prints.
        if (!picture.isNull())
            painter.drawImage(QRect(ToQt(page.pictureAt), QSize(page.pictureSize.x, page.pictureSize.y)), picture);
    }
    for (const curves::LogLine& line : page.lines) {
        painter.setPen(PenOf(line.pen));
        painter.drawLine(ToQt(line.from), ToQt(line.to));
    }
    // Text is drawn in the pen's colour, and the last line may have left a grey one.
    painter.setPen(QPen(Qt::black));
    for (const curves::LogText& text : page.texts) {
        if (text.text.empty())
            continue;
        painter.setFont(FontOf(text.font));
        // Taken after setFont and from the painter, so the widths are for this text's font at the
        // resolution of the device being painted.
        const QFontMetrics metrics = painter.fontMetrics();
        const QString s = QString::fromStdString(text.text);
        const gamma_print::PrintPoint at = curves::PlaceLogText(text, metrics.horizontalAdvance(s), metrics.height());
        // drawText at a point expects the baseline, while PlaceLogText gives the top edge; the
        // ascent bridges the two.
        painter.drawText(QPoint(at.x, at.y + metrics.ascent()), s);
    }
    // Curves come last and so lie over the grid and the texts.
    for (const curves::LogCurve& curve : page.curves) {
        if (curve.segments.empty())
            continue;
        painter.setPen(PenOf(curve.pen));
        painter.drawPath(gamma_print::CurvePath(curve.segments));
    }
    painter.restore();
}

// Begin, page and end steps are handed over as callbacks, and the value of OnBeginPrinting tells
// the loop the last page.
bool CTessalisView::PrintDocument(QPrinter& printer)
{
    return gamma_print::PrintPages(
        printer, [&] { return OnBeginPrinting(printer); },
        [&](QPainter& painter, int page) { OnPrint(painter, printer, page); }, [&] { OnEndPrinting(); });
}

void CTessalisView::OnFilePrint()
{
    ++m_printRequests;
    // The order matters: the refusal check runs only once the dialog is accepted, and then against
    // the printer just chosen. The request above is counted even if the user cancels.
    if (OnPreparePrinting(false) && !JobRefused())
        gamma_print::PrintAndReport(*m_printer, [this](QPrinter& printer) { return PrintDocument(printer); });
}

void CTessalisView::OnFilePrintPreview()
{
    ++m_previewRequests;
    if (!OnPreparePrinting(true) || JobRefused())
        return;
    platform::PrintDialogRequest request;
    platform::PrintDevice device(*m_printer);
    // Each call of this callback runs the whole job on the preview's printer, including a fresh
    // OnBeginPrinting.
    platform::PrintPreview(request, device, [this](platform::PrintDevice& target) { PrintDocument(target.Printer()); });
}

void CTessalisView::OnFilePrintSetup()
{
    gamma_print::AskPrinter(*m_printer, platform::PrintDialogKind::Setup);
}

}  // namespace tessaly
