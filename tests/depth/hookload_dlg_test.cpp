// The hookload calibration dialog behind the depth dialog's "钩载标定": the fit of the table's
// rows handed to the depth dialog on "应用", the records of "Save/hookload.ini", the plot, and
// what an undefined fit or a damaged file leaves alone.

#include "calibration_dlg_fixture.h"
#include "depth/calibration/hookload_dlg.h"
#include "screenshot.h"
#include "shared/edit_list_ctrl.h"
#include "shared/typed_number.h"

#include <QPushButton>
#include <QTimer>

namespace {

using namespace depthtest;
using depth::HookloadCalibration;
using depth::HookloadPoint;

// The same bytes that the record file's own test expects for this record. Comparing the dialog's
// output with them shows that crew, well and rows pass from the controls to the file unchanged.
constexpr char kSevenA1[] =
    "01 00 00 00 37 00 02 00 00 00 41 00 31 00 02 00 00 00 00 00 00 00 00 00 7A 44 00 00 C8 42 00 80 3B 45 "
    "A5 5A BB C6 30 34 E6 40 00 00 00 00";

// Drives the dialog through its own buttons, edits and table, then checks the places a press can
// reach: the depth dialog's tracker state, "Save/depth.ini" and "Save/hookload.ini". A message box
// has to be announced with ExpectBox() before the action that raises it.
class HookloadDlgTest : public CalibrationDlgTest {
protected:
    // The dialog belongs to the depth dialog, so Open() has to succeed before this or a helper
    // built on it is used.
    CHookLoadDlg& Hook() { return depthDlg->HookLoad(); }
    void Press(int id) { Click(Hook().Button(id)); }
    QStringList Rows(int column) { return Column(Hook().Table(), column); }
    // Writes a record past the dialog, to prepare a file before Open(). The fixed time keeps the
    // bytes repeatable. A failed ASSERT here leaves only this helper, not the test that called it.
    void SaveRecord(const char16_t* crew, const char16_t* well, std::vector<HookloadPoint> points)
    {
        HookloadCalibration record;
        record.crew = crew;
        record.well = well;
        record.points = std::move(points);
        record.saved = platform::MakeDateTime({2018, 7, 12, 14, 3, 5});
        ASSERT_EQ(depth::HookloadCalibrationFile().Save(record).status, depth::NamedRecordFile::WriteStatus::Written);
    }
    // Has to run before Open(), so that the depth dialog starts with this index. The other
    // settings are written with their defaults.
    void WriteIndex(int32_t hookloadIndex)
    {
        depth::DepthSettings settings;
        settings.hookloadIndex = hookloadIndex;
        Write("Save/depth.ini", settings.Write());
    }
    // Opened without "Save/hookload.ini", named 7 / A1.
    void OpenEmpty()
    {
        ASSERT_NE(Open(), nullptr);
        ExpectBox("未找到配置文件");
        // Called directly and followed by show(), this fills the dialog without a modal loop, so
        // the test keeps control and can press buttons one after another.
        Hook().OnInitDialog();
        Hook().show();
        Type(Hook().Edit(CHookLoadDlg::kCrew), "7");
        Type(Hook().Edit(CHookLoadDlg::kWell), "A1");
    }
    // Building the QColor from the pixel value drops the alpha, so comparisons depend on red,
    // green and blue alone.
    static QColor Pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }
};

TEST_F(HookloadDlgTest, ApplyHandsTheFitAndTheIndexToTheDepthDialog)
{
    OpenEmpty();
    // Without a record file no record can be in use, which is what -1 stands for.
    EXPECT_EQ(depthDlg->Tracker().State().hookloadIndex, -1);
    Hook().AddPoint(0.0f, 1000.0f);
    Hook().AddPoint(100.0f, 3000.0f);
    EXPECT_EQ(Rows(0), (QStringList{"0", "1"}));
    Press(CHookLoadDlg::kApply);
    EXPECT_TRUE(Hook().isVisible());  // it stays open
    // Slope 0.05 and intercept -50, as exact float bytes: the tracker gets the fit itself and not
    // a value rounded for display.
    EXPECT_EQ(FloatBytes(depthDlg->Tracker().State().hookScale), Hex("CD CC 4C 3D"));
    EXPECT_EQ(FloatBytes(depthDlg->Tracker().State().hookOffset), Hex("00 00 48 C2"));
    // Applying also saved the record. It is the first in the new file, so its index 0 goes to the
    // tracker together with the fit.
    EXPECT_EQ(depthDlg->Tracker().State().hookloadIndex, 0);
    EXPECT_EQ(Read("Save/hookload.ini"), Hex(kSevenA1));
    // A raw reading of 2000 now passes through the new fit: 2000 * 0.05 - 50 = 50.
    Reading(10000, 2000);
    EXPECT_EQ(Shown(depth::control::kApparentHookload), QStringLiteral("50.00"));
    // From byte 4 on, the settings file holds the index, the scale and the offset, 4 bytes each. A
    // fit kept only in memory would be gone at the next start.
    EXPECT_EQ(Slice(Read("Save/depth.ini"), 4, 12), Hex("00 00 00 00 CD CC 4C 3D 00 00 48 C2"));

    // A third row moves the fit; the pair is replaced in place.
    Hook().OnClearList();
    // The middle load lies 5 above the line through the outer two. The slope stays 0.05 while the
    // offset moves from -50 to -48.33.
    for (auto [load, sample] : {std::pair{0.0f, 1000.0f}, {55.0f, 2000.0f}, {100.0f, 3000.0f}})
        Hook().AddPoint(load, sample);
    Press(CHookLoadDlg::kApply);
    EXPECT_EQ(depthDlg->Tracker().State().hookScale, 0.05f);
    EXPECT_EQ(FloatBytes(depthDlg->Tracker().State().hookOffset), Hex("55 55 41 C2"));
    // Crew 7 and well A1 are still in the edits, so the second apply finds the same pair and the
    // count stays at one.
    EXPECT_EQ(depth::HookloadCalibrationFile().List().records.size(), 1u);

    // Twenty rows are all fitted: the first sixteen share one sample.
    Hook().OnClearList();
    for (int i = 0; i < 20; ++i)
        Hook().AddPoint(i < 16 ? 0.0f : 100.0f, i < 16 ? 1000.0f : 3000.0f);
    Press(CHookLoadDlg::kApply);
    EXPECT_FLOAT_EQ(depthDlg->Tracker().State().hookOffset, -50.0f);
}

TEST_F(HookloadDlgTest, AnUndefinedFitIsRefusedAndChangesNothing)
{
    OpenEmpty();
    Hook().AddPoint(0.0f, 1000.0f);
    Hook().AddPoint(100.0f, 3000.0f);
    Press(CHookLoadDlg::kApply);
    Reading(10000, 2000);
    // Taken after the apply and the reading, so these hold what both left on disk. Whatever a
    // refused apply writes shows up as a difference.
    const Bytes settings = Read("Save/depth.ini");
    const Bytes records = Read("Save/hookload.ini");

    // No row, one row, and two rows with loads 0 and 10 that share the sample 1500. None of them
    // has the spread in samples that a slope needs.
    for (int rows : {0, 1, 2}) {
        Hook().OnClearList();
        for (int i = 0; i < rows; ++i)
            Hook().AddPoint(static_cast<float>(10 * i), 1500.0f);  // one sample
        ExpectBox("标定数据不足，无法拟合！");
        Press(CHookLoadDlg::kApply);
        // The dialog's own fit is emptied although the tracker keeps the old one. The two are
        // separate, and only a successful apply carries a fit across.
        EXPECT_FALSE(Hook().Fit().has_value()) << rows;
        EXPECT_EQ(depthDlg->Tracker().State().hookScale, 0.05f) << rows;
        EXPECT_EQ(depthDlg->Tracker().State().hookOffset, -50.0f) << rows;
        EXPECT_EQ(depthDlg->Tracker().State().hookloadIndex, 0) << rows;
        EXPECT_EQ(Read("Save/depth.ini"), settings) << rows;
        EXPECT_EQ(Read("Save/hookload.ini"), records) << rows;
        // The plot draws no line (and survives no rows at all).
        const QImage plot = Hook().RenderPlot();
        // Row 130 is halfway down the frame, which runs from y = 30 to 230, so a line from the
        // bottom edge to the top would have to cross it. The scan leaves out the frame's own
        // edges.
        for (int x = 31; x < 330; ++x)
            ASSERT_NE(Pixel(plot, x, 130), QColor(0, 0, 255)) << rows << " " << x;
    }
}

TEST_F(HookloadDlgTest, SaveWantsNamesAndRowsAndKeepsRecordsByName)
{
    OpenEmpty();
    // The table is empty from here on as well, so the boxes also show the order of the checks:
    // crew first, then well, then rows.
    Type(Hook().Edit(CHookLoadDlg::kCrew), "");
    ExpectBox("请输入队号");
    Press(CHookLoadDlg::kSave);
    Type(Hook().Edit(CHookLoadDlg::kCrew), "7");
    Type(Hook().Edit(CHookLoadDlg::kWell), "");
    ExpectBox("请输入井号");
    Press(CHookLoadDlg::kSave);
    Type(Hook().Edit(CHookLoadDlg::kWell), "A1");
    ExpectBox("数据不能为空");
    Press(CHookLoadDlg::kSave);
    // Three refused saves must not leave even an empty file behind.
    EXPECT_FALSE(Exists("Save/hookload.ini"));

    Hook().AddPoint(0.0f, 1000.0f);
    Press(CHookLoadDlg::kSave);
    Type(Hook().Edit(CHookLoadDlg::kWell), "A2");  // same crew, another well: appended
    Press(CHookLoadDlg::kSave);
    EXPECT_EQ(Hook().FindRecordIndex(), 1);
    // Well A2 exists with crew 7 only, so crew 8 makes a new pair and gets index 2.
    Type(Hook().Edit(CHookLoadDlg::kCrew), "8");
    Press(CHookLoadDlg::kSave);
    EXPECT_EQ(Hook().FindRecordIndex(), 2);
    EXPECT_EQ(depth::HookloadCalibrationFile().List().records.size(), 3u);
    // A typed load no float holds never reaches the file.
    Hook().Table()->SetItemText(0, 1, QStringLiteral("1e300"));
    ExpectBox(CellNotANumberText(0, "钩载(千牛)", kReadingRange));
    Press(CHookLoadDlg::kSave);
    EXPECT_EQ(depth::HookloadCalibrationFile().List().records.at(2).points.at(0).load, 0.0f);
}

// "应用" and "保存" take a point only when both its cells are whole numbers: otherwise the box
// names the row and the column, and neither the fit, the depth dialog nor a file changes.
TEST_F(HookloadDlgTest, APointThatIsNoNumberIsNamedAndNothingChanges)
{
    OpenEmpty();
    Hook().AddPoint(0.0f, 1000.0f);
    Hook().AddPoint(100.0f, 2000.0f);
    Hook().AddPoint(200.0f, 3000.0f);
    // A good apply first, so that the tracker and both files hold real values (slope 0.1, offset
    // -100) that a wrongly accepted cell could change.
    Press(CHookLoadDlg::kApply);
    Reading(10000, 2000);
    const Bytes settings = Read("Save/depth.ini");
    const Bytes records = Read("Save/hookload.ini");
    const float scale = depthDlg->Tracker().State().hookScale;
    const float offset = depthDlg->Tracker().State().hookOffset;
    struct Cell {
        int row;
        int column;
        const char* heading;
    };
    // One load cell and one sample cell, in different rows, so the box has to name the right row
    // as well as the right column.
    for (const Cell cell : {Cell{0, 1, "钩载(千牛)"}, Cell{2, 2, "采样值"}}) {
        // The cell's good text is put back after its round. Otherwise it would still be bad when
        // the next cell is tested, and the box would name the wrong one.
        const QString kept = Hook().Table()->GetItemText(cell.row, cell.column);
        // These fail in different ways: 1e39 fits a double but no float, 1e400 fits neither, "nan"
        // is not a finite number, and "12abc" only begins like one.
        for (const char* typed : {"abc", "1,5", "1e39", "1e400", "nan", "", "12abc"}) {
            SCOPED_TRACE(std::string(cell.heading) + " " + typed);
            Hook().Table()->SetItemText(cell.row, cell.column, QString::fromUtf8(typed));
            // Both buttons read the same table, so each bad text is tried on both, with its own
            // expected box for each press.
            for (int button : {CHookLoadDlg::kApply, CHookLoadDlg::kSave}) {
                ExpectBox(CellNotANumberText(cell.row, cell.heading, kReadingRange));
                Press(button);
            }
            EXPECT_EQ(depthDlg->Tracker().State().hookScale, scale);
            EXPECT_EQ(depthDlg->Tracker().State().hookOffset, offset);
            EXPECT_EQ(Read("Save/depth.ini"), settings);
            EXPECT_EQ(Read("Save/hookload.ini"), records);
        }
        Hook().Table()->SetItemText(cell.row, cell.column, kept);
    }
}

TEST_F(HookloadDlgTest, OpensOnTheRecordAtTheDepthDialogsIndex)
{
    SaveRecord(u"1", u"W1", {{1, 100}});
    SaveRecord(u"2", u"W2", {{2, 200}, {3, 300}});
    SaveRecord(u"3", u"W3", {{0, 1000}, {100, 3000}});
    WriteIndex(2);
    ASSERT_NE(Open(), nullptr);
    bool ran = false;
    // The click below opens the dialog modally and does not return until it closes. The checks are
    // queued first and run inside that loop.
    QTimer::singleShot(0, [&] {
        ran = true;
        EXPECT_TRUE(Hook().isModal());
        EXPECT_EQ(Hook().windowTitle(), QStringLiteral("钩载标定"));
        EXPECT_EQ(Hook().Edit(CHookLoadDlg::kCrew)->text(), QStringLiteral("3"));
        EXPECT_EQ(Hook().Edit(CHookLoadDlg::kWell)->text(), QStringLiteral("W3"));
        EXPECT_EQ(Rows(1), (QStringList{"0", "100"}));
        EXPECT_EQ(Rows(2), (QStringList{"1000", "3000"}));
        // Opening also fits the loaded rows, so the line is there before a button is pressed.
        ASSERT_TRUE(Hook().Fit().has_value());
        EXPECT_EQ(Hook().Fit()->slope, 0.05f);
        EXPECT_FALSE(Hook().Button(CHookLoadDlg::kSample)->isEnabled());
        testenv::SaveScreenshot(Hook(), "hookload_dlg");
        // Ends the modal loop; without it the click would never return.
        Hook().reject();
    });
    Click(depthDlg->Control(CDepthSysDlg::kHookloadCalibration));
    // Proves that the queued checks really ran. Had the dialog not opened modally, they would
    // still be waiting here.
    EXPECT_TRUE(ran);
    EXPECT_EQ(depthDlg->Tracker().State().hookloadIndex, 2);  // opening changes nothing

    // Without the file: the box, and the index becomes -1.
    std::filesystem::remove(m_dir / "Save/hookload.ini");
    ExpectBox("未找到配置文件");
    Hook().OnInitDialog();
    // The old index 2 would point into a file that is gone. The rows are emptied too, while the
    // typed names stay.
    EXPECT_EQ(depthDlg->Tracker().State().hookloadIndex, -1);
    EXPECT_EQ(Hook().Table()->GetItemCount(), 0);
    EXPECT_EQ(Hook().Edit(CHookLoadDlg::kWell)->text(), QStringLiteral("W3"));  // kept
}

TEST_F(HookloadDlgTest, TheSampleButtonFollowsStartAndStop)
{
    OpenEmpty();
    QPushButton* sample = Hook().Button(CHookLoadDlg::kSample);
    QPushButton* start = Hook().Button(CHookLoadDlg::kStartStop);
    EXPECT_FALSE(sample->isEnabled());
    EXPECT_EQ(start->text(), QStringLiteral("开始标定"));
    Press(CHookLoadDlg::kStartStop);
    EXPECT_TRUE(sample->isEnabled());
    EXPECT_EQ(start->text(), QStringLiteral("停止标定"));
    // Puts a raw value straight into the tracker's state, the place from which the sample button
    // takes it.
    EditState(depthDlg->Tracker(), [&](depth::DepthState& s) { s.hookloadRaw = 4321; });
    Press(CHookLoadDlg::kSample);
    EXPECT_EQ(Rows(2), (QStringList{"4321"}));
    // The sample is taken from the tracker, but the load is unknown to the program. It starts at 0
    // for the user to fill in.
    EXPECT_EQ(Rows(1), (QStringList{"0"}));
    Press(CHookLoadDlg::kStartStop);
    EXPECT_FALSE(sample->isEnabled());
    // Started again on purpose, so that the dialog is closed while sampling is on.
    Press(CHookLoadDlg::kStartStop);
    Hook().reject();  // closing stops it; the next showing starts stopped
    EXPECT_FALSE(Hook().Sampling());
    EXPECT_FALSE(sample->isEnabled());
}

TEST_F(HookloadDlgTest, ThePlotShowsFramePointsAndTheFittedLine)
{
    OpenEmpty();
    Hook().AddPoint(0.0f, 100.0f);
    Hook().AddPoint(100.0f, 300.0f);
    // Fits the table's rows for the plot alone, without the saving and handing over that an apply
    // does.
    Hook().FitLine();
    const QImage plot = Hook().RenderPlot();
    ASSERT_EQ(plot.size(), QSize(360, 260));
    EXPECT_EQ(Pixel(plot, 0, 0), QColor(235, 234, 231));
    EXPECT_EQ(Pixel(plot, 359, 259), QColor(235, 234, 231));
    EXPECT_EQ(Pixel(plot, 30, 100), QColor(Qt::black));  // the frame's left edge
    // Red dots of 6 × 6 around (130, 230) and (330, 30).
    for (auto [x, y] : {std::pair{130, 229}, {329, 30}})
        EXPECT_EQ(Pixel(plot, x, y).red(), 255) << x << "," << y;
    // The line from (130, 230) up to (330, 30): blue in between.
    auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 160 && c.green() < 160; };
    // The midpoint of the line: (130 + 330) / 2 = 230 and (230 + 30) / 2 = 130.
    EXPECT_TRUE(blue(Pixel(plot, 230, 130))) << Pixel(plot, 230, 130).name().toStdString();
    EXPECT_FALSE(blue(Pixel(plot, 100, 160)));  // nothing left of its start
    // A dotted grey grid line at y = 50.
    int grey = 0;
    int background = 0;
    // A solid line would leave no background and a missing one no grey, so both must occur often
    // among the 290 pixels. Exact counts would not hold, because the fitted line crosses this row
    // near x = 310.
    for (int x = 35; x < 325; ++x) {
        const QColor c = Pixel(plot, x, 50);
        grey += c == QColor(192, 192, 192);
        background += c == QColor(235, 234, 231);
    }
    EXPECT_GT(grey, 50);
    EXPECT_GT(background, 50);
    testenv::SaveScreenshot(*Hook().PlotArea(), "hookload_plot");

    // No rows: frame and grid only.
    Hook().OnClearList();
    Hook().FitLine();
    const QImage empty = Hook().RenderPlot();
    // A red dot has far more red than green, while black, grey and the background have nearly
    // equal parts. Steps of 2 in both directions cannot miss a square of 6 × 6.
    for (int y = 0; y < 260; y += 2)
        for (int x = 0; x < 360; x += 2)
            ASSERT_LT(Pixel(empty, x, y).red() - Pixel(empty, x, y).green(), 40) << x << "," << y;
}

TEST_F(HookloadDlgTest, LoadTakesThePickedRecordRoundedAndRefits)
{
    SaveRecord(u"1", u"W1", {{1, 100}});
    SaveRecord(u"2", u"W2", {{12.6f, 1000}, {250.4f, 3000}});
    ASSERT_NE(Open(), nullptr);
    Hook().OnInitDialog();  // index -1: the file is there, nothing loaded
    Hook().show();
    // The load button opens the picker modally, so the choice of its second row is queued before
    // the press.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(Hook().Picker().Mode(), CWinchSelDlg::kHookloadMode);
        ClickRow(Hook().Picker().List(), 1);
        Click(Hook().Picker().Button(CWinchSelDlg::kOk));
    });
    Press(CHookLoadDlg::kLoad);
    // 12.6 becomes 13 and 250.4 becomes 250 when the loads go into the table.
    EXPECT_EQ(Rows(1), (QStringList{"13", "250"}));
    EXPECT_EQ(Hook().Edit(CHookLoadDlg::kWell)->text(), QStringLiteral("W2"));
    ASSERT_TRUE(Hook().Fit().has_value());
    // (250 - 13) / (3000 - 1000) = 0.1185, while the stored loads would give 0.1189. The fit thus
    // agrees with what the user sees in the table.
    EXPECT_FLOAT_EQ(Hook().Fit()->slope, 237.0f / 2000.0f);  // from the shown texts
    EXPECT_EQ(depthDlg->Tracker().State().hookloadIndex, -1);  // loading hands nothing over
}

TEST_F(HookloadDlgTest, ADamagedFileOpensOnTheFirstRecordAndRefusesSaves)
{
    SaveRecord(u"1", u"W1", {{0, 1000}, {100, 3000}});
    SaveRecord(u"2", u"W2", {{1, 1}});
    SaveRecord(u"3", u"W3", {{2, 2}});
    Bytes bytes = Read("Save/hookload.ini");
    // The first record takes 46 bytes, and 14 bytes of counts and names come before the second
    // one's point count. A million points cannot fit in the bytes that are left.
    platform::StoreI32(bytes.data() + 46 + 14, 1'000'000);  // the second record's point count
    Write("Save/hookload.ini", bytes);
    WriteIndex(2);
    ASSERT_NE(Open(), nullptr);
    Hook().OnInitDialog();
    // The settings ask for index 2, but the walk cannot get past the damaged second record. It
    // ends on the last whole one, W1.
    EXPECT_EQ(Hook().Edit(CHookLoadDlg::kWell)->text(), QStringLiteral("W1"));
    EXPECT_EQ(Rows(2), (QStringList{"1000", "3000"}));
    Hook().show();
    ExpectBox("Save/hookload.ini 已损坏，未保存！");
    // The names and rows just loaded are valid, so the refusal comes from the state of the file
    // and not from the input checks.
    Press(CHookLoadDlg::kSave);
    EXPECT_EQ(Read("Save/hookload.ini"), bytes);

    // The mode is set before OnInitDialog(), which fills the list according to it. The list then
    // shows just the one record that can be read.
    Hook().Picker().SetMode(CWinchSelDlg::kHookloadMode);
    Hook().Picker().OnInitDialog();
    EXPECT_EQ(Column(Hook().Picker().List(), 1), (QStringList{"1-W1"}));
}

}  // namespace
