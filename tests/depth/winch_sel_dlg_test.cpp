// The calibration record picker in both modes: rows of the file, selection by click, deletes that
// cut the file and keep the depth dialog's index on the record it named, and "确定" / "退出".

#include "calibration_dlg_fixture.h"
#include "depth/calibration/hookload_dlg.h"
#include "depth/calibration/winch_dlg.h"
#include "screenshot.h"

#include <QPushButton>

namespace {

using namespace depthtest;

// Runs the same picker tests against the winch and the hookload file, with the parameter choosing
// the path, the index and the owning dialog. WriteThree() fills the file and keeps its bytes and
// record lengths, from which Record() cuts the pieces a delete should leave. The order in a test
// is WriteThree(), Open(), SetIndex(), Show(), since the index lives in the tracker of the opened
// depth dialog and the rows are read when the picker is initialised.
class WinchSelDlgTest : public CalibrationDlgTest, public ::testing::WithParamInterface<int> {
protected:
    bool Hookload() const { return GetParam() == CWinchSelDlg::kHookloadMode; }
    const char* Path() const { return Hookload() ? "Save/hookload.ini" : "Save/winch.ini"; }
    int32_t Index() const
    {
        const depth::DepthState& state = depthDlg->Tracker().State();
        return Hookload() ? state.hookloadIndex : state.winchIndex;
    }
    void SetIndex(int32_t index)
    {
        if (Hookload())
            depthDlg->Tracker().SetHookloadIndex(index);
        else
            depthDlg->Tracker().SetWinchIndex(index);
    }
    // Each calibration dialog has a picker of its own, so "确定" copies into the dialog the picker
    // was taken from.
    CWinchSelDlg& Picker() { return Hookload() ? depthDlg->HookLoad().Picker() : depthDlg->Winch().Picker(); }
    QTableWidget* List() { return Picker().List(); }
    // Three records of different lengths, the second saved 2018-07-12 14:03:05.
    void WriteThree()
    {
        // Name lengths grow from record to record, so a delete that assumed a fixed record size
        // would cut at the wrong byte.
        const char16_t* crews[] = {u"1", u"22", u"333"};
        const char16_t* wells[] = {u"W1", u"W22", u"W333"};
        for (int i = 0; i < 3; ++i) {
            // The second record has a fixed time because its text in the list is compared
            // literally.
            const platform::OleDateTime saved = i == 1 ? platform::MakeDateTime({2018, 7, 12, 14, 3, 5}) : TestClock(i);
            if (Hookload()) {
                // Record i gets i + 1 points, which makes the hookload records differ in length by
                // more than their names.
                depth::HookloadCalibration r{crews[i], wells[i], std::vector<depth::HookloadPoint>(i + 1, {1, 2}), saved};
                depth::HookloadCalibrationFile().Save(r);
                // Two bytes per name character and eight per point, between two blocks of 12: the
                // first record is 12 + 2 * 3 + 8 + 12 = 38 bytes, the next two 50 and 62.
                m_sizes.push_back(12 + 2 * (std::char_traits<char16_t>::length(crews[i]) +
                                            std::char_traits<char16_t>::length(wells[i])) +
                                  8 * static_cast<std::size_t>(i + 1) + 12);
            } else {
                depth::WinchCalibration r{crews[i], wells[i], depth::DrumModel(30 + i, 10, 30, 2000, 8), saved};
                depth::WinchCalibrationFile().Save(r);
                // Winch records differ by their names alone: 40 + 2 * 3 = 46 bytes, then 50 and
                // 54.
                m_sizes.push_back(40 + 2 * (std::char_traits<char16_t>::length(crews[i]) +
                                            std::char_traits<char16_t>::length(wells[i])));
            }
        }
        m_bytes = Read(Path());
    }
    // Cuts record i out of the bytes as first written, starting after the lengths of those before
    // it. In winch mode Record(2) starts at 46 + 50 = 96 and is 54 bytes long.
    Bytes Record(int i) const
    {
        std::size_t at = 0;
        for (int k = 0; k < i; ++k)
            at += m_sizes[static_cast<std::size_t>(k)];
        return Slice(m_bytes, at, m_sizes[static_cast<std::size_t>(i)]);
    }
    // Opens the picker without its modal loop, so clicks in the test return at once. The mode goes
    // first because OnInitDialog() fills the rows by it.
    void Show()
    {
        Picker().SetMode(GetParam());
        Picker().OnInitDialog();
        Picker().show();
    }

    // Lengths in file order. WriteThree() appends to it, so it may run once per test.
    std::vector<std::size_t> m_sizes;
    Bytes m_bytes;
};

TEST_P(WinchSelDlgTest, ListsTheRecordsAndDeletesTheSelectedOne)
{
    WriteThree();
    ASSERT_NE(Open(), nullptr);
    SetIndex(2);
    Show();
    EXPECT_EQ(Picker().windowTitle(), QStringLiteral("选择标定数据"));
    EXPECT_EQ(Column(List(), 0), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(Column(List(), 1), (QStringList{"1-W1", "22-W22", "333-W333"}));
    EXPECT_EQ(List()->item(1, 2)->text(), QStringLiteral("2018/07/12  14:03:05"));
    testenv::SaveScreenshot(Picker(), Hookload() ? "winch_sel_dlg_hookload" : "winch_sel_dlg_winch");

    // "确定" and "删除" without a row do nothing; a click below the rows clears the selection.
    Click(Picker().Button(CWinchSelDlg::kOk));
    EXPECT_TRUE(Picker().isVisible());
    ClickRow(List(), 1);
    EXPECT_EQ(Picker().SelectedRow(), 1);
    ClickRow(List(), -1);
    EXPECT_EQ(Picker().SelectedRow(), -1);
    // No row is selected at this point, so the file must stay byte for byte the same.
    Click(Picker().Button(CWinchSelDlg::kDelete));
    EXPECT_EQ(Read(Path()), m_bytes);

    ClickRow(List(), 1);
    Click(Picker().Button(CWinchSelDlg::kDelete));
    EXPECT_EQ(Column(List(), 0), (QStringList{"0", "1"}));
    EXPECT_EQ(Column(List(), 1), (QStringList{"1-W1", "333-W333"}));
    // Joins the outer two records untouched. Any rewriting of the survivors, such as a new time,
    // would show as a difference.
    Bytes expected = Record(0);
    const Bytes third = Record(2);
    expected.insert(expected.end(), third.begin(), third.end());
    EXPECT_EQ(Read(Path()), expected);
    // The index was 2; removing a record ahead of it moves it down by one.
    EXPECT_EQ(Index(), 1);  // still the third record

    // Again: the row that moved up, the record in use.
    ExpectBox("已删除正在使用的标定数据，请重新标定并应用！");
    // No click comes before this delete: the selection stays on row 1, which now holds the third
    // record, and the index is 1 as well.
    Click(Picker().Button(CWinchSelDlg::kDelete));
    EXPECT_EQ(Column(List(), 1), (QStringList{"1-W1"}));
    EXPECT_EQ(Read(Path()), Record(0));
    EXPECT_EQ(Index(), -1);
    Reading(10000, 0);
    // The two indexes sit side by side at the start of the file, winch at byte 0 and hookload at
    // 4; four FF bytes are -1.
    EXPECT_EQ(Slice(Read("Save/depth.ini"), Hookload() ? 4 : 0, 4), Hex("FF FF FF FF"));

    // "退出" closes with nothing copied.
    Click(Picker().Button(CWinchSelDlg::kExit));
    EXPECT_FALSE(Picker().isVisible());
    EXPECT_EQ(Picker().result(), QDialog::Rejected);
}

TEST_P(WinchSelDlgTest, DeletingTheLastRowShortensTheFileAndOkCopiesTheRecord)
{
    WriteThree();
    ASSERT_NE(Open(), nullptr);
    // The record in use lies before the one deleted, so the index must not move.
    SetIndex(0);
    Show();
    ClickRow(List(), 2);
    Click(Picker().Button(CWinchSelDlg::kDelete));
    // With the last record gone the file has to end after the second: 96 bytes for the winch, 88
    // for the hookload.
    EXPECT_EQ(Read(Path()), Slice(m_bytes, 0, m_sizes[0] + m_sizes[1]));
    EXPECT_EQ(Index(), 0);

    ClickRow(List(), 1);
    Click(Picker().Button(CWinchSelDlg::kOk));
    EXPECT_FALSE(Picker().isVisible());
    EXPECT_EQ(Picker().result(), QDialog::Accepted);
    if (Hookload()) {
        CHookLoadDlg& hook = depthDlg->HookLoad();
        EXPECT_EQ(hook.Edit(CHookLoadDlg::kCrew)->text(), QStringLiteral("22"));
        // The second record holds two points {1, 2}, so there are two rows and column 2 reads "2"
        // in both.
        EXPECT_EQ(Column(hook.Table(), 2), (QStringList{"2", "2"}));
    } else {
        CWinchDlg& winch = depthDlg->Winch();
        EXPECT_EQ(winch.Edit(CWinchDlg::kWell)->text(), QStringLiteral("W22"));
        // WriteThree() gave record i a D of 30 + i, so 31 identifies the second.
        EXPECT_EQ(winch.Edit(CWinchDlg::kD)->text(), QStringLiteral("31"));
    }
    EXPECT_EQ(Index(), 0);  // copying hands nothing over

    // Without the file: the box, an empty list.
    std::filesystem::remove(m_dir / Path());
    // The picker is opened again after listing two rows, so an empty list also shows that the old
    // rows were cleared.
    ExpectBox("文件未找到");
    Show();
    EXPECT_EQ(List()->rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothModes, WinchSelDlgTest,
                         ::testing::Values(CWinchSelDlg::kWinchMode, CWinchSelDlg::kHookloadMode),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The name becomes the suffix of each test. GoogleTest wants it
                             // unique and made of letters, digits or underscores.
                             return info.param == CWinchSelDlg::kHookloadMode ? "Hookload" : "Winch";
                         });

}  // namespace
