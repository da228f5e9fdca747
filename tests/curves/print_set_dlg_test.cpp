// The gamma print settings dialog opened from the gamma table: what it shows with and without
// "Save/PrintSet.ini", what "确定" writes, the print records it leaves, and a file that cannot
// be written.

#include "curves/printing/print_set_dlg.h"
#include "file_size_limit.h"
#include "gamma_table_fixture.h"
#include "platform/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <string>

namespace fs = std::filesystem;
using platform::BoxResult;
using tessaly::CPrintSetDlg;
using tessaly::CTessalyListView;
using testenv::GammaRecord;

namespace {

// The lines in code page 936, each ended by CR LF.
std::string Lines(std::initializer_list<std::string> lines)
{
    std::string out;
    // Each line gets its own CR LF, the last one too, so an empty string still holds its place as
    // an empty line.
    for (const auto& line : lines)
        out += platform::Utf8ToGbk(line).bytes + "\r\n";
    return out;
}

// The base fixture supplies the frame, the gamma table and the scripted prompts. Settings() and
// PrintRecords() return references into the frame's own variables, so a test can set them before
// the dialog opens and sees what it leaves after closing.
class PrintSetDlg : public testenv::GammaTableTest {
protected:
    PrintSetDlg() : GammaTableTest("print-set") {}

    GammaPrintSettingsRecord& Settings() const { return m_frame->Variables().GammaPrintSettings; }
    std::vector<GmPlotRecord>& PrintRecords() const { return m_frame->Variables().gammaPrintRecords; }

    // "打印信息设置" from the table; `act` plays the user in the dialog.
    void Open(const std::function<void(CPrintSetDlg&)>& act)
    {
        // The call returns only when the dialog has closed, so `act` must end it with OK (button
        // 1), Cancel (button 2) or reject().
        EXPECT_TRUE(testenv::PlayModal<CPrintSetDlg>([this] { Table().OnPrintInfoSettings(); }, act));
    }
    static void Click(CPrintSetDlg& dlg, int id) { QTest::mouseClick(dlg.Button(id), Qt::LeftButton); }
    static std::string Text(CPrintSetDlg& dlg, int id) { return dlg.Edit(id)->text().toStdString(); }
};

}  // namespace

TEST_F(PrintSetDlg, WithoutAFileItOpensEmptyAndOkWritesTheDefaults)
{
    Open([](CPrintSetDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Gamma打印信息"));
        for (const auto& [id, member] : CPrintSetDlg::SingleTextIds())
            EXPECT_EQ(Text(dlg, id), "") << id;
        // -1 means that nothing is selected: without a file the boxes do not show the settings'
        // 300 and 500.
        EXPECT_EQ(dlg.RangeCombo()->currentIndex(), -1);
        EXPECT_EQ(dlg.ScaleCombo()->currentIndex(), -1);
        EXPECT_EQ(dlg.RangeCombo()->count(), 6);
        EXPECT_EQ(dlg.ScaleCombo()->itemText(2), QStringLiteral("1:500"));
        EXPECT_TRUE(dlg.Radio(CPrintSetDlg::kIdXNatural)->isChecked());
        EXPECT_TRUE(dlg.Radio(CPrintSetDlg::kIdYMd)->isChecked());
        for (int id : {CPrintSetDlg::kIdLasGamma, CPrintSetDlg::kIdLasHighLow, CPrintSetDlg::kIdLasLeftRight})
            EXPECT_TRUE(dlg.Check(id)->isChecked()) << id;
        EXPECT_EQ(dlg.Button(3)->text(), QStringLiteral("LAS"));
        // OK with nothing selected in either box keeps the numbers already in the settings, which
        // is where the 300 and 500 below come from.
        Click(dlg, 1);
    });
    std::string expected = "300\r\n0\r\n500\r\n0\r\n";
    // Four number lines and 60 empty text lines make the file's 64 lines.
    for (int i = 0; i < 60; ++i)
        expected += "\r\n";
    EXPECT_EQ(testenv::FileText("Save/PrintSet.ini"), expected);
}

TEST_F(PrintSetDlg, OpeningAppliesTheFileAndItsRules)
{
    // Range 250 is none of the list; ten lines leave the other texts empty.
    testenv::WriteFileText("Save/PrintSet.ini", Lines({"250", "1", "1000", "1", "公司", "W1", "F", "L", "R", "中国"}));
    // The first and last depths, 100 and 250, become the "100.00m To 250.00m" checked below.
    LoadRecords({GammaRecord(100.0f), GammaRecord(180.0f), GammaRecord(250.0f)});
    Open([](CPrintSetDlg& dlg) {
        EXPECT_EQ(dlg.RangeCombo()->currentIndex(), 2);  // 300
        EXPECT_EQ(dlg.ScaleCombo()->currentIndex(), 2);  // 500
        EXPECT_TRUE(dlg.Radio(CPrintSetDlg::kIdXAzimuthal)->isChecked());
        EXPECT_TRUE(dlg.Radio(CPrintSetDlg::kIdYTvd)->isChecked());
        EXPECT_EQ(Text(dlg, 1003), "公司");
        EXPECT_EQ(Text(dlg, 1004), "W1");
        EXPECT_EQ(Text(dlg, 1008), "中国");
        EXPECT_EQ(Text(dlg, 1068), "");
        // The interval is the last line of the file, far beyond these ten, so it falls back to
        // 0.1000.
        EXPECT_EQ(Text(dlg, 1024), "0.1000");
        EXPECT_EQ(Text(dlg, 1060), "100.00m To 250.00m");
        EXPECT_EQ(Text(dlg, 1061), "1 : 500");
        // "1:200" and OK: the Scale text stays as it was until the next opening.
        dlg.ScaleCombo()->setCurrentIndex(1);
        dlg.Edit(1003)->setText(QString::fromUtf8("中油测井"));
        Click(dlg, 1);
    });
    // OK takes the scale from the box, whose index 1 is 200, while scaleText still holds what the
    // opening worked out for 500.
    EXPECT_EQ(Settings().scale, 200.0f);
    EXPECT_EQ(Settings().range, 300.0f);
    EXPECT_EQ(Settings().scaleText, "1 : 500");
    const auto bytes = testenv::ReadFileBytes("Save/PrintSet.ini");
    // The 250 and 1000 that were read are gone from the file: it now holds the corrected range 300
    // and the chosen scale 200. Both axes keep their 1.
    const std::string head = "300\r\n1\r\n200\r\n1\r\n";
    // Four characters at two bytes each in code page 936, then the line end.
    const std::vector<uint8_t> company = {0xD6, 0xD0, 0xD3, 0xCD, 0xB2, 0xE2, 0xBE, 0xAE, '\r', '\n'};
    // Guards the iterator arithmetic below, which would run past the end of a shorter file.
    ASSERT_GT(bytes.size(), head.size() + company.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    EXPECT_TRUE(std::equal(company.begin(), company.end(), bytes.begin() + static_cast<long>(head.size())));

    Open([](CPrintSetDlg& dlg) {
        // This opening works the text out again, now from the stored scale of 200.
        EXPECT_EQ(Text(dlg, 1061), "1 : 200");
        EXPECT_EQ(Text(dlg, 1003), "中油测井");
        EXPECT_EQ(dlg.ScaleCombo()->currentIndex(), 1);
        dlg.reject();
    });
}

TEST_F(PrintSetDlg, AnEmptyDepthLoggedWithAnEmptyTable)
{
    testenv::WriteFileText("Save/PrintSet.ini", Lines({"300", "0", "500", "0"}));
    Open([](CPrintSetDlg& dlg) {
        // With no rows both depths are empty texts, and only the fixed parts remain.
        EXPECT_EQ(Text(dlg, 1060), "m To m");
        dlg.reject();
    });
}

TEST_F(PrintSetDlg, CancelChangesNeitherFileNorSettings)
{
    testenv::WriteFileText("Save/PrintSet.ini", Lines({"500", "0", "100", "0", "C"}));
    const auto before = testenv::ReadFileBytes("Save/PrintSet.ini");
    // A marker record that OK would replace, because OK rebuilds the list from the table.
    PrintRecords() = {GmPlotRecord{1, 2, 3, 4, 5, 6}};
    Open([](CPrintSetDlg& dlg) {
        dlg.Edit(1003)->setText(QStringLiteral("changed"));
        dlg.RangeCombo()->setCurrentIndex(0);
        Click(dlg, 2);
    });
    EXPECT_EQ(testenv::ReadFileBytes("Save/PrintSet.ini"), before);
    // Opening has already copied the file into the settings, so "C" and 500 are the file's values;
    // what Cancel drops are the edits made in the dialog.
    EXPECT_EQ(Settings().company, "C");
    EXPECT_EQ(Settings().range, 500.0f);
    EXPECT_EQ(PrintRecords(), (std::vector<GmPlotRecord>{GmPlotRecord{1, 2, 3, 4, 5, 6}}));
}

TEST_F(PrintSetDlg, OkRebuildsThePrintRecordsFromTheChosenDepth)
{
    LoadRecords({GammaRecord(100.0f, 50.0f), GammaRecord(110.0f, 60.0f), GammaRecord(120.0f, 70.0f)});
    // Column 2 holds the depth that the TVD choice uses. Row 1 is left without one on purpose.
    Table().Model().SetText(0, 2, QStringLiteral("95.5"));
    Table().Model().SetText(2, 2, QStringLiteral("115"));
    Open([](CPrintSetDlg& dlg) {
        QTest::mouseClick(dlg.Radio(CPrintSetDlg::kIdYTvd), Qt::LeftButton);
        Click(dlg, 1);
    });
    EXPECT_EQ(Settings().yAxis, 1);
    // The row without a TVD is left out, so three rows give two records. The gamma value comes
    // first in a record and the chosen depth last: 50 at 95.5 and 70 at 115.
    EXPECT_EQ(PrintRecords(),
              (std::vector<GmPlotRecord>{GmPlotRecord{50, 0, 0, 0, 0, 95.5f}, GmPlotRecord{70, 0, 0, 0, 0, 115}}));

    Open([](CPrintSetDlg& dlg) {
        QTest::mouseClick(dlg.Radio(CPrintSetDlg::kIdYMd), Qt::LeftButton);
        Click(dlg, 1);
    });
    // By measured depth all three rows count again, so the middle one is back as 60 at 110.
    ASSERT_EQ(PrintRecords().size(), 3u);
    EXPECT_EQ(PrintRecords()[1], (GmPlotRecord{60, 0, 0, 0, 0, 110}));
}

TEST_F(PrintSetDlg, AFileThatCannotBeWrittenKeepsTheSettingsForTheRun)
{
    {
        // Even with empty texts the file takes 136 bytes, so a limit of 10 makes the write fail.
        // The block ends the limit before the later checks.
        testenv::ScopedFileSizeLimit limit(10);
        m_prompts->ExpectBox(BoxResult::Ok);
        Open([](CPrintSetDlg& dlg) {
            dlg.Edit(1004)->setText(QStringLiteral("W9"));
            Click(dlg, 1);
        });
    }
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "打印设置未能保存到Save/PrintSet.ini");
    EXPECT_EQ(m_prompts->Boxes()[0].request.caption, "Gamma打印信息");
    EXPECT_EQ(m_prompts->Boxes()[0].request.icon, platform::BoxIcon::Warning);
    // The failed write leaves no partial file under this name.
    EXPECT_FALSE(fs::exists("Save/PrintSet.ini"));
    EXPECT_EQ(Settings().well, "W9");

    // A text the file cannot hold is refused and the dialog stays open.
    m_prompts->ExpectBox(BoxResult::Ok);
    Open([](CPrintSetDlg& dlg) {
        dlg.Edit(1004)->setText(QString::fromUtf8("😀"));
        Click(dlg, 1);
        // Still visible after OK means that the text was refused, so the dialog has to be closed
        // by reject().
        EXPECT_TRUE(dlg.isVisible());
        dlg.reject();
    });
    // Boxes() still holds the warning from the first part, so the new one is the last.
    EXPECT_EQ(m_prompts->Boxes().back().request.text, "打印信息含有无法保存的字符");
    EXPECT_EQ(Settings().well, "W9");
}
