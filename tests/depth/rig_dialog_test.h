#pragma once
// A frame with the depth services on the simulated rig's pseudo-terminal, for the probe service
// dialogs: the frames the rig received and a marker that makes sure everything sent before it
// has arrived.

#include "core/devices/device_frame.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "depth/depth_services.h"
#include "depth_test_support.h"
#include "modal_showing.h"
#include "platform/settings.h"
#include "qt_wait.h"
#include "scripted_prompts.h"
#include "sim/rig_sim.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace depthtest {

class RigDialogTest : public DepthFolderTest {
protected:
    void TearDown() override
    {
        frame.reset();
        if (rig)
            rig->Stop();
        platform::Settings().Remove("SerialPorts/COM1");
        DepthFolderTest::TearDown();
    }
    void Start(sim::RigOptions options = {})
    {
        rig = std::make_unique<sim::PtyRig>(std::move(options));
        rig->Start();
        platform::Settings().SetValue("SerialPorts/COM1", rig->SlavePath());
        frame = std::make_unique<CMainFrame>();
        InstallDepthServices(*frame);
        ASSERT_TRUE(frame->Line().OpenPort(1));
    }
    std::vector<sim::ReceivedFrame> Frames(sim::Device device, uint8_t code)
    {
        std::vector<sim::ReceivedFrame> out;
        for (const sim::ReceivedFrame& f : rig->Received())
            if (f.device == device && f.code == code)
                out.push_back(f);
        return out;
    }
    // A reply handed to the line as if it had just been read, without the wire.
    void Reply(DeviceKind kind, uint8_t code, const std::vector<uint8_t>& payload)
    {
        const std::vector<uint8_t> bytes = BuildReplyFrame(kind, code, payload);
        frame->Line().ProcessDeviceFrame(CopyReply(ReplyLayoutOf(kind), bytes));
    }
    // Sends the display clock (command 7) and waits until the rig has it: whatever the program
    // sent before it is on the rig's list by then.
    void Flush()
    {
        const std::size_t before = Frames(sim::Device::Display, 7).size();
        frame->Line().SendDisplayClock();
        ASSERT_TRUE(testenv::WaitFor([&] { return Frames(sim::Device::Display, 7).size() > before; }));
    }
    testenv::ScopedScriptedPrompts prompts;
    std::unique_ptr<sim::PtyRig> rig;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace depthtest
