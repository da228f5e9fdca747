/*
 * Base behaviour of the editor's panes: a plain background, keyboard focus, and a record of the
 * last plot data received.
 */
#include "curves/tracks/curve_pane.h"

#include "curves/tracks/curve_option_dlg.h"
#include "curves/frame/main_frame.h"
#include "curves/frame/program_variables.h"
#include "curves/tables/res_selection_store.h"
#include "platform/prompts.h"
#include "platform/prompts_qt.h"
#include "shared/message_ids.h"
#include "shared/res_sel_data_dlg.h"

#include <QPainter>

namespace tessaly {

namespace {

// The background of the editor's drawn views.
const QColor kBackground = QColor::fromRgba(0xFFEBEAE7);

}  // namespace

CMainFrame* ParentFrame(const QWidget* pane)
{
    // Starts at the parent, so a frame passed in does not find itself; a null pane gives null.
    for (QWidget* w = pane ? pane->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* frame = qobject_cast<CMainFrame*>(w))
            return frame;
    return nullptr;
}

CCurvePane::CCurvePane(const char* className, QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(className));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(0, 0);
}

void CCurvePane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
}

void CPlotPane::Received(const platform::Message& m, std::shared_ptr<const void> vector)
{
    // Shares ownership, so the data outlives its sender. The pointer is untyped; the message id
    // stored with it identifies the delivery, and the count rises even when the same data comes
    // again.
    m_plotVector = std::move(vector);
    m_plotMessage = m.id;
    ++m_plotCount;
}

}  // namespace tessaly
