#include "depth/depth_services.h"

#include "core/devices/device_replies.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "depth/tracking/depth_sys_dlg.h"
#include "depth/tracking/flow_switch_dlg.h"
#include "depth/gamma_probe/gm_coe_dlg.h"
#include "depth/gamma_probe/gamma_history_dlg.h"
#include "depth/gamma_probe/gm_set_dlg.h"
#include "depth/directional_probe/probe_memory_dlg.h"
#include "depth/directional_probe/infor_dlg.h"
#include "depth/directional_probe/log_set_dlg.h"
#include "depth/messages/display_message_dlg.h"
#include "depth/directional_probe/rtc_set_dlg.h"
#include "depth/trajectory/trace_dlg.h"

#include <QPointer>

#include <memory>

namespace {

// A route that hands a reply to the dialog while it exists.
template <class F>
void AddDialogRoute(CMainFrame& frame, uint8_t code, QPointer<CDepthSysDlg> dialog, F handle)
{
    frame.Line().AddRoute(DeviceKind::DepthUnit, code, [dialog, handle](const DeviceFrame& reply) {
        if (!dialog)
            return false;
        return handle(*dialog, reply);
    });
}

}  // namespace

void InstallDepthServices(CMainFrame& frame)
{
    frame.Shell().SetDepthDialogFactory([](CMainFrame& owner) -> std::unique_ptr<FrameShell::DepthDialog> {
        auto dialog = std::make_unique<CDepthSysDlg>(owner);
        // The routes come with the dialog: a reading before it exists would rewrite the settings
        // file from the constructor's zeros, so until then the router counts it as unrouted.
        const QPointer<CDepthSysDlg> target = dialog.get();
        AddDialogRoute(owner, depthreply::kReading, target, [](CDepthSysDlg& d, const DeviceFrame& reply) {
            const std::optional<DepthReading> reading = ParseDepthReading(reply.Payload());
            if (!reading)
                return false;
            d.OnDepthRecord(reading->bytes);
            return true;
        });
        AddDialogRoute(owner, depthreply::kReverse, target, [](CDepthSysDlg& d, const DeviceFrame&) {
            d.OnDrawworksReverse();
            return true;
        });
        AddDialogRoute(owner, depthreply::kReset, target, [](CDepthSysDlg& d, const DeviceFrame&) {
            d.OnDrawworksReset();
            return true;
        });
        return dialog;
    });
    InstallGammaCoefficientsCommand(frame);
    InstallTrajectoryCommand(frame);
    InstallDisplayMessageCommand(frame);
    InstallFlowTestCommand(frame);
    InstallGammaSettingsCommand(frame);
    InstallGammaHistoryCommand(frame);
    // The directional probe's storage settings, clock and information.
    InstallProbeStorageSettings(frame);
    InstallProbeClockCommand(frame);
    InstallProbeInfoCommand(frame);
    // The probe memory read-out; its "设置" opens the storage settings dialog, which the probe's
    // answer to the read it sends first fills.
    CHisDataDlg* history = InstallHistoryDataCommand(frame);
    history->SetStorageSettingsOpener([&frame] {
        if (CLogSetDlg* settings = ProbeStorageDialog(frame))
            settings->ShowModal();
    });
}
