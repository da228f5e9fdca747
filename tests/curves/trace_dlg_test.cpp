// The trajectory reader: the list of "Save/trace.trg" and the stations built from it, with a
// missing file, an empty one and damaged ones (which list their complete rows and keep the
// stations of the last good read).

#include "curves/frame/main_frame.h"
#include "curves/tables/tessaly_list_view.h"
#include "curves/tables/trace_dlg.h"
#include "platform/byte_io.h"
#include "platform/text.h"
#include "scripted_prompts.h"
#include "test_environment.h"

#include <QTableWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using platform::BoxResult;
using tessaly::CTraceDlg;

namespace {

// The cells follow the column order of the list: number, measured depth, inclination, azimuth,
// vertical depth, east, north, dogleg. Only the first, second and fifth vary; the others are fixed
// so that the station checks can name them.
TraceRow Row(int n, const std::u16string& md, const std::u16string& tvd)
{
    const std::u16string number = platform::Utf8ToUtf16(std::to_string(n));
    return {number, md, u"1.5", u"270", tvd, u"-3.25", u"4.5", u"0.8"};
}

class TraceDlg : public ::testing::Test {
protected:
    // The gamma table's reader in a fresh frame, whose stations hold one read earlier.
    TraceDlg() : m_cwd(testenv::FreshDir("trace"))
    {
        fs::create_directory("Save");
        m_frame = std::make_unique<tessaly::CMainFrame>();
        // A depth of 42 occurs in no file written here, so it marks the stations as untouched.
        SurveyStation earlier;
        earlier.md = 42.0f;
        Stations() = {earlier};
    }

    CTraceDlg& Dialog() const { return m_frame->GmTable()->TraceDialog(); }
    std::vector<SurveyStation>& Stations() const { return m_frame->Variables().surveyStations; }

    // The answers are queued before LoadTrace, because the box is asked for inside that call.
    void Load(int boxes = 0)
    {
        for (int i = 0; i < boxes; ++i)
            m_prompts->ExpectBox(BoxResult::Ok);
        Dialog().LoadTrace();
    }
    // The row must exist and its cell be filled: QTableWidget::item returns null otherwise.
    std::string Text(int row, int column) const
    {
        return Dialog().List()->item(row, column)->text().toStdString();
    }
    // The size is tested first, so an emptied vector gives false instead of reading past its end.
    bool KeptEarlierStations() const { return Stations().size() == 1 && Stations()[0].md == 42.0f; }

    // Members are built in this order and destroyed in reverse. The directory has to come first,
    // since the constructor then creates "Save" by a relative path, and the prompts outlive the
    // frame that may ask them.
    testenv::ScopedCurrentDir m_cwd;
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<tessaly::CMainFrame> m_frame;
};

}  // namespace

TEST_F(TraceDlg, MissingFileSaysSoAndKeepsTheStations)
{
    // The fixture creates the folder "Save" but no trace.trg in it.
    Load(1);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "未找到轨迹文件！");
    EXPECT_EQ(m_prompts->Boxes()[0].request.caption, "轨迹读取");
    EXPECT_EQ(m_prompts->Boxes()[0].request.icon, platform::BoxIcon::Warning);
    EXPECT_EQ(Dialog().List()->rowCount(), 0);
    EXPECT_TRUE(KeptEarlierStations());
}

TEST_F(TraceDlg, ListsTheRowsAndBuildsStationsInFileOrder)
{
    EXPECT_EQ(Dialog().windowTitle(), QString::fromUtf8("轨迹计算"));
    const char* headers[] = {"序号", "测深(米)", "井斜(°)", "方位(°)", "垂深(米)", "东坐标(米)", "北坐标(米)",
                             "狗腿度(°/30米)"};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(Dialog().List()->horizontalHeaderItem(c)->text().toStdString(), headers[c]);

    // The depths are out of order on purpose. The second row has an empty vertical depth and the
    // third one of 1e39, above the largest float of about 3.4e38; both rows must still become
    // stations.
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg", {Row(1, u"300", u"290.5"), Row(2, u"100", u""), Row(3, u"200", u"1e39")}));
    Load();
    ASSERT_EQ(Dialog().List()->rowCount(), 3);
    EXPECT_EQ(Text(0, 1), "300");
    EXPECT_EQ(Text(2, 7), "0.8");
    ASSERT_EQ(Stations().size(), 3u);
    // The expected values are exact in binary floating point, so plain equality is enough.
    const SurveyStation& s = Stations()[0];
    EXPECT_EQ(s.md, 300.0f);
    EXPECT_EQ(s.inclination, 1.5f);
    EXPECT_EQ(s.azimuth, 270.0f);
    EXPECT_EQ(s.tvd, 290.5f);
    EXPECT_EQ(s.east, -3.25f);
    EXPECT_EQ(s.north, 4.5f);
    // The table has no column for the time or the three differences, so they stay at their
    // defaults.
    EXPECT_EQ(s.time, platform::OleDateTime{});
    EXPECT_EQ(s.dEast, 0.0f);
    EXPECT_EQ(s.dNorth, 0.0f);
    EXPECT_EQ(s.dTvd, 0.0f);
    EXPECT_EQ(Stations()[1].md, 100.0f);  // not sorted
    EXPECT_EQ(Stations()[1].tvd, 0.0f);   // empty cell
    EXPECT_EQ(Stations()[2].tvd, 0.0f);   // beyond the float range

    // A row count of 0 empties both.
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg", {}));
    Load();
    EXPECT_EQ(Dialog().List()->rowCount(), 0);
    EXPECT_TRUE(Stations().empty());
}

TEST_F(TraceDlg, DamagedFilesListTheCompleteRowsAndKeepTheStations)
{
    // The layout, as the offset loop below walks it: a 4-byte row count, then for each cell a
    // 4-byte unit count and 2 bytes per unit.
    const auto good = *EncodeTraceTable({Row(1, u"100", u"99"), Row(2, u"200", u"190")});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int rows;
    };
    std::vector<uint8_t> hugeCount = good;
    // Only the row count is damaged. Both rows behind it are whole, so both are listed although
    // far more are announced.
    platform::StoreI32(hugeCount.data(), INT32_MAX);
    std::vector<uint8_t> longCell = good;
    // The first cell of row 2 claims 64 units.
    std::size_t offset = 4;
    // Steps over the eight cells of row 1, whose 23 units take 8 * 4 + 46 = 78 bytes, so the
    // offset ends at 82, the unit count of row 2's first cell.
    for (int cell = 0; cell < 8; ++cell)
        offset += 4 + 2 * static_cast<std::size_t>(platform::LoadI32(good.data() + offset));
    // 64 units would need 128 bytes, but only 76 follow this count.
    platform::StoreI32(longCell.data() + offset, 64);
    // Leaves 3 of the 6 bytes of the last cell "0.8", so row 2 is incomplete.
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    const Case cases[] = {
        {"row count 2^31-1", hugeCount, 2},
        {"cell count 64", longCell, 1},
        {"cut inside a cell", cut, 1},
    };
    for (const Case& c : cases) {
        testenv::WriteFileBytes("Save/trace.trg", c.bytes);
        // The boxes add up over the cases, so each case is checked against the number before its
        // own load.
        const std::size_t boxes = m_prompts->Boxes().size();
        Load(1);
        ASSERT_EQ(m_prompts->Boxes().size(), boxes + 1) << c.what;
        EXPECT_EQ(m_prompts->Boxes().back().request.text, "轨迹文件已损坏！") << c.what;
        EXPECT_EQ(m_prompts->Boxes().back().request.caption, "轨迹读取") << c.what;
        EXPECT_EQ(Dialog().List()->rowCount(), c.rows) << c.what;
        EXPECT_EQ(Text(0, 1), "100") << c.what;
        // No load in this test succeeds, so the stations are still those of the fixture.
        EXPECT_TRUE(KeptEarlierStations()) << c.what;
    }
}
