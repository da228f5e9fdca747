// The LWD test dialog against the simulated rig: its polls, the reply texts it shows, what it
// does while hidden, and the missing conversion library.

#include "core/windows/tarvel_dlg.h"
#include "qt_wait.h"

#include "core/devices/device_replies.h"
#include "core/devices/lwd_bridge.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include "program_fonts.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using testenv::WaitFor;

// The stand-in library converts value * 0.5 + the length of the channel's name.
double StandIn(int value, const char* channel)
{
    // The result depends on the channel name as well as the value: 20 on "AGR_GR1", seven
    // characters, gives 10 + 7 = 17.0.
    return value * 0.5 + static_cast<double>(std::strlen(channel));
}

// Reads a byte as two decimal digits, so 0x25 gives 2 * 10 + 5 = 25. Nibbles above 9 are not
// rejected: 0x1F also gives 25.
int Bcd(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

QString Shown(const std::string& text)
{
    // The edits hand back their lines separated by "\n" alone, so CRLF is folded before texts are
    // compared. Reading through c_str() ends the text at its first NUL.
    QString shown = QString::fromUtf8(text.c_str());
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// The tests pick these frames out of the rig's log by their code, 0xD1 or 0xD2, and then compare
// the whole frame byte for byte.
const Bytes kGammaRequest{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x46, 0xD1, 0x00, 0x96};
const Bytes kResistivityRequest{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x46, 0xD2, 0x00, 0x95};

// Runs a real main frame and the dialog against a simulated rig on a pseudo-terminal. Tests cause
// traffic through the buttons or the frame's line, then compare the edits with what the rig
// logged.
class TarvelDlgRigTest : public testenv::ProgramFontsTest {
protected:
    void SetUp() override
    {
        // Both settings are written before the frame and the dialog exist, and COM1 must name the
        // rig's terminal before port 1 is opened. A failed ASSERT here skips the test body, but
        // TearDown still runs, where resetting an empty pointer does nothing.
        platform::Settings().SetValue(kLwdLibrarySetting, STANDIN_LWD_PATH);
        m_rig = std::make_unique<sim::PtyRig>();
        m_rig->Start();
        platform::Settings().SetValue("SerialPorts/COM1", m_rig->SlavePath());
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->Line().OpenPort(1));
        m_dlg = std::make_unique<TarvelDlg>(*m_frame);
    }

    void TearDown() override
    {
        // The dialog was built on the frame, so it goes first, and the frame goes before the rig
        // it talks to stops. The settings outlive the fixture and are removed so that later tests
        // do not inherit them.
        m_dlg.reset();
        m_frame.reset();
        m_rig->Stop();
        platform::Settings().Remove("SerialPorts/COM1");
        platform::Settings().Remove(kLwdLibrarySetting);
    }

    void Show()
    {
        m_dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }

    QPlainTextEdit* Edit(int id) const
    {
        // Widgets are found by object name: 1202, the gamma text, is "edit1202", and 1203 holds
        // the resistivity text. EXPECT is used because ASSERT cannot return from a function that
        // has a result.
        auto* edit = m_dlg->findChild<QPlainTextEdit*>(QStringLiteral("edit%1").arg(id));
        EXPECT_NE(edit, nullptr) << id;
        return edit;
    }
    void Press(int id)
    {
        auto* button = m_dlg->findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Frames of the LWD requests the rig received, in order.
    std::vector<sim::ReceivedFrame> Requests(uint8_t code)
    {
        // Builds a fresh list on each call, so a WaitFor condition that calls this sees frames
        // that came in since its last try.
        std::vector<sim::ReceivedFrame> out;
        for (auto& f : m_rig->Received())
            if (f.device == sim::Device::Probe && f.code == code)
                out.push_back(f);
        return out;
    }
    std::vector<Bytes> Replies(uint8_t code)
    {
        // Expected texts are worked out from the payloads the rig really sent, so the tests need
        // no fixed readings.
        std::vector<Bytes> out;
        for (auto& s : m_rig->Sent())
            if (s.device == sim::Device::Probe && s.code == code)
                out.push_back(s.payload);
        return out;
    }

    fs::path m_dir = testenv::FreshDir("tarvel_dlg");
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<sim::PtyRig> m_rig;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<TarvelDlg> m_dlg;
};

TEST_F(TarvelDlgRigTest, StartPollsOnceASecondSwitchesBetweenToolsAndEscStops)
{
    // The manual clock goes in before any button starts a timer. From here polls fire only on
    // Advance, while the bytes still cross the terminal in real time.
    platform::ManualTimers clock;
    m_dlg->Timers().UseTimers(&clock);
    Show();
    EXPECT_EQ(m_dlg->windowTitle(), QString::fromUtf8("LWD测试"));
    // Pressed twice: still one timer, so one request a second.
    Press(TarvelDlg::IDC_START_GIT);
    // The second press comes half a period after the first and restarts the period: the next
    // request is due at 1500 ms, not at 1000 ms. A second timer alongside the first would send a
    // request too early and fail the count below.
    clock.Advance(500);
    Press(TarvelDlg::IDC_START_GIT);
    auto everySecond = [&](uint8_t code, const Bytes& request) {
        const std::size_t before = Requests(code).size();
        for (std::size_t n = 1; n <= 3; ++n) {
            clock.Advance(TarvelDlg::kPollPeriodMs - 1);
            // Gives a frame sent one millisecond too early time to reach the rig, so that the
            // count can catch it.
            testenv::Pump(std::chrono::milliseconds(20));
            EXPECT_EQ(Requests(code).size(), before + n - 1);
            clock.Advance(1);
            ASSERT_TRUE(WaitFor([&] { return Requests(code).size() == before + n; })) << n;
            EXPECT_EQ(Requests(code).back().bytes, request);
        }
    };
    everySecond(0xD1, kGammaRequest);
    // An ASSERT inside the lambda leaves only the lambda, so the test has to stop itself here.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(Requests(0xD2).empty());
    ASSERT_TRUE(WaitFor([&] { return !Edit(1202)->toPlainText().isEmpty(); }));

    Press(TarvelDlg::IDC_START_RIT);
    // Counted at the switch and compared after three more periods, which shows that starting one
    // poll ended the other.
    const std::size_t gammaAtSwitch = Requests(0xD1).size();
    everySecond(0xD2, kResistivityRequest);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Requests(0xD1).size(), gammaAtSwitch);
    ASSERT_TRUE(WaitFor([&] { return !Edit(1203)->toPlainText().isEmpty(); }));

    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_FALSE(m_dlg->Timers().IsTimerActive(TarvelDlg::kGammaTimer));
    EXPECT_FALSE(m_dlg->Timers().IsTimerActive(TarvelDlg::kResistivityTimer));
    // Escape must stop the polling as well as hide the dialog: five further periods may not add a
    // single frame.
    const std::size_t framesAtClose = m_rig->Received().size();
    clock.Advance(5 * TarvelDlg::kPollPeriodMs);
    testenv::Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(m_rig->Received().size(), framesAtClose);
}

TEST_F(TarvelDlgRigTest, EachReplyFillsItsEditWithTheTextOfItsBytes)
{
    // No button is pressed, so no poll runs and each direct request brings exactly one reply to
    // compare with.
    Show();
    m_frame->Line().RequestAzimuthalGamma();
    ASSERT_TRUE(WaitFor([&] { return !Edit(1202)->toPlainText().isEmpty(); }));
    const std::vector<Bytes> gamma = Replies(0xD1);
    ASSERT_EQ(gamma.size(), 1u);
    const Bytes& b = gamma[0];
    ASSERT_EQ(b.size(), 7u);
    double c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = StandIn(Bcd(b[static_cast<std::size_t>(k)]), "AGR_GR1");
    // The raw average is an integer division of the bytes, while the converted one averages the
    // four results. For 0x10, 0x20, 0x30, 0x41 that is 161 / 4 = 40, shown as 0x28, and (12 + 17 +
    // 22 + 27.5) / 4, shown as 19.6. GR5 joins two bytes without padding, so 0x01 and 0x0A read
    // "0x1A".
    const std::string expected = platform::FormatC(
        "GRA: \t0x%02X -> %.1f\r\nGR1: \t0x%02X -> %.1f\r\nGR2: \t0x%02X -> %.1f\r\nGR3: \t0x%02X -> %.1f\r\n"
        "GR4: \t0x%02X -> %.1f\r\nGR5: \t0x%X%X\r\nGR6: \t0x%X\r\n",
        (b[0] + b[1] + b[2] + b[3]) / 4, (c[0] + c[1] + c[2] + c[3]) / 4, b[0], c[0], b[1], c[1], b[2], c[2], b[3],
        c[3], b[4], b[5], b[6]);
    EXPECT_EQ(Edit(1202)->toPlainText(), Shown(expected));
    EXPECT_TRUE(Edit(1202)->isReadOnly());
    EXPECT_TRUE(Edit(1203)->toPlainText().isEmpty());
    EXPECT_FALSE(testenv::SaveScreenshot(*m_dlg, "tarvel_dlg_gamma_reply").empty());

    m_frame->Line().RequestResistivity();
    ASSERT_TRUE(WaitFor([&] { return !Edit(1203)->toPlainText().isEmpty(); }));
    const std::vector<Bytes> resistivity = Replies(0xD2);
    ASSERT_EQ(resistivity.size(), 1u);
    // The expected text comes from ResistivityText itself, so this compares the dialog with that
    // function. The line count and first line below are checked apart from it. That first byte is
    // converted as plain binary, not as BCD: 0x10 gives 16 * 0.5 + 5 = 13.0.
    const std::optional<std::string> text = ResistivityText(resistivity[0], &StandIn);
    ASSERT_TRUE(text);
    EXPECT_EQ(Edit(1203)->toPlainText(), Shown(*text));
    EXPECT_EQ(Edit(1203)->toPlainText().count('\n'), 28);
    EXPECT_TRUE(Edit(1203)->toPlainText().startsWith(QString::fromStdString(
        platform::FormatC("RS: \t0x%02X -> %.1f\n", resistivity[0][0], StandIn(resistivity[0][0], "RS_RT")))));
    EXPECT_FALSE(testenv::SaveScreenshot(*m_dlg, "tarvel_dlg_resistivity_reply").empty());
}

TEST_F(TarvelDlgRigTest, RepliesWhileHiddenAreDroppedAndEveryShowingStartsEmpty)
{
    Show();
    m_frame->Line().RequestAzimuthalGamma();
    ASSERT_TRUE(WaitFor([&] { return !Edit(1202)->toPlainText().isEmpty(); }));
    m_dlg->reject();

    // The router counts a reply nobody takes as refused. Waiting for two more proves that both
    // replies came in while the dialog was hidden, not after it was shown again.
    const std::size_t refused = m_frame->Line().Router().Statistics().refused;
    m_frame->Line().RequestAzimuthalGamma();
    m_frame->Line().RequestResistivity();
    ASSERT_TRUE(WaitFor([&] { return m_frame->Line().Router().Statistics().refused == refused + 2; }));
    QTest::qWait(50);

    Show();
    EXPECT_TRUE(Edit(1202)->toPlainText().isEmpty());
    EXPECT_TRUE(Edit(1203)->toPlainText().isEmpty());
    // A reply held back and delivered late would show up during this wait.
    QTest::qWait(100);
    EXPECT_TRUE(Edit(1203)->toPlainText().isEmpty());
}

// A suite of its own, so that its process has not loaded the stand-in library for another case.
class TarvelDlgWithoutLibraryTest : public TarvelDlgRigTest {};

// Without the library every value is -1.0, and while its box is open further failures are
// counted, not stacked, though replies go on being shown.
TEST_F(TarvelDlgWithoutLibraryTest, ValuesAreMinusOneUnderOneBoxAtATime)
{
    if (LwdBridge::Instance().Loaded())
        GTEST_SKIP() << "the stand-in library was loaded earlier in this process";
    // Replaces the path SetUp stored, before anything is converted. The folder is fresh, so no
    // library is there.
    platform::Settings().SetValue(kLwdLibrarySetting, (m_dir / "libLWD.so").string());
    Show();
    const int suppressedBefore = platform::SuppressedCount(kLwdMissingBoxKey);

    bool checkedWhileOpen = false;
    // The first conversion of the first reply opens this box, and the handler runs while it is
    // open. Its WaitFor keeps events going, so the next poll's reply is handled inside it: four
    // channels and their average give five "-> -1.0".
    m_prompts->ExpectBox([&](const platform::MessageBoxRequest& request) {
        EXPECT_EQ(request.text, "LWD.dll cannot be found!");
        // While this box is open the polls go on and the next reply is shown.
        EXPECT_TRUE(WaitFor([&] { return Edit(1202)->toPlainText().count(QStringLiteral("-> -1.0")) == 5; }));
        EXPECT_EQ(m_prompts->Boxes().size(), 1u);
        // The nested reply fails once for each of its four channels. More are allowed, since
        // another poll may fall due in the meantime.
        EXPECT_GE(platform::SuppressedCount(kLwdMissingBoxKey) - suppressedBefore, 4);
        // Closing the dialog ends the polls, so only the first reply's three remaining channels
        // can still open boxes.
        QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
        checkedWhileOpen = true;
        return platform::BoxResult::Ok;
    });
    // The first reply's other three channels, each after the previous box has closed.
    for (int i = 0; i < 3; ++i)
        m_prompts->ExpectBox(platform::BoxResult::Ok);
    Press(TarvelDlg::IDC_START_GIT);
    ASSERT_TRUE(WaitFor([&] { return checkedWhileOpen && m_prompts->PendingAnswers() == 0; }, 30000));
    QTest::qWait(300);
    // One box from the handler and three answered after it. The text still holds five values, not
    // ten, because replies do not add to each other.
    EXPECT_EQ(m_prompts->Boxes().size(), 4u);
    EXPECT_EQ(Edit(1202)->toPlainText().count(QStringLiteral("-> -1.0")), 5);
    EXPECT_FALSE(m_dlg->isVisible());
}

}  // namespace
