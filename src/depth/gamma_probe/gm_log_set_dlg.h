#pragma once
// "伽马存储设置" (dialog 365): reads and writes the gamma probe's storage delay and interval and
// clears its memory. The edits start empty at each opening; the probe's answer fills them while
// the dialog is shown.

#include <QDialog>

#include <cstdint>

class CMainFrame;
class QLineEdit;

class CGmLogSetDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 365;
    static constexpr const char* kCaption = "伽马存储设置";
    static constexpr int kDelayEdit = 1145;
    static constexpr int kIntervalEdit = 1146;
    static constexpr int kReadButton = 1147;
    static constexpr int kWriteButton = 1148;
    static constexpr int kClearButton = 1154;
    static constexpr const char* kClearQuestion = "是否删除伽马数据记录?";
    static constexpr const char* kClearCaption = "请确认";

    explicit CGmLogSetDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~CGmLogSetDlg() override;

    int ShowModal();
    void OnRead();
    void OnWrite();
    void OnClear();
    void ShowStorageSettings(int delay, int interval);
    void done(int result) override;

    bool IsShown() const { return m_shown; }
    QLineEdit* DelayEdit() const { return m_delay; }
    QLineEdit* IntervalEdit() const { return m_interval; }

private:
    CMainFrame& m_frame;
    QLineEdit* m_delay = nullptr;
    QLineEdit* m_interval = nullptr;
    bool m_shown = false;
};

// The routes of the storage settings answers (gamma reply 5, probe reply 4 in its 4-byte form)
// to the dialog while it is shown.
void AddGammaStorageRoutes(CMainFrame& frame, CGmLogSetDlg* dialog);
