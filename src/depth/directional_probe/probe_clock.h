#pragma once
// The two clocks of a probe settings dialog: the PC clock, shown once a second from the opening
// (timer 1), and the probe clock, asked for once a second from its button on (timer 2), both on
// the dialog's message target and both ending with the window; the probe's answers (replies 14
// and 33 in the form the dialog's probe sends) go into the probe clock edit while it is shown.

#include "core/devices/device_replies.h"
#include "depth/dialog_routes.h"
#include "platform/message_target.h"
#include "platform/ole_datetime.h"

class CMainFrame;
class QLineEdit;

class ProbeClockEdits {
public:
    static constexpr int kPcClockTimer = 1;
    static constexpr int kProbeClockTimer = 2;
    static constexpr int kPeriodMs = 1000;

    // pattern: the FormatDateTime pattern of both edits.
    ProbeClockEdits(CMainFrame& frame, platform::MessageTarget& target, const char* pattern);

    void Attach(QLineEdit* pcClock, QLineEdit* probeClock);
    // Both edits empty and timer 1 running.
    void Open();
    // The frame's clock into the PC clock edit.
    void ShowPcClock();
    void ShowProbeTime(const platform::OleDateTime& time);
    // Timer 2 (restarted when it runs).
    void StartProbeClockRead();
    // Timers 1 and 2 end.
    void Close();

private:
    CMainFrame& m_frame;
    platform::MessageTarget& m_target;
    const char* m_pattern;
    QLineEdit* m_pcClock = nullptr;
    QLineEdit* m_probeClock = nullptr;
};

// Probe replies 14 and 33 to dialog->ShowProbeTime while it is shown: the 6-byte form when
// gammaForm, the long form otherwise; the other form is refused.
template <class Dialog>
void AddProbeClockRoutes(CMainFrame& frame, QPointer<Dialog> dialog, bool gammaForm)
{
    const auto show = [gammaForm](Dialog& d, std::span<const uint8_t> payload) {
        const std::optional<ProbeClockReading> clock = ParseProbeClock(payload);
        if (!clock || clock->gammaForm != gammaForm)
            return false;
        d.ShowProbeTime(clock->time);
        return true;
    };
    AddShownDialogRoute(frame, DeviceKind::Probe, probereply::kClockSet, dialog, show);
    AddShownDialogRoute(frame, DeviceKind::Probe, probereply::kClockRead, dialog, show);
}
