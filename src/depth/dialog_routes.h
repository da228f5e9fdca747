#pragma once
// Routes of device replies to a probe service dialog: the handler gets the reply's payload while
// the dialog exists and is shown; otherwise the route refuses the reply and the router counts it.

#include "core/devices/device_frame.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"

#include <QPointer>

#include <cstdint>
#include <span>

// handle(Dialog&, std::span<const uint8_t> payload) -> bool (whether it took the reply).
template <class Dialog, class F>
void AddShownDialogRoute(CMainFrame& frame, DeviceKind kind, uint8_t code, QPointer<Dialog> dialog, F handle)
{
    frame.Line().AddRoute(kind, code, [dialog, handle](const DeviceFrame& reply) {
        if (!dialog || !dialog->IsShown())
            return false;
        return handle(*dialog, reply.Payload());
    });
}
