#include "core/windows/bias_set_dlg.h"

#include "core/survey/job_file.h"
#include "platform/file_io.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/field_texts.h"

#include <QCheckBox>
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

const char* const kNotAWholeNumber = "请输入一个整数。";

QLineEdit* MakeEdit(QWidget* parent, const char* name, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setProperty("controlId", id);
    return edit;
}

QCheckBox* MakeCheck(QWidget* parent, const char* text, const char* name, int id)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setProperty("controlId", id);
    return box;
}

QString FloatText(float value)
{
    // Up to 6 significant digits, as the decimal edits always showed them.
    return QString::fromStdString(platform::FormatC("%g", static_cast<double>(value)));
}

// A decimal field: the whole text one number that a float can hold (no inf, no NaN). A text
// the user left as shown keeps the exact value behind it, so opening and pressing "确定"
// never rounds a stored value to the 6 digits on screen. A NaN or inf from the file must be
// replaced by a number before anything is written.
std::optional<float> ParseFloatField(const QLineEdit* edit, float current)
{
    if (std::isfinite(current) && edit->text() == FloatText(current))
        return current;
    const std::optional<double> value = platform::ParseDoubleStrict(edit->text().toStdString());
    if (!value || !std::isfinite(*value) || std::fabs(*value) > static_cast<double>(FLT_MAX))
        return std::nullopt;
    return static_cast<float>(*value);
}

std::optional<int32_t> ParseIntField(const QLineEdit* edit)
{
    const std::optional<int> value = platform::ParseIntStrict(edit->text().toStdString());
    if (!value)
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

}  // namespace

CBiasSetDlg::CBiasSetDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CBiasSetDlg"));
    setWindowTitle(QString::fromUtf8("修正参数设置"));
    setModal(true);

    m_imo = MakeEdit(this, "editImo", IDC_IMO);
    m_dao = MakeEdit(this, "editDao", IDC_DAO);
    m_emv = MakeEdit(this, "editEmv", IDC_EMV);
    m_threshold = MakeEdit(this, "editThreshold", IDC_THRESHOLD);
    m_settleTime = MakeEdit(this, "editSettleTime", IDC_SETTLE_TIME);
    m_azimuthSwitch = MakeCheck(this, "显示时对方位补偿磁偏角", "checkAzimuthDeclination", IDC_AZIMUTH_SWITCH);
    m_toolfaceSwitch = MakeCheck(this, "显示时对工具面补偿系统误差", "checkToolfaceCorrection", IDC_TOOLFACE_SWITCH);

    m_ok = new QPushButton(QString::fromUtf8("确定"), this);
    m_ok->setObjectName(QStringLiteral("buttonOk"));
    m_ok->setProperty("controlId", 1);
    m_ok->setDefault(true);
    m_exit = new QPushButton(QString::fromUtf8("退出"), this);
    m_exit->setObjectName(QStringLiteral("buttonExit"));
    m_exit->setProperty("controlId", 2);

    auto* grid = new QGridLayout;
    auto addRow = [&](int row, const char* label, QLineEdit* edit, const char* unit) {
        auto* text = new QLabel(QString::fromUtf8(label), this);
        text->setBuddy(edit);
        grid->addWidget(text, row, 0);
        grid->addWidget(edit, row, 1);
        if (unit)
            grid->addWidget(new QLabel(QString::fromUtf8(unit), this), row, 2);
    };
    addRow(0, "工具面修正(IMO)", m_imo, nullptr);
    addRow(1, "工具面修正(DAO)", m_dao, nullptr);
    addRow(2, "东磁偏角(EMV)", m_emv, nullptr);
    addRow(3, "开关泵压强门限", m_threshold, "kPa");
    addRow(4, "开关泵稳定时间", m_settleTime, "sec");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_exit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_azimuthSwitch);
    layout->addWidget(m_toolfaceSwitch);
    layout->addLayout(buttons);

    // "确定" saves and keeps the dialog open, so it is not wired to accept().
    connect(m_ok, &QPushButton::clicked, this, &CBiasSetDlg::OnOK);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);

    FillControls();
}

void CBiasSetDlg::FillControls()
{
    m_imo->setText(FloatText(m_settings.imo));
    m_dao->setText(FloatText(m_settings.dao));
    m_emv->setText(FloatText(m_settings.emv));
    m_threshold->setText(QString::fromStdString(platform::FormatC("%d", m_settings.pumpThreshold)));
    m_settleTime->setText(QString::fromStdString(platform::FormatC("%d", m_settings.settleTime)));
    m_azimuthSwitch->setChecked(m_settings.azimuthDeclination == 1);
    m_toolfaceSwitch->setChecked(m_settings.toolfaceCorrection == 1);
}

void CBiasSetDlg::OnInitDialog(const std::string& jobPath)
{
    m_jobPath = jobPath;
    // A file that cannot be read or has no settings leaves the values in memory, which are shown.
    if (std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(m_jobPath, 1u << 20)) {
        PulseModeRecord ignored;
        CorrectionSettings settings = m_settings;
        if (ParseJobFile(*bytes, ignored, settings) == JobParse::RecordAndSettings)
            m_settings = settings;
    }
    FillControls();
}

int CBiasSetDlg::DoModal(const std::string& jobPath)
{
    OnInitDialog(jobPath);
    return exec();
}

void CBiasSetDlg::OnOK()
{
    // Every field is checked before anything changes: a bad one refuses the whole save.
    const std::optional<float> imo = ParseFloatField(m_imo, m_settings.imo);
    const std::optional<float> dao = ParseFloatField(m_dao, m_settings.dao);
    const std::optional<float> emv = ParseFloatField(m_emv, m_settings.emv);
    const std::optional<int32_t> threshold = ParseIntField(m_threshold);
    const std::optional<int32_t> settleTime = ParseIntField(m_settleTime);

    struct Field {
        QLineEdit* edit;
        bool valid;
        const char* message;
    };
    const Field fields[] = {
        {m_imo, imo.has_value(), kNotANumberText},
        {m_dao, dao.has_value(), kNotANumberText},
        {m_emv, emv.has_value(), kNotANumberText},
        {m_threshold, threshold.has_value(), kNotAWholeNumber},
        {m_settleTime, settleTime.has_value(), kNotAWholeNumber},
    };
    for (const Field& field : fields) {
        if (!field.valid) {
            platform::MessageBox(field.message, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
            field.edit->setFocus(Qt::OtherFocusReason);
            field.edit->selectAll();
            return;
        }
    }

    CorrectionSettings settings;
    settings.imo = *imo;
    settings.dao = *dao;
    settings.emv = *emv;
    settings.pumpThreshold = *threshold;
    settings.settleTime = *settleTime;
    settings.azimuthDeclination = m_azimuthSwitch->isChecked() ? 1 : 0;
    settings.toolfaceCorrection = m_toolfaceSwitch->isChecked() ? 1 : 0;
    // In force at once, whether or not the file can be written.
    m_settings = settings;

    // Without the job's own table a file that lacks one cannot be completed; the default table
    // is never substituted for it.
    std::string error;
    bool written = false;
    if (m_jobRecord)
        written = SaveJobSettings(m_jobPath, *m_jobRecord, m_settings, &error);
    else
        written = WriteJobSettings(m_jobPath, m_settings, &error);
    if (!written)
        platform::MessageBox("修正参数未能写入作业文件：\n" + error, {}, platform::BoxButtons::Ok,
                             platform::BoxIcon::Warning);
}
