/*
 * Asks the directional probe for its number, calibration date and working time and shows the
 * answers in a modal dialog. One dialog is made at installation and reused by the command; each
 * opening empties the edits, marks the dialog shown and sends the request. The two reply routes
 * parse a payload and fill the edits, but only between OnInitDialog and done.
 */
#include "depth/directional_probe/infor_dlg.h"

#include "core/devices/device_replies.h"
#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "shared/dialog_fields.h"
#include "depth/dialog_routes.h"
#include "platform/qt_text.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>

CInforDlg::CInforDlg(CMainFrame& frame, QWidget* parent) : QDialog(parent), m_frame(frame)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);

    auto* fields = new QGridLayout(this);
    AddLabelledEdit(this, fields, kNumberEdit, "探管编号", 0, true);
    AddLabelledEdit(this, fields, kCalibrationDateEdit, "标定日期", 1, true);
    AddLabelledEdit(this, fields, kWorkingTimeEdit, "工作时间", 2, true);
}

CInforDlg::~CInforDlg() = default;

QLineEdit* CInforDlg::Edit(int id) const
{
    return findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
}

void CInforDlg::OnInitDialog()
{
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->clear();
    // Set before the request goes out, since the reply routes refuse an answer while this is
    // false.
    m_shown = true;
    // Command 51 follows on the frame's timer; the dialog shows in the meantime.
    m_frame.Line().ReadProbeInfo();
}

int CInforDlg::ShowModal()
{
    OnInitDialog();
    return exec();
}

void CInforDlg::SetProbeInfo(const std::string& number, const std::string& date)
{
    Edit(kNumberEdit)->setText(platform::QtText(number));
    Edit(kCalibrationDateEdit)->setText(platform::QtText(date));
}

void CInforDlg::SetWorkingTime(uint32_t seconds)
{
    Edit(kWorkingTimeEdit)->setText(platform::QtText(WorkingTimeText(seconds)));
}

// Accepting, rejecting and closing the window all end in done, so this one override stops the
// routes from filling a closed dialog.
void CInforDlg::done(int result)
{
    m_shown = false;
    QDialog::done(result);
}

std::string WorkingTimeText(uint32_t seconds)
{
    // 7325 seconds give 2 hours and 125 / 60 = 2 minutes; the 5 seconds left over are dropped.
    return std::to_string(seconds / 3600) + "小时" + std::to_string(seconds % 3600 / 60) + "分钟";
}

void InstallProbeInfoCommand(CMainFrame& frame)
{
    // The frame owns the dialog as its parent; the pointer turns null when the dialog is
    // destroyed, and the command then does nothing.
    const QPointer<CInforDlg> dialog = new CInforDlg(frame, &frame);
    frame.Shell().RegisterCommand(cmd::kProbeInfo, [dialog] {
        if (dialog)
            dialog->ShowModal();
    });
    using Payload = std::span<const uint8_t>;
    AddShownDialogRoute(frame, DeviceKind::Probe, probereply::kProbeInfo, dialog, [](CInforDlg& d, Payload p) {
        const std::optional<ProbeInfoTexts> info = ParseProbeInfo(p);
        if (info)
            d.SetProbeInfo(info->number, info->date);
        return info.has_value();
    });
    AddShownDialogRoute(frame, DeviceKind::Probe, probereply::kWorkingTime, dialog, [](CInforDlg& d, Payload p) {
        const std::optional<uint32_t> seconds = ParseWorkingTime(p);
        if (seconds)
            d.SetWorkingTime(*seconds);
        return seconds.has_value();
    });
}
