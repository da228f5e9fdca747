#pragma once
// One modal showing of a frame's dialog through its menu command: the body runs inside the
// showing, and the dialog is closed afterwards when the body left it open.

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "modal_dialog.h"

#include <gtest/gtest.h>

#include <functional>

namespace depthtest {

template <class Dialog>
void ShowModalThrough(CMainFrame& frame, int command, const std::function<void(Dialog&)>& body)
{
    Dialog* dialog = frame.findChild<Dialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(testenv::PlayModal<Dialog>([&] { ASSERT_TRUE(frame.Shell().RunCommand(command)); }, body, dialog));
}

}  // namespace depthtest
