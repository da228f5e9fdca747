// The rotary-steerable data dialog as a user meets it: opened from "数据查看", frames of reply 24
// written into its edit boxes, and "数据测试" polling the simulated probe over a pty.

#include "core/devices/device_frame.h"
#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "displays/zu_rss_dlg.h"
#include "platform/settings.h"
#include "qt_wait.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Frame = std::array<uint8_t, 8>;
using testenv::WaitFor;

// Builds a complete reply with code 24 as it would stand on the wire, then copies it out by the
// probe's reply layout. The line thus gets a payload as a DeviceFrame without a port or a rig.
DeviceFrame Reply24(std::span<const uint8_t> payload)
{
    const std::vector<uint8_t> bytes = BuildReplyFrame(DeviceKind::Probe, 24, payload);
    return CopyReply(ReplyLayoutOf(DeviceKind::Probe), bytes);
}

// Each test calls MakeFrame itself, after any setup that must come before the main window. Until
// then m_frame is null, and neither Dialog nor Texts may be used.
class ZuRssDlgTest : public ::testing::Test {
protected:
    ~ZuRssDlgTest() override
    {
        // The main window goes while the rig still runs. Left to the members' own destruction it
        // would outlive the Stop below, since members are destroyed only after this body.
        m_frame.reset();
        if (m_rig)
            m_rig->Stop();
        platform::Settings().Remove("SerialPorts/COM1");
    }

    void MakeFrame()
    {
        m_frame = std::make_unique<CMainFrame>();
        InstallRssDialog(*m_frame);
    }

    CZuRssDlg* Dialog() const { return m_frame->findChild<CZuRssDlg*>(); }

    // Takes in every edit named by SteeringEditIds, not just those a frame should touch, so
    // comparing two snapshots also shows a text that changed in the wrong row.
    std::map<int, QString> Texts() const
    {
        std::map<int, QString> texts;
        for (int id : displays::SteeringEditIds())
            texts[id] = Dialog()->Edit(id)->text();
        return texts;
    }

    // Members are built in this order and destroyed in reverse: the folder must exist before it
    // becomes the current directory, and both are in place before a test makes a main window.
    std::filesystem::path m_dir = testenv::FreshDir("zu_rss_dlg");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<sim::PtyRig> m_rig;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(ZuRssDlgTest, TheMenuCommandMakesTheDialogOnceAtItsPlaceAndShowsItEveryTime)
{
    MakeFrame();
    CZuRssDlg* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog object is there from the installation on, but its window is made only by the
    // command.
    EXPECT_FALSE(dialog->WindowCreated());
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(m_frame->Shell().RunCommand(cmd::kRssData));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("旋转导向数据"));
    EXPECT_EQ(dialog->pos(), QPoint(180, 80));
    EXPECT_FALSE(dialog->isModal());

    // Every edit of the tables is there, by id, on the pale yellow background.
    for (int id : displays::SteeringEditIds()) {
        QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
        ASSERT_NE(edit, nullptr) << id;
        EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(250, 249, 222)) << id;
    }
    QStringList groups;
    for (const QGroupBox* box : dialog->findChildren<QGroupBox*>())
        groups << box->title();
    for (const char* g : {"A2M0", "A2M3", "A2M6", "A3RX"})
        EXPECT_TRUE(groups.contains(QString::fromUtf8(g))) << g;
    QPushButton* button = dialog->findChild<QPushButton*>(QStringLiteral("button1208"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8("数据测试"));
    testenv::SaveScreenshot(*dialog, "zu_rss_dlg");

    // Closing hides it; the command shows it again where the user left it.
    dialog->move(300, 200);
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(m_frame->Shell().RunCommand(cmd::kRssData));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->pos(), QPoint(300, 200));
}

TEST_F(ZuRssDlgTest, RepliesFillOnlyTheRowsOfTheirFrames)
{
    MakeFrame();
    ASSERT_TRUE(m_frame->Shell().RunCommand(cmd::kRssData));
    struct Step {
        const char* name;
        Frame frame;
        std::map<int, const char*> changed;
    };
    // The steps share one dialog, so texts carry over from step to step. In A1, 0x00 0x7B is read
    // high byte first as 123 and shown as 12.3; 0x3C is 60 and shows 90.0, a factor of 1.5; 0x10
    // is 16 and shows 400, a factor of 25. In A2 group 5, 0xFF 0x9C is the signed word -100. A3
    // has its words low byte first: 0x10 0x0E is 3600, shown as 360. Group 7 and kind A4 must
    // change nothing.
    const std::vector<Step> steps{
        {"A1", {0xA1, 0x00, 0x7B, 0x3C, 0x0A, 0x14, 0x1E, 0x10},
         {{1202, "12.3"}, {1203, "90.0"}, {1204, "5.0"}, {1205, "10.0"}, {1206, "15.0"}, {1207, "400"}}},
        {"A2 group 5", {0xA2, 0x05, 0xFF, 0x9C, 0x32, 0x07, 0x08, 0x2D},
         {{1234, "-100"}, {1235, "10.0"}, {1236, "7"}, {1237, "8"}, {1238, "45"}}},
        {"A3", {0xA3, 0x7B, 0x00, 0x10, 0x0E, 0x01, 0xAB, 0x00}, {{1245, "12"}, {1246, "360"}, {1247, "1"}, {1248, "AB"}}},
        {"A2 group 7", {0xA2, 0x07, 1, 2, 3, 4, 5, 6}, {}},
        {"kind A4", {0xA4, 0x00, 0x7B, 0x3C, 0x0A, 0x14, 0x1E, 0x10}, {}},
        {"A2 group 2", {0xA2, 0x02, 6, 1, 1, 1, 1, 9}, {{1220, "6"}, {1221, "9"}}},
        {"A1 again overwrites its row", {0xA1, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
         {{1202, "0.1"}, {1203, "0.0"}, {1204, "0.0"}, {1205, "0.0"}, {1206, "0.0"}, {1207, "0"}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Starting from the texts as they stand, only the listed ids are replaced, so the
        // comparison fails for an extra change as well as for a missing one.
        std::map<int, QString> want = Texts();
        for (const auto& [id, text] : step.changed)
            want[id] = QString::fromUtf8(text);
        m_frame->Line().ProcessDeviceFrame(Reply24(step.frame));
        EXPECT_EQ(Texts(), want);
    }
}

TEST_F(ZuRssDlgTest, AReplyBeforeTheDialogWasEverShownOrTooShortChangesNothing)
{
    MakeFrame();
    const auto refusedBefore = m_frame->Line().Router().Statistics().refused;
    const Frame a1{0xA1, 0x00, 0x7B, 0x3C, 0x0A, 0x14, 0x1E, 0x10};
    m_frame->Line().ProcessDeviceFrame(Reply24(a1));
    EXPECT_EQ(Dialog()->Edit(1202)->text(), QString());
    // One more refusal shows that the frame reached the router and was turned down there, which
    // the empty edit alone could not tell.
    EXPECT_EQ(m_frame->Line().Router().Statistics().refused, refusedBefore + 1);

    ASSERT_TRUE(m_frame->Shell().RunCommand(cmd::kRssData));
    // This is the A1 frame without its last byte. The bytes for 12.3 are present, yet the edit
    // must stay empty: a short payload is not filled in as far as it goes.
    const std::array<uint8_t, 7> shortPayload{0xA1, 0x00, 0x7B, 0x3C, 0x0A, 0x14, 0x1E};
    m_frame->Line().ProcessDeviceFrame(Reply24(shortPayload));
    EXPECT_EQ(Dialog()->Edit(1202)->text(), QString());
    m_frame->Line().ProcessDeviceFrame(Reply24(a1));
    EXPECT_EQ(Dialog()->Edit(1202)->text(), QStringLiteral("12.3"));
}

TEST_F(ZuRssDlgTest, DataTestPollsTheSimulatedProbeOnceASecondUntilStopped)
{
    sim::RigOptions options;
    options.steeringFrame = std::array<uint8_t, 8>{0xA1, 0x00, 0x7B, 0x3C, 0x0A, 0x14, 0x1E, 0x10};
    m_rig = std::make_unique<sim::PtyRig>(options);
    m_rig->Start();
    platform::Settings().SetValue("SerialPorts/COM1", m_rig->SlavePath());
    MakeFrame();
    ASSERT_TRUE(m_frame->Line().OpenPort(1));

    // Counts the code 24 commands received so far and checks the bytes of each on every call.
    // After six 0xFF come 0x01 0x46, the code 0x18, which is 24, then 0x00, and last 0x5F, the sum
    // of those four.
    const auto commands24 = [&] {
        int n = 0;
        for (const sim::ReceivedFrame& f : m_rig->Received())
            if (f.device == sim::Device::Probe && f.code == 24) {
                EXPECT_EQ(f.bytes, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x46, 0x18, 0x00, 0x5F}));
                ++n;
            }
        return n;
    };

    // A reply before the dialog was ever shown: nothing changes, nothing crashes.
    m_frame->Line().RequestSteeringFrame();
    ASSERT_TRUE(WaitFor([&] { return commands24() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return m_rig->Sent().size() >= 1; }));
    // Nothing marks the arrival of a reply that changes nothing, so the event loop gets a fixed
    // 200 ms to deal with it.
    QTest::qWait(200);
    EXPECT_EQ(Dialog()->Edit(1202)->text(), QString());

    ASSERT_TRUE(m_frame->Shell().RunCommand(cmd::kRssData));
    CZuRssDlg* dialog = Dialog();
    platform::ManualTimers clock;
    // From here the dialog's timer moves only when the test advances the clock. The pty and the
    // rig keep running in real time, so commands and replies still have to be waited for.
    dialog->Target().UseTimers(&clock);
    QPushButton* button = dialog->TestButton();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), QString::fromUtf8("停止"));
    EXPECT_TRUE(dialog->Testing());

    // Once a second of the dialog's timer; the first reply fills the real-time row.
    auto oneSecond = [&] {
        // Stops one millisecond short of the period, where no command may have come, then crosses
        // it, where exactly one more must. A failed ASSERT leaves only the lambda, hence the
        // HasFatalFailure checks in the test body.
        const int before = commands24();
        clock.Advance(CZuRssDlg::kTestPeriodMs - 1);
        testenv::Pump(std::chrono::milliseconds(20));
        EXPECT_EQ(commands24(), before);
        clock.Advance(1);
        ASSERT_TRUE(WaitFor([&] { return commands24() == before + 1; }));
    };
    oneSecond();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitFor([&] { return dialog->Edit(1207)->text() == QStringLiteral("400"); }));
    EXPECT_EQ(dialog->Edit(1202)->text(), QStringLiteral("12.3"));
    EXPECT_EQ(dialog->Edit(1203)->text(), QStringLiteral("90.0"));
    EXPECT_EQ(dialog->Edit(1204)->text(), QStringLiteral("5.0"));
    EXPECT_EQ(dialog->Edit(1205)->text(), QStringLiteral("10.0"));
    EXPECT_EQ(dialog->Edit(1206)->text(), QStringLiteral("15.0"));
    oneSecond();
    oneSecond();
    ASSERT_FALSE(HasFatalFailure());

    // "停止" stops the commands.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), QString::fromUtf8("数据测试"));
    EXPECT_FALSE(dialog->Testing());
    const int stoppedAt = commands24();
    clock.Advance(5 * CZuRssDlg::kTestPeriodMs);
    testenv::Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(commands24(), stoppedAt);

    // Closing the dialog does not stop them.
    QTest::mouseClick(button, Qt::LeftButton);
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());
    oneSecond();
    oneSecond();
    EXPECT_TRUE(dialog->Testing());
}

}  // namespace
