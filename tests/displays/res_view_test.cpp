// The resistivity record view as the frame and the user meet it: records offered by the
// decoded-value list, the two logs, the list's texts, the plot vector, the channel columns of the
// selection and a failed write.

#include "core/frame/frame_shell.h"

#include "res_view_fixture.h"

using namespace resviewtest;

namespace {

// ---- Keeping records

TEST_F(ResViewTest, KeepRulesDecideWhichOfferedRecordsBecomeRowsAndLogRecords)
{
    // Show() waits for the start curve and sets the message count back to 0. Opening the view must
    // leave the main log absent, so that the first offered record is what creates it.
    CResView& view = Show();
    ASSERT_FALSE(fs::exists(kMain));

    struct Step {
        const char* name;
        ResDepthRecord record;
        int code;
        bool kept;
    };
    // The order matters, because each step starts from the flags, depth and logs the earlier ones
    // left. RS at 500.000 blocks RS at 500.003, which is less than 0.005 m away, but not RM there,
    // whose code 218 has a flag of its own. The empty record at 510.0 clears the flags, so RM at
    // 500.003 is accepted a second time.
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
    // This is the expected content of both logs. Comparing whole files after each step also
    // catches a dropped record that was written and a kept one that landed out of order.
    std::vector<ResDepthRecord> logged;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Offer(s.record, s.code);
        if (s.kept)
            logged.push_back(s.record);
        // The first record offered made both logs, with its depth in the header.
        EXPECT_EQ(testenv::ReadFileBytes(kMain), LogOf(500.0f, logged));
        // The header stays at 500.0 to the end, although the record that set it was never kept and
        // later rows have other depths.
        EXPECT_EQ(testenv::ReadFileBytes(kCopy), LogOf(500.0f, logged));
        EXPECT_EQ(view.RowCount(), static_cast<int>(logged.size()));
        // This holds only for the step that offers no channel, where all entries are -1.0. It must
        // leave no flag set.
        if (s.record.channels == Record(0, {}).channels) {
            EXPECT_EQ(view.Flags(), displays::ResChannelFlags{});
        }
    }
    // Five steps are marked as kept, so the size is 8 + 5 * 252 = 1268 bytes.
    EXPECT_EQ(testenv::ReadFileBytes(kMain).size(), 8u + 5u * 252u);
    // The depth sits at offset 4 of the 8-byte header, and the four bytes before it stay zero.
    const Bytes header = {0, 0, 0, 0};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), testenv::ReadFileBytes(kCopy).begin()));
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

// Channels 20 to 26 all arrive by code 228 and share flag 20, so only one of them can become a row
// at a given depth.
TEST_F(ResViewTest, EachNormalResistivityChannelSetsTheOneFlagOfCode228)
{
    CResView& view = Show();
    for (int k = 20; k <= 26; ++k) {
        SCOPED_TRACE(k);
        // The turns lie one metre apart (620.0, 621.0 and so on), so the flag set in one turn does
        // not block the first record of the next.
        const float depth = 600.0f + static_cast<float>(k);
        const int rows = view.RowCount();
        Offer(Record(depth, {{k, 5.0f}}), 228);
        EXPECT_EQ(view.RowCount(), rows + 1);
        EXPECT_TRUE(view.Flags()[20]);
        // Another R channel at the same depth by the same code is dropped.
        Offer(Record(depth + 0.004f, {{k == 20 ? 26 : 20, 6.0f}}), 228);
        // The second record takes channel 26 when k is 20 and channel 20 otherwise, so it always
        // differs from the first. At 0.004 m away it still counts as the same depth.
        EXPECT_EQ(view.RowCount(), rows + 1);
    }
}

TEST_F(ResViewTest, AKeptRecordIsAppendedUnchangedToBothLogsAndShownWithTheListsTexts)
{
    CResView& view = Show();
    // Channel k is shown in column k + 2, so these values land in columns 2, 7, 12, 17 and 56.
    // They cover rounding, an exact zero and a value that rounds to zero.
    ResDepthRecord r = Record(1523.456f, {{0, 12.345f}, {5, 0.0f}, {10, 0.04f}, {15, 88.88f}, {54, 3.0f}},
                              DrillStateRemeasure);
    // Non-zero spare bytes make the file comparison fail if the view rebuilt the record from its
    // known fields instead of writing it whole.
    r.spare232 = {1, 2, 3, 4};
    r.time = platform::MakeDateTime({2026, 12, 1, 7, 8, 9});
    // Posted as the decoded-value list does: the view handles its own copy.
    ResDepthRecord sent = r;
    view.Target().PostMessage(messages::WM_RES_RECORD, 0, 213, sent);
    // This happens before the wait below lets the message arrive. A view that read this variable
    // would log depth 0.0 instead of 1523.456.
    sent.depth = 0.0f;
    ASSERT_TRUE(WaitFor([&] { return view.RowCount() == 1; }));

    const Bytes expected = LogOf(1523.456f, {r});
    EXPECT_EQ(testenv::ReadFileBytes(kMain), expected);
    EXPECT_EQ(testenv::ReadFileBytes(kCopy), expected);

    // Entries left unset are empty strings, so the absent channels must show nothing. The same
    // goes for column 7, whose channel holds exactly 0.0.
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
    // Neither 0.5 nor 0.94 counts as a curve value here, and channel 15 is not one of the three
    // plotted channels.
    Offer(Record(102.0f, {{0, 0.5f}, {5, 0.94f}, {15, 40.0f}}), 232);  // a row, but no point
    ASSERT_TRUE(WaitFor([&] { return m_plotMessages == 3; }));
    // WaitFor returns as soon as the third message is in. The extra wait gives a surplus fourth
    // one time to show up.
    QTest::qWait(20);
    EXPECT_EQ(m_plotMessages, 3);  // one per rebuild
    EXPECT_EQ(m_lastPlot, view.ResPlot());
    // Every rebuild is a snapshot of its own: what was posted earlier stays as it was posted.
    EXPECT_TRUE(first->empty());
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ(second->at(0).depth, 100.0f);

    ASSERT_EQ(view.ResPlot()->size(), 2u);
    // The record at 101.0 has no medium value, so its point repeats the 20.0 of the point before.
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
    // The offer at 102.002 is 0.002 m from the last row with the same channel and code, so it is
    // dropped. Any message wrongly posted by it or by the clearing would arrive during this wait.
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
    // The 100 extra bytes are less than one 252-byte record, so five whole records and a remainder
    // are left.
    torn.resize(torn.size() + 100, 0x55);
    testenv::WriteFileBytes(kMain, torn);
    CResView& view = Show();
    ASSERT_EQ(view.RowCount(), 5);
    EXPECT_EQ(view.CellText(4, 0), "4");
    // Row 4 has depth 1000 + 4 * 0.25 = 1001, shown with two decimals. In the next line, row 2
    // holds 12.345 + 2 = 14.345, shown as 14.3.
    EXPECT_EQ(view.CellText(4, 1), "1001.00");
    EXPECT_EQ(view.CellText(2, 2), "14.3");
    EXPECT_EQ(view.CellText(2, 57), QString::fromUtf8("复测"));
    EXPECT_EQ(view.CellText(1, 57), QString::fromUtf8("钻进"));
    EXPECT_EQ(view.ResPlot()->size(), 5u);
    EXPECT_FALSE(fs::exists(kCopy));  // loading writes nothing
}

// ---- Channel columns

TEST_F(ResViewTest, TheSelectionDecidesWhichChannelColumnsAreShown)
{
    struct Case {
        const char* name;
        std::vector<int> flagsOn;  // empty: no file (first start)
        std::vector<int> shownColumns;
    };
    // One flag can open several columns: 24 to 27 together open columns 22 to 51, and 33 opens
    // column 56. The ALL flags open none by themselves.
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
            // The file holds 34 flags of four bytes each, so flag 33 fills the last four of the
            // 136 bytes.
            Bytes file(136, 0);
            for (const int f : c.flagsOn)
                platform::StoreI32(file.data() + 4 * f, 1);
            testenv::WriteFileBytes(kResSelectionPath, file);
        }
        Show();
        if (c.flagsOn.empty()) {
            // The expected default is set byte by byte, which pins the low byte first: flag 7 is a
            // 1 at offset 28.
            Bytes file(136, 0);
            for (const int f : {1, 7, 13, 19})
                file[4 * static_cast<std::size_t>(f)] = 1;
            EXPECT_EQ(testenv::ReadFileBytes(kResSelectionPath), file);
        }
        std::vector<int> widths(59, 0);
        for (const int column : c.shownColumns)
            widths[static_cast<std::size_t>(column)] = 62;
        // These four columns have fixed widths of their own, so they must be set after the loop
        // that gives every shown column 62. A hidden column keeps width 0.
        widths[0] = 40;
        widths[1] = 60;
        widths[57] = 45;
        widths[58] = 135;
        EXPECT_EQ(Widths(), widths);
        // The view is a child of the window and is destroyed with it, before the next case changes
        // the file. m_view must not be used again until Show() has run.
        m_window.reset();
    }
}

TEST_F(ResViewTest, TheHeaderNeitherSortsNorResizes)
{
    CResView& view = Show();
    QHeaderView* header = view.List()->horizontalHeader();
    EXPECT_FALSE(header->sectionsClickable());
    // Fixed only stops the user from dragging a section. The view can still set widths from code,
    // as the selection does.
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
    // The check runs after sendEvent has returned, so the menu has to open without blocking until
    // it is closed.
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
    // A folder under the log's name makes opening it for writing fail. The file has to be removed
    // first, or the folder could not be created.
    fs::create_directory(kCopy);

    // The answer must be queued before the offer, because Offer() sends the record directly and
    // the box appears during that call.
    m_prompts->ExpectBox(BoxResult::Ok);
    const int posts = m_plotMessages;
    Offer(Record(701.0f, {{0, 11.0f}}), 213);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_NE(m_prompts->Boxes()[0].request.text.find("resDepth_cz.log"), std::string::npos);
    // The list was reloaded: row i is record i of the main log again.
    const std::size_t records = (testenv::ReadFileBytes(kMain).size() - 8) / 252;
    EXPECT_EQ(view.RowCount(), static_cast<int>(records));
    // The two rows are the first record and the one added from outside. The refused record at
    // 701.0 is in neither the main log nor the list.
    EXPECT_EQ(view.RowCount(), 2);
    // Column 7 shows channel 5 of the outside record, which the list could only get by reading the
    // log again.
    EXPECT_EQ(view.CellText(1, 7), "3.0");
    EXPECT_TRUE(WaitFor([&] { return m_plotMessages == posts + 1; }));

    // The copy is back: the next record is handled normally.
    fs::remove(kCopy);
    const ResDepthRecord next = Record(702.0f, {{0, 12.0f}});
    Offer(next, 213);
    EXPECT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(view.RowCount(), 3);
    EXPECT_EQ(view.CellText(2, 0), "2");
    // The copy starts afresh with the depth of this record in its header and is not filled up from
    // the main log, which now holds three records.
    EXPECT_EQ(testenv::ReadFileBytes(kCopy), LogOf(702.0f, {next}));
}

}  // namespace
