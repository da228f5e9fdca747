#pragma once
// Dialog 330 "Gamma打印信息": the gamma print settings (range, depth scale, the X and Y axes and
// the sixty well-header texts), read from "Save/PrintSet.ini" at every opening and written back
// by "确定". Built afresh for each use by the gamma table. Controls carry their ids as object
// names ("id1003").

#include "curves/frame/program_variables.h"
#include "platform/ole_datetime.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tessaly {

class CTessalyListView;

class CPrintSetDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 330;
    static constexpr int kIdRange = 1010;
    static constexpr int kIdScale = 1013;
    static constexpr int kIdXNatural = 1009;
    static constexpr int kIdXAzimuthal = 1025;
    static constexpr int kIdYMd = 1011;
    static constexpr int kIdYTvd = 1012;
    static constexpr int kIdLasGamma = 1026;
    static constexpr int kIdLasHighLow = 1070;
    static constexpr int kIdLasLeftRight = 1071;
    static constexpr int kIdLas = 3;
    static constexpr char kCaption[] = "Gamma打印信息";
    static constexpr char kNotSavedText[] = "打印设置未能保存到Save/PrintSet.ini";
    static constexpr char kNotEncodableText[] = "打印信息含有无法保存的字符";

    // The table gives the first and last measured depths for an empty "Depth Logged".
    explicit CPrintSetDlg(CTessalyListView* table, QWidget* parent = nullptr);

    // OnInitDialog, then the dialog modally; QDialog::Accepted after "确定".
    int DoModal();
    bool OnInitDialog();
    // Texts and radio values between the controls and the members.
    void DoDataExchange(bool saveAndValidate);
    void OnOK();
    // "LAS": takes the controls into the members as "确定" does and exports the gamma table as a
    // LAS 2.0 file; the settings and "Save/PrintSet.ini" stay as they are, the dialog open.
    void OnExportLas();
    // The clock that dates the export (the current local time unless a test sets another).
    void SetClock(std::function<platform::OleDateTime()> clock) { m_clock = std::move(clock); }

    // The dialog's members: the sixty texts and the two radio values (the numbers are those
    // the settings held when the dialog was built or opened).
    const GammaPrintSettingsRecord& Data() const { return m_data; }
    QLineEdit* Edit(int id) const;
    QComboBox* RangeCombo() const { return m_range; }
    QComboBox* ScaleCombo() const { return m_scale; }
    QRadioButton* Radio(int id) const;
    QCheckBox* Check(int id) const;
    QPushButton* Button(int id) const;

    // Edit ids and the member each holds.
    static std::vector<std::pair<int, std::string GammaPrintSettingsRecord::*>> SingleTextIds();
    struct TableRowIds {
        int size, from, to;
    };
    static const std::array<TableRowIds, GammaPrintSettingsRecord::kRows>& HoleRowIds();
    static const std::array<TableRowIds, GammaPrintSettingsRecord::kRows>& CasingRowIds();

private:
    void CreateControls();
    // Every edit with the text it exchanges with.
    std::vector<std::pair<QLineEdit*, std::string*>> EditTexts();

    CTessalyListView* m_table = nullptr;
    GammaPrintSettingsRecord m_data;
    std::function<platform::OleDateTime()> m_clock = platform::CurrentDateTime;
    QComboBox* m_range = nullptr;
    QComboBox* m_scale = nullptr;
};

}  // namespace tessaly
