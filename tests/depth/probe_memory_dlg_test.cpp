// The directional probe's memory read-out against the simulated probe: the frame's command with
// its calibration read-out and wait box, the surveys listed in both data formats, the counts, the
// table file "Save/IncProbe.log" and the workbook export.

#include "core/devices/device_frame.h"
#include "core/frame/command_table.h"
#include "core/frame/job_session.h"
#include "depth/directional_probe/probe_memory_dlg.h"
#include "depth/directional_probe/log_set_dlg.h"
#include "modal_showing.h"
#include "file_size_limit.h"
#include "rig_dialog_test.h"
#include "platform/xlsx_reader.h"
#include "shared/excel.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using depthtest::Bytes;
using depthtest::Hex;
using testenv::WaitFor;
using Sample = sim::RigOptions::ProbeStoredSample;
namespace fs = std::filesystem;

// Binary mode keeps the bytes untranslated for exact comparison. A file that cannot be opened
// gives an empty string, not an error.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The index counts doubles, not bytes: index 6 starts at byte 48. The block has room for indexes 0
// to 127.
void PutDouble(std::array<uint8_t, 1024>& block, std::size_t index, double value)
{
    std::memcpy(&block[8 * index], &value, 8);  // little-endian like the probe
}

// The plain calibration of the survey tests (identity matrices, bounds of +-4500) as the probe
// of each data format keeps it in its block.
std::array<uint8_t, 1024> PlainBlock(int dataFormat)
{
    std::array<uint8_t, 1024> block{};
    // Here the default ProbeCalibration is the plain calibration, and the program's own writer
    // lays it out; the other format is put together by hand below.
    if (dataFormat != 0) {
        WriteProbeCalibration(ProbeCalibration{}, block.data());
        return block;
    }
    // Each polynomial has seven doubles and only the last is set, so it is a constant. The bounds
    // alternate: index 6 gets 4500, index 13 gets -4500, and the last M entry lands on 80 + 41 =
    // 121.
    for (std::size_t p = 0; p < 6; ++p) {
        const double bound = p % 2 == 0 ? 4500.0 : -4500.0;
        PutDouble(block, 7 * p + 6, bound);       // G polynomials
        PutDouble(block, 80 + 7 * p + 6, bound);  // M polynomials
    }
    PutDouble(block, 44, 1.0);  // H2
    // A step of 4 through nine row-wise elements hits the diagonal 0, 4, 8, which makes both
    // matrices the identity.
    for (std::size_t d = 0; d < 9; d += 4) {
        PutDouble(block, 62 + d, 1.0);  // g matrix
        PutDouble(block, 71 + d, 1.0);  // m matrix
    }
    return block;
}

// A tool at inclination 30 and azimuth 120; format 0 reads magnetometer x and z reversed.
Sample Tool(int dataFormat, bool pump, int minute)
{
    Sample s;
    // Three gravity values, then three magnetic ones. Each triple has a length of about 4500, the
    // calibration bound, and 3897 / 4500 = 0.866 is the cosine of 30 degrees. Only the signs of
    // the fourth and sixth values differ between the formats.
    s.raw = dataFormat != 0 ? std::array<int16_t, 6>{-1591, 1591, 3897, -3445, 689, 2812}
                            : std::array<int16_t, 6>{-1591, 1591, 3897, 3445, 689, -2812};
    // Tenths, so the table is expected to show 25.3 here and 24.8 for the voltage below.
    s.temperatureTenths = 253;
    s.time = {2024, 6, 29, 10, minute, 30};
    s.voltageTenths = 248;
    s.pump = pump;
    return s;
}

// Fixture for the memory dialog, which is looked up as a child of the frame. Surveys reach it in
// two ways: through the simulated probe after Connect() and a read-out, or as replies handed
// straight to the line by Survey() and Count(), which need neither link nor request. Expected
// boxes must be queued before the action that raises them.
class HistoryDataTest : public depthtest::RigDialogTest {
protected:
    // Each test calls this itself because the simulator's options have to be complete before the
    // start. The other helpers use the dialog pointer it sets.
    void Begin(sim::RigOptions options = {})
    {
        Start(std::move(options));
        dialog = frame->findChild<CHisDataDlg*>();
        ASSERT_NE(dialog, nullptr);
    }
    // The probe's connect reply: link bit 0, and the data format it announces.
    void Connect()
    {
        frame->Line().SendProbeCommand(probecmd::kConnect);
        ASSERT_TRUE(WaitFor([&] { return (frame->Line().LinkFlags() & RigLine::kProbeLinked) != 0; }));
    }
    // "历史数据管理" with the link: the wait box stays open until the program ends it.
    void OpenThroughCalibration()
    {
        // The handler plays a user who leaves the box alone: it keeps events running until the
        // program ends the box, for at most 10 seconds, and fails the test otherwise.
        prompts->ExpectBox([&](const platform::MessageBoxRequest&) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return prompts->InnermostBoxEnded(); }, 10000));
            return platform::BoxResult::Ok;
        });
        ASSERT_TRUE(frame->Shell().RunCommand(cmd::kHistoryData));
        ASSERT_TRUE(WaitFor([&] { return dialog->isVisible(); }));
    }
    // Buttons are found by object name, "button" plus the id, and get a real mouse click, so the
    // button's own signal path is tested too.
    void Click(int id)
    {
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A stored survey of format 1 handed to the line directly.
    void Survey(uint32_t index, bool pump = false)
    {
        // A survey payload is 29 bytes: the index in the first four, the pump state in the last.
        // The row shows the index plus one as its number.
        Bytes p(29, 0);
        platform::StoreU32(p.data(), index);
        p[4] = 250;
        p[28] = pump ? 1 : 0;
        Reply(DeviceKind::Probe, probereply::kStored, p);
    }
    // Uses the same reply code as Survey(); the length of 4 bytes is what makes it a record count.
    void Count(uint32_t count)
    {
        Bytes p(4);
        platform::StoreU32(p.data(), count);
        Reply(DeviceKind::Probe, probereply::kStored, p);
    }
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* item = dialog->Table()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    int Rows() const { return dialog->Table()->rowCount(); }
    // A running total, so tests compare it with a reading taken earlier instead of with zero.
    std::size_t Refused() const { return frame->Line().Router().Statistics().refused; }
    std::size_t Sent(uint8_t code) { return Frames(sim::Device::Probe, code).size(); }

    CHisDataDlg* dialog = nullptr;
};

// ---- The frame's command

TEST_F(HistoryDataTest, WithTheLinkTheCalibrationIsReadUnderAWaitBoxThenTheDialogOpens)
{
    sim::RigOptions options;
    options.probeDataFormat = 1;
    Begin(options);
    // The block has to be in the simulator before the command asks for it, since the last check
    // compares the job's calibration with this same block.
    rig->With([](sim::RigSim& s) { s.SetCalibrationBlock(PlainBlock(1)); });
    Connect();

    // The dialog shows after the box was ended, and the command has returned while it shows:
    // it runs no event loop of its own.
    bool boxEndedFirst = false;
    // Looks at the box at the very moment of the show event; checking afterwards could not tell
    // which came first. Returning false lets the event go on to the dialog.
    struct ShowWatch : QObject {
        std::function<void()> onShow;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                onShow();
            return false;
        }
    } watch;
    watch.onShow = [&] { boxEndedFirst = !prompts->Boxes().empty() && prompts->Boxes()[0].endedWith.has_value(); };
    dialog->installEventFilter(&watch);
    // A nested loop would keep the command from returning while the dialog shows. Hiding the
    // dialog is meant to end such a loop, after 20 seconds, well past the 10 allowed for the box.
    QTimer::singleShot(20000, dialog, [this] { dialog->hide(); });  // only when it ran a loop
    OpenThroughCalibration();
    // The dialog is shown again further down, and the filter has done its work; the watch object
    // lives only on this test's stack.
    dialog->removeEventFilter(&watch);

    ASSERT_EQ(Sent(probecmd::kReadCalibration), 1u);
    // The last byte is the XOR of the four before it: 01 ^ 46 ^ 31 ^ 00 = 76 (hex).
    EXPECT_EQ(Frames(sim::Device::Probe, probecmd::kReadCalibration)[0].bytes, Hex("FF FF FF FF FF FF 01 46 31 00 76"));
    ASSERT_EQ(prompts->Boxes().size(), 1u);
    const testenv::RecordedBox& wait = prompts->Boxes()[0];
    EXPECT_EQ(wait.request.text, "参数读取中，请稍候……");
    EXPECT_EQ(wait.request.caption, "稍候……");
    EXPECT_EQ(wait.request.buttons, platform::BoxButtons::Ok);
    EXPECT_TRUE(wait.endedWith.has_value());
    EXPECT_TRUE(boxEndedFirst);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("探管数据记录"));
    EXPECT_EQ(dialog->CountText()->text(), QString::fromUtf8("记录条数：未传输"));
    EXPECT_EQ(dialog->Table()->columnCount(), 20);
    EXPECT_EQ(dialog->Table()->horizontalHeaderItem(19)->text(), QStringLiteral("Mz"));
    // The job's calibration is turned back into bytes and compared over kSize bytes; the rest of
    // the 1024-byte block is not looked at.
    std::array<uint8_t, ProbeCalibration::kSize> calibration{};
    WriteProbeCalibration(frame->Job().Calibration(), calibration.data());
    EXPECT_TRUE(std::equal(calibration.begin(), calibration.end(), PlainBlock(1).begin()));

    // A box the user closed before the block was in does not keep the dialog from opening.
    dialog->reject();
    prompts->ExpectBox(platform::BoxResult::Ok);
    ASSERT_TRUE(frame->Shell().RunCommand(cmd::kHistoryData));
    // The scripted answer closed the box at once, so the program had nothing left to end. The
    // dialog still has to wait for the read-out, which is why its showing is awaited.
    EXPECT_FALSE(prompts->Boxes().back().endedWith.has_value());
    ASSERT_TRUE(WaitFor([&] { return dialog->isVisible(); }));
    // One request per showing: the calibration is read again, not reused from the first time.
    EXPECT_EQ(Sent(probecmd::kReadCalibration), 2u);
}

TEST_F(HistoryDataTest, AFailedCalibrationReadOutEndsTheBoxAndOpensNothing)
{
    sim::RigOptions options;
    // The simulator leaves out one piece of the block, so the read-out can never complete and has
    // to be given up.
    options.dropCalibrationChunk = 7;
    Begin(options);
    Connect();
    // Two boxes are scripted in the order they must come: the wait box, which the program ends,
    // then the failure message.
    prompts->ExpectBox([&](const platform::MessageBoxRequest&) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return prompts->InnermostBoxEnded(); }, 10000));
        return platform::BoxResult::Ok;
    });
    prompts->ExpectBox(platform::BoxResult::Ok);
    ASSERT_TRUE(frame->Shell().RunCommand(cmd::kHistoryData));
    ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().size() == 2; }));
    EXPECT_TRUE(prompts->Boxes()[0].endedWith.has_value());
    EXPECT_EQ(prompts->Boxes()[1].request.text, "参数读取失败");
    // Gives a dialog that would open late the time to do so; without the pause the next check
    // could pass too early.
    testenv::Pump(std::chrono::milliseconds(100));
    EXPECT_FALSE(dialog->isVisible());
    // The pieces that did arrive must not reach the job: its calibration is still the default one.
    EXPECT_EQ(frame->Job().Calibration(), ProbeCalibration{});
}

TEST_F(HistoryDataTest, WithoutTheLinkTheDialogOpensAtOnceAndSettingsAsksTheProbe)
{
    Begin();
    // No wait box and no waiting here: the dialog must be visible as soon as the command returns.
    ASSERT_TRUE(frame->Shell().RunCommand(cmd::kHistoryData));
    EXPECT_TRUE(dialog->isVisible());
    int opened = 0;
    // The counter takes the place of the real settings window, which would otherwise open modally
    // and hold up the click.
    dialog->SetStorageSettingsOpener([&] { ++opened; });
    Click(CHisDataDlg::kSettingsButton);
    // The request has to get through to the simulator before its frames are counted.
    Flush();
    // Without the link no calibration is requested, yet the settings button still sends its
    // storage request and calls the opener once.
    EXPECT_EQ(Sent(probecmd::kReadCalibration), 0u);
    ASSERT_EQ(Sent(probecmd::kReadStorage), 1u);
    EXPECT_EQ(Frames(sim::Device::Probe, probecmd::kReadStorage)[0].bytes, Hex("FF FF FF FF FF FF 01 46 04 00 43"));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(prompts->Boxes().empty());
}

TEST_F(HistoryDataTest, SettingsOpensTheStorageSettingsThatTheProbesAnswerFills)
{
    Begin();
    Connect();
    // Shown directly, not through the menu command, so no calibration read-out or wait box comes
    // into this test.
    dialog->ShowModal();
    auto* settings = frame->findChild<CLogSetDlg*>();
    ASSERT_NE(settings, nullptr);
    bool filled = false;
    // The click opens the settings modally, so the check of the fields has to run inside the
    // showing. The fields fill when the probe's answer arrives, hence the wait.
    EXPECT_TRUE(testenv::PlayModal<CLogSetDlg>(
        [&] { Click(CHisDataDlg::kSettingsButton); },
        [&](CLogSetDlg& d) {
            // The sim's own settings: delay 0, interval 10.
            filled = WaitFor([&] { return d.DelayEdit()->text() == "0" && d.IntervalEdit()->text() == "10"; });
        },
        settings));
    EXPECT_TRUE(filled);
    EXPECT_EQ(Sent(probecmd::kReadStorage), 1u);
}

// ---- The read-out

TEST_F(HistoryDataTest, ReadsOutAndComputesTheStoredSurveysOfFormatOne)
{
    sim::RigOptions options;
    // Two surveys that differ in pump state and minute, so that swapped rows would show up in the
    // time and pump columns.
    options.probeSamples = {Tool(1, true, 20), Tool(1, false, 30)};
    Begin(options);
    rig->With([](sim::RigSim& s) { s.SetCalibrationBlock(PlainBlock(1)); });
    Connect();
    OpenThroughCalibration();
    std::vector<int> progress;
    // Connected after the dialog has opened, so the list holds only the steps of the read-out: 50
    // after one of two surveys, 100 after both.
    QObject::connect(dialog->Progress(), &QProgressBar::valueChanged, [&](int v) { progress.push_back(v); });

    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CHisDataDlg::kReadProbeButton);
    // The first box was the calibration's wait box; the second one marks the end of the read-out,
    // so rows may be checked only after it.
    ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().size() == 2; }));
    EXPECT_EQ(Frames(sim::Device::Probe, probecmd::kReadRecordCount)[0].bytes, Hex("FF FF FF FF FF FF 01 46 03 00 44"));
    const platform::MessageBoxRequest& done = prompts->Boxes()[1].request;
    EXPECT_EQ(done.text, "读取完毕");
    EXPECT_EQ(done.caption, "读取探管数据");
    EXPECT_EQ(done.icon, platform::BoxIcon::Information);
    EXPECT_EQ(progress, (std::vector<int>{50, 100}));
    EXPECT_EQ(dialog->CountText()->text(), QString::fromUtf8("记录条数：2/2"));
    EXPECT_EQ(dialog->RecordCount(), 2u);
    ASSERT_EQ(Rows(), 2);

    // Patterns are anchored to the whole cell, so a missing decimal or extra blank fails. Column
    // 1, for instance, is the number padded to five characters.
    const struct {
        int column;
        const char* pattern;
    } kFormats[] = {{1, R"( {4}\d)"},        {3, R"(\d+\.\d\d)"},      {4, R"(\d+\.\d)"},   {5, R"(-?\d+\.\d)"},
                    {6, R"(\d+\.\d)"},       {7, R"(\d+\.\d)"},        {12, R"(\d\.\d{4})"}, {13, R"(\d\.\d{4})"},
                    {14, R"(-?\d\.\d{4})"}, {19, R"(-?\d\.\d{4})"}};
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        for (const auto& f : kFormats)
            EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(f.pattern)))
                            .match(Cell(r, f.column))
                            .hasMatch())
                << f.column << ": " << Cell(r, f.column).toStdString();
        EXPECT_GE(Cell(r, 3).toDouble(), 29.98);
        EXPECT_LE(Cell(r, 3).toDouble(), 30.02);
        EXPECT_NEAR(Cell(r, 4).toDouble(), 120.0, 0.02 + 0.05);  // shown with one decimal
        EXPECT_EQ(Cell(r, 8), QStringLiteral("25.3"));
        EXPECT_EQ(Cell(r, 9), QStringLiteral("24.8"));
        // Column 0 carries a check box and no text. Column 2, the measured depth, stays empty
        // because the probe's survey does not supply it.
        EXPECT_EQ(Cell(r, 0), QString());
        EXPECT_EQ(dialog->Table()->item(r, 0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(Cell(r, 2), QString());
    }
    EXPECT_EQ(Cell(0, 1), QStringLiteral("    1"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("    2"));
    EXPECT_EQ(Cell(0, 10), QStringLiteral("2024-06-29 10:20:30"));
    // "Open " has a trailing blank that brings it to the five characters of "Close".
    EXPECT_EQ(Cell(0, 11), QStringLiteral("Open "));
    EXPECT_EQ(Cell(1, 11), QStringLiteral("Close"));

    // A new showing starts empty; the count stays.
    dialog->reject();
    prompts->ExpectBox([&](const platform::MessageBoxRequest&) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return prompts->InnermostBoxEnded(); }, 10000));
        return platform::BoxResult::Ok;
    });
    ASSERT_TRUE(frame->Shell().RunCommand(cmd::kHistoryData));
    ASSERT_TRUE(WaitFor([&] { return dialog->isVisible(); }));
    EXPECT_EQ(Rows(), 0);
    // The bar and the count text go back to their initial state, although RecordCount() still
    // returns 2 from the earlier read-out.
    EXPECT_EQ(dialog->Progress()->value(), 0);
    EXPECT_EQ(dialog->CountText()->text(), QString::fromUtf8("记录条数：未传输"));
    EXPECT_EQ(dialog->RecordCount(), 2u);
}

TEST_F(HistoryDataTest, FormatZeroSurveysComeFromTheCalibrationBlock)
{
    sim::RigOptions options;
    options.probeDataFormat = 0;
    options.probeSamples = {Tool(0, false, 0)};
    Begin(options);
    rig->With([](sim::RigSim& s) { s.SetCalibrationBlock(PlainBlock(0)); });
    Connect();
    // The format must be settled before the block is read, because the two formats lay out both
    // the block and the magnetometer signs differently.
    ASSERT_EQ(frame->Job().DataFormat(), 0);
    OpenThroughCalibration();
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CHisDataDlg::kReadProbeButton);
    ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().size() == 2; }));
    ASSERT_EQ(Rows(), 1);
    // The same attitude as in format 1, reached from raw values with x and z reversed: a wrong
    // sign would move the azimuth away from 120.
    EXPECT_GE(Cell(0, 3).toDouble(), 29.98);
    EXPECT_LE(Cell(0, 3).toDouble(), 30.02);
    EXPECT_NEAR(Cell(0, 4).toDouble(), 120.0, 0.07);
    EXPECT_EQ(Cell(0, 8), QStringLiteral("25.3"));
    EXPECT_EQ(Cell(0, 9), QStringLiteral("24.8"));
    EXPECT_EQ(Cell(0, 10), QStringLiteral("2024-06-29 10:00:30"));
}

TEST_F(HistoryDataTest, CountsAndIndexesOfTheProbe)
{
    Begin();
    // While the window does not exist, surveys and counts are refused and counted.
    std::size_t refused = Refused();
    Count(3);
    Survey(0);
    // Both replies raise the counter, and the refused count of 3 must leave no trace in the
    // dialog.
    EXPECT_EQ(Refused(), refused + 2);
    EXPECT_EQ(dialog->RecordCount(), 0u);

    ASSERT_TRUE(frame->Shell().RunCommand(cmd::kHistoryData));
    // A survey while no count was announced: listed; the progress and the count text stay.
    Survey(4, true);
    ASSERT_EQ(Rows(), 1);
    // The number comes from the survey's index, 4 + 1, and not from its place, which is row 0.
    EXPECT_EQ(Cell(0, 1), QStringLiteral("    5"));
    EXPECT_EQ(dialog->Progress()->value(), 0);
    EXPECT_EQ(dialog->CountText()->text(), QString::fromUtf8("记录条数：未传输"));

    // An empty memory: the box after the dispatch, empty title.
    prompts->ExpectBox(platform::BoxResult::Ok);
    Count(0);
    // Nothing may open while the reply is still being handled, so directly after Count(0) there is
    // no box yet; it comes once events run.
    EXPECT_TRUE(prompts->Boxes().empty());
    ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().size() == 1; }));
    EXPECT_EQ(prompts->Boxes()[0].request.text, "探管中没有存储数据！");

    // An index beyond the rows goes to the end; one within them goes to its place. Past the
    // count the bar stays full and no completion box shows.
    Count(2);
    // The index has its top bit set and must be treated as unsigned: as a signed number it would
    // be negative. It is shown as 2147483653 + 1.
    Survey(0x80000005u);
    // Index 0 is inserted at the top and pushes the existing rows down, which gives the order 1,
    // 5, 2147483654.
    Survey(0);
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("    1"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("    5"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("2147483654"));
    // Index 6 is shown as 7 of 2: the text tells the true number while the bar stops at 100.
    Survey(6);
    EXPECT_EQ(dialog->Progress()->value(), 100);
    EXPECT_EQ(dialog->CountText()->text(), QString::fromUtf8("记录条数：7/2"));
    // The 10-byte gamma form is not a survey.
    refused = Refused();
    Reply(DeviceKind::Probe, probereply::kStored, Bytes(10, 0));
    Reply(DeviceKind::Probe, probereply::kStored, Bytes(20, 0));
    EXPECT_EQ(Refused(), refused + 2);
    // Lets a completion box that was posted late appear; the single box so far is the one about
    // the empty memory.
    testenv::Pump(std::chrono::milliseconds(50));
    EXPECT_EQ(prompts->Boxes().size(), 1u);
}

// ---- The table file and the export

TEST_F(HistoryDataTest, TheTableFileSavesAndLoadsEveryCell)
{
    Begin();
    ASSERT_TRUE(frame->Shell().RunCommand(cmd::kHistoryData));
    const fs::path file = depth::kProbeMemoryPath;

    // Nothing to save and nothing to load: the file is not touched.
    prompts->ExpectBox(platform::BoxResult::Ok);
    // One answer for each of the two clicks below, first the save with an empty table, then the
    // load without a file.
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CHisDataDlg::kSaveLogButton);
    Click(CHisDataDlg::kLoadLogButton);
    EXPECT_EQ(prompts->Boxes()[0].request.text, "表格中没有数据！");
    EXPECT_EQ(prompts->Boxes()[1].request.text, "文件未找到！");
    EXPECT_FALSE(fs::exists(file));

    Count(2);
    prompts->ExpectBox(platform::BoxResult::Ok);  // the completion box
    Survey(0, true);
    Survey(1);
    ASSERT_TRUE(WaitFor([&] { return prompts->Boxes().size() == 3; }));
    // Taken before saving, as the reference for the file's size and for the rows loaded later.
    std::vector<depth::ProbeMemoryRow> shown = {dialog->RowTexts(0), dialog->RowTexts(1)};
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CHisDataDlg::kSaveLogButton);
    EXPECT_EQ(prompts->Boxes().back().request.text, "保存成功！");
    // The file starts with a 4-byte row count; each cell is a 4-byte length and then 2 bytes per
    // UTF-16 unit. An empty cell therefore still takes 4 bytes.
    std::size_t size = 4;
    for (const auto& row : shown)
        for (const std::string& cell : row)
            size += 4 + 2 * QString::fromStdString(cell).size();
    EXPECT_EQ(fs::file_size(file), size);
    const std::string saved = FileBytes(file.string());

    // Emptied first, so the rows compared below can only have come from the file.
    dialog->Table()->setRowCount(0);
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CHisDataDlg::kLoadLogButton);
    EXPECT_EQ(prompts->Boxes().back().request.text, "读取成功！");
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(dialog->RowTexts(0), shown[0]);
    EXPECT_EQ(dialog->RowTexts(1), shown[1]);
    EXPECT_EQ(dialog->CountText()->text(), QString::fromUtf8("记录条数：2/2"));
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CHisDataDlg::kSaveLogButton);
    // Saving what was loaded gives the same bytes, so padding and empty cells survive the round
    // trip.
    EXPECT_EQ(FileBytes(file.string()), saved);

    // The one-row file of another writer comes back byte for byte.
    std::string one("\x01\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x20\x00\x20\x00\x20\x00\x20\x00\x31\x00", 22);
    // The 22 bytes are the row count, an empty cell and a cell of five characters (4 + 4 + 4 +
    // 10). The other 18 cells are empty, 4 zero bytes each: 22 + 72 = 94.
    one.resize(94, '\0');
    std::ofstream(file, std::ios::binary) << one;
    prompts->ExpectBox(platform::BoxResult::Ok);
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CHisDataDlg::kLoadLogButton);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("    1"));
    Click(CHisDataDlg::kSaveLogButton);
    EXPECT_EQ(FileBytes(file.string()), one);

    // Five rows announced, the file ends inside the third: two rows and one box.
    std::string five = FileBytes(file.string());
    // Changes the low byte of the row count. With 90 bytes per row the file ends up with 4 + 90 +
    // 90 + 45 bytes, half a row short of a third.
    five[0] = 5;
    const std::string row = five.substr(4);
    five += row + row.substr(0, row.size() / 2);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << five;
    const std::size_t boxes = prompts->Boxes().size();
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CHisDataDlg::kLoadLogButton);
    // Unlike the files further down, this one has complete rows to offer, so they replace the
    // table and the error box comes on top.
    EXPECT_EQ(Rows(), 2);
    ASSERT_EQ(prompts->Boxes().size(), boxes + 1);
    EXPECT_EQ(prompts->Boxes().back().request.icon, platform::BoxIcon::Error);

    // A file from which no row can be read (empty, a count of -1, the first row cut) leaves the
    // table as it was: the two rows stay, and the box says why.
    const std::vector<depth::ProbeMemoryRow> kept = {dialog->RowTexts(0), dialog->RowTexts(1)};
    for (const std::string& unreadable :
         {std::string(), std::string("\xFF\xFF\xFF\xFF", 4), five.substr(0, 4 + row.size() / 2)}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << unreadable;
        prompts->ExpectBox(platform::BoxResult::Ok);
        Click(CHisDataDlg::kLoadLogButton);
        ASSERT_EQ(Rows(), 2);
        EXPECT_EQ(dialog->RowTexts(0), kept[0]);
        EXPECT_EQ(dialog->RowTexts(1), kept[1]);
        const std::string& text = prompts->Boxes().back().request.text;
        // rfind() with position 0 matches only at the start: the message has to begin with the
        // file's path.
        EXPECT_EQ(text.rfind("Save/IncProbe.log: ", 0), 0u) << text;
        EXPECT_NE(text.find(CHisDataDlg::kTableKeptText), std::string::npos) << text;
    }

    // Without the folder the file cannot be made: the file error, not "保存成功！".
    fs::remove_all("Save");
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CHisDataDlg::kSaveLogButton);
    EXPECT_EQ(prompts->Boxes().back().request.icon, platform::BoxIcon::Error);
    // The message must name the file, so the user learns which one could not be written.
    EXPECT_NE(prompts->Boxes().back().request.text.find("IncProbe.log"), std::string::npos);
}

TEST_F(HistoryDataTest, ExportsTheTableToAWorkbookAndKeepsTheOldOneWhenWritesFail)
{
    Begin();
    ASSERT_TRUE(frame->Shell().RunCommand(cmd::kHistoryData));
    // More than the 200 surveys this test sends, so the read-out never completes and no completion
    // box gets between the scripted ones.
    Count(300);
    Survey(0, true);
    Survey(1);
    const std::string path = (fs::current_path() / "memory.xlsx").string();
    // The order follows the export: first the file dialog, then the box that reports the result.
    prompts->ExpectFile(path);
    prompts->ExpectBox(platform::BoxResult::Ok);
    Click(CHisDataDlg::kExportButton);
    EXPECT_EQ(prompts->FileDialogs().back().request.filter, std::string(kExcelFileFilter));
    EXPECT_EQ(prompts->FileDialogs().back().request.defaultExtension, std::string(kExcelDefaultExtension));
    EXPECT_TRUE(prompts->FileDialogs().back().request.save);
    EXPECT_EQ(prompts->Boxes().back().request.text, "导出完毕");
    EXPECT_EQ(prompts->Boxes().back().request.caption, "导出EXCEL");
    {
        // The block ends the reader's life before the workbook is opened again and later exported
        // over.
        CExcel excel;
        ASSERT_TRUE(excel.Open(path));
        // A heading row and two surveys. The 19 columns are the table's 20 without the check box,
        // so workbook column n is table column n + 1.
        EXPECT_EQ(excel.GetRowCount("历史数据"), 3);
        EXPECT_EQ(excel.GetColumnCount("历史数据"), 19);
        for (int r = 1; r <= 2; ++r) {
            std::vector<std::string> values;
            ASSERT_TRUE(excel.ReadRow("历史数据", values, r));
            ASSERT_EQ(values.size(), 19u);
            // The measured depth, empty in the table, is exported as 0.
            EXPECT_EQ(values[1], "0");
            EXPECT_EQ(values[10], r == 1 ? "Open " : "Close");
            EXPECT_EQ(values[2], dialog->RowTexts(r - 1)[3]);
        }
        excel.Discard();
    }
    const std::optional<platform::XlsxWorkbook> book = platform::ReadXlsxFile(path);
    ASSERT_TRUE(book && book->sheets.size() == 1 && !book->sheets[0].rows.empty());
    std::vector<std::string> header;
    for (const platform::XlsxCell& cell : book->sheets[0].rows[0].cells)
        header.push_back(platform::XlsxCellText(*book, cell));
    EXPECT_EQ(header, (std::vector<std::string>{"序号", "测深", "井斜", "方位", "地磁倾角", "重力工具面", "磁性工具面",
                                                "温度", "电压", "时间", "泵状态", "GT", "MT", "Gx", "Gy", "Gz", "Mx",
                                                "My", "Mz"}));

    // More rows than the file-size limit lets through: the old workbook stays byte for byte.
    for (uint32_t i = 2; i < 200; ++i)
        Survey(i);
    // Read before the second export, since its size sets the limit and its content is the expected
    // result.
    const std::string before = FileBytes(path);
    prompts->ExpectFile(path);
    prompts->ExpectBox(platform::BoxResult::Ok);
    {
        // The old size is the limit: two hundred surveys need more room than two, so the new
        // workbook cannot be written in full. The scope lifts the limit right after the click.
        testenv::ScopedFileSizeLimit limit(before.size());
        Click(CHisDataDlg::kExportButton);
    }
    EXPECT_EQ(prompts->Boxes().back().request.text, "数据写入失败\n" + path + "：文件未能写完整（磁盘已满或无法写入）");
    EXPECT_EQ(prompts->Boxes().back().request.caption, "导出EXCEL");
    // Equal bytes show that the failed export neither truncated nor replaced the workbook that was
    // already there.
    EXPECT_EQ(FileBytes(path), before);
}

}  // namespace
