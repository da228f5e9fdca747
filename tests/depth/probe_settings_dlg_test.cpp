// The directional probe's storage settings, clock and information dialogs against the simulated
// probe: the exact frames their buttons and openings send, what the answers show, the timers on
// a manual clock, and answers while a dialog is closed.

#include "core/devices/device_frame.h"
#include "core/frame/command_table.h"
#include "depth/directional_probe/infor_dlg.h"
#include "depth/directional_probe/log_set_dlg.h"
#include "depth/directional_probe/rtc_set_dlg.h"
#include "platform/message_target.h"
#include "platform/settings.h"
#include "rig_dialog_test.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using depthtest::Hex;
using testenv::WaitFor;

// Common ground for the three dialog fixtures. Clicks go through the real buttons, Probe lists
// what the simulated probe received under one command code, and Refused exposes the router's
// running total, so tests compare it with an earlier reading.
class ProbeDialogTest : public depthtest::RigDialogTest {
protected:
    void SetUp() override
    {
        RigDialogTest::SetUp();
        Start();
    }
    void TearDown() override
    {
        // The storage test changes this word. Removing it keeps the change from reaching later
        // tests, whose expected frames carry D8 07 in its place.
        platform::Settings().Remove(platform::kProbeMemoryClearWord);
        RigDialogTest::TearDown();
    }
    std::vector<sim::ReceivedFrame> Probe(uint8_t code) { return Frames(sim::Device::Probe, code); }
    void Click(QWidget* d, int id)
    {
        // Buttons are found by object name, "button" followed by the control id. A missing one
        // ends only this helper, because ASSERT_NE returns from the function it stands in; the
        // calling test goes on.
        auto* button = d->findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    std::size_t Refused() const { return frame->Line().Router().Statistics().refused; }
    // A long reply 4 or 5: 00, then the 32 storage bytes with the delay and interval.
    static std::vector<uint8_t> StorageReply(uint16_t delay, uint16_t interval)
    {
        std::vector<uint8_t> p(33, 0);
        // Both values go low byte first. The leading 00 shifts the storage bytes by one, so the
        // delay at offset 16 of the written payload is at 17 here, and the interval at 22 is at
        // 23. A written frame repeats each value three times; this reply fills only the first
        // copy.
        p[17] = static_cast<uint8_t>(delay);
        p[18] = static_cast<uint8_t>(delay >> 8);
        p[23] = static_cast<uint8_t>(interval);
        p[24] = static_cast<uint8_t>(interval >> 8);
        return p;
    }
};

// ---- "探管存储设置"

class ProbeStorageTest : public ProbeDialogTest {
protected:
    void SetUp() override
    {
        ProbeDialogTest::SetUp();
        // The frame hands out the same dialog for every opening in a test, so values it takes
        // while closed are still there at the next showing.
        dialog = ProbeStorageDialog(*frame);
        ASSERT_NE(dialog, nullptr);
    }
    // Opens the dialog modally and runs the body while it is up. Code after Showing therefore sees
    // the dialog closed.
    void Showing(const std::function<void(CLogSetDlg&)>& body)
    {
        EXPECT_TRUE(testenv::PlayModal<CLogSetDlg>([&] { dialog->ShowModal(); }, body, dialog));
    }
    void Enter(const char* delay, const char* interval)
    {
        dialog->DelayEdit()->setText(QString::fromUtf8(delay));
        dialog->IntervalEdit()->setText(QString::fromUtf8(interval));
    }
    CLogSetDlg* dialog = nullptr;
};

TEST_F(ProbeStorageTest, WriteSendsTheStorageFrameOnlyForSixteenBitWholeNumbers)
{
    Showing([&](CLogSetDlg& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("探管存储设置"));
        EXPECT_EQ(d.DelayEdit()->text(), QStringLiteral("0"));
        EXPECT_EQ(d.IntervalEdit()->text(), QStringLiteral("0"));

        Enter("10", "30");
        // The answer to a box is queued before the click that leads to it, since the box opens as
        // soon as the probe's reply arrives.
        prompts->ExpectBox(platform::BoxResult::Ok);  // the probe's "设置成功！"
        Click(&d, CLogSetDlg::kWriteButton);
        Flush();
        ASSERT_EQ(Probe(5).size(), 1u);
        // After six FF bytes and 01 46 come command 05, length 20 hex (32), the payload and a
        // check byte. Within the payload the delay 10 appears three times as 0A 00 and the
        // interval 30 three times as 1E 00, followed by the clear word D8 07.
        EXPECT_EQ(Probe(5)[0].bytes, Hex("FF FF FF FF FF FF 01 46 05 20 4A 24 4A 24 4A 24 8A 02 8A 02 8A 02 FF FF "
                                         "FF FF 0A 00 0A 00 0A 00 1E 00 1E 00 1E 00 D8 07 00 81 CE"));
        EXPECT_EQ(d.StorageSettings().delay, 10);
        EXPECT_EQ(d.StorageSettings().interval, 30);
        ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().size() == 1; }));
        EXPECT_EQ(prompts->Boxes()[0].request.text, "设置成功！");

        // A refused entry in either edit: one box, nothing sent, the values as they were.
        const std::pair<const char*, const char*> refused[] = {
            {"abc", "30"}, {"70000", "30"}, {"-1", "30"}, {"10", "65536"}, {"10", ""}, {"1.5", "30"}};
        // 65536 is the first value that no longer fits in sixteen bits. The refusal box is opened
        // by the dialog itself, so it can be checked right after the click, without waiting for
        // the probe.
        for (const auto& [delay, interval] : refused) {
            SCOPED_TRACE(std::string(delay) + " / " + interval);
            Enter(delay, interval);
            prompts->ExpectBox(platform::BoxResult::Ok);
            Click(&d, CLogSetDlg::kWriteButton);
            EXPECT_EQ(prompts->Boxes().back().request.text, "请输入一个在 0 和 65535 之间的整数。");
            EXPECT_EQ(d.StorageSettings().delay, 10);
            EXPECT_EQ(d.StorageSettings().interval, 30);
        }
        Flush();
        EXPECT_EQ(Probe(5).size(), 1u);

        // The probe's reply 5 with a payload shows the values again.
        Enter("99", "99");
        prompts->ExpectBox(platform::BoxResult::Ok);
        // The payload carries 1 and 2, yet the edits must return from 99 to 10 and 30: a written
        // reply restores the dialog's own values and does not take those in the answer.
        Reply(DeviceKind::Probe, probereply::kStorageWritten, StorageReply(1, 2));
        EXPECT_EQ(d.DelayEdit()->text(), QStringLiteral("10"));
        EXPECT_EQ(d.IntervalEdit()->text(), QStringLiteral("30"));
        ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().back().request.text == "设置成功！"; }));

        // The clear word of the setting goes into both the storage frame and the clear command.
        platform::Settings().SetValue(platform::kProbeMemoryClearWord, "34 12");
        // Both ends of the permitted range are accepted.
        Enter("65535", "0");
        prompts->ExpectBox(platform::BoxResult::Ok);
        Click(&d, CLogSetDlg::kWriteButton);
        const std::size_t boxes = prompts->Boxes().size();
        // The write's box has to be answered before Yes is queued, so that Ok goes to the write
        // and Yes to the clear question.
        ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().size() == boxes + 1; }));
        prompts->ExpectBox(platform::BoxResult::Yes);
        Click(&d, CLogSetDlg::kClearButton);
        Flush();
        ASSERT_EQ(Probe(5).size(), 2u);
        const std::vector<uint8_t> frame5 = Probe(5)[1].bytes;
        ASSERT_EQ(frame5.size(), 43u);
        // Byte 26 is ten bytes of header plus payload offset 16. From there come 65535 three
        // times, 0 three times, the clear word in the order it was typed, and 00 81.
        EXPECT_EQ(std::vector<uint8_t>(frame5.begin() + 26, frame5.begin() + 42),
                  Hex("FF FF FF FF FF FF 00 00 00 00 00 00 34 12 00 81"));
        // The check byte is the XOR of everything from 01 up to the last payload byte, leaving out
        // the six FF bytes in front.
        uint8_t check = 0;
        for (std::size_t i = 6; i < 42; ++i)
            check ^= frame5[i];
        EXPECT_EQ(frame5[42], check);
        ASSERT_EQ(Probe(2).size(), 1u);
        // The same two bytes follow an FF in the clear command, so one setting governs both
        // frames.
        EXPECT_EQ(Probe(2)[0].payload, Hex("FF 34 12"));

        // An unusable word sends nothing.
        platform::Settings().SetValue(platform::kProbeMemoryClearWord, "34");
        Click(&d, CLogSetDlg::kWriteButton);
        Flush();
        EXPECT_EQ(Probe(5).size(), 2u);
    });
}

TEST_F(ProbeStorageTest, ClearAsksAndSendsOnlyOnYes)
{
    Showing([&](CLogSetDlg& d) {
        prompts->ExpectBox(platform::BoxResult::No);
        Click(&d, CLogSetDlg::kClearButton);
        const platform::MessageBoxRequest& question = prompts->Boxes().back().request;
        EXPECT_EQ(question.text, "将会清空探管中所有的数据记录，是否继续？");
        EXPECT_EQ(question.caption, "警告！");
        EXPECT_EQ(question.buttons, platform::BoxButtons::YesNo);
        EXPECT_EQ(question.icon, platform::BoxIcon::Warning);
        Flush();
        EXPECT_TRUE(Probe(2).empty());

        // Two boxes follow this click, answered in queue order: the question gets Yes, and the
        // message raised by the probe's reply gets Ok.
        prompts->ExpectBox(platform::BoxResult::Yes);
        prompts->ExpectBox(platform::BoxResult::Ok);  // "数据已清空！"
        Click(&d, CLogSetDlg::kClearButton);
        Flush();
        ASSERT_EQ(Probe(2).size(), 1u);
        // With no word set, the clear command carries D8 07, as the storage frame does.
        EXPECT_EQ(Probe(2)[0].bytes, Hex("FF FF FF FF FF FF 01 46 02 03 FF D8 07 66"));
        ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().back().request.text == "数据已清空！"; }));
    });
}

TEST_F(ProbeStorageTest, ReadFillsTheEditsAndAnAnswerWhileClosedShowsAtTheNextOpening)
{
    Showing([&](CLogSetDlg& d) {
        // The edits open with "0", which is also the simulator's delay. Blanking them first makes
        // sure that the "0" seen later came from the answer.
        Enter("", "");
        Click(&d, CLogSetDlg::kReadButton);
        Flush();
        ASSERT_EQ(Probe(4).size(), 1u);
        EXPECT_EQ(Probe(4)[0].bytes, Hex("FF FF FF FF FF FF 01 46 04 00 43"));
        // The sim's own settings: delay 0, interval 10.
        ASSERT_TRUE(WaitFor([&] { return d.DelayEdit()->text() == "0" && d.IntervalEdit()->text() == "10"; }));
        EXPECT_EQ(d.StorageSettings().interval, 10);
        // The 4-byte form is the gamma storage dialog's.
        Reply(DeviceKind::Probe, probereply::kStorageSettings, Hex("03 00 04 00"));
        // The short form names an interval of 4, so an edit still at 10 shows that this dialog
        // left it alone.
        EXPECT_EQ(d.IntervalEdit()->text(), QStringLiteral("10"));
    });

    // Closed: the long answer is taken into the values, the edits wait for the next opening.
    const std::size_t refused = Refused();
    Reply(DeviceKind::Probe, probereply::kStorageSettings, StorageReply(15, 60));
    // An unchanged count means that the closed dialog still accepts this answer. The clock and
    // information dialogs below refuse theirs when closed.
    EXPECT_EQ(Refused(), refused);
    EXPECT_EQ(dialog->StorageSettings().delay, 15);
    EXPECT_EQ(dialog->StorageSettings().interval, 60);
    EXPECT_EQ(dialog->IntervalEdit()->text(), QStringLiteral("10"));
    Showing([&](CLogSetDlg& d) {
        EXPECT_EQ(d.DelayEdit()->text(), QStringLiteral("15"));
        EXPECT_EQ(d.IntervalEdit()->text(), QStringLiteral("60"));
    });
}

// ---- "探管时钟校准"

class ProbeClockTest : public ProbeDialogTest {
protected:
    void SetUp() override
    {
        ProbeDialogTest::SetUp();
        // Two separate times are under test control: now is the date and time the line reports,
        // while clock decides when the dialog's timers fire.
        frame->Line().SetClock([this] { return now; });
        dialog = frame->findChild<CRtcSetDlg*>();
        ASSERT_NE(dialog, nullptr);
        dialog->Target().UseTimers(&clock);
        // The clock command runs only while the probe is linked, and Showing opens the dialog
        // through that command.
        frame->Line().SetLinkFlags(RigLine::kProbeLinked);
    }
    void Showing(const std::function<void(CRtcSetDlg&)>& body)
    {
        depthtest::ShowModalThrough<CRtcSetDlg>(*frame, cmd::kProbeClock, body);
    }
    QString Text(int id) const { return dialog->Edit(id)->text(); }

    platform::DateTimeFields now{2024, 5, 6, 8, 9, 10};
    platform::ManualTimers clock;
    CRtcSetDlg* dialog = nullptr;
};

TEST_F(ProbeClockTest, ShowsThePcClockSetsTheProbeClockAndReadsItOnceASecond)
{
    // With the link flag cleared the command must report failure. The flag is put back at once,
    // because the showing that follows needs it.
    frame->Line().SetLinkFlags(0);
    EXPECT_FALSE(frame->Shell().RunCommand(cmd::kProbeClock));
    frame->Line().SetLinkFlags(RigLine::kProbeLinked);

    Showing([&](CRtcSetDlg& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("探管时钟校准"));
        EXPECT_EQ(Text(CRtcSetDlg::kPcClockEdit), QStringLiteral("2024/05/06 -- 08:09:10"));
        EXPECT_EQ(Text(CRtcSetDlg::kProbeClockEdit), QString());
        EXPECT_TRUE(d.Edit(CRtcSetDlg::kPcClockEdit)->isReadOnly());
        now = {2024, 6, 30, 12, 34, 56};
        // Changing now is not enough; the edit is refreshed by the one-second timer, so that has
        // to be advanced as well.
        clock.Advance(1000);
        EXPECT_EQ(Text(CRtcSetDlg::kPcClockEdit), QStringLiteral("2024/06/30 -- 12:34:56"));

        Click(&d, CRtcSetDlg::kSetClockButton);
        Flush();
        ASSERT_EQ(Probe(14).size(), 1u);
        // The year goes twice: as a binary word, low byte first (E8 07 is 2024), and as the two
        // digits 24. Month, day and time follow with their decimal digits written as hex, so 56
        // seconds is the byte 56.
        EXPECT_EQ(Probe(14)[0].bytes, Hex("FF FF FF FF FF FF 01 46 0E 09 06 E8 07 24 06 30 12 34 56 CB"));
        // The sim's clock, set from it, answers.
        ASSERT_TRUE(WaitFor([&] { return Text(CRtcSetDlg::kProbeClockEdit) == "2024/06/30 -- 12:34:56"; }));

        // Pressed twice: one timer, one read a second (the answers here are the test's own).
        rig->With([](sim::RigSim& s) { s.SetSilent(sim::Device::Probe, true); });
        // A second press must not add a second timer. If it did, the first full second would bring
        // two reads rather than one.
        Click(&d, CRtcSetDlg::kReadClockButton);
        Click(&d, CRtcSetDlg::kReadClockButton);
        // One millisecond short of the period nothing may be sent, so pressing the button does not
        // itself send a read.
        clock.Advance(999);
        Flush();
        EXPECT_TRUE(Probe(33).empty());
        clock.Advance(1);
        Flush();
        EXPECT_EQ(Probe(33).size(), 1u);
        clock.Advance(1000);
        Flush();
        ASSERT_EQ(Probe(33).size(), 2u);
        EXPECT_EQ(Probe(33)[1].bytes, Hex("FF FF FF FF FF FF 01 46 21 01 00 67"));

        // Replies have a 00 between the year word and the two-digit year, which the set command's
        // payload lacks.
        Reply(DeviceKind::Probe, probereply::kClockRead, Hex("06 E8 07 00 24 06 30 12 34 56"));
        EXPECT_EQ(Text(CRtcSetDlg::kProbeClockEdit), QStringLiteral("2024/06/30 -- 12:34:56"));
        // A different date is used because the edit already shows the previous one; only a new
        // text proves that reply 14 is displayed too.
        Reply(DeviceKind::Probe, probereply::kClockSet, Hex("06 E9 07 00 25 01 02 03 04 05"));
        EXPECT_EQ(Text(CRtcSetDlg::kProbeClockEdit), QStringLiteral("2025/01/02 -- 03:04:05"));
        // The 6-byte form is the gamma settings dialog's.
        Reply(DeviceKind::Probe, probereply::kClockRead, Hex("24 07 01 08 09 10"));
        EXPECT_EQ(Text(CRtcSetDlg::kProbeClockEdit), QStringLiteral("2025/01/02 -- 03:04:05"));
        // Closing has to stop both timers, or the hidden dialog would go on asking the probe for
        // its clock every second.
        d.reject();
        EXPECT_FALSE(d.Target().IsTimerActive(CRtcSetDlg::kPcClockTimer));
        EXPECT_FALSE(d.Target().IsTimerActive(CRtcSetDlg::kProbeClockTimer));
    });

    // Closed: nothing changes and the answers are refused.
    const std::size_t refused = Refused();
    Reply(DeviceKind::Probe, probereply::kClockRead, Hex("06 E8 07 00 24 07 01 00 00 00"));
    // While closed, the dialog does not take clock answers, so the router counts this one as
    // refused.
    EXPECT_EQ(Refused(), refused + 1);
    EXPECT_EQ(Text(CRtcSetDlg::kProbeClockEdit), QStringLiteral("2025/01/02 -- 03:04:05"));
    // Reopening clears the old probe time. The simulated probe is still silent, so nothing can
    // fill the edit before the check.
    Showing([&](CRtcSetDlg&) { EXPECT_EQ(Text(CRtcSetDlg::kProbeClockEdit), QString()); });
}

// ---- "探管信息"

class ProbeInfoTest : public ProbeDialogTest {
protected:
    void SetUp() override
    {
        ProbeDialogTest::SetUp();
        dialog = frame->findChild<CInforDlg*>();
        ASSERT_NE(dialog, nullptr);
        // The half-second pause runs on the frame's timers, not on the dialog's, so these are the
        // ones replaced.
        frame->Target().UseTimers(&clock);  // the frame's pause before command 51
    }
    void Showing(const std::function<void(CInforDlg&)>& body)
    {
        depthtest::ShowModalThrough<CInforDlg>(*frame, cmd::kProbeInfo, body);
    }
    QString Text(int id) const { return dialog->Edit(id)->text(); }
    // Reply 50: the number bytes p[0..15] and more up to p[18], year, month, day.
    static std::vector<uint8_t> InfoReply(const std::string& number, uint16_t year, uint8_t month, uint8_t day)
    {
        std::vector<uint8_t> p(23, 0);
        // At most 19 characters are copied, so a longer number cannot run into the year at p[19].
        std::copy_n(number.begin(), std::min<std::size_t>(number.size(), 19), p.begin());
        // The year is low byte first, 2019 becoming E3 07. Month and day are plain binary here,
        // unlike the digit-coded bytes of the clock replies.
        p[19] = static_cast<uint8_t>(year);
        p[20] = static_cast<uint8_t>(year >> 8);
        p[21] = month;
        p[22] = day;
        return p;
    }

    platform::ManualTimers clock;
    CInforDlg* dialog = nullptr;
};

TEST_F(ProbeInfoTest, OpeningReadsTheNumberThenTheWorkingTimeHalfASecondLater)
{
    Showing([&](CInforDlg& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("探管信息"));
        // Shown, command 50 gone, command 51 waiting for the pause.
        Flush();
        ASSERT_EQ(Probe(50).size(), 1u);
        EXPECT_EQ(Probe(50)[0].bytes, Hex("FF FF FF FF FF FF 01 46 32 00 75"));
        EXPECT_TRUE(Probe(51).empty());
        ASSERT_TRUE(WaitFor([&] { return Text(CInforDlg::kNumberEdit) == "TP-2406-0017"; }));
        EXPECT_EQ(Text(CInforDlg::kCalibrationDateEdit), QStringLiteral("2023/11/8"));
        // 499 ms and then 1 ms pin the pause at exactly 500 ms.
        clock.Advance(499);
        Flush();
        EXPECT_TRUE(Probe(51).empty());
        clock.Advance(1);
        Flush();
        ASSERT_EQ(Probe(51).size(), 1u);
        EXPECT_EQ(Probe(51)[0].bytes, Hex("FF FF FF FF FF FF 01 46 33 00 74"));
        // The working time is the simulator's own, so only the ending is checked here; exact texts
        // are tested with the replies further down.
        ASSERT_TRUE(WaitFor([&] { return Text(CInforDlg::kWorkingTimeEdit).endsWith(QString::fromUtf8("分钟")); }));
        // The pause is a single shot: five more seconds bring no second command 51.
        clock.Advance(5000);
        Flush();
        EXPECT_EQ(Probe(51).size(), 1u);

        Reply(DeviceKind::Probe, probereply::kProbeInfo, InfoReply("P-123", 2019, 3, 7));
        EXPECT_EQ(Text(CInforDlg::kNumberEdit), QStringLiteral("P-123"));
        EXPECT_EQ(Text(CInforDlg::kCalibrationDateEdit), QStringLiteral("2019/3/7"));
        // Sixteen characters without a zero byte: all sixteen, nothing after them.
        Reply(DeviceKind::Probe, probereply::kProbeInfo, InfoReply("ABCDEFGHIJKLMNOPQRS", 2024, 12, 31));
        EXPECT_EQ(Text(CInforDlg::kNumberEdit), QStringLiteral("ABCDEFGHIJKLMNOP"));
        EXPECT_EQ(Text(CInforDlg::kCalibrationDateEdit), QStringLiteral("2024/12/31"));

        // Whole hours and minutes are shown and leftover seconds dropped, so 3599 gives 59
        // minutes. The largest value has to be read as unsigned: 4294967295 is 1193046 hours and
        // 1695 seconds, which is 28 minutes.
        const std::pair<uint32_t, const char*> times[] = {
            {7260, "2小时1分钟"}, {0, "0小时0分钟"}, {3599, "0小时59分钟"}, {4294967295u, "1193046小时28分钟"}};
        for (const auto& [seconds, text] : times) {
            std::vector<uint8_t> p(4);
            // Low byte first: 7260 is 1C5C hex and goes out as 5C 1C 00 00.
            for (int i = 0; i < 4; ++i)
                p[static_cast<std::size_t>(i)] = static_cast<uint8_t>(seconds >> (8 * i));
            Reply(DeviceKind::Probe, probereply::kWorkingTime, p);
            EXPECT_EQ(Text(CInforDlg::kWorkingTimeEdit), QString::fromUtf8(text)) << seconds;
        }
    });

    // Closed: refused, nothing changes; the next showing starts empty and reads again.
    const std::size_t refused = Refused();
    Reply(DeviceKind::Probe, probereply::kProbeInfo, InfoReply("X-1", 2020, 1, 1));
    Reply(DeviceKind::Probe, probereply::kWorkingTime, Hex("10 0E 00 00"));
    // Each of the two answers is refused once, so neither is taken by the closed dialog.
    EXPECT_EQ(Refused(), refused + 2);
    EXPECT_EQ(Text(CInforDlg::kNumberEdit), QStringLiteral("ABCDEFGHIJKLMNOP"));
    // A silent probe keeps the edits empty after the reopening; otherwise its answer to command 50
    // could fill them before they are checked.
    rig->With([](sim::RigSim& s) { s.SetSilent(sim::Device::Probe, true); });
    Showing([&](CInforDlg&) {
        for (int id : {CInforDlg::kNumberEdit, CInforDlg::kCalibrationDateEdit, CInforDlg::kWorkingTimeEdit})
            EXPECT_EQ(Text(id), QString()) << id;
        Flush();
        // The list covers the whole test: one read from the first opening and one from this.
        EXPECT_EQ(Probe(50).size(), 2u);
    });
}

}  // namespace
