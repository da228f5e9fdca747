// The drawworks calibration dialog behind the depth dialog's "绞车标定": its fields are the live
// drum model, "保存" keeps named records of "Save/winch.ini", "应用" hands the record's index to
// the depth dialog and closes, and a bad or zero K changes nothing.

#include "calibration_dlg_fixture.h"
#include "depth/calibration/winch_dlg.h"
#include "screenshot.h"
#include "shared/field_texts.h"

#include <QPushButton>
#include <QTimer>

namespace {

using namespace depthtest;

// Drives the winch calibration dialog as a child of an opened depth dialog and checks its edits,
// the bytes of "Save/winch.ini" and the tracker's drum and index against each other. Records and
// settings go to disk before Open(), which reads them. Where the dialog is opened by its button it
// runs modally, so the checks are posted as a zero timer before the click; elsewhere
// OnInitDialog() and show() stand in for that loop. An expected box is queued before the step that
// raises it.
constexpr char kSevenA1[] =
    "01 00 00 00 37 00 02 00 00 00 41 00 31 00 20 00 00 00 13 00 00 00 20 00 00 00 92 09 00 00 0C 00 00 00 "
    "A5 5A BB C6 30 34 E6 40 00 00 00 00";

class WinchDlgTest : public CalibrationDlgTest {
protected:
    CWinchDlg& Winch() { return depthDlg->Winch(); }
    QLineEdit* Edit(int id) { return Winch().Edit(id); }
    // Lists the edits in the argument order of DrumModel, so DrumModel(30, 10, 30, 2000, 8) reads
    // back as "30", "10", "30", "2000", "8".
    QStringList DrumTexts()
    {
        QStringList texts;
        for (int id : {CWinchDlg::kD, CWinchDlg::kN1, CWinchDlg::kN, CWinchDlg::kL1, CWinchDlg::kK})
            texts << Edit(id)->text();
        return texts;
    }
    // Stores a record through the record file, not the dialog, so a test can start with known
    // indexes: the first call makes record 0, the next record 1. A failed ASSERT here leaves this
    // helper but not the calling test.
    void SaveRecord(const char16_t* crew, const char16_t* well, depth::DrumModel drum)
    {
        depth::WinchCalibration record;
        record.crew = crew;
        record.well = well;
        record.drum = drum;
        record.saved = TestClock();
        ASSERT_EQ(depth::WinchCalibrationFile().Save(record).status, depth::NamedRecordFile::WriteStatus::Written);
    }
};

TEST_F(WinchDlgTest, WithoutTheFileTheButtonShowsTheDefaultsAndSaveWantsBothNames)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(depthDlg->Control(CDepthSysDlg::kWinchCalibration)->isEnabled());
    // Queued now, raised later: the missing file is reported when the click at the end of the test
    // opens the dialog.
    ExpectBox("未找到绞车标定文件");
    bool ran = false;
    // The click below does not return until the dialog closes, so the checks must already be in
    // the event queue. The flag shows that they ran; without it a dialog that never opened would
    // pass.
    QTimer::singleShot(0, [&] {
        ran = true;
        EXPECT_TRUE(Winch().isModal());
        EXPECT_EQ(Winch().windowTitle(), QStringLiteral("绞车标定"));
        EXPECT_EQ(DrumTexts(), (QStringList{"32", "19", "32", "2450", "12"}));
        EXPECT_TRUE(Winch().Button(CWinchDlg::kApply)->isDefault());
        EXPECT_EQ(Winch().Button(CWinchDlg::kLoad)->text(), QStringLiteral("载入"));
        testenv::SaveScreenshot(Winch(), "winch_dlg");

        // The crew is asked for before the well, so with both empty just the crew box comes up.
        ExpectBox("请输入队号");
        Click(Winch().Button(CWinchDlg::kSave));
        Type(Edit(CWinchDlg::kCrew), "7");
        ExpectBox("请输入井号");
        Click(Winch().Button(CWinchDlg::kSave));
        EXPECT_FALSE(Exists("Save/winch.ini"));

        Type(Edit(CWinchDlg::kWell), "A1");
        Click(Winch().Button(CWinchDlg::kSave));
        EXPECT_EQ(Read("Save/winch.ini"), Hex(kSevenA1));
        // Names hold 31 characters at most.
        Type(Edit(CWinchDlg::kWell), std::string(40, 'x').c_str());
        EXPECT_EQ(Edit(CWinchDlg::kWell)->text().size(), 31);
        // Ends the modal loop. Without it the click that opened the dialog would never return.
        Winch().OnCancel();
    });
    Click(depthDlg->Control(CDepthSysDlg::kWinchCalibration));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(Winch().isVisible());
    EXPECT_EQ(depthDlg->Tracker().State().winchIndex, -1);  // cancelled: no index handed over
}

TEST_F(WinchDlgTest, BadLinesAreRefusedApplyHandsTheIndexAndTheNextReadingUsesIt)
{
    // Takes index 0, so the record applied below lands at 1, which neither the unset -1 nor a
    // default 0 could imitate.
    SaveRecord(u"1", u"W1", depth::DrumModel(30, 10, 30, 2000, 8));
    ASSERT_NE(Open(), nullptr);
    Winch().OnInitDialog();  // index -1: nothing loaded, no box
    Winch().show();
    Type(Edit(CWinchDlg::kCrew), "7");
    Type(Edit(CWinchDlg::kWell), "A1");
    const Bytes before = Read("Save/winch.ini");

    struct Case {
        const char* k;
        const char* refusal;
    };
    // 40 is typed as D beside each bad K, so a handler that took over the fields before it had
    // checked them all would leave a drum differing from the default.
    for (const Case& c : {Case{"0", depth::kZeroLinesText}, Case{"1.5", kNotAnIntegerText}}) {
        Type(Edit(CWinchDlg::kD), "40");
        Type(Edit(CWinchDlg::kK), c.k);
        for (int button : {CWinchDlg::kSave, CWinchDlg::kApply}) {
            ExpectBox(c.refusal);
            Click(Winch().Button(button));
            // A bad K keeps the dialog open even on "应用", unlike a missing crew, which lets it
            // close.
            EXPECT_TRUE(Winch().isVisible()) << c.k;
            EXPECT_EQ(Read("Save/winch.ini"), before) << c.k;
            EXPECT_EQ(depthDlg->Tracker().Drum(), depth::DrumModel()) << c.k;
        }
    }
    // The count is 48 past 10000, the zero of travel, and that is worth L1 / K: 2450 / 12 = 204.17
    // mm, shown in metres as 0.20.
    Reading(10048, 0);
    EXPECT_EQ(Shown(depth::control::kBlockHeight), QStringLiteral("0.20"));  // 2450 / 12 mm

    // Puts D back from the 40 of the loop, so the applied drum differs from the default in K
    // alone.
    Type(Edit(CWinchDlg::kD), "32");
    Type(Edit(CWinchDlg::kK), "24");
    Click(Winch().Button(CWinchDlg::kApply));
    EXPECT_FALSE(Winch().isVisible());
    // Applying also ends as Rejected, so a caller cannot tell it from "退出" by the result and has
    // to look at the index.
    EXPECT_EQ(Winch().result(), QDialog::Rejected);
    EXPECT_EQ(depthDlg->Tracker().State().winchIndex, 1);
    // The same count again: 2450 / 24 halves the height, so the new drum is used without reopening
    // the depth dialog.
    Reading(10048, 0);
    EXPECT_EQ(Shown(depth::control::kBlockHeight), QStringLiteral("0.10"));  // 102.08 mm
    // The first four bytes hold the winch index, low byte first.
    EXPECT_EQ(Slice(Read("Save/depth.ini"), 0, 4), Hex("01 00 00 00"));
    // "保存" was refused both times above, so this record was stored by "应用" itself.
    EXPECT_EQ(depth::WinchCalibrationFile().List().records.at(1).drum, depth::DrumModel(32, 19, 32, 2450, 24));
}

TEST_F(WinchDlgTest, ApplyWithoutACrewStillLooksTheIndexUpAndCloses)
{
    SaveRecord(u"1", u"W1", depth::DrumModel(30, 10, 30, 2000, 8));
    // The index is seeded through the settings file because Open() loads it from there;
    // OnInitDialog() then fills the edits from record 0.
    depth::DepthSettings settings;
    settings.winchIndex = 0;
    Write("Save/depth.ini", settings.Write());
    ASSERT_NE(Open(), nullptr);
    Winch().OnInitDialog();
    EXPECT_EQ(Edit(CWinchDlg::kCrew)->text(), QStringLiteral("1"));
    EXPECT_EQ(DrumTexts(), (QStringList{"30", "10", "30", "2000", "8"}));
    Winch().show();
    // The stored record has crew "1", so the emptied name matches nothing and the lookup that
    // follows the refused save finds no index.
    Type(Edit(CWinchDlg::kCrew), "");
    ExpectBox("请输入队号");
    Click(Winch().Button(CWinchDlg::kApply));
    EXPECT_FALSE(Winch().isVisible());
    EXPECT_EQ(depthDlg->Tracker().State().winchIndex, 0);  // no match: kept

    // Without the file, "应用" sets -1.
    std::filesystem::remove(m_dir / "Save/winch.ini");
    ExpectBox("未找到绞车标定文件");
    Winch().OnInitDialog();
    Winch().show();
    // The edits held well and crew of record 0 a moment ago; opening without the file empties the
    // crew rather than leaving the old one.
    EXPECT_EQ(Edit(CWinchDlg::kCrew)->text(), QString());
    ExpectBox("请输入队号");
    Click(Winch().Button(CWinchDlg::kApply));
    EXPECT_EQ(depthDlg->Tracker().State().winchIndex, -1);
    // The refused save must not create the file as a side effect.
    EXPECT_FALSE(Exists("Save/winch.ini"));
}

TEST_F(WinchDlgTest, LoadCopiesThePickedRecordIntoTheEditsAndTheLiveModel)
{
    SaveRecord(u"1", u"W1", depth::DrumModel(30, 10, 30, 2000, 8));
    SaveRecord(u"2", u"W2", depth::DrumModel(31, 11, 31, 2100, 9));
    SaveRecord(u"3", u"W3", depth::DrumModel(34, 12, 33, 2200, 10));
    ASSERT_NE(Open(), nullptr);
    Winch().OnInitDialog();
    Winch().show();

    // "退出" copies nothing.
    QTimer::singleShot(0, [&] {
        // The picker is shared by mode, so "载入" has to set the winch mode before it runs it. This
        // timer is posted first because the picker is modal too.
        EXPECT_EQ(Winch().Picker().Mode(), CWinchSelDlg::kWinchMode);
        ClickRow(Winch().Picker().List(), 2);
        Click(Winch().Picker().Button(CWinchSelDlg::kExit));
    });
    Click(Winch().Button(CWinchDlg::kLoad));
    // Row 2 was selected when the picker was left, so a copy made on selection instead of on "确定"
    // would show here.
    EXPECT_EQ(DrumTexts(), (QStringList{"32", "19", "32", "2450", "12"}));

    QTimer::singleShot(0, [&] {
        ClickRow(Winch().Picker().List(), 2);
        Click(Winch().Picker().Button(CWinchSelDlg::kOk));
    });
    Click(Winch().Button(CWinchDlg::kLoad));
    EXPECT_EQ(DrumTexts(), (QStringList{"34", "12", "33", "2200", "10"}));
    EXPECT_EQ(Edit(CWinchDlg::kCrew)->text(), QStringLiteral("3"));
    EXPECT_EQ(Edit(CWinchDlg::kWell)->text(), QStringLiteral("W3"));
    // Live at once, the index unchanged.
    EXPECT_EQ(depthDlg->Tracker().Drum(), depth::DrumModel(34, 12, 33, 2200, 10));
    EXPECT_EQ(depthDlg->Tracker().State().winchIndex, -1);
    // Travel is counted from 10000. With the loaded drum, 48 counts more give 2200 / 10 = 220 mm,
    // compared exactly as floats.
    EXPECT_EQ(Winch().CountsToTravel(10000), 0.0f);
    EXPECT_EQ(Winch().CountsToTravel(10048), 2200.0f / 10.0f);
}

TEST_F(WinchDlgTest, ADamagedFileOpensOnTheRecordsBeforeItAndRefusesSaves)
{
    SaveRecord(u"1", u"W1", depth::DrumModel(30, 10, 30, 2000, 8));
    SaveRecord(u"2", u"W2", depth::DrumModel(31, 11, 31, 2100, 9));
    SaveRecord(u"3", u"W3", depth::DrumModel(34, 12, 33, 2200, 10));
    Bytes bytes = Read("Save/winch.ini");
    // Each record takes 40 bytes plus 2 per name character: "1" and "W1" make 46, so the third
    // starts at byte 92. A count of 32 is one above the 31 characters a name may have.
    bytes[2 * 46] = 32;  // the third record's crew count
    Write("Save/winch.ini", bytes);
    depth::DepthSettings settings;
    // Points at the damaged record, which makes the dialog fall back to the last readable one,
    // "2-W2".
    settings.winchIndex = 2;
    Write("Save/depth.ini", settings.Write());

    ExpectBox("绞车标定文件 \"Save/winch.ini\" 已损坏");  // the settings load says so
    prompts->ExpectBox(platform::BoxResult::Ok);         // with the reader's reason
    ASSERT_NE(Open(), nullptr);
    Winch().OnInitDialog();
    EXPECT_EQ(Edit(CWinchDlg::kWell)->text(), QStringLiteral("W2"));
    Winch().show();
    ExpectBox("Save/winch.ini 已损坏，未保存！");
    Click(Winch().Button(CWinchDlg::kSave));
    // The refused save leaves the damaged bytes as they were, so the third record is not cut off
    // by a rewrite.
    EXPECT_EQ(Read("Save/winch.ini"), bytes);

    // The mode is set before OnInitDialog() fills the rows; the picker then lists the two records
    // ahead of the damage.
    Winch().Picker().SetMode(CWinchSelDlg::kWinchMode);
    Winch().Picker().OnInitDialog();
    EXPECT_EQ(Column(Winch().Picker().List(), 1), (QStringList{"1-W1", "2-W2"}));
}

}  // namespace
