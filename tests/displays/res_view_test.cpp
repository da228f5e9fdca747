// The resistivity record view as the frame and the user meet it: records offered by the
// decoded-value list, the two logs, the list's texts, the plot vector, deleting and editing rows,
// and the channel columns of the selection.

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/res_selection_file.h"
#include "displays/res_view.h"
#include "platform/byte_io.h"
#include "qt_wait.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "test_environment.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using displays::kResSelectionPath;
using platform::BoxResult;
using testenv::WaitFor;

constexpr char kMain[] = "Save/resDepth.log";
constexpr char kCopy[] = "Save/resDepth_cz.log";

// A record as the decoded-value list builds it: every channel -1.0 (absent), spare 224 -1.0.
ResDepthRecord Record(float depth, std::initializer_list<std::pair<int, float>> channels,
                      DrillState state = DrillStateDrilling)
{
    ResDepthRecord r;
    r.channels.fill(-1.0f);
    for (const auto& [k, v] : channels)
        r.channels[static_cast<std::size_t>(k)] = v;
    r.depth = depth;
    platform::StoreF32(r.spare224.data(), -1.0f);
    r.tvd = depth - 3.25f;
    r.drillState = state;
    r.reserved = {7, 8, 9};
    r.time = platform::MakeDateTime({2026, 3, 14, 15, 9, 26});
    return r;
}

Bytes RecordBytes(const ResDepthRecord& r)
{
    Bytes bytes(ResDepthRecord::kSize);
    r.Write(bytes.data());
    return bytes;
}

Bytes Header(float depth)
{
    Bytes bytes(8, 0);
    platform::StoreF32(bytes.data() + 4, depth);
    return bytes;
}

Bytes LogOf(float headerDepth, const std::vector<ResDepthRecord>& records)
{
    Bytes bytes = Header(headerDepth);
    for (const ResDepthRecord& r : records) {
        const Bytes b = RecordBytes(r);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

// Five records: channels with more decimals than the list shows, one re-measured record, a
// channel only the log knows of (0.04 shows as empty) and a record time with a fraction of a second.
std::vector<ResDepthRecord> FiveRecords()
{
    std::vector<ResDepthRecord> records;
    for (int i = 0; i < 5; ++i) {
        ResDepthRecord r = Record(1000.0f + 0.25f * static_cast<float>(i),
                                  {{0, 12.345f + static_cast<float>(i)}, {5, 20.06f}, {10, 0.04f}, {22, 7.77f}});
        r.time.date += 0.4 / 86400.0 + i / 24.0;
        records.push_back(r);
    }
    records[2].drillState = DrillStateRemeasure;
    return records;
}

class ResViewTest : public ::testing::Test {
protected:
    ResViewTest()
    {
        fs::create_directory(m_dir / "Save");
        m_dial.MapMessage<displays::ResPlotSnapshot>(
            messages::WM_RES_PLOT_READY, [this](const displays::ResPlotSnapshot& plot, const platform::Message&) {
                ++m_plotMessages;
                m_lastPlot = plot;
                return intptr_t(0);
            });
        FrameShell::DisplayPanes panes;
        panes.dialTarget = &m_dial;
        m_frame.Shell().SetDisplayPanes(panes);
    }
    ~ResViewTest() override { m_window.reset(); }

    // The view in a window of its own, as the splitter shows it; the first curve has arrived.
    CResView& Show()
    {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_view = new CResView(m_frame, m_window.get());
        layout->addWidget(m_view);
        m_window->resize(1400, 420);
        m_window->show();
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        EXPECT_TRUE(WaitFor([&] { return m_plotMessages == 1; }));
        m_plotMessages = 0;
        return *m_view;
    }

    void Offer(const ResDepthRecord& r, int code)
    {
        m_view->Target().SendMessage(messages::WM_RES_RECORD, 0, code, r);
        QTest::qWait(0);
    }

    std::vector<QString> Row(int row) const
    {
        std::vector<QString> texts;
        for (int c = 0; c < 59; ++c)
            texts.push_back(m_view->CellText(row, c));
        return texts;
    }

    QPoint CellCentre(int row, int column) const
    {
        return m_view->List()->visualRect(m_view->List()->model()->index(row, column)).center();
    }
    void ClickCell(int row, int column, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(m_view->List()->viewport(), Qt::LeftButton, modifiers, CellCentre(row, column));
    }
    void DoubleClickCell(int row, int column)
    {
        ClickCell(row, column);
        QTest::mouseDClick(m_view->List()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
        QTest::mouseRelease(m_view->List()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
    }
    CListCell* OpenEditor() const
    {
        CListCell* editor = m_view->Editor();
        return editor && editor->isVisible() ? editor : nullptr;
    }
    // Double-click, replace the text, commit by clicking another cell.
    void TypeIntoCell(int row, int column, const QString& text)
    {
        m_view->List()->scrollTo(m_view->List()->model()->index(row, column));
        DoubleClickCell(row, column);
        CListCell* editor = OpenEditor();
        ASSERT_NE(editor, nullptr) << row << "," << column;
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        ClickCell(row == 0 ? 1 : row - 1, column);  // the focus leaves the editor
        ASSERT_EQ(OpenEditor(), nullptr);
    }

    std::vector<int> Widths() const
    {
        std::vector<int> widths;
        for (int c = 0; c < 59; ++c)
            widths.push_back(m_view->List()->columnWidth(c));
        return widths;
    }

    fs::path m_dir = testenv::FreshDir("res_view");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    platform::MessageTarget m_dial;  // outlives the frame that points to it
    CMainFrame m_frame;
    int m_plotMessages = 0;
    displays::ResPlotSnapshot m_lastPlot;
    std::unique_ptr<QWidget> m_window;
    CResView* m_view = nullptr;
};

// ---- Keeping records

TEST_F(ResViewTest, KeepRulesDecideWhichOfferedRecordsBecomeRowsAndLogRecords)
{
    CResView& view = Show();
    ASSERT_FALSE(fs::exists(kMain));

    struct Step {
        const char* name;
        ResDepthRecord record;
        int code;
        bool kept;
    };
    const Step steps[] = {
        {"not drilling: only creates the logs", Record(500.0f, {{0, 10.0f}}, DrillStateNone), 213, false},
        {"sliding: dropped", Record(500.0f, {{0, 10.0f}}, DrillStateInSlips), 213, false},
        {"RS at 500.000", Record(500.0f, {{0, 10.0f}}), 213, true},
        {"RS again at 500.003", Record(500.003f, {{0, 11.0f}}), 213, false},
        {"RM at 500.003", Record(500.003f, {{5, 21.0f}}), 218, true},
        {"R3 by code 228", Record(500.003f, {{22, 3.0f}}), 228, true},
        {"R6 by code 228 within 0.005 m", Record(500.004f, {{25, 6.0f}}), 228, false},
        {"no channel, far away: clears the flags only", Record(510.0f, {}), 213, false},
        {"RM at 500.003 again: its flag was cleared", Record(500.003f, {{5, 22.0f}}), 218, true},
        {"re-measuring at 500.003, RM: logged already", Record(500.003f, {{5, 9.0f}}, DrillStateRemeasure), 218, false},
        {"re-measuring at 500.2", Record(500.2f, {{0, 9.0f}}, DrillStateRemeasure), 213, true},
    };
    std::vector<ResDepthRecord> logged;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Offer(s.record, s.code);
        if (s.kept)
            logged.push_back(s.record);
        // The first record offered made both logs, with its depth in the header.
        EXPECT_EQ(testenv::ReadFileBytes(kMain), LogOf(500.0f, logged));
        EXPECT_EQ(testenv::ReadFileBytes(kCopy), LogOf(500.0f, logged));
        EXPECT_EQ(view.RowCount(), static_cast<int>(logged.size()));
        if (s.record.channels == Record(0, {}).channels) {
            EXPECT_EQ(view.Flags(), displays::ResChannelFlags{});
        }
    }
    EXPECT_EQ(testenv::ReadFileBytes(kMain).size(), 8u + 5u * 252u);
    const Bytes header = {0, 0, 0, 0};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), testenv::ReadFileBytes(kCopy).begin()));
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(ResViewTest, EachNormalResistivityChannelSetsTheOneFlagOfCode228)
{
    CResView& view = Show();
    for (int k = 20; k <= 26; ++k) {
        SCOPED_TRACE(k);
        const float depth = 600.0f + static_cast<float>(k);
        const int rows = view.RowCount();
        Offer(Record(depth, {{k, 5.0f}}), 228);
        EXPECT_EQ(view.RowCount(), rows + 1);
        EXPECT_TRUE(view.Flags()[20]);
        // Another R channel at the same depth by the same code is dropped.
        Offer(Record(depth + 0.004f, {{k == 20 ? 26 : 20, 6.0f}}), 228);
        EXPECT_EQ(view.RowCount(), rows + 1);
    }
}

TEST_F(ResViewTest, AKeptRecordIsAppendedUnchangedToBothLogsAndShownWithTheListsTexts)
{
    CResView& view = Show();
    ResDepthRecord r = Record(1523.456f, {{0, 12.345f}, {5, 0.0f}, {10, 0.04f}, {15, 88.88f}, {54, 3.0f}},
                              DrillStateRemeasure);
    r.spare232 = {1, 2, 3, 4};
    r.time = platform::MakeDateTime({2026, 12, 1, 7, 8, 9});
    // Posted as the decoded-value list does: the view handles its own copy.
    ResDepthRecord sent = r;
    view.Target().PostMessage(messages::WM_RES_RECORD, 0, 213, sent);
    sent.depth = 0.0f;
    ASSERT_TRUE(WaitFor([&] { return view.RowCount() == 1; }));

    const Bytes expected = LogOf(1523.456f, {r});
    EXPECT_EQ(testenv::ReadFileBytes(kMain), expected);
    EXPECT_EQ(testenv::ReadFileBytes(kCopy), expected);

    std::vector<QString> want(59);
    want[0] = "0";
    want[1] = "1523.46";
    want[2] = "12.3";
    want[12] = "0.0";  // above 0, shown with one decimal
    want[17] = "88.9";
    want[56] = "3.0";
    want[57] = QString::fromUtf8("复测");
    want[58] = "2026-12-01 07:08:09";
    EXPECT_EQ(Row(0), want);
    ASSERT_TRUE(WaitFor([&] { return m_plotMessages == 1; }));
    EXPECT_EQ(m_lastPlot, view.ResPlot());
    testenv::SaveScreenshot(*m_window, "res_view_one_record");
}

// ---- The plot vector

TEST_F(ResViewTest, ThePlotVectorCarriesShallowMediumAndDeepOfTheRowsThatSetOne)
{
    CResView& view = Show();
    const displays::ResPlotSnapshot first = view.ResPlot();
    Offer(Record(100.0f, {{0, 10.0f}, {5, 20.0f}, {10, 30.0f}}), 213);
    const displays::ResPlotSnapshot second = view.ResPlot();
    Offer(Record(101.0f, {{0, 12.0f}, {10, 35.0f}}), 213);
    Offer(Record(102.0f, {{0, 0.5f}, {5, 0.94f}, {15, 40.0f}}), 232);  // a row, but no point
    ASSERT_TRUE(WaitFor([&] { return m_plotMessages == 3; }));
    QTest::qWait(20);
    EXPECT_EQ(m_plotMessages, 3);  // one per rebuild
    EXPECT_EQ(m_lastPlot, view.ResPlot());
    // Every rebuild is a snapshot of its own: what was posted earlier stays as it was posted.
    EXPECT_TRUE(first->empty());
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ(second->at(0).depth, 100.0f);

    ASSERT_EQ(view.ResPlot()->size(), 2u);
    const float want[2][4] = {{100.0f, 10.0f, 20.0f, 30.0f}, {101.0f, 12.0f, 20.0f, 35.0f}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ResDepthRecord point;
        point.depth = want[i][0];
        point.channels[0] = want[i][1];
        point.channels[5] = want[i][2];
        point.channels[10] = want[i][3];
        EXPECT_EQ(view.ResPlot()->at(i), point);
    }

    // A dropped record rebuilds nothing; clearing the list keeps the last curve.
    Offer(Record(102.002f, {{15, 41.0f}}), 232);
    view.ClearList();
    QTest::qWait(20);
    EXPECT_EQ(m_plotMessages, 3);
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_EQ(view.ResPlot()->size(), 2u);
    EXPECT_EQ(view.ResPlot(), m_lastPlot);
}

TEST_F(ResViewTest, StartUpFillsTheListFromTheMainLogAndPostsItsCurve)
{
    const std::vector<ResDepthRecord> records = FiveRecords();
    testenv::WriteFileBytes(kMain, LogOf(999.0f, records));
    // A torn last record is no row.
    Bytes torn = LogOf(999.0f, records);
    torn.resize(torn.size() + 100, 0x55);
    testenv::WriteFileBytes(kMain, torn);
    CResView& view = Show();
    ASSERT_EQ(view.RowCount(), 5);
    EXPECT_EQ(view.CellText(4, 0), "4");
    EXPECT_EQ(view.CellText(4, 1), "1001.00");
    EXPECT_EQ(view.CellText(2, 2), "14.3");
    EXPECT_EQ(view.CellText(2, 57), QString::fromUtf8("复测"));
    EXPECT_EQ(view.CellText(1, 57), QString::fromUtf8("钻进"));
    EXPECT_EQ(view.ResPlot()->size(), 5u);
    EXPECT_FALSE(fs::exists(kCopy));  // loading writes nothing
}

// ---- Deleting rows

TEST_F(ResViewTest, DeleteDropsExactlyTheSelectedRecordsFromTheMainLog)
{
    const std::vector<ResDepthRecord> records = FiveRecords();
    const Bytes main = LogOf(999.0f, records);
    const Bytes copy = LogOf(0.0f, {records[0], records[4]});
    testenv::WriteFileBytes(kMain, main);
    testenv::WriteFileBytes(kCopy, copy);
    CResView& view = Show();
    ASSERT_EQ(view.RowCount(), 5);

    // No: nothing at all.
    ClickCell(0, 3);
    ClickCell(4, 3, Qt::ControlModifier);
    m_prompts->ExpectBox(BoxResult::No);
    QTest::keyClick(view.List(), Qt::Key_Delete);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    const platform::MessageBoxRequest& question = m_prompts->Boxes()[0].request;
    EXPECT_EQ(question.text, "操作将会删除原始记录，是否继续？");
    EXPECT_EQ(question.caption, "警告！");
    EXPECT_EQ(question.buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(question.icon, platform::BoxIcon::Warning);
    EXPECT_EQ(question.defaultButton, BoxResult::No);
    EXPECT_EQ(view.RowCount(), 5);
    EXPECT_EQ(testenv::ReadFileBytes(kMain), main);
    EXPECT_EQ(m_plotMessages, 0);

    // Yes: rows 0 and 4 go from the list and the log; the numbers stay until the next load.
    m_prompts->ExpectBox(BoxResult::Yes);
    QTest::keyClick(view.List(), Qt::Key_Delete);
    EXPECT_EQ(testenv::ReadFileBytes(kMain), LogOf(999.0f, {records[1], records[2], records[3]}));
    EXPECT_EQ(testenv::ReadFileBytes(kCopy), copy);
    ASSERT_EQ(view.RowCount(), 3);
    EXPECT_EQ(view.CellText(0, 0), "1");
    EXPECT_EQ(view.CellText(2, 0), "3");
    EXPECT_EQ(view.CellText(1, 57), QString::fromUtf8("复测"));
    EXPECT_TRUE(WaitFor([&] { return m_plotMessages == 1; }));
    EXPECT_EQ(view.ResPlot()->size(), 3u);

    // Yes with nothing selected, from the menu: the log stays byte for byte, the curve is posted.
    view.List()->clearSelection();
    const Bytes after = testenv::ReadFileBytes(kMain);
    m_prompts->ExpectBox(BoxResult::Yes);
    view.ContextMenu()->findChild<QAction*>("command33016")->trigger();
    EXPECT_EQ(testenv::ReadFileBytes(kMain), after);
    EXPECT_EQ(testenv::ReadFileBytes(kCopy), copy);
    EXPECT_EQ(view.RowCount(), 3);
    EXPECT_TRUE(WaitFor([&] { return m_plotMessages == 2; }));

    view.LoadResLog();
    EXPECT_EQ(view.CellText(2, 0), "2");
}

TEST_F(ResViewTest, DeleteIsRefusedWhenTheLogNoLongerMatchesTheList)
{
    const std::vector<ResDepthRecord> records = FiveRecords();
    testenv::WriteFileBytes(kMain, LogOf(999.0f, {records[0], records[1], records[2]}));
    CResView& view = Show();
    ASSERT_EQ(view.RowCount(), 3);
    // Another program appended a record behind the list's back.
    const Bytes grown = LogOf(999.0f, {records[0], records[1], records[2], records[3]});
    testenv::WriteFileBytes(kMain, grown);

    ClickCell(1, 2);
    m_prompts->ExpectBox(BoxResult::Yes);
    m_prompts->ExpectBox(BoxResult::Ok);
    QTest::keyClick(view.List(), Qt::Key_Delete);
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    EXPECT_NE(m_prompts->Boxes()[1].request.text.find("4"), std::string::npos);
    EXPECT_EQ(testenv::ReadFileBytes(kMain), grown);
    EXPECT_EQ(view.RowCount(), 4);  // reloaded
    EXPECT_EQ(view.CellText(3, 0), "3");

    // Without a main log the rows only leave the list.
    fs::remove(kMain);
    ClickCell(0, 2);
    m_prompts->ExpectBox(BoxResult::Yes);
    QTest::keyClick(view.List(), Qt::Key_Delete);
    EXPECT_EQ(view.RowCount(), 3);
    EXPECT_FALSE(fs::exists(kMain));
}

// ---- Editing cells

TEST_F(ResViewTest, AnEditWritesThatOneFieldOfThatRecordOfTheMainLog)
{
    const std::vector<ResDepthRecord> records = FiveRecords();
    const Bytes copy = LogOf(999.0f, records);
    testenv::WriteFileBytes(kMain, copy);
    testenv::WriteFileBytes(kCopy, copy);
    CResView& view = Show();

    struct Case {
        const char* name;
        int row;
        int column;
        const char* text;
        std::size_t offset;  // of the float written, within the record
        float value;
    };
    const Case cases[] = {
        {"depth of row 3", 3, 1, "1234.5", 220, 1234.5f},
        {"RS of row 1, with a unit behind", 1, 2, "33.25m", 0, 33.25f},
        {"RM of row 0 emptied: absent", 0, 7, "", 4 * 5, 0.0f},
        {"R3 of row 4", 4, 24, "-2.5", 4 * 22, -2.5f},
        {"G8 of row 2, the last editable column", 2, 51, "17", 4 * 49, 17.0f},
    };
    // The selection hides R3 and G8: show every column.
    for (int c = 2; c <= 56; ++c)
        view.List()->setColumnWidth(c, 62);
    Bytes expected = copy;
    int posts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeIntoCell(c.row, c.column, QString::fromUtf8(c.text));
        platform::StoreF32(expected.data() + 8 + 252 * static_cast<std::size_t>(c.row) + c.offset, c.value);
        EXPECT_EQ(testenv::ReadFileBytes(kMain), expected);
        EXPECT_EQ(view.CellText(c.row, c.column), QString::fromUtf8(c.text));  // as typed
        EXPECT_TRUE(WaitFor([&] { return m_plotMessages == posts + 1; }));
        posts = m_plotMessages;
    }
    EXPECT_EQ(testenv::ReadFileBytes(kCopy), copy);
    EXPECT_TRUE(m_prompts->Boxes().empty());
    // The depth typed reaches the curve.
    EXPECT_EQ(view.ResPlot()->at(3).depth, 1234.5f);
    EXPECT_EQ(view.ResPlot()->at(1).channels[0], 33.25f);
}

TEST_F(ResViewTest, TextsWithoutANumberAndTheReadOnlyColumnsChangeNothing)
{
    const std::vector<ResDepthRecord> records = FiveRecords();
    const Bytes log = LogOf(999.0f, records);
    testenv::WriteFileBytes(kMain, log);
    CResView& view = Show();
    for (int c = 2; c <= 56; ++c)
        view.List()->setColumnWidth(c, 62);

    // No editor over the gamma columns, the state, the time or the row number.
    for (const int column : {0, 52, 53, 54, 55, 56, 57, 58}) {
        SCOPED_TRACE(column);
        view.List()->scrollTo(view.List()->model()->index(1, column));
        DoubleClickCell(1, column);
        EXPECT_EQ(OpenEditor(), nullptr);
    }

    struct Case {
        int column;
        const char* text;
    };
    for (const Case c : {Case{2, "abc"}, Case{7, "inf"}, Case{12, "nan"}, Case{2, "1e39"}, Case{1, ""}}) {
        SCOPED_TRACE(c.text);
        const QString before = view.CellText(2, c.column);
        m_prompts->ExpectBox(BoxResult::Ok);
        const int posts = m_plotMessages;
        TypeIntoCell(2, c.column, QString::fromUtf8(c.text));
        EXPECT_EQ(m_prompts->PendingAnswers(), 0u);
        EXPECT_EQ(view.CellText(2, c.column), before);
        EXPECT_EQ(testenv::ReadFileBytes(kMain), log);
        QTest::qWait(10);
        EXPECT_EQ(m_plotMessages, posts);
    }

    // Without a main log only the cell changes.
    fs::remove(kMain);
    TypeIntoCell(0, 2, "55");
    EXPECT_EQ(view.CellText(0, 2), "55");
    EXPECT_FALSE(fs::exists(kMain));
}

// ---- Channel columns

TEST_F(ResViewTest, TheSelectionDecidesWhichChannelColumnsAreShown)
{
    struct Case {
        const char* name;
        std::vector<int> flagsOn;  // empty: no file (first start)
        std::vector<int> shownColumns;
    };
    const Case cases[] = {
        {"first start: the default", {}, {0, 1, 2, 7, 12, 17, 57, 58}},
        {"only S", {1}, {0, 1, 2, 57, 58}},
        {"ALL flags alone show nothing", {0, 6, 12, 18, 28}, {0, 1, 57, 58}},
        {"R, AR, RIMG, GIMG and GRR",
         {24, 25, 26, 27, 33},
         {0, 1, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
          46, 47, 48, 49, 50, 51, 56, 57, 58}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.flagsOn.empty()) {
            fs::remove(kResSelectionPath);
        } else {
            Bytes file(136, 0);
            for (const int f : c.flagsOn)
                platform::StoreI32(file.data() + 4 * f, 1);
            testenv::WriteFileBytes(kResSelectionPath, file);
        }
        Show();
        if (c.flagsOn.empty()) {
            Bytes file(136, 0);
            for (const int f : {1, 7, 13, 19})
                file[4 * static_cast<std::size_t>(f)] = 1;
            EXPECT_EQ(testenv::ReadFileBytes(kResSelectionPath), file);
        }
        std::vector<int> widths(59, 0);
        for (const int column : c.shownColumns)
            widths[static_cast<std::size_t>(column)] = 62;
        widths[0] = 40;
        widths[1] = 60;
        widths[57] = 45;
        widths[58] = 135;
        EXPECT_EQ(Widths(), widths);
        m_window.reset();
    }
}

TEST_F(ResViewTest, TheHeaderNeitherSortsNorResizes)
{
    CResView& view = Show();
    QHeaderView* header = view.List()->horizontalHeader();
    EXPECT_FALSE(header->sectionsClickable());
    for (int c = 0; c < 59; ++c)
        EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Fixed);
    EXPECT_EQ(view.List()->model()->columnCount(), 59);
    EXPECT_EQ(view.List()->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("序号"));
    EXPECT_EQ(view.List()->model()->headerData(56, Qt::Horizontal).toString(), "GRR");
    EXPECT_EQ(view.List()->model()->headerData(58, Qt::Horizontal).toString(), QString::fromUtf8("时间"));
    EXPECT_EQ(view.ContextMenu()->title(), QString::fromUtf8("电阻率编辑"));
    // A right click on the list brings the menu.
    const QPoint at = view.List()->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.List()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.List()->viewport(), &event);
    EXPECT_TRUE(view.ContextMenu()->isVisible());
    view.ContextMenu()->hide();
    EXPECT_EQ(view.ContextMenu()->findChild<QAction*>("command33015")->text(), QString::fromUtf8("选择显示数据"));
    EXPECT_EQ(view.ContextMenu()->findChild<QAction*>("command33016")->text(), QString::fromUtf8("删除"));
}

// ---- Write failures

TEST_F(ResViewTest, AFailedWriteIsReportedOnceAndTheListFollowsTheMainLog)
{
    CResView& view = Show();
    const ResDepthRecord first = Record(700.0f, {{0, 10.0f}});
    Offer(first, 213);
    ASSERT_EQ(view.RowCount(), 1);
    // Another record reached the main log behind the list's back, and the copy cannot be
    // written: a folder stands in its place.
    testenv::WriteFileBytes(kMain, LogOf(700.0f, {first, Record(700.5f, {{5, 3.0f}})}));
    fs::remove(kCopy);
    fs::create_directory(kCopy);

    m_prompts->ExpectBox(BoxResult::Ok);
    const int posts = m_plotMessages;
    Offer(Record(701.0f, {{0, 11.0f}}), 213);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_NE(m_prompts->Boxes()[0].request.text.find("resDepth_cz.log"), std::string::npos);
    // The list was reloaded: row i is record i of the main log again.
    const std::size_t records = (testenv::ReadFileBytes(kMain).size() - 8) / 252;
    EXPECT_EQ(view.RowCount(), static_cast<int>(records));
    EXPECT_EQ(view.RowCount(), 2);
    EXPECT_EQ(view.CellText(1, 7), "3.0");
    EXPECT_TRUE(WaitFor([&] { return m_plotMessages == posts + 1; }));

    // The copy is back: the next record is handled normally.
    fs::remove(kCopy);
    const ResDepthRecord next = Record(702.0f, {{0, 12.0f}});
    Offer(next, 213);
    EXPECT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(view.RowCount(), 3);
    EXPECT_EQ(view.CellText(2, 0), "2");
    EXPECT_EQ(testenv::ReadFileBytes(kCopy), LogOf(702.0f, {next}));
}

}  // namespace
