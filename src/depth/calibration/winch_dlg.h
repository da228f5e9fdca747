#pragma once
// Drawworks calibration (dialog 343, "绞车标定"), a member of the depth dialog shown modally by
// its button "绞车标定". Its five drum parameters are the depth tracker's live drum model: the
// data exchange of "保存" and "应用", the picker and a loaded record make them live at once.
// Records of "Save/winch.ini" are named by crew and well number; "应用" hands the record's index
// to the depth dialog (its winch index) and closes.

#include "depth/calibration/winch_sel_dlg.h"

#include <QDialog>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace depth {
class DepthTracker;
}

class CWinchDlg : public QDialog, private CWinchSelDlg::Owner {
    Q_OBJECT

public:
    static constexpr int kDialogId = 343;
    static constexpr const char* kCaption = "绞车标定";
    static constexpr int kCrew = 1101;  // "井队号"
    static constexpr int kWell = 1102;  // "井号"
    static constexpr int kD = 1106;     // "钢丝绳直径d", mm
    static constexpr int kN1 = 1107;    // "外层匝数N1"
    static constexpr int kN = 1108;     // "每层总匝数N"
    static constexpr int kL1 = 1109;    // "外层周长L1", mm
    static constexpr int kK = 1110;     // "有效绳数K"
    static constexpr int kLoad = 1111;  // "载入"
    static constexpr int kSave = 1104;  // "保存"
    static constexpr int kApply = 1105; // "应用"
    static constexpr int kMaxNameChars = 31;
    static constexpr const char* kNoFileText = "未找到绞车标定文件";
    static constexpr const char* kNoCrewText = "请输入队号";
    static constexpr const char* kNoWellText = "请输入井号";

    CWinchDlg(depth::DepthTracker& tracker, QWidget* parent);
    ~CWinchDlg() override;

    // OnInitDialog, then the modal loop.
    int DoModal();

    // Block travel (mm) of the live drum model; empty for a refused count.
    std::optional<float> CountsToTravel(int32_t count) const;
    // Records 0 to index of "Save/winch.ini" into the fields (not the edits); false when the
    // file does not exist.
    bool LoadCalibration(int32_t index);

    void OnInitDialog();
    void OnLoad();
    void OnSave();
    void OnApply();
    void OnCancel() { reject(); }

    const std::u16string& Crew() const { return m_crew; }
    const std::u16string& Well() const { return m_well; }
    QLineEdit* Edit(int id) const;
    QPushButton* Button(int id) const;
    CWinchSelDlg& Picker() { return *m_picker; }

private:
    // Edits to fields in the exchange's order (d, N1, N, L1, K, crew, well); a field that is not
    // a whole number, or K = 0, is refused with a box and nothing changes.
    bool UpdateFields();
    // Fields to edits.
    void ShowFields();
    // OnSave after a successful exchange: the name checks and the file.
    void SaveRecord();
    void TakeWinchRecord(const depth::WinchCalibration& record) override;

    depth::DepthTracker& m_tracker;
    CWinchSelDlg* m_picker = nullptr;
    std::u16string m_crew;
    std::u16string m_well;
    std::map<int, QLineEdit*> m_edits;
};
