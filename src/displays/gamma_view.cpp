#include "displays/gamma_view.h"

#include "core/main_frame.h"
#include "shared/message_ids.h"

CGammaView::CGammaView(CMainFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame), m_target(this)
{
    setObjectName(QStringLiteral("CGammaView"));
}

CGammaView::~CGammaView() = default;

void CGammaView::ClearAll()
{
    m_gammaCurve.clear();
    PostCurve();
}

void CGammaView::PostCurve()
{
    if (platform::MessageTarget* dial = m_frame.Panes().dialTarget)
        dial->PostMessage(messages::WM_GM_DATA_READY, 0, 0, static_cast<const std::vector<GammaPlotPoint>*>(&m_gammaCurve));
}
