#pragma once
// "伽马设置" (dialog 354): the gamma probe's clock, sampling interval, number and calibration date,
// usage time and live values. Timer 1 shows the PC clock once a second from the opening, timer 2
// reads the probe clock and timer 3 the live values once a second from their buttons on; all end
// with the window. What the probe answers goes into the read-only edits through the reply routes,
// only while the dialog is shown.

#include "depth/directional_probe/probe_clock.h"
#include "platform/message_target.h"
#include "platform/ole_datetime.h"

#include <QDialog>

#include <cstdint>
#include <string>

class CMainFrame;
class QLineEdit;
class QPlainTextEdit;

class CGmSetDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 354;
    static constexpr const char* kCaption = "伽马设置";
    static constexpr int kNumberEdit = 1149;
    static constexpr int kCalibrationDateEdit = 1150;
    static constexpr int kReadInfoButton = 1152;
    static constexpr int kUsageEdit = 1154;
    static constexpr int kReadUsageButton = 1159;
    static constexpr int kClearUsageButton = 1160;  // shown disabled
    static constexpr int kPcClockEdit = 1141;
    static constexpr int kProbeClockEdit = 1142;
    static constexpr int kSetClockButton = 1143;
    static constexpr int kReadClockButton = 1144;
    static constexpr int kIntervalEdit = 1153;
    static constexpr int kReadIntervalButton = 1155;
    static constexpr int kSetIntervalButton = 1156;  // shown disabled
    static constexpr int kLiveButton = 1208;
    static constexpr int kLiveEdit = 1202;
    static constexpr int kPcClockTimer = ProbeClockEdits::kPcClockTimer;
    static constexpr int kProbeClockTimer = ProbeClockEdits::kProbeClockTimer;
    static constexpr int kLiveTimer = 3;
    static constexpr int kTimerPeriodMs = ProbeClockEdits::kPeriodMs;

    explicit CGmSetDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~CGmSetDlg() override;

    void OnInitDialog();
    int ShowModal();
    void OnTimer(int timerId);
    void OnSetClock();
    void OnReadClock();
    void OnReadInterval();
    void OnReadProbeInfo();
    void OnReadUsageTime();
    void OnLiveApi();
    void ShowProbeTime(const platform::OleDateTime& time);
    void ShowSamplingInterval(uint8_t interval);
    // Texts the reply routes write.
    void ShowUsageText(const std::string& text);
    void ShowIdentity(const std::string& number, const std::string& date);
    void ShowLiveText(const std::string& text);
    void done(int result) override;

    bool IsShown() const { return m_shown; }
    platform::MessageTarget& Target() { return m_target; }
    QLineEdit* Edit(int id) const;
    QPlainTextEdit* LiveEdit() const { return m_liveEdit; }

private:
    CMainFrame& m_frame;
    platform::MessageTarget m_target;
    ProbeClockEdits m_clock;
    QPlainTextEdit* m_liveEdit = nullptr;
    bool m_shown = false;
};

// "伽马探管设置" (32917) and the routes of the gamma probe's answers the dialog shows.
void InstallGammaSettingsCommand(CMainFrame& frame);
