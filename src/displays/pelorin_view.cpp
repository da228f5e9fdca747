#include "displays/pelorin_view.h"

#include "core/main_frame.h"
#include "displays/gamma_log.h"
#include "displays/gamma_print.h"
#include "shared/message_ids.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

CPelorinView::CPelorinView(CMainFrame& frame, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_target(this), m_print(std::make_unique<CGammaLogPrint>(*this))
{
    setObjectName(QStringLiteral("CPelorinView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_target.MapMessage(messages::WM_DATA_UPDATE, [this](const platform::Message& m) { return OnDataUpdate(m); });
    m_target.MapMessage(messages::WM_GM_DATA_READY, [this](const platform::Message& m) {
        const auto* curve = m.Payload<const std::vector<GammaPlotPoint>*>();
        return OnGammaRecords(curve ? *curve : nullptr);
    });
    m_target.MapMessage(messages::WM_RES_PLOT_READY, [this](const platform::Message& m) {
        const auto* plot = m.Payload<const std::vector<ResDepthRecord>*>();
        return OnResistivityRecords(plot ? *plot : nullptr);
    });
    m_target.MapMessage(messages::WM_PRINT_PREVIEW_REQUEST, [this](const platform::Message& m) {
        const auto* owner = m.Payload<QPointer<QWidget>>();
        return OnPrintPreviewRequest(owner ? owner->data() : nullptr);
    });
    OnInitialUpdate();
}

CPelorinView::~CPelorinView() = default;

CGammaLogPrint& CPelorinView::Printing()
{
    return *m_print;
}

intptr_t CPelorinView::OnDataUpdate(const platform::Message&)
{
    update();
    return 1;
}

void CPelorinView::ResetDashboard()
{
    update();
}

void CPelorinView::OnInitialUpdate() {}

void CPelorinView::OnDestroy() {}

void CPelorinView::OnContextMenu(const QPoint&) {}

QImage CPelorinView::Render() const
{
    QImage image(size(), QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    QPainter painter(&image);
    OnDraw(painter, QRectF(QPointF(0, 0), QSizeF(size())));
    return image;
}

void CPelorinView::OnDraw(QPainter& painter, const QRectF& client) const
{
    painter.fillRect(client, QColor(235, 234, 231));
}

void CPelorinView::DrawDashboard(QPainter&, const QRectF&) const {}
void CPelorinView::DrawToolfaceDial(QPainter&, const QRectF&) const {}
void CPelorinView::DrawInclinationDial(QPainter&, const QRectF&) const {}
void CPelorinView::DrawAzimuthDial(QPainter&, const QRectF&) const {}
void CPelorinView::DrawPumpGauge(QPainter&, const QRectF&) const {}
void CPelorinView::DrawInfoBox(QPainter&, const QRectF&) const {}

void CPelorinView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Render());
}

void CPelorinView::contextMenuEvent(QContextMenuEvent* event)
{
    OnContextMenu(event->globalPos());
}
