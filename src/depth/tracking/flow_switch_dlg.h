#pragma once
// The flow switch test ("流量开关测试", dialog 340): while shown it asks the directional probe
// once a second (timer 1, probe command 32); each answer shows the switch's state, sounds a tone
// and counts how long the switch has held its state. Every showing starts from off and 0.

#include "depth/tracking/flow_switch.h"
#include "depth/tracking/tone.h"
#include "platform/message_target.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class CMainFrame;
class QLineEdit;

class CFlowTestDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 340;
    static constexpr const char* kCaption = "流量开关测试";
    static constexpr int kStateEdit = 1071;
    static constexpr int kHoldTimeEdit = 1072;
    static constexpr int kResetTimeButton = 1073;  // "时间清零"
    static constexpr int kCloseButton = 2;         // "关闭"
    static constexpr int kPollTimer = 1;
    static constexpr int kPollPeriodMs = 1000;

    explicit CFlowTestDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~CFlowTestDlg() override;

    void OnInitDialog();
    int ShowModal();
    void OnTimer(int timerId);
    // The probe's reply 32 (its state byte) while the dialog is shown.
    void ShowFlowState(uint8_t state);
    void OnResetTime();
    void OnClose();
    // Esc and the close box: OnClose.
    void reject() override;

    // True from OnInitDialog until the dialog closes.
    bool IsShown() const { return m_shown; }
    void SetTone(std::unique_ptr<Tone> tone) { m_tone = std::move(tone); }
    platform::MessageTarget& Target() { return m_target; }
    QLineEdit* StateEdit() const { return m_stateEdit; }
    QLineEdit* HoldTimeEdit() const { return m_holdEdit; }

private:
    CMainFrame& m_frame;
    platform::MessageTarget m_target;
    std::unique_ptr<Tone> m_tone;
    depth::FlowSwitchCounter m_counter;
    QLineEdit* m_stateEdit = nullptr;
    QLineEdit* m_holdEdit = nullptr;
    bool m_shown = false;
};

// "流量开关测试" (32861) and the route of the probe's reply 32.
void InstallFlowTestCommand(CMainFrame& frame);
