/*
 * Polls the flow switch while a modal dialog is open and shows its state, held time and tone. The
 * timer only sends the request; the reply arrives separately through the route registered with the
 * rig line, which parses the state byte and passes it to the dialog's counter. Opening sets the
 * shown flag and closing clears it, and replies are taken only in between.
 */
#include "depth/tracking/flow_switch_dlg.h"

#include "core/devices/device_replies.h"
#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "shared/dialog_buttons.h"
#include "platform/qt_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

CFlowTestDlg::CFlowTestDlg(CMainFrame& frame, QWidget* parent)
    : QDialog(parent), m_frame(frame), m_target(this), m_tone(MakeApplicationTone())
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    m_target.MapTimer([this](int id) { OnTimer(id); });

    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    auto edit = [&](int id, int row) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("edit%1").arg(id));
        e->setReadOnly(true);
        fields->addWidget(e, row, 0);
        return e;
    };
    m_stateEdit = edit(kStateEdit, 0);
    m_holdEdit = edit(kHoldTimeEdit, 1);
    layout->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    QPushButton* reset = AddDialogButton(this, buttons, kResetTimeButton, "时间清零");
    QPushButton* close = AddDialogButton(this, buttons, kCloseButton, "关闭");
    layout->addLayout(buttons);
    connect(reset, &QPushButton::clicked, this, [this] { OnResetTime(); });
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
}

CFlowTestDlg::~CFlowTestDlg() = default;

void CFlowTestDlg::OnInitDialog()
{
    // The same dialog object serves every opening, so the last run's state is cleared here. A
    // first answer of off then already shows 1 second, a first answer of on shows 0.
    m_counter.Reset();
    m_stateEdit->setText(platform::QtText(depth::kFlowOffText));
    m_holdEdit->setText(platform::QtText(depth::FlowHoldTimeText(0)));
    m_shown = true;
    m_target.SetTimer(kPollTimer, kPollPeriodMs);
}

int CFlowTestDlg::ShowModal()
{
    // Must come before exec(), which blocks until the dialog closes.
    OnInitDialog();
    return exec();
}

void CFlowTestDlg::OnTimer(int timerId)
{
    if (timerId == kPollTimer)
        m_frame.Line().FlowSwitchTest();
}

void CFlowTestDlg::ShowFlowState(uint8_t state)
{
    const depth::FlowSwitchCounter::Answer answer = m_counter.Apply(state);
    if (answer.stateText)
        m_stateEdit->setText(platform::QtText(*answer.stateText));
    if (answer.tone && m_tone)
        m_tone->Beep(answer.tone->frequency, answer.tone->durationMs);
    // Refreshed even for an unknown state byte, which changes neither the state text nor sounds a
    // tone.
    m_holdEdit->setText(platform::QtText(answer.holdText));
}

void CFlowTestDlg::OnResetTime()
{
    m_counter.ResetCounter();
    m_holdEdit->setText(platform::QtText(depth::FlowHoldTimeText(0)));
}

void CFlowTestDlg::OnClose()
{
    m_target.KillTimer(kPollTimer);
    m_shown = false;
    // Qualified on purpose: a plain reject() would call the override below, which calls OnClose()
    // again without end.
    QDialog::reject();
}

void CFlowTestDlg::reject()
{
    // Escape and the title bar's close button arrive here, so they stop the polling too.
    OnClose();
}

void InstallFlowTestCommand(CMainFrame& frame)
{
    // The frame owns the dialog as its Qt parent; the QPointer turns null once it is deleted,
    // which both handlers check.
    QPointer<CFlowTestDlg> dialog = new CFlowTestDlg(frame, &frame);
    frame.Shell().RegisterCommand(cmd::kFlowTest, [dialog] {
        if (dialog)
            dialog->ShowModal();
    });
    // A late answer to the last poll after the dialog closed is refused: no tone, no change.
    frame.Line().AddRoute(DeviceKind::Probe, probereply::kFlowState, [dialog](const DeviceFrame& reply) {
        if (!dialog || !dialog->IsShown())
            return false;
        const std::optional<uint8_t> state = ParseFlowState(reply.Payload());
        if (!state)
            return false;
        dialog->ShowFlowState(*state);
        return true;
    });
}
