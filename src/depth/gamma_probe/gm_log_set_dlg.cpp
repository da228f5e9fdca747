/*
 * Sends the gamma probe's storage commands over the frame's rig line and shows the delay and
 * interval the device answers with. A button click returns without waiting for an answer; the
 * values come later through the routes added at the end, which call ShowStorageSettings(). m_shown
 * links the two halves: a route takes a reply while it is true and otherwise returns false. Open
 * the dialog through ShowModal(), because a bare exec() leaves the flag false and both routes
 * refuse the values.
 */
#include "depth/gamma_probe/gm_log_set_dlg.h"

#include "core/devices/device_replies.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "shared/dialog_buttons.h"
#include "shared/dialog_fields.h"
#include "platform/prompts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

CGmLogSetDlg::CGmLogSetDlg(CMainFrame& frame, QWidget* parent) : QDialog(parent), m_frame(frame)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    AddStorageFields(this, layout, kDelayEdit, kIntervalEdit, m_delay, m_interval);
    static constexpr DialogButtonEntry<CGmLogSetDlg> kButtons[] = {
        {kReadButton, "读取", &CGmLogSetDlg::OnRead},
        {kWriteButton, "写入", &CGmLogSetDlg::OnWrite},
        {kClearButton, "清空探管数据", &CGmLogSetDlg::OnClear},
    };
    AddDialogButtonRow<CGmLogSetDlg>(this, layout, kButtons);
}

CGmLogSetDlg::~CGmLogSetDlg() = default;

int CGmLogSetDlg::ShowModal()
{
    m_delay->clear();
    m_interval->clear();
    m_shown = true;
    return exec();
}

void CGmLogSetDlg::OnRead()
{
    m_frame.Line().GammaReadStorage();
}

void CGmLogSetDlg::OnWrite()
{
    const std::optional<uint16_t> delay = WordFieldValue(m_delay);
    const std::optional<uint16_t> interval = WordFieldValue(m_interval);
    // One unusable field stops the whole write, so a delay is not sent without its interval. The
    // optional holds a uint16_t, which bounds each value to 0 to 65535.
    if (!delay || !interval) {
        platform::MessageBox(kWordRangeText);
        return;
    }
    m_frame.Line().GammaWriteStorage(*delay, *interval);
}

void CGmLogSetDlg::OnClear()
{
    if (platform::MessageBox(kClearQuestion, kClearCaption, platform::BoxButtons::YesNo, platform::BoxIcon::Question) ==
        platform::BoxResult::Yes)
        m_frame.Line().GammaClearMemory();
}

void CGmLogSetDlg::ShowStorageSettings(int delay, int interval)
{
    m_delay->setText(QString::number(delay));
    m_interval->setText(QString::number(interval));
}

void CGmLogSetDlg::done(int result)
{
    // accept(), reject() and the window's close button all end in done(), so the flag is dropped
    // here for each way of closing.
    m_shown = false;
    QDialog::done(result);
}

void AddGammaStorageRoutes(CMainFrame& frame, CGmLogSetDlg* dialog)
{
    // The routes may outlive the dialog. QPointer turns null when the dialog is destroyed, and the
    // lambdas then return false.
    const QPointer<CGmLogSetDlg> target = dialog;
    frame.Line().AddRoute(DeviceKind::Gamma, gammareply::kStorageSettings, [target](const DeviceFrame& reply) {
        if (!target || !target->IsShown())
            return false;
        const std::optional<GammaStorageSettings> settings = ParseGammaStorageSettings(reply.Payload());
        if (!settings)
            return false;
        target->ShowStorageSettings(settings->delay, settings->interval);
        return true;
    });
    frame.Line().AddRoute(DeviceKind::Probe, probereply::kStorageSettings, [target](const DeviceFrame& reply) {
        if (!target || !target->IsShown())
            return false;
        const std::optional<ProbeStorageSettings> settings = ParseProbeStorageSettings(reply.Payload());
        if (!settings || !settings->gammaForm)
            return false;
        target->ShowStorageSettings(settings->delay, settings->interval);
        return true;
    });
}
