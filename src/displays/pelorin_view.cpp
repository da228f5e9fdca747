/*
 * Stores incoming measurements and paints the dial pane from them. The constructor maps the pane's
 * messages to handlers; OnDataUpdate writes a value into m_dashboard and asks for a repaint.
 * paintEvent takes a finished off-screen image from Render, whose OnDraw picks the dashboard, a
 * panel or a plain background by the frame's layout number. The dial functions read m_dashboard
 * and get their geometry and texts from the displays helpers. Angles passed to those helpers are
 * screen angles in degrees, clockwise with 0 at the right and 270 at the top.
 */
#include "displays/pelorin_view.h"

#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/survey/parameter_codes.h"
#include "displays/dashboard_geometry.h"
#include "displays/gamma_log.h"
#include "displays/gamma_print.h"
#include "shared/message_ids.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFont>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QScrollBar>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

namespace {

using displays::DialLine;
using displays::DialPixel;
using displays::DialRect;

const QColor kBackground(235, 234, 231);
const QColor kOrange(255, 153, 0);
const QColor kYellow(255, 255, 53);
const QColor kInfoFill(130, 193, 193);

constexpr const char* kArial = "Arial";
constexpr const char* kSong = "宋体";
constexpr const char* kKai = "楷体_GB2312";

// Edit menu 119: the view handles none of its commands.
constexpr int kMenuCut = 57635;
constexpr int kMenuCopy = 57634;
constexpr int kMenuPaste = 57637;

QPoint ToQt(const DialPixel& p)
{
    return {p.x, p.y};
}

DialRect ToDial(const QRectF& r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

QRectF ToQt(const DialRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

void DrawLine(QPainter& painter, const DialLine& line)
{
    painter.drawLine(ToQt(line.from), ToQt(line.to));
}

// Text centred horizontally and vertically on (x, y), in black.
void DrawCentred(QPainter& painter, const char* face, double points, const std::string& text, double x, double y)
{
    QFont font(QString::fromUtf8(face));
    // Qt does not accept a point size of zero or less, so the floor of 1 keeps the font valid when
    // a size formula yields next to nothing for a tiny dial.
    font.setPointSizeF(std::max(points, 1.0));
    painter.setFont(font);
    painter.setPen(QPen(Qt::black, 1));
    // The box only has to be centred on the point and larger than the text: for (100, 50) it runs
    // from -1900 to 2100 across and from -950 to 1050 down.
    const QRectF box(x - 2000, y - 1000, 4000, 2000);
    painter.drawText(box, Qt::AlignCenter | Qt::TextDontClip, QString::fromStdString(text));
}

// One number of a dial's scale, at a screen angle on a circle round the dial, moved dx sideways.
struct ScaleMark {
    double angle;
    int value;
    double dx;
};

void DrawScaleMarks(QPainter& painter, double cx, double cy, double radius, std::initializer_list<ScaleMark> marks)
{
    for (const ScaleMark& mark : marks) {
        const displays::DialPoint p = displays::PointAt(cx, cy, radius, mark.angle);
        DrawCentred(painter, kSong, 12, displays::ScaleLabel(mark.value), p.x + mark.dx, p.y);
    }
}

// The value's caption under a round dial, sized to it.
void DrawDialCaption(QPainter& painter, const QRectF& rect, const std::string& caption)
{
    const double h = rect.height();
    // With h = 120 the caption's centre lies 120 + 20 + 15 = 155 below the top of the rectangle,
    // which is 35 below the dial.
    DrawCentred(painter, kSong, displays::DialCaptionPoints(h), caption, rect.center().x(), rect.y() + h + h / 6 + 15);
}

void DrawNeedle(QPainter& painter, const displays::Needle& needle, const QColor& fill)
{
    QPolygon polygon;
    for (const DialPixel& p : needle)
        polygon << ToQt(p);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(fill);
    painter.drawPolygon(polygon);
    // The brush is cleared because a painter keeps it, and the next ellipse or polygon would be
    // filled with the needle's colour.
    painter.setBrush(Qt::NoBrush);
}

void DrawArc(QPainter& painter, const QRectF& rect, double screenStart, double screenSweep)
{
    // QPainter counts arcs in sixteenths of a degree, counter-clockwise, so the screen angles have
    // to be converted first: a clockwise sweep of 180 becomes -2880.
    const displays::PainterArc arc = displays::ToPainterArc(screenStart, screenSweep);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(rect, arc.start16, arc.sweep16);
}

void FillPie(QPainter& painter, const QRectF& rect, double screenStart, double screenSweep, const QBrush& brush)
{
    const displays::PainterArc arc = displays::ToPainterArc(screenStart, screenSweep);
    // With a pen set, drawPie would also outline the two radii. The black pen is put back at the
    // end because callers draw lines straight after this.
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPie(rect, arc.start16, arc.sweep16);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
}

}  // namespace

CPelorinView::CPelorinView(CMainFrame& frame, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_target(this), m_print(std::make_unique<CGammaLogPrint>(*this))
{
    setObjectName(QStringLiteral("CPelorinView"));
    // Every paint covers the whole client area from the off-screen image: no erasing, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // If the image does not load, m_logo stays null and OnDraw leaves it out. The size is cut to
    // 80 percent once here, so a width of 200 becomes 160 and painting needs no further scaling.
    const QImage logo(QStringLiteral(":/displays/logo_353.png"));
    if (!logo.isNull())
        m_logo = logo.scaled(static_cast<int>(logo.width() * 0.8), static_cast<int>(logo.height() * 0.8),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_target.MapMessage(messages::WM_DATA_UPDATE, [this](const float* value, const platform::Message& m) {
        return OnDataUpdate(value, m.lParam);
    });
    m_target.MapMessage(
        messages::WM_GM_DATA_READY,
        [this](const displays::GammaCurveSnapshot& curve, const platform::Message&) { return OnGammaRecords(curve); });
    m_target.MapMessage(
        messages::WM_RES_PLOT_READY,
        [this](const displays::ResPlotSnapshot& plot, const platform::Message&) { return OnResistivityRecords(plot); });
    // The window the preview belongs to, or none.
    m_target.MapMessage(
        messages::WM_PRINT_PREVIEW_REQUEST, [this](const QPointer<QWidget>* owner, const platform::Message&) {
            return OnPrintPreviewRequest(owner ? owner->data() : nullptr);
        });
    // Called from the constructor so that the scroll bar exists before the first resize event asks
    // for it to be placed.
    OnInitialUpdate();
}

CPelorinView::~CPelorinView() = default;

CGammaLogPrint& CPelorinView::Printing()
{
    return *m_print;
}

// ---- Values

intptr_t CPelorinView::OnDataUpdate(const float* value, intptr_t item)
{
    // A message without its value (the repaint-only posts) stores nothing.
    if (value) {
        switch (item) {
        case displays::kDialPumpPressure:
            m_dashboard.pumpPressure = *value;
            break;
        case param_code::kInclination:
            m_dashboard.inclination = *value;
            break;
        case param_code::kAzimuth:
            m_dashboard.azimuth = *value;
            break;
        case param_code::kGravityToolface:
        case param_code::kMagneticToolface: {
            // Gravity and magnetic toolfaces share one ring of entries. The index moves first and
            // the entry is written at the new place, so toolfaceIndex names the newest value and
            // -1 means there is none. Value and kind flag must go to the same entry, because the
            // dial picks the sector's colour by the flag.
            m_dashboard.toolfaceIndex = displays::NextToolfaceIndex(m_dashboard.toolfaceIndex);
            const auto entry = static_cast<std::size_t>(m_dashboard.toolfaceIndex);
            m_dashboard.toolface[entry] = *value;
            m_dashboard.toolfaceGravity[entry] = item == param_code::kGravityToolface ? 1 : 0;
            break;
        }
        default:
            break;
        }
    }
    // Runs for unknown items and empty messages too. update() only schedules a paint, so several
    // values arriving together can share one.
    update();
    return 1;
}

void CPelorinView::ResetDashboard()
{
    // Once a single toolface has arrived the dial goes through all five rings, so old values must
    // not remain here. A zero entry gives a sector with no sweep, which leaves its ring unfilled.
    m_dashboard.toolface.fill(0.0f);
    m_dashboard.toolfaceIndex = -1;
    m_dashboard.inclination = -1.0f;
    m_dashboard.azimuth = -1.0f;
    m_dashboard.pumpPressure = -1.0f;
    update();
}

// ---- Window

void CPelorinView::OnInitialUpdate()
{
    // A second call must not create another bar and connect it again. OnDestroy clears the
    // pointer, after which a new bar can be made.
    if (m_scrollBar)
        return;
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QString::number(kScrollBarId));
    m_scrollBar->setGeometry(QRect());
    m_scrollBar->setRange(0, 1);
    m_scrollBar->setPageStep(1);
    m_scrollBar->setValue(0);
    m_scrollBar->hide();
    // actionTriggered reports actions on the bar, not setValue calls from code, so moving the bar
    // from the program does not come back through OnScrollBarAction. Qt emits it after the slider
    // position has changed but before value() follows.
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollBarAction(action); });
    m_scroll.scrollBarCreated = 1;
}

void CPelorinView::OnDestroy()
{
    // Deleting the child also takes it out of this widget's children, so it is not deleted again
    // with the view. A repeated call deletes a null pointer, which does nothing.
    delete m_scrollBar;
    m_scrollBar = nullptr;
    m_scroll.scrollBarCreated = 0;
}

void CPelorinView::OnContextMenu(const QPoint& globalPos)
{
    // Closes a menu that is still open before the next one appears; WA_DeleteOnClose makes closing
    // free it as well.
    if (m_contextMenu)
        m_contextMenu->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menu119"));
    menu->setTitle(QStringLiteral("编辑"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const struct {
        int id;
        const char* text;
    } items[] = {{kMenuCut, "剪切(&T)\tCtrl+X"}, {kMenuCopy, "复制(&C)\tCtrl+C"}, {kMenuPaste, "粘贴(&P)\tCtrl+V"}};
    for (const auto& item : items) {
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setObjectName(QString::number(item.id));
        action->setData(item.id);
    }
    m_contextMenu = menu;
    // popup() returns at once, unlike exec(), so the menu has to live on the heap and outlast this
    // call.
    menu->popup(globalPos);
}

void CPelorinView::contextMenuEvent(QContextMenuEvent* event)
{
    OnContextMenu(event->globalPos());
}

void CPelorinView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceScrollBar();
}

void CPelorinView::paintEvent(QPaintEvent*)
{
    const QImage image = Render();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

// ---- Painting

QImage CPelorinView::Render() const
{
    // A zero-sized widget gives a null image, which paintEvent skips. QImage does not clear its
    // pixels, so whatever OnDraw chooses has to cover the whole client area, as the dashboard and
    // the default case do with fillRect.
    QImage image(size(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // 96 dpi, so that point sizes come out in the pixels the formulas assume.
    image.setDotsPerMeterX(3780);
    // 96 / 0.0254 is 3779.5, rounded up. Both densities are set before the painter opens, since
    // font pixel sizes follow the device: 12 points become 12 * 96 / 72 = 16 pixels.
    image.setDotsPerMeterY(3780);
    QPainter painter(&image);
    OnDraw(painter, QRectF(QPointF(0, 0), QSizeF(size())));
    return image;
}

void CPelorinView::OnDraw(QPainter& painter, const QRectF& client) const
{
    switch (m_frame.Shell().Layout()) {
    case 1:
        DrawDashboard(painter, client);
        // Drawn after the dials, so the logo lies on top in the client's upper left corner. The
        // save and restore keep the smoothing hint from leaking out.
        if (!m_logo.isNull()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QPointF(client.x(), client.y()), m_logo);
            painter.restore();
        }
        break;
    case 2:
        DrawGammaPanel(painter, client);
        break;
    case 3:
        DrawResPanel(painter, client);
        break;
    default:
        painter.fillRect(client, kBackground);
        break;
    }
}

void CPelorinView::DrawDashboard(QPainter& painter, const QRectF& client) const
{
    painter.save();
    painter.fillRect(client, kBackground);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);

    const displays::DashboardLayout layout = displays::ComputeDashboardLayout(ToDial(client));
    // The rectangles are recomputed from the client area on each paint, so m_rects describes the
    // dashboard as last drawn.
    m_rects.toolfaceRect = ToQt(layout.toolface);
    m_rects.inclinationRect = ToQt(layout.inclination);
    m_rects.azimuthRect = ToQt(layout.azimuth);
    m_rects.pumpRect = ToQt(layout.pump);
    m_rects.infoRect = ToQt(layout.info);

    DrawToolfaceDial(painter, m_rects.toolfaceRect);
    DrawInclinationDial(painter, m_rects.inclinationRect);
    DrawAzimuthDial(painter, m_rects.azimuthRect);
    DrawPumpGauge(painter, m_rects.pumpRect);
    DrawInfoBox(painter, m_rects.infoRect);
    painter.restore();
}

void CPelorinView::DrawToolfaceDial(QPainter& painter, const QRectF& dialRect) const
{
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // A working copy: it shrinks by one ring width per circle, then grows back ring by ring as the
    // sectors are filled. The centre is taken beforehand and stays fixed.
    QRectF rect = dialRect;
    const double cx = rect.center().x();
    const double cy = rect.center().y();
    const double R = rect.width() / 2;
    const double o = displays::ToolfaceRingWidth(rect.width());

    // 72 ticks of 5 degrees make the full circle; these point outwards from the outer circle, the
    // later set inwards from the inner one.
    for (int i = 0; i < 72; ++i)
        DrawLine(painter, displays::RadialLine(cx, cy, R, R + 3, 5.0 * i));

    // Six concentric circles R .. R - 5o; the rectangle then holds the inner circle.
    for (int i = 0; i < 6; ++i) {
        painter.drawEllipse(rect);
        rect.adjust(o, o, -o, -o);
    }
    // The loop shrinks once more after the sixth circle, and this undoes it. With R = 100 and o =
    // 8 the circles have radii 100 down to 60, the rectangle ends at 52 and returns to 60.
    rect.adjust(-o, -o, o, o);
    const double E = rect.width() / 2;
    const double D = 2 * E;

    for (int i = 0; i < 72; ++i)
        DrawLine(painter, displays::RadialLine(cx, cy, E, E - 3, 5.0 * i));
    for (int i = 0; i < 4; ++i)
        DrawLine(painter, displays::RadialLine(cx, cy, R + 10, E - 5, 90.0 * i));

    // Zero is at the top and the numbers run clockwise, so a toolface t lies at screen angle t -
    // 90. The axis lines reach 10 pixels beyond the dial, and the labels stand at least 10 further
    // out.
    const double labelPoints = displays::ToolfaceLabelPoints(2 * R);
    DrawCentred(painter, kArial, labelPoints, displays::ScaleLabel(0), cx - 5, cy - R - 10 - 10);
    DrawCentred(painter, kArial, labelPoints, displays::ScaleLabel(90), cx + R + 10 + 10, cy);
    DrawCentred(painter, kArial, labelPoints, displays::ScaleLabel(180), cx, cy + R + 10 + 10);
    DrawCentred(painter, kArial, labelPoints, displays::ScaleLabel(270), cx - R - 10 - 18, cy);

    // This test also guards the indexing below: with no toolface yet the index is -1, and the dial
    // shows only its empty text.
    if (m_dashboard.toolfaceIndex < 0 || m_dashboard.toolfaceIndex >= 5) {
        DrawCentred(painter, kKai, displays::ToolfaceEmptyPoints(D), displays::ToolfaceEmptyText(), cx, cy + 5);
        return;
    }

    const auto newest = static_cast<std::size_t>(m_dashboard.toolfaceIndex);
    const double kindPoints = displays::ToolfaceKindPoints(D);
    DrawCentred(painter, kKai, kindPoints, displays::ToolfaceKindText(m_dashboard.toolfaceGravity[newest] == 1), cx, cy - D / 4.5);
    DrawCentred(painter, kArial, displays::ToolfaceValuePoints(D), displays::ToolfaceValueText(m_dashboard.toolface[newest]), cx,
                cy + 5);
    // The clock is read while painting, so it shows the time of this repaint and not when the
    // toolface arrived.
    DrawCentred(painter, kKai, kindPoints, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString(), cx,
                cy + D / 4);

    // The newest toolface in the innermost ring, the oldest in the outermost; each sector runs
    // clockwise from the top to its toolface.
    for (int k = 4; k >= 0; --k) {
        const auto entry = static_cast<std::size_t>(displays::ToolfaceRingEntry(m_dashboard.toolfaceIndex, k));
        const double t = m_dashboard.toolface[entry];
        // The inner arc runs from the toolface back to the top and the outer arc from the top
        // forward again, so the two bound one closed ring sector. For t = 90 the inner arc starts
        // at screen angle 0 and sweeps -90 to the top; the outer one starts at 270 and sweeps 90
        // to the right. arcTo adds the joining edge at the top, closeSubpath the one at the
        // toolface.
        const displays::PainterArc inner = displays::ToPainterArc(t - 90, -t);
        const displays::PainterArc outer = displays::ToPainterArc(270, t);
        QPainterPath path;
        path.arcMoveTo(rect, inner.startDegrees);
        path.arcTo(rect, inner.startDegrees, inner.sweepDegrees);
        // Must stand between the two arcs: the grown rectangle is this sector's outer edge and the
        // next sector's inner edge. Five steps bring it back to the outer circle.
        rect.adjust(-o, -o, o, o);
        path.arcTo(rect, outer.startDegrees, outer.sweepDegrees);
        path.closeSubpath();
        const auto c = displays::ToolfaceWedgeColor(k, m_dashboard.toolfaceGravity[entry] == 1);
        painter.fillPath(path, QColor(c[0], c[1], c[2]));
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        // The fill covers part of the ring's circle, so the line is drawn again on top.
        painter.drawEllipse(rect);
    }
    // The sectors have painted over the axis lines, so these are drawn a second time.
    for (int i = 0; i < 4; ++i)
        DrawLine(painter, displays::RadialLine(cx, cy, R + 10, E - 3, 90.0 * i));
}

void CPelorinView::DrawInclinationDial(QPainter& painter, const QRectF& rect) const
{
    const double cx = rect.center().x();
    const double cy = rect.center().y();
    const double rho = rect.width() / 2;

    // The fill comes first so that the arc, the diameter and the ticks stay visible. From 270 a
    // sweep of 180 covers the right half of the circle.
    FillPie(painter, rect, 270, 180, kYellow);
    DrawArc(painter, rect, 270, 180);
    painter.drawLine(ToQt(displays::PixelAt(cx, cy, rho, 270)), ToQt(displays::PixelAt(cx, cy, rho, 90)));
    DrawLine(painter, displays::RadialLine(cx, cy, 0, rho, 0));
    for (int i = 0; i < 36; ++i)
        DrawLine(painter, displays::RadialLine(cx, cy, rho, rho - 3, 5.0 * i - 90));

    // The scale runs upwards, with 0 at the bottom, 90 at the right and 180 at the top, so an
    // inclination v belongs at screen angle 90 - v: 30 lies at 60, in the lower right.
    DrawScaleMarks(painter, cx, cy, rho + 10, {{-90, 180, 0}, {0, 90, 0}, {90, 0, -5}});
    DrawNeedle(painter, displays::InclinationNeedle(cx, cy, rho, m_dashboard.inclination), kOrange);
    DrawDialCaption(painter, rect, displays::InclinationCaption(m_dashboard.inclination));
}

void CPelorinView::DrawAzimuthDial(QPainter& painter, const QRectF& rect) const
{
    const double cx = rect.center().x();
    const double cy = rect.center().y();
    const double rho = rect.width() / 2;

    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(kOrange);
    painter.drawEllipse(rect);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(ToQt(displays::PixelAt(cx, cy, rho, 270)), ToQt(displays::PixelAt(cx, cy, rho, 90)));
    painter.drawLine(ToQt(displays::PixelAt(cx, cy, rho, 180)), ToQt(displays::PixelAt(cx, cy, rho, 0)));
    for (int i = 0; i < 72; ++i)
        DrawLine(painter, displays::RadialLine(cx, cy, rho, rho - 3, 5.0 * i - 90));

    // Here an azimuth v belongs at screen angle v - 90, as on a compass with 0 at the top: 180
    // lies at 90, the bottom.
    DrawScaleMarks(painter, cx, cy, rho + 10, {{270, 0, -8}, {0, 90, 0}, {90, 180, 0}, {180, 270, -5}});
    DrawNeedle(painter, displays::AzimuthNeedle(cx, cy, rho, m_dashboard.azimuth), kYellow);
    DrawDialCaption(painter, rect, displays::AzimuthCaption(m_dashboard.azimuth));
}

void CPelorinView::DrawPumpGauge(QPainter& painter, const QRectF& rect) const
{
    const double cx = rect.center().x();
    const double cy = rect.center().y();
    const double w = rect.width();
    const double h = rect.height();
    const double inner = w / 2;
    const double outer = 0.8 * w;
    // rect is the gauge's inner circle. Adding 30 percent on each side makes the width 1.6 w,
    // whose half is the outer radius of 0.8 w: for w = 100 the outer circle is 160 wide with
    // radius 80. Changing one factor means changing the other.
    const QRectF outerRect = rect.adjusted(-0.3 * w, -0.3 * h, 0.3 * w, 0.3 * h);

    painter.setPen(QPen(Qt::black, 1));
    for (const double a : {160.0, 215.0, 325.0, 20.0})
        DrawLine(painter, displays::RadialLine(cx, cy, outer, inner, a));

    // 0-10, 10-30 and 30-40 MPa, each from white at its first boundary to its colour.
    const struct {
        double start, sweep;
        QColor color;
    } zones[] = {{160, 55, QColor(0, 0, 255)}, {215, 110, QColor(0, 255, 0)}, {325, 55, QColor(255, 0, 0)}};
    for (const auto& zone : zones) {
        // The gradient is a straight one between the zone's two outer corners, so the colour
        // changes along that chord, not along the arc.
        const displays::DialPoint from = displays::PointAt(cx, cy, outer, zone.start);
        const displays::DialPoint to = displays::PointAt(cx, cy, outer, zone.start + zone.sweep);
        QLinearGradient gradient(QPointF(from.x, from.y), QPointF(to.x, to.y));
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, zone.color);
        FillPie(painter, outerRect, zone.start, zone.sweep, gradient);
    }

    // The pies reach the centre, so a disc in the background colour cuts them down to a ring. It
    // has no outline, because the inner circle is to be drawn only along the scale, by the arc
    // that follows.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBackground);
    painter.drawEllipse(rect);
    painter.setPen(QPen(Qt::black, 1));
    DrawArc(painter, rect, displays::kPumpScaleStart, displays::kPumpScaleSweep);
    DrawArc(painter, outerRect, displays::kPumpScaleStart, displays::kPumpScaleSweep);

    // One tick every 10 degrees from 160 to 370, which is 10 degrees past the right-hand point.
    for (int i = 16; i <= 37; ++i)
        DrawLine(painter, displays::RadialLine(cx, cy, inner, inner + 3, 10.0 * i));

    // The scale spreads 40 MPa over 220 degrees, 5.5 degrees for each MPa: 10 lies at 160 + 55 =
    // 215, and 40 at 380, which is written as 20. The zones and boundary lines above use the same
    // angles and must move with these.
    const struct {
        const char* text;
        double angle;
    } labels[] = {{"0", 160}, {"10", 215}, {"20", 270}, {"30", 325}, {"40", 20}};
    for (const auto& label : labels) {
        const displays::DialPoint p = displays::PointAt(cx, cy, outer + 10, label.angle);
        DrawCentred(painter, kSong, 12, label.text, p.x, p.y);
    }

    const double captionPoints = displays::PumpCaptionPoints(h);
    // For h = 100 the value is centred 78 below the top of the rectangle and the unit 100 below
    // it, on the open lower side of the scale.
    DrawCentred(painter, kSong, captionPoints, displays::PumpCaption(m_dashboard.pumpPressure), cx, rect.y() + h - h / 5 - 2);
    DrawCentred(painter, kSong, captionPoints, "(MPa)", cx, rect.y() + h);

    // Drawn last so that the needle lies over the zones, ticks and captions.
    DrawNeedle(painter, displays::PumpNeedle(cx, cy, outer, m_dashboard.pumpPressure), kOrange);
}

void CPelorinView::DrawInfoBox(QPainter& painter, const QRectF& rect) const
{
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(kInfoFill);
    painter.drawEllipse(rect);
    painter.setBrush(Qt::NoBrush);

    // The settings in force, read on every paint so a change shows at the next one.
    const CorrectionSettings& settings = m_frame.Job().JobSettings();
    const double points = displays::InfoTextPoints(rect.height());
    const double cx = rect.center().x();
    // The two lines are centred at 40 and 70 percent of the height: in a box 50 high, 20 and 35
    // below its top.
    DrawCentred(painter, kArial, points, displays::SystemErrorText(settings), cx, rect.y() + 0.4 * rect.height());
    DrawCentred(painter, kArial, points, displays::DeclinationText(settings), cx, rect.y() + 0.7 * rect.height());
}
