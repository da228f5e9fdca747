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

template <class Dialog>
void ShowModalThrough(CMainFrame& frame, int command, const std::function<void(Dialog&)>& body)
{
    bool ran = false;
    Dialog* dialog = frame.findChild<Dialog*>();
    ASSERT_NE(dialog, nullptr);
    QTimer::singleShot(0, [&] {
        ran = dialog->isVisible();
        body(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    ASSERT_TRUE(frame.Shell().RunCommand(command));
    ASSERT_TRUE(ran);
}

}  // namespace depthtest
