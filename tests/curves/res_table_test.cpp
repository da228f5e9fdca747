// The resistivity table: its columns and their widths from the channel selection, loading
// "Save/resDepth.log" (every channel of every record with a value, whole records only), editing
// through the cell editor, and the plot vector with what the tracks draw of it. What it shares
// with the gamma table through the common row commands is in table_commands_test.cpp.

#include "curves/tracks/curve_option_dlg.h"
#include "curves/tracks/curve_options.h"
#include "curves/tables/res_selection_store.h"
#include "curves/tracks/depth_track.h"
#include "curves/tracks/title_view.h"
#include "platform/byte_io.h"
#include "platform/prompts.h"
#include "qt_wait.h"
#include "res_table_fixture.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "shared/res_sel_data_dlg.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

namespace fs = std::filesystem;
using platform::BoxResult;
using tessaly::CResCurveListView;
using testenv::ResRecord;

namespace {

// Adds to the shared fixture a recorder for the messages that carry plot data. Its two vectors
// grow together, one entry per message, so the same index in both is the same delivery. Nothing
// empties them during a test: two draws to the four panes leave eight entries. A test calls
// WatchPlotMessages after its own preparation, so messages sent by an earlier load are not
// counted.
class ResTable : public testenv::ResTableTest {
protected:
    // Records each pane's WM_RES_DATA_READY in the order they arrive.
    void WatchPlotMessages()
    {
        // The handlers outlive this array, which is fine for the names: each handler copies the
        // pointer, and it points to a string literal.
        const std::pair<const char*, tessaly::CPlotPane*> panes[] = {{"track1", m_frame->Track1()},
                                                                     {"track2", m_frame->Track2()},
                                                                     {"track3", m_frame->Track3()},
                                                                     {"title", m_frame->TitlePane()}};
        for (const auto& [name, pane] : panes)
            pane->Target().MapMessage(messages::tessaly::WM_RES_DATA_READY,
                                      [this, name](const messages::ResPlotSnapshot& records, const platform::Message&) -> intptr_t {
                                          m_order.push_back(name);
                                          // Stores the handle as received and not the records
                                          // behind it, so a test can check that all panes got the
                                          // same one.
                                          m_vectors.push_back(records);
                                          return 0;
                                      });
    }
    std::vector<std::string> m_order;
    std::vector<messages::ResPlotSnapshot> m_vectors;
};

}  // namespace

TEST_F(ResTable, ColumnsHeadersAndTheDefaultSelection)
{
    // The set-up made the editor's own selection file: the deep channels.
    EXPECT_EQ(testenv::ReadFileBytes(curves::kResSelectionPath).size(), 136u);
    EXPECT_FALSE(fs::exists(curves::kPelorinResSelectionPath));
    // Three fixed columns, 55 channels, then state and time: 3 + 55 + 2 = 60. Channel n stands in
    // column 3 + n, so channel 10 (RD) is column 13 and the last, channel 54, is column 57.
    ASSERT_EQ(Table().Model().columnCount(), 60);
    const auto heading = [this](int column) {
        return Table().Model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    };
    const std::pair<int, const char*> headings[] = {
        {0, "序号"}, {1, "测深"}, {2, "垂深"}, {3, "RS"},    {13, "RD"},  {17, "RDR"}, {23, "R1"},  {37, "RIMG1"},
        {45, "G1"},  {53, "GR"},  {54, "GRU"}, {55, "GRD"}, {56, "GRL"}, {57, "GRR"}, {58, "状态"}, {59, "时间"}};
    for (const auto& [column, text] : headings)
        EXPECT_EQ(heading(column), text) << column;
    // A channel that is not chosen keeps its column at width 0, so column numbers do not depend on
    // the selection. The pairs 12/13 and 17/18 mark both edges of the default run, channels 10 to
    // 14.
    const std::pair<int, int> widths[] = {{0, 40}, {1, 60}, {2, 60}, {3, 0}, {12, 0}, {13, 62}, {17, 62},
                                          {18, 0}, {57, 0}, {58, 45}, {59, 135}};
    for (const auto& [column, width] : widths)
        EXPECT_EQ(Width(column), width) << column;
    // A disabled header takes no mouse input, so a column of width 0 cannot be dragged open past
    // the selection.
    EXPECT_FALSE(Table().List()->horizontalHeader()->isEnabled());
}

TEST_F(ResTable, LoadingListsEveryRecordWithAChannelAndFillsEveryChannel)
{
    ResDepthRecord deep = ResRecord(100.0f, 10, 10.0f);
    deep.channels[20] = 3.4f;  // R1, hidden
    const ResDepthRecord shallowOnly = ResRecord(101.0f, 0, 5.0f);
    // This record must be dropped: its RD is 0 and its only other channel is negative, and neither
    // counts as a value.
    ResDepthRecord nothing = ResRecord(102.0f, 10, 0.0f);
    nothing.channels[54] = -3.0f;
    const ResDepthRecord inSlips = ResRecord(103.0f, 12, 7.3f, 2);
    // State 9 has no text of its own and must give an empty cell, unlike state 0, which gives
    // dashes.
    const ResDepthRecord unknownState = ResRecord(104.0f, 50, 45.0f, 9);
    ResDepthRecord noTime = ResRecord(105.0f, 10, 1.0f, 0);
    noTime.time.status = platform::OleDateTime::Invalid;
    LoadRecords({deep, shallowOnly, nothing, inSlips, unknownState, noTime});

    // Six records give five rows. The numbers are given after the drop, so depth 103.00 is row 2
    // although it was the fourth record.
    ASSERT_EQ(Table().RowCount(), 5);
    EXPECT_EQ(Column(0), (Texts{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(Column(1), (Texts{"100.00", "101.00", "103.00", "104.00", "105.00"}));
    EXPECT_EQ(Column(2), Texts(5, ""));
    // Values get one decimal, and a channel of 0 becomes an empty cell rather than "0.0".
    EXPECT_EQ(Column(Ch(10)), (Texts{"10.0", "", "", "", "1.0"}));
    EXPECT_EQ(Column(Ch(20)), (Texts{"3.4", "", "", "", ""}));
    EXPECT_EQ(Column(Ch(0)), (Texts{"", "5.0", "", "", ""}));
    EXPECT_EQ(Cell(2, Ch(12)), "7.3");
    EXPECT_EQ(Cell(3, Ch(50)), "45.0");
    EXPECT_EQ(Column(58), (Texts{"钻进", "钻进", "坐卡", "", "-----"}));
    EXPECT_EQ(Column(59), (Texts{"2023-05-06 07:08:09", "2023-05-06 07:08:09", "2023-05-06 07:08:09",
                                 "2023-05-06 07:08:09", "Invalid DateTime"}));
    EXPECT_EQ(Width(Ch(20)), 0);
    EXPECT_EQ(Width(Ch(0)), 0);

    // RS chosen and saved: its column shows the value loaded with the row.
    CResSelDataDlg& dlg = Table().SelectionDialog();
    Menu(0, 1, CResCurveListView::kIdSelectDisplayData);
    ASSERT_TRUE(dlg.isVisible());
    // Checking the box is only half of the choice; the click on the save button below is what
    // stores it. Closing with reject afterwards must not undo it.
    dlg.Box(1215)->setChecked(true);
    QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);
    dlg.reject();
    EXPECT_EQ(Width(Ch(0)), 62);
    EXPECT_EQ(Cell(1, Ch(0)), "5.0");
    // The integer at byte 4 turns to 1, so the choice reached the file as well as the column
    // width.
    EXPECT_EQ(platform::LoadI32(testenv::ReadFileBytes(curves::kResSelectionPath).data() + 4), 1);
}

TEST_F(ResTable, TornAndMissingLogs)
{
    // A 100-byte tail is no record.
    std::vector<uint8_t> bytes(8 + 2 * ResDepthRecord::kSize + 100, 0);
    ResRecord(7.0f).Write(bytes.data() + 8);
    ResRecord(8.0f).Write(bytes.data() + 8 + ResDepthRecord::kSize);
    testenv::WriteFileBytes("Save/resDepth.log", bytes);
    Menu(-1, -1, CResCurveListView::kIdLoadRawData);
    EXPECT_EQ(Column(1), (Texts{"7.00", "8.00"}));
    fs::remove("Save/resDepth.log");

    // No log: an empty table, no box, and an empty plot vector sent.
    WatchPlotMessages();
    Menu(-1, -1, CResCurveListView::kIdLoadRawData);
    EXPECT_EQ(Table().RowCount(), 0);
    EXPECT_TRUE(m_prompts->Boxes().empty());
    EXPECT_EQ(m_order, (std::vector<std::string>{"track1", "track2", "track3", "title"}));
    EXPECT_TRUE(Table().PlotRecords().empty());
}

TEST_F(ResTable, AnEditRedrawsAtOnceANonNumberAsZero)
{
    LoadRecords({ResRecord(100.0f, 10, 10.0f), ResRecord(101.0f, 10, 11.0f)});
    // The editor needs the keyboard focus for the typed keys, and a window that is not active does
    // not give it reliably.
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    QTableView* list = Table().List();
    CListCell* editor = Table().Editor();
    // An ASSERT in here leaves only the lambda. After a failed click the test goes on, and the
    // checks below report the unchanged cell.
    const auto edit = [&](const QString& text) {
        ASSERT_TRUE(testenv::DoubleClickCell(*list, *editor, 1, Ch(10)));
        // Without the selection the typed keys would be added to the old text instead of replacing
        // it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        // Clicking another cell commits the edit.
        ASSERT_TRUE(testenv::ClickCell(*list, *editor, 0, 1));
    };
    edit(QStringLiteral("25"));
    // The cell keeps the text as typed, "25" and not "25.0"; only the plot record holds the parsed
    // number.
    EXPECT_EQ(Cell(1, Ch(10)), "25");
    ASSERT_EQ(Table().PlotRecords().size(), 2u);
    EXPECT_EQ(Table().PlotRecords()[1].channels[10], 25.0f);
    edit(QStringLiteral("abc"));
    EXPECT_EQ(Cell(1, Ch(10)), "abc");
    EXPECT_EQ(Table().PlotRecords()[1].channels[10], 0.0f);

    // Neither the row number, the state nor the time opens the editor.
    for (int column : {0, 58, 59}) {
        Table().OnItemActivate(0, column);
        EXPECT_FALSE(editor->isVisible()) << column;
    }
    // Column 57 is the last channel and still opens the editor although its width is 0, so the
    // limit lies between 57 and 58.
    Table().OnItemActivate(0, 57);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(Table().Target().SendMessage(messages::WM_CELL_PASTE), 0);
}

TEST_F(ResTable, DrawSendsTheRowsToTheTracksThenTheTitleAndTrackOneDrawsRd)
{
    // Slot 0 (track 1) draws RD in red.
    curves::CurveOptions options;
    // The four arrays are read by slot. The curve index is the channel number, so 10 here is the
    // channel filled with 25.0 below.
    options.enabled[0] = 1;
    options.label[0] = "RD";
    options.curveIndex[0] = 10;
    options.colourIndex[0] = 3;
    // The options must be on disk before the frame is told to load them, or track 1 would have no
    // RD curve to paint.
    ASSERT_EQ(curves::WriteCurveOptions(curves::kCurveOptionPath, options), curves::CurveOptionWrite::Written);
    m_frame->LoadCurveOptions();

    std::vector<ResDepthRecord> records;
    // 101 records, 0.1 apart, from 500.0 to 510.0.
    for (int i = 0; i <= 100; ++i)
        records.push_back(ResRecord(500.0f + 0.1f * static_cast<float>(i), 10, 25.0f));
    records[1].channels[0] = 4.0f;  // RS, hidden: drawn as 0
    LoadRecords(records);
    // A row without a depth is left out of the plot vector. 101 rows become 100, and from index 2
    // on each plot record comes from the row one further down: index 2 is row 3, with depth 500.3
    // and the vertical depth set on the next line.
    Table().Model().SetText(2, 1, QString());
    Table().Model().SetText(3, 2, QStringLiteral("480.5"));
    WatchPlotMessages();
    Menu(0, 1, CResCurveListView::kIdDrawCurves);

    EXPECT_EQ(m_order, (std::vector<std::string>{"track1", "track2", "track3", "title"}));
    // One copy of the table's records, the same for all four.
    for (const messages::ResPlotSnapshot& v : m_vectors) {
        // Compares the handles first, then the records behind them; the check in between keeps an
        // empty handle from being dereferenced.
        EXPECT_EQ(v, m_vectors[0]);
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, Table().PlotRecords());
    }
    ASSERT_EQ(Table().PlotRecords().size(), 100u);
    // Everything not set here stays at its default, so the hidden RS value 4.0 of this row must
    // not come through.
    ResDepthRecord expected;
    expected.depth = 500.1f;
    expected.channels[10] = 25.0f;
    EXPECT_EQ(Table().PlotRecords()[1], expected);
    EXPECT_EQ(Table().PlotRecords()[2].tvd, 480.5f);
    EXPECT_EQ(Table().PlotRecords()[2].depth, 500.3f);

    // The track paints the curve from the table's vector.
    QApplication::processEvents();
    const QImage image = m_frame->Track1()->viewport()->grab().toImage();
    // Counts exact matches of one opaque colour, so pixels blended at the edge of a line do not
    // count. One match is enough, which keeps the test free of the track's size and scale.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += image.pixel(x, y) == 0xFFFC0D1B;
    EXPECT_GT(red, 0);

    // An empty table sends an empty vector.
    Table().Model().Clear();
    Menu(-1, -1, CResCurveListView::kIdDrawCurves);
    EXPECT_TRUE(Table().PlotRecords().empty());
    // Four messages from the first draw and four from this one: the panes are told even when there
    // is nothing to draw.
    EXPECT_EQ(m_order.size(), 8u);
}

TEST_F(ResTable, MenuThreeThirtyNineHasItsItemsInOrder)
{
    // Separators are entered as id 0 with an empty text, so one comparison covers ids, labels,
    // order and grouping.
    std::vector<std::pair<int, std::string>> items;
    for (QAction* action : Table().ContextMenu()->actions())
        items.emplace_back(action->isSeparator() ? 0 : action->data().toInt(), action->text().toStdString());
    const std::vector<std::pair<int, std::string>> expected = {
        {32806, "加载原始数据"}, {32819, "排序"},     {32817, "RES插值"}, {32822, "插值保存"},     {32823, "插值读取"},
        {0, ""},                 {32808, "读取Excel"}, {32811, "导出Excel"}, {0, ""},                 {32834, "绘图"},
        {32827, "数据修正"},     {32813, "选择显示数据"}, {32825, "删除"}, {32815, "补数"},         {0, ""},
        {32836, "绘图选项"}};
    EXPECT_EQ(items, expected);
    for (int id : {32806, 32808, 32811})
        EXPECT_FALSE(Table().Command(id)->icon().isNull()) << id;
    EXPECT_TRUE(Table().Command(32819)->icon().isNull());

    // "绘图选项" shows the plot options dialog.
    Menu(-1, -1, CResCurveListView::kIdCurveOptions);
    // The menu call has returned while the dialog is still visible, so the dialog does not block;
    // the test has to close it itself.
    EXPECT_TRUE(Table().CurveOptionDialog().isVisible());
    Table().CurveOptionDialog().reject();
}
