#pragma once
// The resistivity record view: the list pane of the logged resistivity records
// ("Save/resDepth.log"), the keep rules for records offered by the decoded-value list, and the
// plot vector the dashboard draws.

#include "displays/res_log.h"
#include "platform/message_target.h"

#include <QWidget>

#include <vector>

class CMainFrame;

class CResView : public QWidget {
    Q_OBJECT

public:
    explicit CResView(CMainFrame& frame, QWidget* parent = nullptr);
    ~CResView() override;

    platform::MessageTarget& Target() { return m_target; }

    // Deletes all rows; the logs, the flags and the plot vector stay.
    void ClearList();
    // Rebuilds m_resPlot from the list and posts WM_RES_PLOT_READY to the dial pane.
    void PostCurve();

    // Owned for the view's whole life: the dashboard keeps its address.
    std::vector<ResDepthRecord> m_resPlot;

private:
    CMainFrame& m_frame;
    platform::MessageTarget m_target;
};
