// The gamma memory history against the simulated gamma probe: the read-out record by record, the
// hole-depth log, the pairing by time, TVD from the stations, the workbook export and import, and
// the print request.

#include "address_space_limit.h"
#include "core/devices/device_frame.h"
#include "core/frame/command_table.h"
#include "core/frame/job_session.h"
#include "depth/gamma_probe/gamma_history_dlg.h"
#include "depth/gamma_probe/print_set_dlg.h"
#include "file_size_limit.h"
#include "rig_dialog_test.h"
#include "shared/edit_list_ctrl.h"
#include "shared/excel.h"
#include "shared/typed_number.h"
#include "shared/message_ids.h"
#include "sparse_file.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <fstream>
#include <iterator>

namespace {

using depthtest::Bytes;
namespace fs = std::filesystem;
using depthtest::Hex;
using testenv::WaitFor;
using Sample = sim::RigOptions::GammaStoredSample;

// Reads the file in binary so that two versions of a workbook can be compared byte for byte. A
// file that cannot be opened gives an empty string, so a caller has to check for that before it
// trusts an equal result.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Drives the history dialog through its own buttons, with probe answers coming either from the
// simulated rig or straight from the test through Record and Count. Open has to come first in a
// test, since dialog is null until then.
class GammaHistoryTest : public depthtest::RigDialogTest {
protected:
    void Open(std::vector<Sample> samples = {})
    {
        sim::RigOptions options;
        options.gammaSamples = std::move(samples);
        Start(options);
        // With these coefficients a count c reads (c - 20) / 2, so a count of 100 shows as 40.0.
        // The expected gamma values in the tests that read records follow from this.
        frame->Job().SetCoefficients(GammaCoefficients{2.0f, 20.0f, 0, 0, 0, 0, 0});
        ASSERT_TRUE(frame->Shell().RunCommand(cmd::kGammaHistory));
        dialog = frame->findChild<CGmHisDlg*>();
        ASSERT_NE(dialog, nullptr);
    }
    void Click(int id)
    {
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A stored record of the gamma probe: index, average count, BCD day and time.
    void Record(uint32_t index, uint16_t average, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second)
    {
        // The 18-byte payload has the index in bytes 0 to 3 and the average in 8 and 9, both low
        // byte first, then second, minute, hour and day from 14 on. An average of 300 (0x012C) is
        // sent as 2C 01. The other bytes stay zero.
        Bytes p(18, 0);
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(index >> (8 * i));
        p[8] = uint8_t(average);
        p[9] = uint8_t(average >> 8);
        p[14] = second;
        p[15] = minute;
        p[16] = hour;
        p[17] = day;
        Reply(DeviceKind::Gamma, gammareply::kStored, p);
    }
    // The count comes under the same reply code as a record and differs by its length of 4 bytes.
    // Just the low byte is filled, so this helper can announce at most 255 records.
    void Count(uint32_t count) { Reply(DeviceKind::Gamma, gammareply::kStored, Bytes{uint8_t(count), 0, 0, 0}); }
    QString Cell(int row, int column) const { return dialog->Table()->GetItemText(row, column); }
    std::vector<QString> Column(int column) const
    {
        std::vector<QString> out;
        for (int r = 0; r < dialog->Table()->GetItemCount(); ++r)
            out.push_back(Cell(r, column));
        return out;
    }
    int Rows() const { return dialog->Table()->GetItemCount(); }
    // A running total for the whole line, so tests compare it with a value taken earlier and not
    // with a fixed number.
    std::size_t Refused() const { return frame->Line().Router().Statistics().refused; }
    // The day is fixed at 2024-07-01, the day before the read-out set by ReadOutAtJuly2, so that
    // depth records and probe records can meet in time.
    void AppendDepth(float md, int hour, int minute, int second)
    {
        std::string error;
        ASSERT_TRUE(depth::AppendDepthLogRecord(depth::kDepthLogPath,
                                                {md, platform::MakeDateTime({2024, 7, 1, hour, minute, second})}, 0.0f,
                                                &error))
            << error;
    }
    // "读探管数据" at 2024-07-02 09:00:00 with records given by the test, answered directly.
    void ReadOutAtJuly2()
    {
        // A stored record carries a day but no month or year, so those come from the clock at the
        // read-out. It has to be fixed before the click.
        frame->Line().SetClock([] { return platform::DateTimeFields{2024, 7, 2, 9, 0, 0}; });
        Click(CGmHisDlg::kReadProbeButton);
    }

    // The frame's print preview requests, as the dial pane receives them.
    void RoutePrintRequests()
    {
        // The handler stores the widget that asked for the preview, or null if the message carries
        // no owner. It captures the fixture, which also owns the dial target, so the two live
        // equally long.
        dial.MapMessage(messages::WM_PRINT_PREVIEW_REQUEST, [this](const QPointer<QWidget>* owner, const platform::Message&) {
            requests.push_back(owner ? owner->data() : nullptr);
            return intptr_t(0);
        });
        // The panes are copied, changed in one field and set back, which keeps the frame's other
        // display targets.
        FrameShell::DisplayPanes panes = frame->Shell().Panes();
        panes.dialTarget = &dial;
        frame->Shell().SetDisplayPanes(panes);
    }
    // Fills the first four columns: number, measured depth, vertical depth and gamma. The later
    // columns stay empty.
    void AppendRows(std::initializer_list<std::array<const char*, 4>> rows)
    {
        CEditListCtrl* table = dialog->Table();
        for (const auto& row : rows) {
            const int r = table->InsertItem(table->GetItemCount(), QString::fromLatin1(row[0]));
            for (int c = 1; c < 4; ++c)
                table->SetItemText(r, c, QString::fromLatin1(row[c]));
        }
    }

    CGmHisDlg* dialog = nullptr;
    platform::MessageTarget dial;
    std::vector<QWidget*> requests;
};

TEST_F(GammaHistoryTest, ReadsTheProbeMemoryRecordByRecord)
{
    // The average is a signed 16-bit value: 0xFF9C is -100, which reads (-100 - 20) / 2 = -60.0.
    // The first sample's 120 and 80 give the 50.0 and 30.0 of columns 4 and 5, and its 06 07 08 05
    // are second, minute, hour and day in BCD.
    Open({Sample{120, 80, 100, 0x06, 0x07, 0x08, 0x05}, Sample{0, 0, 0xFF9C, 0, 0, 0, 1},
          Sample{20, 20, 20, 0x59, 0x59, 0x23, 0x28}});
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("gamma历史数据管理"));
    EXPECT_EQ(dialog->pos(), QPoint(80, 180));
    EXPECT_EQ(dialog->CountText()->text(), QString::fromUtf8("记录条数：未传输"));
    EXPECT_TRUE(dialog->findChild<QPushButton*>("button1160")->isEnabled());
    // Connected before the click so that each step of the bar is caught, not just the final value.
    std::vector<int> progress;
    QObject::connect(dialog->Progress(), &QProgressBar::valueChanged, [&](int v) { progress.push_back(v); });

    // The answer to a box is queued before the action that raises it, here the arrival of the last
    // record.
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CGmHisDlg::kReadProbeButton);
    Flush();
    // One command is enough for the whole memory; the records follow without a request for each.
    ASSERT_EQ(Frames(sim::Device::Gamma, 3).size(), 1u);
    EXPECT_EQ(Frames(sim::Device::Gamma, 3)[0].bytes, Hex("FF FF FF FF FF 47 4D 03 00 09"));
    ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().size() == 1; }));
    const platform::MessageBoxRequest& done = prompts->Boxes()[0].request;
    EXPECT_EQ(done.text, "读取完毕, 请断电!");
    EXPECT_EQ(done.caption, "读取探管数据");
    EXPECT_EQ(done.icon, platform::BoxIcon::Information);
    // The percentage is cut, not rounded: two records of three are 66.
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(dialog->CountText()->text(), QString::fromUtf8("记录条数：3/3"));
    EXPECT_EQ(Column(0), (std::vector<QString>{"1", "2", "3"}));
    EXPECT_EQ(Column(3), (std::vector<QString>{"40.0", "-60.0", "0.0"}));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("50.0"));
    EXPECT_EQ(Cell(0, 5), QStringLiteral("30.0"));
    EXPECT_EQ(Cell(0, 7), QString::fromUtf8("05日 08:07:06"));
    // The probe knows no depth, so this column stays empty until a depth log is merged in.
    EXPECT_EQ(Cell(0, 1), QString());
    EXPECT_EQ(dialog->ProbeRecords().size(), 3u);

    // Beyond the count: nothing. A record too short for its fields: refused.
    Record(5, 100, 1, 0, 0, 0);
    EXPECT_EQ(Rows(), 3);
    // Taken after the record beyond the count, so the checks below cover the two short replies
    // alone.
    const std::size_t refused = Refused();
    Reply(DeviceKind::Gamma, gammareply::kStored, Bytes(10, 0));
    EXPECT_EQ(Refused(), refused + 1);
    // The probe's 10-byte record form is refused by the history too.
    Reply(DeviceKind::Probe, probereply::kStored, Bytes(10, 0));
    EXPECT_EQ(Refused(), refused + 2);
    EXPECT_EQ(Rows(), 3);

    // An empty memory, from the gamma probe and from the directional probe.
    prompts->ExpectBox(platform::BoxResult::Ok);
    prompts->ExpectBox(platform::BoxResult::Ok);
    Count(0);
    Reply(DeviceKind::Probe, probereply::kStored, Bytes(4, 0));
    // The boxes wait for the event loop, so a reply being dispatched is not held up by a modal
    // box. The total is still the 1 from the finished read-out.
    EXPECT_EQ(prompts->Boxes().size(), 1u);  // shown after the dispatch
    ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().size() == 3; }));
    EXPECT_EQ(prompts->Boxes()[1].request.text, "探管中没有存储数据！");
    EXPECT_EQ(prompts->Boxes()[1].request.caption, "读取伽马探管数据");
    EXPECT_EQ(prompts->Boxes()[1].request.icon, platform::BoxIcon::Information);
    EXPECT_EQ(prompts->Boxes()[2].request.text, "探管中没有存储数据！");
    EXPECT_EQ(prompts->Boxes()[2].request.icon, platform::BoxIcon::None);
    // An empty memory resets the record count, yet the three rows read before stay in the table,
    // as the last check of this test shows.
    EXPECT_EQ(dialog->RecordCount(), 0u);

    // Closing only hides the window; the table stays.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(frame->Shell().RunCommand(cmd::kGammaHistory));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Rows(), 3);
}

TEST_F(GammaHistoryTest, DatesRecordsByTheReadOutAndMergesThemWithTheDepthLog)
{
    Open();
    ReadOutAtJuly2();
    // The count has to come before the records, which are measured against it: the fourth one
    // completes the read-out and raises the box.
    Count(4);
    Record(0, 20, 0x30, 0x10, 0x00, 0x00);  // 2024-06-30 10:00:00
    Record(1, 40, 0x01, 0x10, 0x00, 0x00);  // 2024-07-01 10:00:00
    Record(2, 60, 0x01, 0x10, 0x00, 0x5A);  // no date
    prompts->ExpectBox(platform::BoxResult::Ok);
    Record(3, 80, 0x01, 0x10, 0x00, 0x18);  // 2024-07-01 10:00:18
    ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().size() == 1; }));
    // The seconds 5A are not BCD. The record keeps its row and its place in the count, and just
    // its time is marked invalid.
    EXPECT_EQ(Cell(2, 7), QStringLiteral("Invalid DateTime"));
    EXPECT_EQ(Cell(0, 7), QString::fromUtf8("30日 10:00:00"));
    ASSERT_EQ(dialog->ProbeRecords().size(), 4u);
    // Day 30 is later than the read-out's 2 July, so the record is dated in the month before.
    EXPECT_EQ(platform::FormatDateTime(dialog->ProbeRecords()[0].time, "%Y-%m-%d"), "2024-06-30");

    // No depth log: nothing changes.
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CGmHisDlg::kReadDepthLogButton);
    EXPECT_EQ(prompts->Boxes().back().request.text, "文件未找到！");
    EXPECT_EQ(Rows(), 4);

    // The window is 20 s around a probe record. The first depth is 60 s before 10:00:00 and the
    // third 21 s after 10:00:18, so both stay unpaired. The second lies 10 s and 8 s from its two
    // candidates.
    AppendDepth(1000.0f, 9, 59, 0);    // before the first probe record less 20 s
    AppendDepth(1001.5f, 10, 0, 10);   // 10:00:00 and 10:00:18 both near: the later
    AppendDepth(1002.0f, 10, 0, 39);   // 21 s from 10:00:18
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CGmHisDlg::kReadDepthLogButton);
    EXPECT_EQ(prompts->Boxes().back().request.text, "读取成功！");
    ASSERT_EQ(Rows(), 7);
    // Probe rows are numbered from 1 and the depth rows added after them by their zero-based row,
    // so the 4 appears twice.
    EXPECT_EQ(Column(0), (std::vector<QString>{"1", "2", "3", "4", "4", "5", "6"}));
    EXPECT_EQ(Cell(4, 1), QStringLiteral("1000.00"));
    EXPECT_EQ(Cell(4, 6), QString::fromUtf8("钻进"));
    EXPECT_EQ(Cell(5, 7), QStringLiteral("2024-07-01 10:00:10"));

    Click(CGmHisDlg::kMergeButton);
    // The merge keeps just the paired depth and numbers its rows from 0. The row takes its time
    // from the probe record, 10:00:18, and not from the depth record at 10:00:10.
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("0"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("1001.50"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("30.0"));  // (80 - 20) / 2
    EXPECT_EQ(Cell(0, 7), QStringLiteral("2024-07-01 10:00:18"));
    EXPECT_EQ(Cell(0, 2), QString());
}

TEST_F(GammaHistoryTest, ADepthLogTooBigToListIsRefusedAndTheTableStaysAsItWas)
{
    Open();
    AppendDepth(1000.0f, 9, 59, 0);
    // One record is loaded first so that the refusal has a row and a stored record it could lose.
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CGmHisDlg::kReadDepthLogButton);
    ASSERT_EQ(Rows(), 1);

    // 1.6 GB of holes: 100 million records by its size.
    ASSERT_TRUE(testenv::MakeSparseFile(depth::kDepthLogPath, 8 + 16ull * 100'000'000));
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CGmHisDlg::kReadDepthLogButton);
    ASSERT_EQ(prompts->Boxes().size(), 2u);
    // The number of records is worked out from the size alone: (1600000008 - 8) / 16 = 100000000,
    // with 8 bytes of header and 16 to a record.
    EXPECT_EQ(prompts->Boxes()[1].request.text,
              "Save/depth.log过大（1600000008字节，100000000条记录），最多可加载1000000条记录。");
    EXPECT_EQ(prompts->Boxes()[1].request.icon, platform::BoxIcon::Warning);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(dialog->DepthRecords().size(), 1u);
}

TEST_F(GammaHistoryTest, TvdStepAndAHeaderOnlyDepthLog)
{
    Open();
    {
        // The inner scope closes the stream, so the header is on disk before the dialog reads it.
        // A log without records counts as read and gives no rows, unlike a missing log.
        std::ofstream header(depth::kDepthLogPath, std::ios::binary);
        header.write("\0\0\0\0\0\0\0\0", 8);
    }
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CGmHisDlg::kReadDepthLogButton);
    EXPECT_EQ(prompts->Boxes().back().request.text, "读取成功！");
    EXPECT_EQ(Rows(), 0);

    CEditListCtrl* table = dialog->Table();
    // The depths are not in order on purpose: each row is looked up by its own depth, whatever its
    // neighbours hold.
    for (const char* md : {"550", "500", "600", "700"}) {
        const int r = table->InsertItem(table->GetItemCount(), QString());
        table->SetItemText(r, 1, QString::fromLatin1(md));
    }
    // A depth of 700 lies beyond the stations used below, so this text shows whether such a row is
    // left untouched.
    table->SetItemText(3, 2, QStringLiteral("kept"));
    const auto station = [](float md, float tvd) {
        SurveyStation s;
        s.md = md;
        s.tvd = tvd;
        return s;
    };
    std::vector<SurveyStation>& stations = frame->Variables().surveyStations;
    // A single station spans no interval, so even the row at exactly 500 gets no value.
    stations = {station(500, 500)};
    dialog->ApplyTvd();
    EXPECT_EQ(Column(2), (std::vector<QString>{"", "", "", "kept"}));
    // Linear between two stations: 550 is halfway, so 500 + 0.5 * 99.5 = 549.75. Both end depths
    // belong to the interval.
    stations = {station(500, 500), station(600, 599.5f)};
    dialog->ApplyTvd();
    EXPECT_EQ(Column(2), (std::vector<QString>{"549.75", "500.00", "599.50", "kept"}));
    // Two stations at the same depth make an interval without length. The row at 500 takes the
    // first one's 480.
    stations = {station(500, 480), station(500, 490), station(600, 590)};
    dialog->ApplyTvd();
    EXPECT_EQ(Cell(1, 2), QStringLiteral("480.00"));

    // "计算垂深": the history's own trajectory dialog, then the step with what it keeps.
    bool shown = false;
    // The click below does not return while the modal dialog is open, so the step that looks at it
    // and closes it is queued beforehand.
    QTimer::singleShot(0, [&] {
        shown = dialog->TraceDialog().isVisible();
        dialog->TraceDialog().reject();
    });
    Click(CGmHisDlg::kComputeTvdButton);
    EXPECT_TRUE(shown);
}

TEST_F(GammaHistoryTest, ExportsAndImportsTheTableAsAWorkbook)
{
    Open();
    CEditListCtrl* table = dialog->Table();
    const char* rows[3][8] = {
        {"0", "", "", "40.0", "", "", "钻进", "2024-07-01 10:00:00"},
        {"1", "1001.50", "1000.20", "41.5", "", "", "", "2024-07-01 10:00:10"},
        {"2", "1002.00", "", "42.0", "", "", "钻进", "2024-07-01 10:00:20"},
    };
    for (const auto& row : rows) {
        const int r = table->InsertItem(table->GetItemCount(), QString::fromUtf8(row[0]));
        for (int c = 1; c < 8; ++c)
            table->SetItemText(r, c, QString::fromUtf8(row[c]));
    }
    const std::string path = (fs::current_path() / "history.xlsx").string();
    prompts->ExpectFile(path);
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CGmHisDlg::kExportButton);
    EXPECT_EQ(prompts->FileDialogs().back().request.filter, std::string(kExcelFileFilter));
    EXPECT_TRUE(prompts->FileDialogs().back().request.save);
    EXPECT_EQ(prompts->Boxes().back().request.text, "保存成功");
    EXPECT_EQ(prompts->Boxes().back().request.caption, "TarvelMWD");
    {
        CExcel excel;
        ASSERT_TRUE(excel.Open(path));
        // Three data rows and the header, which is row 0; row 1 below is therefore the first data
        // row.
        EXPECT_EQ(excel.GetRowCount("井深伽马数据"), 4);
        std::vector<std::string> values;
        ASSERT_TRUE(excel.ReadRow("井深伽马数据", values, 1));
        ASSERT_EQ(values.size(), 8u);
        EXPECT_EQ(values[1], "0");
        values.clear();
        ASSERT_TRUE(excel.ReadRow("井深伽马数据", values, 2));
        EXPECT_EQ(values[6], "");
        excel.Close();
    }

    // Emptied so that the rows checked after the import can come from the file alone.
    table->DeleteAllItems();
    prompts->ExpectFile(path);
    Click(CGmHisDlg::kImportButton);
    ASSERT_EQ(Rows(), 3);
    // The import numbers the rows from 1 again, although 0, 1 and 2 were exported.
    EXPECT_EQ(Column(0), (std::vector<QString>{"1", "2", "3"}));
    // Compared as a number, because 1000.20 need not come back with its trailing zero.
    EXPECT_EQ(Cell(1, 2).toDouble(), 1000.2);
    EXPECT_EQ(Cell(0, 7), QStringLiteral("2024-07-01 10:00:00"));

    // A file the workbook class cannot open: the table stays and the user is told that the import
    // failed, and why.
    const std::string junk = (fs::current_path() / "junk.xlsx").string();
    std::ofstream(junk) << "not a workbook";
    const fs::path huge = fs::current_path() / "huge.xlsx";
    // One byte past 256 MB, made as a sparse file so that it takes next to no disk space.
    ASSERT_TRUE(testenv::MakeSparseFile(huge, (256u << 20) + 1));
    const std::pair<std::string, std::string> refusals[] = {
        {junk, "junk.xlsx：不是Excel工作簿(.xlsx)"},
        {huge.string(), "huge.xlsx：文件过大（超过256 MB）"},
    };
    for (const auto& [file, reason] : refusals) {
        prompts->ExpectFile(file);
        prompts->ExpectBox(platform::BoxResult::Ok);
        Click(CGmHisDlg::kImportButton);
        EXPECT_EQ(prompts->Boxes().back().request.text, "所选文件未能导入.\n" + reason);
        EXPECT_EQ(prompts->Boxes().back().request.caption, "TarvelMWD");
        EXPECT_EQ(Rows(), 3);
    }

    // A good workbook without the history's sheet is refused as Tessaly's tables refuse it, and
    // the rows stay; one whose sheet has only its header empties the table without a box.
    const std::string other = (fs::current_path() / "other.xlsx").string();
    const std::string empty = (fs::current_path() / "empty.xlsx").string();
    // Both are valid workbooks: the first has a sheet of another name, the second the right sheet
    // with a header and no rows.
    for (const auto& [file, sheet] : {std::pair{other, std::string("别的")}, std::pair{empty, std::string("井深伽马数据")}}) {
        CExcel excel;
        ASSERT_TRUE(excel.Open(file));
        ASSERT_TRUE(excel.CreateTable(sheet, {"a Text"}));
        ASSERT_TRUE(excel.Close());
    }
    prompts->ExpectFile(other);
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CGmHisDlg::kImportButton);
    EXPECT_EQ(prompts->Boxes().back().request.text, "所选文件未能导入.\nother.xlsx：没有工作表“井深伽马数据”");
    EXPECT_EQ(prompts->Boxes().back().request.caption, "TarvelMWD");
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Column(0), (std::vector<QString>{"1", "2", "3"}));
    // A count taken before the import proves that no box appears, since the queue of expected
    // answers is empty here.
    const std::size_t boxes = prompts->Boxes().size();
    prompts->ExpectFile(empty);
    Click(CGmHisDlg::kImportButton);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(prompts->Boxes().size(), boxes);

    // An export that cannot be written leaves the old workbook as it was.
    for (int r = 0; r < 200; ++r) {
        const int row = table->InsertItem(table->GetItemCount(), QString::number(r));
        // Each text is different, so that the workbook outgrows the limit of 1024 bytes set below.
        table->SetItemText(row, 7, QStringLiteral("a long text to make the workbook grow %1").arg(r));
    }
    const std::string before = FileBytes(path);
    ASSERT_FALSE(before.empty());
    prompts->ExpectFile(path);
    prompts->ExpectBox(platform::BoxResult::Ok);
    {
        // The limit covers just the click. It has to be lifted before the files are read and
        // compared again.
        testenv::ScopedFileSizeLimit limit(1024);
        Click(CGmHisDlg::kExportButton);
    }
    EXPECT_EQ(prompts->Boxes().back().request.text, "数据写入失败\n" + path + "：文件未能写完整（磁盘已满或无法写入）");
    EXPECT_EQ(FileBytes(path), before);
}

TEST_F(GammaHistoryTest, PrintFillsThePrintPointsAndAsksTheFrameForAPreview)
{
    Open();
    RoutePrintRequests();
    AppendRows({{"0", "100.00", "99.00", "40.0"},
                {"1", "101.00", "100.00", "41.5"},
                {"2", "102.00", "", "42.0"},
                {"3", "103.00", "102.00", "43.0"}});

    // Cancel: nothing changes, nothing is posted.
    ProgramVariables& variables = frame->Variables();
    // A recognisable point, so that a cancelled print that cleared or refilled the list would be
    // noticed.
    variables.printPoints = {GammaPlotPoint{1, 2, 3, 4, 5, 6}};
    QTimer::singleShot(0, [&] {
        if (auto* settings = dialog->findChild<CPrintSetDlg*>())
            settings->reject();
    });
    Click(CGmHisDlg::kPrintButton);
    EXPECT_EQ(variables.printPoints.size(), 1u);
    EXPECT_TRUE(dialog->isVisible());

    QTimer::singleShot(0, [&] {
        auto* settings = dialog->findChild<CPrintSetDlg*>();
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->windowTitle(), QString::fromUtf8("打印设置"));
        // The vertical radio makes the print take its depths from column 2 and sets depthKind to
        // 1. Entry 1 of the range list means 150 and entry 1 of the scale list 200, as checked
        // below.
        settings->Radio(CPrintSetDlg::kVerticalRadio)->setChecked(true);
        settings->List(CPrintSetDlg::kRangeList)->setCurrentIndex(1);
        settings->List(CPrintSetDlg::kScaleList)->setCurrentIndex(1);
        settings->Edit(CPrintSetDlg::kWellEdit)->setText("W-1");
        settings->Edit(CPrintSetDlg::kCrewEdit)->setText("C-2");
        settings->Edit(CPrintSetDlg::kProbeEdit)->setText("P-3");
        QTest::mouseClick(settings->findChild<QPushButton*>("button1"), Qt::LeftButton);
    });
    Click(CGmHisDlg::kPrintButton);
    EXPECT_EQ(variables.PrintHeaderSettings.grFullScale, 150.0f);
    EXPECT_EQ(variables.PrintHeaderSettings.depthScale, 200.0f);
    EXPECT_EQ(variables.PrintHeaderSettings.depthKind, 1);
    EXPECT_EQ(variables.PrintHeaderSettings.xAxisKind, 0);
    EXPECT_EQ(variables.PrintHeaderSettings.wellNumber, "W-1");
    EXPECT_EQ(variables.PrintHeaderSettings.crewNumber, "C-2");
    EXPECT_EQ(variables.PrintHeaderSettings.probeNumber, "P-3");
    // The points end at the first row without a vertical depth: row 3 has 102.00 but comes after
    // the empty row 2 and is not plotted. Gamma goes in the first field, depth in the last, and -1
    // fills the fields between.
    EXPECT_EQ(variables.printPoints, (std::vector<GammaPlotPoint>{GammaPlotPoint{40.0f, -1, -1, -1, -1, 99.0f},
                                                                  GammaPlotPoint{41.5f, -1, -1, -1, -1, 100.0f}}));
    EXPECT_FALSE(dialog->isVisible());
    // The request is posted, not sent, so it arrives some time after the dialog has hidden itself.
    ASSERT_TRUE(WaitFor([&] { return !requests.empty(); }));
    EXPECT_EQ(requests, (std::vector<QWidget*>{dialog}));
}

TEST_F(GammaHistoryTest, PrintAndTvdNameATypedCellThatIsNoNumberAndChangeNothing)
{
    Open();
    RoutePrintRequests();
    AppendRows({{"0", "100.00", "99.00", "40.0"}, {"1", "101.00", "100.00", "41.5"}, {"2", "102.00", "101.00", ""}});
    ProgramVariables& variables = frame->Variables();
    const auto station = [](float md, float tvd) {
        SurveyStation s;
        s.md = md;
        s.tvd = tvd;
        return s;
    };
    // These stations make the vertical depth 0.95 times the measured one over the whole range of
    // the rows.
    variables.surveyStations = {station(0, 0), station(200, 190)};
    // A copy of every column, so that a refused command which changed any cell would be found.
    const auto rows = [&] {
        std::vector<std::vector<QString>> texts;
        for (int c = 0; c < depth::kGammaHistoryColumns; ++c)
            texts.push_back(Column(c));
        return texts;
    };
    // The print, by measured (radio 1201) or vertical depth (1202), as far as it gets.
    const auto print = [&](int radio) {
        // The radio is captured by value, so the queued step does not depend on the parameter of
        // the enclosing call.
        QTimer::singleShot(0, [&, radio] {
            auto* settings = dialog->findChild<CPrintSetDlg*>();
            ASSERT_NE(settings, nullptr);
            settings->Radio(radio)->setChecked(true);
            QTest::mouseClick(settings->findChild<QPushButton*>("button1"), Qt::LeftButton);
        });
        Click(CGmHisDlg::kPrintButton);
    };

    // Each column with the commands that read it.
    struct Case {
        int column;
        const char* heading;
        NumberRange range;
        std::vector<int> printRadios;
        bool tvd;
    };
    // Measured depth feeds the measured print and the TVD step. Vertical depth is the result of
    // that step, so a bad text there stops the vertical print alone. Gamma is needed by both
    // prints.
    const Case cases[] = {
        {1, "测深", kLengthRange, {CPrintSetDlg::kMeasuredRadio}, true},
        {2, "垂深", kLengthRange, {CPrintSetDlg::kVerticalRadio}, false},
        {3, "伽马(CPS)", kReadingRange, {CPrintSetDlg::kMeasuredRadio, CPrintSetDlg::kVerticalRadio}, false},
    };
    for (const Case& c : cases) {
        const QString kept = Cell(1, c.column);
        // Some of these would slip through a lenient parser: 1e39 overflows a float and 1e400 a
        // double, nan is read as a number by the standard conversions, and 12abc and 1-2 begin
        // with valid digits.
        for (const char* typed : {"abc", "1,5", "1e39", "1e400", "nan", "12abc", "1-2"}) {
            SCOPED_TRACE(std::string(c.heading) + " " + typed);
            dialog->Table()->SetItemText(1, c.column, QString::fromLatin1(typed));
            const auto before = rows();
            const std::string box = CellNotANumberText(1, c.heading, c.range);
            const auto expectBox = [&] {
                prompts->ExpectBox([box](const platform::MessageBoxRequest& r) {
                    EXPECT_EQ(r.text, box);
                    return platform::BoxResult::Ok;
                });
            };
            for (int radio : c.printRadios) {
                // Set again before each print, so that every refusal is checked against the same
                // untouched list.
                variables.printPoints = {GammaPlotPoint{1, 2, 3, 4, 5, 6}};
                expectBox();
                print(radio);
                EXPECT_EQ(variables.printPoints, (std::vector<GammaPlotPoint>{GammaPlotPoint{1, 2, 3, 4, 5, 6}}));
                EXPECT_TRUE(dialog->isVisible());
            }
            if (c.tvd) {
                bool shown = false;
                QTimer::singleShot(0, &dialog->TraceDialog(), [&] {
                    shown = dialog->TraceDialog().isVisible();
                    dialog->TraceDialog().reject();
                });
                expectBox();
                Click(CGmHisDlg::kComputeTvdButton);
                // The refusal comes before the trajectory dialog opens, so the queued step is
                // still pending. It has to run here, while the local it writes to exists, and it
                // then finds the dialog hidden.
                QCoreApplication::processEvents();
                EXPECT_FALSE(shown);
            }
            EXPECT_EQ(rows(), before);
        }
        // The good text goes back before the next column is tried, so that just one cell is wrong
        // at a time.
        dialog->Table()->SetItemText(1, c.column, kept);
    }
    // Lets a posted preview request arrive, since without this an empty list would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(requests.empty());

    // An empty gamma plots 0, as a row of the depth log alone; a row without a depth gets no TVD.
    dialog->Table()->SetItemText(1, 1, QString());
    QTimer::singleShot(0, [&] { dialog->TraceDialog().reject(); });
    Click(CGmHisDlg::kComputeTvdButton);
    // 100 gives 95.00 and 102 gives 96.90 by the factor 0.95. The row without a measured depth
    // keeps the 100.00 it had.
    EXPECT_EQ(Column(2), (std::vector<QString>{"95.00", "100.00", "96.90"}));
    // The depth is put back because the measured print needs one in each row to reach all three
    // points.
    dialog->Table()->SetItemText(1, 1, QStringLiteral("101.00"));
    print(CPrintSetDlg::kMeasuredRadio);
    EXPECT_EQ(variables.printPoints.size(), 3u);
    EXPECT_EQ(variables.printPoints.back().total, 0.0f);
    EXPECT_EQ(prompts->UnexpectedCount(), 0);
}

}  // namespace
