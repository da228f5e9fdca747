#pragma once
// "标定压力传感器": the five constants that turn the box's converter counts into MPa. They live in
// the pressure pipeline for the whole run of the program (no file keeps them); "确定" takes the
// fields and closes, "取消" keeps the values in force.

#include "core/telemetry/pressure_pipeline.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class CPressSensorDlg : public QDialog {
    Q_OBJECT

public:
    // Resource and control identifiers; each control's objectName is given beside it.
    static constexpr int IDD = 339;
    static constexpr int IDC_CORRECTION = 1070;    // "editCorrection", "泵压校正值"
    static constexpr int IDC_RANGE_LOW = 1071;     // "editRangeLow", "传感器量程"
    static constexpr int IDC_RANGE_HIGH = 1072;    // "editRangeHigh"
    static constexpr int IDC_VOLTAGE_LOW = 1073;   // "editVoltageLow", "输出电压"
    static constexpr int IDC_VOLTAGE_HIGH = 1075;  // "editVoltageHigh"
    // "确定" is "buttonOk" (IDOK), "取消" is "buttonCancel" (IDCANCEL).

    static constexpr const char* kEqualVoltages = "输出电压上下限不能相等！";
    static constexpr const char* kOutOfRange = "压力传感器参数超出换算范围！";

    // The pipeline whose settings the dialog edits (the frame's); may be set later.
    explicit CPressSensorDlg(PressurePipeline* pipeline = nullptr, QWidget* parent = nullptr);
    void SetPipeline(PressurePipeline* pipeline) { m_pipeline = pipeline; }

    // Fills the fields from the settings in force.
    void OnInitDialog();
    // OnInitDialog, then the dialog modally; QDialog::Accepted when "确定" took the values.
    int DoModal();

public slots:
    // "确定": a field that is not a number, or equal output voltages, is refused with a box and
    // the dialog stays open with nothing changed; otherwise the values are taken and it closes.
    bool OnOK();

private:
    PressureSensorSettings Current() const;

    PressurePipeline* m_pipeline = nullptr;
    // The values the fields were filled with, so that a field left as shown keeps its exact value.
    PressureSensorSettings m_shown;

    QLineEdit* m_correction = nullptr;
    QLineEdit* m_rangeLow = nullptr;
    QLineEdit* m_rangeHigh = nullptr;
    QLineEdit* m_voltageLow = nullptr;
    QLineEdit* m_voltageHigh = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
