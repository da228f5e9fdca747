/*
 * Asks for a depth offset and a value factor in a modal dialog. The two members carry the values
 * in and out: DoModal() copies them into the fields, and the OK button copies the checked fields
 * back before the dialog closes. Callers therefore set the members before the run and read them
 * only after it was accepted; Ask() does both.
 */
#include "curves/tables/depth_modify_dlg.h"

#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/field_texts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>
#include <optional>

namespace tessaly {

namespace {

QString IdName(int id)
{
    return QStringLiteral("id%1").arg(id);
}

// The field's number when it is one and lies from 0 to the largest float; else a box and nothing.
std::optional<float> FieldValue(QLineEdit* edit)
{
    // The range is tested in double, before the narrowing cast could meet a value no float holds.
    // Text such as "abc" gets the first message, -1 or 1e39 the second; the negated test also
    // refuses NaN.
    const std::optional<double> value = platform::ParseDoubleStrict(edit->text().toStdString());
    const char* refusal = nullptr;
    if (!value)
        refusal = kNotANumberText;
    else if (!(*value >= 0.0 && *value <= static_cast<double>(std::numeric_limits<float>::max())))
        refusal = CDepthModifyDlg::kRangeText;
    if (refusal) {
        platform::MessageBox(refusal, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        // The refused text is selected, so typing replaces it at once.
        edit->setFocus();
        edit->selectAll();
        return std::nullopt;
    }
    return static_cast<float>(*value);
}

}  // namespace

CDepthModifyDlg::CDepthModifyDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CDepthModifyDlg"));
    setProperty("dialogId", kDialogId);
    setWindowTitle(QString::fromUtf8("数据修正"));
    setModal(true);

    m_offsetEdit = new QLineEdit(this);
    m_offsetEdit->setObjectName(IdName(kIdDepthOffset));
    m_factorEdit = new QLineEdit(this);
    m_factorEdit->setObjectName(IdName(kIdValueFactor));
    m_ok = new QPushButton(QString::fromUtf8("确定"), this);
    m_ok->setObjectName(IdName(1));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QString::fromUtf8("取消"), this);
    m_cancel->setObjectName(IdName(2));
    // The button leads to OnOK and not straight to accept(), which would close the dialog with
    // unchecked fields.
    connect(m_ok, &QPushButton::clicked, this, &CDepthModifyDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QFormLayout;
    fields->addRow(QString::fromUtf8("井深偏移(m)"), m_offsetEdit);
    fields->addRow(QString::fromUtf8("伽马校正系数"), m_factorEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

std::optional<curves::Correction> CDepthModifyDlg::Ask()
{
    // Set on each call, so values accepted earlier do not come back as the starting point.
    m_depthOffset = 0.0f;
    m_valueFactor = 1.0f;
    if (DoModal() != QDialog::Accepted)
        return std::nullopt;
    curves::Correction correction;
    correction.depthOffset = m_depthOffset;
    correction.valueFactor = m_valueFactor;
    return correction;
}

int CDepthModifyDlg::DoModal()
{
    // The fields are refilled on every run, which also wipes text left from a cancelled one.
    UpdateData(false);
    return exec();
}

bool CDepthModifyDlg::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        // Nine significant digits at most: the text reads back as the same float.
        m_offsetEdit->setText(QString::number(static_cast<double>(m_depthOffset), 'g', 9));
        m_factorEdit->setText(QString::number(static_cast<double>(m_valueFactor), 'g', 9));
        return true;
    }
    // Both fields are checked before either member is written, so a refused factor does not leave
    // a new offset behind. The offset is checked first, and only one box appears per attempt.
    const std::optional<float> offset = FieldValue(m_offsetEdit);
    if (!offset)
        return false;
    const std::optional<float> factor = FieldValue(m_factorEdit);
    if (!factor)
        return false;
    m_depthOffset = *offset;
    m_valueFactor = *factor;
    return true;
}

void CDepthModifyDlg::OnOK()
{
    if (UpdateData(true))
        accept();
}

}  // namespace tessaly
