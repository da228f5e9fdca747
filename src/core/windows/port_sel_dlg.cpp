/*
 * Asks for a port number in a single digits-only field and keeps the answer in the dialog object.
 * OnInitDialog writes the stored number into the field, DoModal adds the modal loop, and OnOK
 * checks the text before replacing the number. Cancelling leaves the number alone, and since each
 * opening refills the field, cancelled text does not come back.
 */
#include "core/windows/port_sel_dlg.h"

#include "platform/prompts.h"
#include "platform/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <optional>

CPortSelDlg::CPortSelDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CPortSelDlg"));
    setWindowTitle(QString::fromUtf8("通信端口选择"));
    setModal(true);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("editPort"));
    m_edit->setProperty("controlId", IDC_PORT);
    // Digits only, as the field's number style allows.
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));

    auto* label = new QLabel(QString::fromUtf8("请选择通信端口"), this);
    label->setBuddy(m_edit);

    m_ok = new QPushButton(QString::fromUtf8("确定"), this);
    m_ok->setObjectName(QStringLiteral("buttonOk"));
    m_ok->setProperty("controlId", 1);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QString::fromUtf8("取消"), this);
    m_cancel->setObjectName(QStringLiteral("buttonCancel"));
    m_cancel->setProperty("controlId", 2);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CPortSelDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CPortSelDlg::OnInitDialog()
{
    m_edit->setText(QString::number(m_portNumber));
    show();
    m_edit->setFocus(Qt::OtherFocusReason);
    m_edit->selectAll();
}

int CPortSelDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CPortSelDlg::OnOK()
{
    // The validator accepts an empty field and any length of digits, so the parse has to decide:
    // an empty text and 99999999999 are refused, while 0 passes.
    const std::optional<int> number = platform::ParseIntStrict(m_edit->text().toStdString());
    if (!number || *number < 0) {
        platform::MessageBox("请输入一个整数。", {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        m_edit->setFocus(Qt::OtherFocusReason);
        m_edit->selectAll();
        return;
    }
    // The one place where the dialog changes the number; it is set before accept, so a caller can
    // read it as soon as DoModal returns.
    m_portNumber = *number;
    accept();
}
