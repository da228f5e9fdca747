// The plot options dialog over the frame's resistivity table, its colour lists, and the channel
// selection dialog with the curve editor's files.

#include "curves/tracks/colour_picker_cb.h"
#include "curves/tracks/curve_option_dlg.h"
#include "curves/tracks/curve_pane.h"
#include "curves/tables/res_curve_list_view.h"
#include "curves/frame/main_frame.h"
#include "curves/tables/res_selection_store.h"
#include "platform/byte_io.h"
#include "scripted_prompts.h"
#include "screenshot.h"
#include "shared/res_sel_data_dlg.h"
#include "test_environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using tessaly::CMainFrame;

namespace {

// Collects the pieces that end in "\r\n". Text after the last one is dropped, and an empty line is
// kept as an empty string: "1\r\n\r\n" gives "1" and "". A file of twelve slots with four lines
// each therefore splits into 48 entries.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Gives a test its own working directory, scripted answers for message boxes and a shown frame.
// Members are destroyed in reverse order, so the frame goes while the prompts and the directory it
// works with still exist. Keep m_frame last.
class ResTableDialogs : public ::testing::Test {
protected:
    ResTableDialogs() : m_cwd(testenv::FreshDir("res-dialogs"))
    {
        // The folder has to be there before the frame is built, because the frame's set-up already
        // writes files.
        fs::create_directory("Save");
        m_frame = std::make_unique<CMainFrame>();
        m_frame->show();
    }

    // ShowModal returns while the dialog is still open, which lets the test go on to click its
    // buttons. The reference stays good for later showings: tests call this again and keep using
    // the dialog they got first.
    CCurveOptionDlg& OpenOptions()
    {
        CCurveOptionDlg& dlg = m_frame->ResTable()->CurveOptionDialog();
        dlg.ShowModal();
        EXPECT_TRUE(dlg.isVisible());
        return dlg;
    }

    CResSelDataDlg& OpenSelection()
    {
        CResSelDataDlg& dlg = m_frame->ResTable()->SelectionDialog();
        dlg.ShowModal();
        EXPECT_TRUE(dlg.isVisible());
        return dlg;
    }

    testenv::ScopedCurrentDir m_cwd;
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
};

// Builds a selection file of 32-bit integers, zero except for the listed positions, which hold 1.
// With the default count it has 136 bytes, and flag 13 starts at byte 52. Positions must be below
// count, since nothing checks them before the write.
std::vector<uint8_t> FlagFile(std::initializer_list<std::size_t> on, std::size_t count = 34)
{
    std::vector<uint8_t> bytes(count * 4, 0);
    for (std::size_t flag : on)
        platform::StoreI32(bytes.data() + 4 * flag, 1);
    return bytes;
}

}  // namespace

TEST_F(ResTableDialogs, OkOnAFreshDialogWritesTwelveEmptySlots)
{
    CCurveOptionDlg& dlg = OpenOptions();
    EXPECT_EQ(dlg.Colour(0)->currentText(), QStringLiteral("Black"));
    EXPECT_EQ(dlg.Curve(0)->currentIndex(), -1);
    EXPECT_EQ(dlg.Curve(0)->count(), 20);
    // The first check box and the last colour list are looked up by object name, which ties both
    // ends of the slot range to their control ids.
    EXPECT_EQ(dlg.findChild<QCheckBox*>(QStringLiteral("id1028")), dlg.Check(0));
    EXPECT_EQ(dlg.findChild<QComboBox*>(QStringLiteral("id1072")), dlg.Colour(11));
    testenv::SaveScreenshot(dlg, "tessaly_curve_options");
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    std::string expected;
    // One slot is four lines: enabled, label, curve index, colour index. An untouched slot has no
    // curve (-1) but does have a colour, entry 0, the "Black" seen above.
    for (int i = 0; i < 12; ++i)
        expected += "0\r\n\r\n-1\r\n0\r\n";
    EXPECT_EQ(testenv::FileText(curves::kCurveOptionPath), expected);
}

TEST_F(ResTableDialogs, SlotFiveReachesTheFileTheFrameAndTheNextShowing)
{
    CCurveOptionDlg& dlg = OpenOptions();
    dlg.Check(5)->setChecked(true);
    dlg.Curve(5)->setCurrentText(QStringLiteral("RMD"));
    dlg.Colour(5)->setCurrentText(QStringLiteral("Blue"));
    QTest::keyClicks(dlg.Label(5), QString());
    dlg.Label(5)->setText(QString::fromUtf8("深电阻"));
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);

    const auto lines = SplitLines(testenv::FileText(curves::kCurveOptionPath));
    ASSERT_EQ(lines.size(), 48u);
    EXPECT_EQ(lines[20], "1");
    // The label goes to the file in GBK, two bytes for each of these three characters, although
    // the dialog was given it as UTF-8.
    EXPECT_EQ(lines[21], "\xC9\xEE\xB5\xE7\xD7\xE8");
    EXPECT_EQ(lines[22], "7");
    EXPECT_EQ(lines[23], "8");
    // The frame already holds the new options here; the test has not asked it to load the file.
    EXPECT_TRUE(m_frame->CurveOptions().IsDrawable(5));
    EXPECT_EQ(m_frame->CurveOptions().curveIndex[5], 7);
    EXPECT_EQ(m_frame->CurveOptions().colourIndex[5], 8);

    // Reopened: the same; then changes cancelled leave the file's bytes.
    const std::string before = testenv::FileText(curves::kCurveOptionPath);
    OpenOptions();
    EXPECT_TRUE(dlg.Check(5)->isChecked());
    EXPECT_EQ(dlg.Label(5)->text(), QString::fromUtf8("深电阻"));
    EXPECT_EQ(dlg.Curve(5)->currentText(), QStringLiteral("RMD"));
    EXPECT_EQ(dlg.Colour(5)->currentIndex(), 8);
    // One slot is switched off and another on, so a cancel that leaked either change would alter
    // the file or the frame's options.
    dlg.Check(5)->setChecked(false);
    dlg.Check(0)->setChecked(true);
    QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(testenv::FileText(curves::kCurveOptionPath), before);
    EXPECT_TRUE(m_frame->CurveOptions().IsDrawable(5));
}

TEST_F(ResTableDialogs, ALabelWithoutAGbkFormIsRefusedAndNothingWritten)
{
    CCurveOptionDlg& dlg = OpenOptions();
    // A first OK creates the file, so that the comparison after the refused save has real bytes to
    // hold against.
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    const std::string before = testenv::FileText(curves::kCurveOptionPath);
    OpenOptions();
    dlg.Label(2)->setText(QString::fromUtf8("深电阻😀"));
    // The answer is queued before the click, because the box is raised and answered while the
    // click is being handled.
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "标签含有无法保存的字符");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(testenv::FileText(curves::kCurveOptionPath), before);
    // The refused save left the dialog open, so the test closes it before the fixture is torn
    // down.
    dlg.reject();
}

TEST_F(ResTableDialogs, NumbersThatNameNoEntryLeaveTheListsWithoutSelection)
{
    std::string text;
    // Slot 1 gets a curve number too large for 32 bits and a negative colour. Its neighbours get
    // valid entries 3 and 4, which shows that one bad slot does not spoil the reading of the rest.
    for (int slot = 0; slot < 12; ++slot)
        text += slot == 1 ? "1\r\nx\r\n99999999999\r\n-5\r\n" : "1\r\ny\r\n3\r\n4\r\n";
    // Written after the frame was built: the values appear in the dialog because a showing reads
    // the file.
    testenv::WriteFileBytes(curves::kCurveOptionPath, std::vector<uint8_t>(text.begin(), text.end()));
    CCurveOptionDlg& dlg = OpenOptions();
    EXPECT_EQ(dlg.Curve(1)->currentIndex(), -1);
    EXPECT_EQ(dlg.Colour(1)->currentIndex(), -1);
    EXPECT_EQ(dlg.Curve(0)->currentIndex(), 3);
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    const auto lines = SplitLines(testenv::FileText(curves::kCurveOptionPath));
    ASSERT_EQ(lines.size(), 48u);
    EXPECT_EQ(lines[6], "-1");
    EXPECT_EQ(lines[7], "-1");
    // Slot 1 is still enabled in the file, but without a curve and a colour that is not enough to
    // make it drawable.
    EXPECT_FALSE(m_frame->CurveOptions().IsDrawable(1));
    EXPECT_TRUE(m_frame->CurveOptions().IsDrawable(0));
}

TEST(ColourPicker, ListsTheTenColoursAndDrawsTheSwatchOfTheSelectedOne)
{
    CColourPickerCB list;
    ASSERT_EQ(list.count(), 10);
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(list.itemText(8), QStringLiteral("Blue"));
    // The item data packs red into the low byte, then green, then blue, the reverse of a QRgb, so
    // it cannot be passed to QColor unchanged.
    EXPECT_EQ(list.itemData(8).toUInt(), 13u | (27u << 8) | (234u << 16));
    list.resize(160, 26);
    list.setCurrentIndex(8);
    const QImage picture = list.grab().toImage();
    testenv::SaveScreenshot(list, "tessaly_colour_list");
    // The swatch fills the left quarter, less its margin and frame.
    const QPoint inSwatch(list.width() / 8 + 2, list.height() / 2);
    EXPECT_EQ(QColor(picture.pixel(inSwatch)), QColor(13, 27, 234));
}

TEST_F(ResTableDialogs, WithNeitherSelectionFileTheDeepDefaultIsCreated)
{
    // The table's set-up made it already.
    EXPECT_EQ(testenv::ReadFileBytes(curves::kResSelectionPath), FlagFile({13, 14, 15, 16, 17}));
    // With the file from the set-up removed, the one found afterwards can only come from opening
    // the dialog.
    fs::remove(curves::kResSelectionPath);
    CResSelDataDlg& dlg = OpenSelection();
    EXPECT_EQ(testenv::ReadFileBytes(curves::kResSelectionPath), FlagFile({13, 14, 15, 16, 17}));
    EXPECT_TRUE(dlg.Box(1225)->isChecked());
    EXPECT_FALSE(dlg.Box(1215)->isChecked());
    dlg.reject();
}

TEST_F(ResTableDialogs, PelorinsSelectionIsShownAndOnlySavingWritesOurFile)
{
    // These four flags belong to boxes 1215, 1220, 1225 and 1230. Flag positions and control ids
    // do not run in step, so BoxIds() has to be used to get from one to the other.
    const auto pelorins = FlagFile({1, 7, 13, 19});
    // As if the table had started with only the main program's file there.
    fs::remove(curves::kResSelectionPath);
    testenv::WriteFileBytes(curves::kPelorinResSelectionPath, pelorins);
    CResSelDataDlg& dlg = OpenSelection();
    for (int id : {1215, 1220, 1225, 1230})
        EXPECT_TRUE(dlg.Box(id)->isChecked()) << id;
    // Showing the fallback selection must not create our own file; that happens on saving.
    EXPECT_FALSE(fs::exists(curves::kResSelectionPath));

    // "ALL" of "Deep Res" checks D to DR; unchecking unchecks them.
    QTest::mouseClick(dlg.Box(1237), Qt::LeftButton);
    for (int id = 1225; id <= 1229; ++id)
        EXPECT_TRUE(dlg.Box(id)->isChecked()) << id;
    QTest::mouseClick(dlg.Box(1237), Qt::LeftButton);
    for (int id = 1225; id <= 1229; ++id)
        EXPECT_FALSE(dlg.Box(id)->isChecked()) << id;
    dlg.Box(1241)->setChecked(true);

    QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    // Compared with the file that was shown, flag 13 went with the unchecked deep boxes and flag
    // 26 came with box 1241.
    EXPECT_EQ(testenv::ReadFileBytes(curves::kResSelectionPath), FlagFile({1, 7, 19, 26}));
    EXPECT_EQ(testenv::ReadFileBytes(curves::kPelorinResSelectionPath), pelorins);
    // The saved choice sets the table's channel widths: S, M, RGA and the image channels.
    QTableView* list = m_frame->ResTable()->List();
    // Three columns precede the channels, so channel 0 is column 3. A chosen channel is 62 pixels
    // wide, and one left out is hidden by a width of 0.
    for (int channel : {0, 5, 15, 34, 41})
        EXPECT_EQ(list->columnWidth(3 + channel), 62) << channel;
    for (int channel : {1, 10, 20, 42, 50})
        EXPECT_EQ(list->columnWidth(3 + channel), 0) << channel;

    // Changes closed with "关闭" are gone at the next showing.
    dlg.Box(1215)->setChecked(false);
    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
    OpenSelection();
    EXPECT_TRUE(dlg.Box(1215)->isChecked());
    EXPECT_TRUE(dlg.Box(1241)->isChecked());
    dlg.reject();
}

TEST_F(ResTableDialogs, AShortOwnSelectionFileFillsTheFirstTenFlags)
{
    // Ten flags make 40 bytes instead of 136, so the file ends before the deep channels' flags.
    testenv::WriteFileBytes(curves::kResSelectionPath, FlagFile({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10));
    CResSelDataDlg& dlg = OpenSelection();
    const auto& ids = CResSelDataDlg::BoxIds();
    // The others keep what the table's set-up loaded: the deep channels.
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(dlg.Box(ids[i])->isChecked(), i < 10 || (i >= 13 && i <= 17)) << i;
    dlg.reject();
}
