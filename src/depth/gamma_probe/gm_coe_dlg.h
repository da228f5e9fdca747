#pragma once
// The gamma coefficients and probe zero lengths (dialog 364, "伽马衰减系数"), shown modally by the
// frame's command "伽马补偿系数". "确定" applies the seven values to the frame at once and writes
// them into "Save/depth.ini" when it exists; the dialog stays open, and "取消" undoes nothing.

#include "shared/gamma_coefficients.h"

#include <QDialog>

#include <filesystem>
#include <map>

class CMainFrame;
class QLineEdit;

class CGmCoeDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 364;
    static constexpr const char* kCaption = "伽马衰减系数";
    static constexpr int kEnvCoefficient = 1149;      // "环境补偿系数"
    static constexpr int kMudExtraCounts = 1150;      // "泥浆附加计数"
    static constexpr int kGammaZeroLength = 1151;     // "伽马探管零长"
    static constexpr int kDirZeroLength = 1209;       // "定向探管零长"
    static constexpr int kNearBitZeroLength = 1210;   // "近钻头零长"
    static constexpr int kLwdGammaZeroLength = 1211;  // "LWD伽马零长"
    static constexpr int kLwdResZeroLength = 1212;    // "LWD电阻率零长"
    static constexpr const char* kSavedText = "保存完毕";
    static constexpr const char* kMissingText = "未找到depth.ini";
    static constexpr const char* kMissingCaption = "WARNING";
    static constexpr const char* kZeroEnvText = "环境补偿系数不能为0！";

    explicit CGmCoeDlg(CMainFrame& frame, QWidget* parent = nullptr,
                       std::filesystem::path settingsPath = "Save/depth.ini");
    ~CGmCoeDlg() override;

    // Fills the edits from the frame's values (every showing).
    void OnInitDialog();
    void OnOK();
    QLineEdit* Edit(int id) const;

private:
    CMainFrame& m_frame;
    std::filesystem::path m_settingsPath;
    GammaCoefficients m_values = kDefaultGammaCoefficients;
    std::map<int, QLineEdit*> m_edits;
};

// "伽马补偿系数" (32959): the frame's coefficients dialog, shown modally.
void InstallGammaCoefficientsCommand(CMainFrame& frame);
