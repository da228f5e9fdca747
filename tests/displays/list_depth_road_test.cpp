// The decoded-value list stamps its records from the real depth dialog, end to end: the rig's
// depth unit sets the bit depth and the drilling state, the gamma coefficients dialog the gamma
// probe's zero length, and every gamma record the list hands on carries them.

#include "depth/gamma_probe/gm_coe_dlg.h"
#include "list_road.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

using namespace listroad;

// The gamma records the list handed to Wits (WM_COPYDATA of code 50), in order.
std::vector<GammaDepthRecord> GammaHandedOn(const FakeWits& wits)
{
    std::vector<GammaDepthRecord> out;
    for (const platform::LinkFrame& f : wits.Frames())
        if (f.kind == platform::link_wire::kKindCopyData && f.dwData == 50 && f.data.size() == GammaDepthRecord::kSize)
            out.push_back(GammaDepthRecord::Read(f.data.data()));
    return out;
}

// Runs the pulse acquisition again until the list has handed on `count` gamma records in all.
void AcquireUntilGamma(CMainFrame& frame, const FakeWits& wits, std::size_t count)
{
    frame.Shell().UpdateCommandStates();
    ASSERT_TRUE(frame.Shell().RunCommand(cmd::kPulseAcquisition));
    ASSERT_TRUE(WaitFor([&] { return GammaHandedOn(wits).size() >= count; }, 90000));
    frame.Shell().UpdateCommandStates();
    ASSERT_TRUE(frame.Shell().RunCommand(cmd::kPulseAcquisition));
}

// The depth unit answers the next poll with this reading; waits until the dialog has the state.
void ReadDepth(CMainFrame& frame, sim::PtyRig& rig, int32_t count, uint16_t raw, DrillState state)
{
    rig.With([&](sim::RigSim& s) {
        s.SetDepthReading(count, raw);
        return 0;
    });
    frame.Line().PollDepthUnit();
    ASSERT_TRUE(WaitFor([&] { return frame.Shell().GetDrillState() == state; }, 10000)) << count << " " << raw;
}

// A suite of its own: its three acquisitions take longer than the rest of ListRoad together.
class ListDepthRoad : public ListRoad {};

// With the depth unit reading (10000, 5000) on the sequence settings the bit stands on bottom at
// 1000 m, drilling; at (10000, 3000) the string sits in the slips; a gamma zero length of 10 m
// puts the gamma sensor 10 m above the bit.
TEST_F(ListDepthRoad, GammaRecordsTakeTheDepthDialogsBitDepthStateAndZeroLength)
{
    depth::DepthSettings settings;
    settings.hookScale = 0.05f;
    settings.hookOffset = -50.0f;
    settings.referenceDepth = 1000.0f;
    testenv::WriteFileBytes("Save/depth.ini", settings.Write());
    m_prompts->ExpectBox(platform::BoxResult::Yes);  // resume the job
    CMainFrame frame;
    const PelorinDisplays panes = InstallDisplays(frame);
    InstallDepthServices(frame);
    panes.list->SetLwdConverter(StandInLwd);
    frame.resize(1024, 768);
    frame.show();
    ASSERT_TRUE(WaitFor([&] { return frame.Job().StartupDone(); }, 10000));
    frame.Shell().OnShowGamma();
    auto* depth = dynamic_cast<CDepthSysDlg*>(frame.Shell().GetDepthDialog());
    ASSERT_NE(depth, nullptr);
    ReadDepth(frame, *m_rig, 10000, 5000, DrillStateDrilling);
    EXPECT_EQ(frame.Shell().BitDepth(), 1000.0f);

    // ---- Drilling: the gamma view logs the record at the bit depth, state 1.
    Acquire(frame, *panes.list, {}, /*depthTest=*/false);
    ASSERT_FALSE(HasFatalFailure());
    const Bytes log = testenv::ReadFileBytes("Save/gmdepth.log");
    ASSERT_EQ(log.size(), 8u + GammaDepthRecord::kSize);
    const GammaDepthRecord record = GammaDepthRecord::Read(log.data() + 8);
    EXPECT_EQ(record.depth, 1000.0f);
    EXPECT_EQ(record.drillState, DrillStateDrilling);
    ASSERT_EQ(GammaHandedOn(m_wits).size(), 1u);
    // Edit 1162 shows the block maxima of the acquisition (10 MPa base, 1 MPa pulses).
    const QString pressure = depth->ControlText(depth::control::kPumpPressure);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d$")).match(pressure).hasMatch()) << pressure.toStdString();
    EXPECT_GT(pressure.toDouble(), 9.0);
    EXPECT_LT(pressure.toDouble(), 12.5);

    // ---- In the slips: the record carries state 2 (the gamma view keeps only drilling records,
    // so its log stays as it was).
    ReadDepth(frame, *m_rig, 10000, 3000, DrillStateInSlips);
    AcquireUntilGamma(frame, m_wits, 2);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<GammaDepthRecord> handed = GammaHandedOn(m_wits);
    EXPECT_EQ(handed[1].depth, 1000.0f);
    EXPECT_EQ(handed[1].drillState, DrillStateInSlips);
    EXPECT_EQ(testenv::ReadFileBytes("Save/gmdepth.log"), log);

    // ---- "确定" in the coefficients dialog with a gamma zero length of 10: the next record is
    // stamped 10 m above the bit.
    bool applied = false;
    QTimer::singleShot(0, [&] {
        auto* coefficients = frame.findChild<CGmCoeDlg*>();
        ASSERT_NE(coefficients, nullptr);
        coefficients->Edit(CGmCoeDlg::kGammaZeroLength)->setText(QStringLiteral("10"));
        m_prompts->ExpectBox(platform::BoxResult::Ok);  // "保存完毕"
        QTest::mouseClick(coefficients->findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
        applied = true;
        QTest::mouseClick(coefficients->findChild<QPushButton*>(QStringLiteral("button2")), Qt::LeftButton);
    });
    frame.Shell().UpdateCommandStates();
    ASSERT_TRUE(frame.Shell().RunCommand(cmd::kGammaCoefficients));
    ASSERT_TRUE(applied);
    EXPECT_EQ(m_prompts->Boxes().back().request.text, CGmCoeDlg::kSavedText);
    AcquireUntilGamma(frame, m_wits, 3);
    ASSERT_FALSE(HasFatalFailure());
    handed = GammaHandedOn(m_wits);
    EXPECT_EQ(handed[2].depth, 990.0f);
    EXPECT_EQ(handed[2].drillState, DrillStateInSlips);
    EXPECT_EQ(frame.Shell().BitDepth(), 1000.0f);
    frame.close();
}

}  // namespace
