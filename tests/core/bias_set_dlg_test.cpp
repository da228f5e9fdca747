/*
 * Drives a correction-settings dialog through real key and mouse events and compares the job file
 * byte for byte after each action. The fixture writes a job file, loads it into the dialog and
 * keeps the written bytes as a baseline; the tests then type, press OK or exit, and check the
 * file, the settings in memory and the boxes shown. The file is a 207-byte coding table followed
 * by 28 bytes of settings, so tests patch a copy of the baseline at offset 207 to build the
 * expected result.
 */
#include "core/windows/bias_set_dlg.h"

#include "core/survey/job_file.h"
#include "scripted_prompts.h"
#include "test_environment.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using testenv::ReadFileBytes;
using testenv::WriteFileBytes;

// The values are picked to expose mistakes: 12.345678 has more digits than the dialog shows, DAO
// is negative, and both switches are on so that clearing them changes the file.
CorrectionSettings FileSettings()
{
    CorrectionSettings settings;
    settings.imo = 12.345678f;
    settings.dao = -3.5f;
    settings.emv = 0.125f;
    settings.pumpThreshold = 2500;
    settings.settleTime = 7;
    settings.azimuthDeclination = 1;
    settings.toolfaceCorrection = 1;
    return settings;
}

// Member order matters: the job path is built from the folder, and the dialog is given a pointer
// to the record, so the record is declared first and outlives it.
class BiasSetDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A coding table on disk that differs from the one in memory, so a write of the wrong
        // bytes shows.
        Bytes bytes(kJobFileSize);
        for (std::size_t i = 0; i < PulseModeRecord::kSize; ++i)
            bytes[i] = static_cast<uint8_t>(i * 5 + 1);
        // The settings start right after the table, at byte 207, and hold seven 4-byte values,
        // which makes the whole file 235 bytes.
        WriteCorrectionSettings(FileSettings(), bytes.data() + 207);
        WriteFileBytes(m_job, bytes);
        m_original = bytes;

        m_dlg.SetJobRecord(&m_jobRecord);
        // The file must be written before this call, which reads it into the edits and check
        // boxes.
        m_dlg.OnInitDialog(m_job.string());
        m_dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dlg));
    }

    // Looks a control up by its Qt object name, so those names are part of what the tests rely on.
    // The check is EXPECT because ASSERT cannot be used in a function that returns a value.
    template <typename T>
    T* Control(const char* name)
    {
        T* control = m_dlg.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // Replaces the whole text as a user would: select all, delete, then type. An empty text leaves
    // the edit cleared. The final comparison catches an edit that swallowed or altered a key,
    // which would otherwise make a later check misleading.
    void Type(const char* editName, const QString& text)
    {
        QLineEdit* edit = Control<QLineEdit>(editName);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        ASSERT_EQ(edit->text(), text);
    }

    // The click is delivered synchronously, so the button's handler has finished when this
    // returns. A box it raises must therefore be announced with ExpectBox beforehand.
    void Press(const char* buttonName) { QTest::mouseClick(Control<QPushButton>(buttonName), Qt::LeftButton); }

    fs::path m_dir = testenv::FreshDir("bias_set_dlg");
    fs::path m_job = m_dir / "job.ini";
    Bytes m_original;
    PulseModeRecord m_jobRecord = DefaultPulseModeRecord();
    CBiasSetDlg m_dlg;
    testenv::ScopedScriptedPrompts m_prompts;  // any box not expected fails the test
};

TEST_F(BiasSetDlgTest, OpensWithTheJobFilesSettings)
{
    EXPECT_EQ(m_dlg.windowTitle(), QString::fromUtf8("修正参数设置"));
    EXPECT_TRUE(m_dlg.isModal());
    EXPECT_EQ(Control<QLineEdit>("editImo")->text(), "12.3457");
    EXPECT_EQ(Control<QLineEdit>("editDao")->text(), "-3.5");
    EXPECT_EQ(Control<QLineEdit>("editEmv")->text(), "0.125");
    EXPECT_EQ(Control<QLineEdit>("editThreshold")->text(), "2500");
    EXPECT_EQ(Control<QLineEdit>("editSettleTime")->text(), "7");
    EXPECT_TRUE(Control<QCheckBox>("checkAzimuthDeclination")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>("checkToolfaceCorrection")->isChecked());
    EXPECT_EQ(Control<QCheckBox>("checkAzimuthDeclination")->text(), QString::fromUtf8("显示时对方位补偿磁偏角"));
    EXPECT_EQ(Control<QCheckBox>("checkToolfaceCorrection")->text(), QString::fromUtf8("显示时对工具面补偿系统误差"));
    EXPECT_EQ(Control<QPushButton>("buttonOk")->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(Control<QPushButton>("buttonExit")->text(), QString::fromUtf8("退出"));
    EXPECT_EQ(m_dlg.Settings(), FileSettings());
}

TEST_F(BiasSetDlgTest, OkWritesOnlyTheSettingsAndStaysOpen)
{
    Type("editImo", "1.25");
    Type("editDao", "-2");
    Type("editEmv", "-4.5");
    Type("editThreshold", "0");
    Type("editSettleTime", "12");
    Press("buttonOk");

    // The check boxes were not touched and the file has both at 1, so this comparison also relies
    // on a default CorrectionSettings having both switches at 1.
    CorrectionSettings expected;
    expected.imo = 1.25f;
    expected.dao = -2.0f;
    expected.emv = -4.5f;
    expected.pumpThreshold = 0;
    expected.settleTime = 12;
    EXPECT_EQ(m_dlg.Settings(), expected);
    // Starting from the original bytes proves that the table on disk survives: writing the record
    // held in memory instead would change the first 207 bytes.
    Bytes file = m_original;
    WriteCorrectionSettings(expected, file.data() + 207);
    EXPECT_EQ(ReadFileBytes(m_job), file);
    EXPECT_TRUE(m_dlg.isVisible());
    EXPECT_TRUE(m_prompts->Boxes().empty());

    Press("buttonOk");
    EXPECT_EQ(ReadFileBytes(m_job), file);
    EXPECT_TRUE(m_dlg.isVisible());
}

TEST_F(BiasSetDlgTest, UntickedSwitchesStoreZero)
{
    QTest::mouseClick(Control<QCheckBox>("checkAzimuthDeclination"), Qt::LeftButton);
    QTest::mouseClick(Control<QCheckBox>("checkToolfaceCorrection"), Qt::LeftButton);
    Press("buttonOk");
    const Bytes file = ReadFileBytes(m_job);
    ASSERT_EQ(file.size(), kJobFileSize);
    // Five 4-byte values precede the switches, 207 + 20 = 227, so the last 8 bytes are the two
    // switches.
    EXPECT_EQ(Bytes(file.begin() + 227, file.end()), Bytes(8, 0));
    EXPECT_EQ(m_dlg.Settings().azimuthDeclination, 0);
    EXPECT_EQ(m_dlg.Settings().toolfaceCorrection, 0);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 227), Bytes(m_original.begin(), m_original.begin() + 227));
}

TEST_F(BiasSetDlgTest, BadFieldIsRefusedAndChangesNothing)
{
    struct Case {
        const char* edit;
        const char* text;
        const char* message;
    };
    // The numeric limits are tested just outside the range: 2147483648 is one more than a 32-bit
    // signed integer holds, and 1e39 exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        {"editDao", "abc", "请输入一个数字。"},
        {"editImo", "", "请输入一个数字。"},
        {"editEmv", "inf", "请输入一个数字。"},
        {"editDao", "nan", "请输入一个数字。"},
        {"editImo", "1e39", "请输入一个数字。"},  // no float holds it
        {"editEmv", "1,5", "请输入一个数字。"},
        {"editThreshold", "1.5", "请输入一个整数。"},
        {"editThreshold", "2147483648", "请输入一个整数。"},
        {"editSettleTime", "abc", "请输入一个整数。"},
        {"editSettleTime", "5x", "请输入一个整数。"},
    };
    for (const Case& c : cases) {
        // Reloading puts the file's values back into the edits, so the bad text of the previous
        // case cannot cause this case's refusal.
        m_dlg.OnInitDialog(m_job.string());
        // A valid change before the bad field must not be taken either.
        Type(c.edit == std::string("editImo") ? "editSettleTime" : "editImo", "1");
        Type(c.edit, QString::fromUtf8(c.text));
        m_prompts->ExpectBox(platform::BoxResult::Ok);
        Press("buttonOk");

        ASSERT_FALSE(m_prompts->Boxes().empty()) << c.edit << " " << c.text;
        EXPECT_EQ(m_prompts->Boxes().back().request.text, c.message) << c.edit << " " << c.text;
        EXPECT_EQ(m_dlg.focusWidget(), Control<QLineEdit>(c.edit)) << c.edit << " " << c.text;
        // Together with the file check below, this requires all fields to be validated before the
        // first one is stored.
        EXPECT_EQ(m_dlg.Settings(), FileSettings()) << c.edit << " " << c.text;
        EXPECT_EQ(ReadFileBytes(m_job), m_original) << c.edit << " " << c.text;
        EXPECT_TRUE(m_dlg.isVisible());
    }
}

// The fields are filled in reverse order, so reporting the most or least recently edited one would
// not pass by accident. The message asks for a number rather than an integer, which also tells EMV
// from the two integer fields.
TEST_F(BiasSetDlgTest, FirstBadFieldInOrderIsReported)
{
    // Order IMO, DAO, EMV, threshold, settle time; EMV (1032) is checked before threshold.
    Type("editSettleTime", "x");
    Type("editThreshold", "y");
    Type("editEmv", "z");
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Press("buttonOk");
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "请输入一个数字。");
    EXPECT_EQ(m_dlg.focusWidget(), Control<QLineEdit>("editEmv"));
}

TEST_F(BiasSetDlgTest, UnchangedTextsKeepTheExactStoredValues)
{
    // 12.345678 shows as "12.3457"; pressing "确定" must not round what is stored.
    Press("buttonOk");
    // Parsing "12.3457" again would give a different float, so an edit whose text is unchanged has
    // to keep the loaded value.
    EXPECT_EQ(ReadFileBytes(m_job), m_original);
    EXPECT_EQ(m_dlg.Settings(), FileSettings());

    // A NaN that a file brought in is shown, but never written back.
    Bytes withNan = m_original;
    // Floats are stored low byte first. DAO is the second value, at 211, and -3.5 is 00 00 60 C0;
    // replacing its upper two bytes gives 00 00 C0 7F, a quiet NaN.
    withNan[207 + 4 + 2] = 0xC0, withNan[207 + 4 + 3] = 0x7F;  // DAO = NaN
    WriteFileBytes(m_job, withNan);
    m_dlg.OnInitDialog(m_job.string());
    EXPECT_EQ(Control<QLineEdit>("editDao")->text(), "nan");
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Press("buttonOk");
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "请输入一个数字。");
    EXPECT_EQ(m_dlg.focusWidget(), Control<QLineEdit>("editDao"));
    EXPECT_EQ(ReadFileBytes(m_job), withNan);
}

TEST_F(BiasSetDlgTest, ExitWritesNothing)
{
    Type("editImo", "45");
    QTest::mouseClick(Control<QCheckBox>("checkAzimuthDeclination"), Qt::LeftButton);
    Press("buttonExit");
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Rejected);
    EXPECT_EQ(ReadFileBytes(m_job), m_original);
    // Leaving must drop the typed text in memory as well as on disk.
    EXPECT_EQ(m_dlg.Settings(), FileSettings());
}

TEST_F(BiasSetDlgTest, DeletedJobFileGetsTheWholeJobFromMemory)
{
    fs::remove(m_job);
    Type("editThreshold", "3000");
    Press("buttonOk");
    CorrectionSettings expected = FileSettings();
    expected.pumpThreshold = 3000;
    // With the file gone there is no table to preserve, so it comes from the record passed to
    // SetJobRecord, not from the pattern SetUp wrote.
    EXPECT_EQ(ReadFileBytes(m_job), JobFileBytes(m_jobRecord, expected));
}

TEST_F(BiasSetDlgTest, FileWithoutSettingsKeepsTheValuesInMemory)
{
    CorrectionSettings inMemory;
    inMemory.emv = -7.25f;
    inMemory.settleTime = 3;
    inMemory.toolfaceCorrection = 0;
    m_dlg.SetSettings(inMemory);
    // The sizes cover an empty file, a cut table, a table with no settings, and settings one byte
    // short of 235. At 234 most values could still be read, so the checks show that a partial
    // block is ignored as a whole.
    for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{207}, std::size_t{234}}) {
        Bytes shortFile = m_original;
        shortFile.resize(size);
        WriteFileBytes(m_job, shortFile);
        m_dlg.OnInitDialog(m_job.string());
        EXPECT_EQ(m_dlg.Settings(), inMemory) << size;
        EXPECT_EQ(Control<QLineEdit>("editEmv")->text(), "-7.25") << size;
        EXPECT_EQ(Control<QLineEdit>("editSettleTime")->text(), "3") << size;
        EXPECT_FALSE(Control<QCheckBox>("checkToolfaceCorrection")->isChecked()) << size;
    }
    m_dlg.OnInitDialog((m_dir / "missing.ini").string());
    EXPECT_EQ(m_dlg.Settings(), inMemory);

    // Saving to a 207-byte file keeps its table and adds the settings.
    Bytes recordOnly(m_original.begin(), m_original.begin() + 207);
    WriteFileBytes(m_job, recordOnly);
    m_dlg.OnInitDialog(m_job.string());
    Press("buttonOk");
    Bytes expected = recordOnly;
    expected.resize(kJobFileSize);
    WriteCorrectionSettings(inMemory, expected.data() + 207);
    EXPECT_EQ(ReadFileBytes(m_job), expected);
}

TEST_F(BiasSetDlgTest, WriteFailureIsReportedWithTheFile)
{
    // The parent folder is never created, so opening the file for writing fails. The last check
    // shows that saving does not create the folder either.
    const fs::path nowhere = m_dir / "gone" / "job.ini";
    m_dlg.OnInitDialog(nowhere.string());
    Type("editImo", "2");
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Press("buttonOk");
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_NE(m_prompts->Boxes()[0].request.text.find(nowhere.string()), std::string::npos)
        << m_prompts->Boxes()[0].request.text;
    EXPECT_FLOAT_EQ(m_dlg.Settings().imo, 2.0f);  // in force although not written
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

TEST_F(BiasSetDlgTest, DoModalRunsUntilExit)
{
    // SetUp already showed the dialog, so it is hidden first to prove that DoModal shows it
    // itself.
    m_dlg.hide();
    // DoModal blocks until the dialog closes, so the steps are queued beforehand and run once its
    // event loop starts.
    QTimer::singleShot(0, &m_dlg, [this] {
        EXPECT_TRUE(m_dlg.isVisible());
        EXPECT_EQ(Control<QLineEdit>("editImo")->text(), "12.3457");
        Press("buttonOk");  // does not end the loop
        Press("buttonExit");
    });
    EXPECT_EQ(m_dlg.DoModal(m_job.string()), QDialog::Rejected);
    // OK did save here, but with no edits the bytes come out identical.
    EXPECT_EQ(ReadFileBytes(m_job), m_original);
}

}  // namespace
