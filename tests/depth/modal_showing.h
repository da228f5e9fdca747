#pragma once
// One modal showing of a frame's dialog through its menu command: the body runs inside the
// showing, and the dialog is closed afterwards when the body left it open, so a failed check
// never leaves a test waiting on a modal window.

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace depthtest {

// The same for a dialog that open() shows modally.
template <class Dialog>
void ShowModalBy(Dialog& dialog, const std::function<void()>& open, const std::function<void(Dialog&)>& body)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = dialog.isVisible();
        body(dialog);
        if (dialog.isVisible())
            dialog.reject();
    });
    open();
    ASSERT_TRUE(ran);
}

template <class Dialog>
void ShowModalThrough(CMainFrame& frame, int command, const std::function<void(Dialog&)>& body)
{
    Dialog* dialog = frame.findChild<Dialog*>();
    ASSERT_NE(dialog, nullptr);
    ShowModalBy<Dialog>(*dialog, [&] { ASSERT_TRUE(frame.Shell().RunCommand(command)); }, body);
}

}  // namespace depthtest
