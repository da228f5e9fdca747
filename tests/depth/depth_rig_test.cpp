// The depth dialog against the simulated depth unit on a pseudo-terminal: "开始采集" polls once a
// second and shows the readings the unit plays, "绞车复位" and "绞车反向" ask first and then send
// their commands, and the unit's answers come back into the dialog; the hookload calibration's
// sampling polls through the same road.

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "depth/depth_services.h"
#include "depth/depth_sys_dlg.h"
#include "depth/hookload_dlg.h"
#include "depth_test_support.h"
#include "platform/settings.h"
#include "qt_wait.h"
#include "scripted_prompts.h"
#include "shared/edit_list_ctrl.h"
#include "sim/rig_sim.h"

#include <QPushButton>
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

    Click(dialog, CDepthSysDlg::kStartStop);
    ASSERT_TRUE(WaitFor([&] { return dialog->ControlText(ctl::kDrillState) == QString::fromUtf8("坐卡"); }, 6000));
    EXPECT_EQ(dialog->ControlText(ctl::kBitDepth), QStringLiteral("1000.20"));
    EXPECT_EQ(dialog->ControlText(ctl::kEncoderCount), QStringLiteral("9904"));
    ASSERT_TRUE(WaitFor([&] { return DepthCommands(1).size() >= 4; }, 4000));
    const auto polls = DepthCommands(1);
    for (std::size_t i = 0; i < polls.size(); ++i) {
        EXPECT_EQ(polls[i].bytes, Hex("FF FF FF FF FF FF 41 46 01 00 06")) << i;
        if (i > 0) {
            EXPECT_GT(polls[i].time - polls[i - 1].time, 0.5) << i;
            EXPECT_LT(polls[i].time - polls[i - 1].time, 2.0) << i;
        }
    }
    // The last reading repeats.
    EXPECT_EQ(dialog->ControlText(ctl::kEncoderCount), QStringLiteral("9904"));

    // "停止采集" stops the polls.
    Click(dialog, CDepthSysDlg::kStartStop);
    const std::size_t stoppedAt = DepthCommands(1).size();
    QTest::qWait(1500);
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
    ASSERT_TRUE(WaitFor([&] { return dialog->ControlText(ctl::kEncoderCount) == QStringLiteral("10000"); }, 3000));
    EXPECT_EQ(DepthCommands(3).at(0).bytes, Hex("FF FF FF FF FF FF 41 46 03 00 04"));
    EXPECT_EQ(dialog->ControlText(ctl::kBlockHeight), QStringLiteral("0.00"));
    EXPECT_EQ(dialog->Tracker().m_blockZero, 0.0f);

    ExpectQuestion("绞车是否反向?", BoxResult::Yes);
    Click(dialog, CDepthSysDlg::kReverseDrawworks);
    ASSERT_TRUE(WaitFor([&] { return !DepthCommands(2).empty(); }, 3000));
    EXPECT_EQ(DepthCommands(2).at(0).bytes, Hex("FF FF FF FF FF FF 41 46 02 00 05"));
    // The unit now counts the other way: a block that rises reads below 10000.
    rig->With([](sim::RigSim& s) {
        s.SetDepthReading(10100, 0);
        return true;
    });
    frame->Line().PollDepthUnit();
    ASSERT_TRUE(WaitFor([&] { return dialog->ControlText(ctl::kEncoderCount) == QStringLiteral("9900"); }, 3000));
}

TEST_F(DepthRigTest, HookloadSamplingPollsTheDepthUnitAndTakesItsLatestRawHookload)
{
    sim::RigOptions options;
    options.depthReadings = {{10000, 5000}, {10048, 6000}};
    CDepthSysDlg* depthDlg = Start(options);
    ASSERT_NE(depthDlg, nullptr);
    ASSERT_FALSE(depthDlg->Acquiring());

    CHookLoadDlg& hook = depthDlg->HookLoad();
    prompts->ExpectBox(platform::BoxResult::Ok);  // "未找到配置文件"
    hook.OnInitDialog();
    hook.show();
    QPushButton* sample = hook.Button(CHookLoadDlg::kSample);
    EXPECT_FALSE(sample->isEnabled());
    QTest::qWait(1200);
    EXPECT_TRUE(DepthCommands(1).empty());

    QTest::mouseClick(hook.Button(CHookLoadDlg::kStartStop), Qt::LeftButton);
    EXPECT_TRUE(sample->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return depthDlg->ControlText(ctl::kEncoderCount) == QStringLiteral("10048"); }, 8000));
    EXPECT_EQ(depthDlg->ControlText(ctl::kBlockHeight), QStringLiteral("0.20"));
    ASSERT_TRUE(WaitFor([&] { return DepthCommands(1).size() >= 3; }, 8000));
    const auto polls = DepthCommands(1);
    for (std::size_t i = 0; i < polls.size(); ++i) {
        EXPECT_EQ(polls[i].bytes, Hex("FF FF FF FF FF FF 41 46 01 00 06")) << i;
        if (i > 0) {
            EXPECT_GT(polls[i].time - polls[i - 1].time, 0.5) << i;  // a timer, not a burst
        }
    }
    QTest::mouseClick(sample, Qt::LeftButton);
    QTest::mouseClick(sample, Qt::LeftButton);
    ASSERT_EQ(hook.Table()->GetItemCount(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(hook.Table()->GetItemText(row, 0), QString::number(row));
        EXPECT_EQ(hook.Table()->GetItemText(row, 1), QStringLiteral("0"));
        EXPECT_EQ(hook.Table()->GetItemText(row, 2), QStringLiteral("6000"));
    }

    // "停止标定" ends the polls.
    QTest::mouseClick(hook.Button(CHookLoadDlg::kStartStop), Qt::LeftButton);
    EXPECT_FALSE(sample->isEnabled());
    std::size_t stoppedAt = DepthCommands(1).size();
    QTest::qWait(2500);
    EXPECT_LE(DepthCommands(1).size(), stoppedAt + 1);  // at most one already on its way

    // So does closing; the next showing starts stopped.
    QTest::mouseClick(hook.Button(CHookLoadDlg::kStartStop), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return DepthCommands(1).size() > stoppedAt; }, 8000));
    hook.reject();
    stoppedAt = DepthCommands(1).size();
    QTest::qWait(2500);
    EXPECT_LE(DepthCommands(1).size(), stoppedAt + 1);
    prompts->ExpectBox(platform::BoxResult::Ok);  // "未找到配置文件"
    hook.OnInitDialog();
    EXPECT_EQ(hook.Button(CHookLoadDlg::kStartStop)->text(), QStringLiteral("开始标定"));
    EXPECT_FALSE(sample->isEnabled());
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
