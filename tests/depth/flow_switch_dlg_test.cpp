// The flow switch test against the simulated probe: while shown it polls with command 32 once a
// second, every answer shows the state, sounds its tone and counts the hold time, and an answer
// after closing changes nothing.

#include "core/frame/command_table.h"
#include "depth/tracking/flow_switch_dlg.h"
#include "rig_dialog_test.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using depthtest::Hex;
using testenv::WaitFor;

class RecordingTone : public Tone {
public:
    explicit RecordingTone(std::vector<depth::FlowTone>& tones) : m_tones(tones) {}
    void Beep(int frequency, int durationMs) override { m_tones.push_back({frequency, durationMs}); }

private:
    std::vector<depth::FlowTone>& m_tones;
};

class FlowTestDlgTest : public depthtest::RigDialogTest {
protected:
    void SetUp() override
    {
        RigDialogTest::SetUp();
        Start();
        frame->Line().SetLinkFlags(RigLine::kProbeLinked);
        dialog = frame->findChild<CFlowTestDlg*>();
        ASSERT_NE(dialog, nullptr);
        dialog->SetTone(std::make_unique<RecordingTone>(tones));
    }
    void Showing(const std::function<void(CFlowTestDlg&)>& body) { depthtest::ShowModalThrough<CFlowTestDlg>(*frame, cmd::kFlowTest, body); }
    std::vector<sim::ReceivedFrame> Polls() { return Frames(sim::Device::Probe, 32); }
    QString Hold() const { return dialog->HoldTimeEdit()->text(); }
    QString State() const { return dialog->StateEdit()->text(); }
    void Click(int id) { QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("button%1").arg(id)), Qt::LeftButton); }
    // One poll driven by the test, and its answer shown (each answer of state 1 or 13 sounds).
    void PollAndWait()
    {
        const std::size_t sounded = tones.size();
        dialog->OnTimer(CFlowTestDlg::kPollTimer);
        ASSERT_TRUE(WaitFor([&] { return tones.size() == sounded + 1; }));
    }

    std::vector<depth::FlowTone> tones;
    CFlowTestDlg* dialog = nullptr;
};

TEST_F(FlowTestDlgTest, PollsOnceASecondAndCountsTheHoldTimeOfEachState)
{
    frame->Line().SetLinkFlags(RigLine::kDisplayLinked);
    EXPECT_FALSE(frame->Shell().RunCommand(cmd::kFlowTest));
    frame->Line().SetLinkFlags(RigLine::kProbeLinked);

    Showing([&](CFlowTestDlg& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("流量开关测试"));
        EXPECT_EQ(State(), QString::fromUtf8("流量开关：关"));
        EXPECT_EQ(Hold(), QString::fromUtf8(" 00 ：00 ：00"));
        EXPECT_TRUE(d.StateEdit()->isReadOnly());
        EXPECT_EQ(d.Target().TimerInterval(CFlowTestDlg::kPollTimer), 1000);
        // The window's own timer polls; the box is not streaming, so the switch reads off.
        ASSERT_TRUE(WaitFor([&] { return Polls().size() >= 2 && tones.size() >= 2; }, 10000));
        for (const sim::ReceivedFrame& poll : Polls())
            EXPECT_EQ(poll.bytes, Hex("FF FF FF FF FF FF 01 46 20 01 00 66"));
        EXPECT_EQ(tones[0], depth::kFlowOffTone);

        // From here the test drives the polls: on, on, on, off, off.
        d.Target().KillTimer(CFlowTestDlg::kPollTimer);
        // Every poll sent so far has reached the rig and its answer has been shown.
        Flush();
        ASSERT_TRUE(WaitFor([&] { return tones.size() == Polls().size(); }));
        tones.clear();
        rig->With([](sim::RigSim& s) {
            s.SetFlowStates({1, 1, 1, 13, 13});
            return true;
        });
        const char* holds[] = {" 00 ：00 ：00", " 00 ：00 ：01", " 00 ：00 ：02", " 00 ：00 ：00", " 00 ：00 ：01"};
        const char* states[] = {"流量开关：开", "流量开关：开", "流量开关：开", "流量开关：关", "流量开关：关"};
        for (int i = 0; i < 5; ++i) {
            PollAndWait();
            EXPECT_EQ(Hold(), QString::fromUtf8(holds[i])) << i;
            EXPECT_EQ(State(), QString::fromUtf8(states[i])) << i;
        }
        const depth::FlowTone on = depth::kFlowOnTone, off = depth::kFlowOffTone;
        EXPECT_EQ(tones, (std::vector<depth::FlowTone>{on, on, on, off, off}));
        EXPECT_EQ(on, (depth::FlowTone{700, 100}));
        EXPECT_EQ(off, (depth::FlowTone{500, 500}));

        // "时间清零", then an answer of the same state shows one second.
        Click(CFlowTestDlg::kResetTimeButton);
        EXPECT_EQ(Hold(), QString::fromUtf8(" 00 ：00 ：00"));
        PollAndWait();
        EXPECT_EQ(Hold(), QString::fromUtf8(" 00 ：00 ：01"));

        // Another state code only counts.
        d.ShowFlowState(7);
        EXPECT_EQ(Hold(), QString::fromUtf8(" 00 ：00 ：02"));
        EXPECT_EQ(State(), QString::fromUtf8("流量开关：关"));
        EXPECT_EQ(tones.size(), 6u);

        Click(CFlowTestDlg::kCloseButton);
        EXPECT_FALSE(d.isVisible());
        EXPECT_FALSE(d.Target().IsTimerActive(CFlowTestDlg::kPollTimer));
    });

    // A late answer changes nothing, sounds nothing, and is counted as refused.
    rig->With([](sim::RigSim& s) {
        s.SetFlowStates({1});
        return true;
    });
    const std::size_t refused = frame->Line().Router().Statistics().refused;
    frame->Line().FlowSwitchTest();
    ASSERT_TRUE(WaitFor([&] { return frame->Line().Router().Statistics().refused == refused + 1; }));
    EXPECT_EQ(tones.size(), 6u);
    EXPECT_EQ(Hold(), QString::fromUtf8(" 00 ：00 ：02"));
    EXPECT_EQ(State(), QString::fromUtf8("流量开关：关"));

    // Reopening starts from off and 0; Escape closes it like "关闭".
    Showing([&](CFlowTestDlg& d) {
        EXPECT_EQ(State(), QString::fromUtf8("流量开关：关"));
        EXPECT_EQ(Hold(), QString::fromUtf8(" 00 ：00 ：00"));
        d.Target().KillTimer(CFlowTestDlg::kPollTimer);
        PollAndWait();  // on, from off
        EXPECT_EQ(Hold(), QString::fromUtf8(" 00 ：00 ：00"));
        d.Target().SetTimer(CFlowTestDlg::kPollTimer, CFlowTestDlg::kPollPeriodMs);
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
        EXPECT_FALSE(d.Target().IsTimerActive(CFlowTestDlg::kPollTimer));
    });
    const std::size_t polls = Polls().size();
    Flush();
    QTest::qWait(1200);
    EXPECT_EQ(Polls().size(), polls);
}

}  // namespace
