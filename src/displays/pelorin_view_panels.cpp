// The gamma and resistivity curve panels of the dial pane and their scrolling.
#include "displays/pelorin_view.h"

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/curve_panel_layout.h"
#include "displays/gamma_log.h"
#include "displays/gamma_view.h"

#include <QAbstractSlider>
#include <QFont>
#include <QLineF>
#include <QMetaObject>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QVarLengthArray>

#include <span>
#include <utility>

namespace panel = displays::panel;

namespace {

QRectF ToQt(const panel::PanelRect& r)
{
    return {r.x, r.y, r.w, r.h};
}

panel::PanelRect FromQt(const QRectF& r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

QColor ToQt(panel::Rgb c)
{
    return QColor(c.r, c.g, c.b);
}

// The size is in points, so Qt scales the text by the resolution of whatever device is painted on.
QFont PanelFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10.0);
    return font;
}

// Text centred on a point, as the panels place every label.
void CentredText(QPainter& painter, double x, double y, const QString& text)
{
    // The box is symmetric about the point, so AlignCenter puts the text's middle on it: for (100,
    // 50) it runs from -400 to 600 across and from -50 to 150 down. TextDontClip lets a label
    // larger than the box still draw in full.
    const QRectF box(x - 500.0, y - 100.0, 1000.0, 200.0);
    painter.drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
}

// The part of the painter's coordinates that reaches the paint device, with room for the pen:
// curve points far outside it are cut here rather than handed to the rasterizer.
panel::ClipArea DeviceClip(const QPainter& painter)
{
    // With no device, or a transform that cannot be inverted, the area goes back with its default
    // bounds.
    panel::ClipArea area;
    const QPaintDevice* device = painter.device();
    if (!device)
        return area;
    bool invertible = false;
    // Device pixels are mapped back through the inverse of the full transform, because the
    // segments are cut in the painter's own coordinates. With no transform, an 800 by 600 image
    // gives -8 to 808 across and -8 to 608 down. The margin of 8 is added after the mapping, so it
    // is in painter units, not pixels.
    const QTransform inverse = painter.combinedTransform().inverted(&invertible);
    if (!invertible)
        return area;
    const QRectF r = inverse.mapRect(QRectF(0, 0, device->width(), device->height())).adjusted(-8, -8, 8, 8);
    area.left = r.left();
    area.top = r.top();
    area.right = r.right();
    area.bottom = r.bottom();
    return area;
}

void DrawSegments(QPainter& painter, const std::vector<panel::PanelSegment>& segments, const QColor& colour)
{
    if (segments.empty())
        return;
    // Up to 256 lines stay on the stack; a longer curve moves the array to the heap. One drawLines
    // call then draws the whole curve with a single pen.
    QVarLengthArray<QLineF, 256> lines;
    lines.reserve(static_cast<qsizetype>(segments.size()));
    for (const panel::PanelSegment& s : segments)
        lines.append(QLineF(s.from.x, s.from.y, s.to.x, s.to.y));
    painter.setPen(QPen(colour, 2, Qt::SolidLine));
    painter.drawLines(lines.constData(), static_cast<int>(lines.size()));
}

// The divider at the depth column and the depth grid with its labels, common to both panels.
void DrawDividerAndGrid(QPainter& painter, const panel::PanelRect& plot, int baseDepth, int scrollPos)
{
    const double divider = panel::DividerX(plot);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(QLineF(divider, plot.y, divider, plot.y + plot.h));

    painter.setFont(PanelFont());
    const QPen solid(Qt::black, 1, Qt::SolidLine);
    const QPen dotted(Qt::black, 1, Qt::DotLine);
    const double labelX = panel::DepthLabelX(plot);
    // The pen is chosen again for each row because major and minor rows can alternate. Lines start
    // at the divider, which leaves the depth column free for the labels, and only major rows carry
    // one.
    for (const panel::GridRow& row : panel::GridRows(plot, baseDepth, scrollPos)) {
        painter.setPen(row.major ? solid : dotted);
        painter.drawLine(QLineF(divider, row.y, plot.x + plot.w, row.y));
        if (row.major) {
            painter.setPen(solid);
            CentredText(painter, labelX, row.y, QString::number(row.depth));
        }
    }
}

// The header's white ground, bottom edge, divider and depth-column captions.
void DrawHeaderFrame(QPainter& painter, const panel::PanelRect& header)
{
    painter.fillRect(ToQt(header), Qt::white);
    painter.setPen(QPen(Qt::black, 3));
    const double bottom = header.y + header.h;
    painter.drawLine(QLineF(header.x, bottom, header.x + header.w, bottom));
    const double divider = panel::DividerX(header);
    painter.drawLine(QLineF(divider, header.y, divider, bottom));
    painter.setFont(PanelFont());
    painter.setPen(Qt::black);
    for (const panel::HeaderLabel& label : panel::DepthColumnLabels(header))
        CentredText(painter, label.x, label.y, QString::fromStdString(label.text));
}

// k counts from zero and count is the number of slots sharing the header, so the caller passes the
// same count for each slot of one header.
void DrawLegendSlot(QPainter& painter, const panel::PanelRect& header, int k, int count, const char* label,
                    const QColor& colour)
{
    const panel::LegendSlot slot = panel::LegendSlotAt(header, k, count);
    painter.setPen(colour);
    CentredText(painter, slot.labelX, slot.labelY, QString::fromLatin1(label));
    painter.setPen(QPen(colour, 2));
    painter.drawLine(QLineF(slot.lineX0, slot.lineY, slot.lineX1, slot.lineY));
}

// A panel's header: its frame, one legend slot per curve in the curves' order, the scale labels.
template <typename Curves>
void DrawCurveHeader(QPainter& painter, const QRectF& rect, const Curves& curves,
                     const std::vector<panel::HeaderLabel>& scaleLabels)
{
    // Works for any indexable list whose entries have a label and a colour, which is how both
    // panels share it. The save and restore pair keeps the antialiasing, pen and font set here
    // from reaching the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const panel::PanelRect header = FromQt(rect);
    DrawHeaderFrame(painter, header);
    const int count = static_cast<int>(curves.size());
    for (int k = 0; k < count; ++k) {
        const auto& curve = curves[static_cast<std::size_t>(k)];
        DrawLegendSlot(painter, header, k, count, curve.label, ToQt(curve.colour));
    }
    painter.setPen(Qt::black);
    for (const panel::HeaderLabel& label : scaleLabels)
        CentredText(painter, label.x, label.y, QString::fromStdString(label.text));
    painter.restore();
}

// A whole panel on white; its header and plot rectangles are stored in the given members.
// The curves go first: the header's white ground then covers what reaches above the plot.
template <typename DrawCurves, typename DrawHeader>
void DrawPanel(QPainter& painter, const QRectF& client, QRectF& headerRect, QRectF& plotRect,
               const DrawCurves& drawCurves, const DrawHeader& drawHeader)
{
    painter.save();
    painter.fillRect(client, Qt::white);
    const panel::PanelRect c = FromQt(client);
    headerRect = ToQt(panel::HeaderRect(c));
    plotRect = ToQt(panel::PlotRect(c));
    // The order matters for the numbers too: the curve drawing works out the full scale and stores
    // it in m_fullScales, and the header drawing then prints its scale labels from there.
    // Reversed, the header would show the scale of the previous paint.
    drawCurves(plotRect);
    drawHeader(headerRect);
    painter.restore();
}

// A null snapshot becomes an empty span, so callers need no null test. The span only borrows the
// points: the snapshot has to stay alive, and must not be replaced, while the span is in use.
std::span<const GammaPlotPoint> PointsOf(const displays::GammaCurveSnapshot& v)
{
    return v ? std::span<const GammaPlotPoint>(*v) : std::span<const GammaPlotPoint>();
}

std::span<const ResDepthRecord> PointsOf(const displays::ResPlotSnapshot& v)
{
    return v ? std::span<const ResDepthRecord>(*v) : std::span<const ResDepthRecord>();
}

}  // namespace

// ---- Receiving the vectors and scrolling

intptr_t CPelorinView::OnGammaRecords(displays::GammaCurveSnapshot curve)
{
    // The snapshot is stored before the plan is made, because the plan is worked out from the
    // member. The previous vector is released here unless someone else still holds it.
    m_pGammaCurve = std::move(curve);
    return FollowReceivedPoints(panel::PlanReceivedScroll(panel::ReceivedDepthBounds(PointsOf(m_pGammaCurve))));
}

intptr_t CPelorinView::OnResistivityRecords(displays::ResPlotSnapshot plot)
{
    m_pResPlot = std::move(plot);
    return FollowReceivedPoints(panel::PlanReceivedScroll(panel::ReceivedDepthBounds(PointsOf(m_pResPlot))));
}

intptr_t CPelorinView::FollowReceivedPoints(const panel::ReceivedScroll& plan)
{
    // An empty plan leaves the bar and the scroll position alone and asks for no repaint. The new
    // snapshot is stored by then all the same, so the next paint uses it.
    if (plan.empty)
        return 0;
    if (plan.moveBar && m_scrollBar) {
        // The range has to be set before the value: QScrollBar limits a value to its current
        // range, so a longer vector's end would otherwise be cut to the old maximum.
        m_scrollBar->setRange(0, plan.maximum);
        m_scrollBar->update();
        m_scrollBar->show();
        m_scrollBar->setValue(plan.maximum);
        // Moving the bar does not by itself change m_scroll.scrollPos, which the panels draw from;
        // OnVScroll does that. The call is queued, so it runs from the event loop after this
        // handler has returned, and Qt drops it if the view is destroyed first.
        if (m_scroll.scrollBarCreated)
            QMetaObject::invokeMethod(this, [this] { OnVScroll(panel::kBottom); }, Qt::QueuedConnection);
    }
    // Needed even when the bar was not moved, since the new vector may have passed the point count
    // that shows it. On the dashboard it also hides the bar that was shown above.
    PlaceScrollBar();
    update();
    return 1;
}

void CPelorinView::OnVScroll(int code, int thumbPosition)
{
    if (!m_scrollBar)
        return;
    // Qt's maximum is already the last position a thumb of one page can take.
    const int next = panel::NextScrollPosition(code, m_scrollBar->minimum(), m_scrollBar->maximum(),
                                               m_scrollBar->pageStep(), m_scrollBar->value(), thumbPosition);
    // Within an action signal this also decides the step Qt applies after it.
    m_scrollBar->setValue(next);
    // The position is read back from the bar rather than taken from next, because setValue limits
    // it to the bar's range.
    m_scroll.scrollPos = m_scrollBar->value();
    // Leaves out the 20 pixel strip on the right that PlaceScrollBar gives to the bar. In a view
    // 800 wide, only the first 780 columns are repainted.
    update(QRect(0, 0, width() - 20, height()));
}

void CPelorinView::OnScrollBarAction(int action)
{
    if (!m_scrollBar)
        return;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: OnVScroll(panel::kLineUp); break;
    case QAbstractSlider::SliderSingleStepAdd: OnVScroll(panel::kLineDown); break;
    case QAbstractSlider::SliderPageStepSub: OnVScroll(panel::kPageUp); break;
    case QAbstractSlider::SliderPageStepAdd: OnVScroll(panel::kPageDown); break;
    // While a slider action is being signalled, sliderPosition() already has the dragged position
    // but value() still has the old one, so the thumb position is passed along explicitly. The
    // other actions are worked out from the old value.
    case QAbstractSlider::SliderMove: OnVScroll(panel::kThumbTrack, m_scrollBar->sliderPosition()); break;
    case QAbstractSlider::SliderToMinimum: OnVScroll(panel::kTop); break;
    case QAbstractSlider::SliderToMaximum: OnVScroll(panel::kBottom); break;
    default: break;
    }
}

void CPelorinView::PlaceScrollBar()
{
    if (!m_scroll.scrollBarCreated || !m_scrollBar)
        return;
    const int32_t layout = m_frame.Shell().Layout();
    if (layout == 1) {
        m_scrollBar->hide();
        return;
    }
    // Any other layout leaves the bar's place and visibility as they were.
    if (layout != 2 && layout != 3)
        return;
    // Beside the panel's plot area; never hidden here, only shown.
    const QRectF client = rect();
    const double h = client.height();
    // In a view 800 wide and 1000 high the bar gets x 780, y 104, width 20 and height 897. The
    // tenth skipped at the top is the header's share.
    m_scrollBar->setGeometry(static_cast<int>(client.x() + client.width() - 20), static_cast<int>(client.y() + 0.1 * h + 4),
                             20, static_cast<int>(0.9 * h - 3));
    // The vector follows the layout, so a long gamma log does not bring up the bar on the
    // resistivity panel. It is the number of points that is compared, not the depth they span: 25
    // points do not show the bar, 26 do.
    const std::size_t points = layout == 2 ? PointsOf(m_pGammaCurve).size() : PointsOf(m_pResPlot).size();
    if (points > static_cast<std::size_t>(panel::kWindowMetres))
        m_scrollBar->show();
}

// ---- Gamma panel

void CPelorinView::DrawGammaPanel(QPainter& painter, const QRectF& client) const
{
    DrawPanel(painter, client, m_rects.gammaHeaderRect, m_rects.gammaPlotRect,
              [&](const QRectF& plot) { DrawGammaCurves(painter, plot); },
              [&](const QRectF& header) { DrawGammaHeader(painter, header); });
}

void CPelorinView::DrawGammaCurves(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const std::span<const GammaPlotPoint> points = PointsOf(m_pGammaCurve);
    // The default range holds when the gamma pane is missing or is not a CGammaView; qobject_cast
    // gives null in both cases.
    int32_t range = panel::kDefaultGammaFullScale;
    if (const auto* gammaView = qobject_cast<const CGammaView*>(m_frame.Shell().Panes().gammaView))
        range = gammaView->GammaRange();
    const panel::GammaScale scale = panel::GammaPanelScale(points, range);
    // Written from a const method, hence the mutable member. DrawGammaHeader reads it later in the
    // same paint.
    m_fullScales.gammaFullScale = scale.fullScale;

    const panel::PanelRect plot = FromQt(rect);
    // Drawn before the curves so that they lie on top of the grid, and drawn without points too,
    // so an empty panel still shows its depth rows.
    DrawDividerAndGrid(painter, plot, scale.baseDepth, m_scroll.scrollPos);
    if (!points.empty()) {
        const panel::PanelMap map = panel::GammaPanelMap(plot, scale.fullScale, scale.baseDepth, m_scroll.scrollPos);
        // The start index and the clip area are found once, since the curves share the same points
        // and map.
        const std::size_t start = panel::StartIndex(points, map.windowTop);
        const panel::ClipArea clip = DeviceClip(painter);
        const panel::GammaCurveSwitches& switches = m_plotSwitches;
        std::vector<panel::PanelSegment> segments;
        for (const panel::GammaCurveStyle& curve : panel::kGammaCurves) {
            // A curve switched off is skipped here only; its legend slot stays, because the header
            // goes through the whole of kGammaCurves.
            if (!panel::GammaCurveShown(curve.channel, switches))
                continue;
            // Clearing keeps the vector's capacity, so later curves reuse the memory of the
            // earlier ones.
            segments.clear();
            panel::GammaCurveSegments(points, curve.channel, map, start, clip, segments);
            DrawSegments(painter, segments, ToQt(curve.colour));
        }
    }
    painter.restore();
}

void CPelorinView::DrawGammaHeader(QPainter& painter, const QRectF& rect) const
{
    DrawCurveHeader(painter, rect, panel::kGammaCurves, panel::GammaScaleLabels(FromQt(rect), m_fullScales.gammaFullScale));
}

// ---- Resistivity panel

void CPelorinView::DrawResPanel(QPainter& painter, const QRectF& client) const
{
    DrawPanel(painter, client, m_rects.resHeaderRect, m_rects.resPlotRect,
              [&](const QRectF& plot) { DrawResCurves(painter, plot); },
              [&](const QRectF& header) { DrawResHeader(painter, header); });
}

void CPelorinView::DrawResCurves(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const std::span<const ResDepthRecord> points = PointsOf(m_pResPlot);
    // Unlike the gamma panel, the scale comes from the points alone, with no range setting from a
    // view.
    const panel::ResScale scale = panel::ResPanelScale(points);
    m_fullScales.resFullScale = scale.fullScale;

    const panel::PanelRect plot = FromQt(rect);
    DrawDividerAndGrid(painter, plot, scale.baseDepth, m_scroll.scrollPos);
    // Built before the test for points, because the vertical grid lines need the map even when
    // there is no curve to draw.
    const panel::PanelMap map = panel::ResPanelMap(plot, scale.decades, scale.baseDepth, m_scroll.scrollPos);
    painter.setPen(QPen(ToQt(panel::kLogGridColour), 1, Qt::DotLine));
    for (double x : panel::LogGridXs(map, scale.decades))
        painter.drawLine(QLineF(x, plot.y, x, plot.y + plot.h));

    if (!points.empty()) {
        const std::size_t start = panel::StartIndex(points, map.windowTop);
        const panel::ClipArea clip = DeviceClip(painter);
        std::vector<panel::PanelSegment> segments;
        for (const panel::ResCurveStyle& curve : panel::kResCurves) {
            segments.clear();
            panel::ResCurveSegments(points, curve.channel, map, start, clip, segments);
            DrawSegments(painter, segments, ToQt(curve.colour));
        }
    }
    painter.restore();
}

void CPelorinView::DrawResHeader(QPainter& painter, const QRectF& rect) const
{
    // Relies on DrawResCurves having run first in this paint, since that sets the full scale the
    // labels show.
    DrawCurveHeader(painter, rect, panel::kResCurves, panel::ResScaleLabels(FromQt(rect), m_fullScales.resFullScale));
}
