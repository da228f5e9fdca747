// The title strip: the curves' names, colours and ranges above each track, and the depth axis.
#include "curves/tracks/title_view.h"

#include "curves/frame/main_frame.h"
#include "curves/tables/tessaly_list_view.h"
#include "curves/tracks/depth_track.h"
#include "shared/message_ids.h"

#include <QPaintEvent>
#include <QPainter>

namespace tessaly {

namespace {

// Resistivity labels are cut to this many characters before drawing; the gamma names are fixed and
// are not cut.
constexpr int kLabelLength = 29;

QPen StripPen(QRgb colour, qreal width)
{
    return QPen(QColor::fromRgba(colour), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// Text at a point: `align` tells which part of the text's box sits on it.
void TextAt(QPainter& painter, QPointF at, const QString& text, Qt::Alignment align = Qt::AlignCenter)
{
    // The box is 800 by 800 pixels and starts centred on the point, so the default AlignCenter
    // needs no shift. For left, right or bottom the matching edge is moved onto the point, and
    // drawText then sets the text against that edge.
    constexpr qreal kReach = 400;
    QRectF box(at.x() - kReach, at.y() - kReach, 2 * kReach, 2 * kReach);
    if (align & Qt::AlignLeft)
        box.moveLeft(at.x());
    if (align & Qt::AlignRight)
        box.moveRight(at.x());
    if (align & Qt::AlignBottom)
        box.moveBottom(at.y());
    painter.drawText(box, static_cast<int>(align), text);
}

}  // namespace

TitleView::TitleView(QWidget* parent) : CCurvePane("TitleView", parent), CPlotPane(m_target)
{
    m_target.MapMessage(messages::WM_GM_DATA_READY, [this](const messages::GammaCurveSnapshot& records,
                                                          const platform::Message& m) {
        return OnGmDataReady(records, m);
    });
    m_target.MapMessage(messages::tessaly::WM_RES_DATA_READY,
                        [this](const messages::ResPlotSnapshot& records, const platform::Message& m) {
                            return OnResDataReady(records, m);
                        });
}

intptr_t TitleView::OnGmDataReady(const messages::GammaCurveSnapshot& records, const platform::Message& m)
{
    Received(m, records);
    // update() only schedules a repaint, so the paint comes after this handler has set the new
    // scale, although the call stands before it.
    update();
    const CMainFrame* frame = ParentFrame(this);
    // Without a frame or a gamma table the range is -1, which leaves the scale to the data.
    const int32_t range = frame && frame->GmTable() ? frame->GmTable()->GammaRange() : -1;
    curves::TrackRanges r;
    // ApplyGammaData fills a fresh TrackRanges, of which the strip keeps the scale alone. A null
    // or empty snapshot gives 0 and leaves the earlier scale in place.
    if (!records || !curves::ApplyGammaData(r, *records, range))
        return 0;
    m_gammaScale = r.gammaScale;
    return 1;
}

intptr_t TitleView::OnResDataReady(const messages::ResPlotSnapshot& records, const platform::Message& m)
{
    Received(m, records);
    update();
    curves::TrackRanges r;
    if (!records || !curves::ApplyResData(r, *records))
        return 0;
    // The new scale may be smaller than the old one, since ApplyResData starts again from 10 for
    // each snapshot.
    m_resScale = r.resScale;
    return 1;
}

void TitleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OnDraw(painter);
}

void TitleView::OnDraw(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect client = rect();
    painter.fillRect(client, QColor::fromRgba(curves::kPlotBackground));
    const CMainFrame* frame = ParentFrame(this);
    // With no frame to ask, the gamma title is drawn.
    if (!frame || frame->DisplayType() == curves::DisplayTypeGamma)
        DrawGmTitle(painter, client);
    else
        DrawResTitle(painter, client);
}

namespace {

bool TvdShown(const QWidget* strip)
{
    // TVD needs the frame, its first track and a true YAxis(); otherwise the axis is captioned MD.
    const CMainFrame* frame = ParentFrame(strip);
    return frame && frame->Track1() && frame->Track1()->YAxis();
}

}  // namespace

void TitleView::DrawGmTitle(QPainter& painter, const QRect& client)
{
    const qreal L = client.left(), T = client.top(), H = client.height();
    // Dividing by 3.0 keeps the fraction, so the three columns fill the width.
    const qreal t = client.width() / 3.0;
    const QString scale = QString::number(m_gammaScale);
    // One gamma curve's caption: name, line and range over column `column` (0..2), at row `row`.
    const auto caption = [&](int column, qreal row, const char* name, QRgb colour) {
        // In a strip 300 wide, column 1 starts at 100: the name is centred at 150, the 0 at 103
        // and the scale at 187. The line lies 7 below the texts' centre, so row 6 puts it at 13
        // and row 24 at 31.
        const qreal a = L + column * t;
        painter.setPen(QColor::fromRgba(colour));
        painter.setFont(CreateArialFont(10));
        TextAt(painter, {a + t / 2, T + row}, QString::fromLatin1(name));
        painter.setPen(StripPen(colour, 2));
        painter.drawLine(QPointF(a, T + row + 7), QPointF(a + t, T + row + 7));
        painter.setPen(QColor::fromRgba(colour));
        painter.setFont(CreateArialFont(8));
        TextAt(painter, {a + 3, T + row}, QStringLiteral("0"));
        TextAt(painter, {a + t - 13, T + row}, scale);
    };
    caption(0, 6, "Gamma[API]", curves::kPlotGreen);
    painter.setPen(QColor::fromRgba(curves::kPlotBlack));
    painter.setFont(CreateArialFont(8));
    TextAt(painter, {t / 2, H / 2}, QString::fromLatin1(TvdShown(this) ? "TVD" : "MD"));
    painter.setPen(StripPen(curves::kPlotGrey, 1));
    painter.drawLine(QPointF(L + t, T), QPointF(L + t, T + H));
    caption(1, 6, "AZGRAUX[API]", curves::kPlotBlue);
    caption(1, 24, "AZGRADX[API]", curves::kPlotRed);
    // caption() leaves its own pen set, so the grey one is chosen again before the divider.
    painter.setPen(StripPen(curves::kPlotGrey, 1));
    painter.drawLine(QPointF(L + 2 * t, T), QPointF(L + 2 * t, T + H));
    caption(2, 6, "AZGRALX[API]", curves::kPlotRed);
    caption(2, 24, "AZGRARX[API]", curves::kPlotBlue);
}

void TitleView::DrawResTitle(QPainter& painter, const QRect& client)
{
    // As qreal, W and H keep the fractions in W / 6 and H / 5 below.
    const qreal L = client.left(), T = client.top(), W = client.width(), H = client.height();
    const qreal t = W / 3.0;
    painter.setFont(CreateArialFont(8));
    painter.setPen(QColor::fromRgba(curves::kPlotBlack));
    const QString axis = QString::fromLatin1(TvdShown(this) ? "TVD" : "MD");
    for (const qreal x : {W / 6, W / 2, 5 * W / 6})
        TextAt(painter, {x, T + H + 2}, axis, Qt::AlignHCenter | Qt::AlignBottom);
    const CMainFrame* frame = ParentFrame(this);
    const QString scale = QString::number(m_resScale);
    for (int column = 0; column < 3; ++column) {
        // Four slots belong to each column, so column 2 takes 8 to 11. Without a frame no curve is
        // drawn, but the dividers still are.
        for (int k = 0; frame && k < 4; ++k) {
            const int slot = 4 * column + k;
            const curves::CurveOptions& options = frame->CurveOptions();
            // A skipped slot leaves its row empty: y depends on k alone, so the rows below do not
            // move up.
            if (!options.IsDrawable(slot))
                continue;
            const auto index = static_cast<std::size_t>(slot);
            const curves::CurveColour& c = curves::ColourTable()[static_cast<std::size_t>(options.colourIndex[index])];
            const QColor colour(c.red, c.green, c.blue);
            // At a height of 100 the four lines lie at 20, 40, 60 and 80.
            const qreal y = T + (k + 1) * H / 5;
            const qreal a = L + column * t, b = a + t;
            painter.setPen(colour);
            TextAt(painter, {a + t / 2, y + 3}, QString::fromStdString(options.label[index]).left(kLabelLength),
                   Qt::AlignHCenter | Qt::AlignBottom);
            painter.setPen(StripPen(colour.rgba(), 1));
            painter.drawLine(QPointF(a, y), QPointF(b, y));
            painter.setPen(colour);
            // The left end reads 1 because the scale is logarithmic: ResToX puts the value 1 on
            // the track's left edge.
            TextAt(painter, {a, y + 3}, QStringLiteral("1"), Qt::AlignLeft | Qt::AlignBottom);
            TextAt(painter, {b, y + 3}, scale, Qt::AlignRight | Qt::AlignBottom);
        }
        if (column < 2) {
            painter.setPen(StripPen(curves::kPlotGrey, 1));
            painter.drawLine(QPointF(L + (column + 1) * t, T), QPointF(L + (column + 1) * t, T + H));
        }
    }
}

}  // namespace tessaly
