// The gamma record view as the program drives it: records offered by the decoded-value list,
// the logs they leave in a private "Save/", the database row, deleting and editing rows, the
// depth correction, and menu 349's drawing and range commands.

#include "displays/gamma_view.h"

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/database_writer.h"
#include "displays/pelorin_view.h"
#include "platform/byte_io.h"
#include "platform/sqlite_database.h"
#include "qt_wait.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/edit_list_ctrl.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "test_environment.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using platform::BoxResult;

// The values index the channel array in Gamma(), so the order here and the order there must change
// together.
enum Slot { Total = 0, Up, Down, Left, Right };

// Builds a record with one channel set; the other four keep the defaults of GammaDepthRecord. The
// date is fixed at 2024-05-06 07:08, so second is what gives records different times. Gamma(Up,
// 55.55f, 1234.5f, DrillStateRemeasure, 9) ends in 07:08:09.
GammaDepthRecord Gamma(Slot slot, float value, float depth, DrillState state = DrillStateDrilling, int second = 0)
{
    GammaDepthRecord r;
    // Listed in Slot order: Total picks r.gamma, Right picks r.rightGamma.
    float* channels[] = {&r.gamma, &r.upGamma, &r.downGamma, &r.leftGamma, &r.rightGamma};
    *channels[slot] = value;
    r.depth = depth;
    r.drillState = state;
    r.time = platform::MakeDateTime({2024, 5, 6, 7, 8, second});
    return r;
}

// Serialises through the record's own Write, so a test compares the stored layout, including
// fields that the list has no column for.
Bytes RecordBytes(const GammaDepthRecord& r)
{
    Bytes b(GammaDepthRecord::kSize);
    r.Write(b.data());
    return b;
}

// The 8 bytes in front of the records in both logs: an int32 counter at offset 0 and a float depth
// at offset 4.
Bytes HeaderBytes(int32_t counter, float depth)
{
    Bytes b(8);
    platform::StoreI32(b.data(), counter);
    platform::StoreF32(b.data() + 4, depth);
    return b;
}

// Builds a whole expected log image, the header followed by the records without gaps, so one
// comparison covers the header, the record order and the file length.
Bytes LogBytes(const Bytes& header, const std::vector<GammaDepthRecord>& records)
{
    Bytes out = header;
    for (const auto& r : records) {
        const Bytes b = RecordBytes(r);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Below 8 bytes there is no complete header, and the unsigned subtraction would wrap to a huge
// count, so the result is 0. Integer division leaves an incomplete last record out of the count.
std::size_t RecordCount(const Bytes& log)
{
    return log.size() < 8 ? 0 : (log.size() - 8) / GammaDepthRecord::kSize;
}

// Does no range check: i must be below RecordCount(log), otherwise the read runs past the buffer.
GammaDepthRecord RecordAt(const Bytes& log, std::size_t i)
{
    return GammaDepthRecord::Read(log.data() + 8 + i * GammaDepthRecord::kSize);
}

// Reads the file afresh on each call; a test that needs the earlier state must keep the returned
// bytes before it acts.
Bytes MainLog()
{
    return testenv::ReadFileBytes(displays::kGammaLogPath);
}

Bytes CopyLog()
{
    return testenv::ReadFileBytes(displays::kGammaCopyLogPath);
}

// Handles posted work without waiting for time to pass. A record is itself posted and its handling
// posts a curve, so one round might leave the second message in the queue; three rounds leave room
// for such chains.
void Drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The texts of columns 0 to 8 of one row, joined by '|'.
std::string RowText(const CGammaView& view, int row)
{
    std::string text;
    // Empty cells still get their separators, so the number of bars before a text tells its
    // column: "0|200.00||||||复测" has five empty channel cells.
    for (int column = 0; column < displays::kGammaColumnCount; ++column) {
        if (column > 0)
            text += '|';
        text += view.CellText(row, column).toStdString();
    }
    return text;
}

// Runs a real view inside a real frame, with m_dial standing as the frame's dial target and
// collecting the curves posted to it. Tests write their log files first, then call MakeView, then
// act through Offer, SelectRows or EditCell, and finally compare the files, the cell texts and the
// collected curves.
class GammaViewTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so the working directory is already m_dir
    // and the relative "Save" and "Data" paths used by the tests land in it.
    GammaViewTest()
    {
        fs::create_directory(m_dir / "Save");
        fs::create_directory(m_dir / "Data");
        // Keeps the posted pointer for identity checks and a copy of its points for value checks.
        // A null curve is recorded as an empty list of points instead of being dereferenced.
        m_dial.MapMessage<displays::GammaCurveSnapshot>(
            messages::WM_GM_DATA_READY, [this](const displays::GammaCurveSnapshot& curve, const platform::Message&) {
                m_curves.push_back(curve);
                m_lastCurve = curve ? *curve : std::vector<GammaPlotPoint>{};
                return intptr_t{1};
            });
        m_frame = std::make_unique<CMainFrame>();
        m_pelorin = new CPelorinView(*m_frame);
        FrameShell::DisplayPanes panes;
        panes.dialView = m_pelorin;
        panes.dialTarget = &m_dial;
        // The panes are set before a test creates its view, so that even the start-up curve finds
        // m_dial as its target.
        m_frame->Shell().SetDisplayPanes(panes);
    }
    // The view was built on a reference to the frame, so it has to go first. Resetting both here
    // keeps that order even if the members are rearranged.
    ~GammaViewTest() override
    {
        m_view.reset();
        m_frame.reset();
    }

    // A view as the frame creates it at start-up; its first curve is taken in and forgotten.
    CGammaView& MakeView()
    {
        // The old view is destroyed before the new one is built; assigning alone would construct
        // the second while the first was still alive. KeepRules depends on this when it makes one
        // view per case.
        m_view.reset();
        m_view = std::make_unique<CGammaView>(*m_frame);
        m_view->resize(600, 400);
        m_view->show();
        // Delivers the start-up curve so that the clear below removes it and CurvesPosted() counts
        // from 0. m_lastCurve is not cleared and still holds the points of that first curve.
        Drain();
        m_curves.clear();
        return *m_view;
    }

    // Posts the record as a message instead of calling the view directly, then drains, so the
    // record and the curve it causes are both handled on return. MakeView must have run before.
    void Offer(const GammaDepthRecord& record, int code)
    {
        m_view->Target().PostMessage(messages::WM_GAMMA_RECORD, 0, code, record);
        Drain();
    }

    // Counts since the last MakeView, because that clears m_curves.
    int CurvesPosted() const { return static_cast<int>(m_curves.size()); }

    // Replaces the current selection. The Rows flag widens each index in column 0 to its whole
    // row, and an empty list leaves nothing selected.
    void SelectRows(const std::vector<int>& rows)
    {
        QTableView* list = m_view->List();
        list->clearSelection();
        for (const int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Opens the editor over a cell by a double-click, types the text and commits it as the editor does
    // when it loses the focus.
    void EditCell(int row, int column, const QString& text)
    {
        QTableView* list = m_view->List();
        const QRect rect = list->visualRect(list->model()->index(row, column));
        // A double-click as the window system delivers it: a click, then the second press.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        // The first click alone already sets the edit row and column; the double-click then opens
        // the editor on that cell.
        EXPECT_EQ(m_view->EditRow(), row);
        EXPECT_EQ(m_view->EditColumn(), column);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        // A failed ASSERT here leaves this helper, not the test that called it, so the caller
        // carries on with its own checks.
        ASSERT_TRUE(m_view->Editor()->isVisible());
        ASSERT_EQ(m_view->Editor()->Item(), row);
        ASSERT_EQ(m_view->Editor()->SubItem(), column);
        m_view->Editor()->selectAll();
        m_view->Editor()->SetLimitToWidth(false);
        QTest::keyClicks(m_view->Editor(), text);
        // keyClicks sends no key for an empty text, which would leave the old contents in place.
        // Delete removes the text selected above.
        if (text.isEmpty())
            QTest::keyClick(m_view->Editor(), Qt::Key_Delete);
        // Commits by calling the handler directly, so the result doesn't depend on the test window
        // really having the focus.
        m_view->Editor()->OnKillFocus();
        Drain();
    }

    // Declaration order matters from here on: m_cwd needs m_dir to enter it, and members are
    // destroyed in reverse, so the frame and the view are gone before the working directory is
    // given back.
    fs::path m_dir = testenv::FreshDir("gamma_view");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    // Declared ahead of m_frame because the display panes hold its address; it has to outlive the
    // frame.
    platform::MessageTarget m_dial;
    // Shared snapshots as posted. Comparing two of these compares pointers, not points.
    std::vector<displays::GammaCurveSnapshot> m_curves;
    std::vector<GammaPlotPoint> m_lastCurve;
    std::unique_ptr<CMainFrame> m_frame;
    // Not owned here and valid only while m_frame exists; the fixture never deletes it.
    CPelorinView* m_pelorin = nullptr;
    std::unique_ptr<CGammaView> m_view;
};

// ---- Start-up

TEST_F(GammaViewTest, StartUpLoadsTheLogShowsTheNineColumnsAndPostsTheFirstCurve)
{
    // Chosen for rounding: 123.456 shows as "123.5" and 100.004 as "100.00". The 55.55f below is
    // stored slightly under 55.55, so it shows as "55.5", not "55.6".
    GammaDepthRecord a = Gamma(Total, 123.456f, 100.004f);
    a.upGamma = 0.0f;  // 0 or less shows an empty cell
    GammaDepthRecord b = Gamma(Up, 55.55f, 1234.5f, DrillStateRemeasure, 9);
    // The log has to exist before the view is constructed, since the rows checked below come from
    // the view's own start-up load.
    testenv::WriteFileBytes(displays::kGammaLogPath, LogBytes(HeaderBytes(0, 100.0f), {a, b}));

    // Built by hand because MakeView would take in and discard the very curve this test is about.
    m_view = std::make_unique<CGammaView>(*m_frame);
    m_view->resize(600, 300);
    m_view->show();
    EXPECT_EQ(CurvesPosted(), 0) << "the first curve waits for the event loop";
    ASSERT_TRUE(testenv::WaitFor([&] { return CurvesPosted() == 1; }));
    // Pointer comparison: the dial received the same object that the view holds, not an equal
    // copy.
    EXPECT_EQ(m_curves[0], m_view->m_gammaCurve);

    EXPECT_EQ(m_view->m_gammaRange, 300);
    QAbstractItemModel* model = m_view->List()->model();
    ASSERT_EQ(model->columnCount(), 9);
    const char* headings[] = {"序号", "测深", "伽马", "上伽马", "下伽马", "左伽马", "右伽马", "状态", "时间"};
    const int widths[] = {40, 60, 50, 50, 50, 50, 50, 45, 135};
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString().toStdString(), headings[c]);
        EXPECT_EQ(m_view->List()->columnWidth(c), widths[c]) << c;
    }
    ASSERT_EQ(m_view->RowCount(), 2);
    EXPECT_EQ(RowText(*m_view, 0), "0|100.00|123.5|||||钻进|2024-05-06 07:08:00");
    EXPECT_EQ(RowText(*m_view, 1), "1|1234.50||55.5||||复测|2024-05-06 07:08:09");

    // The points are those of the texts the rows show.
    const std::vector<GammaPlotPoint> expected{{123.5f, -1.0f, -1.0f, -1.0f, -1.0f, 100.0f},
                                               {-1.0f, 55.5f, -1.0f, -1.0f, -1.0f, 1234.5f}};
    // Rounded texts mean 123.456 arrives as 123.5 and depth 100.004 as 100.0. An empty cell
    // becomes -1, and that includes the upGamma that was stored as 0.
    EXPECT_EQ(m_lastCurve, expected);
    EXPECT_EQ(*m_view->m_gammaCurve, expected);
    EXPECT_EQ(m_prompts->Boxes().size(), 0u);
    testenv::SaveScreenshot(*m_view, "gamma_view_loaded");
}

// Loading alone creates neither log; that is left to the first record offered.
TEST_F(GammaViewTest, WithoutAMainLogTheListIsEmptyAndNoFileIsCreated)
{
    CGammaView& view = MakeView();
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_FALSE(fs::exists(displays::kGammaLogPath));
    EXPECT_FALSE(fs::exists(displays::kGammaCopyLogPath));
}

// ---- Keeping records

TEST_F(GammaViewTest, KeepRules)
{
    // One record as sent, the code sent with it, and whether the view is expected to add a row for
    // it.
    struct Offered {
        GammaDepthRecord record;
        int code;
        bool kept;
    };
    GammaDepthRecord negative = Gamma(Total, -3.0f, 50.0f);
    struct Case {
        const char* name;
        std::vector<Offered> offered;
    };
    // Depths are chosen around the 0.005 m limit. In the third case 100.007 lies 0.004 from the
    // last kept depth 100.003 and is dropped, while 100.010 lies 0.007 away and is kept. An Up
    // record with code 209 is dropped after one with code 51, so both codes count as the same
    // channel. In the last case -3 gets a row but sets no flag, so 90 at the same depth is kept
    // and 91 is not.
    const Case cases[] = {
        {"same depth within 0.005 m, then moved on",
         {{Gamma(Total, 80, 100.000f), 50, true},
          {Gamma(Total, 81, 100.004f), 50, false},
          {Gamma(Total, 82, 100.006f), 50, true}}},
        {"one row per channel at one depth",
         {{Gamma(Total, 80, 100.000f), 50, true},
          {Gamma(Up, 70, 100.002f), 51, true},
          {Gamma(Up, 71, 100.003f), 209, false}}},
        {"all five channels logged: everything near that depth dropped",
         {{Gamma(Total, 80, 100.0f), 50, true},
          {Gamma(Up, 70, 100.0f), 51, true},
          {Gamma(Down, 60, 100.001f), 52, true},
          {Gamma(Left, 50, 100.002f), 212, true},
          {Gamma(Right, 40, 100.003f), 210, true},
          {Gamma(Total, 81, 100.0f), 208, false},
          {Gamma(Total, 82, 100.007f), 99, false},
          {Gamma(Up, 83, 99.999f), 51, false},
          {Gamma(Total, 84, 100.010f), 50, true}}},
        {"not drilling: only the logs are created",
         {{Gamma(Total, 80, 100.0f, DrillStateNone), 50, false},
          {Gamma(Total, 80, 100.0f, DrillStateInSlips), 50, false}}},
        {"a value of 0 or less sets no flag",
         {{negative, 50, true}, {Gamma(Total, 90, 50.0f), 50, true}, {Gamma(Total, 91, 50.0f), 50, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before MakeView, which would otherwise load the previous case's rows and start
        // with a wrong row count.
        fs::remove(displays::kGammaLogPath);
        fs::remove(displays::kGammaCopyLogPath);
        CGammaView& view = MakeView();
        std::vector<GammaDepthRecord> kept;
        for (const Offered& o : c.offered) {
            Offer(o.record, o.code);
            if (o.kept)
                kept.push_back(o.record);
            // Checked after each offer, so a failure names the record that was wrongly kept or
            // dropped and not just the case.
            EXPECT_EQ(view.RowCount(), static_cast<int>(kept.size())) << "after depth " << o.record.depth;
        }
        const float firstDepth = c.offered.front().record.depth;
        const Bytes main = MainLog();
        // The header takes the depth of the first record offered, whether or not it was kept. In
        // the not-drilling case both logs are therefore a header with depth 100 and no records.
        EXPECT_EQ(main, LogBytes(HeaderBytes(0, firstDepth), kept)) << "kept records byte for byte";
        std::vector<GammaDepthRecord> copies;
        for (const auto& r : kept)
            copies.push_back(displays::MakeGammaCopyRecord(r));
        EXPECT_EQ(CopyLog(), LogBytes(HeaderBytes(0, firstDepth), copies));
        EXPECT_EQ(CurvesPosted(), static_cast<int>(kept.size())) << "one curve per kept record";
        // Holds for a case that keeps nothing as well: the new view's start-up curve was empty,
        // and that is what m_lastCurve still contains.
        EXPECT_EQ(m_lastCurve.size(), kept.size());
    }
    EXPECT_EQ(m_prompts->Boxes().size(), 0u);
}

// The receiver keeps a shared pointer, so the view has to build a new vector for each change.
// Appending to the posted one would make m_curves[0] grow to two points here.
TEST_F(GammaViewTest, EachPostedCurveIsASnapshotThatLaterRecordsLeaveAsItWas)
{
    CGammaView& view = MakeView();
    Offer(Gamma(Total, 80.0f, 100.0f), 50);
    Offer(Gamma(Total, 90.0f, 101.0f), 50);
    ASSERT_EQ(CurvesPosted(), 2);
    ASSERT_NE(m_curves[0], m_curves[1]);
    ASSERT_EQ(m_curves[0]->size(), 1u);
    EXPECT_EQ(m_curves[0]->at(0).total, 80.0f);
    ASSERT_EQ(m_curves[1]->size(), 2u);
    EXPECT_EQ(m_curves[1]->at(1).total, 90.0f);
    EXPECT_EQ(m_curves[1], view.m_gammaCurve);
}

// Creating the logs comes ahead of the keep rules: a record in slips is dropped, yet its depth
// ends up in both headers.
TEST_F(GammaViewTest, TheFirstRecordOfferedCreatesBothLogsEvenWhenDropped)
{
    CGammaView& view = MakeView();
    Offer(Gamma(Total, 80, 1234.5f, DrillStateInSlips), 50);
    // The vector starts zeroed, which supplies the counter 0; the depth is the one field that
    // needs storing.
    Bytes header(8);
    platform::StoreF32(header.data() + 4, 1234.5f);
    EXPECT_EQ((Bytes{0, 0, 0, 0}), Bytes(header.begin(), header.begin() + 4));
    EXPECT_EQ(MainLog(), header);
    EXPECT_EQ(CopyLog(), header);
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_EQ(CurvesPosted(), 0);
}

// Follows one value of 0 or less through all its forms: -3 unchanged in the main log, 0 in the
// copy, an empty cell in the list and -1 in the curve.
TEST_F(GammaViewTest, ANegativeTotalIsKeptAsReceivedZeroInTheCopyAndAnEmptyCell)
{
    CGammaView& view = MakeView();
    GammaDepthRecord r = Gamma(Total, -3.0f, 200.0f, DrillStateRemeasure, 30);
    r.reserved = {7, 8, 9};  // as received, whatever the sender put there
    Offer(r, 50);
    ASSERT_EQ(view.RowCount(), 1);
    EXPECT_EQ(RowText(view, 0), "0|200.00||||||复测|2024-05-06 07:08:30");
    const Bytes main = MainLog();
    ASSERT_EQ(RecordCount(main), 1u);
    // Skips the 8 header bytes and compares the complete record, so the reserved bytes 7, 8, 9
    // have to survive as well.
    EXPECT_EQ(Bytes(main.begin() + 8, main.end()), RecordBytes(r));
    // The copy is normalised: the negative total and the channels that were never set become 0,
    // and the reserved bytes are zeroed, while the time stays the same.
    const GammaDepthRecord copy = RecordAt(CopyLog(), 0);
    EXPECT_EQ(copy.gamma, 0.0f);
    EXPECT_EQ(copy.upGamma, 0.0f);
    EXPECT_EQ(copy.reserved, (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(copy.time, r.time);
    EXPECT_EQ(view.ChannelFlags(), displays::GammaChannelFlags{});
    ASSERT_EQ(m_lastCurve.size(), 1u);
    EXPECT_EQ(m_lastCurve[0].total, -1.0f);

    // 200.002 is within 0.005 m of the row already kept, so it gets its own row just because the
    // negative value left the Total flag unset.
    Offer(Gamma(Total, 77.0f, 200.002f), 50);
    EXPECT_EQ(view.RowCount(), 2);
    EXPECT_EQ(view.ChannelFlags(), (displays::GammaChannelFlags{true, false, false, false, false}));
}

// ---- Database

class GammaDatabase {
public:
    // An empty file is a valid SQLite database without tables, and OpenExisting needs a file to
    // open. The path is relative, so create this object inside a fixture test, where the private
    // directory is current.
    GammaDatabase()
    {
        testenv::WriteFileBytes(displays::kDatabasePath, {});
        std::string error;
        EXPECT_TRUE(m_db.OpenExisting(displays::kDatabasePath, &error)) << error;
        EXPECT_TRUE(m_db.Execute("CREATE TABLE Gamma(Time TEXT, Depth REAL, API REAL, Validate INTEGER NOT NULL "
                                 "DEFAULT 0)",
                                 &error))
            << error;
    }
    // The values are formatted with std::to_string, which prints six decimals: a depth of 321.25
    // reads "321.250000".
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        std::string error;
        platform::SqliteStatement s = m_db.Prepare("SELECT Time, Depth, API, Validate FROM Gamma", &error);
        while (s.Step() == platform::SqliteStatement::StepResult::Row) {
            rows.push_back(s.ColumnText(0) + "|" + std::to_string(s.ColumnDouble(1)) + "|" +
                           std::to_string(s.ColumnDouble(2)) + "|" + std::to_string(s.ColumnInt(3)));
        }
        return rows;
    }

private:
    platform::SqliteDatabase m_db;
};

// The API column takes the record's total even when another channel was measured. The Up record at
// 321.25 leaves the total at its default, so its row holds -1 and not 70.
TEST_F(GammaViewTest, AKeptRecordAddsOneValidatedGammaRowWithTheRecordsTotalAsApi)
{
    GammaDatabase db;
    MakeView();
    Offer(Gamma(Up, 70.0f, 321.25f, DrillStateDrilling, 11), 51);
    Offer(Gamma(Up, 71.0f, 321.25f, DrillStateDrilling, 12), 51);  // dropped: no row
    Offer(Gamma(Total, 90.5f, 330.5f, DrillStateDrilling, 13), 50);
    EXPECT_EQ(db.Rows(), (std::vector<std::string>{"2024-05-06 07:08:11|321.250000|-1.000000|1",
                                                   "2024-05-06 07:08:13|330.500000|90.500000|1"}));
    EXPECT_EQ(m_prompts->Boxes().size(), 0u);
}

// The database is optional: when it is absent the record is still kept, and the file is not
// created.
TEST_F(GammaViewTest, WithoutTheDatabaseFileNoRowNoMessageAndNoFile)
{
    CGammaView& view = MakeView();
    Offer(Gamma(Total, 80.0f, 10.0f), 50);
    EXPECT_EQ(view.RowCount(), 1);
    EXPECT_FALSE(fs::exists(displays::kDatabasePath));
    EXPECT_EQ(m_prompts->Boxes().size(), 0u);
}

// The empty file opens as a database, but the insert has no table to go to. The logs and the list
// must not depend on that insert succeeding.
TEST_F(GammaViewTest, ADatabaseWithoutTableGammaGivesTheWritersBoxAndTheRecordStaysKept)
{
    testenv::WriteFileBytes(displays::kDatabasePath, {});
    CGammaView& view = MakeView();
    // The answer has to be queued before Offer, because the box appears while Offer drains the
    // events.
    m_prompts->ExpectBox(BoxResult::Ok);
    Offer(Gamma(Total, 80.0f, 10.0f), 50);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.caption, displays::kDatabaseWriteCaption);
    EXPECT_NE(m_prompts->Boxes()[0].request.text.find("Gamma"), std::string::npos);
    EXPECT_EQ(view.RowCount(), 1);
    EXPECT_EQ(RecordCount(MainLog()), 1u);
}

// ---- A log that cannot be written

TEST_F(GammaViewTest, AFailedCopyShowsTheBoxReloadsTheListAndTheNextRecordIsHandled)
{
    CGammaView& view = MakeView();
    Offer(Gamma(Total, 80.0f, 10.0f), 50);
    ASSERT_EQ(view.RowCount(), 1);
    const int curvesBefore = CurvesPosted();

    // The copy turned into something no record can be appended to.
    fs::remove(displays::kGammaCopyLogPath);
    // A directory under the log's name makes opening it as a file fail, without relying on file
    // permissions.
    fs::create_directory(displays::kGammaCopyLogPath);
    m_prompts->ExpectBox(BoxResult::Ok);
    Offer(Gamma(Total, 81.0f, 11.0f), 50);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, displays::kGammaErrorBoxText);
    EXPECT_EQ(m_prompts->Boxes()[0].request.icon, platform::BoxIcon::Warning);
    // Compared with the log itself, not with a fixed number, since what must hold after a failure
    // is that list and main log agree. Deleting and editing address records by row number.
    EXPECT_EQ(view.RowCount(), static_cast<int>(RecordCount(MainLog()))) << "row i stays record i";
    EXPECT_EQ(CurvesPosted(), curvesBefore + 1);
    EXPECT_EQ(m_lastCurve.size(), static_cast<std::size_t>(view.RowCount()));

    // Removes the directory, which is possible because it is empty, and so frees the name for a
    // new copy log.
    fs::remove(displays::kGammaCopyLogPath);
    const std::size_t mainBefore = RecordCount(MainLog());
    const GammaDepthRecord next = Gamma(Total, 82.0f, 12.0f);
    Offer(next, 50);
    EXPECT_EQ(RecordCount(MainLog()), mainBefore + 1);
    EXPECT_EQ(RecordAt(MainLog(), mainBefore), next);
    EXPECT_EQ(view.RowCount(), static_cast<int>(mainBefore + 1));
    // The new copy begins with this record at index 0 although the main log already has earlier
    // ones. Positions in the two files may therefore differ.
    EXPECT_EQ(RecordAt(CopyLog(), 0), displays::MakeGammaCopyRecord(next));
    EXPECT_EQ(CurvesPosted(), curvesBefore + 2);
    EXPECT_EQ(m_prompts->Boxes().size(), 1u);
}

// The view doesn't create the folder, and a record that could not be logged must not appear as a
// row.
TEST_F(GammaViewTest, AMissingSaveFolderGivesTheSameBoxAndNothingElse)
{
    fs::remove_all("Save");
    CGammaView& view = MakeView();
    m_prompts->ExpectBox(BoxResult::Ok);
    Offer(Gamma(Total, 80.0f, 10.0f), 50);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, displays::kGammaErrorBoxText);
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_FALSE(fs::exists("Save"));
}

// ---- Deleting rows

class GammaViewDeleteTest : public GammaViewTest {
protected:
    // Both logs are written before MakeView, so the list starts with five rows that match the five
    // records.
    GammaViewDeleteTest()
    {
        // One record per channel, each with its own second. The first two depths, 100.0 and
        // 100.004, both show as "100.00", so a row's text can't stand in for its record.
        m_records = {Gamma(Total, 123.456f, 100.0f, DrillStateDrilling, 1),
                     Gamma(Up, 77.77f, 100.004f, DrillStateDrilling, 2),
                     Gamma(Down, 66.0f, 100.5f, DrillStateRemeasure, 3),
                     Gamma(Left, 55.55f, 101.0f, DrillStateDrilling, 4),
                     Gamma(Right, 44.4f, 101.25f, DrillStateDrilling, 5)};
        // tvd here and spare below have no column. A delete that rebuilt the log from the cell
        // texts would lose them, and the byte comparison would show it.
        m_records[2].tvd = 98.76f;
        m_records[4].spare = {0, 0, 0x80, 0x3f};
        // Neither value matches what a new log would get, counter 0 and the first depth 100, so a
        // header rebuilt during a delete would be noticed.
        m_header = HeaderBytes(3, 99.5f);
        m_log = LogBytes(m_header, m_records);
        testenv::WriteFileBytes(displays::kGammaLogPath, m_log);
        testenv::WriteFileBytes(displays::kGammaCopyLogPath, LogBytes(HeaderBytes(0, 0), {}));
        MakeView();
    }

    // Queues the answer together with checks that run when the box appears. No must be the default
    // button, so that a stray Enter doesn't delete records.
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
    // The untouched image of the main log, for tests in which nothing may be written.
    Bytes m_log;
};

// Selects the rows out of order and expects records 0, 2 and 4 to remain. The first column is
// renumbered from 0, so row i again stands for record i, and the copy log keeps all it had.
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

TEST_F(GammaViewDeleteTest, NoOrNothingSelectedLeavesTheLogAsItWas)
{
    SelectRows({1});
    ExpectDeletePrompt(BoxResult::No);
    m_view->OnDeleteRows();
    EXPECT_EQ(m_view->RowCount(), 5);

    SelectRows({});
    ExpectDeletePrompt(BoxResult::Yes);
    // Uses the menu command this time. The question is asked even with nothing selected, and
    // answering Yes then changes neither file nor list and posts no curve.
    row_menu::Find(m_view->RowMenu(), row_menu::kDeleteRows)->trigger();
    Drain();
    EXPECT_EQ(MainLog(), m_log);
    EXPECT_EQ(m_view->RowCount(), 5);
    EXPECT_EQ(RowText(*m_view, 2), "2|100.50|||66.0|||复测|2024-05-06 07:08:03");
    EXPECT_EQ(CurvesPosted(), 0);
}

// The log shrinks to its 8 header bytes and is not removed. The dial still gets a curve, now an
// empty one, so that it stops showing the old points.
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

// Rows are matched to records by position, so a delete is valid only while both counts agree. With
// 6 records against 5 rows nothing is removed, and the list is loaded again from the file.
TEST_F(GammaViewDeleteTest, ALogThatNoLongerMatchesTheListIsRefusedAndReloaded)
{
    // Another record reached the log behind the list's back.
    Bytes grown = m_log;
    const Bytes extra = RecordBytes(Gamma(Total, 99.0f, 102.0f));
    grown.insert(grown.end(), extra.begin(), extra.end());
    testenv::WriteFileBytes(displays::kGammaLogPath, grown);

    SelectRows({0});
    ExpectDeletePrompt(BoxResult::Yes);
    // Queued second because it appears second: the user first confirms the delete, then learns of
    // the mismatch with both counts.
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

// There is no file to rewrite and none may be created. The former row 1 moves up and gets number
// 0, and no curve is posted.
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
    // Writes the main log but neither the copy nor a view, because each test first prepares its
    // own copy log and then calls MakeView.
    GammaViewEditTest()
    {
        m_records = {Gamma(Total, 80.0f, 100.0f, DrillStateDrilling, 1),
                     Gamma(Up, 70.0f, 100.5f, DrillStateDrilling, 2),
                     Gamma(Down, 60.0f, 101.0f, DrillStateDrilling, 3)};
        testenv::WriteFileBytes(displays::kGammaLogPath, LogBytes(HeaderBytes(0, 100.0f), m_records));
    }

    // Converts records the way the view does when it writes the copy log, so the results can be
    // compared byte for byte.
    std::vector<GammaDepthRecord> Copies(const std::vector<GammaDepthRecord>& records)
    {
        std::vector<GammaDepthRecord> out;
        for (const auto& r : records)
            out.push_back(displays::MakeGammaCopyRecord(r));
        return out;
    }

    std::vector<GammaDepthRecord> m_records;
};

TEST_F(GammaViewEditTest, AValueTypedIntoRowZeroReachesTheMainLogAndItsCopyRecord)
{
    // The copy is longer than the main log (a new job deleted only the main log).
    GammaDepthRecord older = Gamma(Total, 10.0f, 20.0f, DrillStateDrilling, 59);
    std::vector<GammaDepthRecord> copy = Copies(m_records);
    // Shifts the copy by one: main record i now sits at copy index i + 1. An edit applied by
    // position would hit the wrong record.
    copy.insert(copy.begin(), displays::MakeGammaCopyRecord(older));
    testenv::WriteFileBytes(displays::kGammaCopyLogPath, LogBytes(HeaderBytes(0, 20.0f), copy));
    CGammaView& view = MakeView();

    // Column 4 is the down channel. Row 0 is edited on purpose, as its counterpart is at copy
    // index 1.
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
    // An emptied channel cell is stored as 0 in both logs and plotted as -1, the same as a channel
    // without a measurement.
    EditCell(1, 3, "");
    const Bytes main = MainLog();
    EXPECT_EQ(RecordAt(main, 2).depth, 101.37f);
    EXPECT_EQ(RecordAt(main, 1).upGamma, 0.0f);
    EXPECT_EQ(view.CellText(1, 3), "");
    EXPECT_EQ(m_lastCurve[1].up, -1.0f);
    EXPECT_EQ(RecordAt(CopyLog(), 3).depth, 101.37f);
    EXPECT_EQ(RecordAt(CopyLog(), 2).upGamma, 0.0f);
}

TEST_F(GammaViewEditTest, ACopyRewrittenByTheCurveEditorIsMatchedByContent)
{
    // The curve editor inserted a timed row after record 0 and interpolated one with date 0.0.
    std::vector<GammaDepthRecord> copy = Copies(m_records);
    // Sits between the counterparts of records 0 and 1, so the copy's positions no longer follow
    // the main log.
    GammaDepthRecord extra = displays::MakeGammaCopyRecord(Gamma(Total, 85.0f, 100.25f, DrillStateDrilling, 40));
    GammaDepthRecord interpolated = copy[2];
    // Without its date this copy can't be paired with main record 2, even though its depth and
    // value still agree.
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
    // Same expected bytes as after the first edit: the unmatched record stays as it was, and no
    // neighbour is changed in its place.
    EXPECT_EQ(CopyLog(), LogBytes(copyHeader, expected));
    EXPECT_FALSE(m_frame->statusBar()->currentMessage().isEmpty());
    EXPECT_EQ(view.CellText(2, 4), "61");
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

// A refused text must leave cell, main log, copy and curve alone, with one box per attempt.
TEST_F(GammaViewEditTest, TextWithoutANumberIsRefusedAndChangesNothing)
{
    testenv::WriteFileBytes(displays::kGammaCopyLogPath, LogBytes(HeaderBytes(0, 100.0f), Copies(m_records)));
    CGammaView& view = MakeView();
    const Bytes main = MainLog();
    const Bytes copy = CopyLog();
    struct Case {
        int column;
        const char* text;
    };
    // "nan" and "inf" parse as numbers but are not finite, and 1e40 is beyond the largest float,
    // about 3.4e38. An empty text is refused here because column 1 is the depth; in a channel
    // column it would mean 0.
    for (const Case c : {Case{2, "abc"}, Case{2, "nan"}, Case{2, "inf"}, Case{1, ""}, Case{1, "1e40"}}) {
        SCOPED_TRACE(c.text);
        const QString before = view.CellText(0, c.column);
        m_prompts->ExpectBox(BoxResult::Ok);
        EditCell(0, c.column, QString::fromUtf8(c.text));
        EXPECT_EQ(view.CellText(0, c.column), before);
        EXPECT_EQ(MainLog(), main);
        EXPECT_EQ(CopyLog(), copy);
    }
    EXPECT_EQ(m_prompts->Boxes().size(), 5u);
    EXPECT_EQ(CurvesPosted(), 0);

    // A number followed by other text: the number is taken, the cell shows what was typed.
    EditCell(0, 2, "75.5 API");
    EXPECT_EQ(RecordAt(MainLog(), 0).gamma, 75.5f);
    EXPECT_EQ(view.CellText(0, 2), "75.5 API");
    EXPECT_EQ(m_lastCurve[0].total, 75.5f);
}

// The cell shows fewer digits than the log holds: 80.04 reads "80.0" and 100.004 reads "100.00".
// If an unchanged text were parsed and stored, merely visiting a cell would round the record to
// 80.0 or 100.0.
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

// Calls the activation handler directly, so the refusal for the number, state and time columns is
// tested apart from the mouse handling.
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

TEST_F(GammaViewEditTest, WithoutAMainLogOnlyTheCellChanges)
{
    CGammaView& view = MakeView();
    // Removed after loading, so the rows are still in the list while the file behind them is gone.
    // The edit must not bring either log into being.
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
    // The depths on file are already corrected when the message arrives, as the view is expected
    // to reload and not to add the value itself. Row 0 must read 102.50; adding 2.5 again would
    // give 105.00.
    testenv::WriteFileBytes(displays::kGammaLogPath, log);

    float correction = 2.5f;
    // SendMessage returns the handler's result at once; the curve is posted and needs the Drain
    // below.
    EXPECT_EQ(view.Target().SendMessage(messages::pelorin::WM_GAMMA_DEPTH_CORRECTED, 0, 0, correction), 1);
    Drain();
    EXPECT_EQ(view.CellText(0, 1), "102.50");
    EXPECT_EQ(view.CellText(2, 1), "103.50");
    EXPECT_EQ(CurvesPosted(), 1);
    EXPECT_EQ(m_lastCurve[1].depth, 103.0f);

    // Clears the list and the curve but leaves the file, which is why the log compares equal
    // afterwards and LoadGammaLog brings the three rows back.
    view.ClearAll();
    Drain();
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_EQ(CurvesPosted(), 2);
    EXPECT_TRUE(m_lastCurve.empty());
    EXPECT_EQ(m_curves.back(), view.m_gammaCurve);
    EXPECT_EQ(MainLog(), log);

    view.LoadGammaLog();
    EXPECT_EQ(view.RowCount(), 3);
}

// ---- Menu 349

TEST_F(GammaViewTest, MenuDrawingAndRangeCommands)
{
    CGammaView& view = MakeView();
    QMenu* menu = view.RowMenu();
    // Goes through the right-click handler because the enabled state is checked on the menu as it
    // is shown. The menu is hidden again before the commands are triggered.
    view.OnListRClick(view.mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(row_menu::Find(menu, row_menu::kInsertRow)->isEnabled()) << "插入 is greyed";
    menu->hide();

    // The state expected after one command. The cases run on the same view, so each starts from
    // what the one before it left.
    struct Case {
        int id;
        int32_t total, upDown, leftRight, all;
        int32_t range;
    };
    // Gives the Total switch a known starting value, since kPlotTotal flips it instead of setting
    // it.
    m_pelorin->m_plotTotal = 1;
    // Up/down, left/right and all exclude one another, and choosing one leaves the total as it is,
    // except that kPlotTotal flips it: 1 to 0 in the seventh case, back to 1 in the ninth. The
    // range changes on its own, with -1 standing for automatic.
    const Case cases[] = {
        {row_menu::kRangeAuto, 1, 1, 0, 0, -1},
        {row_menu::kRange1000, 1, 1, 0, 0, 1000},
        {row_menu::kRange100, 1, 1, 0, 0, 100},
        {row_menu::kPlotAll, 1, 0, 0, 1, 100},
        {row_menu::kPlotUpDown, 1, 1, 0, 0, 100},
        {row_menu::kPlotLeftRight, 1, 0, 1, 0, 100},
        {row_menu::kPlotTotal, 0, 0, 1, 0, 100},
        {row_menu::kPlotAll, 0, 0, 0, 1, 100},
        {row_menu::kPlotTotal, 1, 0, 0, 1, 100},
        {row_menu::kRange300, 1, 0, 0, 1, 300},
    };
    int posted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row_menu::Find(menu, c.id)->text().toStdString());
        row_menu::Find(menu, c.id)->trigger();
        Drain();
        EXPECT_EQ(m_pelorin->m_plotTotal, c.total);
        EXPECT_EQ(m_pelorin->m_plotUpDown, c.upDown);
        EXPECT_EQ(m_pelorin->m_plotLeftRight, c.leftRight);
        EXPECT_EQ(m_pelorin->m_plotAll, c.all);
        EXPECT_EQ(view.m_gammaRange, c.range);
        // The curve is posted even when a command changes no points, so the dial is told to draw
        // with the new settings.
        EXPECT_EQ(CurvesPosted(), ++posted) << "each command re-posts the curve";
    }
}

}  // namespace
