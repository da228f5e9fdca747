// The port dialog on its own: the number it shows and takes, and what it refuses.

#include "core/windows/port_sel_dlg.h"

#include "core/devices/device_frame.h"
#include "core/devices/device_payloads.h"
#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/telemetry/pressure_pipeline.h"
#include "platform/settings.h"
#include "pty_pair.h"
#include "qt_wait.h"
#include "scripted_prompts.h"

#include <QAction>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <pty.h>
#include <unistd.h>

namespace {

// Drives the dialog through key and mouse events, as a user would, so that input filtering and
// button wiring are tested along with the stored number.
class PortSelDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Initialising also brings the dialog up; the wait that follows is needed before focus and
        // key events can be relied on.
        m_dlg.OnInitDialog();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dlg));
        // Found by object name, so renaming the field in the dialog breaks the tests here and not
        // at compile time.
        m_edit = m_dlg.findChild<QLineEdit*>(QStringLiteral("editPort"));
        ASSERT_NE(m_edit, nullptr);
    }

    // Replaces the content by selecting all, deleting and typing. The explicit delete matters for
    // an empty string, which types nothing and must still leave the field empty.
    void Type(const QString& keys)
    {
        m_edit->setFocus();
        QTest::keyClick(m_edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_edit, Qt::Key_Delete);
        QTest::keyClicks(m_edit, keys);
    }
    // The assertion leaves only this helper when the button is missing; the calling test carries
    // on and fails at its own checks.
    void Press(const char* name)
    {
        auto* button = m_dlg.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    CPortSelDlg m_dlg;
    // Belongs to the dialog and is only borrowed here.
    QLineEdit* m_edit = nullptr;
    testenv::ScopedScriptedPrompts m_prompts;
};

TEST_F(PortSelDlgTest, ShowsPortOneSelectedInAFocusedField)
{
    EXPECT_EQ(m_dlg.windowTitle(), QString::fromUtf8("通信端口选择"));
    EXPECT_TRUE(m_dlg.isModal());
    EXPECT_EQ(m_edit->text(), "1");
    // With the whole number selected, the first key typed replaces it.
    EXPECT_EQ(m_edit->selectedText(), "1");
    EXPECT_TRUE(m_edit->hasFocus());
    bool labelled = false;
    for (QLabel* label : m_dlg.findChildren<QLabel*>())
        labelled = labelled || label->text() == QString::fromUtf8("请选择通信端口");
    EXPECT_TRUE(labelled);
    EXPECT_EQ(m_dlg.findChild<QPushButton*>("buttonOk")->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(m_dlg.findChild<QPushButton*>("buttonCancel")->text(), QString::fromUtf8("取消"));
}

TEST_F(PortSelDlgTest, TakesDigitsOnly)
{
    // The letter, the minus sign and the space are dropped one by one while the digits around them
    // stay, so "1x2-3 " becomes "123".
    Type("1x2-3 ");
    EXPECT_EQ(m_edit->text(), "123");
    Press("buttonOk");
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_dlg.PortNumber(), 123);
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(PortSelDlgTest, AnEmptyFieldIsRefusedAndTheDialogStaysOpen)
{
    Type("");
    // The answer has to be scripted before the click, because the message box opens and is
    // answered while the click is being handled.
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Press("buttonOk");
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "请输入一个整数。");
    EXPECT_TRUE(m_dlg.isVisible());
    // The refused input has not touched the stored number, which is still the initial 1.
    EXPECT_EQ(m_dlg.PortNumber(), 1);

    // A number too large for a port number is refused the same way.
    Type("99999999999");
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Press("buttonOk");
    EXPECT_EQ(m_prompts->Boxes().size(), 2u);
    EXPECT_TRUE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.PortNumber(), 1);
}

TEST_F(PortSelDlgTest, CancelKeepsTheNumber)
{
    // The typed 7 reaches the field but is not taken over, since only OK stores it.
    Type("7");
    Press("buttonCancel");
    EXPECT_EQ(m_dlg.result(), QDialog::Rejected);
    EXPECT_EQ(m_dlg.PortNumber(), 1);
}

// "通信端口": the frame's port command with the dialog.
class CommPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two pseudo-terminals stand in for COM1 and COM2. The settings map each port number to a
        // device path, so the slave's name is stored under the matching key.
        for (int i = 0; i < 2; ++i) {
            char name[256] = {};
            ASSERT_EQ(::openpty(&m_master[i], &m_slave[i], name, nullptr, nullptr), 0);
            platform::Settings().SetValue("SerialPorts/COM" + std::to_string(i + 1), name);
        }
        // A path that cannot be opened, for the failure case.
        platform::Settings().SetValue("SerialPorts/COM3", "/nonexistent/ttyS2");
        // Each test in this fixture starts with port 1 open.
        ASSERT_TRUE(m_frame.Line().OpenPort(1));
    }
    void TearDown() override
    {
        // The port is closed before the terminals, since closing a master first would look to the
        // port like a lost line.
        m_frame.Line().Port().Close();
        for (int i = 0; i < 2; ++i) {
            ::close(m_master[i]);
            ::close(m_slave[i]);
        }
        // Without this, later tests would find paths of terminals that no longer exist.
        for (const char* key : {"SerialPorts/COM1", "SerialPorts/COM2", "SerialPorts/COM3"})
            platform::Settings().Remove(key);
    }

    // Runs the command; `act` plays the user while the dialog is open.
    void RunCommand(const std::function<void(CPortSelDlg&)>& act)
    {
        bool acted = false;
        // The timer has to be queued before the command runs, because OnCommPort returns only once
        // the dialog is done. It fires inside the dialog's event loop, and the locals captured by
        // reference are still alive then.
        QTimer::singleShot(0, &m_frame, [&] {
            CPortSelDlg& dlg = m_frame.Line().PortDialog();
            if (!QTest::qWaitForWindowExposed(&dlg))
                ADD_FAILURE() << "port dialog not shown";
            act(dlg);
            acted = true;
        });
        m_frame.Line().OnCommPort();
        // Catches a command that returned without ever running the dialog, in which case the
        // checks inside `act` would have been skipped silently.
        EXPECT_TRUE(acted);
        EXPECT_FALSE(m_frame.Line().PortDialog().isVisible());
    }
    // Sets the text directly instead of typing it, then clicks the given button; how keys are
    // filtered is covered by PortSelDlgTest.
    static void Choose(CPortSelDlg& dlg, const QString& number, const char* button = "buttonOk")
    {
        auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("editPort"));
        edit->setText(number);
        QTest::mouseClick(dlg.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }

    // The value -1 marks an end that is not open, so TearDown can run after a SetUp that stopped
    // half way: closing -1 just fails.
    int m_master[2] = {-1, -1};
    int m_slave[2] = {-1, -1};
    CMainFrame m_frame;
    testenv::ScopedScriptedPrompts m_prompts;
};

TEST_F(CommPortTest, TheOpenNumberChangesNothing)
{
    // Choosing the number that is already open gives no message, not even the one for a switch.
    RunCommand([](CPortSelDlg& dlg) { Choose(dlg, "1"); });
    EXPECT_EQ(m_frame.Line().Port().GetPortNumber(), 1);
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(CommPortTest, AnotherPortIsOpenedAndTold)
{
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    RunCommand([](CPortSelDlg& dlg) { Choose(dlg, "2"); });
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "串口已切换为2");
    EXPECT_EQ(m_prompts->Boxes()[0].request.caption, platform::ProgramName());
    EXPECT_EQ(m_frame.Line().Port().GetPortNumber(), 2);
}

TEST_F(CommPortTest, AMissingDeviceLeavesThePortClosedAndTheDialogKeepsTheNumber)
{
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    RunCommand([](CPortSelDlg& dlg) { Choose(dlg, "3"); });
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "串口打开失败");
    // Port 1 was open before, so a failed switch does not fall back to it: the number 0 means that
    // nothing is open.
    EXPECT_EQ(m_frame.Line().Port().GetPortNumber(), 0);
    EXPECT_EQ(m_frame.Line().PortDialog().PortNumber(), 3);

    // With no port open, choosing a good one opens it.
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    RunCommand([](CPortSelDlg& dlg) { Choose(dlg, "1"); });
    EXPECT_EQ(m_frame.Line().Port().GetPortNumber(), 1);
}

TEST_F(CommPortTest, AnEmptyFieldIsRefusedAndCancelChangesNothing)
{
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    RunCommand([](CPortSelDlg& dlg) {
        // The first OK is refused and leaves the dialog open, so the same run can go on to cancel
        // with a valid number in the field.
        Choose(dlg, "");
        EXPECT_TRUE(dlg.isVisible());
        Choose(dlg, "2", "buttonCancel");
    });
    // Only the refusal produced a box; cancelling produces none.
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "请输入一个整数。");
    EXPECT_EQ(m_frame.Line().Port().GetPortNumber(), 1);
    EXPECT_EQ(m_frame.Line().PortDialog().PortNumber(), 1);
}

TEST_F(CommPortTest, AVanishedLineShowsNotLinkedAndTheDialogOpensTheNextOne)
{
    // Linked and in the real-time test, with frames waiting for a rig that stopped reading.
    RigLine& line = m_frame.Line();
    line.SetLinkFlags(RigLine::kProbeLinked | RigLine::kDisplayLinked | RigLine::kBoxLinked);
    line.SetRunMode(runmode::kRealtimeTest);
    line.StartRealtimePoll();
    m_frame.Shell().UpdateCommandStates();
    ASSERT_TRUE(m_frame.Shell().PaneText(pane::kLink).contains(QString::fromUtf8("已连接")));
    ASSERT_TRUE(m_frame.Shell().Action(cmd::kRealtimeTest)->isChecked());
    // Nobody reads the master end, so the terminal's buffer fills up and later records stay in the
    // port's queue. The assertion below makes sure that this state was reached.
    for (int i = 0; i < 3000; ++i)
        line.SendDisplayValue(1, static_cast<float>(i));
    ASSERT_GT(line.Port().WriteStats().queuedRecords, 0u);

    // The rig's end of the line goes away.
    ::close(m_master[0]);
    // Keeps TearDown from closing the descriptor again, when its number may already belong to
    // something else.
    m_master[0] = -1;
    // The loss is noticed while events are processed, not at the moment of the close, so the test
    // has to wait for the port number to fall to 0.
    ASSERT_TRUE(testenv::WaitFor([&] { return line.PortNumber() == 0; }, 10000));
    // From here on, everything set up above must have been undone by the loss alone: link flags,
    // run mode, poll timer, pane text and command states.
    EXPECT_EQ(line.LinkFlags(), 0);
    EXPECT_EQ(line.RunMode(), runmode::kIdle);
    EXPECT_FALSE(m_frame.Target().IsTimerActive(RigLine::kRealtimeTimer));
    EXPECT_FALSE(m_frame.Shell().PaneText(pane::kLink).contains(QString::fromUtf8("已连接")));
    QAction* realtime = m_frame.Shell().Action(cmd::kRealtimeTest);
    EXPECT_FALSE(realtime->isEnabled());
    EXPECT_FALSE(realtime->isChecked());
    EXPECT_EQ(realtime->text(), QString::fromUtf8("实时数据测试"));
    EXPECT_FALSE(m_frame.Shell().Action(cmd::kPulseAcquisition)->isEnabled());
    EXPECT_FALSE(m_frame.Shell().Action(cmd::kConnect)->isChecked());
    // The waiting records are given up and counted as failed, so none of them can reach the next
    // rig.
    const auto stats = line.Port().WriteStats();
    EXPECT_TRUE(stats.lineFailed);
    EXPECT_EQ(stats.queuedRecords, 0u);
    EXPECT_GT(stats.failedRecords, 0u);

    // The next rig on another device, opened again under the same number from the dialog.
    testenv::PtyPair next;
    ASSERT_TRUE(next.ok());
    // The number stays 1 while the device behind it changes. Choosing 1 still opens it, because
    // the lost line left the port at 0 and the number no longer counts as the open one.
    platform::Settings().SetValue("SerialPorts/COM1", next.SlavePath());
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    RunCommand([](CPortSelDlg& dlg) { Choose(dlg, "1"); });
    // This one box is the message for the switch, so losing the line raised none itself.
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "串口已切换为1");
    ASSERT_EQ(line.PortNumber(), 1);
    const CommandFrame poll = BuildProbeCommand(probecmd::kPollRealtime, {});
    const std::vector<uint8_t> expected(poll.Bytes().begin(), poll.Bytes().end());
    // The first bytes to arrive on the new device must be exactly this poll, which shows both that
    // the line works and that nothing queued for the old one is sent ahead of it.
    line.PollRealtimeData();
    EXPECT_EQ(next.ReadUntil(expected.size(), testenv::EventLoopIdle(5000)), expected);
}

}  // namespace
