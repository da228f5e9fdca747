// The gamma record view's rows: deleting them from the list and the logs, editing cells into the
// logs, and the depth correction with a new job.

#include "displays/gamma_view.h"

#include "gamma_view_fixture.h"
#include "table_driving.h"

using namespace gammaviewtest;

namespace {

// ---- Deleting rows

class GammaViewDeleteTest : public GammaViewTest {
protected:
    GammaViewDeleteTest()
    {
        // Each record fills another channel, so a value in the wrong column shows. 123.456 and
        // 100.004 have more digits than their cells show, so a log rebuilt from the list would
        // differ.
        m_records = {Gamma(Total, 123.456f, 100.0f, DrillStateDrilling, 1),
                     Gamma(Up, 77.77f, 100.004f, DrillStateDrilling, 2),
                     Gamma(Down, 66.0f, 100.5f, DrillStateRemeasure, 3),
                     Gamma(Left, 55.55f, 101.0f, DrillStateDrilling, 4),
                     Gamma(Right, 44.4f, 101.25f, DrillStateDrilling, 5)};
        // Neither this field nor the spare bytes appear in a row's text, so only a deletion that
        // keeps the stored bytes preserves them.
        m_records[2].tvd = 98.76f;
        m_records[4].spare = {0, 0, 0x80, 0x3f};
        m_header = HeaderBytes(3, 99.5f);
        m_log = LogBytes(m_header, m_records);
        testenv::WriteFileBytes(displays::kGammaLogPath, m_log);
        testenv::WriteFileBytes(displays::kGammaCopyLogPath, LogBytes(HeaderBytes(0, 0), {}));
        MakeView();
    }

    // Queues the answer for a box that opens later, so call it before the deletion. The lambda
    // outlives this call and therefore captures the answer by value.
    void ExpectDeletePrompt(BoxResult answer)
    {
        m_prompts->ExpectBox([answer](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text, "操作将会删除原始记录，是否继续？");
            EXPECT_EQ(r.caption, "警告！");
            EXPECT_EQ(r.buttons, platform::BoxButtons::YesNo);
            EXPECT_EQ(r.defaultButton, BoxResult::No);
            return answer;
        });
    }

    std::vector<GammaDepthRecord> m_records;
    Bytes m_header;
    Bytes m_log;
};

// Rows 1 and 3 go, selected in reverse order, and the list numbers the rest anew: record 2 becomes
// row 1 and record 4 becomes row 2. Removing two rows posts one curve, not two.
TEST_F(GammaViewDeleteTest, TheSelectedRowsRecordsLeaveTheLogByteForByte)
{
    const Bytes copyBefore = CopyLog();
    SelectRows({3, 1});
    ExpectDeletePrompt(BoxResult::Yes);
    QTest::keyClick(m_view->List(), Qt::Key_Delete);
    Drain();
    EXPECT_EQ(MainLog(), LogBytes(m_header, {m_records[0], m_records[2], m_records[4]}));
    EXPECT_EQ(CopyLog(), copyBefore);
    ASSERT_EQ(m_view->RowCount(), 3);
    EXPECT_EQ(RowText(*m_view, 0), "0|100.00|123.5|||||钻进|2024-05-06 07:08:01");
    EXPECT_EQ(RowText(*m_view, 1), "1|100.50|||66.0|||复测|2024-05-06 07:08:03");
    EXPECT_EQ(RowText(*m_view, 2), "2|101.25|||||44.4|钻进|2024-05-06 07:08:05");
    EXPECT_EQ(CurvesPosted(), 1);
    ASSERT_EQ(m_lastCurve.size(), 3u);
    EXPECT_EQ(m_lastCurve[2].right, 44.4f);
}

// The second case expects the question even with no row selected, and Yes then changes nothing.
// Neither case posts a curve.
TEST_F(GammaViewDeleteTest, NoOrNothingSelectedLeavesTheLogAsItWas)
{
    SelectRows({1});
    ExpectDeletePrompt(BoxResult::No);
    m_view->OnDeleteRows();
    EXPECT_EQ(m_view->RowCount(), 5);

    SelectRows({});
    ExpectDeletePrompt(BoxResult::Yes);
    row_menu::Find(m_view->RowMenu(), row_menu::kDeleteRows)->trigger();
    Drain();
    EXPECT_EQ(MainLog(), m_log);
    EXPECT_EQ(m_view->RowCount(), 5);
    EXPECT_EQ(RowText(*m_view, 2), "2|100.50|||66.0|||复测|2024-05-06 07:08:03");
    EXPECT_EQ(CurvesPosted(), 0);
}

// The log shrinks to its 8-byte header and is not removed. An empty curve is still posted, so the
// dial target learns that the points are gone.
TEST_F(GammaViewDeleteTest, DeletingEveryRowLeavesTheHeader)
{
    m_view->List()->selectAll();
    ExpectDeletePrompt(BoxResult::Yes);
    m_view->OnDeleteRows();
    Drain();
    EXPECT_EQ(MainLog(), m_header);
    EXPECT_EQ(m_view->RowCount(), 0);
    EXPECT_EQ(CurvesPosted(), 1);
    EXPECT_TRUE(m_lastCurve.empty());
}

// With six records against five rows, a row no longer surely names its record. After the Yes a
// second box gives both counts, nothing is deleted, and the reload posts one curve.
TEST_F(GammaViewDeleteTest, ALogThatNoLongerMatchesTheListIsRefusedAndReloaded)
{
    // Another record reached the log behind the list's back.
    Bytes grown = m_log;
    const Bytes extra = RecordBytes(Gamma(Total, 99.0f, 102.0f));
    grown.insert(grown.end(), extra.begin(), extra.end());
    testenv::WriteFileBytes(displays::kGammaLogPath, grown);

    SelectRows({0});
    ExpectDeletePrompt(BoxResult::Yes);
    m_prompts->ExpectBox([](const platform::MessageBoxRequest& r) {
        EXPECT_NE(r.text.find("6 条记录"), std::string::npos) << r.text;
        EXPECT_NE(r.text.find("5 行"), std::string::npos) << r.text;
        return BoxResult::Ok;
    });
    m_view->OnDeleteRows();
    Drain();
    EXPECT_EQ(MainLog(), grown);
    EXPECT_EQ(m_view->RowCount(), 6);
    EXPECT_EQ(CurvesPosted(), 1);
}

// Records 1, 2 and 3 remain, so record 1 becomes row 0. No curve is posted, unlike a deletion that
// reaches the log.
TEST_F(GammaViewDeleteTest, WithoutAMainLogTheRowsOnlyLeaveTheList)
{
    fs::remove(displays::kGammaLogPath);
    SelectRows({0, 4});
    ExpectDeletePrompt(BoxResult::Yes);
    m_view->OnDeleteRows();
    Drain();
    EXPECT_FALSE(fs::exists(displays::kGammaLogPath));
    ASSERT_EQ(m_view->RowCount(), 3);
    EXPECT_EQ(m_view->CellText(0, 0), "0");
    EXPECT_EQ(m_view->CellText(0, 1), "100.00");  // 100.004 shown with two decimals
    EXPECT_EQ(CurvesPosted(), 0);
}

// ---- Editing cells

class GammaViewEditTest : public GammaViewTest {
protected:
    // Makes no view and writes no copy log, so a test can first set up the logs it needs and then
    // call MakeView.
    GammaViewEditTest()
    {
        m_records = {Gamma(Total, 80.0f, 100.0f, DrillStateDrilling, 1),
                     Gamma(Up, 70.0f, 100.5f, DrillStateDrilling, 2),
                     Gamma(Down, 60.0f, 101.0f, DrillStateDrilling, 3)};
        testenv::WriteFileBytes(displays::kGammaLogPath, LogBytes(HeaderBytes(0, 100.0f), m_records));
    }

    std::vector<GammaDepthRecord> Copies(const std::vector<GammaDepthRecord>& records)
    {
        std::vector<GammaDepthRecord> out;
        for (const auto& r : records)
            out.push_back(displays::MakeGammaCopyRecord(r));
        return out;
    }

    std::vector<GammaDepthRecord> m_records;
};

// The older record at the front shifts the copy by one, so row 0 belongs to copy record 1 and an
// edit by position would change the wrong one. The cell keeps the typed 12, although a value
// loaded from the log would show as 12.0.
TEST_F(GammaViewEditTest, AValueTypedIntoRowZeroReachesTheMainLogAndItsCopyRecord)
{
    // The copy is longer than the main log (a new job deleted only the main log).
    GammaDepthRecord older = Gamma(Total, 10.0f, 20.0f, DrillStateDrilling, 59);
    std::vector<GammaDepthRecord> copy = Copies(m_records);
    copy.insert(copy.begin(), displays::MakeGammaCopyRecord(older));
    testenv::WriteFileBytes(displays::kGammaCopyLogPath, LogBytes(HeaderBytes(0, 20.0f), copy));
    CGammaView& view = MakeView();

    EditCell(0, 4, "12");
    EXPECT_EQ(view.CellText(0, 4), "12");
    GammaDepthRecord edited = m_records[0];
    edited.downGamma = 12.0f;
    EXPECT_EQ(MainLog(), LogBytes(HeaderBytes(0, 100.0f), {edited, m_records[1], m_records[2]}));
    copy[1].downGamma = 12.0f;
    EXPECT_EQ(CopyLog(), LogBytes(HeaderBytes(0, 20.0f), copy));
    EXPECT_EQ(CurvesPosted(), 1);
    ASSERT_EQ(m_lastCurve.size(), 3u);
    EXPECT_EQ(m_lastCurve[0].down, 12.0f);
    EXPECT_TRUE(m_prompts->Boxes().empty());

    // A depth, and an emptied value cell (no measurement: 0).
    EditCell(2, 1, "101.37");
    // An emptied value cell has three forms: blank in the list, 0 in both logs and -1 in the
    // curve. Row 1 matches copy record 2 here.
    EditCell(1, 3, "");
    const Bytes main = MainLog();
    EXPECT_EQ(RecordAt(main, 2).depth, 101.37f);
    EXPECT_EQ(RecordAt(main, 1).upGamma, 0.0f);
    EXPECT_EQ(view.CellText(1, 3), "");
    EXPECT_EQ(m_lastCurve[1].up, -1.0f);
    EXPECT_EQ(RecordAt(CopyLog(), 3).depth, 101.37f);
    EXPECT_EQ(RecordAt(CopyLog(), 2).upGamma, 0.0f);
}

// Two posts in all mean one commit for each key, so Enter and the loss of focus after it do not
// write twice. The log keeps its size because an edit overwrites a field.
TEST_F(GammaViewEditTest, EnterEndsAnEditAsLeavingTheCellDoesAndNothingElse)
{
    CGammaView& view = MakeView();
    // The editor gets real key presses, which need an active window, and activation is
    // asynchronous.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    float value = 11.0f;
    for (const testenv::EnterKey& key : testenv::kEnterKeys) {
        SCOPED_TRACE(key.name);
        value += 1.0f;
        const QString typed = QString::number(value);
        testenv::EditCellWithEnter(*view.List(), *view.Editor(), 0, 4, typed, key);
        EXPECT_EQ(view.CellText(0, 4), typed);
        EXPECT_TRUE(view.isVisible());
        EXPECT_EQ(RecordAt(MainLog(), 0).downGamma, value);
        EXPECT_EQ(m_lastCurve.at(0).down, value);
    }
    EXPECT_EQ(CurvesPosted(), 2);
    EXPECT_EQ(MainLog().size(), 8 + 3 * GammaDepthRecord::kSize);
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

// Position cannot pair the logs here, as the inserted row moves record 1's copy to index 2. Row 0
// still finds its copy; row 2's has lost its date and is passed over without a message box.
TEST_F(GammaViewEditTest, ACopyRewrittenByTheCurveEditorIsMatchedByContent)
{
    // The curve editor inserted a timed row after record 0 and interpolated one with date 0.0.
    std::vector<GammaDepthRecord> copy = Copies(m_records);
    GammaDepthRecord extra = displays::MakeGammaCopyRecord(Gamma(Total, 85.0f, 100.25f, DrillStateDrilling, 40));
    GammaDepthRecord interpolated = copy[2];
    interpolated.time.date = 0.0;
    copy = {copy[0], extra, copy[1], interpolated};
    const Bytes copyHeader = HeaderBytes(4, 0.0f);
    testenv::WriteFileBytes(displays::kGammaCopyLogPath, LogBytes(copyHeader, copy));
    CGammaView& view = MakeView();

    EditCell(0, 2, "88.5");
    std::vector<GammaDepthRecord> expected = copy;
    expected[0].gamma = 88.5f;
    EXPECT_EQ(CopyLog(), LogBytes(copyHeader, expected)) << "the extra row stays as it is";

    // Row 2's copy has the date 0.0: only the main log changes, and the status bar says so.
    EditCell(2, 4, "61");
    EXPECT_EQ(RecordAt(MainLog(), 2).downGamma, 61.0f);
    EXPECT_EQ(CopyLog(), LogBytes(copyHeader, expected));
    EXPECT_FALSE(m_frame->statusBar()->currentMessage().isEmpty());
    EXPECT_EQ(view.CellText(2, 4), "61");
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

// Whole means that the entire text must be a number, not that it must be an integer: 75.5 is
// taken, 75.5 API is not.
TEST_F(GammaViewEditTest, TextThatIsNoWholeNumberIsRefusedAndChangesNothing)
{
    testenv::WriteFileBytes(displays::kGammaCopyLogPath, LogBytes(HeaderBytes(0, 100.0f), Copies(m_records)));
    CGammaView& view = MakeView();
    const Bytes main = MainLog();
    const Bytes copy = CopyLog();
    struct Case {
        int column;
        const char* text;
    };
    // 1e39 and 1e40 fit a double but not a float, whose largest value is about 3.4e38; 1e400 fits
    // neither. Empty text is refused for the depth in column 1, while an emptied channel cell
    // means 0.
    const Case cases[] = {{2, "abc"},  {2, "nan"},   {2, "inf"},   {1, ""},      {1, "1e40"},     {1, "1,5"},
                          {2, "1e39"}, {2, "1e400"}, {1, "12abc"}, {2, "75.5 API"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString before = view.CellText(0, c.column);
        m_prompts->ExpectBox(BoxResult::Ok);
        EditCell(0, c.column, QString::fromUtf8(c.text));
        EXPECT_EQ(view.CellText(0, c.column), before);
        EXPECT_EQ(MainLog(), main);
        EXPECT_EQ(CopyLog(), copy);
    }
    EXPECT_EQ(m_prompts->Boxes().size(), 10u);
    EXPECT_EQ(CurvesPosted(), 0);

    // A whole number is taken; the cell shows what was typed.
    EditCell(0, 2, " 75.5 ");
    EXPECT_EQ(RecordAt(MainLog(), 0).gamma, 75.5f);
    EXPECT_EQ(view.CellText(0, 2), " 75.5 ");
    EXPECT_EQ(m_lastCurve[0].total, 75.5f);
}

// 80.04 shows as 80.0 and 100.004 as 100.00. Writing the shown text back would round the stored
// values, so text equal to the cell's must count as no edit.
TEST_F(GammaViewEditTest, LeavingTheEditorUnchangedWritesNothing)
{
    GammaDepthRecord precise = Gamma(Total, 80.04f, 100.004f);
    testenv::WriteFileBytes(displays::kGammaLogPath, LogBytes(HeaderBytes(0, 100.0f), {precise}));
    MakeView();
    const Bytes main = MainLog();
    EditCell(0, 2, "80.0");  // the text the cell shows
    EditCell(0, 1, "100.00");
    EXPECT_EQ(MainLog(), main);
    EXPECT_EQ(CurvesPosted(), 0);
}

// OnItemActivate is called directly because EditCell asserts that an editor opens. Row 5 is past
// the three loaded rows.
TEST_F(GammaViewEditTest, ColumnsZeroSevenAndEightOpenNoEditor)
{
    CGammaView& view = MakeView();
    for (const int column : {0, 7, 8}) {
        view.OnItemActivate(0, column);
        EXPECT_FALSE(view.Editor()->isVisible()) << column;
    }
    view.OnItemActivate(5, 2);  // no such row
    EXPECT_FALSE(view.Editor()->isVisible());
}

// The log is removed after the view has loaded it, so the list still has rows to edit. The edit
// must not create either log.
TEST_F(GammaViewEditTest, WithoutAMainLogOnlyTheCellChanges)
{
    CGammaView& view = MakeView();
    fs::remove(displays::kGammaLogPath);
    EditCell(1, 3, "42");
    EXPECT_EQ(view.CellText(1, 3), "42");
    EXPECT_FALSE(fs::exists(displays::kGammaLogPath));
    EXPECT_FALSE(fs::exists(displays::kGammaCopyLogPath));
}

// ---- Depth correction and a new job

TEST_F(GammaViewEditTest, DepthCorrectionReloadsAndPostsOnceClearAllPostsAnEmptyCurve)
{
    CGammaView& view = MakeView();
    std::vector<GammaDepthRecord> corrected = m_records;
    for (auto& r : corrected)
        r.depth += 2.5f;
    const Bytes log = LogBytes(HeaderBytes(0, 102.5f), corrected);
    testenv::WriteFileBytes(displays::kGammaLogPath, log);

    float correction = 2.5f;
    // The view takes the depths from the corrected log and does not add the correction itself: 100
    // is already 102.5 on disk, and adding 2.5 again would show 105.00.
    EXPECT_EQ(view.Target().SendMessage(messages::pelorin::WM_GAMMA_DEPTH_CORRECTED, 0, 0, correction), 1);
    Drain();
    EXPECT_EQ(view.CellText(0, 1), "102.50");
    EXPECT_EQ(view.CellText(2, 1), "103.50");
    EXPECT_EQ(CurvesPosted(), 1);
    EXPECT_EQ(m_lastCurve[1].depth, 103.0f);

    // Empties the list and posts an empty curve but leaves the log on disk, so LoadGammaLog below
    // can bring the three rows back.
    view.ClearAll();
    Drain();
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_EQ(CurvesPosted(), 2);
    EXPECT_TRUE(m_lastCurve.empty());
    EXPECT_EQ(m_curves.back(), view.GammaCurve());
    EXPECT_EQ(MainLog(), log);

    view.LoadGammaLog();
    EXPECT_EQ(view.RowCount(), 3);
}

}  // namespace
