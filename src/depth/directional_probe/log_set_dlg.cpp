/*
 * Keeps the probe's storage delay and interval and lets the user read them, write them or clear
 * the probe's memory. The held numbers are separate from the edits: replies and accepted writes
 * change the numbers, and ShowValues copies them into the edits. A read only sends the request;
 * its answer comes back later through the route for reply 4, which works with the dialog closed
 * too. The route for the write confirmation needs the dialog shown.
 */
#include "depth/directional_probe/log_set_dlg.h"

#include "core/devices/device_frame.h"
#include "core/devices/device_payloads.h"
#include "core/devices/device_replies.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "shared/dialog_buttons.h"
#include "shared/dialog_fields.h"
#include "depth/dialog_routes.h"
#include "platform/prompts.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <string>

CLogSetDlg::CLogSetDlg(CMainFrame& frame, QWidget* parent) : QDialog(parent), m_frame(frame)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    // ShowValues and OnWrite use these two edit pointers unchecked, so the fields have to be made
    // here, before any other method runs.
    AddStorageFields(this, layout, kDelayEdit, kIntervalEdit, m_delay, m_interval);
    static constexpr DialogButtonEntry<CLogSetDlg> kButtons[] = {
        {kReadButton, "读取", &CLogSetDlg::OnRead},
        {kWriteButton, "写入", &CLogSetDlg::OnWrite},
        {kClearButton, "清空数据记录", &CLogSetDlg::OnClear},
    };
    AddDialogButtonRow<CLogSetDlg>(this, layout, kButtons);
}

CLogSetDlg::~CLogSetDlg() = default;

void CLogSetDlg::OnInitDialog()
{
    ShowValues();
    m_shown = true;
}

int CLogSetDlg::ShowModal()
{
    OnInitDialog();
    return exec();
}

void CLogSetDlg::OnRead()
{
    m_frame.Line().ReadStorageSettings();
}

void CLogSetDlg::OnWrite()
{
    // Both edits must hold whole numbers the probe's 16-bit fields can carry; otherwise nothing
    // is sent and the values stay as they were.
    const std::optional<uint16_t> delay = WordFieldValue(m_delay);
    const std::optional<uint16_t> interval = WordFieldValue(m_interval);
    if (!delay || !interval) {
        platform::MessageBox(kWordRangeText);
        return;
    }
    // Held before the probe confirms: its reply 5 makes ShowValues rewrite the edits from these
    // numbers, which would otherwise bring back the previous settings.
    m_storageDelay = *delay;
    m_storageInterval = *interval;
    std::string error;
    const std::optional<std::array<uint8_t, 32>> payload = ProbeStoragePayload(*delay, *interval, &error);
    if (!payload) {
        // The clear word is a secret: only why it is unusable is logged.
        qDebug().noquote() << "probe storage settings not sent:" << QString::fromStdString(error);
        return;
    }
    m_frame.Line().SendRaw(BuildProbeCommand(probecmd::kWriteStorage, *payload).Bytes());
}

void CLogSetDlg::OnClear()
{
    // Only a Yes sends the clear command; any other result leaves the probe's memory alone.
    if (platform::MessageBox(kClearQuestion, kClearCaption, platform::BoxButtons::YesNo, platform::BoxIcon::Warning) ==
        platform::BoxResult::Yes)
        m_frame.Line().ClearProbeMemory();
}

void CLogSetDlg::SetStorageSettings(int32_t delay, int32_t interval)
{
    m_storageDelay = delay;
    m_storageInterval = interval;
    // A closed dialog needs no update here, as OnInitDialog shows the held values at the next
    // opening. In an open one this replaces whatever was typed but not yet written.
    if (m_shown)
        ShowValues();
}

void CLogSetDlg::ShowValues()
{
    m_delay->setText(QString::number(m_storageDelay));
    m_interval->setText(QString::number(m_storageInterval));
}

void CLogSetDlg::done(int result)
{
    // From here on a reply 4 changes only the held values, and a reply 5 is refused.
    m_shown = false;
    QDialog::done(result);
}

void InstallProbeStorageSettings(CMainFrame& frame)
{
    const QPointer<CLogSetDlg> dialog = new CLogSetDlg(frame, &frame);
    // The long form of reply 4 sets the values whether the dialog is shown or not (the 4-byte
    // form is the gamma storage dialog's).
    frame.Line().AddRoute(DeviceKind::Probe, probereply::kStorageSettings, [dialog](const DeviceFrame& reply) {
        if (!dialog)
            return false;
        const std::optional<ProbeStorageSettings> settings = ParseProbeStorageSettings(reply.Payload());
        // The 4-byte form is told apart by gammaForm after parsing; returning false for it leaves
        // these values untouched and reports the reply as not taken.
        if (!settings || settings->gammaForm)
            return false;
        dialog->SetStorageSettings(settings->delay, settings->interval);
        return true;
    });
    // Reply 5 with a payload shows the values again (its box is the frame's).
    AddShownDialogRoute(frame, DeviceKind::Probe, probereply::kStorageWritten, dialog,
                        [](CLogSetDlg& d, std::span<const uint8_t> payload) {
                            if (payload.empty())
                                return false;
                            d.ShowValues();
                            return true;
                        });
}

CLogSetDlg* ProbeStorageDialog(CMainFrame& frame)
{
    // Finds the dialog by type among the frame's direct children, so it must keep the frame as its
    // parent, and a second CLogSetDlg there would make the result ambiguous.
    return frame.findChild<CLogSetDlg*>(QString(), Qt::FindDirectChildrenOnly);
}
