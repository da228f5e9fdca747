/*
 * Builds and runs a modal dialog for the interpolation settings. Ask fills the controls, runs the
 * dialog and returns the members only when it was accepted. OnOK is the one place that changes
 * those members, and it does so after the interval has passed both checks, so a cancelled showing
 * leaves the earlier values in force.
 */
#include "curves/interpolation/gm_smooth_dlg.h"

#include "curves/tables/cell_number.h"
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

#include <cmath>

namespace {

QString IdName(int id)
{
    return QStringLiteral("id%1").arg(id);
}

// Rounds what is shown, and OnOK reads the texts back, so 1234.5678 comes back as 1234.568. An
// interval of 0.0004 shows as 0.000 and is refused unless it is retyped.
QString ThreeDecimals(float value)
{
    return QString::fromStdString(platform::FormatC("%0.3f", static_cast<double>(value)));
}

}  // namespace

CGmSmoothDlg::CGmSmoothDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CGmSmoothDlg"));
    setProperty("dialogId", kDialogId);
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);

    m_fromEdit = new QLineEdit(this);
    m_fromEdit->setObjectName(IdName(kFromEdit));
    m_fromEdit->setReadOnly(true);
    m_toEdit = new QLineEdit(this);
    m_toEdit->setObjectName(IdName(kToEdit));
    m_toEdit->setReadOnly(true);
    m_intervalEdit = new QLineEdit(this);
    m_intervalEdit->setObjectName(IdName(kIntervalEdit));
    m_randomCheck = new QCheckBox(QString::fromUtf8("随机数"), this);
    m_randomCheck->setObjectName(IdName(kRandomCheck));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QString::fromUtf8("范围"), this), 0, 0);
    grid->addWidget(m_fromEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("m"), this), 0, 2);
    grid->addWidget(new QLabel(QString::fromUtf8("～"), this), 0, 3);
    grid->addWidget(m_toEdit, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("m"), this), 0, 5);
    grid->addWidget(new QLabel(QString::fromUtf8("间隔"), this), 1, 0);
    grid->addWidget(m_intervalEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("m"), this), 1, 2);
    grid->addWidget(m_randomCheck, 1, 4);

    m_ok = new QPushButton(QString::fromUtf8("确定"), this);
    m_ok->setObjectName(IdName(1));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QString::fromUtf8("取消"), this);
    m_cancel->setObjectName(IdName(2));
    // An auto-default button becomes the default when it gets the focus. Switching that off keeps
    // the Enter key on the confirm button.
    m_cancel->setAutoDefault(false);
    // Goes through OnOK instead of straight to accept(), so that a refused interval keeps the
    // dialog open.
    connect(m_ok, &QPushButton::clicked, this, &CGmSmoothDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// Gives null for an id that is not one of the three edits, the check box's id included.
QLineEdit* CGmSmoothDlg::Edit(int id) const
{
    switch (id) {
    case kFromEdit: return m_fromEdit;
    case kToEdit: return m_toEdit;
    case kIntervalEdit: return m_intervalEdit;
    default: return nullptr;
    }
}

std::optional<curves::InterpolationSettings> CGmSmoothDlg::Ask(float interval, float from, float to)
{
    OnInitDialog(interval, from, to);
    // Closing the window or pressing Escape ends as a rejection too and returns nothing.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return Settings();
}

curves::InterpolationSettings CGmSmoothDlg::Settings() const
{
    // The values are matched by position. The first three are all floats, so a swapped pair would
    // still compile.
    return {m_from, m_to, m_interval, m_random != 0};
}

bool CGmSmoothDlg::OnInitDialog(float interval, float from, float to)
{
    m_intervalEdit->setText(ThreeDecimals(interval));
    m_fromEdit->setText(ThreeDecimals(from));
    m_toEdit->setText(ThreeDecimals(to));
    // The box starts from the last accepted choice, so a change made before a cancel is gone at
    // the next showing.
    m_randomCheck->setChecked(m_random != 0);
    return true;
}

void CGmSmoothDlg::OnOK()
{
    const std::optional<double> number = platform::ParseDoubleStrict(m_intervalEdit->text().toStdU16String());
    const float interval = number ? static_cast<float>(*number) : 0.0f;
    // Tested after narrowing to float: 1e39 parses as a double but becomes infinite as a float,
    // and is refused here.
    if (!number || !std::isfinite(interval)) {
        platform::MessageBox(kNotANumberText, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        m_intervalEdit->setFocus();
        m_intervalEdit->selectAll();
        return;
    }
    // Also tested on the float, so 1e-50, which narrows to 0, is refused.
    if (!(interval > 0.0f)) {
        platform::MessageBox(kIntervalNotPositiveText, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        m_intervalEdit->setFocus();
        m_intervalEdit->selectAll();
        return;
    }
    // Nothing is stored before this point, so a refusal leaves all members as they were. The
    // bounds come from the texts and therefore carry the three decimals shown.
    m_interval = interval;
    m_from = curves::CellNumber(m_fromEdit->text().toStdU16String());
    m_to = curves::CellNumber(m_toEdit->text().toStdU16String());
    m_random = m_randomCheck->isChecked() ? 1 : 0;
    accept();
}
