// The gamma table's two loads of a log at its cap, "加载原始数据" and "插值读取", and its save,
// "插值保存", through the table's menu in a child whose address space may grow by a set amount: at
// the cap each completes within a gibibyte, a load also when it replaces a table already at the
// cap; a load whose memory cannot be had says the file is too large, and the table, with its
// unsaved edit, stays as it was.

#include "address_space_limit.h"
#include "curves/interpolation/gamma_interpolation_log.h"
#include "curves/tables/gamma_table_logic.h"
#include "gamma_table_fixture.h"
#include "shared/whole_log_read.h"

#include <fcntl.h>
#include <unistd.h>

using platform::BoxResult;
using tessaly::CTessalyListView;
using testenv::GammaRecord;

namespace {

constexpr std::size_t kCap = curves::kMaxGammaLogRecords;
constexpr int kLastRow = static_cast<int>(kCap - 1);
constexpr char kRawLog[] = "Save/gmdepth.log";
constexpr char kCopyLog[] = "Save/gmdepth_cz.log";

// Exit codes of the children, one per check, so a failure names what went wrong.
enum Failure { kOk = 0, kNotLoaded = 10, kWrongRows, kWrongBox, kTableChanged, kUnexpectedBox };

class GammaTableAtCap : public testenv::GammaTableTest {
protected:
    GammaTableAtCap() : GammaTableTest("gamma-table-cap") {}

    // A log of kCap records, all zero (a hole) but record `index`, which is `record`.
    static ::testing::AssertionResult LogAtCap(const char* path, std::size_t index, const GammaDepthRecord& record)
    {
        ::testing::AssertionResult made = testenv::MakeSparseFile(path, 8 + uint64_t{GammaDepthRecord::kSize} * kCap);
        if (!made)
            return made;
        std::vector<uint8_t> bytes(GammaDepthRecord::kSize);
        record.Write(bytes.data());
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        const bool written =
            fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(8 + index * bytes.size())) ==
                           static_cast<ssize_t>(bytes.size());
        if (fd >= 0)
            ::close(fd);
        return written ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "cannot write " << path;
    }

    // A command of the menu whose last box should be `box` (empty: no box).
    int Run(int id, const std::string& box)
    {
        const std::size_t before = m_prompts->Boxes().size();
        if (!box.empty())
            m_prompts->ExpectBox(BoxResult::Ok);
        Menu(-1, -1, id);
        if (m_prompts->UnexpectedCount() != 0)
            return kUnexpectedBox;
        if (box.empty())
            return m_prompts->Boxes().size() == before ? kOk : kWrongBox;
        return m_prompts->Boxes().size() == before + 1 && m_prompts->Boxes().back().request.text == box ? kOk
                                                                                                         : kWrongBox;
    }

    std::vector<std::string> Row(int row) const
    {
        std::vector<std::string> texts;
        for (int column = 0; column < curves::kGammaColumnCount; ++column)
            texts.push_back(Cell(row, column));
        return texts;
    }
};

TEST_F(GammaTableAtCap, BothLoadsCompleteWithinOneGibibyteAlsoReplacingATableAtTheCap)
{
    ASSERT_TRUE(LogAtCap(kRawLog, kCap - 1, GammaRecord(700.0f, 40.0f)));
    // The copy log's first record lies deepest, so its load puts it last.
    ASSERT_TRUE(LogAtCap(kCopyLog, 0, GammaRecord(900.0f, 50.0f)));
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(1u << 30, [this] {
        for (int load = 0; load < 2; ++load) {
            if (const int failed = Run(CTessalyListView::kIdLoadRawData, {}))
                return failed;
            if (static_cast<std::size_t>(Table().RowCount()) != kCap || Cell(kLastRow, 1) != "700.00")
                return static_cast<int>(kNotLoaded);
        }
        for (int load = 0; load < 2; ++load) {
            if (const int failed = Run(CTessalyListView::kIdLoadInterpolation, CTessalyListView::kInterpolationLoadedText))
                return failed;
            if (static_cast<std::size_t>(Table().RowCount()) != kCap)
                return static_cast<int>(kNotLoaded);
            if (Cell(kLastRow, 0) != "0" || Cell(kLastRow, 1) != "900.00" || Cell(0, 0) != "1")
                return static_cast<int>(kWrongRows);
        }
        if (const int failed = Run(CTessalyListView::kIdLoadRawData, {}))
            return failed;
        return Cell(kLastRow, 1) == "700.00" ? static_cast<int>(kOk) : static_cast<int>(kWrongRows);
    });
    EXPECT_EQ(code, kOk);
}

// Into an empty table, "插值读取" at the cap holds the records, their order and one row each: no
// second copy of the rows for the sort that follows the load and finds them in order.
TEST_F(GammaTableAtCap, AnInterpolationLoadAtTheCapHoldsItsRowsOnce)
{
    ASSERT_TRUE(LogAtCap(kCopyLog, 0, GammaRecord(900.0f, 50.0f)));
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(512u << 20, [this] {
        if (const int failed = Run(CTessalyListView::kIdLoadInterpolation, CTessalyListView::kInterpolationLoadedText))
            return failed;
        return static_cast<std::size_t>(Table().RowCount()) == kCap && Cell(kLastRow, 1) == "900.00"
                   ? static_cast<int>(kOk)
                   : static_cast<int>(kWrongRows);
    });
    EXPECT_EQ(code, kOk);
}

// "插值保存" of a table at the cap writes its records a chunk at a time into the file that
// replaces the log: within the half gibibyte the load itself takes, with the unsaved edit, and
// again over a log at the cap, keeping the record the main program appended after the first save.
// Neither the table's records nor the old log are ever held whole.
TEST_F(GammaTableAtCap, ASaveAtTheCapCompletesWithinTheLoadsHalfGibibyte)
{
    ASSERT_TRUE(LogAtCap(kRawLog, kCap - 1, GammaRecord(700.0f, 40.0f)));
    std::vector<uint8_t> appended(GammaDepthRecord::kSize);
    GammaRecord(950.0f, 60.0f).Write(appended.data());
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(512u << 20, [this, &appended] {
        if (const int failed = Run(CTessalyListView::kIdLoadRawData, {}))
            return failed;
        if (static_cast<std::size_t>(Table().RowCount()) != kCap)
            return static_cast<int>(kNotLoaded);
        Table().Model().SetText(1, curves::kColTotal, QStringLiteral("77.0"));
        for (int save = 0; save < 2; ++save) {
            if (const int failed = Run(CTessalyListView::kIdSaveInterpolation, CTessalyListView::kInterpolationSavedText))
                return failed;
            if (save == 0 && !platform::RecordLog(kCopyLog, 8, GammaDepthRecord::kSize)
                                   .Append(appended, std::vector<uint8_t>(8, 0)))
                return static_cast<int>(kWrongRows);
        }
        return Cell(1, curves::kColTotal) == "77.0" ? static_cast<int>(kOk) : static_cast<int>(kTableChanged);
    });
    ASSERT_EQ(code, kOk);
    EXPECT_EQ(std::filesystem::file_size(kCopyLog), 8 + uint64_t{GammaDepthRecord::kSize} * (kCap + 1));
    const auto recordAt = [](std::size_t index) { return testenv::LogRecordAt<GammaDepthRecord>(kCopyLog, index); };
    EXPECT_EQ(recordAt(1).gamma, 77.0f);
    EXPECT_EQ(recordAt(kCap - 1).depth, 700.0f);
    EXPECT_EQ(recordAt(kCap).depth, 950.0f);
}

TEST_F(GammaTableAtCap, ALoadWhoseMemoryCannotBeHadSaysSoAndLeavesTheTable)
{
    // A small table with an edit not saved anywhere.
    LoadRecords({GammaRecord(100.0f, 50.0f), GammaRecord(101.0f, 60.0f), GammaRecord(102.0f, 70.0f)});
    Table().Model().SetText(1, curves::kColTotal, QStringLiteral("77.0"));
    ASSERT_TRUE(LogAtCap(kRawLog, 0, GammaRecord(700.0f, 40.0f)));
    ASSERT_TRUE(LogAtCap(kCopyLog, 0, GammaRecord(900.0f, 50.0f)));
    const struct {
        std::size_t headroom;
        bool tableAtCap;
        const char* what;
    } limits[] = {
        // Not even the records of one log at the cap.
        {128u << 20, false, "a small table, refused by the read"},
        // The records of a log at the cap (and the order of the copy log's rows, with its sort),
        // but not the table's rows for them: the table itself refuses the load.
        {352u << 20, false, "a small table, refused by the table's rows"},
        // One table at the cap, but not a second log beside it.
        {448u << 20, true, "a table at the cap"},
    };
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit.what);
        const int code = testenv::ExitCodeUnderAddressSpaceLimit(limit.headroom, [this, &limit] {
            if (limit.tableAtCap) {
                if (const int failed = Run(CTessalyListView::kIdLoadRawData, {}))
                    return failed;
                if (static_cast<std::size_t>(Table().RowCount()) != kCap)
                    return static_cast<int>(kNotLoaded);
                Table().Model().SetText(1, curves::kColTotal, QStringLiteral("77.0"));
            }
            const std::vector<std::string> first = Row(0);
            const std::vector<std::string> edited = Row(1);
            const int rows = Table().RowCount();
            for (const auto& [id, path] : {std::pair{CTessalyListView::kIdLoadRawData, kRawLog},
                                           std::pair{CTessalyListView::kIdLoadInterpolation, kCopyLog}}) {
                if (const int failed = Run(id, TooLargeToHoldText(path)))
                    return failed;
                if (Table().RowCount() != rows || Row(0) != first || Row(1) != edited || Cell(1, 3) != "77.0")
                    return static_cast<int>(kTableChanged);
            }
            return static_cast<int>(kOk);
        });
        EXPECT_EQ(code, kOk);
    }
}

// Every command of the menu runs within memory: "GM插值" of a table at the cap, whose texts cannot
// be had beside it, says so, and the table with its unsaved edit stays; the program goes on.
TEST_F(GammaTableAtCap, ACommandWhoseMemoryCannotBeHadSaysSoAndLeavesTheTable)
{
    ASSERT_TRUE(LogAtCap(kRawLog, kCap - 1, GammaRecord(700.0f, 40.0f)));
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(448u << 20, [this] {
        if (const int failed = Run(CTessalyListView::kIdLoadRawData, {}))
            return failed;
        if (static_cast<std::size_t>(Table().RowCount()) != kCap)
            return static_cast<int>(kNotLoaded);
        Table().Model().SetText(1, curves::kColTotal, QStringLiteral("77.0"));
        const std::vector<std::string> edited = Row(1);
        if (const int failed = Run(CTessalyListView::kIdGmInterpolate, CTessalyListView::kCommandNoMemoryText))
            return failed;
        if (static_cast<std::size_t>(Table().RowCount()) != kCap || Row(1) != edited || Cell(kLastRow, 1) != "700.00")
            return static_cast<int>(kTableChanged);
        // Still there: the save goes on beside the table.
        return Run(CTessalyListView::kIdSaveInterpolation, CTessalyListView::kInterpolationSavedText);
    });
    EXPECT_EQ(code, kOk);
}

}  // namespace
