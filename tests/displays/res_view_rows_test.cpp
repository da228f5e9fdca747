// The resistivity record view's rows: deleting them from the main log and editing one field of
// one record.

#include "core/frame/frame_shell.h"

#include "res_view_fixture.h"

using namespace resviewtest;

namespace {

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
        {"RS of row 1, blanks around", 1, 2, " 33.25 ", 0, 33.25f},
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

TEST_F(ResViewTest, TextsThatAreNoWholeNumberAndTheReadOnlyColumnsChangeNothing)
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
    const Case cases[] = {{2, "abc"},   {7, "inf"},    {12, "nan"}, {2, "1e39"},   {1, ""},
                          {1, "1e400"}, {12, "1,5"},   {2, "33.25m"}, {1, "1-2"}};
    for (const Case& c : cases) {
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

}  // namespace
