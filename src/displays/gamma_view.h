#pragma once
// The gamma record view: the list pane of the logged gamma records ("Save/gmdepth.log"), the
// keep rules for records offered by the decoded-value list, and the point vector the dashboard
// draws.

#include "displays/gamma_log.h"
#include "platform/message_target.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class CMainFrame;

class CGammaView : public QWidget {
    Q_OBJECT

public:
    explicit CGammaView(CMainFrame& frame, QWidget* parent = nullptr);
    ~CGammaView() override;

    platform::MessageTarget& Target() { return m_target; }

    // Empties the list and posts an empty curve; the logs stay.
    void ClearAll();
    // Rebuilds m_gammaCurve from the list and posts WM_GM_DATA_READY to the dial pane.
    void PostCurve();

    // The dashboard's full scale: -1 AUTO, else API.
    int32_t m_gammaRange = 300;
    // Owned for the view's whole life: the dashboard keeps its address.
    std::vector<GammaPlotPoint> m_gammaCurve;

private:
    CMainFrame& m_frame;
    platform::MessageTarget m_target;
};
