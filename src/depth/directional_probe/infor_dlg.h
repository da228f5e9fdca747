#pragma once
// "探管信息" (dialog 337): the directional probe's number, calibration date and working time. The
// opening asks the probe for them (command 50, command 51 half a second later); the answers show
// while the dialog is shown, and each showing starts empty.

#include <QDialog>

#include <cstdint>
#include <string>

class CMainFrame;
class QLineEdit;

class CInforDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 337;
    static constexpr const char* kCaption = "探管信息";
    static constexpr int kNumberEdit = 1064;
    static constexpr int kCalibrationDateEdit = 1065;
    static constexpr int kWorkingTimeEdit = 1066;

    explicit CInforDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~CInforDlg() override;

    void OnInitDialog();
    int ShowModal();
    // Texts as UTF-8.
    void SetProbeInfo(const std::string& number, const std::string& date);
    void SetWorkingTime(uint32_t seconds);
    void done(int result) override;

    bool IsShown() const { return m_shown; }
    QLineEdit* Edit(int id) const;

private:
    CMainFrame& m_frame;
    bool m_shown = false;
};

// "2小时1分钟": whole hours and the whole minutes left over.
std::string WorkingTimeText(uint32_t seconds);

// "探管信息读取" (32856) and the routes of probe replies 50 and 51.
void InstallProbeInfoCommand(CMainFrame& frame);
