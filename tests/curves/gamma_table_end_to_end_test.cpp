// The gamma table over logs the main program writes: its own gamma log writer and trajectory
// table writer fill a working folder, the table loads, computes true vertical depths and
// confirms the print settings without changing the log; and loads repeated while another
// process appends see whole records only, while every append succeeds.

#include "curves/printing/gamma_log_print_view.h"
#include "curves/interpolation/gamma_interpolation_log.h"
#include "curves/exports/gamma_workbook.h"
#include "curves/interpolation/gm_smooth_dlg.h"
#include "curves/printing/print_set_dlg.h"
#include "curves/tables/trace_dlg.h"
#include "appender_process.h"
#include "gamma_table_fixture.h"
#include "las_file_check.h"
#include "pdf_probe.h"
#include "platform/text.h"
#include "scripted_prompts.h"
#include "shared/excel.h"
#include "shared/survey_station.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace fs = std::filesystem;
using tessaly::CPrintSetDlg;
using tessaly::CTessalyListView;
using tessaly::CTraceDlg;

namespace {

// Drives the gamma table through its menu over logs written by a separate appender process, then
// checks cells, saved files, exports and printed pages. Each test starts the appender for a range
// of record numbers and loads the log, and the checks rest on the helpers, which give the texts
// expected for record i, so row numbers and record numbers must agree. Tests wait for the appender
// before they load, except the one that loads while it still runs. Dialogs are answered from
// inside their own modal loop, and file choices and message boxes must be queued before the
// command that asks for them.
class GammaEndToEnd : public testenv::GammaTableTest {
protected:
    GammaEndToEnd() : GammaTableTest("gamma-end-to-end") {}

    // Runs the appender for records [first, first + count) and returns its process id.
    static pid_t StartAppender(int first, int count) { return testenv::StartAppender(GAMMA_LOG_APPENDER_PATH, first, count); }
    static int Wait(pid_t child) { return testenv::WaitAppender(child); }
    // The sum is formed in float and widened only for printing. Record 3 gives "100.30" and record
    // 999 gives "199.90".
    static std::string Md(int i) { return platform::FormatC("%0.2f", static_cast<double>(100.0f + 0.1f * static_cast<float>(i))); }
    // Totals rise by one per record from "1.0", so a row holding parts of two records shows a
    // total that does not fit its depth.
    static std::string Total(int i) { return platform::FormatC("%0.1f", static_cast<double>(i + 1)); }

    // Every row shown is record i as it was appended.
    bool RowsAreWholeRecords() const
    {
        // Compares each row with the record of the same number, so it holds only for a log that
        // starts at record 0 and is shown in order. An empty table passes, which a load made
        // before the first append needs; callers that want rows must check the count themselves.
        for (int row = 0; row < Table().RowCount(); ++row)
            if (Cell(row, 1) != Md(row) || Cell(row, 3) != Total(row) || Cell(row, 9) != "2023-05-06 07:08:09")
                return false;
        return true;
    }
};

}  // namespace

// Takes one log through loading, vertical depths and print settings, and at the end compares the
// log's bytes with those read before the first load.
TEST_F(GammaEndToEnd, LogsOfTheMainProgramThroughTheTable)
{
    ASSERT_EQ(Wait(StartAppender(0, 4)), 0);
    // Both stations lie one metre apart on the measured axis (100 to 101) and on the vertical one
    // (99 to 100), so a vertical depth here is the measured depth less one metre.
    TraceRow top{u"1", u"100", u"0", u"0", u"99.00", u"0", u"0", u"0"};
    TraceRow bottom{u"2", u"101", u"0", u"0", u"100.00", u"0", u"0", u"0"};
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg", {top, bottom}));
    const auto log = testenv::ReadFileBytes("Save/gmdepth.log");
    // An 8-byte header and four records of 48 bytes make 200 bytes.
    ASSERT_EQ(log.size(), 8u + 4 * 48);

    Menu(-1, -1, CTessalyListView::kIdLoadRawData);
    ASSERT_EQ(Table().RowCount(), 4);
    EXPECT_TRUE(RowsAreWholeRecords());

    // The menu command stays in the dialog's loop until the second function closes it. Rejecting
    // the dialog is enough: the depths are expected in the table all the same.
    EXPECT_TRUE(testenv::PlayModal<CTraceDlg>([&] { Menu(0, 1, CTessalyListView::kIdComputeTvd); },
                                              [](CTraceDlg& dlg) {
                                                  EXPECT_EQ(dlg.List()->rowCount(), 2);
                                                  dlg.reject();
                                              }));
    // The record at 100.10 lies a tenth of the way between the stations, hence 99.10.
    EXPECT_EQ(Column(2), (std::vector<std::string>{"99.00", "99.10", "99.20", "99.30"}));

    EXPECT_TRUE(testenv::PlayModal<CPrintSetDlg>([&] { Table().OnPrintInfoSettings(); },
                                                 [](CPrintSetDlg& dlg) {
                                                     // The axis must be chosen before button 1 confirms,
                                                     // since the records handed over for printing carry
                                                     // the depth of the chosen axis.
                                                     QTest::mouseClick(dlg.Radio(CPrintSetDlg::kIdYTvd), Qt::LeftButton);
                                                     QTest::mouseClick(dlg.Button(1), Qt::LeftButton);
                                                 }));
    EXPECT_TRUE(fs::exists("Save/PrintSet.ini"));
    const std::vector<GmPlotRecord>& printed = m_frame->Variables().gammaPrintRecords;
    ASSERT_EQ(printed.size(), 4u);
    // Record 3 has the measured depth 100.3, so 99.3 shows that the vertical axis was used.
    EXPECT_FLOAT_EQ(printed[3].depth, 99.3f);
    EXPECT_FLOAT_EQ(printed[3].total, 4.0f);
    EXPECT_EQ(testenv::ReadFileBytes("Save/gmdepth.log"), log);
}

// The main program's log, loaded, given true vertical depths and exported from the print
// settings' "LAS" once on each depth axis: an independent reader takes the table's rows back.
TEST_F(GammaEndToEnd, LasExportsOfTheLoadedTableReadBack)
{
    ASSERT_EQ(Wait(StartAppender(0, 4)), 0);
    TraceRow top{u"1", u"100", u"0", u"0", u"99.00", u"0", u"0", u"0"};
    TraceRow bottom{u"2", u"101", u"0", u"0", u"100.00", u"0", u"0", u"0"};
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg", {top, bottom}));
    Menu(-1, -1, CTessalyListView::kIdLoadRawData);
    ASSERT_EQ(Table().RowCount(), 4);
    EXPECT_TRUE(testenv::PlayModal<CTraceDlg>([&] { Menu(0, 1, CTessalyListView::kIdComputeTvd); },
                                              [](CTraceDlg& dlg) { dlg.reject(); }));
    const fs::path md = fs::absolute("md.las"), tvd = fs::absolute("tvd.las");
    // The settings file may not exist yet at this point. Its presence and its bytes are both
    // noted, so the check after the export covers either case.
    const bool hadSettings = fs::exists("Save/PrintSet.ini");
    const auto printSettings = hadSettings ? testenv::ReadFileBytes("Save/PrintSet.ini") : decltype(testenv::ReadFileBytes("")){};

    auto& prompts = m_prompts;
    const std::size_t boxesBefore = prompts->Boxes().size(), dialogsBefore = prompts->FileDialogs().size();
    // Answers are used up in order: a file name and a box for the export on measured depth, then
    // the same pair for vertical depth. The clicks below must follow that order.
    prompts->ExpectFile(md.string());
    prompts->ExpectBox(platform::BoxResult::Ok);
    prompts->ExpectFile(tvd.string());
    prompts->ExpectBox(platform::BoxResult::Ok);
    EXPECT_TRUE(testenv::PlayModal<CPrintSetDlg>([&] { Table().OnPrintInfoSettings(); }, [](CPrintSetDlg& dlg) {
        // A fixed clock keeps the current time out of what the dialog writes.
        dlg.SetClock([] { return platform::MakeDateTime({2020, 3, 31, 8, 0, 0}); });
        // Read back further down as the WELL entry of both files.
        dlg.Edit(1004)->setText(QStringLiteral("W-1"));
        dlg.Edit(1024)->setText(QStringLiteral("0.1000"));
        QTest::mouseClick(dlg.Radio(CPrintSetDlg::kIdYMd), Qt::LeftButton);
        QTest::mouseClick(dlg.Button(CPrintSetDlg::kIdLas), Qt::LeftButton);
        QTest::mouseClick(dlg.Radio(CPrintSetDlg::kIdYTvd), Qt::LeftButton);
        QTest::mouseClick(dlg.Button(CPrintSetDlg::kIdLas), Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());  // the dialog stays open after each export
        dlg.reject();
    }));
    // Counted from the numbers noted before the dialog opened, so earlier prompts do not matter.
    ASSERT_EQ(prompts->Boxes().size(), boxesBefore + 2);
    for (std::size_t i = boxesBefore; i < prompts->Boxes().size(); ++i)
        EXPECT_EQ(prompts->Boxes()[i].request.text, "保存完毕！");
    ASSERT_EQ(prompts->FileDialogs().size(), dialogsBefore + 2);
    const std::string& tvdName = prompts->FileDialogs().back().request.fileName;
    // Guards the next line: with a shorter name the subtraction would wrap around and substr would
    // throw.
    ASSERT_GE(tvdName.size(), 4u);
    EXPECT_EQ(tvdName.substr(tvdName.size() - 4), "_TVD");
    // The export changes neither the settings file nor the log.
    ASSERT_EQ(fs::exists("Save/PrintSet.ini"), hadSettings);
    if (hadSettings) {
        EXPECT_EQ(testenv::ReadFileBytes("Save/PrintSet.ini"), printSettings);
    }

    const std::vector<std::string> tvdDepths{"99.00", "99.10", "99.20", "99.30"};
    for (const auto& [path, depths] : {std::pair{md, std::vector<std::string>{"100.00", "100.10", "100.20", "100.30"}},
                                       std::pair{tvd, tvdDepths}}) {
        SCOPED_TRACE(path.string());
        lascheck::ExpectSoundLasFile(path);
        const lascheck::Reading reading = lascheck::ReadWithLasJs(path);
        ASSERT_TRUE(reading.failure.empty()) << reading.failure;
        EXPECT_EQ(reading.well.at("WELL"), "W-1");
        ASSERT_EQ(reading.rows.size(), 4u);
        for (std::size_t r = 0; r < 4; ++r) {
            ASSERT_FALSE(reading.rows[r].empty());
            EXPECT_DOUBLE_EQ(std::stod(reading.rows[r][0]), std::stod(depths[r])) << r;
            // A total below 6.0 is expected as -999.25, the customary LAS null value, and a higher
            // one as itself. The four totals here are 1.0 to 4.0, so each row expects the null
            // value.
            EXPECT_DOUBLE_EQ(std::stod(reading.rows[r][1]), std::stod(Total(static_cast<int>(r))) < 6.0
                                                                ? -999.25
                                                                : std::stod(Total(static_cast<int>(r))));
        }
    }
}

// Records the main program wrote, loaded, the print settings confirmed, Ctrl+P in the table:
// the well header and the log pages of those records.
TEST_F(GammaEndToEnd, PrintsTheLoadedLog)
{
    ASSERT_EQ(Wait(StartAppender(0, 40)), 0);  // 100.0 to 103.9 m
    Menu(-1, -1, CTessalyListView::kIdLoadRawData);
    ASSERT_EQ(Table().RowCount(), 40);
    EXPECT_TRUE(testenv::PlayModal<CPrintSetDlg>([&] { Table().OnPrintInfoSettings(); },
                                                 [](CPrintSetDlg& dlg) { QTest::mouseClick(dlg.Button(1), Qt::LeftButton); }));
    ASSERT_EQ(m_frame->Variables().gammaPrintRecords.size(), 40u);

    const fs::path pdf = fs::current_path() / "log.pdf";
    // Runs when the print dialog is asked for, and points the printer at a PDF file whose pages
    // can be read back.
    m_prompts->ExpectPrint([&](const platform::PrintDialogRequest&, platform::PrintDevice& device) {
        testenv::PrintToPdf(device.Printer(), pdf, QPageSize::Letter);
        return true;
    });
    // Qt matches shortcuts against the active window, so the window must be active and the list
    // focused before the key is sent.
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    Table().List()->setFocus();
    QTest::keyClick(Table().List(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(testenv::PdfPages(pdf), 2);
    EXPECT_TRUE(testenv::PdfText(pdf, 1).contains(QStringLiteral("BOREHOLE RECORD")));
    int labels100 = 0;
    // Counts whole words equal to "100"; a text such as "100.5" does not count.
    for (const testenv::Word& w : testenv::PdfWords(pdf, 2))
        labels100 += w.text == QStringLiteral("100") ? 1 : 0;
    EXPECT_EQ(labels100, 2);
    // The records run from 100.0 to 103.9, and the view's range takes in the whole metres around
    // them.
    EXPECT_EQ(m_frame->TopRightView()->MinDepth(), 100);
    EXPECT_EQ(m_frame->TopRightView()->MaxDepth(), 104);
}

// Sends the table through a workbook and back, then checks the time and depth export against the
// same rows.
TEST_F(GammaEndToEnd, WorkbooksOfTheMainProgramsLog)
{
    ASSERT_EQ(Wait(StartAppender(0, 5)), 0);
    Menu(-1, -1, CTessalyListView::kIdLoadRawData);
    ASSERT_EQ(Table().RowCount(), 5);
    // All ten columns are kept as texts before the export, as the table is emptied before the
    // import.
    std::vector<std::vector<std::string>> loaded;
    for (int column = 0; column < 10; ++column)
        loaded.push_back(Column(column));

    const fs::path path = fs::absolute("gamma.xlsx");
    m_prompts->ExpectFile(path.string());
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdExportExcel);
    // Without this, rows left from the load could pass for imported ones.
    Table().Model().Clear();
    m_prompts->ExpectFile(path.string());
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdImportExcel);
    ASSERT_EQ(Table().RowCount(), 5);
    for (int column = 0; column < 10; ++column)
        EXPECT_EQ(Column(column), loaded[static_cast<std::size_t>(column)]) << column;

    const fs::path timeDepth = fs::absolute("time-depth.xlsx");
    m_prompts->ExpectFile(timeDepth.string());
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdExportTimeDepth);
    const auto log = curves::ReadTimeDepthLog(testenv::ReadFileBytes("Save/timedepth.log"));
    ASSERT_EQ(log.size(), 5u);
    CExcel excel;
    ASSERT_TRUE(excel.Open(timeDepth.string()));
    // One heading row and five data rows; the loop below therefore reads from row + 1. The first
    // data row holds "0", "100.00" and the time.
    EXPECT_EQ(excel.GetRowCount("井深数据"), 6);
    for (int row = 0; row < 5; ++row) {
        std::vector<std::string> values;
        ASSERT_TRUE(excel.ReadRow("井深数据", values, row + 1));
        EXPECT_EQ(values, (std::vector<std::string>{std::to_string(row), Md(row), "2023-05-06 07:08:09"}));
        EXPECT_EQ(log[static_cast<std::size_t>(row)].time, platform::MakeDateTime({2023, 5, 6, 7, 8, 9}));
    }
    excel.Close();
}

// Loads again and again while records arrive, to show that a reader neither sees part of a record
// nor makes an append fail.
TEST_F(GammaEndToEnd, LoadsWhileTheMainProgramAppends)
{
    const pid_t child = StartAppender(0, 1000);
    int loads = 0;
    int torn = 0;
    int status = 0;
    // With WNOHANG the call returns 0 while the child runs. The call that ends the loop also reaps
    // the child and fills in the status, so the child must not be waited for again.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        Menu(-1, -1, CTessalyListView::kIdLoadRawData);
        ++loads;
        if (!RowsAreWholeRecords())
            ++torn;
    }
    // The exit status has a meaning only if the child ended by itself, so this comes first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "an append failed";
    EXPECT_EQ(torn, 0) << "of " << loads << " loads";
    // The last load in the loop may have come before the final append; only a load after the
    // child's end must show all 1000 records.
    Menu(-1, -1, CTessalyListView::kIdLoadRawData);
    EXPECT_EQ(Table().RowCount(), 1000);
    EXPECT_TRUE(RowsAreWholeRecords());
}

// The main program keeps records while the table interpolates: "插值保存(S)" writes the table's
// rows and keeps the records appended since the raw log was loaded, byte for byte; the main
// program's next record lands after them, and "插值读取(R)" brings them all.
TEST_F(GammaEndToEnd, TheInterpolatedLogKeepsTheMainProgramsNewRecords)
{
    ASSERT_EQ(Wait(StartAppender(0, 4)), 0);
    Menu(-1, -1, CTessalyListView::kIdLoadRawData);
    ASSERT_EQ(Table().RowCount(), 4);
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    ASSERT_TRUE(testenv::PlayModal<CGmSmoothDlg>([&] { Menu(-1, -1, CTessalyListView::kIdGmInterpolate); },
                                                 [](CGmSmoothDlg& dlg) {
                                                     // Half the 0.1 m spacing puts one new row into each
                                                     // of the three gaps: 4 + 3 = 7 rows.
                                                     dlg.Edit(CGmSmoothDlg::kIntervalEdit)->setText(QStringLiteral("0.05"));
                                                     // Random variation off makes the new totals
                                                     // predictable, such as 1.5 between 1.0 and 2.0.
                                                     dlg.RandomCheck()->setChecked(false);
                                                     QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
                                                 }));
    ASSERT_EQ(Table().RowCount(), 7);
    // The bytes the save should write are built here from the texts shown, before the save runs.
    std::vector<uint8_t> tableBytes;
    uint8_t state = 0;
    for (int row = 0; row < Table().RowCount(); ++row) {
        curves::GammaTableRow texts;
        for (int column = 0; column < 10; ++column)
            texts[static_cast<std::size_t>(column)] = Cell(row, column);
        const GammaDepthRecord record = curves::GammaRecordFromRow(texts, state);
        // Each row is converted with the drill state of the record before it, so the rows must be
        // taken in order.
        state = record.drillState;
        tableBytes.resize(tableBytes.size() + 48);
        // The pointer is taken after the resize, which may have moved the buffer, and addresses
        // the 48 bytes just added.
        record.Write(tableBytes.data() + tableBytes.size() - 48);
    }

    // The main program keeps three more records; the table saves.
    ASSERT_EQ(Wait(StartAppender(4, 3)), 0);
    const std::vector<uint8_t> before = testenv::ReadFileBytes("Save/gmdepth_cz.log");
    // The appender fills this log as well as the raw one: four records before the load and three
    // after it.
    ASSERT_EQ(before.size(), 8u + 7 * 48);
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdSaveInterpolation);
    ASSERT_EQ(m_prompts->Boxes().back().request.text, "插值数据保存完毕！");
    std::vector<uint8_t> expected = testenv::HexBytes("07 00 00 00 00 00 00 00");
    expected.insert(expected.end(), tableBytes.begin(), tableBytes.end());
    // Only the last three records are carried over. The first four were loaded into the table and
    // are already among its seven rows, so the result holds ten records.
    expected.insert(expected.end(), before.end() - 3 * 48, before.end());
    const std::vector<uint8_t> saved = testenv::ReadFileBytes("Save/gmdepth_cz.log");
    EXPECT_EQ(saved, expected);

    // The next record lands after them.
    ASSERT_EQ(Wait(StartAppender(7, 1)), 0);
    const std::vector<uint8_t> grown = testenv::ReadFileBytes("Save/gmdepth_cz.log");
    // Must come before the comparison, which reads as many bytes from the grown file as the saved
    // one has.
    ASSERT_EQ(grown.size(), saved.size() + 48);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), grown.begin()));

    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdLoadInterpolation);
    // Seven table rows 0.05 m apart up to 100.30, then records 4 to 7 at their own 0.1 m spacing:
    // eleven rows.
    EXPECT_EQ(Column(1), (std::vector<std::string>{"100.00", "100.05", "100.10", "100.15", "100.20", "100.25",
                                                   "100.30", Md(4), Md(5), Md(6), Md(7)}));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0", Total(4),
                                                   Total(5), Total(6), Total(7)}));

    // Saved again, the table holds every record: none is kept twice.
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdSaveInterpolation);
    // Eleven records again. Had the save taken the four later records for new ones, there would be
    // fifteen.
    EXPECT_EQ(testenv::ReadFileBytes("Save/gmdepth_cz.log").size(), 8u + 11 * 48);
    EXPECT_EQ(m_prompts->UnexpectedCount(), 0);
}
