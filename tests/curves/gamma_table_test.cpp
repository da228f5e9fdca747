// The gamma table: loading "Save/gmdepth.log" (whole records only), editing through the cell
// editor, a sort of many equal depths, the true vertical depths from the trajectory, and the plot
// records with the gamma range. What it shares with the resistivity table through the common
// row commands is in table_commands_test.cpp.

#include "curves/tables/trace_dlg.h"
#include "curves/tracks/depth_track.h"
#include "curves/tracks/title_view.h"
#include "gamma_table_fixture.h"
#include "platform/prompts.h"
#include "qt_wait.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "shared/survey_station.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>

namespace fs = std::filesystem;
using platform::BoxResult;
using tessaly::CTessalyListView;
using tessaly::CTraceDlg;
using testenv::GammaRecord;

namespace {

// Adds nothing to the shared fixture; it gives the suite its own name.
class GammaTable : public testenv::GammaTableTest {};

}  // namespace

TEST_F(GammaTable, LoadShowsEveryColumnOfTheRecords)
{
    // The four records each bring one display case: a full row, a zero total beside a set upper
    // gamma, an invalid time, and a state without a text.
    GammaDepthRecord first = GammaRecord(1234.5f, 56.5f, 1);
    GammaDepthRecord second = GammaRecord(1235.0f, 0.0f, 2);
    second.upGamma = 12.0f;
    GammaDepthRecord third = GammaRecord(1236.0f, 1.0f, 0);
    third.time.status = platform::OleDateTime::Invalid;
    GammaDepthRecord fourth = GammaRecord(1237.0f, 1.0f, 7);
    LoadRecords({first, second, third, fourth});

    ASSERT_EQ(Table().RowCount(), 4);
    std::vector<std::string> row0;
    // Columns 0 to 9; column 0 is the row number, which the table supplies and the log does not
    // hold.
    for (int column = 0; column < 10; ++column)
        row0.push_back(Cell(0, column));
    EXPECT_EQ(row0, (std::vector<std::string>{"0", "1234.50", "", "56.5", "", "", "", "", "钻进", "2023-05-06 07:08:09"}));
    EXPECT_EQ(Cell(1, 3), "");
    EXPECT_EQ(Cell(1, 4), "12.0");
    // State 7 gives an empty cell, while state 0 gives dashes.
    EXPECT_EQ(Column(8), (std::vector<std::string>{"钻进", "坐卡", "-----", ""}));
    EXPECT_EQ(Cell(2, 9), "Invalid DateTime");
    EXPECT_EQ(Column(0), (std::vector<std::string>{"0", "1", "2", "3"}));

    // The headers, widths and alignments of the ten columns.
    const char* headers[] = {"序号", "井深", "垂深", "伽马", "上伽马", "下伽马", "左伽马", "右伽马", "状态", "时间"};
    // Pixel widths by column, in the same order as the headers above.
    const int widths[] = {55, 70, 70, 70, 70, 70, 70, 70, 50, 135};
    for (int column = 0; column < 10; ++column) {
        EXPECT_EQ(Table().Model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
                  headers[column]);
        EXPECT_EQ(Table().List()->columnWidth(column), widths[column]);
    }
    // The model's alignment may also carry a vertical flag, so it is masked down to the horizontal
    // part before comparing.
    const auto alignment = [this](int column) {
        return Table().Model().index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(0), Qt::AlignRight);
    EXPECT_EQ(alignment(9), Qt::AlignHCenter);
}

TEST_F(GammaTable, EmptyShortAndTornLogs)
{
    // Loading one row first makes the zero counts below meaningful: a reload that kept the old
    // rows would leave 1.
    LoadRecords({GammaRecord(1.0f, 5.0f)});
    ASSERT_EQ(Table().RowCount(), 1);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int rows;
    };
    // An 8-byte header, two whole records and 20 more bytes. With 48-byte records that is 8 + 96 +
    // 20 = 124 bytes, and the 20 left over are too few for a third record.
    std::vector<uint8_t> withTail(8 + 2 * GammaDepthRecord::kSize + 20, 0);
    GammaRecord(7.0f, 5.0f).Write(withTail.data() + 8);
    GammaRecord(8.0f, 5.0f).Write(withTail.data() + 8 + GammaDepthRecord::kSize);
    const Case cases[] = {
        {"header only", std::vector<uint8_t>(8, 0), 0},
        {"five bytes", std::vector<uint8_t>(5, 0), 0},
        {"empty", {}, 0},
        {"a torn tail of 20 bytes", withTail, 2},
    };
    for (const Case& c : cases) {
        // Each case overwrites the log and loads it again through the menu, into the table left by
        // the case before.
        testenv::WriteFileBytes("Save/gmdepth.log", c.bytes);
        Menu(-1, -1, CTessalyListView::kIdLoadRawData);
        EXPECT_EQ(Table().RowCount(), c.rows) << c.what;
    }
    // The torn log is the last case, so its two whole records are still in the table here. This
    // shows that the tail did not disturb them and that the records start right after the header.
    EXPECT_EQ(Column(1), (std::vector<std::string>{"7.00", "8.00"}));

    // No log: an empty table and no box.
    fs::remove("Save/gmdepth.log");
    // The table still held two rows, so a missing log has to clear it, not just skip the load.
    Menu(-1, -1, CTessalyListView::kIdLoadRawData);
    EXPECT_EQ(Table().RowCount(), 0);
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(GammaTable, TheEditorWritesIntoTheCellItWasOpenedOver)
{
    LoadRecords({GammaRecord(10.0f, 5.0f), GammaRecord(11.0f, 6.0f)});
    m_frame->activateWindow();
    // The editor takes real key events, which need an active window; without this wait the typing
    // could go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    QTableView* list = Table().List();
    CListCell* editor = Table().Editor();
    ASSERT_TRUE(testenv::DoubleClickCell(*list, *editor, 0, 3));
    // The editor opens with the text of the cell under it, which is then selected so that typing
    // replaces it.
    EXPECT_EQ(editor->text(), QStringLiteral("5.0"));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("abc"));
    // Clicking another cell commits into the edited one, as typed.
    ASSERT_TRUE(testenv::ClickCell(*list, *editor, 1, 4));
    // The text is stored without a check that it is a number, so "abc" stays in a gamma column.
    EXPECT_EQ(Cell(0, 3), "abc");
    // The commit must go to the cell the editor was opened over. The clicked cell becomes current
    // but must not receive the text.
    EXPECT_EQ(Cell(1, 4), "");
    EXPECT_EQ(Table().CurrentCell().row, 1);
    EXPECT_EQ(Table().CurrentCell().column, 4);

    // Column 0 is not edited.
    Table().OnItemActivate(1, 0);
    // Column 0 holds the row number, so activating it must leave the editor hidden.
    EXPECT_FALSE(editor->isVisible());
    // The menu cell is the right-clicked one and leaves the current cell alone.
    Menu(0, 9, CTessalyListView::kIdSort);
    // The menu cell and the current cell are kept apart, because commands act where the menu was
    // opened while the edit position stays at row 1, column 4.
    EXPECT_EQ(Table().MenuCell().row, 0);
    EXPECT_EQ(Table().MenuCell().column, 9);
    EXPECT_EQ(Table().CurrentCell().column, 4);
    // A paste request is ignored.
    EXPECT_EQ(Table().Target().SendMessage(messages::WM_CELL_PASTE), 0);
}

// Enter, typed or pasted, ends the edit as a click elsewhere does: the cell keeps the text and the
// editor does not open again over the old one.
TEST_F(GammaTable, EnterEndsAnEditAsLeavingTheCellDoesAndNothingElse)
{
    LoadRecords({GammaRecord(10.0f, 5.0f), GammaRecord(11.0f, 6.0f)});
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    QTableView* list = Table().List();
    CListCell& editor = *Table().Editor();
    // Numbers the rounds, so each one writes a new text (1.5, 2.5, and so on) and a value left
    // from the round before cannot pass the check.
    int n = 0;
    for (const testenv::EnterKey& key : testenv::kEnterKeys) {
        for (const bool pasted : {false, true}) {
            SCOPED_TRACE(std::string(key.name) + (pasted ? ", pasted" : ", typed"));
            const QString text = QStringLiteral("%1.5").arg(++n);
            ASSERT_TRUE(testenv::DoubleClickCell(*list, editor, 0, 3));
            if (pasted) {
                QApplication::clipboard()->setText(text);
                // The old text must be selected first, or the paste would be inserted into it
                // instead of replacing it.
                editor.selectAll();
                QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
            } else {
                testenv::TypeOver(editor, text);
            }
            testenv::EndEditWithEnter(*list, editor, key);
            EXPECT_EQ(Cell(0, 3), text.toStdString());
            // Comparing the whole column also shows that Enter changed no other row and added
            // none.
            EXPECT_EQ(Column(3), (std::vector<std::string>{text.toStdString(), "6.0"}));
        }
    }
    // Enter must not reach the window as a command: the frame is still open and no box was shown.
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(GammaTable, SortOfManyEqualDepths)
{
    std::vector<GammaDepthRecord> records(100000, GammaRecord(42.0f, 1.0f));
    // One smaller depth at the very end forces a real move, while the other 99999 rows are equal
    // and test the stability.
    records.back().depth = 1.0f;
    LoadRecords(records);
    Menu(0, 1, CTessalyListView::kIdSort);
    EXPECT_EQ(Cell(0, 1), "1.00");
    // The row number travels with its row and is not assigned again by the sort. Old row 99999
    // comes first and the others move down by one in their old order, so 99998 ends up last.
    EXPECT_EQ(Cell(0, 0), "99999");
    EXPECT_EQ(Cell(1, 0), "0");
    EXPECT_EQ(Cell(99999, 0), "99998");
}

// Adds the trajectory side: stations written to "Save/trace.trg" and the menu command that
// computes the vertical depths from them.
class GammaTvd : public testenv::GammaTableTest {
protected:
    static TraceRow Row(const char16_t* md, const char16_t* tvd) { return testenv::TraceStation(md, tvd); }
    // The command opens the trajectory dialog modally, so the second callback has to close it or
    // the call would not return. It is closed with reject, and the tests still expect the column
    // to be filled.
    void ComputeTvd()
    {
        EXPECT_TRUE(testenv::PlayModal<CTraceDlg>([&] { Menu(0, 1, CTessalyListView::kIdComputeTvd); },
                                                  [](CTraceDlg& dlg) { dlg.reject(); }));
    }
};

TEST_F(GammaTvd, FillsTheTvdColumnBetweenStations)
{
    // The rows are not in depth order, and 250 lies beyond the last station at 200.
    LoadRecords({GammaRecord(150.0f), GammaRecord(100.0f), GammaRecord(250.0f)});
    // A text put in beforehand shows what happens to a row that gets no depth: the cell is left as
    // it was, not cleared.
    Table().Model().SetText(2, 2, QStringLiteral("7.00"));
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg", {Row(u"100", u"99.00"), Row(u"200", u"190.00")}));
    ComputeTvd();
    // 150 gives 99 + 0.5 * 91 = 144.50, and 100 falls exactly on the first station.
    EXPECT_EQ(Column(2), (std::vector<std::string>{"144.50", "99.00", "7.00"}));

    // A single station changes nothing.
    Table().Model().SetText(0, 2, QString());
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg", {Row(u"100", u"99.00")}));
    ComputeTvd();
    // The one station did arrive, so the empty cell below comes from having no pair, not from a
    // file that was not read.
    EXPECT_EQ(m_frame->Variables().surveyStations.size(), 1u);
    EXPECT_EQ(Cell(0, 2), "");

    // A repeated station depth: the next pair serves, and nothing divides by zero.
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg",
                                {Row(u"100", u"99.00"), Row(u"100", u"99.50"), Row(u"200", u"190.00")}));
    ComputeTvd();
    // The pair from 100 to 200 now starts at 99.50, so 150 gives 99.50 + 0.5 * 90.5 = 144.75.
    EXPECT_EQ(Column(2), (std::vector<std::string>{"144.75", "99.50", "7.00"}));
    for (const std::string& text : Column(2)) {
        EXPECT_EQ(text.find("nan"), std::string::npos);
        EXPECT_EQ(text.find("inf"), std::string::npos);
    }
}

TEST_F(GammaTable, DrawSendsOneRecordPerRowWithADepthToTheTracksThenTheTitle)
{
    LoadRecords({GammaRecord(100.0f, 56.5f), GammaRecord(101.0f, 0.0f), GammaRecord(102.0f, 70.0f)});
    // Empties the depth of the middle row. A row without a depth makes no plot record, so two of
    // the three remain.
    Table().Model().SetText(1, 1, QString());
    std::vector<std::string> order;
    std::vector<messages::GammaCurveSnapshot> vectors;
    // Listed in a different order from the one expected below, so the check cannot pass just
    // because the handlers were set up in the right order.
    const std::pair<const char*, tessaly::CPlotPane*> panes[] = {{"track3", m_frame->Track3()},
                                                                 {"title", m_frame->TitlePane()},
                                                                 {"track1", m_frame->Track1()},
                                                                 {"track2", m_frame->Track2()}};
    // The handlers run after this loop has ended, so each keeps its own copy of the name; the two
    // vectors live to the end of the test and are captured by reference.
    for (const auto& [name, pane] : panes)
        pane->Target().MapMessage(messages::WM_GM_DATA_READY,
                                  [&, name](const messages::GammaCurveSnapshot& records, const platform::Message&) -> intptr_t {
                                      order.push_back(name);
                                      vectors.push_back(records);
                                      return 0;
                                  });
    Menu(0, 1, CTessalyListView::kIdDrawCurves);
    // Also guards the loop below, which would pass without checking anything if no pane had been
    // called.
    EXPECT_EQ(order, (std::vector<std::string>{"track1", "track2", "track3", "title"}));
    // One copy of the table's records, the same for all four.
    for (const messages::GammaCurveSnapshot& v : vectors) {
        EXPECT_EQ(v, vectors[0]);
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, Table().PlotRecords());
    }
    ASSERT_EQ(Table().PlotRecords().size(), 2u);
    // The total gamma comes first and the depth last, with the side gammas, zero here, between
    // them.
    EXPECT_EQ(Table().PlotRecords()[0], (GmPlotRecord{56.5f, 0, 0, 0, 0, 100.0f}));
    EXPECT_EQ(Table().PlotRecords()[1], (GmPlotRecord{70.0f, 0, 0, 0, 0, 102.0f}));

    // TVD axis right after a load: no row has a TVD.
    m_frame->Track1()->SetYAxis(1);
    // On axis 1 the depth is taken from the TVD column, which is empty in each row, so no record
    // is left.
    Menu(0, 1, CTessalyListView::kIdDrawCurves);
    EXPECT_TRUE(Table().PlotRecords().empty());
    // An empty set is still sent to all four panes, 4 + 4 = 8 calls, so they can drop the curve
    // drawn before.
    EXPECT_EQ(order.size(), 8u);

    // The range commands set the scale and draw.
    Menu(0, 1, CTessalyListView::kIdRange300);
    EXPECT_EQ(Table().GammaRange(), 300);
    Menu(0, 1, CTessalyListView::kIdRangeAuto);
    // The automatic range is kept as -1, which cannot be mistaken for a real scale.
    EXPECT_EQ(Table().GammaRange(), -1);
    // Each of the two range commands draws once: 8 + 2 * 4 = 16 calls.
    EXPECT_EQ(order.size(), 16u);
}

TEST_F(GammaTable, MenuThreeTenHasItsItemsInOrder)
{
    // Separators are recorded as id 0 with an empty text. The range submenu's entry also reads 0,
    // as it carries no command id, and is told apart by its text.
    std::vector<std::pair<int, std::string>> items;
    for (QAction* action : Table().ContextMenu()->actions())
        items.emplace_back(action->isSeparator() ? 0 : action->data().toInt(), action->text().toStdString());
    const std::vector<std::pair<int, std::string>> expected = {
        {32771, "加载原始数据"}, {32802, "排序"},         {32772, "GM插值"},     {32773, "插值保存(S)"},
        {32774, "插值读取(R)"},  {32779, "计算垂深"},     {0, ""},               {32775, "读取Excel"},
        {32776, "导出Excel"},    {32778, "导出垂深插值"}, {0, ""},               {32780, "数据修正"},
        {32785, "绘图"},         {0, "量程"},             {32803, "删除"},       {32804, "导出表中时深"},
        {0, ""}};
    EXPECT_EQ(items, expected);
    // The submenu is looked up by its object name, so renaming that object breaks this test even
    // if the menu looks the same.
    std::vector<std::pair<int, std::string>> ranges;
    for (QAction* action : Table().ContextMenu()->findChild<QMenu*>(QStringLiteral("rangeMenu"))->actions())
        ranges.emplace_back(action->data().toInt(), action->text().toStdString());
    EXPECT_EQ(ranges, (std::vector<std::pair<int, std::string>>{
                          {32793, "AUTO"}, {32794, "100"}, {32795, "200"}, {32796, "300"}, {32797, "500"},
                          {32799, "800"}, {32800, "1000"}}));
    EXPECT_FALSE(Table().Command(32771)->icon().isNull());
    EXPECT_TRUE(Table().Command(32802)->icon().isNull());
}
