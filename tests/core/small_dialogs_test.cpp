// The small windows of the telemetry core: the pressure-sensor calibration, the replay bar and
// the About box, driven as a user would.

#include "core/frame/main_frame.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/windows/about_dlg.h"
#include "core/windows/press_sensor_dlg.h"
#include "core/windows/wave_replay_dlg.h"

#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/field_texts.h"

#include "program_fonts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives three small windows with simulated key presses, mouse clicks and a timer callback, and
// checks both what they show and what they change. Controls are looked up by object name, so a
// missing one is reported by that name. The calibration tests share a fixture whose dialog works
// on the pipeline of a frame built beside it: text goes into the fields, a button is clicked, and
// the effect is read back from the pipeline's settings and one sample conversion. The replay bar
// and the About box are built inside their own tests.
template <typename T>
T* Child(QWidget& parent, const char* name)
{
    T* control = parent.findChild<T*>(QString::fromLatin1(name));
    // EXPECT and not ASSERT, because ASSERT_* returns without a value and this function has to
    // return a pointer.
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Replaces a field's content as a user would: Ctrl+A selects what is there, Delete clears it, and
// the new text arrives key by key. An empty text just leaves the field cleared.
void Type(QWidget& parent, const char* editName, const QString& text)
{
    QLineEdit* edit = Child<QLineEdit>(parent, editName);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    // A field that drops or alters a key is reported here. ASSERT leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(edit->text(), text);
}

void Click(QWidget& parent, const char* buttonName)
{
    QTest::mouseClick(Child<QPushButton>(parent, buttonName), Qt::LeftButton);
}

class SmallDialogsTest : public testenv::ProgramFontsTest {};

// ---- "标定压力传感器"

class PressSensorDlgTest : public SmallDialogsTest {
protected:
    void SetUp() override { Open(); }

    void Open()
    {
        // Loads the fields from the settings in force before the window shows. The tests open the
        // same dialog object repeatedly, so typed text from an earlier opening has to be replaced
        // here.
        m_dlg.OnInitDialog();
        m_dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dlg));
    }
    float Convert(float count) { return m_frame.Pipeline().CountsToMPa(count); }
    const PressureSensorSettings& Settings() { return m_frame.Pipeline().SensorSettings(); }

    // Members are built in this order and destroyed in reverse: the prompts are in place before
    // the frame and the dialog exist, and the frame outlives the dialog that was given a pointer
    // to its pipeline.
    testenv::ScopedScriptedPrompts m_prompts;
    CMainFrame m_frame;  // no port: only its pipeline is used
    CPressSensorDlg m_dlg{&m_frame.Pipeline()};
};

TEST_F(PressSensorDlgTest, ShowsTheDefaultsAndOkTakesTheFields)
{
    EXPECT_EQ(m_dlg.windowTitle(), QString::fromUtf8("标定压力传感器"));
    const std::pair<const char*, const char*> shown[] = {
        {"editCorrection", "0"}, {"editRangeLow", "0"}, {"editRangeHigh", "40"},
        {"editVoltageLow", "1"}, {"editVoltageHigh", "5"},
    };
    for (const auto& [name, text] : shown)
        EXPECT_EQ(Child<QLineEdit>(m_dlg, name)->text(), QString::fromLatin1(text)) << name;
    // The sample count lies at 0.375 of the range, and 0.375 * 40 = 15.
    EXPECT_FLOAT_EQ(Convert(4194304.f), 15.0f);
    testenv::SaveScreenshot(m_dlg, "press_sensor_dlg");

    Type(m_dlg, "editRangeHigh", "60");
    Click(m_dlg, "buttonOk");
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    // Same count, new upper range: 0.375 * 60 = 22.5.
    EXPECT_FLOAT_EQ(Convert(4194304.f), 22.5f);
    EXPECT_FLOAT_EQ(Settings().rangeHigh, 60.f);

    // The next opening shows the values in force; a correction comes off every pressure.
    Open();
    EXPECT_EQ(Child<QLineEdit>(m_dlg, "editRangeHigh")->text(), "60");
    Type(m_dlg, "editCorrection", "0.5");
    Click(m_dlg, "buttonOk");
    // The range of 60 from the first OK still holds, so the result is 22.5 - 0.5 = 22.0.
    EXPECT_FLOAT_EQ(Convert(4194304.f), 22.0f);
    EXPECT_EQ(m_prompts->Boxes().size(), 0u);
}

// The fields show about six significant digits, so 41.2345678 appears as 41.2346. Reading that
// text back on OK would shift the setting although the user changed nothing; an untouched field
// has to keep its exact value.
TEST_F(PressSensorDlgTest, OpeningAndOkKeepsValuesBeyondTheShownDigits)
{
    PressureSensorSettings exact;
    exact.rangeHigh = 41.2345678f;
    exact.voltageLow = 0.987654321f;
    ASSERT_TRUE(m_frame.Pipeline().SetSensorSettings(exact));
    Open();
    EXPECT_EQ(Child<QLineEdit>(m_dlg, "editRangeHigh")->text(), "41.2346");
    Click(m_dlg, "buttonOk");
    EXPECT_EQ(Settings(), exact);
}

TEST_F(PressSensorDlgTest, BadFieldsAreRefusedAndChangeNothing)
{
    struct Case {
        const char* edit;
        const char* text;
        const char* message;
        // A second field to fill, for cases that need two entries; null when one is enough.
        const char* edit2 = nullptr;
        const char* text2 = nullptr;
    };
    // 1e39 is a valid number but exceeds the largest float, about 3.4e38. A low voltage of 5 alone
    // is enough for equality, since the high one defaults to 5. In the last case each value fits a
    // float, but the voltages are only about 1.2e-7 apart, and 3e38 divided by that overflows.
    const Case cases[] = {
        {"editCorrection", "1,5", kNotANumberText},
        {"editRangeLow", "", kNotANumberText},
        {"editRangeHigh", "abc", kNotANumberText},
        {"editRangeHigh", "1e39", kNotANumberText},
        {"editVoltageLow", "inf", kNotANumberText},
        {"editVoltageLow", "2", CPressSensorDlg::kEqualVoltages, "editVoltageHigh", "2"},
        {"editVoltageLow", "5", CPressSensorDlg::kEqualVoltages},
        {"editRangeHigh", "3e38", CPressSensorDlg::kOutOfRange, "editVoltageHigh", "1.0000001"},
    };
    // A copy, because Settings() returns a reference and comparing that with itself would prove
    // nothing.
    const PressureSensorSettings before = Settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Puts the values in force back into the fields, so a bad text from the previous case
        // can't cause this one's refusal.
        Open();
        Type(m_dlg, c.edit, QString::fromUtf8(c.text));
        if (c.edit2)
            Type(m_dlg, c.edit2, QString::fromUtf8(c.text2));
        // The answer has to be scripted before the click that brings up the box.
        m_prompts->ExpectBox(platform::BoxResult::Ok);
        Click(m_dlg, "buttonOk");
        // Guards the back() below, which is undefined on an empty list.
        ASSERT_FALSE(m_prompts->Boxes().empty());
        EXPECT_EQ(m_prompts->Boxes().back().request.text, c.message);
        EXPECT_TRUE(m_dlg.isVisible());
        EXPECT_EQ(Settings(), before);
        EXPECT_FLOAT_EQ(Convert(4194304.f), 15.0f);
    }
}

TEST_F(PressSensorDlgTest, CancelKeepsTheValuesInForce)
{
    Type(m_dlg, "editRangeHigh", "60");
    Type(m_dlg, "editVoltageLow", "0");
    Click(m_dlg, "buttonCancel");
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Rejected);
    EXPECT_EQ(Settings(), PressureSensorSettings{});
    // And the next opening shows them again, not what was typed.
    Open();
    EXPECT_EQ(Child<QLineEdit>(m_dlg, "editRangeHigh")->text(), "40");
}

// ---- The replay bar

TEST_F(SmallDialogsTest, ReplayBarShowsWhatTheFrameSetsAndIgnoresTheHand)
{
    QWidget frame;
    frame.resize(600, 200);
    // The parent widget owns the bar and deletes it at the end of the test.
    auto* bar = new CWaveReplayDlg(&frame);
    QSlider* slider = Child<QSlider>(*bar, "sliderPosition");
    EXPECT_FALSE(bar->isWindow());  // a child without caption
    EXPECT_EQ(bar->size(), QSize(CWaveReplayDlg::kWidthPx, CWaveReplayDlg::kHeightPx));
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_EQ(slider->property("controlId").toInt(), 1043);

    bar->move(frame.width() - bar->width(), 40);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    bar->SetPosition(37);
    EXPECT_EQ(bar->Position(), 37);
    testenv::SaveScreenshot(*bar, "wave_replay_bar");

    // A hand move shows, and the next step puts the replay's position back.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_PageUp);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(bar->Position(), 100);
    bar->SetPosition(38);
    EXPECT_EQ(bar->Position(), 38);
    // Beyond the slider's maximum of 100, so the position is held there.
    bar->SetPosition(140);
    EXPECT_EQ(bar->Position(), 100);
}

// ---- "关于 Pelorin"

TEST_F(SmallDialogsTest, AboutBoxShowsTheVersionAndAnEmptyFieldAtEveryOpening)
{
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("关于 Pelorin"));
    EXPECT_EQ(Child<QLabel>(about, "labelVersion")->text(), "Pelorin V4.8.0");
    QLabel* icon = Child<QLabel>(about, "labelIcon");
    EXPECT_FALSE(icon->pixmap().isNull());
    QLineEdit* field = Child<QLineEdit>(about, "editText");
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->property("controlId").toInt(), 1202);

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        field->setText("left over");
        bool checked = false;
        // DoModal blocks in its own event loop, so the checks are queued first and run once that
        // loop turns. The click on OK at their end is what lets DoModal return.
        QTimer::singleShot(0, &about, [&] {
            EXPECT_TRUE(about.isVisible());
            EXPECT_TRUE(field->text().isEmpty());
            if (opening == 0)
                testenv::SaveScreenshot(about, "about_dlg");
            checked = true;
            Click(about, "buttonOk");
        });
        EXPECT_EQ(about.DoModal(), QDialog::Accepted);
        // Without this, a callback that did not run would pass unnoticed.
        EXPECT_TRUE(checked);
    }
    // Shown without DoModal the field is emptied too.
    field->setText("again");
    about.show();
    EXPECT_TRUE(field->text().isEmpty());
    about.close();
}

}  // namespace
