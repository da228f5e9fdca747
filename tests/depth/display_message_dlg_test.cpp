// The driller's display messages against the simulated display: "发送" puts command 6 on the line
// and logs a new text in "Save/sxmsg.log", the display's reply 6 shows "发送成功！" also after the
// dialog has closed, texts that do not fit are refused, and the display modes go out at once or
// by the dialog's timers.

#include "core/frame/command_table.h"
#include "depth/messages/display_message_dlg.h"
#include "depth/messages/display_message_log.h"
#include "rig_dialog_test.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

using depthtest::Bytes;
using depthtest::Hex;
using testenv::WaitFor;

// Runs the dialog modally against a simulated display and compares what the operator sees with the
// frames received and the bytes in the log. A test hands a lambda to Showing, which acts on the
// open dialog through its widgets, and the code after Showing sees it closed. Boxes must be
// announced to the prompts object before the action that raises them. Frames and boxes accumulate
// through a test, across reopenings, so expected counts are running totals. The log file also
// outlives a closing, and the history list is filled from it on opening.
class MsgSdDlgTest : public depthtest::RigDialogTest {
protected:
    void SetUp() override
    {
        RigDialogTest::SetUp();
        Start();
        // The dialog's command needs the display link: the first test shows RunCommand returning
        // false with only the probe linked.
        frame->Line().SetLinkFlags(RigLine::kDisplayLinked);
    }
    void Showing(const std::function<void(CMsgSdDlg&)>& body) { depthtest::ShowModalThrough<CMsgSdDlg>(*frame, cmd::kDisplayMessage, body); }
    std::vector<sim::ReceivedFrame> Texts() { return Frames(sim::Device::Display, 6); }
    std::vector<sim::ReceivedFrame> Modes() { return Frames(sim::Device::Display, 11); }
    void Send(CMsgSdDlg& d, const QString& text)
    {
        d.MessageEdit()->setText(text);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("button1067")), Qt::LeftButton);
    }
    // A send that the display acknowledges: the rig has the frame and the box has been shown.
    void SendAcknowledged(CMsgSdDlg& d, const QString& text)
    {
        // Counted before the send, so the wait below ends on this send's own box and not on one
        // from an earlier call.
        const std::size_t boxes = prompts->Boxes().size();
        prompts->ExpectBox([](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text, "发送成功！");
            EXPECT_EQ(r.caption, "");
            return platform::BoxResult::Ok;
        });
        Send(d, text);
        // A failed ASSERT here returns only from this helper; the calling test runs on, so callers
        // still check the frame count before they index Texts().
        ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().size() == boxes + 1; }));
    }
    QStringList History(const CMsgSdDlg& d) const
    {
        QStringList out;
        for (int i = 0; i < d.HistoryList()->count(); ++i)
            out << d.HistoryList()->item(i)->text();
        return out;
    }
    // A missing file reads as empty bytes, so comparing with this cannot tell a missing log from
    // an empty one; use Exists where that matters.
    Bytes Log() const { return Exists("Save/sxmsg.log") ? Read("Save/sxmsg.log") : Bytes{}; }
};

TEST_F(MsgSdDlgTest, SendPutsTheTextOnTheLineLogsItOnceAndTheReplyShowsItsBox)
{
    frame->Line().SetLinkFlags(RigLine::kProbeLinked);
    EXPECT_FALSE(frame->Shell().RunCommand(cmd::kDisplayMessage));
    frame->Line().SetLinkFlags(RigLine::kDisplayLinked);

    Showing([&](CMsgSdDlg& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("消息发送"));
        EXPECT_TRUE(d.Radio(CMsgSdDlg::kAutoDisplayRadio)->isChecked());
        SendAcknowledged(d, QString::fromUtf8("钻进"));
        ASSERT_EQ(Texts().size(), 1u);
        // The payload is 7 bytes for 4 GBK bytes of text: 07 00, the text, then a zero. An empty
        // text thus gives 03 00 00.
        EXPECT_EQ(Texts()[0].bytes, Hex("FF FF FF FF FF FF 40 46 06 07 07 00 D7 EA BD F8 00 78"));
        // A log entry is a four-byte count, low byte first, then the GBK bytes without a
        // terminator: 4 + 4 = 8 bytes here.
        EXPECT_EQ(Log(), Hex("04 00 00 00 D7 EA BD F8"));
        EXPECT_EQ(History(d), QStringList({QString::fromUtf8("钻进")}));
        // The edit is emptied only when the text was new and has been logged; the repeat below
        // leaves it filled.
        EXPECT_EQ(d.MessageEdit()->text(), QString());
        EXPECT_EQ(d.Target().TimerInterval(CMsgSdDlg::kDialTimer), 10000);

        // The same text again: sent, not logged, and it stays in the edit.
        SendAcknowledged(d, QString::fromUtf8("钻进"));
        EXPECT_EQ(Texts().size(), 2u);
        EXPECT_EQ(Log(), Hex("04 00 00 00 D7 EA BD F8"));
        EXPECT_EQ(d.MessageEdit()->text(), QString::fromUtf8("钻进"));

        // 51 bytes are refused before anything goes out; 50 go.
        prompts->ExpectBox([](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text, "消息内容超过50字节，未发送！");
            return platform::BoxResult::Ok;
        });
        // The limit counts bytes, and 'A' takes one byte in GBK, so 51 characters are just one
        // over.
        Send(d, QString(51, QChar(u'A')));
        EXPECT_EQ(d.MessageEdit()->text(), QString(51, QChar(u'A')));
        // An absent frame cannot be waited for, so the line is flushed before the count is checked
        // to be unchanged.
        Flush();
        EXPECT_EQ(Texts().size(), 2u);
        EXPECT_EQ(Log().size(), 8u);
        SendAcknowledged(d, QString(50, QChar(u'B')));
        ASSERT_EQ(Texts().size(), 3u);
        // 50 text bytes make a payload of 53, and the 11 bytes around it bring the frame to 64.
        EXPECT_EQ(Texts()[2].bytes.size(), 64u);
        EXPECT_EQ(Log().size(), 8u + 54u);

        // Closed before the display answers: the box still comes.
        prompts->ExpectBox([](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text, "发送成功！");
            return platform::BoxResult::Ok;
        });
        // Plain Send, because SendAcknowledged would wait for the reply while the dialog is still
        // open.
        Send(d, QStringLiteral("C"));
        d.reject();
        EXPECT_FALSE(d.Target().IsTimerActive(CMsgSdDlg::kDialTimer));
    });
    // Five boxes: four acknowledgements and the refusal of the 51 bytes. The refused text put no
    // frame on the line, hence four texts below.
    ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().size() == 5; }));
    EXPECT_EQ(Texts().size(), 4u);
    EXPECT_EQ(frame->Line().Router().Statistics().refused, 0u);

    // Reopening lists the three logged texts in file order.
    Showing([&](CMsgSdDlg& d) {
        EXPECT_EQ(History(d), QStringList({QString::fromUtf8("钻进"), QString(50, QChar(u'B')), QStringLiteral("C")}));
    });
}

TEST_F(MsgSdDlgTest, APrefixOfAHistoryLineIsNotLoggedAndAnEmptyTextIsLoggedOnce)
{
    Showing([&](CMsgSdDlg& d) {
        SendAcknowledged(d, QString());
        EXPECT_EQ(Log(), Hex("00 00 00 00"));
        EXPECT_EQ(History(d), QStringList({QString()}));
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0].payload, Hex("03 00 00"));
    });
    // With the file gone the next opening starts from an empty list, which shows that the history
    // comes from the file and not from the previous showing.
    std::filesystem::remove(m_dir / "Save/sxmsg.log");
    Showing([&](CMsgSdDlg& d) {
        EXPECT_EQ(d.HistoryList()->count(), 0);
        SendAcknowledged(d, QStringLiteral("AB"));
        // "a" counts as already in the history because it begins "AB" when case is ignored. It is
        // sent as typed, but neither logged nor cleared from the edit.
        SendAcknowledged(d, QStringLiteral("a"));
        // The empty text sent in the first showing is still counted.
        EXPECT_EQ(Texts().size(), 3u);
        EXPECT_EQ(Texts()[2].payload, Hex("04 00 61 00"));
        EXPECT_EQ(Log(), Hex("02 00 00 00 41 42"));
        EXPECT_EQ(d.MessageEdit()->text(), QStringLiteral("a"));
    });
}

TEST_F(MsgSdDlgTest, DoubleClickFillsTheEditAndADamagedLogListsItsWholeEntries)
{
    // The second entry claims 0x3E8 = 1000 bytes and only three follow, so one whole entry
    // remains, the 1 passed to the box text below. The box is expected before Showing because
    // opening the dialog raises it.
    Write("Save/sxmsg.log", Hex("04 00 00 00 D7 EA BD F8  E8 03 00 00 41 42 43"));
    prompts->ExpectBox([](const platform::MessageBoxRequest& r) {
        EXPECT_EQ(r.text, depth::DamagedDisplayMessageLogText("Save/sxmsg.log", 1));
        return platform::BoxResult::Ok;
    });
    Showing([&](CMsgSdDlg& d) {
        ASSERT_EQ(History(d), QStringList({QString::fromUtf8("钻进")}));
        const QRect rect = d.HistoryList()->visualItemRect(d.HistoryList()->item(0));
        // A double-click as the window system delivers it: a click, then the second press.
        QTest::mouseClick(d.HistoryList()->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(d.HistoryList()->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_EQ(d.MessageEdit()->text(), QString::fromUtf8("钻进"));
        Flush();
        EXPECT_TRUE(Texts().empty());
        EXPECT_TRUE(Modes().empty());  // opening sends nothing either

        // "清空记录" empties the list and deletes the file; without the file the framework's box.
        QPushButton* clear = d.findChild<QPushButton*>(QStringLiteral("button1068"));
        QTest::mouseClick(clear, Qt::LeftButton);
        EXPECT_EQ(d.HistoryList()->count(), 0);
        EXPECT_FALSE(Exists("Save/sxmsg.log"));
        // Puts a line in the list that no file backs, to show that clearing empties the list even
        // when there is no file to delete.
        d.HistoryList()->addItem(QStringLiteral("x"));
        prompts->ExpectBox([](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text, "没有找到 Save/sxmsg.log。");
            return platform::BoxResult::Ok;
        });
        QTest::mouseClick(clear, Qt::LeftButton);
        EXPECT_EQ(d.HistoryList()->count(), 0);

        // A log that cannot be written: the text has gone, the list and the edit stay.
        std::filesystem::remove_all(m_dir / "Save");
        prompts->ExpectBox([](const platform::MessageBoxRequest& r) {
            EXPECT_NE(r.text.find("Save/sxmsg.log"), std::string::npos) << r.text;
            return platform::BoxResult::Ok;
        });
        prompts->ExpectBox(platform::BoxResult::Ok);  // the display's acknowledgement
        // Two boxes follow, one for the failed log and one for the reply, so SendAcknowledged,
        // which counts on exactly one, does not fit.
        Send(d, QStringLiteral("D"));
        EXPECT_EQ(d.HistoryList()->count(), 0);
        EXPECT_EQ(d.MessageEdit()->text(), QStringLiteral("D"));
        ASSERT_TRUE(WaitFor([&] { return prompts->PendingAnswers() == 0; }));
    });
}

TEST_F(MsgSdDlgTest, ADamagedLogIsNamedAndANewTextGoesWhereTheHistoryReachesIt)
{
    struct Case {
        const char* name;
        Bytes log;
        QStringList listed;
    };
    // In the first case the leading four bytes read as a count of over a billion, so nothing is
    // whole. In the second "A" is whole and the next entry claims 5 bytes but has 2.
    const Case cases[] = {
        {"damaged from the start", Hex("4E 4F 54 41 4D 53 47 FF FF FF FF"), {}},
        {"torn last entry", Hex("01 00 00 00 41  05 00 00 00 42 43"), {QStringLiteral("A")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("Save/sxmsg.log", c.log);
        prompts->ExpectBox([&](const platform::MessageBoxRequest& r) {
            EXPECT_NE(r.text.find("Save/sxmsg.log"), std::string::npos) << r.text;
            EXPECT_NE(r.text.find("已损坏"), std::string::npos) << r.text;
            return platform::BoxResult::Ok;
        });
        Showing([&](CMsgSdDlg& d) {
            EXPECT_EQ(History(d), c.listed);
            SendAcknowledged(d, QStringLiteral("Z"));
        });
        // Reopened: the new text is listed after the whole entries, and no box comes.
        Showing([&](CMsgSdDlg& d) { EXPECT_EQ(History(d), c.listed + QStringList({QStringLiteral("Z")})); });
        // The listed entries have one character, 4 + 1 = 5 bytes each, so this keeps 0 or 5 bytes.
        // The new entry must replace the damaged tail: reading stops at the damage, and an entry
        // behind it would not be listed.
        Bytes expected(c.log.begin(), c.log.begin() + 5 * c.listed.size());
        const Bytes entry = Hex("01 00 00 00 5A");
        expected.insert(expected.end(), entry.begin(), entry.end());
        EXPECT_EQ(Log(), expected);
    }
}

TEST_F(MsgSdDlgTest, DisplayModesGoOutAtOnceOrByTheTimers)
{
    const Bytes dial = Hex("FF FF FF FF FF FF 40 46 0B 01 01 0D");
    const Bytes message = Hex("FF FF FF FF FF FF 40 46 0B 01 02 0E");
    // The dialog is a child of the frame that exists before it is shown and outlives its closing,
    // so this pointer can still be used for the timer checks after Showing.
    CMsgSdDlg* dialog = frame->findChild<CMsgSdDlg*>();
    Showing([&](CMsgSdDlg& d) {
        EXPECT_FALSE(d.Target().IsTimerActive(CMsgSdDlg::kDialTimer));
        EXPECT_FALSE(d.Target().IsTimerActive(CMsgSdDlg::kMessageTimer));
        SendAcknowledged(d, QStringLiteral("OK"));
        EXPECT_EQ(d.Target().TimerInterval(CMsgSdDlg::kDialTimer), 10000);
        // The handler is called directly instead of waiting ten seconds; two calls must give two
        // frames, as a tick sends the mode again even if it has not changed.
        d.OnTimer(CMsgSdDlg::kDialTimer);
        d.OnTimer(CMsgSdDlg::kDialTimer);
        ASSERT_TRUE(WaitFor([&] { return Modes().size() == 2; }));
        EXPECT_EQ(Modes()[0].bytes, dial);
        EXPECT_EQ(Modes()[1].bytes, dial);

        QTest::mouseClick(d.Radio(CMsgSdDlg::kShowMessageRadio), Qt::LeftButton);
        EXPECT_EQ(d.ModeChoice(), 0);
        ASSERT_TRUE(WaitFor([&] { return Modes().size() == 3; }));
        EXPECT_EQ(Modes()[2].bytes, message);
        EXPECT_EQ(d.Target().TimerInterval(CMsgSdDlg::kMessageTimer), 3000);
        EXPECT_TRUE(d.Target().IsTimerActive(CMsgSdDlg::kDialTimer));  // left running
        d.OnTimer(CMsgSdDlg::kMessageTimer);
        ASSERT_TRUE(WaitFor([&] { return Modes().size() == 4; }));
        EXPECT_EQ(Modes()[3].bytes, message);

        // Choosing the dial sends its mode at once and stops the message timer, which would
        // otherwise switch the display back within three seconds.
        QTest::mouseClick(d.Radio(CMsgSdDlg::kShowDialRadio), Qt::LeftButton);
        EXPECT_EQ(d.ModeChoice(), 1);
        ASSERT_TRUE(WaitFor([&] { return Modes().size() == 5; }));
        EXPECT_EQ(Modes()[4].bytes, dial);
        EXPECT_FALSE(d.Target().IsTimerActive(CMsgSdDlg::kMessageTimer));

        // Starts the message timer again, so that closing with Escape has a running timer to stop,
        // and leaves a choice other than the default to be remembered.
        QTest::mouseClick(d.Radio(CMsgSdDlg::kShowMessageRadio), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return Modes().size() == 6; }));
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_FALSE(dialog->Target().IsTimerActive(CMsgSdDlg::kDialTimer));
    EXPECT_FALSE(dialog->Target().IsTimerActive(CMsgSdDlg::kMessageTimer));

    // The choice is remembered; reopening starts no timer and sends nothing.
    Showing([&](CMsgSdDlg& d) {
        EXPECT_TRUE(d.Radio(CMsgSdDlg::kShowMessageRadio)->isChecked());
        EXPECT_FALSE(d.Target().IsTimerActive(CMsgSdDlg::kMessageTimer));
        Flush();
        // Still the six frames from the first showing: the restored radio button is only checked,
        // without the sending and timer start that a click brings.
        EXPECT_EQ(Modes().size(), 6u);
    });
}

}  // namespace
