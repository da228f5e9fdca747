#pragma once
// The rotary-steerable data dialog: the status frames a rotary-steerable tool sends through the
// directional probe (reply 24), one row of edit boxes per frame kind or status group. Its
// "数据测试" button asks the probe for a frame once a second until pressed again.

#include "displays/steering_frame.h"
#include "platform/message_target.h"

#include <QColor>
#include <QDialog>

#include <cstdint>
#include <map>
#include <span>

class CMainFrame;
class QLineEdit;
class QPushButton;

class CZuRssDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 368;
    static constexpr const char* kCaption = "旋转导向数据";
    static constexpr int kDataTestButton = 1208;
    static constexpr int kTestTimer = 0;
    static constexpr int kTestPeriodMs = 1000;
    static constexpr int kScreenX = 180, kScreenY = 80;
    static constexpr const char* kStartText = "数据测试";
    static constexpr const char* kStopText = "停止";
    static QColor EditBackground() { return QColor(250, 249, 222); }

    explicit CZuRssDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~CZuRssDlg() override;

    // The window is made once (moved to its screen position) and shown every time.
    void ShowFromMenu();
    bool WindowCreated() const { return m_created; }

    void ShowSteeringFrame(std::span<const uint8_t, displays::kSteeringFrameSize> frame);
    void OnDataTest();
    void OnTimer(int timerId);
    bool Testing() const;

    // Edit box by id (objectName "edit<id>"); null for an id the dialog does not have.
    QLineEdit* Edit(int id) const;
    QPushButton* TestButton() const { return m_testButton; }
    platform::MessageTarget& Target() { return m_target; }

private:
    void OnInitDialog();

    CMainFrame& m_frame;
    platform::MessageTarget m_target;
    std::map<int, QLineEdit*> m_edits;
    QPushButton* m_testButton = nullptr;
    bool m_created = false;
};

// Registers "数据查看" (32970) and the route of probe reply 24; the frame owns the dialog.
void InstallRssDialog(CMainFrame& frame);
