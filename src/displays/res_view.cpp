#include "displays/res_view.h"

#include "core/main_frame.h"
#include "shared/message_ids.h"

CResView::CResView(CMainFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame), m_target(this)
{
    setObjectName(QStringLiteral("CResView"));
}

CResView::~CResView() = default;

void CResView::ClearList() {}

void CResView::PostCurve()
{
    if (platform::MessageTarget* dial = m_frame.Panes().dialTarget)
        dial->PostMessage(messages::WM_RES_PLOT_READY, 0, 0, static_cast<const std::vector<ResDepthRecord>*>(&m_resPlot));
}
