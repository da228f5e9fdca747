// The depth dialog against the simulated depth unit on a pseudo-terminal: "开始采集" polls once a
// second and shows the readings the unit plays, "绞车复位" and "绞车反向" ask first and then send
// their commands, and the unit's answers come back into the dialog.

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "depth/depth_services.h"
#include "depth/depth_sys_dlg.h"
#include "depth_test_support.h"
#include "platform/settings.h"
#include "qt_wait.h"
#include "scripted_prompts.h"
#include "sim/rig_sim.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

namespace ctl = depth::control;
using depthtest::Hex;
using platform::BoxResult;
using testenv::WaitFor;

class DepthRigTest : public depthtest::DepthFolderTest {
protected:
    void TearDown() override
    {
        frame.reset();
        if (rig)
            rig->Stop();
        platform::Settings().Remove("SerialPorts/COM1");
        DepthFolderTest::TearDown();
    }
    CDepthSysDlg* Start(sim::RigOptions options)
    {
        rig = std::make_unique<sim::PtyRig>(std::move(options));
        rig->Start();
        platform::Settings().SetValue("SerialPorts/COM1", rig->SlavePath());
        frame = std::make_unique<CMainFrame>();
        InstallDepthServices(*frame);
        EXPECT_TRUE(frame->Line().OpenPort(1));
        EXPECT_TRUE(frame->Shell().RunCommand(cmd::kShowGamma));
        return dynamic_cast<CDepthSysDlg*>(frame->Shell().GetDepthDialog());
    }
    std::vector<sim::ReceivedFrame> DepthCommands(uint8_t code)
    {
        std::vector<sim::ReceivedFrame> out;
        for (const sim::ReceivedFrame& f : rig->Received())
            if (f.device == sim::Device::DepthUnit && f.code == code)
                out.push_back(f);
        return out;
    }
    void Click(CDepthSysDlg* d, int id) { QTest::mouseClick(d->Control(id), Qt::LeftButton); }
    void ExpectQuestion(const char* text, BoxResult answer)
    {
        prompts->ExpectBox([=](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text, text);
            EXPECT_EQ(r.caption, "请确认");
            EXPECT_EQ(r.buttons, platform::BoxButtons::YesNo);
            EXPECT_EQ(r.icon, platform::BoxIcon::Warning);
            return answer;
        });
    }

    testenv::ScopedScriptedPrompts prompts;
    std::unique_ptr<sim::PtyRig> rig;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(DepthRigTest, AcquisitionPollsOnceASecondAndShowsThePlayedReadings)
{
    depth::DepthSettings settings;
    settings.hookScale = 0.05f;
    settings.hookOffset = -50.0f;
    settings.referenceDepth = 1000.0f;
    Write("Save/depth.ini", settings.Write());
    sim::RigOptions options;
    options.depthReadings = {{10000, 5000}, {9952, 5000}, {9904, 3000}};
    CDepthSysDlg* dialog = Start(options);
    ASSERT_NE(dialog, nullptr);

    platform::ManualTimers clock;
    dialog->Target()->UseTimers(&clock);
    Click(dialog, CDepthSysDlg::kStartStop);
    // One poll each second of the dialog's timer.
    for (std::size_t n = 1; n <= 4; ++n) {
        clock.Advance(CDepthSysDlg::kPollMs - 1);
        testenv::Pump(std::chrono::milliseconds(20));
        EXPECT_EQ(DepthCommands(1).size(), n - 1);
        clock.Advance(1);
        ASSERT_TRUE(WaitFor([&] { return DepthCommands(1).size() == n; })) << n;
        EXPECT_EQ(DepthCommands(1).back().bytes, Hex("FF FF FF FF FF FF 41 46 01 00 06")) << n;
    }
    ASSERT_TRUE(WaitFor([&] { return dialog->ControlText(ctl::kDrillState) == QString::fromUtf8("坐卡"); }));
    EXPECT_EQ(dialog->ControlText(ctl::kBitDepth), QStringLiteral("1000.20"));
    // The last reading repeats.
    ASSERT_TRUE(WaitFor([&] { return dialog->ControlText(ctl::kEncoderCount) == QStringLiteral("9904"); }));

    // "停止采集" stops the polls.
    Click(dialog, CDepthSysDlg::kStartStop);
    const std::size_t stoppedAt = DepthCommands(1).size();
    clock.Advance(5 * CDepthSysDlg::kPollMs);
    testenv::Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(DepthCommands(1).size(), stoppedAt);
}

TEST_F(DepthRigTest, ResetAndReverseAskFirst)
{
    sim::RigOptions options;
    CDepthSysDlg* dialog = Start(options);
    ASSERT_NE(dialog, nullptr);
    rig->With([](sim::RigSim& s) {
        s.SetDepthReading(12345, 0);
        return true;
    });

    ExpectQuestion("是否恢复初始设置?", BoxResult::No);
    Click(dialog, CDepthSysDlg::kResetDrawworks);
    QTest::qWait(200);
    EXPECT_TRUE(DepthCommands(3).empty());

    dialog->Tracker().m_blockZero = 5.0f;
    ExpectQuestion("是否恢复初始设置?", BoxResult::Yes);
    Click(dialog, CDepthSysDlg::kResetDrawworks);
    ASSERT_TRUE(WaitFor([&] { return dialog->ControlText(ctl::kEncoderCount) == QStringLiteral("10000"); }, 10000));
    EXPECT_EQ(DepthCommands(3).at(0).bytes, Hex("FF FF FF FF FF FF 41 46 03 00 04"));
    EXPECT_EQ(dialog->ControlText(ctl::kBlockHeight), QStringLiteral("0.00"));
    EXPECT_EQ(dialog->Tracker().m_blockZero, 0.0f);

    ExpectQuestion("绞车是否反向?", BoxResult::Yes);
    Click(dialog, CDepthSysDlg::kReverseDrawworks);
    ASSERT_TRUE(WaitFor([&] { return !DepthCommands(2).empty(); }, 10000));
    EXPECT_EQ(DepthCommands(2).at(0).bytes, Hex("FF FF FF FF FF FF 41 46 02 00 05"));
    // The unit now counts the other way: a block that rises reads below 10000.
    rig->With([](sim::RigSim& s) {
        s.SetDepthReading(10100, 0);
        return true;
    });
    frame->Line().PollDepthUnit();
    ASSERT_TRUE(WaitFor([&] { return dialog->ControlText(ctl::kEncoderCount) == QStringLiteral("9900"); }, 10000));
}

TEST(DepthReadingsFile, LinesOfCountAndHookload)
{
    std::vector<sim::DepthReadingStep> steps;
    ASSERT_TRUE(sim::ParseDepthReadings("# demo\n10000 5000\n\n 9952\t5000 # drilling\n", steps));
    EXPECT_EQ(steps, (std::vector<sim::DepthReadingStep>{{10000, 5000}, {9952, 5000}}));
    std::string error;
    for (const char* bad : {"10000\n", "10000 70000\n", "10000 5000 7\n", "x 1\n"}) {
        EXPECT_FALSE(sim::ParseDepthReadings(bad, steps, &error)) << bad;
        EXPECT_NE(error.find("line 1"), std::string::npos) << bad;
    }
}

}  // namespace
