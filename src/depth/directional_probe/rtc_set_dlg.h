#pragma once
// "探管时钟校准" (dialog 336): the PC clock, shown once a second from the opening, sets the
// directional probe's clock; "读探管时钟" asks for the probe clock once a second until the window
// closes. The probe's clock answers show while the dialog is shown; each showing starts empty.

#include "depth/directional_probe/probe_clock.h"
#include "platform/message_target.h"
#include "platform/ole_datetime.h"

#include <QDialog>

class CMainFrame;
class QLineEdit;

class CRtcSetDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 336;
    static constexpr const char* kCaption = "探管时钟校准";
    static constexpr int kPcClockEdit = 1063;
    static constexpr int kProbeClockEdit = 1064;
    static constexpr int kSetClockButton = 5;
    static constexpr int kReadClockButton = 7;
    static constexpr int kPcClockTimer = ProbeClockEdits::kPcClockTimer;
    static constexpr int kProbeClockTimer = ProbeClockEdits::kProbeClockTimer;

    explicit CRtcSetDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~CRtcSetDlg() override;

    void OnInitDialog();
    int ShowModal();
    void OnTimer(int timerId);
    void OnSetClock();
    void OnReadClock();
    void ShowProbeTime(const platform::OleDateTime& time);
    void done(int result) override;

    bool IsShown() const { return m_shown; }
    platform::MessageTarget& Target() { return m_target; }
    QLineEdit* Edit(int id) const;

private:
    CMainFrame& m_frame;
    platform::MessageTarget m_target;
    ProbeClockEdits m_clock;
    bool m_shown = false;
};

// "探管时钟校准" (32855) and the routes of the probe clock's long answers.
void InstallProbeClockCommand(CMainFrame& frame);
