#include "displays/data_list_view.h"

#include "core/main_frame.h"

CDataListView::CDataListView(CMainFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame), m_target(this)
{
    setObjectName(QStringLiteral("CDataListView"));
}

CDataListView::~CDataListView() = default;

void CDataListView::OnDecodedValue(_uPulseCode&) {}

void CDataListView::SetDisplayMode(int) {}
