// The depth dialog against the simulated depth unit on a pseudo-terminal: "开始采集" polls once a
// second and the readings the unit plays run through the dialog, its logs and settings, the
// tally correction and the gamma view; "绞车复位" and "绞车反向" ask first and then send their
// commands, and the unit's answers come back into the dialog; the hookload calibration's
// sampling polls through the same road.

#include "core/devices/device_frame.h"
#include "core/devices/device_replies.h"
#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "depth/depth_services.h"
#include "depth/tracking/depth_settings.h"
#include "depth/tracking/depth_sys_dlg.h"
#include "depth/calibration/hookload_dlg.h"
#include "depth/tracking/pipe_tally_file.h"
#include "depth_log_bytes.h"
#include "depth_test_support.h"
#include "displays/display_panes.h"
#include "displays/gamma_view.h"
#include "displays/pelorin_view.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "qt_wait.h"
#include "scripted_prompts.h"
#include "shared/edit_list_ctrl.h"
#include "shared/gamma_depth_record.h"
#include "sim/rig_sim.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

namespace ctl = depth::control;
using depthtest::Bytes;
using depthtest::EditState;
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
    // The frame on the rig's line with the depth services, and with the program's panes when
    // asked; shows the gamma layout, which makes the depth dialog.
    CDepthSysDlg* Start(sim::RigOptions options, bool withDisplays = false)
    {
        Open(std::move(options), withDisplays);
        EXPECT_TRUE(frame->Shell().RunCommand(cmd::kShowGamma));
        return dynamic_cast<CDepthSysDlg*>(frame->Shell().GetDepthDialog());
    }
    void Open(sim::RigOptions options, bool withDisplays)
    {
        rig = std::make_unique<sim::PtyRig>(std::move(options));
        rig->Start();
        platform::Settings().SetValue("SerialPorts/COM1", rig->SlavePath());
        frame = std::make_unique<CMainFrame>();
        if (withDisplays)
            panes = InstallDisplays(*frame);
        InstallDepthServices(*frame);
        EXPECT_TRUE(frame->Line().OpenPort(1));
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
    PelorinDisplays panes;
};

// The whole road of a connection on the pty: the working folder holds the sequence settings with
// the tally switch on, a tally row whose kelly-down depth is 1001.00 and a gamma log at 1000.2 and
// 1000.4; the depth unit plays the drilling, the slips and the connection while the dialog
// acquires. Every reading is looked at as it leaves the dialog (a route of the test's own after
// the dialog's).
TEST_F(DepthRigTest, AcquisitionPlaysAConnectionThatCorrectsTheLogsAndTheGammaView)
{
    depth::DepthSettings settings;
    settings.hookScale = 0.05f;
    settings.hookOffset = -50.0f;
    settings.referenceDepth = 1000.0f;
    settings.autoCorrect = 1;
    Write("Save/depth.ini", settings.Write());
    depth::PipeTallyFile tally;
    tally.rows = {{u"1", u"9.5", u"991.00", u"1001.00"}};
    Write("Save/pipelist.ini", tally.Write());
    GammaDepthRecord gamma;
    gamma.gamma = 50.0f;
    gamma.drillState = DrillStateDrilling;
    std::vector<GammaDepthRecord> gammaRecords(2, gamma);
    gammaRecords[0].depth = 1000.2f;
    gammaRecords[1].depth = 1000.4f;
    Write("Save/gmdepth.log", testenv::DepthLogBytes(testenv::HeaderBytes(0, 1000.0f), gammaRecords));

    struct Step {
        int32_t count;
        uint16_t raw;
        // 1163, 1164, 1165, 1166, 1169, 1174, 1177, 1157; null: not looked at
        std::array<const char*, 8> texts;
    };
    const int shownIds[] = {ctl::kEncoderCount, ctl::kApparentHookload, ctl::kTotalHookload, ctl::kWeightOnBit,
                            ctl::kBlockHeight,  ctl::kBitDepth,         ctl::kHoleDepth,     ctl::kDrillState};
    const Step steps[] = {
        {10000, 5000, {"10000", "200.00", "287.40", "87.40", "0.00", "1000.00", "1000.00", "钻进"}},
        {9952, 5000, {"9952", "200.00", "287.40", "87.40", "-0.20", "1000.20", "1000.20", "钻进"}},
        {9904, 5000, {"9904", "200.00", nullptr, nullptr, "-0.41", "1000.41", "1000.41", "钻进"}},
        {9904, 3000, {"9904", "100.00", "287.40", "187.40", nullptr, "1000.41", "1000.41", "坐卡"}},
        {12208, 3000, {"12208", "100.00", nullptr, nullptr, "9.89", "1000.41", "1000.41", "坐卡"}},
        // Out of the slips 10.29 m higher: the tally row corrects the hole to 1001.00.
        {12208, 5000, {"12208", "200.00", "287.40", "87.40", "9.89", "1001.00", "1001.00", "钻进"}},
        {12160, 5000, {"12160", "200.00", "290.23", "90.23", nullptr, "1001.23", "1001.23", "钻进"}},
    };
    sim::RigOptions options;
    for (const Step& s : steps)
        options.depthReadings.push_back({s.count, s.raw});
    CDepthSysDlg* dialog = Start(options, /*withDisplays=*/true);
    ASSERT_NE(dialog, nullptr);
    CGammaView* gammaView = panes.gamma;
    ASSERT_NE(gammaView, nullptr);
    ASSERT_EQ(gammaView->RowCount(), 2);

    struct Seen {
        std::array<QString, 8> texts;
        QStringList gammaCells;
        const void* curve;
    };
    std::vector<Seen> seen;
    frame->Line().AddRoute(DeviceKind::DepthUnit, depthreply::kReading, [&](const DeviceFrame&) {
        Seen s;
        for (std::size_t i = 0; i < s.texts.size(); ++i)
            s.texts[i] = dialog->ControlText(shownIds[i]);
        for (int row = 0; row < gammaView->RowCount(); ++row)
            for (int column = 1; column < displays::kGammaColumnCount; ++column)
                s.gammaCells << gammaView->CellText(row, column);
        s.curve = gammaView->GammaCurve().get();
        seen.push_back(s);
        return true;
    });

    // "开始采集": one poll each second of the dialog's timer; each answer is the next reading, the
    // last one repeated.
    platform::ManualTimers clock;
    dialog->Target()->UseTimers(&clock);
    Click(dialog, CDepthSysDlg::kStartStop);
    EXPECT_EQ(dialog->ControlText(CDepthSysDlg::kStartStop), QString::fromUtf8("停止采集"));
    const std::size_t played = std::size(steps) + 1;
    for (std::size_t n = 1; n <= played; ++n) {
        clock.Advance(CDepthSysDlg::kPollMs - 1);
        testenv::Pump(std::chrono::milliseconds(20));
        EXPECT_EQ(DepthCommands(1).size(), n - 1);
        clock.Advance(1);
        ASSERT_TRUE(WaitFor([&] { return seen.size() >= n; })) << n;
    }
    for (std::size_t i = 0; i < played; ++i) {
        const Step& step = steps[std::min(i, std::size(steps) - 1)];
        for (std::size_t k = 0; k < step.texts.size(); ++k) {
            if (step.texts[k]) {
                EXPECT_EQ(seen[i].texts[k].toStdString(), step.texts[k]) << "reading " << i << ", control " << shownIds[k];
            }
        }
    }

    // The gamma view reloaded the stretched log within the connection's reading, and only then:
    // one new curve, posted to the dashboard.
    const QString before = QStringLiteral("1000.20"), after = QStringLiteral("1000.49");
    for (std::size_t i = 0; i < played; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].gammaCells.contains(before), i < 5) << seen[i].gammaCells.join('|').toStdString();
        EXPECT_EQ(seen[i].gammaCells.contains(after), i >= 5);
        EXPECT_EQ(seen[i].gammaCells.contains(QStringLiteral("1000.98")), i >= 5);
        EXPECT_EQ(seen[i].curve == seen[0].curve, i < 5);
        EXPECT_EQ(seen[i].curve == seen[5].curve, i >= 5);
    }
    ASSERT_TRUE(WaitFor([&] { return panes.dial->GammaCurve() == gammaView->GammaCurve(); }, 5000));
    ASSERT_EQ(panes.dial->GammaCurve()->size(), 2u);
    EXPECT_EQ(platform::FormatC("%.2f", static_cast<double>((*panes.dial->GammaCurve())[0].depth)), "1000.49");
    EXPECT_EQ(platform::FormatC("%.2f", static_cast<double>((*panes.dial->GammaCurve())[1].depth)), "1000.98");

    // The logs and the settings as the connection and the drilling after it left them.
    const Bytes depthLog = Read("Save/depth.log");
    ASSERT_EQ(depthLog.size(), 8u + 3 * 16);
    EXPECT_EQ(depthtest::Slice(depthLog, 0, 8), Hex("01 00 00 00 00 40 7A 44"));
    EXPECT_EQ(depthtest::Slice(depthLog, 8, 4), Hex("10 0D 7A 44"));
    EXPECT_EQ(depthtest::Slice(depthLog, 24, 4), Hex("FF 3F 7A 44"));
    EXPECT_EQ(depthtest::Slice(depthLog, 40, 4), Hex("EC 4E 7A 44"));
    const Bytes ini = Read("Save/depth.ini");
    ASSERT_EQ(ini.size(), 81u);
    EXPECT_EQ(depthtest::Slice(ini, 32, 4), Hex("A4 B8 7C 44"));  // reference 1010.885
    EXPECT_EQ(depthtest::Slice(ini, 44, 4), Hex("EC 4E 7A 44"));
    EXPECT_EQ(ini[52], 1);
    // The frame answers the list with the dialog's bit depth and state.
    EXPECT_EQ(depthtest::FloatBytes(frame->Shell().BitDepth()), Hex("EC 4E 7A 44"));
    EXPECT_EQ(depthtest::Four(frame->Shell().BitDepth()), "1001.2332");
    EXPECT_EQ(frame->Shell().GetDrillState(), DrillStateDrilling);

    // The polls: the same 11 bytes each time, one a second, as many as depth-time records.
    const auto polls = DepthCommands(1);
    ASSERT_EQ(polls.size(), played);
    for (const auto& poll : polls)
        EXPECT_EQ(poll.bytes, Hex("FF FF FF FF FF FF 41 46 01 00 06"));
    const Bytes timeLog = Read("Save/depth2.log");
    ASSERT_GE(timeLog.size(), 8u + 20);
    EXPECT_EQ((timeLog.size() - 8) % 20, 0u);
    const auto timeRecords = static_cast<long>((timeLog.size() - 8) / 20);
    EXPECT_LE(std::labs(timeRecords - static_cast<long>(polls.size())), 2L) << timeRecords << " " << polls.size();

    // "停止采集": no more polls and no more depth-time records.
    Click(dialog, CDepthSysDlg::kStartStop);
    EXPECT_EQ(dialog->ControlText(CDepthSysDlg::kStartStop), QString::fromUtf8("开始采集"));
    const std::size_t pollsAtStop = DepthCommands(1).size();
    const std::size_t timeLogAtStop = Read("Save/depth2.log").size();
    clock.Advance(5 * CDepthSysDlg::kPollMs);
    testenv::Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(DepthCommands(1).size(), pollsAtStop);
    EXPECT_EQ(Read("Save/depth2.log").size(), timeLogAtStop);
}

// Before the first gamma layout there is no dialog: a reading the unit sends unasked has no
// route, the frame answers 0 and 0, and the settings file keeps its bytes.
TEST_F(DepthRigTest, AReadingBeforeTheDialogExistsHasNoRoute)
{
    depth::DepthSettings settings;
    settings.hookScale = 0.05f;
    settings.referenceDepth = 1000.0f;
    Write("Save/depth.ini", settings.Write());
    const Bytes before = Read("Save/depth.ini");
    Open({}, /*withDisplays=*/false);
    const auto noRoute = frame->Line().Router().Statistics().noRoute;
    const std::vector<uint8_t> reply = BuildReplyFrame(DeviceKind::DepthUnit, depthreply::kReading,
                                                       depthtest::Reading(9000, 5000));
    rig->InjectRaw(reply);
    ASSERT_TRUE(WaitFor([&] { return frame->Line().Router().Statistics().noRoute == noRoute + 1; }, 10000));
    EXPECT_EQ(frame->Shell().GetDepthDialog(), nullptr);
    EXPECT_EQ(frame->Shell().BitDepth(), 0.0f);
    EXPECT_EQ(frame->Shell().GetDrillState(), DrillStateNone);
    EXPECT_EQ(Read("Save/depth.ini"), before);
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

    EditState(dialog->Tracker(), [&](depth::DepthState& s) { s.blockZero = 5.0f; });
    ExpectQuestion("是否恢复初始设置?", BoxResult::Yes);
    Click(dialog, CDepthSysDlg::kResetDrawworks);
    ASSERT_TRUE(WaitFor([&] { return dialog->ControlText(ctl::kEncoderCount) == QStringLiteral("10000"); }, 10000));
    EXPECT_EQ(DepthCommands(3).at(0).bytes, Hex("FF FF FF FF FF FF 41 46 03 00 04"));
    EXPECT_EQ(dialog->ControlText(ctl::kBlockHeight), QStringLiteral("0.00"));
    EXPECT_EQ(dialog->Tracker().State().blockZero, 0.0f);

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
