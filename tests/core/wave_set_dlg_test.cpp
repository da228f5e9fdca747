// "波形设置" driven as a user would, with the frame on the simulated rig's line: what "应用" does
// to the decoder, the frame's settings, the waveform view and the driller's display, and that a
// refused apply changes none of them.

#include "core/windows/wave_set_dlg.h"
#include "qt_wait.h"

#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/windows/wave_view.h"
#include "platform/settings.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include "program_fonts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;

using testenv::WaitFor;


// Drives the dialog by mouse and keyboard and reads the effect in four places: the decoder, the
// frame's settings, the view and the frames that reach the rig.
class WaveSetDlgTest : public testenv::ProgramFontsTest {
protected:
    void SetUp() override
    {
        sim::RigOptions options;
        options.silent[static_cast<int>(sim::Device::Box)] = true;  // no pressure stream needed
        m_rig = std::make_unique<sim::PtyRig>(options);
        m_rig->Start();
        platform::Settings().SetValue("SerialPorts/COM1", m_rig->SlavePath());
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->Line().OpenPort(1));
        m_view.resize(1000, 250);
        // The view starts from the frame's own limits, so both agree before the dialog is opened.
        m_view.OnInitialUpdate(waveview::WaveLimits{m_frame->Wave().upperKPa, m_frame->Wave().lowerKPa,
                                                    m_frame->Wave().thresholdKPa});
        m_dlg = std::make_unique<CWaveSetDlg>(m_frame.get(), &m_view);
        m_dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }

    void TearDown() override
    {
        // The dialog was given pointers to the frame and the view, so it is destroyed before
        // either. The view is a member and outlives this function.
        m_dlg.reset();
        m_frame.reset();
        m_rig->Stop();
        platform::Settings().Remove("SerialPorts/COM1");
    }

    template <typename T>
    T* Control(const char* name)
    {
        T* control = m_dlg->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QString Text(const char* name) { return Control<QLineEdit>(name)->text(); }

    void Type(const char* editName, const QString& text)
    {
        // Select all and delete first, since typing would otherwise add to the old text. An empty
        // text just leaves the field cleared. The closing check shows that the field took every
        // key, even in refused input such as "4x0".
        QLineEdit* edit = Control<QLineEdit>(editName);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        ASSERT_EQ(edit->text(), text);
    }
    void SetAutomatic(bool on)
    {
        // Clicks only when the state differs, because a click toggles. The point lies near the
        // left edge, on the indicator: a check box ignores clicks beyond its indicator and label,
        // where the middle of a wide one may fall.
        QCheckBox* box = Control<QCheckBox>("checkAutomatic");
        if (box->isChecked() != on)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        ASSERT_EQ(box->isChecked(), on);
    }
    void Apply() { QTest::mouseClick(Control<QPushButton>("buttonApply"), Qt::LeftButton); }

    std::vector<Bytes> DisplayFrames()
    {
        // Takes every frame the rig received, without filtering, so an unexpected extra one
        // changes the count.
        std::vector<Bytes> frames;
        for (const sim::ReceivedFrame& f : m_rig->Received())
            frames.push_back(f.bytes);
        return frames;
    }

    // The state an apply can change, outside the dialog itself. The defaulted comparison covers
    // every member, so a field added here is compared as well.
    struct Snapshot {
        waveview::WaveLimits view;
        float minAmplitude;
        int32_t upper, lower, threshold;
        bool automatic;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take()
    {
        return {m_view.Limits(), m_frame->Pipeline().Decoder().MinAmplitude(), m_frame->Wave().upperKPa,
                m_frame->Wave().lowerKPa, m_frame->Wave().thresholdKPa, m_frame->Wave().automatic};
    }

    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<sim::PtyRig> m_rig;
    std::unique_ptr<CMainFrame> m_frame;
    CWaveView m_view;
    std::unique_ptr<CWaveSetDlg> m_dlg;
};

TEST_F(WaveSetDlgTest, OpensWithTheDefaultsTheDecoderAlreadyUses)
{
    EXPECT_EQ(m_dlg->windowTitle(), QString::fromUtf8("波形设置"));
    EXPECT_FALSE(m_dlg->isModal());
    EXPECT_EQ(Text("editUpper"), "400");
    EXPECT_EQ(Text("editLower"), "-20");
    EXPECT_EQ(Text("editThreshold"), "200");
    EXPECT_TRUE(Control<QCheckBox>("checkAutomatic")->isChecked());
    // Before any "应用" the decoder detects pulses at the threshold the view shows.
    EXPECT_FLOAT_EQ(m_frame->Pipeline().Decoder().MinAmplitude(), 0.2f);
    // The field's 200 is 0.2 to the decoder, a factor of 1000 between the two.
    EXPECT_EQ(m_view.Limits().thresholdKPa, 200);
    testenv::SaveScreenshot(*m_dlg, "wave_set_dlg");

    // Hidden and shown again, the fields keep what they hold: the defaults come only once.
    Type("editUpper", "900");
    m_dlg->hide();
    m_dlg->show();
    EXPECT_EQ(Text("editUpper"), "900");
}

TEST_F(WaveSetDlgTest, AutomaticApplyReachesDecoderFrameViewAndDisplay)
{
    Apply();
    EXPECT_TRUE(m_dlg->isVisible());  // applies without closing
    // The frame reaches the rig some time after the click. The count runs from the rig's start, so
    // the second apply below waits for 2.
    ASSERT_TRUE(m_rig->WaitForReceived(1, std::chrono::milliseconds(10000)));
    EXPECT_EQ(Text("editLower"), "-20");
    EXPECT_EQ(Text("editThreshold"), "200");
    EXPECT_FLOAT_EQ(m_frame->Pipeline().Decoder().MinAmplitude(), 0.2f);
    EXPECT_EQ(m_view.Limits(), (waveview::WaveLimits{400, -20, 200}));
    EXPECT_EQ(m_frame->Wave().upperKPa, 400);
    EXPECT_EQ(m_frame->Wave().lowerKPa, -20);
    EXPECT_EQ(m_frame->Wave().thresholdKPa, 200);
    EXPECT_TRUE(m_frame->Wave().automatic);

    Type("editUpper", "1000");
    Type("editLower", "7");  // "自动" overrides what the other two fields say
    Apply();
    ASSERT_TRUE(m_rig->WaitForReceived(2, std::chrono::milliseconds(10000)));
    // Both applies fit a lower limit of minus a twentieth of the upper and a threshold of half of
    // it: 400 gives -20 and 200, 1000 gives -50 and 500. The typed 7 is replaced in the field too.
    EXPECT_EQ(Text("editLower"), "-50");
    EXPECT_EQ(Text("editThreshold"), "500");
    EXPECT_FLOAT_EQ(m_frame->Pipeline().Decoder().MinAmplitude(), 0.5f);
    EXPECT_EQ(m_view.Limits(), (waveview::WaveLimits{1000, -50, 500}));
    EXPECT_EQ(m_frame->Wave().lowerKPa, -50);

    // Leaves time for a surplus frame to arrive before the exact count is taken.
    QTest::qWait(200);
    const std::vector<Bytes> frames = DisplayFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], testenv::HexBytes("FF FF FF FF FF FF 40 46 05 0C 01 12 00 00 C8 43 00 00 A0 C1 00 00 F6"));
    // 1000.0f = 44 7A 00 00, -50.0f = C2 48 00 00.
    EXPECT_EQ(Bytes(frames[1].begin(), frames[1].begin() + 12), testenv::HexBytes("FF FF FF FF FF FF 40 46 05 0C 01 12"));
    // Each float travels with its lowest byte first, so 44 7A 00 00 appears as 00 00 7A 44, and
    // the upper limit precedes the lower. The last three bytes are compared only in the first
    // frame.
    EXPECT_EQ(Bytes(frames[1].begin() + 12, frames[1].end() - 3), testenv::HexBytes("00 00 7A 44 00 00 48 C2"));
    EXPECT_EQ(m_prompts->Boxes().size(), 0u);
}

TEST_F(WaveSetDlgTest, WithoutAutomaticTheFieldsApplyAsTyped)
{
    // Automatic is on when the dialog opens and would overwrite the lower limit and the threshold,
    // so it is switched off first.
    SetAutomatic(false);
    Type("editUpper", "300");
    Type("editLower", "0");
    Type("editThreshold", "120");
    Apply();
    ASSERT_TRUE(m_rig->WaitForReceived(1, std::chrono::milliseconds(10000)));
    // A lower limit of 0 is valid as long as the upper is above it, and the threshold of 120
    // reaches the decoder as 0.12.
    EXPECT_EQ(m_view.Limits(), (waveview::WaveLimits{300, 0, 120}));
    EXPECT_FLOAT_EQ(m_frame->Pipeline().Decoder().MinAmplitude(), 0.12f);
    EXPECT_FALSE(m_frame->Wave().automatic);
    EXPECT_EQ(Text("editLower"), "0");
}

TEST_F(WaveSetDlgTest, RefusalsChangeNothingAndSendNothing)
{
    struct Case {
        const char* name;
        bool automatic;
        const char* upper;
        const char* lower;
        const char* threshold;
        const char* message;
    };
    // Every field must parse, even one that automatic would replace, as the empty lower limit
    // shows. With automatic on, an upper of 0 derives a lower of 0, and -100 derives 5, so neither
    // upper is above its lower. Equal limits are refused too. 99999999999 exceeds the int maximum
    // of 2147483647.
    const Case cases[] = {
        {"not a whole number", true, "4x0", "-20", "200", CWaveSetDlg::kNotAWholeNumber},
        {"decimal", true, "400.5", "-20", "200", CWaveSetDlg::kNotAWholeNumber},
        {"empty lower", true, "400", "", "200", CWaveSetDlg::kNotAWholeNumber},
        {"beyond int", false, "400", "-20", "99999999999", CWaveSetDlg::kNotAWholeNumber},
        {"upper 0 automatic", true, "0", "-20", "200", CWaveSetDlg::kUpperNotAboveLower},
        {"negative automatic", true, "-100", "-20", "200", CWaveSetDlg::kUpperNotAboveLower},
        {"equal by hand", false, "100", "100", "50", CWaveSetDlg::kUpperNotAboveLower},
    };
    // Taken once, before the first case, so a change made by any refused apply also fails the
    // cases after it.
    const Snapshot before = Take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAutomatic(c.automatic);
        Type("editUpper", c.upper);
        Type("editLower", c.lower);
        Type("editThreshold", c.threshold);
        const std::size_t boxes = m_prompts->Boxes().size();
        // The answer is queued before the click, because the box opens and is answered within
        // Apply.
        m_prompts->ExpectBox(platform::BoxResult::Ok);
        Apply();
        ASSERT_EQ(m_prompts->Boxes().size(), boxes + 1);
        EXPECT_EQ(m_prompts->Boxes().back().request.text, c.message);
        EXPECT_TRUE(m_dlg->isVisible());
        EXPECT_EQ(Take(), before);
        // The fields are left as typed for the user to mend.
        EXPECT_EQ(Text("editLower"), c.lower);
    }
    // Checked once for all the cases: after the wait, not one of the refused applies may have sent
    // a frame.
    QTest::qWait(300);
    EXPECT_TRUE(m_rig->Received().empty());
}

}  // namespace
