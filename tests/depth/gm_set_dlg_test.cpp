// The gamma probe's settings and storage settings against the simulated gamma probe: what each
// button sends, what each answer shows, the three timers, and answers while a dialog is closed.

#include "core/devices/device_frame.h"
#include "core/frame/command_table.h"
#include "depth/gamma_probe/gamma_history_dlg.h"
#include "depth/gamma_probe/gm_log_set_dlg.h"
#include "depth/gamma_probe/gm_set_dlg.h"
#include "rig_dialog_test.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using depthtest::Hex;
using testenv::WaitFor;

// Fixture for the settings dialog talking to a simulated rig. Requests are checked as the bytes
// the simulated probe received, and answers either come from the simulator or are injected with
// Reply to fix their exact content.
class GammaSettingsTest : public depthtest::RigDialogTest {
protected:
    void SetUp() override
    {
        RigDialogTest::SetUp();
        Start();
        // Sunday 2024-06-30 12:34:56.
        frame->Line().SetClock([] { return platform::DateTimeFields{2024, 6, 30, 12, 34, 56}; });
        dialog = frame->findChild<CGmSetDlg*>();
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the
        // pointer without checking it.
        ASSERT_NE(dialog, nullptr);
    }
    // Opens the dialog through its menu command and runs the body while it is modal. Code after
    // this call sees the dialog closed.
    void Showing(const std::function<void(CGmSetDlg&)>& body)
    {
        depthtest::ShowModalThrough<CGmSetDlg>(*frame, cmd::kGammaSettings, body);
    }
    // Frames of one command code received so far. The list grows during a test, so the expected
    // sizes count earlier sends too, and Flush has to come before the check.
    std::vector<sim::ReceivedFrame> Gamma(uint8_t code) { return Frames(sim::Device::Gamma, code); }
    void Click(QWidget* d, int id)
    {
        auto* button = d->findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QString Text(int id) const { return dialog->Edit(id)->text(); }
    // A running total, so tests compare it with a value taken beforehand.
    std::size_t Refused() const { return frame->Line().Router().Statistics().refused; }

    CGmSetDlg* dialog = nullptr;
};

TEST_F(GammaSettingsTest, ButtonsSendTheirCommandsAndTheAnswersFillTheEdits)
{
    Showing([&](CGmSetDlg& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("伽马设置"));
        EXPECT_FALSE(d.findChild<QPushButton*>("button1156")->isEnabled());
        EXPECT_FALSE(d.findChild<QPushButton*>("button1160")->isEnabled());
        // The PC clock edit is empty until timer 1 first runs.
        EXPECT_EQ(Text(CGmSetDlg::kPcClockEdit), QString());
        EXPECT_EQ(d.Target().TimerInterval(CGmSetDlg::kPcClockTimer), 1000);
        ASSERT_TRUE(WaitFor([&] { return !Text(CGmSetDlg::kPcClockEdit).isEmpty(); }, 10000));
        EXPECT_EQ(Text(CGmSetDlg::kPcClockEdit), QStringLiteral("2024-06-30 12:34:56"));

        // The confirmation opens when the probe's answer arrives, so its reply has to be scripted
        // before the click.
        prompts->ExpectBox(platform::BoxResult::Ok);  // "校时成功"
        Click(&d, CGmSetDlg::kSetClockButton);
        Flush();
        ASSERT_EQ(Gamma(14).size(), 1u);
        // After five FF bytes come 47 4D, the code 0E, the length 07, the BCD clock from second to
        // year, and a check byte. The check byte is the XOR of everything after the FF bytes: for
        // the interval request below, 47 ^ 4D ^ 11 ^ 00 = 1B.
        EXPECT_EQ(Gamma(14)[0].bytes, Hex("FF FF FF FF FF 47 4D 0E 07 56 34 12 30 01 06 24 60"));
        ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().size() == 1; }));
        EXPECT_EQ(prompts->Boxes()[0].request.text, "校时成功");

        Click(&d, CGmSetDlg::kReadIntervalButton);
        Flush();
        ASSERT_EQ(Gamma(17).size(), 1u);
        EXPECT_EQ(Gamma(17)[0].bytes, Hex("FF FF FF FF FF 47 4D 11 00 1B"));
        // The expected interval is taken from the simulator, so the test does not depend on the
        // value it starts with.
        const uint8_t simInterval = rig->With([](sim::RigSim& s) { return s.GammaSamplingInterval(); });
        ASSERT_TRUE(WaitFor([&] { return Text(CGmSetDlg::kIntervalEdit) == QString::number(simInterval); }));

        Click(&d, CGmSetDlg::kReadInfoButton);
        Click(&d, CGmSetDlg::kReadUsageButton);
        Flush();
        EXPECT_EQ(Gamma(21).size(), 1u);
        EXPECT_EQ(Gamma(19).size(), 1u);
        ASSERT_TRUE(WaitFor([&] { return !Text(CGmSetDlg::kUsageEdit).isEmpty() && !Text(CGmSetDlg::kNumberEdit).isEmpty(); }));

        // Answers as the probe might give them.
        Reply(DeviceKind::Gamma, gammareply::kInterval, Hex("FF"));
        // The interval is one unsigned byte, so FF is 255 and not -1. The next answer shows that
        // the same edit also accepts the interval from the other probe device.
        EXPECT_EQ(Text(CGmSetDlg::kIntervalEdit), QStringLiteral("255"));
        Reply(DeviceKind::Probe, probereply::kSamplingInterval, Hex("07"));
        EXPECT_EQ(Text(CGmSetDlg::kIntervalEdit), QStringLiteral("7"));
        // Low byte first, 0x0E8D is 3725 seconds: 1 hour, 2 minutes and 5 seconds, of which the
        // seconds are dropped.
        Reply(DeviceKind::Gamma, gammareply::kUsageTime, Hex("8D 0E 00 00"));  // 3725 s
        EXPECT_EQ(Text(CGmSetDlg::kUsageEdit), QString::fromUtf8("1小时2分"));
        // Eight bytes of text padded with zeros, then the calibration date as BCD year, month and
        // day. The padding must not appear in the number edit.
        Reply(DeviceKind::Gamma, gammareply::kIdentity, Hex("47 50 2D 30 37 00 00 00 19 03 07"));
        EXPECT_EQ(Text(CGmSetDlg::kNumberEdit), QStringLiteral("GP-07"));
        EXPECT_EQ(Text(CGmSetDlg::kCalibrationDateEdit), QString::fromUtf8("2019年3月7日"));
        // The last two bytes are an unsigned 16-bit angle whose largest value, FFFF, shows as
        // 360.0. The 01 before them is the rotation state.
        Reply(DeviceKind::Gamma, gammareply::kRealtime, Hex("01 00 02 00 03 00 01 FF FF"));
        EXPECT_TRUE(d.LiveEdit()->toPlainText().contains(QString::fromUtf8("\n旋转状态：1 工具面：360.0")))
            << d.LiveEdit()->toPlainText().toStdString();
        // Second first and year last, the same layout as the clock command. The 01 between day and
        // month does not appear in the shown date.
        Reply(DeviceKind::Gamma, gammareply::kClockRead, Hex("05 04 03 02 01 06 24"));
        EXPECT_EQ(Text(CGmSetDlg::kProbeClockEdit), QStringLiteral("2024-06-02 03:04:05"));
        // The probe clock's 6-byte form is this dialog's; the long form is not.
        Reply(DeviceKind::Probe, probereply::kClockRead, Hex("24 07 01 08 09 10"));
        EXPECT_EQ(Text(CGmSetDlg::kProbeClockEdit), QStringLiteral("2024-07-01 08:09:10"));
        // The 10-byte answer carries a date in August, so the unchanged July text proves that it
        // was ignored.
        Reply(DeviceKind::Probe, probereply::kClockSet, Hex("00 00 00 00 24 08 01 08 09 10"));
        EXPECT_EQ(Text(CGmSetDlg::kProbeClockEdit), QStringLiteral("2024-07-01 08:09:10"));
    });
}

TEST_F(GammaSettingsTest, TheClockAndLiveTimersSendOnceASecondAndEndWithTheWindow)
{
    Showing([&](CGmSetDlg& d) {
        // The button only starts a timer and sends nothing itself, hence no clock request yet. A
        // second click restarts the same timer instead of adding another.
        Click(&d, CGmSetDlg::kReadClockButton);
        Click(&d, CGmSetDlg::kReadClockButton);  // the same timer again
        EXPECT_EQ(d.Target().TimerInterval(CGmSetDlg::kProbeClockTimer), 1000);
        EXPECT_EQ(Gamma(15).size(), 0u);
        // The timer's ticks, driven by the test.
        d.OnTimer(CGmSetDlg::kProbeClockTimer);
        d.OnTimer(CGmSetDlg::kProbeClockTimer);
        Flush();
        ASSERT_EQ(Gamma(15).size(), 2u);
        EXPECT_EQ(Gamma(15)[0].bytes, Hex("FF FF FF FF FF 47 4D 0F 01 01 05"));
        ASSERT_TRUE(WaitFor([&] { return !Text(CGmSetDlg::kProbeClockEdit).isEmpty(); }));

        Click(&d, CGmSetDlg::kLiveButton);
        EXPECT_TRUE(d.Target().IsTimerActive(CGmSetDlg::kLiveTimer));
        d.OnTimer(CGmSetDlg::kLiveTimer);
        Flush();
        ASSERT_EQ(Gamma(25).size(), 1u);
        EXPECT_EQ(Gamma(25)[0].bytes, Hex("FF FF FF FF FF 47 4D 19 00 13"));
        ASSERT_TRUE(WaitFor([&] { return d.LiveEdit()->toPlainText().contains(QString::fromUtf8("工具面")); }));
        // Closing has to stop all three timers, or the hidden dialog would go on sending requests
        // to the probe.
        d.reject();
        for (int id : {CGmSetDlg::kPcClockTimer, CGmSetDlg::kProbeClockTimer, CGmSetDlg::kLiveTimer})
            EXPECT_FALSE(d.Target().IsTimerActive(id)) << id;
    });

    // Closed: the answers change nothing and are counted as refused.
    const QString interval = Text(CGmSetDlg::kIntervalEdit);
    // Taken after the window closed, so the difference of 3 below belongs to the three injected
    // answers alone.
    const std::size_t refused = Refused();
    Reply(DeviceKind::Gamma, gammareply::kInterval, Hex("FF"));
    Reply(DeviceKind::Gamma, gammareply::kUsageTime, Hex("8D 0E 00 00"));
    Reply(DeviceKind::Gamma, gammareply::kClockRead, Hex("05 04 03 02 01 06 24"));
    EXPECT_EQ(Refused(), refused + 3);
    EXPECT_EQ(Text(CGmSetDlg::kIntervalEdit), interval);

    // A new showing starts empty.
    Showing([&](CGmSetDlg&) {
        EXPECT_EQ(Text(CGmSetDlg::kProbeClockEdit), QString());
        EXPECT_EQ(Text(CGmSetDlg::kIntervalEdit), QString());
    });
}

class GammaStorageTest : public GammaSettingsTest {
protected:
    // The storage dialog, shown modally from the history's "存储设置".
    void Storage(const std::function<void(CGmLogSetDlg&)>& body)
    {
        // The storage dialog is reached through the history window, which therefore has to be open
        // before its button can be clicked.
        ASSERT_TRUE(frame->Shell().RunCommand(cmd::kGammaHistory));
        CGmHisDlg* history = frame->findChild<CGmHisDlg*>();
        ASSERT_NE(history, nullptr);
        EXPECT_TRUE(testenv::PlayModal<CGmLogSetDlg>([&] { Click(history, CGmHisDlg::kStorageButton); }, body,
                                                     &history->StorageDialog()));
    }
};

TEST_F(GammaStorageTest, WriteReadAndClearTheProbeMemorySettings)
{
    Storage([&](CGmLogSetDlg& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("伽马存储设置"));
        // Only whole numbers from 0 to 65535 are sent.
        for (const char* bad : {"70000", "-1", "abc", ""}) {
            // Only the delay is bad while the interval stays valid, so each refusal is due to the
            // delay. The single write frame counted further down proves that these four attempts
            // sent nothing.
            d.DelayEdit()->setText(QString::fromUtf8(bad));
            d.IntervalEdit()->setText(QStringLiteral("5"));
            prompts->ExpectBox(platform::BoxResult::Ok);
            Click(&d, CGmLogSetDlg::kWriteButton);
            EXPECT_EQ(prompts->Boxes().back().request.text, "请输入一个在 0 和 65535 之间的整数。") << bad;
        }
        d.DelayEdit()->setText(QStringLiteral("10"));
        d.IntervalEdit()->setText(QStringLiteral("5"));
        prompts->ExpectBox(platform::BoxResult::Ok);  // "设置成功"
        Click(&d, CGmLogSetDlg::kWriteButton);
        Flush();
        ASSERT_EQ(Gamma(4).size(), 1u);
        // The payload is two 16-bit numbers, low byte first: 0A 00 is the delay 10 and 05 00 the
        // interval 5.
        EXPECT_EQ(Gamma(4)[0].bytes, Hex("FF FF FF FF FF 47 4D 04 04 0A 00 05 00 05"));
        ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().back().request.text == "设置成功"; }));
        EXPECT_EQ(rig->With([](sim::RigSim& s) { return s.GammaDelay(); }), 10);
        EXPECT_EQ(rig->With([](sim::RigSim& s) { return s.GammaInterval(); }), 5);

        // The edits still hold what was typed, so they are emptied to make sure that the values
        // seen next come from the answer.
        d.DelayEdit()->clear();
        d.IntervalEdit()->clear();
        Click(&d, CGmLogSetDlg::kReadButton);
        Flush();
        EXPECT_EQ(Gamma(5).at(0).bytes, Hex("FF FF FF FF FF 47 4D 05 00 0F"));
        ASSERT_TRUE(WaitFor([&] { return d.DelayEdit()->text() == "10" && d.IntervalEdit()->text() == "5"; }));
        // The answer is shown as signed 16-bit numbers: FF FF is -1, and 2C 01 is 0x012C = 300.
        Reply(DeviceKind::Gamma, gammareply::kStorageSettings, Hex("FF FF 2C 01"));
        EXPECT_EQ(d.DelayEdit()->text(), QStringLiteral("-1"));
        EXPECT_EQ(d.IntervalEdit()->text(), QStringLiteral("300"));
        Reply(DeviceKind::Probe, probereply::kStorageSettings, Hex("03 00 04 00"));
        EXPECT_EQ(d.DelayEdit()->text(), QStringLiteral("3"));
        EXPECT_EQ(d.IntervalEdit()->text(), QStringLiteral("4"));

        // Answering No must send nothing. The empty list for code 2 is checked after Flush, so a
        // frame still on its way would be noticed.
        prompts->ExpectBox(platform::BoxResult::No);
        Click(&d, CGmLogSetDlg::kClearButton);
        const platform::MessageBoxRequest& question = prompts->Boxes().back().request;
        EXPECT_EQ(question.text, "是否删除伽马数据记录?");
        EXPECT_EQ(question.caption, "请确认");
        EXPECT_EQ(question.buttons, platform::BoxButtons::YesNo);
        EXPECT_EQ(question.icon, platform::BoxIcon::Question);
        Flush();
        EXPECT_TRUE(Gamma(2).empty());
        // Two boxes follow one click, so both replies are queued in order: Yes for the question,
        // then Ok for the message that comes with the probe's answer.
        prompts->ExpectBox(platform::BoxResult::Yes);
        prompts->ExpectBox(platform::BoxResult::Ok);  // "数据已清空"
        Click(&d, CGmLogSetDlg::kClearButton);
        Flush();
        ASSERT_EQ(Gamma(2).size(), 1u);
        EXPECT_EQ(Gamma(2)[0].bytes, Hex("FF FF FF FF FF 47 4D 02 04 00 00 00 00 0C"));
        ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().back().request.text == "数据已清空"; }));
    });
    // Closed: the answer is refused; the next opening shows empty edits.
    const std::size_t refused = Refused();
    Reply(DeviceKind::Gamma, gammareply::kStorageSettings, Hex("01 00 02 00"));
    EXPECT_EQ(Refused(), refused + 1);
    // The refused answer must not show up here either: the dialog opens with empty edits until the
    // settings are read again.
    Storage([&](CGmLogSetDlg& d) {
        EXPECT_EQ(d.DelayEdit()->text(), QString());
        EXPECT_EQ(d.IntervalEdit()->text(), QString());
    });
}

}  // namespace
