// The gamma table: loading "Save/gmdepth.log" (whole records only, failures leaving the table as
// it was), editing through the cell editor, sorting, deleting, the data correction, the true
// vertical depths from the trajectory, and the plot records with the gamma range.

#include "curves/tables/depth_modify_dlg.h"
#include "curves/frame/program_variables.h"
#include "curves/tables/trace_dlg.h"
#include "gamma_table_fixture.h"
#include "platform/prompts.h"
#include "qt_wait.h"
#include "shared/field_texts.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "shared/survey_station.h"

#include <QLineEdit>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace fs = std::filesystem;
using platform::BoxResult;
using tessaly::CDepthModifyDlg;
using tessaly::CTessalyListView;
using tessaly::CTraceDlg;
using testenv::GammaRecord;

namespace {

class GammaTable : public testenv::GammaTableTest {};

std::vector<uint8_t> Bytes(const fs::path& path)
{
    return testenv::ReadFileBytes(path);
}

}  // namespace

TEST_F(GammaTable, LoadShowsEveryColumnOfTheRecords)
{
    GammaDepthRecord first = GammaRecord(1234.5f, 56.5f, 1);
    GammaDepthRecord second = GammaRecord(1235.0f, 0.0f, 2);
    second.upGamma = 12.0f;
    GammaDepthRecord third = GammaRecord(1236.0f, 1.0f, 0);
    third.time.status = platform::OleDateTime::Invalid;
    GammaDepthRecord fourth = GammaRecord(1237.0f, 1.0f, 7);
    LoadRecords({first, second, third, fourth});

    ASSERT_EQ(Table().RowCount(), 4);
    std::vector<std::string> row0;
    for (int column = 0; column < 10; ++column)
        row0.push_back(Cell(0, column));
    EXPECT_EQ(row0, (std::vector<std::string>{"0", "1234.50", "", "56.5", "", "", "", "", "钻进", "2023-05-06 07:08:09"}));
    EXPECT_EQ(Cell(1, 3), "");
    EXPECT_EQ(Cell(1, 4), "12.0");
    EXPECT_EQ(Column(8), (std::vector<std::string>{"钻进", "坐卡", "-----", ""}));
    EXPECT_EQ(Cell(2, 9), "Invalid DateTime");
    EXPECT_EQ(Column(0), (std::vector<std::string>{"0", "1", "2", "3"}));

    // The headers, widths and alignments of the ten columns.
    const char* headers[] = {"序号", "井深", "垂深", "伽马", "上伽马", "下伽马", "左伽马", "右伽马", "状态", "时间"};
    const int widths[] = {55, 70, 70, 70, 70, 70, 70, 70, 50, 135};
    for (int column = 0; column < 10; ++column) {
        EXPECT_EQ(Table().Model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
                  headers[column]);
        EXPECT_EQ(Table().List()->columnWidth(column), widths[column]);
    }
    const auto alignment = [this](int column) {
        return Table().Model().index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(0), Qt::AlignRight);
    EXPECT_EQ(alignment(9), Qt::AlignHCenter);
}

TEST_F(GammaTable, EmptyShortAndTornLogs)
{
    LoadRecords({GammaRecord(1.0f, 5.0f)});
    ASSERT_EQ(Table().RowCount(), 1);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int rows;
    };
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
        testenv::WriteFileBytes("Save/gmdepth.log", c.bytes);
        Menu(-1, -1, CTessalyListView::kIdLoadRawData);
        EXPECT_EQ(Table().RowCount(), c.rows) << c.what;
    }
    EXPECT_EQ(Column(1), (std::vector<std::string>{"7.00", "8.00"}));

    // No log: an empty table and no box.
    fs::remove("Save/gmdepth.log");
    Menu(-1, -1, CTessalyListView::kIdLoadRawData);
    EXPECT_EQ(Table().RowCount(), 0);
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(GammaTable, AFailingReadLeavesTheTableAsItWas)
{
    LoadRecords({GammaRecord(10.0f, 5.0f), GammaRecord(11.0f, 6.0f)});
    Table().Model().SetText(1, 3, QStringLiteral("77"));

    // A folder in the log's place opens but cannot be read.
    fs::remove("Save/gmdepth.log");
    fs::create_directory("Save/gmdepth.log");
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdLoadRawData);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    const std::string& text = m_prompts->Boxes()[0].request.text;
    EXPECT_NE(text.find("Save/gmdepth.log"), std::string::npos) << text;
    EXPECT_NE(text.find("not a regular file"), std::string::npos) << text;
    EXPECT_EQ(Column(1), (std::vector<std::string>{"10.00", "11.00"}));
    EXPECT_EQ(Cell(1, 3), "77");
}

TEST_F(GammaTable, AHugeLogIsRefusedBeforeAnythingIsRead)
{
    LoadRecords({GammaRecord(10.0f, 5.0f)});
    // A sparse file of 100 GB: two thousand million records by its size.
    ASSERT_TRUE(testenv::MakeSparseFile("Save/gmdepth.log", 100LL * 1000 * 1000 * 1000));
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdLoadRawData);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_NE(m_prompts->Boxes()[0].request.text.find("100000000000字节"), std::string::npos)
        << m_prompts->Boxes()[0].request.text;
    EXPECT_EQ(Table().RowCount(), 1);
}

TEST_F(GammaTable, TheEditorWritesIntoTheCellItWasOpenedOver)
{
    LoadRecords({GammaRecord(10.0f, 5.0f), GammaRecord(11.0f, 6.0f)});
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    QTableView* list = Table().List();
    CListCell* editor = Table().Editor();
    ASSERT_TRUE(testenv::DoubleClickCell(*list, *editor, 0, 3));
    EXPECT_EQ(editor->text(), QStringLiteral("5.0"));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("abc"));
    // Clicking another cell commits into the edited one, as typed.
    ASSERT_TRUE(testenv::ClickCell(*list, *editor, 1, 4));
    EXPECT_EQ(Cell(0, 3), "abc");
    EXPECT_EQ(Cell(1, 4), "");
    EXPECT_EQ(Table().CurrentCell().row, 1);
    EXPECT_EQ(Table().CurrentCell().column, 4);

    // Column 0 is not edited.
    Table().OnItemActivate(1, 0);
    EXPECT_FALSE(editor->isVisible());
    // The menu cell is the right-clicked one and leaves the current cell alone.
    Menu(0, 9, CTessalyListView::kIdSort);
    EXPECT_EQ(Table().MenuCell().row, 0);
    EXPECT_EQ(Table().MenuCell().column, 9);
    EXPECT_EQ(Table().CurrentCell().column, 4);
    // A paste request is ignored.
    EXPECT_EQ(Table().Target().SendMessage(messages::WM_CELL_PASTE), 0);
}

TEST_F(GammaTable, SortByDepthKeepsEqualDepthsInOrder)
{
    LoadRecords({GammaRecord(5.0f, 1.0f), GammaRecord(9.0f, 2.0f), GammaRecord(3.0f, 3.0f), GammaRecord(5.0f, 4.0f),
                 GammaRecord(1.0f, 5.0f)});
    Table().Model().SetText(0, 1, QStringLiteral("5"));
    Table().Model().SetText(1, 1, QString());
    Table().Model().SetText(2, 1, QStringLiteral("3"));
    Table().Model().SetText(3, 1, QStringLiteral("5"));
    Table().Model().SetText(4, 1, QStringLiteral("1"));
    Select({3});
    Menu(0, 1, CTessalyListView::kIdSort);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"", "1", "3", "5", "5"}));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"2.0", "5.0", "3.0", "1.0", "4.0"}));
    // Row numbers go with their rows; the selection too.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "4", "2", "0", "3"}));
    EXPECT_EQ(Table().SelectedRows(), (std::vector<int>{4}));
}

TEST_F(GammaTable, SortOfManyEqualDepths)
{
    std::vector<GammaDepthRecord> records(100000, GammaRecord(42.0f, 1.0f));
    records.back().depth = 1.0f;
    LoadRecords(records);
    Menu(0, 1, CTessalyListView::kIdSort);
    EXPECT_EQ(Cell(0, 1), "1.00");
    EXPECT_EQ(Cell(0, 0), "99999");
    EXPECT_EQ(Cell(1, 0), "0");
    EXPECT_EQ(Cell(99999, 0), "99998");
}

TEST_F(GammaTable, DeleteAsksThenRemovesTheSelectedRowsAndRenumbers)
{
    LoadRecords({GammaRecord(1.0f), GammaRecord(2.0f), GammaRecord(3.0f), GammaRecord(4.0f)});
    const auto before = Bytes("Save/gmdepth.log");
    Select({1, 2});
    m_prompts->ExpectBox(BoxResult::No);
    Menu(1, 1, CTessalyListView::kIdDeleteRows);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    const platform::MessageBoxRequest& ask = m_prompts->Boxes()[0].request;
    EXPECT_EQ(ask.text, "操作将会删除显示的记录，是否继续？");
    EXPECT_EQ(ask.caption, "警告！");
    EXPECT_EQ(ask.buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(ask.icon, platform::BoxIcon::Warning);
    EXPECT_EQ(ask.defaultButton, BoxResult::No);
    EXPECT_EQ(Table().RowCount(), 4);

    m_prompts->ExpectBox(BoxResult::Yes);
    Menu(1, 1, CTessalyListView::kIdDeleteRows);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"1.00", "4.00"}));
    EXPECT_EQ(Column(0), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(Bytes("Save/gmdepth.log"), before);
}

class GammaCorrection : public testenv::GammaTableTest {
protected:
    GammaCorrection()
    {
        LoadRecords({GammaRecord(100.0f, 56.5f), GammaRecord(200.0f, 60.0f), GammaRecord(300.0f, 0.0f)});
        Select({0, 2});
    }

    // The correction over a cell, with the dialog's two fields as typed.
    void Correct(int column, const QString& offset, const QString& factor, bool ok = true)
    {
        const bool acted = testenv::PlayModal<CDepthModifyDlg>(
            [&] { Menu(0, column, CTessalyListView::kIdCorrectData); },
            [&](CDepthModifyDlg& dlg) {
                EXPECT_EQ(dlg.OffsetEdit()->text(), QStringLiteral("0"));
                EXPECT_EQ(dlg.FactorEdit()->text(), QStringLiteral("1"));
                dlg.OffsetEdit()->setText(offset);
                dlg.FactorEdit()->setText(factor);
                QTest::mouseClick(ok ? dlg.OkButton() : dlg.CancelButton(), Qt::LeftButton);
            });
        EXPECT_TRUE(acted);
    }
};

TEST_F(GammaCorrection, ShiftsDepthsAndScalesTheMenuColumnOfSelectedRows)
{
    Correct(3, QStringLiteral("1.5"), QStringLiteral("2"));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"101.50", "200.00", "301.50"}));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"113.00", "60.0", ""}));

    // Over the time or the row number only the depths move.
    Correct(9, QStringLiteral("1"), QStringLiteral("1"));
    EXPECT_EQ(Column(9), std::vector<std::string>(3, "2023-05-06 07:08:09"));
    Correct(0, QStringLiteral("1"), QStringLiteral("3"));
    EXPECT_EQ(Column(0), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"103.50", "200.00", "303.50"}));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"113.00", "60.0", ""}));

    // Cancel changes nothing.
    Correct(3, QStringLiteral("5"), QStringLiteral("5"), false);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"103.50", "200.00", "303.50"}));
}

TEST_F(GammaCorrection, RefusesResultsOutOfRangeAndFieldsThatAreNoNumbers)
{
    Table().Model().SetText(0, 3, QStringLiteral("100"));
    m_prompts->ExpectBox(BoxResult::Ok);
    Correct(3, QStringLiteral("0"), QStringLiteral("3e38"));
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "修正结果超出范围");
    EXPECT_EQ(Column(1), (std::vector<std::string>{"100.00", "200.00", "300.00"}));
    EXPECT_EQ(Cell(0, 3), "100");

    // "abc" is refused and the dialog stays open; a negative offset is out of the range.
    bool stayedOpen = false;
    m_prompts->ExpectBox(BoxResult::Ok);
    m_prompts->ExpectBox(BoxResult::Ok);
    testenv::PlayModal<CDepthModifyDlg>([&] { Menu(0, 3, CTessalyListView::kIdCorrectData); },
                                        [&](CDepthModifyDlg& dlg) {
                                            dlg.FactorEdit()->setText(QStringLiteral("abc"));
                                            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
                                            dlg.FactorEdit()->setText(QStringLiteral("1"));
                                            dlg.OffsetEdit()->setText(QStringLiteral("-1"));
                                            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
                                            stayedOpen = dlg.isVisible();
                                            dlg.reject();
                                        });
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(m_prompts->Boxes().size(), 3u);
    EXPECT_EQ(m_prompts->Boxes()[1].request.text, kNotANumberText);
    EXPECT_EQ(m_prompts->Boxes()[2].request.text, CDepthModifyDlg::kRangeText);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"100.00", "200.00", "300.00"}));
}

class GammaTvd : public testenv::GammaTableTest {
protected:
    static TraceRow Row(const char16_t* md, const char16_t* tvd)
    {
        TraceRow row;
        row[0] = u"1";
        row[1] = md;
        row[4] = tvd;
        return row;
    }
    void ComputeTvd()
    {
        EXPECT_TRUE(testenv::PlayModal<CTraceDlg>([&] { Menu(0, 1, CTessalyListView::kIdComputeTvd); },
                                                  [](CTraceDlg& dlg) { dlg.reject(); }));
    }
};

TEST_F(GammaTvd, FillsTheTvdColumnBetweenStations)
{
    LoadRecords({GammaRecord(150.0f), GammaRecord(100.0f), GammaRecord(250.0f)});
    Table().Model().SetText(2, 2, QStringLiteral("7.00"));
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg", {Row(u"100", u"99.00"), Row(u"200", u"190.00")}));
    ComputeTvd();
    EXPECT_EQ(Column(2), (std::vector<std::string>{"144.50", "99.00", "7.00"}));

    // A single station changes nothing.
    Table().Model().SetText(0, 2, QString());
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg", {Row(u"100", u"99.00")}));
    ComputeTvd();
    EXPECT_EQ(g_surveyStations.size(), 1u);
    EXPECT_EQ(Cell(0, 2), "");

    // A repeated station depth: the next pair serves, and nothing divides by zero.
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg",
                                {Row(u"100", u"99.00"), Row(u"100", u"99.50"), Row(u"200", u"190.00")}));
    ComputeTvd();
    EXPECT_EQ(Column(2), (std::vector<std::string>{"144.75", "99.50", "7.00"}));
    for (const std::string& text : Column(2)) {
        EXPECT_EQ(text.find("nan"), std::string::npos);
        EXPECT_EQ(text.find("inf"), std::string::npos);
    }
}

TEST_F(GammaTable, DrawSendsOneRecordPerRowWithADepthToTheTracksThenTheTitle)
{
    LoadRecords({GammaRecord(100.0f, 56.5f), GammaRecord(101.0f, 0.0f), GammaRecord(102.0f, 70.0f)});
    Table().Model().SetText(1, 1, QString());
    std::vector<std::string> order;
    std::vector<messages::GammaCurveSnapshot> vectors;
    const std::pair<const char*, tessaly::CPlotPane*> panes[] = {{"track3", m_frame->Track3()},
                                                                 {"title", m_frame->TitlePane()},
                                                                 {"track1", m_frame->Track1()},
                                                                 {"track2", m_frame->Track2()}};
    for (const auto& [name, pane] : panes)
        pane->Target().MapMessage(messages::WM_GM_DATA_READY,
                                  [&, name](const messages::GammaCurveSnapshot& records, const platform::Message&) -> intptr_t {
                                      order.push_back(name);
                                      vectors.push_back(records);
                                      return 0;
                                  });
    Menu(0, 1, CTessalyListView::kIdDrawCurves);
    EXPECT_EQ(order, (std::vector<std::string>{"track1", "track2", "track3", "title"}));
    // One copy of the table's records, the same for all four.
    for (const messages::GammaCurveSnapshot& v : vectors) {
        EXPECT_EQ(v, vectors[0]);
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, Table().m_plotRecords);
    }
    ASSERT_EQ(Table().m_plotRecords.size(), 2u);
    EXPECT_EQ(Table().m_plotRecords[0], (GmPlotRecord{56.5f, 0, 0, 0, 0, 100.0f}));
    EXPECT_EQ(Table().m_plotRecords[1], (GmPlotRecord{70.0f, 0, 0, 0, 0, 102.0f}));

    // TVD axis right after a load: no row has a TVD.
    m_frame->Track1()->m_yAxis = 1;
    Menu(0, 1, CTessalyListView::kIdDrawCurves);
    EXPECT_TRUE(Table().m_plotRecords.empty());
    EXPECT_EQ(order.size(), 8u);

    // The range commands set the scale and draw.
    Menu(0, 1, CTessalyListView::kIdRange300);
    EXPECT_EQ(Table().m_gammaRange, 300);
    Menu(0, 1, CTessalyListView::kIdRangeAuto);
    EXPECT_EQ(Table().m_gammaRange, -1);
    EXPECT_EQ(order.size(), 16u);
}

TEST_F(GammaTable, MenuThreeTenHasItsItemsInOrder)
{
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
    std::vector<std::pair<int, std::string>> ranges;
    for (QAction* action : Table().ContextMenu()->findChild<QMenu*>(QStringLiteral("rangeMenu"))->actions())
        ranges.emplace_back(action->data().toInt(), action->text().toStdString());
    EXPECT_EQ(ranges, (std::vector<std::pair<int, std::string>>{
                          {32793, "AUTO"}, {32794, "100"}, {32795, "200"}, {32796, "300"}, {32797, "500"},
                          {32799, "800"}, {32800, "1000"}}));
    EXPECT_FALSE(Table().Command(32771)->icon().isNull());
    EXPECT_TRUE(Table().Command(32802)->icon().isNull());
}
