#pragma once
// Dialog 323 "数据修正": a depth offset and a value factor for the selected rows of a table.
// Both fields must be numbers from 0 to the largest float; other input is refused and the
// dialog stays open.

#include "curves/tables/gamma_table_logic.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;

namespace tessaly {

class CDepthModifyDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 323;
    static constexpr int kIdDepthOffset = 1002;  // "井深偏移(m)"
    static constexpr int kIdValueFactor = 1003;  // "伽马校正系数"
    static constexpr char kRangeText[] = "请输入一个在 0 和 3.4028235e+38 之间的数字。";

    explicit CDepthModifyDlg(QWidget* parent = nullptr);

    // Runs the dialog from an offset of 0 and a factor of 1: on "确定" the checked offset and
    // factor (the caller adds the menu column), on "取消" nothing.
    std::optional<curves::Correction> Ask();
    // Shows the members in the fields and runs the dialog modally.
    int DoModal();
    // Members to the fields (false) or checked fields to the members (true; false when refused).
    bool UpdateData(bool saveAndValidate);
    void OnOK();

    QLineEdit* OffsetEdit() const { return m_offsetEdit; }
    QLineEdit* FactorEdit() const { return m_factorEdit; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    float m_depthOffset = 0.0f;
    float m_valueFactor = 1.0f;
    QLineEdit* m_offsetEdit = nullptr;
    QLineEdit* m_factorEdit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace tessaly
