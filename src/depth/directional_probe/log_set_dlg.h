#pragma once
// "探管存储设置" (dialog 327): the directional probe's storage delay and interval, read, written
// and its memory cleared. The two values live as long as the frame: the probe's answer to a read
// sets them also while the dialog is closed, and each opening shows them.

#include <QDialog>

#include <cstdint>

class CMainFrame;
class QLineEdit;

class CLogSetDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 327;
    static constexpr const char* kCaption = "探管存储设置";
    static constexpr int kDelayEdit = 1051;
    static constexpr int kIntervalEdit = 1052;
    static constexpr int kReadButton = 1053;
    static constexpr int kWriteButton = 1054;
    static constexpr int kClearButton = 1055;
    static constexpr const char* kClearQuestion = "将会清空探管中所有的数据记录，是否继续？";
    static constexpr const char* kClearCaption = "警告！";

    explicit CLogSetDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~CLogSetDlg() override;

    // The values into the edits.
    void OnInitDialog();
    int ShowModal();
    void OnRead();
    void OnWrite();
    void OnClear();
    // The probe's settings into the values, and into the edits while the dialog is shown.
    void SetStorageSettings(int32_t delay, int32_t interval);
    // The values into the edits.
    void ShowValues();
    void done(int result) override;

    bool IsShown() const { return m_shown; }
    QLineEdit* DelayEdit() const { return m_delay; }
    QLineEdit* IntervalEdit() const { return m_interval; }

    // The settings the dialog holds: the probe's last reply, or what "写入" last sent.
    struct Storage {
        int32_t delay = 0;     // minutes
        int32_t interval = 0;  // seconds
    };
    Storage StorageSettings() const { return {m_storageDelay, m_storageInterval}; }

private:
    CMainFrame& m_frame;
    int32_t m_storageDelay = 0;
    int32_t m_storageInterval = 0;
    QLineEdit* m_delay = nullptr;
    QLineEdit* m_interval = nullptr;
    bool m_shown = false;
};

// The dialog for the frame's life and the routes of probe replies 4 (long form) and 5.
void InstallProbeStorageSettings(CMainFrame& frame);
// The frame's storage settings dialog (null before InstallProbeStorageSettings); the memory
// dialog's "设置" shows it with ShowModal.
CLogSetDlg* ProbeStorageDialog(CMainFrame& frame);
