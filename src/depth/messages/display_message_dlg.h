#pragma once
// The driller's display messages ("消息发送", dialog 338): a text sent to the display, the
// display switched between its dial and the message (at once or by timers 1 and 2 while the
// dialog is shown), and the history of texts sent, kept in "Save/sxmsg.log". A long-lived member
// of the frame: the text and the mode choice stay between showings, the history is read anew.

#include "depth/messages/display_message_log.h"
#include "platform/message_target.h"

#include <QDialog>
#include <QString>

class CMainFrame;
class QLineEdit;
class QListWidget;
class QRadioButton;

class CMsgSdDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 338;
    static constexpr const char* kCaption = "消息发送";
    static constexpr int kMessageEdit = 1065;
    static constexpr int kHistoryList = 1156;
    static constexpr int kShowMessageRadio = 1076;  // "显示消息"
    static constexpr int kShowDialRadio = 1077;     // "显示度盘"
    static constexpr int kAutoDisplayRadio = 1078;  // "自动显示"
    static constexpr int kSendButton = 1067;        // "发送"
    static constexpr int kClearLogButton = 1068;    // "清空记录"
    static constexpr const char* kSentText = "发送成功！";
    // Timers of the dialog's window.
    static constexpr int kDialTimer = 1;      // display mode 1 (dial)
    static constexpr int kMessageTimer = 2;   // display mode 2 (message)
    static constexpr int kDialPeriodMs = 10000;
    static constexpr int kMessagePeriodMs = 3000;
    static constexpr uint8_t kModeDial = 1;
    static constexpr uint8_t kModeMessage = 2;

    explicit CMsgSdDlg(CMainFrame& frame, QWidget* parent = nullptr,
                       std::filesystem::path logPath = depth::kDisplayMessageLogPath);
    ~CMsgSdDlg() override;

    // Every showing: the history from the file, the remembered text and mode; nothing is sent.
    void OnInitDialog();
    int ShowModal();

    void OnSend();
    void OnShowMessage();
    void OnShowDial();
    void OnAutoDisplay();
    void OnClearLog();
    void OnSelectMessage(int line);
    void OnTimer(int timerId);
    // The display's reply 6, whether or not the dialog is shown: the box after the dispatch.
    void ShowSendResult();

    // The timers end with the window.
    void done(int result) override;

    platform::MessageTarget& Target() { return m_target; }
    QLineEdit* MessageEdit() const { return m_edit; }
    QListWidget* HistoryList() const { return m_history; }
    QRadioButton* Radio(int id) const;
    int ModeChoice() const { return m_modeChoice; }

private:
    void ShowModeChoice();

    CMainFrame& m_frame;
    depth::DisplayMessageLog m_log;
    platform::MessageTarget m_target;
    QLineEdit* m_edit = nullptr;
    QListWidget* m_history = nullptr;
    QRadioButton* m_radios[3] = {};
    QString m_messageText;
    int m_modeChoice = 2;  // 0 "显示消息", 1 "显示度盘", 2 "自动显示"
};

// "发送消息" (32873) and the route of the display's reply 6.
void InstallDisplayMessageCommand(CMainFrame& frame);
