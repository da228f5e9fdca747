#pragma once
// "修正参数设置": the job's correction settings. The dialog object lives as long as the main
// frame and holds the settings in force; every opening reloads them from the job file, "确定"
// writes them back (the dialog stays open), "退出" closes without writing.

#include "core/survey/correction_settings.h"
#include "core/survey/pulse_mode_record.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CBiasSetDlg : public QDialog {
    Q_OBJECT

public:
    // Resource and control identifiers; each control's objectName is given beside it.
    static constexpr int IDD = 315;
    static constexpr int IDC_EMV = 1032;           // "editEmv"
    static constexpr int IDC_IMO = 1033;           // "editImo"
    static constexpr int IDC_DAO = 1034;           // "editDao"
    static constexpr int IDC_THRESHOLD = 1035;     // "editThreshold"
    static constexpr int IDC_SETTLE_TIME = 1038;   // "editSettleTime"
    static constexpr int IDC_AZIMUTH_SWITCH = 1039;   // "checkAzimuthDeclination"
    static constexpr int IDC_TOOLFACE_SWITCH = 1040;  // "checkToolfaceCorrection"
    // "确定" is "buttonOk" (IDOK), "退出" is "buttonExit" (IDCANCEL).

    explicit CBiasSetDlg(QWidget* parent = nullptr);

    // The job's coding table, written together with the settings when the job file has no
    // table to keep (missing, or under 207 bytes). Owned by the caller.
    void SetJobRecord(const PulseModeRecord* record) { m_jobRecord = record; }

    // The settings in force (defaults until a job is loaded).
    const CorrectionSettings& Settings() const { return m_settings; }
    void SetSettings(const CorrectionSettings& settings) { m_settings = settings; }

    // Opening: takes the settings from the job file when it holds all 235 bytes (otherwise the
    // values in memory stay) and fills the controls.
    void OnInitDialog(const std::string& jobPath);
    // OnInitDialog, then runs the dialog modally until "退出".
    int DoModal(const std::string& jobPath);

public slots:
    // "确定": takes the edits and boxes and writes the settings to the job file. A field that is
    // not a number refuses the whole save with the message for the first such field.
    void OnOK();

private:
    void FillControls();

    CorrectionSettings m_settings;
    const PulseModeRecord* m_jobRecord = nullptr;
    std::string m_jobPath;

    QLineEdit* m_imo = nullptr;
    QLineEdit* m_dao = nullptr;
    QLineEdit* m_emv = nullptr;
    QLineEdit* m_threshold = nullptr;
    QLineEdit* m_settleTime = nullptr;
    QCheckBox* m_azimuthSwitch = nullptr;
    QCheckBox* m_toolfaceSwitch = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_exit = nullptr;
};
