// The depth tracks' drawing: frame, grid, depth labels and curves of the exposed part of the
// content, straight onto the widget's back buffer, without antialiasing.
#include "curves/tracks/depth_track.h"

#include "curves/frame/main_frame.h"
#include "curves/tables/res_curve_list_view.h"
#include "curves/tables/tessaly_list_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

// Draws the exposed part of a track in content coordinates. The paint event shifts the painter by
// the scroll offset, then OnDraw lays out the whole content and draws the grid and either the
// gamma or the resistivity curves, as the frame's display type says. The curves come from the
// tables' current records, placed by the ranges the last data message left. While depths ascend,
// the band index lets a curve start near the exposed band; otherwise all records are walked. Both
// ways feed SegmentsInBand, which fills one path per curve.
QPen PlotPen(QRgb colour, qreal width)
{
    return QPen(QColor::fromRgba(colour), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// Adds to `path` the segments, built from (value, y) points, that can touch the band
// [top, bottom], their values placed by toX: a segment outside the band costs no placing.
template <typename ToX>
struct SegmentsInBand {
    QPainterPath& path;
    double top;
    double bottom;
    ToX toX;

    // A cubic stays within the hull of its four control points, so their lowest and highest y
    // decide whether it can touch the band. With a band of 97 to 203, a segment spanning 50 to 90
    // is dropped and one spanning 90 to 100 is kept.
    void operator()(const curves::CubicSegment& s) const
    {
        const double low = std::min({s.p0.y, s.p1.y, s.p2.y, s.p3.y});
        const double high = std::max({s.p0.y, s.p1.y, s.p2.y, s.p3.y});
        if (high < top || low > bottom)
            return;
        // Each segment starts its own subpath, so a dropped one leaves no line between its
        // neighbours.
        path.moveTo(toX(s.p0.x), s.p0.y);
        path.cubicTo(toX(s.p1.x), s.p1.y, toX(s.p2.x), s.p2.y, toX(s.p3.x), s.p3.y);
    }
};

}  // namespace

QFont CreateArialFont(qreal points)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

// Moves the pixels already painted, so that only the uncovered strip needs a paint event. This
// works because the drawing depends on content coordinates alone.
void CDepthTrack::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
}

void CDepthTrack::paintEvent(QPaintEvent* e)
{
    m_contentWidth = viewport()->width();
    // Grows the content to fill a taller viewport; the scroll range still follows the height last
    // given to SetScrollSizes.
    m_contentHeight = std::max(m_contentHeight, viewport()->height());
    const int offset = verticalScrollBar()->value();
    // With an offset of 500, viewport rows 0 to 99 become content rows 500 to 599.
    const QRect exposed = e->rect().translated(0, offset) & QRect(0, 0, m_contentWidth, m_contentHeight);
    QPainter painter(viewport());
    if (exposed.isEmpty())
        return;
    painter.translate(0, -offset);
    // Set after the shift, since the clip is in content coordinates too.
    painter.setClipRect(exposed);
    OnDraw(painter, exposed);
}

void CDepthTrack::OnDraw(QPainter& painter, const QRect& exposed)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    const CMainFrame* frame = ParentFrame(this);
    // A track outside a frame draws the gamma layout; a display type that is neither of the two
    // gets a plain black area.
    const int32_t layout = frame ? frame->DisplayType() : curves::DisplayTypeGamma;
    if (layout != curves::DisplayTypeGamma && layout != curves::DisplayTypeResistivity) {
        painter.fillRect(exposed, Qt::black);
        return;
    }
    // Laid out from the whole content, not the exposed part, so that strips painted at different
    // times join up.
    const curves::TrackGeometry g = curves::GeometryOf(0, 0, m_contentWidth, m_contentHeight);
    const bool gamma = layout == curves::DisplayTypeGamma;
    DrawFrameAndGrid(painter, exposed, g, gamma);
    if (gamma)
        DrawGammaCurves(painter, exposed, g);
    else
        DrawResCurves(painter, exposed, g);
}

void CDepthTrack::DrawFrameAndGrid(QPainter& painter, const QRect& exposed, const curves::TrackGeometry& g,
                                   bool gamma)
{
    painter.fillRect(exposed, QColor::fromRgba(curves::kPlotBackground));
    painter.setPen(PlotPen(curves::kPlotBlack, 1));
    painter.drawLine(g.x0, g.y0, g.x1, g.y0);
    painter.drawLine(g.x0, g.y0, g.x0, g.y1);
    painter.drawLine(g.x1, g.y0, g.x1, g.y1);
    // The 2 pixels on either side bring in wide lines whose centre lies just outside the exposed
    // part.
    for (const curves::GridLine& line : curves::GridLines(g, m_boldPhase, exposed.top() - 2, exposed.bottom() + 2)) {
        painter.setPen(PlotPen(curves::kPlotBlack, line.width));
        painter.drawLine(g.x0, line.y, g.x1, line.y);
    }
    painter.setPen(PlotPen(curves::kPlotGrey, 1));
    if (gamma) {
        for (int k = 1; k <= 4; ++k) {
            // Four lines split the width into fifths: x0 = 40 and w = 500 give 140, 240, 340 and
            // 440.
            const double x = g.x0 + k * g.w / 5.0;
            painter.drawLine(QPointF(x, g.y0), QPointF(x, g.y1));
        }
    } else {
        const int decades = curves::ResDecades(m_resScale);
        for (int c = 0; c <= decades; ++c)
            for (int i = 1; i <= 9; ++i) {
                // Places the lines logarithmically: with 2 decades and w = 400, the value 20 (c =
                // 1, i = 2) lies 1.301 / 2 of the width, about 260 pixels, right of x0.
                const double x = g.x0 + std::log10(i * std::pow(10.0, c)) * g.w / decades;
                // x grows with i and c, so the rest of this decade is out of sight too; each later
                // decade ends at its first line.
                if (x > exposed.right() + 1)
                    break;
                painter.drawLine(QPointF(x, g.y0), QPointF(x, g.y1));
            }
    }
    if (gamma) {
        const bool lastBold = g.n > 0 && (g.n - 1) % 5 == m_boldPhase;
        painter.setPen(PlotPen(curves::kPlotBlack, lastBold ? 2 : 1));
        painter.drawLine(g.x0, g.y1, g.x1, g.y1);
    }
    painter.setPen(QColor::fromRgba(curves::kPlotBlack));
    painter.setFont(CreateArialFont(8));
    const int lastOffset = gamma ? m_kind.lastLabelOffset : 20;
    // Labels are centred on their y, so one centred a little outside the exposed part still
    // reaches into it and would otherwise be cut at the strip's edge.
    constexpr int kLabelReach = 16;
    for (const curves::DepthLabel& label : curves::DepthLabels(g, m_minDepth, m_boldPhase, lastOffset,
                                                               exposed.top() - kLabelReach,
                                                               exposed.bottom() + kLabelReach))
        painter.drawText(QRectF(label.x - 50, label.y - 20, 100, 40), Qt::AlignCenter, QString::fromStdString(label.text));
}

void CDepthTrack::DrawGammaCurves(QPainter& painter, const QRect& exposed, const curves::TrackGeometry& g)
{
    const CMainFrame* frame = ParentFrame(this);
    // Without records the track shows its grid alone.
    if (!frame || !frame->GmTable() || frame->GmTable()->PlotRecords().empty())
        return;
    const std::vector<GmPlotRecord>& records = frame->GmTable()->PlotRecords();
    const curves::TrackRanges r = Ranges();
    const std::span<const GmPlotRecord> all(records);
    // The margin covers the curves' pen of width 3, half of which lies on each side of the path.
    const double top = exposed.top() - 3.0;
    const double bottom = exposed.bottom() + 3.0;
    const auto depthOf = [](const GmPlotRecord& p) { return p.depth; };
    // Depths in order (as the table's sort leaves them) let the drawing skip to the exposed band.
    const bool ascending = m_bandIndex.Ascending(all, depthOf);
    const std::size_t first = ascending ? curves::FirstRecordFrom(all, g, r.minDepth, top, depthOf) : 0;
    // gammaCurves must bound this loop: the first track's second entry is empty and its member
    // pointer null.
    for (int c = 0; c < m_kind.gammaCurves; ++c) {
        const TrackKind::GammaCurve& curve = m_kind.gamma[static_cast<std::size_t>(c)];
        QPainterPath path;
        const auto pointOf = [&](const GmPlotRecord& p) { return curves::ValuePoint(g, r, p.*curve.value, p.depth); };
        const auto drawn = [&](const GmPlotRecord& p) { return curves::ValueDrawn(p.*curve.value, p.depth); };
        // pointOf leaves x as a plot value; the sink turns it into pixels only for segments it
        // keeps.
        const SegmentsInBand sink{path, top, bottom, [&](double v) { return curves::GammaToX(g, r.gammaScale, v); }};
        if (ascending)
            curves::BuildCurveInBand(all, first, m_bandIndex.CountBefore(all, c, first, drawn), bottom, drawn, pointOf,
                                     sink);
        else
            curves::BuildCurve(all, pointOf, sink);
        // Stroked in table order, so a track's second curve lies over its first where they cross.
        painter.strokePath(path, PlotPen(curve.colour, 3));
    }
}

void CDepthTrack::DrawResCurves(QPainter& painter, const QRect& exposed, const curves::TrackGeometry& g)
{
    const CMainFrame* frame = ParentFrame(this);
    if (!frame || !frame->ResTable() || frame->ResTable()->PlotRecords().empty())
        return;
    const std::vector<ResDepthRecord>& records = frame->ResTable()->PlotRecords();
    const curves::CurveOptions& options = frame->CurveOptions();
    const curves::TrackRanges r = Ranges();
    const std::span<const ResDepthRecord> all(records);
    const double top = exposed.top() - 2.0;
    const double bottom = exposed.bottom() + 2.0;
    const auto depthOf = [](const ResDepthRecord& record) { return record.depth; };
    const bool ascending = m_bandIndex.Ascending(all, depthOf);
    const std::size_t first = ascending ? curves::FirstRecordFrom(all, g, r.minDepth, top, depthOf) : 0;
    const auto toX = [&](double v) { return curves::ResToX(g, r.resScale, v); };
    // The second track, for example, draws slots 4 to 7.
    for (int slot = m_kind.firstSlot; slot < m_kind.firstSlot + 4; ++slot) {
        // Comes before the look-ups below, so the colour and channel indexes of an undrawable slot
        // are not used.
        if (!options.IsDrawable(slot))
            continue;
        const auto index = static_cast<std::size_t>(slot);
        const curves::CurveColour& c = curves::ColourTable()[static_cast<std::size_t>(options.colourIndex[index])];
        // The band index counts by channel rather than by slot, because the channel's values
        // decide which records are drawn.
        const auto channel = static_cast<std::size_t>(options.curveIndex[index]);
        QPainterPath path;
        const auto pointOf = [&](const ResDepthRecord& record) {
            return curves::ValuePoint(g, r, record.channels[channel], record.depth);
        };
        const auto drawn = [&](const ResDepthRecord& record) {
            return curves::ValueDrawn(record.channels[channel], record.depth);
        };
        const SegmentsInBand sink{path, top, bottom, toX};
        if (ascending)
            curves::BuildCurveInBand(all, first, m_bandIndex.CountBefore(all, static_cast<int>(channel), first, drawn),
                                     bottom, drawn, pointOf, sink);
        else
            curves::BuildCurve(all, pointOf, sink);
        painter.strokePath(path, PlotPen(qRgb(c.red, c.green, c.blue), 2));
    }
}

}  // namespace tessaly
