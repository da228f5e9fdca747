/*
 * Drives the gamma depth logs, a main log and its copy, through real files and compares the
 * results mostly as whole byte sequences. Offered records pass the keep rules and are appended to
 * both logs; deleting rows rewrites the main log alone, and editing a cell changes the main record
 * and the copy record that matches it. The caller owns the channel flags and hands the same set to
 * successive offers, since they tell which channels are already logged at the current depth. The
 * log paths are relative, so the fixture makes a new folder with a Save folder current first. Cell
 * texts, curve points and typed numbers are checked without files.
 */
#include "displays/gamma_log.h"

#include "displays/res_log.h"
#include "platform/byte_io.h"
#include "address_space_limit.h"
#include "depth_log_bytes.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace displays;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The order must match the pointer array in Gamma, which is indexed by these values. It also
// matches the order of the channel flags for total and up, which the tests read as flags[0] and
// flags[1].
enum Slot { Total = 0, Up, Down, Left, Right };

// Builds a record with one measured slot; the others keep their unfilled -1. The second goes into
// the time and tells apart records that are otherwise equal, so it has to stay within 0 to 59.
GammaDepthRecord Gamma(Slot slot, float value, float depth, DrillState state = DrillStateDrilling, int second = 0)
{
    GammaDepthRecord r;
    float* slots[] = {&r.gamma, &r.upGamma, &r.downGamma, &r.leftGamma, &r.rightGamma};
    *slots[slot] = value;
    r.depth = depth;
    r.drillState = state;
    r.time = platform::MakeDateTime({2024, 5, 6, 7, 8, second});
    return r;
}

using testenv::HeaderBytes;
using testenv::RecordBytes;

// A log is an 8-byte header followed by records of 48 bytes without gaps, so an expected file can
// be built in memory and compared as a whole.
Bytes LogBytes(const Bytes& header, const std::vector<GammaDepthRecord>& records)
{
    return testenv::DepthLogBytes(header, records);
}

GammaDepthRecord RecordAt(const Bytes& log, std::size_t i)
{
    return testenv::RecordAt<GammaDepthRecord>(log, i);
}

// A working folder with an empty Save/, made current for the test.
class GammaLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the folder name, so tests do not share files.
        m_dir = testenv::FreshDir(std::string("gamma-") + info->name());
        // The logs do not create this folder themselves; without it each offer would fail.
        fs::create_directory(m_dir / "Save");
        // Held as a member so that the folder stays current through the test body and not just
        // during this function.
        m_cwd = std::make_unique<testenv::ScopedCurrentDir>(m_dir);
    }
    // Reads the file anew on each call, so a value taken earlier serves as a snapshot to compare
    // with.
    Bytes Main() const { return testenv::ReadFileBytes(m_dir / kGammaLogPath); }
    Bytes Copy() const { return testenv::ReadFileBytes(m_dir / kGammaCopyLogPath); }
    void WriteMain(const Bytes& b) const { testenv::WriteFileBytes(m_dir / kGammaLogPath, b); }
    void WriteCopy(const Bytes& b) const { testenv::WriteFileBytes(m_dir / kGammaCopyLogPath, b); }

    fs::path m_dir;
    std::unique_ptr<testenv::ScopedCurrentDir> m_cwd;
};

struct Offered {
    Slot slot;
    int code;
    float depth;
    DrillState state;
    // Whether the record is expected to be written.
    bool kept;
};

struct KeepCase {
    const char* name;
    std::vector<Offered> offers;
};

TEST_F(GammaLogTest, KeepRulesByDepthChannelAndState)
{
    // The distance is taken from the last written record. In the third case that is 200.002, so
    // 200.006 is only 0.004 away and its channel is already logged, while 200.008 is 0.006 away
    // and starts a new depth. Codes 51 and 209 count as one channel, as both fill the up slot.
    // Remeasuring is kept like drilling.
    const std::vector<KeepCase> cases = {
        {"depth moves on by more than 0.005 m",
         {{Total, 50, 100.000f, DrillStateDrilling, true},
          {Total, 50, 100.004f, DrillStateDrilling, false},
          {Total, 50, 100.006f, DrillStateDrilling, true}}},
        {"one row per channel at one depth",
         {{Total, 50, 100.000f, DrillStateDrilling, true},
          {Up, 51, 100.002f, DrillStateDrilling, true},
          {Up, 51, 100.003f, DrillStateDrilling, false},
          {Up, 209, 100.003f, DrillStateRemeasure, false}}},
        {"all five channels logged",
         {{Total, 50, 200.0f, DrillStateDrilling, true},
          {Up, 209, 200.001f, DrillStateDrilling, true},
          {Down, 211, 200.001f, DrillStateDrilling, true},
          {Left, 212, 200.002f, DrillStateRemeasure, true},
          {Right, 210, 200.002f, DrillStateDrilling, true},
          {Total, 55, 200.004f, DrillStateDrilling, false},   // a code outside the table too
          {Right, 54, 200.006f, DrillStateDrilling, false},   // within 0.005 of the last, 200.002
          {Total, 50, 200.008f, DrillStateDrilling, true}}},
        {"not drilling only creates the logs",
         {{Total, 50, 300.0f, DrillStateNone, false},
          {Total, 50, 300.0f, DrillStateInSlips, false},
          {Total, 50, 300.0f, DrillStateDrilling, true},
          {Up, 51, 300.0f, DrillStateInSlips, false},
          {Up, 51, 300.0f, DrillStateRemeasure, true}}},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both logs go, so each case also creates its own headers and starts without a last depth.
        fs::remove(m_dir / kGammaLogPath);
        fs::remove(m_dir / kGammaCopyLogPath);
        GammaLogs logs;
        GammaChannelFlags flags{};
        std::vector<GammaDepthRecord> kept;
        for (std::size_t i = 0; i < c.offers.size(); ++i) {
            const Offered& o = c.offers[i];
            // The index goes into the value and the time, which makes each offer unique. The byte
            // comparison at the end then shows which offers were kept and not just how many.
            const GammaDepthRecord r = Gamma(o.slot, 40.0f + static_cast<float>(i), o.depth, o.state, static_cast<int>(i));
            const auto result = logs.Offer(r, o.code, flags);
            EXPECT_FALSE(result.failed) << result.error;
            EXPECT_EQ(result.written, o.kept) << "offer " << i;
            if (result.written)
                kept.push_back(r);
        }
        // The header takes the depth of the first offer even when that offer was dropped, as in
        // the last case.
        EXPECT_EQ(Main(), LogBytes(HeaderBytes(0, c.offers[0].depth), kept));
    }
}

TEST_F(GammaLogTest, FirstRecordOfferedCreatesBothLogsEvenWhenDropped)
{
    GammaLogs logs;
    GammaChannelFlags flags{};
    const auto result = logs.Offer(Gamma(Total, 55.0f, 1234.5f, DrillStateInSlips), 50, flags);
    EXPECT_EQ(result.verdict, GammaKeepVerdict::NotDrilling);
    EXPECT_FALSE(result.written);
    // Four zero bytes and then the depth as a little-endian float, 0x449A5000.
    const Bytes want = {0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x9A, 0x44};  // 0, 1234.5f
    EXPECT_EQ(Main(), want);
    EXPECT_EQ(Copy(), want);

    // A later record keeps the headers as they are.
    EXPECT_TRUE(logs.Offer(Gamma(Total, 55.0f, 1300.0f), 50, flags).written);
    const Bytes main = Main();
    const Bytes copy = Copy();
    EXPECT_EQ(Bytes(main.begin(), main.begin() + 8), want);
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + 8), want);
}

TEST_F(GammaLogTest, KeptRecordGoesAsReceivedToTheMainLogAndInCopyFormToTheCopy)
{
    GammaLogs logs;
    GammaChannelFlags flags{};
    // A negative reading is written but counts as no measurement: the copy stores 0 for it, the
    // list shows an empty cell and no channel flag is set.
    GammaDepthRecord first = Gamma(Total, -3.0f, 500.0f);
    first.tvd = 480.25f;                  // the copy stores 0
    first.reserved = {1, 2, 3};           // kept in the main log, 0 in the copy
    first.spare = {9, 8, 7, 6};
    ASSERT_TRUE(logs.Offer(first, 50, flags).written);
    EXPECT_EQ(flags, (GammaChannelFlags{false, false, false, false, false}));

    const Bytes main = Main();
    const Bytes copy = Copy();
    ASSERT_EQ(main.size(), 8u + 48u);
    // The main log must hold the received bytes unchanged, reserved and spare bytes included.
    EXPECT_EQ(Bytes(main.begin() + 8, main.end()), RecordBytes(first));
    const GammaDepthRecord c = RecordAt(copy, 0);
    EXPECT_EQ(c.gamma, 0.0f);
    // This slot was never set and is -1 in the received record. The copy form turns it into 0 as
    // well.
    EXPECT_EQ(c.upGamma, 0.0f);
    EXPECT_EQ(c.depth, 500.0f);
    EXPECT_EQ(c.tvd, 0.0f);
    EXPECT_EQ(c.drillState, DrillStateDrilling);
    EXPECT_EQ(c.time, first.time);
    EXPECT_EQ(c.reserved, (std::array<uint8_t, 3>{}));
    EXPECT_EQ(c.spare, (std::array<uint8_t, 4>{}));
    EXPECT_EQ(FormatGammaCell(0, first, 2), "");

    // -3.0 set no flag: the next total at the same depth is still kept.
    const GammaDepthRecord second = Gamma(Total, 88.25f, 500.001f);
    // 500.001 is within 0.005 of the last depth, so a flag set by the first record would have
    // dropped this one.
    ASSERT_TRUE(logs.Offer(second, 50, flags).written);
    EXPECT_TRUE(flags[0]);
    EXPECT_EQ(RecordAt(Copy(), 1), MakeGammaCopyRecord(second));
    EXPECT_EQ(RecordAt(Copy(), 1).gamma, 88.25f);
    EXPECT_EQ(RecordAt(Copy(), 1).downGamma, 0.0f);
}

TEST_F(GammaLogTest, AppendsAfterTheLastWholeRecordAndReadsTheLastDepthFromIt)
{
    const GammaDepthRecord a = Gamma(Total, 10.0f, 100.0f);
    Bytes torn = LogBytes(HeaderBytes(0, 100.0f), {a});
    // A torn record whose depth bytes, misread, would count as a depth moved on.
    Bytes tail = RecordBytes(Gamma(Total, 11.0f, 90.0f));
    // 30 of 48 bytes are appended, as a write broken off midway would leave them.
    torn.insert(torn.end(), tail.begin(), tail.begin() + 30);
    WriteMain(torn);
    WriteCopy(LogBytes(HeaderBytes(0, 100.0f), {MakeGammaCopyRecord(a)}));

    GammaLogs logs;
    // The flags say that the total is logged at this depth, as they would after record a was
    // written by the same caller.
    GammaChannelFlags flags{true, false, false, false, false};
    // 100.004 lies within 0.005 of the last whole record (100.0): same depth, total logged.
    EXPECT_EQ(logs.Offer(Gamma(Total, 12.0f, 100.004f), 50, flags).verdict, GammaKeepVerdict::ChannelLogged);
    const GammaDepthRecord b = Gamma(Up, 13.0f, 100.004f);
    ASSERT_TRUE(logs.Offer(b, 51, flags).written);
    // The new record starts right behind record a, so the 30 torn bytes are gone. Appending at the
    // plain end of the file would shift this record and later ones off the 48-byte grid.
    EXPECT_EQ(Main(), LogBytes(HeaderBytes(0, 100.0f), {a, b}));

    std::vector<GammaDepthRecord> loaded;
    ASSERT_TRUE(logs.Load(loaded));
    EXPECT_EQ(loaded, (std::vector<GammaDepthRecord>{a, b}));
}

TEST_F(GammaLogTest, RecordsWithNonFiniteNumbersAreNeverWritten)
{
    GammaLogs logs;
    GammaChannelFlags flags{};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // This first offer creates both logs although it is refused, which is why the headers below
    // carry its depth 10.
    EXPECT_EQ(logs.Offer(Gamma(Total, nan, 10.0f), 50, flags).verdict, GammaKeepVerdict::NotFinite);
    EXPECT_EQ(logs.Offer(Gamma(Up, inf, 10.0f), 51, flags).verdict, GammaKeepVerdict::NotFinite);
    // The depth is checked too. A NaN depth makes each comparison with the last depth false, so
    // the distance rule alone could not judge it.
    EXPECT_EQ(logs.Offer(Gamma(Up, 5.0f, nan), 51, flags).verdict, GammaKeepVerdict::NotFinite);
    EXPECT_EQ(Main(), HeaderBytes(0, 10.0f));
    EXPECT_EQ(Copy(), HeaderBytes(0, 10.0f));
}

TEST_F(GammaLogTest, AnUnwritableCopyIsReportedAndTheNextRecordIsHandledNormally)
{
    GammaLogs logs;
    GammaChannelFlags flags{};
    ASSERT_TRUE(logs.Offer(Gamma(Total, 20.0f, 700.0f), 50, flags).written);

    // The copy's path now names a folder: it can be neither opened nor appended to.
    const Bytes copyBefore = Copy();
    // A folder under the file's name makes opening fail on each platform without changing
    // permissions.
    fs::remove(m_dir / kGammaCopyLogPath);
    fs::create_directory(m_dir / kGammaCopyLogPath);
    // The channel is new at this depth, so the keep rules pass and the failure comes from the
    // write itself.
    const auto failed = logs.Offer(Gamma(Up, 21.0f, 700.0f), 51, flags);
    EXPECT_TRUE(failed.failed);
    EXPECT_FALSE(failed.written);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_FALSE(flags[1]);  // a failed write sets no flag

    fs::remove(m_dir / kGammaCopyLogPath);
    WriteCopy(copyBefore);
    const GammaDepthRecord up = Gamma(Up, 22.0f, 700.0f);
    // The same depth and channel are accepted because the failed offer left its flag unset. With
    // the flag set, the up reading at 700 m would be lost.
    const auto next = logs.Offer(up, 51, flags);
    EXPECT_TRUE(next.written) << next.error;
    EXPECT_TRUE(flags[1]);
    // Index 1 comes right after the first record, so the failed offer has left no record in the
    // main log either.
    EXPECT_EQ(RecordAt(Main(), 1), up);
}

TEST_F(GammaLogTest, AMissingSaveFolderIsAFailureNotACreatedFolder)
{
    // This removes the folder without a recursive delete, which works because it is still empty.
    fs::remove(m_dir / "Save");
    GammaLogs logs;
    GammaChannelFlags flags{};
    const auto result = logs.Offer(Gamma(Total, 20.0f, 700.0f), 50, flags);
    EXPECT_TRUE(result.failed);
    EXPECT_FALSE(fs::exists(m_dir / "Save"));
}

// The main program's gamma and resistivity lists load, and their deletes rewrite, at most the
// records the curve editor loads: one more (a hole of that many records) or 6 GB is refused by
// its count before anything is allocated, with 64 MB of address space to spare, and stays as it
// was.
TEST_F(GammaLogTest, TheListsLoadAndRewriteAtMostTheirCaps)
{
    struct Case {
        const char* path;
        uint64_t bytes;
        const char* refusal;  // the end of the load's text
    };
    // The count is that of whole records behind the header. For 6 GB, (6442450944 - 8) / 48 gives
    // 134217727 with a remainder that is ignored. The other two files are exactly one record over
    // their cap.
    const Case cases[] = {
        {kGammaLogPath, 8 + 48 * (GammaDepthRecord::kMaxLogRecords + 1), "，5000001条记录），最多可加载5000000条记录。"},
        {kGammaLogPath, 6ull << 30, "，134217727条记录），最多可加载5000000条记录。"},
        {kResLogPath, 8 + 252 * (ResDepthRecord::kMaxLogRecords + 1), "，2000001条记录），最多可加载2000000条记录。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // A sparse file has the full size without its contents being written, so several gigabytes
        // cost next to nothing.
        ASSERT_TRUE(testenv::MakeSparseFile(c.path, c.bytes));
        // The list's load, then a delete of its first row.
        const auto refusedBoth = [&](auto logs, auto records) {
            // Works for both kinds of logs, as each offers the same Load and DeleteRows. The
            // load's text is compared in full, the delete's only for its statement of a rewriting
            // limit.
            std::string loadError;
            const bool loaded = logs.Load(records, &loadError);
            const std::vector<std::size_t> rows = {0};
            const DepthRecordLog::DropResult drop = logs.DeleteRows(rows, 1);
            const std::string head = std::string(c.path) + "过大（" + std::to_string(c.bytes) + "字节";
            return !loaded && loadError == head + c.refusal && drop.status == DepthRecordLog::DropStatus::Failed &&
                   drop.error.find("最多可改写") != std::string::npos;
        };
        // With only 64 MB to spare, allocating room for the records would fail, so the refusal
        // must come from the file size. The outcome travels as an exit code, 0 when both calls
        // refused.
        const int code = testenv::ExitCodeUnderAddressSpaceLimit(64u << 20, [&] {
            // The path is wrapped in a string because comparing two character pointers would
            // compare addresses, not text.
            const bool refused = std::string(c.path) == kGammaLogPath
                                     ? refusedBoth(GammaLogs(), std::vector<GammaDepthRecord>())
                                     : refusedBoth(ResLogs(), std::vector<ResDepthRecord>());
            return refused ? 0 : 1;
        });
        EXPECT_EQ(code, 0);
        // The refused delete must not have shortened or rewritten the file.
        EXPECT_EQ(fs::file_size(c.path), c.bytes);
        fs::remove(c.path);
    }
}

TEST(GammaListTexts, CellsOfOneRecord)
{
    // The depth is shown with two decimals and a reading with one, so 100.004 becomes 100.00 and
    // 123.456 becomes 123.5.
    GammaDepthRecord r = Gamma(Down, 123.456f, 100.004f, DrillStateRemeasure, 9);
    r.gamma = 0.0f;
    // Columns run from row number, depth, total, up, down, left and right to state and time. A
    // reading of 0 and an unfilled -1 both give an empty cell.
    const std::vector<std::string> want = {"7", "100.00", "", "", "123.5", "", "", "复测", "2024-05-06 07:08:09"};
    for (int column = 0; column < kGammaColumnCount; ++column)
        EXPECT_EQ(FormatGammaCell(7, r, column), want[static_cast<std::size_t>(column)]) << column;
    r.drillState = DrillStateNone;
    EXPECT_EQ(FormatGammaCell(0, r, 7), "-----");
    r.drillState = DrillStateInSlips;
    EXPECT_EQ(FormatGammaCell(0, r, 7), "坐卡");
}

TEST(GammaCurve, PointsFromTheRowTexts)
{
    // A row holds the depth first and then the five readings, while a plot point holds the depth
    // last. An empty cell becomes -1, a shown 0.0 stays 0, and of 12abc the leading number 12 is
    // used.
    const std::vector<GammaCurveCells> rows = {
        {"100.00", "12.3", "", "", "", ""},
        {"100.01", "", "45.6", "7", "", "0.0"},
        {"101", "12abc", "", "", "", "-2"},  // typed into an edited cell
    };
    // Starts with more points than there are rows, so the size check shows that old points are
    // replaced and not kept or added to.
    std::vector<GammaPlotPoint> curve = {GammaPlotPoint{}, GammaPlotPoint{}, GammaPlotPoint{}, GammaPlotPoint{}};
    BuildGammaCurve(rows, curve);
    ASSERT_EQ(curve.size(), 3u);
    EXPECT_EQ(curve[0], (GammaPlotPoint{12.3f, -1.0f, -1.0f, -1.0f, -1.0f, 100.0f}));
    EXPECT_EQ(curve[1], (GammaPlotPoint{-1.0f, 45.6f, 7.0f, -1.0f, 0.0f, 100.01f}));
    EXPECT_EQ(curve[2], (GammaPlotPoint{12.0f, -1.0f, -1.0f, -1.0f, -2.0f, 101.0f}));
    BuildGammaCurve({}, curve);
    EXPECT_TRUE(curve.empty());
}

// ---- Delete

class GammaDeleteTest : public GammaLogTest {
protected:
    void SetUp() override
    {
        // Must come first, because the writes below need the folder it makes current.
        GammaLogTest::SetUp();
        m_records = {
            Gamma(Total, 123.456f, 100.004f, DrillStateDrilling, 1),
            Gamma(Up, 45.67f, 100.004f, DrillStateRemeasure, 2),
            Gamma(Down, 1.25f, 100.5f, DrillStateDrilling, 3),
            Gamma(Left, -1.0f, 101.333f, DrillStateDrilling, 4),
            Gamma(Right, 99.99f, 102.0f, DrillStateRemeasure, 5),
        };
        // The extra fields get values that the copy form would lose, so a delete that rebuilt
        // records instead of moving their bytes would be noticed.
        m_records[2].tvd = 95.5f;
        m_records[2].spare = {0, 0, 0x80, 0x3F};
        // These values differ from what a newly created log would get, so a header that was
        // regenerated would show.
        m_header = HeaderBytes(17, 99.125f);  // rewritten by the depth services once
        WriteMain(LogBytes(m_header, m_records));
        // The copy holds two records and a header of its own, so an attempt to delete the same
        // rows there could not pass unnoticed.
        m_copy = LogBytes(HeaderBytes(5, 0.0f), {m_records[0], m_records[4]});
        WriteCopy(m_copy);
    }

    std::vector<GammaDepthRecord> m_records;
    Bytes m_header;
    Bytes m_copy;
};

TEST_F(GammaDeleteTest, DropsExactlyTheSelectedRecordsByteForByte)
{
    GammaLogs logs;
    // The selection is not sorted, and the 5 is the number of rows the list shows, which must
    // agree with the log.
    const std::vector<std::size_t> rows = {3, 1};
    const auto result = logs.DeleteRows(rows, 5);
    EXPECT_EQ(result.status, DepthRecordLog::DropStatus::Dropped) << result.error;
    EXPECT_EQ(result.recordsAfter, 3u);
    EXPECT_EQ(Main(), LogBytes(m_header, {m_records[0], m_records[2], m_records[4]}));
    EXPECT_EQ(Copy(), m_copy);
}

TEST_F(GammaDeleteTest, NothingSelectedWritesNothing)
{
    const Bytes before = Main();
    GammaLogs logs;
    EXPECT_EQ(logs.DeleteRows({}, 5).status, DepthRecordLog::DropStatus::NothingChosen);
    EXPECT_EQ(Main(), before);
}

TEST_F(GammaDeleteTest, EveryRowLeavesTheHeader)
{
    GammaLogs logs;
    // Index 2 appears twice. It must count once: six entries remove five records and leave the
    // 8-byte header.
    const std::vector<std::size_t> rows = {0, 1, 2, 3, 4, 2};
    EXPECT_EQ(logs.DeleteRows(rows, 5).status, DepthRecordLog::DropStatus::Dropped);
    EXPECT_EQ(Main(), m_header);
}

TEST_F(GammaDeleteTest, RefusedWhenTheLogAndTheListDiffer)
{
    Bytes more = LogBytes(m_header, m_records);
    const Bytes extra = RecordBytes(Gamma(Total, 5.0f, 103.0f));
    // A sixth record arrives after the list was filled with five rows. The row numbers can no
    // longer be trusted to name the same records, so the delete is refused as a whole.
    more.insert(more.end(), extra.begin(), extra.end());
    WriteMain(more);
    GammaLogs logs;
    const std::vector<std::size_t> rows = {1};
    const auto result = logs.DeleteRows(rows, 5);
    EXPECT_EQ(result.status, DepthRecordLog::DropStatus::CountMismatch);
    EXPECT_EQ(result.recordsBefore, 6u);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(Main(), more);

    // The counts agree at six now, but valid indexes end at 5.
    const std::vector<std::size_t> past = {6};
    EXPECT_EQ(logs.DeleteRows(past, 6).status, DepthRecordLog::DropStatus::BadIndex);
    EXPECT_EQ(Main(), more);
}

TEST_F(GammaDeleteTest, NoMainLogWritesNothing)
{
    fs::remove(m_dir / kGammaLogPath);
    GammaLogs logs;
    const std::vector<std::size_t> rows = {0};
    // The missing log is reported with its own status and is not created by the attempt.
    EXPECT_EQ(logs.DeleteRows(rows, 5).status, DepthRecordLog::DropStatus::NoLog);
    EXPECT_FALSE(fs::exists(m_dir / kGammaLogPath));
}

// ---- Edit

TEST(GammaEditText, AWholeNumberTheColumnCanHoldOrRefusal)
{
    struct Case {
        int column;
        const char* text;
        // Empty means that the text must be refused.
        std::optional<float> want;
    };
    // Column 1 is the depth, column 2 a reading. An empty text clears a reading to 0 but is
    // refused for a depth. The whole text has to be a number apart from surrounding spaces, so
    // 12abc fails here although the curve reads it as 12. 1e999 is too large for a double and 1e39
    // only for a float, while 100000.5 and 2e7 exceed the limits of their columns.
    const std::vector<Case> cases = {
        {1, "12", 12.0f},      {1, " 12 ", 12.0f},   {2, "+4", 4.0f},      {2, ".5", 0.5f},
        {2, "1e3", 1000.0f},   {2, "0", 0.0f},       {2, "", 0.0f},        {1, "-100000", -100000.0f},
        {1, "12abc", {}},      {2, "-3.5x", {}},     {2, "2e", {}},        {2, "abc", {}},
        {2, "inf", {}},        {2, "nan", {}},       {2, "-", {}},         {2, ".", {}},
        {2, "1e999", {}},      {2, "1e39", {}},      {2, "0x1A", {}},      {2, "1,5", {}},
        {1, "100000.5", {}},   {2, "2e7", {}},       {1, "", {}},
    };
    for (const Case& c : cases) {
        float value = -1.0f;
        // The function returns a refusal text, or nothing when it accepted the number and stored
        // it in value.
        const std::optional<std::string> refused = displays::ReadEditedCell(c.column, 7, c.text, value);
        EXPECT_EQ(!refused, c.want.has_value()) << c.column << " \"" << c.text << '"';
        // The number is checked only after acceptance; a refusal makes no promise about value
        // here.
        if (c.want) {
            EXPECT_EQ(value, *c.want) << c.column << " \"" << c.text << '"';
        }
    }
}

TEST_F(GammaLogTest, EditWritesTheMainRecordAndItsMatchingCopyRecord)
{
    const GammaDepthRecord r0 = Gamma(Down, 3.0f, 200.0f, DrillStateDrilling, 1);
    const GammaDepthRecord r1 = Gamma(Total, 50.0f, 200.5f, DrillStateDrilling, 2);
    WriteMain(LogBytes(HeaderBytes(0, 200.0f), {r0, r1}));
    // The curve editor rewrote the copy: a timed row of its own after record 0, an interpolated
    // row (date 0.0), its row count in the header.
    GammaDepthRecord extra = MakeGammaCopyRecord(Gamma(Down, 4.0f, 200.25f, DrillStateDrilling, 30));
    // Has the readings and depth of r1, so only its date of 0.0 tells it apart from the true
    // counterpart at index 3.
    GammaDepthRecord interpolated = MakeGammaCopyRecord(r1);
    interpolated.time = platform::OleDateTime{};
    const GammaDepthRecord c0 = MakeGammaCopyRecord(r0);
    WriteCopy(LogBytes(HeaderBytes(4, 0.0f), {c0, extra, interpolated, MakeGammaCopyRecord(r1)}));

    GammaLogs logs;
    // Row 0, column 4 is the down reading of r0.
    const auto result = logs.EditCell(0, 4, "12");
    EXPECT_EQ(result.status, GammaLogs::EditStatus::Written);
    EXPECT_TRUE(result.copyChanged) << result.message;

    GammaDepthRecord w0 = r0;
    w0.downGamma = 12.0f;
    EXPECT_EQ(Main(), LogBytes(HeaderBytes(0, 200.0f), {w0, r1}));
    GammaDepthRecord wc0 = c0;
    wc0.downGamma = 12.0f;
    // The copy's header and its other three records must come through unchanged, because the curve
    // editor's own rows exist nowhere else in these logs.
    EXPECT_EQ(Copy(), LogBytes(HeaderBytes(4, 0.0f), {wc0, extra, interpolated, MakeGammaCopyRecord(r1)}));

    // A depth goes to both; a value of 0 or less goes to the copy as 0, an empty cell as 0 too.
    ASSERT_EQ(logs.EditCell(1, 1, "201.75").status, GammaLogs::EditStatus::Written);
    // This edit finds its copy record only because the depth edit before it changed both logs
    // alike. The match is made on the contents.
    ASSERT_EQ(logs.EditCell(1, 2, "-8").status, GammaLogs::EditStatus::Written);
    EXPECT_EQ(RecordAt(Main(), 1).depth, 201.75f);
    EXPECT_EQ(RecordAt(Main(), 1).gamma, -8.0f);
    // Record 1 of the main log is record 3 of the copy, so equal indexes must not be assumed.
    EXPECT_EQ(RecordAt(Copy(), 3).depth, 201.75f);
    EXPECT_EQ(RecordAt(Copy(), 3).gamma, 0.0f);
    EXPECT_EQ(RecordAt(Copy(), 2), interpolated);  // date 0.0: never changed
    ASSERT_EQ(logs.EditCell(0, 4, "").status, GammaLogs::EditStatus::Written);
    EXPECT_EQ(RecordAt(Main(), 0).downGamma, 0.0f);
    EXPECT_EQ(RecordAt(Copy(), 0).downGamma, 0.0f);
}

TEST_F(GammaLogTest, EditLeavesTheCopyWhenNoRecordThereMatches)
{
    const GammaDepthRecord r0 = Gamma(Total, 30.0f, 300.0f, DrillStateDrilling, 1);
    WriteMain(LogBytes(HeaderBytes(0, 300.0f), {r0}));
    // Only an interpolated row with the same values and depth: its date is 0.0.
    GammaDepthRecord interpolated = MakeGammaCopyRecord(r0);
    interpolated.time = platform::OleDateTime{};
    const Bytes copy = LogBytes(HeaderBytes(1, 0.0f), {interpolated});
    WriteCopy(copy);

    GammaLogs logs;
    const auto result = logs.EditCell(0, 2, "31");
    // The main log's edit stands on its own: the status is Written, and the missing counterpart is
    // told through copyChanged and a message.
    EXPECT_EQ(result.status, GammaLogs::EditStatus::Written);
    EXPECT_FALSE(result.copyChanged);
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(RecordAt(Main(), 0).gamma, 31.0f);
    EXPECT_EQ(Copy(), copy);
}

TEST_F(GammaLogTest, EditFindsTheCopyRecordAfterANewJobAndPrefersTheOneNearestTheEnd)
{
    GammaLogs logs;
    GammaChannelFlags flags{};
    const GammaDepthRecord old = Gamma(Total, 70.0f, 50.0f, DrillStateDrilling, 1);
    ASSERT_TRUE(logs.Offer(old, 50, flags).written);
    // A new job deletes the main log; the copy grows on. The same content comes again.
    fs::remove(m_dir / kGammaLogPath);
    // The total's flag is still set from the first offer. The record is kept all the same, because
    // the new main log has no last depth to compare with.
    ASSERT_TRUE(logs.Offer(Gamma(Total, 71.0f, 60.0f, DrillStateDrilling, 2), 50, flags).written);
    const Bytes copyBefore = Copy();
    ASSERT_EQ(copyBefore.size(), 8u + 2 * 48u);

    // Record 0 of the main log is now record 1 of the copy. Counted from the end, both are the
    // last record.
    ASSERT_EQ(logs.EditCell(0, 2, "72.5").status, GammaLogs::EditStatus::Written);
    EXPECT_EQ(RecordAt(Copy(), 0), RecordAt(copyBefore, 0));
    EXPECT_EQ(RecordAt(Copy(), 1).gamma, 72.5f);

    // Two equal candidates and the position from the end names neither: the later one changes.
    const GammaDepthRecord dup = Gamma(Up, 8.0f, 61.0f, DrillStateDrilling, 3);
    // The edited record is second from the end here. In the copy that place holds another record,
    // so the search is left with the two equal ones at 0 and 1 and takes the later.
    WriteMain(LogBytes(HeaderBytes(0, 60.0f), {dup, Gamma(Up, 9.0f, 62.0f)}));
    const GammaDepthRecord other = MakeGammaCopyRecord(Gamma(Up, 1.0f, 70.0f, DrillStateDrilling, 40));
    WriteCopy(LogBytes(HeaderBytes(0, 0.0f), {MakeGammaCopyRecord(dup), MakeGammaCopyRecord(dup), other, other}));
    ASSERT_TRUE(logs.EditCell(0, 3, "10").copyChanged);
    EXPECT_EQ(RecordAt(Copy(), 0).upGamma, 8.0f);
    EXPECT_EQ(RecordAt(Copy(), 1).upGamma, 10.0f);
}

TEST_F(GammaLogTest, RefusedEditsChangeNeitherLog)
{
    const GammaDepthRecord r0 = Gamma(Down, 3.0f, 200.0f, DrillStateDrilling, 1);
    WriteMain(LogBytes(HeaderBytes(0, 200.0f), {r0}));
    WriteCopy(LogBytes(HeaderBytes(0, 200.0f), {MakeGammaCopyRecord(r0)}));
    const Bytes main = Main();
    const Bytes copy = Copy();

    struct Case {
        int column;
        const char* text;
    };
    // The first six are refused for their text, the last three for their column: row number, state
    // and time cannot be edited, however well formed the text is.
    const std::vector<Case> cases = {{4, "abc"}, {4, "nan"}, {2, "inf"}, {3, "1e40"}, {1, ""}, {1, "x1"},
                                     {7, "1"},   {0, "5"},   {8, "2024-01-01 00:00:00"}};
    GammaLogs logs;
    for (const Case& c : cases) {
        const auto result = logs.EditCell(0, c.column, c.text);
        EXPECT_EQ(result.status, GammaLogs::EditStatus::Refused) << c.column << " " << c.text;
        EXPECT_FALSE(result.message.empty());
    }
    EXPECT_EQ(Main(), main);
    EXPECT_EQ(Copy(), copy);
}

TEST_F(GammaLogTest, EditWithoutAMainLogChangesNoFile)
{
    const Bytes copy = LogBytes(HeaderBytes(0, 1.0f), {Gamma(Total, 1.0f, 1.0f)});
    WriteCopy(copy);
    GammaLogs logs;
    // An edit needs a main record to start from, so without that log the copy is not touched
    // either.
    EXPECT_EQ(logs.EditCell(0, 2, "5").status, GammaLogs::EditStatus::NoLog);
    EXPECT_FALSE(fs::exists(m_dir / kGammaLogPath));
    EXPECT_EQ(Copy(), copy);
    // A row past the log's records is a failure, not a write somewhere else.
    WriteMain(LogBytes(HeaderBytes(0, 1.0f), {Gamma(Total, 1.0f, 1.0f)}));
    const Bytes main = Main();
    // The log holds one record, so row 3 would lie beyond its end, and writing there would leave a
    // gap in the file.
    EXPECT_EQ(logs.EditCell(3, 2, "5").status, GammaLogs::EditStatus::Failed);
    EXPECT_EQ(Main(), main);
}

}  // namespace
