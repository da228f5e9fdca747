// The trajectory dialog, shown by the frame's command: "计算" sorts and steps the typed stations
// without touching the file, "保存" and "确定" write the whole table or nothing, each showing
// loads the file, and "清空" asks before it empties the table and deletes the file. An Enter key
// ends a cell edit as leaving the cell does.

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "depth/depth_services.h"
#include "depth/trajectory/trace_dlg.h"
#include "depth_test_support.h"
#include "modal_showing.h"
#include "scripted_prompts.h"
#include "shared/edit_list_ctrl.h"
#include "shared/typed_number.h"
#include "table_driving.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using depthtest::Bytes;
using depthtest::Hex;
using platform::BoxIcon;
using platform::BoxResult;

// Gives each test its own frame with the depth services, in the folder set up by the base class.
// The stations live in the frame and can be read after a showing, while the helpers that reach the
// table need the dialog and belong inside a Showing body.
class TraceDlgTest : public depthtest::DepthFolderTest {
protected:
    void SetUp() override
    {
        DepthFolderTest::SetUp();
        frame = std::make_unique<CMainFrame>();
        InstallDepthServices(*frame);
    }
    void TearDown() override
    {
        // The frame goes first, while the base class's setup is still in place for whatever its
        // destruction touches.
        frame.reset();
        DepthFolderTest::TearDown();
    }
    // findChild gives null when the frame has no such dialog, and Table, Click and ClickCell use
    // the result unchecked.
    CTraceDlg* Dialog() const { return frame->findChild<CTraceDlg*>(); }
    std::vector<SurveyStation>& Stations() const { return frame->Variables().surveyStations; }
    CEditListCtrl* Table() const { return Dialog()->Table(); }

    // Opens the dialog by the frame's own command and runs the body while it is up. Boxes that the
    // opening itself raises must be scripted before this call.
    void Showing(const std::function<void(CTraceDlg&)>& body)
    {
        depthtest::ShowModalThrough<CTraceDlg>(*frame, cmd::kTrajectory, body);
    }
    // Buttons are found by object name, "button" followed by the control id, so a renamed button
    // leaves the click without a target.
    void Click(int id) { QTest::mouseClick(Dialog()->findChild<QPushButton*>(QStringLiteral("button%1").arg(id)), Qt::LeftButton); }
    void ClickCell(int row, int column)
    {
        // visualRect is in viewport coordinates and an item view takes its mouse events on the
        // viewport, so the click has to go there and not to the table widget.
        const QRect rect = Table()->visualRect(Table()->model()->index(row, column));
        QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // A new row from the row menu, then the text pasted from its measured depth on.
    void PasteRows(const QString& text)
    {
        // The click makes column 1 of the new last row the current cell, where the paste starts.
        // Further lines of the text become further rows, so one call can fill several stations.
        Table()->OnInsertRow();
        ClickCell(Table()->GetItemCount() - 1, 1);
        Table()->PasteText(text);
    }
    QStringList ColumnTexts(int column) const
    {
        QStringList out;
        for (int r = 0; r < Table()->GetItemCount(); ++r)
            out << Table()->GetItemText(r, column);
        return out;
    }
    // The outer list runs over the columns and the inner one over the rows. Comparing two such
    // snapshots shows a change in any of the eight columns.
    QList<QStringList> AllTexts() const
    {
        QList<QStringList> out;
        for (int c = 0; c < 8; ++c)
            out << ColumnTexts(c);
        return out;
    }
    // Scripts the next box and its answer; call it before the click that raises the box. A missing
    // icon is not checked, but a missing caption is: the default demands an empty one.
    void ExpectBox(std::string text, std::string caption = {}, std::optional<BoxIcon> icon = std::nullopt,
                   BoxResult answer = BoxResult::Ok)
    {
        // Captured by value, because the box comes up after this helper has returned and its
        // parameters are gone.
        prompts->ExpectBox([=](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text, text);
            EXPECT_EQ(r.caption, caption);
            if (icon) {
                EXPECT_EQ(r.icon, *icon);
            }
            return answer;
        });
    }

    // As a member it is in place before SetUp builds the frame and remains until after TearDown
    // has destroyed it, so boxes from either end are scripted too.
    testenv::ScopedScriptedPrompts prompts;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(TraceDlgTest, CalculateSortsAndStepsTheStationsWithoutSaving)
{
    Showing([&](CTraceDlg& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("轨迹计算"));
        EXPECT_TRUE(d.isModal());
        QStringList headings;
        for (int c = 0; c < Table()->GetColumnCount(); ++c)
            headings << Table()->horizontalHeaderItem(c)->text();
        EXPECT_EQ(headings, QString::fromUtf8("序号|测深(米)|井斜(°)|方位(°)|垂深(米)|东坐标(米)|北坐标(米)|狗腿度(°/30米)").split('|'));

        // The empty fields between the tabs stand for TVD, east and north, which puts 2.5 in the
        // dog-leg column. The tie-in at 500 is deliberately not the first line.
        PasteRows(QString::fromUtf8("800\t20\t100\t\t\t\t2.5\r\n500\t0\t0\t500\r\n700\t20\t100\r\n600\t10\t90"));
        ExpectBox("计算完毕！", "轨迹计算", BoxIcon::Information);
        Click(CTraceDlg::kCalculateButton);
        EXPECT_EQ(ColumnTexts(0), QStringList({"0", "1", "2", "3"}));
        EXPECT_EQ(ColumnTexts(1), QStringList({"500", "600", "700", "800"}));
        EXPECT_EQ(ColumnTexts(4), QStringList({"500.00", "599.49", "695.98", "789.95"}));
        EXPECT_EQ(ColumnTexts(5), QStringList({"0.00", "8.70", "34.30", "67.98"}));
        EXPECT_EQ(ColumnTexts(6), QStringList({"0.00", "0.00", "-2.98", "-8.92"}));
        // The dog-leg text moved with its station from the first row to the last.
        EXPECT_EQ(ColumnTexts(7), QStringList({"", "", "", "2.5"}));
    });
    // The calculation alone has put the stations into the frame, without a save.
    ASSERT_EQ(Stations().size(), 4u);
    EXPECT_EQ(Stations()[1].md, 600.0f);
    EXPECT_EQ(Stations()[1].tvd, 599.49f);
    EXPECT_EQ(Stations()[3].tvd, 789.95f);
    // Calculated and cancelled: no file, the stations stay.
    EXPECT_FALSE(Exists("Save/trace.trg"));

    // The next showing starts from an empty table (there is no file).
    Showing([&](CTraceDlg&) { EXPECT_EQ(Table()->GetItemCount(), 0); });
    // Opening without a file empties the table but leaves the frame's four stations from the
    // calculation.
    EXPECT_EQ(Stations().size(), 4u);
}

TEST_F(TraceDlgTest, EmptyTablesAndBadNumbersChangeNothing)
{
    Showing([&](CTraceDlg& d) {
        for (int button : {CTraceDlg::kCalculateButton, CTraceDlg::kSaveButton}) {
            ExpectBox("表格中没有数据！");
            Click(button);
        }
        EXPECT_TRUE(d.isVisible());
        ExpectBox("表格中没有数据！");
        Click(CTraceDlg::kOkButton);
        EXPECT_FALSE(d.isVisible());  // "确定" still closes
    });
    EXPECT_FALSE(Exists("Save/trace.trg"));

    // Stores a good table first, so that the refusals below have a file and stations they could
    // have damaged.
    Showing([&](CTraceDlg&) {
        PasteRows(QStringLiteral("900\t1\t2\r\n800\t3\t4"));
        ExpectBox("保存完毕！", "轨迹保存", BoxIcon::Information);
        Click(CTraceDlg::kSaveButton);
    });
    const Bytes stored = Read("Save/trace.trg");
    const std::vector<SurveyStation> stations = Stations();

    // A cell that is not a whole number its column can hold is named by row (its place, column 0
    // being empty) and heading; neither
    // "计算", "保存" nor "确定" changes a cell, the stations or the file.
    struct Typed {
        int column;
        const char* text;
        const char* heading;
        NumberRange range;
        bool saves;  // an empty cell is still to be calculated
    };
    std::vector<Typed> typed = {{2, "", "井斜(°)", kInclinationRange, true}};
    // 1e39 is past a float (about 3.4e38) but fits a double, while 1e400 is past both, so a parser
    // that reads a double first is checked as well. 181 is a fine number and fails on the
    // inclination's range alone.
    for (const char* text : {"abc", "1,5", "1e39", "1e400", "nan", "1-2", "181"})
        typed.push_back({2, text, "井斜(°)", kInclinationRange, false});
    for (const char* text : {"abc", "1,5", "1e39", "1e400", "nan"})
        typed.push_back({1, text, "测深(米)", kLengthRange, false});
    // The tie-in's TVD, east and north are read by "计算" too.
    for (const char* text : {"abc", "1,5", "1e39", "1e400", "nan"})
        typed.push_back({5, text, "东坐标(米)", kLengthRange, false});
    Showing([&](CTraceDlg& d) {
        for (const Typed& t : typed) {
            SCOPED_TRACE(std::string(t.heading) + " " + t.text);
            // The tie-in is the first row; the others are typed into the second.
            const int row = t.column == 5 ? 0 : 1;
            // Put back at the end of the round. Otherwise the first bad cell would still be there
            // and would be named in place of the next one.
            const QString kept = Table()->GetItemText(row, t.column);
            Table()->SetItemText(row, t.column, QString::fromUtf8(t.text));
            const auto before = AllTexts();
            const std::string box = CellNotANumberText(row, t.heading, t.range);
            std::vector<int> buttons = {CTraceDlg::kCalculateButton};
            // With an empty inclination a save would succeed and replace the stored file, so that
            // case presses "计算" alone.
            if (!t.saves)
                buttons.insert(buttons.end(), {CTraceDlg::kSaveButton, CTraceDlg::kOkButton});
            for (int button : buttons) {
                ExpectBox(box);
                Click(button);
                EXPECT_EQ(AllTexts(), before);
                // Matters most for "确定": a refused save must keep the dialog open, or the typed
                // rows would be lost.
                EXPECT_TRUE(d.isVisible());
            }
            EXPECT_EQ(Read("Save/trace.trg"), stored);
            EXPECT_EQ(Stations(), stations);
            Table()->SetItemText(row, t.column, kept);
        }
    });
}

TEST_F(TraceDlgTest, SaveWritesTheWholeTableAndTheNextShowingLoadsIt)
{
    Showing([&](CTraceDlg&) {
        PasteRows(QString::fromUtf8("500\t1.5\t90\t\t\t\t狗"));
        ExpectBox("保存完毕！", "轨迹保存", BoxIcon::Information);
        Click(CTraceDlg::kSaveButton);
    });
    // The row holds ten characters in eight cells ("0", "500", "1.5", "90" and "狗"), so the file
    // has 4 + 8 × 4 + 2 × 10 = 56 bytes. An empty cell still takes its 4 bytes.
    EXPECT_EQ(Read("Save/trace.trg"), Hex("01 00 00 00  01 00 00 00 30 00  03 00 00 00 35 00 30 00 30 00"
                                          "  03 00 00 00 31 00 2E 00 35 00  02 00 00 00 39 00 30 00"
                                          "  00 00 00 00  00 00 00 00  00 00 00 00  01 00 00 00 D7 72"));
    ASSERT_EQ(Stations().size(), 1u);
    EXPECT_EQ(Stations()[0].md, 500.0f);

    // Exactly the longest text that may be saved, in characters that need more than one byte in
    // UTF-8.
    const QString long63(63, QChar(u'测'));
    QList<QStringList> saved;
    Showing([&](CTraceDlg& d) {
        EXPECT_EQ(ColumnTexts(7), QStringList({QString::fromUtf8("狗")}));
        PasteRows(QStringLiteral("600\t2\t91\t\t\t\t") + long63);
        // "确定" saves and closes.
        ExpectBox("保存完毕！", "轨迹保存", BoxIcon::Information);
        // Taken before the click, because "确定" closes the dialog that AllTexts reads from.
        saved = AllTexts();
        Click(CTraceDlg::kOkButton);
        EXPECT_FALSE(d.isVisible());
    });
    // 4 + sum of (4 + 2n) over the cells.
    std::size_t expected = 4;
    for (const QStringList& column : saved)
        for (const QString& cell : column)
            expected += 4 + 2 * static_cast<std::size_t>(cell.size());
    EXPECT_EQ(Read("Save/trace.trg").size(), expected);
    ASSERT_EQ(Stations().size(), 2u);
    // Comparing all columns shows that loading brings back the texts as they were, empty cells
    // included.
    Showing([&](CTraceDlg&) { EXPECT_EQ(AllTexts(), saved); });
}

TEST_F(TraceDlgTest, CellsOver63CharactersAndFileErrorsWriteNothing)
{
    Showing([&](CTraceDlg& d) {
        PasteRows(QStringLiteral("500\t1\t2"));
        ExpectBox("保存完毕！", "轨迹保存");
        Click(CTraceDlg::kSaveButton);
        const Bytes stored = Read("Save/trace.trg");
        const std::vector<SurveyStation> stations = Stations();

        // The editor stops at 63 characters; a paste arrives whole and is refused on saving.
        Table()->OnItemActivate(0, 3);
        ASSERT_NE(Table()->Editor(), nullptr);
        EXPECT_EQ(Table()->Editor()->LimitText(), 63);
        // Lifts the limit by width, so that it is the character count that stops the typing.
        Table()->Editor()->SetLimitToWidth(false);
        // The selection makes the first key replace the old text. Seventy keys then leave 63
        // characters.
        Table()->Editor()->selectAll();
        QTest::keyClicks(Table()->Editor(), QString(70, QChar(u'7')));
        EXPECT_EQ(Table()->Editor()->text().size(), 63);
        // Ends the edit without taking the sevens, so that the pasted cell is the one the refusal
        // is about.
        Table()->Editor()->Discard();
        // The box below says row 4 although this is row index 0: a row is named by the text in its
        // number column. The column is named by its index, so inclination is 2.
        Table()->SetItemText(0, 0, QStringLiteral("4"));
        ClickCell(0, 2);
        // 64 ones are also far outside the inclination's range, yet the box speaks of the length,
        // so the length is checked before the number.
        Table()->PasteText(QString(64, QChar(u'1')));
        for (int button : {CTraceDlg::kSaveButton, CTraceDlg::kOkButton}) {
            ExpectBox("第4行第2列超过63个字符，未保存！");
            Click(button);
            EXPECT_EQ(Read("Save/trace.trg"), stored);
            EXPECT_TRUE(d.isVisible());
        }

        // Without Save/ the writer's error shows, nothing else; "确定" keeps the dialog open.
        Table()->SetItemText(0, 2, QStringLiteral("3"));
        std::filesystem::remove_all(m_dir / "Save");
        for (int button : {CTraceDlg::kSaveButton, CTraceDlg::kOkButton}) {
            prompts->ExpectBox([](const platform::MessageBoxRequest& r) {
                EXPECT_NE(r.text.find("Save/trace.trg"), std::string::npos) << r.text;
                EXPECT_EQ(r.icon, BoxIcon::Error);
                return BoxResult::Ok;
            });
            Click(button);
            EXPECT_TRUE(d.isVisible());
        }
        // A failed write must not hand the new inclination 3 to the frame, or the stations would
        // differ from what was last saved.
        EXPECT_EQ(Stations(), stations);
    });
    // One for the good save, two for the long cell and two for the missing folder.
    EXPECT_EQ(prompts->Boxes().size(), 5u);
}

TEST_F(TraceDlgTest, ADamagedFileShowsTheRowsItHoldsWithOneBox)
{
    TraceTable rows(2);
    rows[0] = {u"0", u"500", u"0", u"0", u"500", u"", u"", u""};
    rows[1] = {u"1", u"600", u"10", u"90", u"", u"", u"", u"x"};
    ASSERT_TRUE(WriteTraceTable(m_dir / "Save/trace.trg", rows));
    Bytes bytes = Read("Save/trace.trg");
    // The count's low byte goes from 2 to 10, so the reader runs out of data after two whole rows.
    bytes[0] = 10;  // the count says 10 rows
    Write("Save/trace.trg", bytes);

    // Scripted ahead of Showing, because the box comes from loading the file and not from a click.
    prompts->ExpectBox([](const platform::MessageBoxRequest& r) {
        EXPECT_EQ(r.icon, BoxIcon::Error);
        return BoxResult::Ok;
    });
    Showing([&](CTraceDlg&) {
        EXPECT_EQ(ColumnTexts(1), QStringList({"500", "600"}));
        EXPECT_EQ(ColumnTexts(7), QStringList({"", "x"}));
    });
    EXPECT_EQ(prompts->Boxes().size(), 1u);
    // Loading fills the frame's stations as well as the table, even from a damaged file, with the
    // rows that could be read.
    ASSERT_EQ(Stations().size(), 2u);
    EXPECT_EQ(Stations()[0].tvd, 500.0f);
}

TEST_F(TraceDlgTest, ClearAsksThenEmptiesTheTableAndDeletesTheFile)
{
    Showing([&](CTraceDlg&) {
        PasteRows(QStringLiteral("500\t1\t2\r\n600\t1\t2"));
        ExpectBox("保存完毕！", "轨迹保存");
        Click(CTraceDlg::kSaveButton);
        const Bytes stored = Read("Save/trace.trg");

        prompts->ExpectBox([](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text, "是否删除当前数据？");
            EXPECT_EQ(r.caption, "请确认");
            EXPECT_EQ(r.buttons, platform::BoxButtons::YesNo);
            EXPECT_EQ(r.icon, BoxIcon::Question);
            // With No as the default, a stray Enter on the question keeps the data.
            EXPECT_EQ(r.defaultButton, BoxResult::No);
            return BoxResult::No;
        });
        Click(CTraceDlg::kClearButton);
        EXPECT_EQ(Table()->GetItemCount(), 2);
        EXPECT_EQ(Read("Save/trace.trg"), stored);

        // The same question again, now answered Yes: the table and the file go together.
        ExpectBox("是否删除当前数据？", "请确认", BoxIcon::Question, BoxResult::Yes);
        Click(CTraceDlg::kClearButton);
        EXPECT_EQ(Table()->GetItemCount(), 0);
        EXPECT_FALSE(Exists("Save/trace.trg"));

        // Without a file it only empties the table.
        PasteRows(QStringLiteral("700\t1\t2"));
        ExpectBox("是否删除当前数据？", "请确认", BoxIcon::Question, BoxResult::Yes);
        Click(CTraceDlg::kClearButton);
        EXPECT_EQ(Table()->GetItemCount(), 0);
    });
    // The stations of the last save stay.
    EXPECT_EQ(Stations().size(), 2u);
}

TEST_F(TraceDlgTest, EnterEndsACellEditAsLeavingTheCellDoesAndNothingElse)
{
    Showing([&](CTraceDlg& d) {
        // Enter in a QDialog normally presses the default button. If the key got past the cell
        // editor, the dialog could close and this signal would be counted.
        QSignalSpy finished(&d, &QDialog::finished);
        for (const testenv::EnterKey& key : testenv::kEnterKeys) {
            SCOPED_TRACE(key.name);
            // A fresh row for each key, so that a text left by the previous key cannot pass for
            // this one's result.
            Table()->OnInsertRow();
            const int row = Table()->GetItemCount() - 1;
            CListCell* editor = testenv::DoubleClickCell(*Table(), row, 1);
            ASSERT_NE(editor, nullptr);
            QTest::keyClicks(editor, QStringLiteral("123.4"));
            testenv::EndEditWithEnter(*Table(), *editor, key);
            EXPECT_EQ(Table()->GetItemText(row, 1), QStringLiteral("123.4"));
            EXPECT_TRUE(d.isVisible());
        }
        EXPECT_EQ(ColumnTexts(0), QStringList({"0", "1"}));
        EXPECT_EQ(ColumnTexts(1), QStringList({"123.4", "123.4"}));
        // Read while the dialog is still up, before the end of the showing closes it.
        EXPECT_EQ(finished.count(), 0);
    });
    // "计算" and "保存" answer with a box in the tests above, so an empty list means that no Enter
    // pressed them.
    EXPECT_TRUE(prompts->Boxes().empty());
    EXPECT_FALSE(Exists("Save/trace.trg"));
    EXPECT_TRUE(Stations().empty());
}

}  // namespace
