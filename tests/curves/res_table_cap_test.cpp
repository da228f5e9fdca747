// The resistivity table at its cap through its menu, in a child whose address space may grow by a
// gibibyte: "加载原始数据" of a log of kMaxResLogRecords records lists every row, with its curves
// when they fit, and "插值保存" of that table, with an unsaved edit, completes beside them.

#include "address_space_limit.h"
#include "curves/tables/res_depth_log.h"
#include "res_table_fixture.h"


#include <fstream>

using platform::BoxResult;
using tessaly::CResCurveListView;

namespace {

constexpr std::size_t kCap = curves::kMaxResLogRecords;
constexpr char kRawLog[] = "Save/resDepth.log";
constexpr char kCopyLog[] = "Save/resDepth_cz.log";

enum Failure { kOk = 0, kNotLoaded = 10, kWrongBox, kTableChanged };

class ResTableAtCap : public testenv::ResTableTest {
protected:
    ResTableAtCap() : ResTableTest("res-table-cap") {}

    // Record i of the log at the cap: every one listed (channel 0 above 0), MD 500 + i / 10.
    static ResDepthRecord Record(std::size_t i)
    {
        return testenv::ResRecord(500.0f + 0.1f * static_cast<float>(i), 0, 12.5f);
    }

    // "Save/resDepth.log" of kCap records, written through a small buffer.
    static ::testing::AssertionResult WriteLogAtCap()
    {
        std::ofstream out(kRawLog, std::ios::binary | std::ios::trunc);
        std::vector<uint8_t> chunk(8, 0);
        for (std::size_t i = 0; i < kCap; ++i) {
            const std::size_t at = chunk.size();
            chunk.resize(at + ResDepthRecord::kSize);
            Record(i).Write(chunk.data() + at);
            if (chunk.size() >= (1u << 20) || i + 1 == kCap) {
                out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
                chunk.clear();
            }
        }
        return out ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "cannot write " << kRawLog;
    }
};

TEST_F(ResTableAtCap, ATableAtTheCapSavesWithinOneGibibyte)
{
    ASSERT_TRUE(WriteLogAtCap());
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(1u << 30, [this] {
        // The load lists every row; its curves (another 256 bytes a row) may or may not fit
        // beside them, and when they do not the box says so and nothing is drawn.
        const std::size_t before = m_prompts->Boxes().size();
        m_prompts->ExpectBox(BoxResult::Ok);
        Menu(-1, -1, CResCurveListView::kIdLoadRawData);
        if (static_cast<std::size_t>(Table().RowCount()) != kCap)
            return static_cast<int>(kNotLoaded);
        const bool refused = m_prompts->Boxes().size() == before + 1;
        if (refused ? m_prompts->Boxes().back().request.text != CResCurveListView::kDrawTooLargeText ||
                          !Table().PlotRecords().empty()
                    : Table().PlotRecords().size() != kCap)
            return static_cast<int>(kWrongBox);
        // The answer queued for a refusal not shown answers the save's box.
        if (refused)
            m_prompts->ExpectBox(BoxResult::Ok);
        Table().Model().SetText(1, Ch(0), QStringLiteral("77.0"));
        Menu(-1, -1, CResCurveListView::kIdSaveInterpolation);
        if (m_prompts->UnexpectedCount() != 0 || m_prompts->Boxes().back().request.text != CResCurveListView::kSaveDone)
            return static_cast<int>(kWrongBox);
        return Cell(1, Ch(0)) == "77.0" && static_cast<std::size_t>(Table().RowCount()) == kCap
                   ? static_cast<int>(kOk)
                   : static_cast<int>(kTableChanged);
    });
    ASSERT_EQ(code, kOk);
    EXPECT_EQ(std::filesystem::file_size(kCopyLog), 8 + uint64_t{ResDepthRecord::kSize} * kCap);
    const auto recordAt = [](std::size_t index) { return testenv::LogRecordAt<ResDepthRecord>(kCopyLog, index); };
    EXPECT_EQ(recordAt(1).channels[0], 77.0f);
    EXPECT_EQ(recordAt(kCap - 1).depth, Record(kCap - 1).depth);
}

}  // namespace
