#pragma once
// Dialog 340 "绘图选项": the twelve resistivity curve slots, three graphs of four rows, each row
// a check box (drawn), a label, the channel and the colour. Each showing reads
// "Save/curveOption.ini"; "确定" rewrites it and has the frame reload it. Controls carry their
// ids as object names ("id1028").

#include "curves/tracks/curve_options.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class CColourPickerCB;

class CCurveOptionDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 340;
    struct SlotIds {
        int check, label, curve, colour;
    };
    // Control ids of each slot, in slot order.
    static const std::array<SlotIds, curves::kCurveSlotCount>& ControlIds();

    explicit CCurveOptionDlg(QWidget* parent = nullptr);

    // Reads the file into the controls, then shows the dialog modally without a nested loop.
    void ShowModal();
    bool OnInitDialog();
    // Fills the controls from the file; a missing file leaves them as they are.
    void LoadOptions();
    // "确定": writes the file, the frame reloads it, the dialog closes. A label the file cannot
    // hold refuses the whole save (the dialog stays open).
    void OnOK();

    QCheckBox* Check(int slot) const { return m_check[static_cast<std::size_t>(slot)]; }
    QLineEdit* Label(int slot) const { return m_label[static_cast<std::size_t>(slot)]; }
    QComboBox* Curve(int slot) const { return m_curve[static_cast<std::size_t>(slot)]; }
    CColourPickerCB* Colour(int slot) const { return m_colour[static_cast<std::size_t>(slot)]; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    void CreateControls();
    void UpdateData(bool saveAndValidate);

    std::array<QCheckBox*, curves::kCurveSlotCount> m_check{};
    std::array<QLineEdit*, curves::kCurveSlotCount> m_label{};
    std::array<QComboBox*, curves::kCurveSlotCount> m_curve{};
    std::array<CColourPickerCB*, curves::kCurveSlotCount> m_colour{};
    std::array<int32_t, curves::kCurveSlotCount> m_enabled{};
    std::array<std::string, curves::kCurveSlotCount> m_labels{};
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
