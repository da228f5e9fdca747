/*
 * Shows the PC clock and the directional probe's clock side by side and lets the user set the
 * second one. The shared clock helper drives both edits through timers on the dialog's message
 * target, and OnTimer turns each tick into a display update or a request to the probe. ShowModal
 * must open the helper before the event loop starts, and done() closes it again; the probe's
 * answers come back through routes installed once with the frame command.
 */
#include "depth/directional_probe/rtc_set_dlg.h"

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "shared/dialog_buttons.h"
#include "shared/dialog_fields.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr char kTimePattern[] = "%Y/%m/%d -- %H:%M:%S";

}  // namespace

// The helper is built with m_target, so m_target must stay declared before m_clock: members are
// initialised in declaration order.
CRtcSetDlg::CRtcSetDlg(CMainFrame& frame, QWidget* parent)
    : QDialog(parent), m_frame(frame), m_target(this), m_clock(frame, m_target, kTimePattern)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    m_target.MapTimer([this](int id) { OnTimer(id); });

    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    QLineEdit* pcClock = AddLabelledEdit(this, fields, kPcClockEdit, "当前时间", 0, true);
    QLineEdit* probeClock = AddLabelledEdit(this, fields, kProbeClockEdit, "探管时间", 1, true);
    layout->addLayout(fields);
    m_clock.Attach(pcClock, probeClock);
    auto* buttons = new QHBoxLayout;
    QPushButton* setClock = AddDialogButton(this, buttons, kSetClockButton, "校准时钟");
    QPushButton* readClock = AddDialogButton(this, buttons, kReadClockButton, "读探管时钟");
    layout->addLayout(buttons);
    connect(setClock, &QPushButton::clicked, this, [this] { OnSetClock(); });
    connect(readClock, &QPushButton::clicked, this, [this] { OnReadClock(); });
}

CRtcSetDlg::~CRtcSetDlg() = default;

QLineEdit* CRtcSetDlg::Edit(int id) const
{
    return findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
}

void CRtcSetDlg::OnInitDialog()
{
    m_clock.Open();
    // Fills the PC clock at once, so that the edit does not wait for the first timer tick.
    m_clock.ShowPcClock();
    m_shown = true;
}

int CRtcSetDlg::ShowModal()
{
    OnInitDialog();
    return exec();
}

void CRtcSetDlg::OnTimer(int timerId)
{
    switch (timerId) {
    case kPcClockTimer: m_clock.ShowPcClock(); break;
    case kProbeClockTimer: m_frame.Line().ReadProbeClock(); break;
    default: break;
    }
}

void CRtcSetDlg::OnSetClock()
{
    m_frame.Line().SetProbeClock();
}

void CRtcSetDlg::OnReadClock()
{
    m_clock.StartProbeClockRead();
}

void CRtcSetDlg::ShowProbeTime(const platform::OleDateTime& time)
{
    m_clock.ShowProbeTime(time);
}

// QDialog ends accept, reject and the window's close button through done(), so closing the helper
// here covers all three. Leaving by another way would keep the clock helper open and m_shown true.
void CRtcSetDlg::done(int result)
{
    m_clock.Close();
    m_shown = false;
    QDialog::done(result);
}

void InstallProbeClockCommand(CMainFrame& frame)
{
    // One dialog serves all showings and is owned by the frame. The QPointer lets the command do
    // nothing once the dialog is gone.
    const QPointer<CRtcSetDlg> dialog = new CRtcSetDlg(frame, &frame);
    frame.Shell().RegisterCommand(cmd::kProbeClock, [dialog] {
        if (dialog)
            dialog->ShowModal();
    });
    AddProbeClockRoutes(frame, dialog, false);
}
