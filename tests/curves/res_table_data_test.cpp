// The resistivity table's commands on its data as a whole, through its menu: "补数", "RES插值"
// with its dialog, "插值保存" and "插值读取" of "Save/resDepth_cz.log" with the main program's own
// resistivity logs appending to it, and a save that fails.

#include "curves/interpolation/gm_smooth_dlg.h"
#include "curves/tables/res_depth_log.h"
#include "displays/res_log.h"
#include "file_size_limit.h"
#include "platform/byte_io.h"
#include "platform/prompts.h"
#include "res_table_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace fs = std::filesystem;
using platform::BoxIcon;
using platform::BoxResult;
using tessaly::CResCurveListView;
using testenv::ResRecord;

namespace {

// Path relative to the working folder. The fixture gives each test a fresh one with an empty
// "Save" folder, so a test starts without this file unless it writes it.
constexpr char kCopyLog[] = "Save/resDepth_cz.log";

// Drives the whole-table commands through the context menu and judges them by the cells, the boxes
// shown and the bytes on disk. Answers to boxes are queued before the command that raises them,
// because the box opens while the menu call is still running. LastBox() therefore describes the
// latest command only if that command showed a box, and needs at least one box to have been shown.
class ResTableData : public testenv::ResTableTest {
protected:
    ResTableData() : ResTableTest("res-table-data") {}

    // "RES插值" with the dialog answered: the interval typed, the jitter box set, then OK.
    void Interpolate(const QString& interval, bool jitter, int boxes = 1)
    {
        // The answers go in ahead of the menu call; the default of one covers the completion box
        // that follows a successful run.
        for (int i = 0; i < boxes; ++i)
            m_prompts->ExpectBox(BoxResult::Ok);
        EXPECT_TRUE(testenv::PlayModal<CGmSmoothDlg>([&] { Menu(0, 1, CResCurveListView::kIdResInterpolate); },
                                                     [&](CGmSmoothDlg& dlg) {
                                                         // The three edits are read before anything is typed,
                                                         // so m_shown holds what the command proposed and not
                                                         // the caller's interval.
                                                         m_shown = {dlg.Edit(CGmSmoothDlg::kFromEdit)->text(),
                                                                    dlg.Edit(CGmSmoothDlg::kToEdit)->text(),
                                                                    dlg.Edit(CGmSmoothDlg::kIntervalEdit)->text()};
                                                         dlg.Edit(CGmSmoothDlg::kIntervalEdit)->setText(interval);
                                                         dlg.RandomCheck()->setChecked(jitter);
                                                         QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
                                                     }));
    }
    const platform::MessageBoxRequest& LastBox() const { return m_prompts->Boxes().back().request; }

    // The dialog's start, end and interval as it opened.
    std::vector<QString> m_shown;
};

// The record as it lies in a log, so that stretches of the file can be compared byte for byte.
std::vector<uint8_t> RecordBytes(const ResDepthRecord& record)
{
    std::vector<uint8_t> bytes(ResDepthRecord::kSize);
    record.Write(bytes.data());
    return bytes;
}

}  // namespace

TEST_F(ResTableData, FillGapsFillsEachShownColumnFromItsNeighbours)
{
    std::vector<Texts> rows;
    // Depths run from 100.00 to 106.00 in steps of 1 m, so the expected fills can be worked out by
    // row index.
    for (int i = 0; i < 7; ++i)
        rows.push_back(Row(i, {{1, std::to_string(100 + i) + ".00"}, {58, "钻进"}, {59, "2023-05-06 07:08:09"}}));
    rows[2][Ch(10)] = "20.0";
    rows[5][Ch(10)] = "50.0";
    rows[3][Ch(12)] = "7.0";    // RDD: one value
    rows[1][Ch(20)] = "3.4";    // R1, hidden: untouched
    rows[4][2] = "99.00";       // a TVD
    SetRows(rows);
    const std::vector<Texts> before = Rows();
    Menu(0, 1, CResCurveListView::kIdFillGaps);

    // Between the anchors, 20.0 at 102 m and 50.0 at 105 m, the value climbs 10.0 a metre: 30.0 at
    // 103 m, 40.0 at 104 m. Rows outside the anchors take the nearest one, 20.0 above and 50.0
    // below.
    EXPECT_EQ(Column(Ch(10)), (Texts{"20.0", "20.0", "20.0", "30.0", "40.0", "50.0", "50.0"}));
    // With no value anywhere there is nothing to fill from, so the column stays blank. "RES插值"
    // differs here: it writes 0.0 into the same column.
    EXPECT_EQ(Column(Ch(11)), Texts(7, ""));
    // A lone value spreads to every row.
    EXPECT_EQ(Column(Ch(12)), Texts(7, "7.0"));
    // Row number, MD, TVD, state and time must come through untouched, as must the hidden R1 with
    // its single value, which would have spread had it been shown.
    for (int column : {0, 1, 2, Ch(0), Ch(20), 58, 59})
        EXPECT_EQ(Column(column), [&] {
            Texts texts;
            for (const Texts& row : before)
                texts.push_back(row[static_cast<std::size_t>(column)]);
            return texts;
        }()) << column;
    EXPECT_TRUE(m_prompts->Boxes().empty());

    // Two anchors at one depth: the gap takes the right one's value.
    SetRows({Row(0, {{1, "100.00"}, {Ch(10), "10.0"}}), Row(1, {{1, "100.00"}}), Row(2, {{1, "100.00"}, {Ch(10), "30.0"}})});
    Menu(0, 1, CResCurveListView::kIdFillGaps);
    EXPECT_EQ(Column(Ch(10)), (Texts{"10.0", "30.0", "30.0"}));

    // An empty table says so.
    Table().Model().Clear();
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CResCurveListView::kIdFillGaps);
    // Exactly one box in the whole test: the two fills above finished without a message.
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(LastBox().text, "表格中没有数据");
    EXPECT_EQ(LastBox().caption, platform::ProgramName());
}

TEST_F(ResTableData, InterpolationResamplesTheSortedRangeShownAndHiddenChannels)
{
    // The deeper row comes first, so the command has to sort before it can take a range. Neither
    // row has a state, and both have a time, which matters for the columns checked below.
    SetRows({Row(0, {{1, "812.47"}, {Ch(10), "20.0"}, {Ch(20), "5.6"}, {59, "2023-05-06 07:08:09"}}),
             Row(1, {{1, "812.03"}, {Ch(10), "10.0"}, {Ch(20), "3.4"}, {59, "2023-05-06 07:08:09"}})});
    Interpolate(QStringLiteral("0.1"), false);
    // Start and end come from the sorted rows: the smallest MD first, although it was entered
    // last.
    EXPECT_EQ(m_shown, (std::vector<QString>{QStringLiteral("812.030"), QStringLiteral("812.470"),
                                             QStringLiteral("0.100")}));
    EXPECT_EQ(LastBox().text, "插值完毕！");
    EXPECT_EQ(LastBox().caption, "插值");
    EXPECT_EQ(LastBox().icon, BoxIcon::Information);

    // Six new rows replace the two old ones and are numbered from 0.
    EXPECT_EQ(Column(0), (Texts{"0", "1", "2", "3", "4", "5"}));
    // The new depths lie on multiples of the interval and enclose the range: 812.03 goes down to
    // 812.00 and 812.47 up to 812.50.
    EXPECT_EQ(Column(1), (Texts{"812.00", "812.10", "812.20", "812.30", "812.40", "812.50"}));
    // Linear between the two source depths. At 812.10 that is 10 + 10 * 0.07 / 0.44 = 11.59, shown
    // as 11.6. The rows at 812.00 and 812.50 lie outside the source range and take the end values
    // 10.0 and 20.0 without extrapolation.
    EXPECT_EQ(Column(Ch(10)), (Texts{"10.0", "11.6", "13.9", "16.1", "18.4", "20.0"}));
    // Each new row gets this state although the source rows had none, while the times of the
    // source rows are dropped.
    EXPECT_EQ(Column(58), Texts(6, "钻进"));
    EXPECT_EQ(Column(59), Texts(6, ""));
    EXPECT_EQ(Column(2), Texts(6, ""));
    // The hidden R1 goes along; a shown channel without values gets 0.0.
    EXPECT_EQ(Cell(0, Ch(20)), "3.4");
    EXPECT_EQ(Cell(5, Ch(20)), "5.6");
    EXPECT_EQ(Column(Ch(11)), Texts(6, "0.0"));
    // Channel 0 has no values either, but it stays blank where the shown channel above got 0.0.
    EXPECT_EQ(Column(Ch(0)), Texts(6, ""));
    // Drawn after the box.
    ASSERT_EQ(Table().PlotRecords().size(), 6u);
    // The plot vector is indexed by channel and not by table column: channels[10] belongs to
    // column Ch(10), which is 13.
    EXPECT_EQ(Table().PlotRecords()[5].channels[10], 20.0f);
    // The settings confirmed in the dialog stay with the table after the run.
    EXPECT_EQ(Table().Interpolation().interval, 0.1f);
    EXPECT_FALSE(Table().Interpolation().jitter);

    // With jitter, a channel without values stays 0.0 (the rows just made hold 0.0: from there
    // it would be jittered).
    SetRows({Row(0, {{1, "812.47"}, {Ch(10), "20.0"}}), Row(1, {{1, "812.03"}, {Ch(10), "10.0"}})});
    Interpolate(QStringLiteral("0.1"), true);
    EXPECT_EQ(Column(Ch(11)), Texts(6, "0.0"));
    EXPECT_TRUE(Table().Interpolation().jitter);
}

TEST_F(ResTableData, InterpolationReplacesTheStretchFromTheFirstToTheLastSelectedRow)
{
    const std::vector<Texts> rows = {Row(0, {{1, "810.00"}, {Ch(10), "1.0"}}), Row(1, {{1, "811.00"}, {Ch(10), "2.0"}}),
                                     Row(2, {{1, "812.03"}, {Ch(10), "10.0"}}), Row(3, {{1, "815.00"}, {Ch(10), "5.0"}})};
    // One selected row: its depth widened to the interval. The rows before it, out of order
    // until the sort, are numbered anew too.
    SetRows({rows[1], rows[0], rows[2], rows[3]});
    // Only 812.03 is selected, so start and end are equal. Widened to multiples of 0.1 they become
    // 812.00 and 812.10, two rows that both carry the single source value 10.0.
    Select({2});
    Interpolate(QStringLiteral("0.1"), false);
    // Four rows less the selected one plus two new ones make five, numbered through from the top
    // of the table.
    EXPECT_EQ(Column(0), (Texts{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(Column(1), (Texts{"810.00", "811.00", "812.00", "812.10", "815.00"}));
    EXPECT_EQ(Column(Ch(10)), (Texts{"1.0", "2.0", "10.0", "10.0", "5.0"}));

    // The unselected row between two selected ones goes too.
    SetRows(rows);
    Select({0, 2});
    Interpolate(QStringLiteral("0.5"), false);
    // The stretch from 810.00 to 812.03 at 0.5 becomes six rows, 810.00 to 812.50. The old row at
    // 811.00 is replaced with the rest, and 815.00, beyond the last selected row, is kept.
    EXPECT_EQ(Column(1), (Texts{"810.00", "810.50", "811.00", "811.50", "812.00", "812.50", "815.00"}));
    EXPECT_EQ(Column(Ch(10)).front(), "1.0");
    EXPECT_EQ(Column(Ch(10)).back(), "5.0");
}

TEST_F(ResTableData, AnIntervalOfZeroIsRefusedAndTheTableStaysSorted)
{
    SetRows({Row(0, {{1, "812.47"}, {Ch(10), "20.0"}}), Row(1, {{1, "812.03"}, {Ch(10), "10.0"}})});
    // This answers the refusal, which is raised by the OK click while the dialog is still open.
    m_prompts->ExpectBox(BoxResult::Ok);
    EXPECT_TRUE(testenv::PlayModal<CGmSmoothDlg>([&] { Menu(0, 1, CResCurveListView::kIdResInterpolate); },
                                                 [&](CGmSmoothDlg& dlg) {
                                                     dlg.Edit(CGmSmoothDlg::kIntervalEdit)->setText(QStringLiteral("0"));
                                                     QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
                                                     // A refused OK leaves the dialog up, so the callback
                                                     // must press Cancel itself to end the modal loop.
                                                     EXPECT_TRUE(dlg.isVisible());
                                                     QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
                                                 }));
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(LastBox().text, "插值间隔必须大于0");
    // Sorting happens before the dialog is answered and Cancel does not undo it. No values are
    // resampled.
    EXPECT_EQ(Column(1), (Texts{"812.03", "812.47"}));
    EXPECT_EQ(Column(Ch(10)), (Texts{"10.0", "20.0"}));
    // The row numbers moved along with their rows: renumbering belongs to a completed
    // interpolation, not to the sort.
    EXPECT_EQ(Column(0), (Texts{"1", "0"}));

    // An empty table says so and shows no dialog.
    Table().Model().Clear();
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CResCurveListView::kIdResInterpolate);
    EXPECT_EQ(LastBox().text, "表格中没有数据");
}

TEST_F(ResTableData, SaveWritesEveryChannelAndLoadGivesTheRowBack)
{
    // An empty table writes the header alone.
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CResCurveListView::kIdSaveInterpolation);
    // Eight zero bytes: the header starts with the row count, here 0, and no record follows.
    EXPECT_EQ(testenv::ReadFileBytes(kCopyLog), std::vector<uint8_t>(8, 0));

    // Three channels at the start, middle and near the end of the record, with TVD and time left
    // blank to show how missing texts are stored.
    SetRows({Row(0, {{1, "812.00"}, {Ch(0), "12.5"}, {Ch(20), "3.4"}, {Ch(50), "45.0"}, {58, "钻进"}})});
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CResCurveListView::kIdSaveInterpolation);
    EXPECT_EQ(LastBox().text, "插值数据保存完毕！");
    EXPECT_EQ(LastBox().caption, "插值保存");
    EXPECT_EQ(LastBox().icon, BoxIcon::Information);

    const std::vector<uint8_t> bytes = testenv::ReadFileBytes(kCopyLog);
    ASSERT_EQ(bytes.size(), 8u + 252u);
    // The count is a little-endian 32-bit integer in the first four bytes; the other four stay
    // zero.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    const uint8_t* r = bytes.data() + 8;
    const auto at = [r](std::size_t offset) { return std::vector<uint8_t>(r + offset, r + offset + 4); };
    // -1.0f in little-endian order, the value stored for a channel whose cell is blank.
    const std::vector<uint8_t> minusOne = {0x00, 0x00, 0x80, 0xBF};
    EXPECT_EQ(at(0), (std::vector<uint8_t>{0x00, 0x00, 0x48, 0x41}));
    // Channel i is a four-byte float at offset 4 * i, so the last one, index 54, is at 216.
    // Offsets 80 and 200 are channels 20 and 50, which have values and are checked on their own.
    for (std::size_t offset = 4; offset <= 216; offset += 4) {
        if (offset == 80 || offset == 200)
            continue;
        EXPECT_EQ(at(offset), minusOne) << offset;
    }
    EXPECT_EQ(at(80), (std::vector<uint8_t>{0x9A, 0x99, 0x59, 0x40}));
    EXPECT_EQ(at(200), (std::vector<uint8_t>{0x00, 0x00, 0x34, 0x42}));
    // The depth, 812.0f, follows directly after the channels.
    EXPECT_EQ(at(220), (std::vector<uint8_t>{0x00, 0x00, 0x4B, 0x44}));
    EXPECT_EQ(std::vector<uint8_t>(r + 224, r + 236), std::vector<uint8_t>(12, 0));
    // State 1 is the number behind "钻进".
    EXPECT_EQ(at(236), (std::vector<uint8_t>{1, 0, 0, 0}));
    // A blank time is stored as a date of 0 with a nonzero status after it. That status is why the
    // loaded row shows "Invalid DateTime" and not a blank cell.
    EXPECT_EQ(std::vector<uint8_t>(r + 240, r + 248), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(at(248), (std::vector<uint8_t>{1, 0, 0, 0}));

    // Cleared so that the row checked below can only have come from the file.
    Table().Model().Clear();
    Menu(-1, -1, CResCurveListView::kIdLoadInterpolation);
    ASSERT_EQ(Table().RowCount(), 1);
    EXPECT_EQ(Cell(0, 1), "812.00");
    EXPECT_EQ(Cell(0, Ch(0)), "12.5");
    EXPECT_EQ(Cell(0, Ch(20)), "3.4");
    EXPECT_EQ(Cell(0, Ch(50)), "45.0");
    EXPECT_EQ(Cell(0, 58), "钻进");
    EXPECT_EQ(Cell(0, 59), "Invalid DateTime");
}

TEST_F(ResTableData, RecordsTheMainProgramAppendsAreKeptAfterTheTablesRows)
{
    displays::ResLogs logs;
    displays::ResChannelFlags flags{};
    // Offers a record to the main program's logs and returns its bytes for comparison with the end
    // of the copy.
    const auto offer = [&](float md, float rd) {
        const ResDepthRecord record = ResRecord(md, 10, rd);
        EXPECT_TRUE(logs.Offer(record, 223, flags).written);
        return RecordBytes(record);
    };
    offer(100.0f, 10.0f);
    offer(101.0f, 11.0f);
    Menu(-1, -1, CResCurveListView::kIdLoadRawData);
    ASSERT_EQ(Table().RowCount(), 2);
    std::vector<uint8_t> appended;
    // These three arrive after the load, so the table knows only two rows while the copy on disk
    // already holds five records.
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> bytes = [&] {
            const ResDepthRecord record = ResRecord(102.0f + static_cast<float>(i), 10, 12.0f);
            EXPECT_TRUE(logs.Offer(record, 223, flags).written);
            return RecordBytes(record);
        }();
        appended.insert(appended.end(), bytes.begin(), bytes.end());
    }
    Table().Model().SetText(0, Ch(10), QStringLiteral("15.0"));
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CResCurveListView::kIdSaveInterpolation);
    EXPECT_EQ(LastBox().text, "插值数据保存完毕！");

    std::vector<uint8_t> bytes = testenv::ReadFileBytes(kCopyLog);
    // Two rows from the table and three later records: the save may replace only the part the
    // table had loaded.
    ASSERT_EQ(bytes.size(), 8u + 5u * 252u);
    // The header counts the rows the table saved, not the five records now in the file.
    EXPECT_EQ(platform::LoadI32(bytes.data()), 2);
    // Skips the 8-byte header and ten four-byte channels to reach channel 10 of the first record,
    // the edited cell.
    EXPECT_EQ(platform::LoadF32(bytes.data() + 8 + 40), 15.0f);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8 + 2 * 252, bytes.end()), appended);

    // The main program's next record lands after them.
    const std::vector<uint8_t> next = offer(110.0f, 13.0f);
    bytes = testenv::ReadFileBytes(kCopyLog);
    ASSERT_EQ(bytes.size(), 8u + 6u * 252u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 252, bytes.end()), next);

    // A save whose write fails leaves the file byte for byte: one box, no success.
    const std::size_t boxes = m_prompts->Boxes().size();
    m_prompts->ExpectBox(BoxResult::Ok);
    {
        // 300 bytes hold the header and one record (260) but not a second (512), so saving this
        // table cannot complete. The scope ends the limit before the file is read back.
        testenv::ScopedFileSizeLimit limit(300);
        Menu(-1, -1, CResCurveListView::kIdSaveInterpolation);
    }
    // One box more than before, the one naming the file, so no completion message came with it.
    ASSERT_EQ(m_prompts->Boxes().size(), boxes + 1);
    EXPECT_NE(LastBox().text.find("resDepth_cz.log"), std::string::npos) << LastBox().text;
    EXPECT_EQ(testenv::ReadFileBytes(kCopyLog), bytes);
}

// A table of more rows than "插值读取" takes back is not saved, through the command: the box says
// why and nothing is written.
TEST_F(ResTableData, ATableLargerThanTheLoadTakesIsNotSaved)
{
    // One row over the cap, 2000001 in all. The texts come from a function, which spares the test
    // from editing two million rows cell by cell; only the MD column has text.
    Table().Model().Load(curves::kMaxResLogRecords + 1,
                         [](std::size_t, int column) { return column == 1 ? std::string("100.00") : std::string(); });
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CResCurveListView::kIdSaveInterpolation);
    EXPECT_EQ(LastBox().text, "Save/resDepth_cz.log未保存：表格有2000001行，最多可加载2000000条记录。");
    EXPECT_EQ(LastBox().icon, BoxIcon::Warning);
    EXPECT_FALSE(fs::exists(kCopyLog));
    // The refusal leaves the table itself as it was.
    EXPECT_EQ(Table().RowCount(), static_cast<int>(curves::kMaxResLogRecords + 1));
}
