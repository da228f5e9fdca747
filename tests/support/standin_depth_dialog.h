#pragma once
// A stand-in for the depth dialog as the frame sees it (FrameShell::SetDepthDialogFactory): a
// bit depth and a drilling state that the test sets, a plain window and a message target.

#include "core/frame/frame_shell.h"
#include "platform/message_target.h"

#include <QWidget>

namespace testenv {

class StandInDepthDialog : public FrameShell::DepthDialog {
public:
    StandInDepthDialog(float bitDepth, DrillState state) : bitDepth(bitDepth), state(state) {}

    QWidget* Window() override { return &window; }
    platform::MessageTarget* Target() override { return &target; }
    void LoadDepthSettings() override {}
    float BitDepth() const override { return bitDepth; }
    DrillState GetDrillState() const override { return state; }

    float bitDepth;
    DrillState state;
    QWidget window;
    platform::MessageTarget target;
};

}  // namespace testenv
