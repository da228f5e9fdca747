/*
 * Edits the five constants of the pressure conversion as text and hands them to the pressure
 * pipeline as one set. OnInitDialog reads the settings in force, remembers them in m_shown and
 * fills the fields; OnOK turns the texts back into floats and uses m_shown to tell an untouched
 * field from an edited one. Fields and m_shown must therefore change together. Without a pipeline
 * the dialog shows default settings, and accepting stores nothing.
 */
#include "core/windows/press_sensor_dlg.h"

#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/field_texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>
#include <optional>

namespace {

QLineEdit* MakeEdit(QWidget* parent, const char* name, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setProperty("controlId", id);
    edit->setMinimumWidth(70);
    return edit;
}

// ParseFloatField compares a field with this same text to see whether it was left alone, so
// filling and comparing must share one format.
QString FloatText(float value)
{
    // Six significant digits, as the float fields always showed them.
    return QString::fromStdString(platform::FormatC("%g", static_cast<double>(value)));
}

// The whole text one number a float can hold. A field left as shown keeps the exact value behind
// it, so opening and pressing "确定" never rounds a value to the digits on screen.
std::optional<float> ParseFloatField(const QLineEdit* edit, float shown)
{
    // A stored 0.1234567 appears as 0.123457; if that text is still there, the stored value is
    // returned and not the shorter one. An infinite or NaN value is not passed through this way
    // and fails the check below.
    if (std::isfinite(shown) && edit->text() == FloatText(shown))
        return shown;
    // The range is tested as a double, before the cast: 1e39 is a valid double but lies above
    // FLT_MAX, and converting it to float would be undefined.
    const std::optional<double> value = platform::ParseDoubleStrict(edit->text().toStdString());
    if (!value || !std::isfinite(*value) || std::fabs(*value) > static_cast<double>(FLT_MAX))
        return std::nullopt;
    return static_cast<float>(*value);
}

}  // namespace

CPressSensorDlg::CPressSensorDlg(PressurePipeline* pipeline, QWidget* parent)
    : QDialog(parent), m_pipeline(pipeline)
{
    setObjectName(QStringLiteral("CPressSensorDlg"));
    setWindowTitle(QString::fromUtf8("标定压力传感器"));
    setModal(true);

    m_correction = MakeEdit(this, "editCorrection", IDC_CORRECTION);
    m_rangeLow = MakeEdit(this, "editRangeLow", IDC_RANGE_LOW);
    m_rangeHigh = MakeEdit(this, "editRangeHigh", IDC_RANGE_HIGH);
    m_voltageLow = MakeEdit(this, "editVoltageLow", IDC_VOLTAGE_LOW);
    m_voltageHigh = MakeEdit(this, "editVoltageHigh", IDC_VOLTAGE_HIGH);

    m_ok = new QPushButton(QString::fromUtf8("确定"), this);
    m_ok->setObjectName(QStringLiteral("buttonOk"));
    m_ok->setProperty("controlId", 1);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QString::fromUtf8("取消"), this);
    m_cancel->setObjectName(QStringLiteral("buttonCancel"));
    m_cancel->setProperty("controlId", 2);

    auto* grid = new QGridLayout;
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    grid->addWidget(label("泵压校正值"), 0, 0);
    grid->addWidget(m_correction, 0, 1);
    grid->addWidget(label("MPa"), 0, 4);
    grid->addWidget(label("传感器量程"), 1, 0);
    grid->addWidget(m_rangeLow, 1, 1);
    grid->addWidget(label("~"), 1, 2);
    grid->addWidget(m_rangeHigh, 1, 3);
    grid->addWidget(label("MPa"), 1, 4);
    grid->addWidget(label("输出电压"), 2, 0);
    grid->addWidget(m_voltageLow, 2, 1);
    grid->addWidget(label("~"), 2, 2);
    grid->addWidget(m_voltageHigh, 2, 3);
    grid->addWidget(label("V"), 2, 4);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CPressSensorDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Gives the fields valid contents from the start. DoModal fills them again, because the
    // pipeline or its settings may have changed since construction.
    OnInitDialog();
}

PressureSensorSettings CPressSensorDlg::Current() const
{
    return m_pipeline ? m_pipeline->SensorSettings() : PressureSensorSettings{};
}

void CPressSensorDlg::OnInitDialog()
{
    m_shown = Current();
    m_correction->setText(FloatText(m_shown.correction));
    m_rangeLow->setText(FloatText(m_shown.rangeLow));
    m_rangeHigh->setText(FloatText(m_shown.rangeHigh));
    m_voltageLow->setText(FloatText(m_shown.voltageLow));
    m_voltageHigh->setText(FloatText(m_shown.voltageHigh));
}

int CPressSensorDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

bool CPressSensorDlg::OnOK()
{
    // Ties each edit to the value it was filled with and to the member it sets, so one loop can
    // handle all five.
    struct Field {
        QLineEdit* edit;
        float shown;
        float PressureSensorSettings::*member;
    };
    const Field fields[] = {
        {m_correction, m_shown.correction, &PressureSensorSettings::correction},
        {m_rangeLow, m_shown.rangeLow, &PressureSensorSettings::rangeLow},
        {m_rangeHigh, m_shown.rangeHigh, &PressureSensorSettings::rangeHigh},
        {m_voltageLow, m_shown.voltageLow, &PressureSensorSettings::voltageLow},
        {m_voltageHigh, m_shown.voltageHigh, &PressureSensorSettings::voltageHigh},
    };
    // Returns false so that OnOK can pass the result straight on; accept is not reached, and the
    // dialog stays open with the texts as typed.
    auto refuse = [](QLineEdit* edit, const char* text) {
        platform::MessageBox(text, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        return false;
    };

    // Every field is checked before anything changes.
    PressureSensorSettings settings;
    // Stops at the first bad field in the order of the table, so the user gets one box at a time.
    for (const Field& field : fields) {
        const std::optional<float> value = ParseFloatField(field.edit, field.shown);
        if (!value)
            return refuse(field.edit, kNotANumberText);
        settings.*field.member = *value;
    }
    // The conversion divides by the difference of the voltages.
    if (settings.voltageHigh == settings.voltageLow)
        return refuse(m_voltageHigh, kEqualVoltages);

    // The pipeline may still refuse the set as a whole. Closing comes only after it has agreed, so
    // an accepted dialog means the values are in force wherever a pipeline is attached.
    if (m_pipeline && !m_pipeline->SetSensorSettings(settings))
        return refuse(m_rangeHigh, kOutOfRange);
    accept();
    return true;
}
