/*
 * Checks the pair of resistivity depth logs, the main one and its copy, through the bytes they
 * hold on disk. A decoded record goes through ResLogs::Offer, which weighs its depth, code and
 * drill state against the flags the caller passes in, then appends it to both logs or drops it.
 * Deleting rows and editing cells change the main log and leave the copy as it was. The fixture
 * gives each test its own folder and makes it the current one, because the log paths are relative.
 * Expected files are built as an 8-byte header followed by 252-byte records, so a shifted field
 * shows up as a byte difference.
 */
#include "displays/res_log.h"

#include "platform/byte_io.h"
#include "depth_log_bytes.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace displays;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A record as the decoded-value list builds it: every channel -1.0 but the given ones.
ResDepthRecord Res(std::initializer_list<std::pair<std::size_t, float>> channels, float depth,
                   DrillState state = DrillStateDrilling, int second = 0)
{
    ResDepthRecord r;
    // -1.0 stands for "no value": the keep rule looks for a channel above 0, and the list shows an
    // empty cell for the rest.
    r.channels.fill(-1.0f);
    for (const auto& [k, v] : channels)
        r.channels[k] = v;
    r.depth = depth;
    // These bytes lie outside the channel array, so the fill above does not reach them.
    platform::StoreF32(r.spare224.data(), -1.0f);
    r.drillState = state;
    r.time = platform::MakeDateTime({2024, 6, 1, 12, 30, second});
    return r;
}

using testenv::HeaderBytes;
using testenv::RecordBytes;

Bytes LogBytes(const Bytes& header, const std::vector<ResDepthRecord>& records)
{
    return testenv::DepthLogBytes(header, records);
}

class ResLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = testenv::FreshDir(std::string("res-") + info->name());
        // The Save folder has to exist before the first Offer, and the folder change below waits
        // until the tree is ready.
        fs::create_directory(m_dir / "Save");
        m_cwd = std::make_unique<testenv::ScopedCurrentDir>(m_dir);
    }
    Bytes Main() const { return testenv::ReadFileBytes(m_dir / kResLogPath); }
    Bytes Copy() const { return testenv::ReadFileBytes(m_dir / kResCopyLogPath); }
    void WriteMain(const Bytes& b) const { testenv::WriteFileBytes(m_dir / kResLogPath, b); }
    void WriteCopy(const Bytes& b) const { testenv::WriteFileBytes(m_dir / kResCopyLogPath, b); }

    fs::path m_dir;
    // Held by pointer because the folder it switches to is known only once SetUp has run.
    std::unique_ptr<testenv::ScopedCurrentDir> m_cwd;
};

// Channel indices, not list columns: a channel's column is its index plus 2, so RD (10) is column
// 12. R1 to R7 take 20 to 26.
constexpr std::size_t RS = 0, RM = 5, RD = 10, R1 = 20, R5 = 24;

struct Offered {
    ResDepthRecord record;
    int code;
    ResKeepVerdict verdict;
};

// The offers of one case run in order against the same logs and flags, so each verdict depends on
// the offers before it.
struct KeepCase {
    const char* name;
    std::vector<Offered> offers;
};

// Two depths count as the same while they differ by less than about 0.005 m. At 500.003 RS is
// refused because 500.000 already has it, yet RM passes because its own flag is still clear. At
// 600.010 the depth has moved on, the flags are cleared and code 228 is accepted again.
TEST_F(ResLogTest, KeepRulesByDepthFlagAndState)
{
    using V = ResKeepVerdict;
    const std::vector<KeepCase> cases = {
        {"one channel once per depth",
         {{Res({{RS, 10.0f}}, 500.000f), 213, V::Keep},
          {Res({{RS, 11.0f}}, 500.003f), 213, V::ChannelLogged},
          {Res({{RM, 20.0f}}, 500.003f), 218, V::Keep}}},
        {"code 228 guards R1 to R7 as one flag",
         {{Res({{R1, 3.0f}}, 600.0f), 228, V::Keep},
          {Res({{R5, 4.0f}}, 600.004f), 228, V::ChannelLogged},
          {Res({{R5, 4.0f}}, 600.010f), 228, V::Keep}}},
        {"no channel above 0 writes nothing yet clears the flags when the depth moved on",
         {{Res({{RS, 10.0f}}, 700.0f), 213, V::Keep},
          {Res({}, 700.004f), 213, V::ChannelLogged},
          {Res({}, 700.010f), 213, V::NoChannel},
          // Still within 0.005 m of the last logged depth, 700.0, but the flags were cleared.
          {Res({{RS, 12.0f}}, 700.003f), 213, V::Keep}}},
        {"not drilling only creates the logs",
         {{Res({{RS, 10.0f}}, 800.0f, DrillStateNone), 213, V::NotDrilling},
          {Res({{RS, 10.0f}}, 800.0f, DrillStateInSlips), 213, V::NotDrilling},
          {Res({{RD, 10.0f}}, 800.0f, DrillStateRemeasure), 223, V::Keep}}},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without files, with new logs and clear flags; otherwise the header and
        // the last logged depth of the case before would decide its verdicts.
        fs::remove(m_dir / kResLogPath);
        fs::remove(m_dir / kResCopyLogPath);
        ResLogs logs;
        ResChannelFlags flags{};
        std::vector<ResDepthRecord> kept;
        for (std::size_t i = 0; i < c.offers.size(); ++i) {
            const Offered& o = c.offers[i];
            const auto result = logs.Offer(o.record, o.code, flags);
            EXPECT_FALSE(result.failed) << result.error;
            EXPECT_EQ(result.verdict, o.verdict) << "offer " << i;
            // Keep is the one verdict that writes; the other verdicts report no failure and leave
            // the record out.
            EXPECT_EQ(result.written, o.verdict == V::Keep) << "offer " << i;
            if (result.written)
                kept.push_back(o.record);
        }
        // The header takes the depth of the first record offered, even when that record is
        // dropped, as in the "not drilling" case.
        const Bytes want = LogBytes(HeaderBytes(0, c.offers[0].record.depth), kept);
        EXPECT_EQ(Main(), want);
        EXPECT_EQ(Copy(), want);
    }
}

TEST(ResKeepRules, FlagsOfChannelsAndCodes)
{
    ResChannelFlags flags{};
    // The last logged depth, 0.0, is far from 10.0, so the flags start afresh. Channels and flags
    // are numbered differently: channels 22, 35, 42 and 52 end up as flags 20, 22, 23 and 26, with
    // R1 to R7 sharing flag 20.
    const auto d = DecideResKeep(Res({{22, 5.0f}, {35, 6.0f}, {42, 7.0f}, {52, 8.0f}}, 10.0f), 228, 0.0f, flags);
    ASSERT_EQ(d.verdict, ResKeepVerdict::Keep);
    ResChannelFlags want{};
    want[20] = want[22] = want[23] = want[26] = true;
    EXPECT_EQ(d.flags, want);

    struct Code {
        int code;
        int flag;
    };
    // Several codes may share a flag, as 51 and 209 share 25. A code without a flag gives -1,
    // which must not be used as an index.
    for (const Code c : std::vector<Code>{{213, 0},  {227, 14}, {232, 15}, {236, 19}, {228, 20}, {229, 21},
                                          {230, 22}, {237, 23}, {50, 24},  {51, 25},  {209, 25}, {52, 26},
                                          {211, 26}, {53, 27},  {212, 27}, {54, 28},  {210, 28}, {208, -1},
                                          {231, -1}, {55, -1}})
        EXPECT_EQ(ResFlagOfCode(c.code), c.flag) << c.code;

    // All 29 set at the same depth: even a code outside the table is dropped.
    ResChannelFlags all;
    all.fill(true);
    // The last depth is the greater one here, so the distance counts in both directions: 0.004 m
    // is the same depth, while 0.006 m is a new one and clears all the flags.
    EXPECT_EQ(DecideResKeep(Res({{RS, 1.0f}}, 10.0f), 231, 10.004f, all).verdict, ResKeepVerdict::AllChannelsLogged);
    EXPECT_EQ(DecideResKeep(Res({{RS, 1.0f}}, 10.0f), 231, 10.006f, all).verdict, ResKeepVerdict::Keep);
}

TEST_F(ResLogTest, FirstRecordOfferedCreatesBothLogsEvenWhenDropped)
{
    ResLogs logs;
    ResChannelFlags flags{};
    EXPECT_EQ(logs.Offer(Res({{RS, 9.0f}}, 1234.5f, DrillStateInSlips), 213, flags).verdict,
              ResKeepVerdict::NotDrilling);
    // A zero 32-bit field, then the depth as a little-endian float: 1234.5 is 0x449A5000, stored
    // as 00 50 9A 44.
    const Bytes want = {0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x9A, 0x44};  // 0, 1234.5f
    EXPECT_EQ(Main(), want);
    EXPECT_EQ(Copy(), want);
}

TEST_F(ResLogTest, KeptRecordIsAppendedUnchangedToBothLogsAndShownInItsRow)
{
    ResLogs logs;
    ResChannelFlags flags{};
    ResDepthRecord r = Res({{RS, 12.345f}, {RD, 0.04f}, {50, 88.0f}}, 1520.256f, DrillStateRemeasure, 7);
    // Exactly 0.0 is not above 0, so the RM cell must stay empty, while RD with 0.04 is shown
    // although it rounds to "0.0".
    r.channels[RM] = 0.0f;
    // Neither tvd nor the reserved bytes have a cell in the expected row; the byte comparison and
    // the reload show that they are stored all the same.
    r.tvd = 1400.5f;
    r.reserved = {4, 5, 6};
    ASSERT_TRUE(logs.Offer(r, 213, flags).written);
    const Bytes main = Main();
    ASSERT_EQ(main.size(), 8u + 252u);
    EXPECT_EQ(Bytes(main.begin() + 8, main.end()), RecordBytes(r));
    EXPECT_EQ(Copy(), main);

    std::vector<std::string> row;
    for (int column = 0; column < kResColumnCount; ++column)
        row.push_back(FormatResCell(4, r, column));
    std::vector<std::string> want(kResColumnCount);
    want[0] = "4";
    want[1] = "1520.26";
    want[2 + RS] = "12.3";
    want[2 + RD] = "0.0";  // above 0, one decimal
    want[2 + 50] = "88.0";
    want[57] = "复测";
    want[58] = "2024-06-01 12:30:07";
    EXPECT_EQ(row, want);

    std::vector<ResDepthRecord> loaded;
    ASSERT_TRUE(logs.Load(loaded));
    EXPECT_EQ(loaded, std::vector<ResDepthRecord>{r});
}

TEST_F(ResLogTest, AnUnwritableCopyIsReportedAndTheNextRecordIsHandledNormally)
{
    ResLogs logs;
    ResChannelFlags flags{};
    ASSERT_TRUE(logs.Offer(Res({{RS, 10.0f}}, 900.0f), 213, flags).written);
    const Bytes copyBefore = Copy();
    fs::remove(m_dir / kResCopyLogPath);
    // A folder under the copy's name makes the write to the copy fail even for a user with full
    // rights.
    fs::create_directory(m_dir / kResCopyLogPath);

    const auto failed = logs.Offer(Res({{RM, 20.0f}}, 900.0f), 218, flags);
    EXPECT_TRUE(failed.failed);
    EXPECT_FALSE(failed.written);
    EXPECT_NE(failed.boxText.find("resDepth_cz.log"), std::string::npos) << failed.boxText;
    // The main log must not grow when the copy fails, or the two would no longer hold the same
    // records.
    EXPECT_EQ(Main().size(), 8u + 252u);

    fs::remove(m_dir / kResCopyLogPath);
    WriteCopy(copyBefore);
    const ResDepthRecord rd = Res({{RD, 30.0f}}, 900.0f);
    // RD has not been logged at 900.0, so its flag is clear and the verdict does not hinge on the
    // failed RM offer.
    const auto next = logs.Offer(rd, 223, flags);
    EXPECT_TRUE(next.written) << next.error;
    EXPECT_EQ(Main().size(), 8u + 2 * 252u);
    EXPECT_EQ(Copy().size(), 8u + 2 * 252u);
}

// Cells below 1.0 count as missing and the last good value is used instead. At 101.50 only RD is
// usable, so the point takes RS 12.0 from the row at 101.00 and RM 20.0 from the row at 100.00.
TEST(ResPlot, OneBufferCarriesEarlierValuesAndRowsBelowOneAddNoPoint)
{
    const std::vector<ResPlotCells> rows = {
        {"100.00", "10.0", "20.0", "30.0"},
        {"100.50", "0.5", "", ""},  // all below 1.0: no point
        {"101.00", "12.0", "", "35.0"},
        {"101.50", "", "0.9", "40"},
    };
    // Seven stale entries show that the result replaces the vector's content instead of adding to
    // it.
    std::vector<ResDepthRecord> plot(7);
    BuildResPlot(rows, plot);
    ASSERT_EQ(plot.size(), 3u);
    const auto point = [](float depth, float rs, float rm, float rd) {
        // The remaining fields keep their defaults, unlike the -1.0 that Res() fills in.
        ResDepthRecord p;
        p.depth = depth;
        p.channels[RS] = rs;
        p.channels[RM] = rm;
        p.channels[RD] = rd;
        return p;
    };
    EXPECT_EQ(plot[0], point(100.0f, 10.0f, 20.0f, 30.0f));
    EXPECT_EQ(plot[1], point(101.0f, 12.0f, 20.0f, 35.0f));
    EXPECT_EQ(plot[2], point(101.5f, 12.0f, 20.0f, 40.0f));
    BuildResPlot({}, plot);
    EXPECT_TRUE(plot.empty());
}

class ResDeleteTest : public ResLogTest {
protected:
    void SetUp() override
    {
        ResLogTest::SetUp();
        // Each record has its own channels, depth and second, so dropping or changing the wrong
        // one cannot go unnoticed.
        m_records = {
            Res({{RS, 12.345f}}, 1000.004f, DrillStateDrilling, 1),
            Res({{RM, 2.5f}, {R1, 7.0f}}, 1000.5f, DrillStateRemeasure, 2),
            Res({{RD, 0.25f}}, 1001.0f, DrillStateDrilling, 3),
            Res({{50, 77.7f}}, 1001.5f, DrillStateDrilling, 4),
            Res({{RS, 3.0f}, {RM, 4.0f}, {RD, 5.0f}}, 1002.0f, DrillStateDrilling, 5),
        };
        m_header = HeaderBytes(0, 1000.004f);
        WriteMain(LogBytes(m_header, m_records));
        WriteCopy(LogBytes(m_header, m_records));
        m_copy = Copy();
    }
    std::vector<ResDepthRecord> m_records;
    Bytes m_header;
    Bytes m_copy;
};

TEST_F(ResDeleteTest, DropsExactlyTheSelectedRecordsAndLeavesTheCopy)
{
    ResLogs logs;
    const std::vector<std::size_t> rows = {0, 4};
    EXPECT_EQ(logs.DeleteRows(rows, 5).status, DepthRecordLog::DropStatus::Dropped);
    // The header keeps 1000.004 although the record at that depth is gone.
    EXPECT_EQ(Main(), LogBytes(m_header, {m_records[1], m_records[2], m_records[3]}));
    EXPECT_EQ(Copy(), m_copy);

    const Bytes after = Main();
    EXPECT_EQ(logs.DeleteRows({}, 3).status, DepthRecordLog::DropStatus::NothingChosen);
    EXPECT_EQ(Main(), after);
    // The second argument is the number of records the caller believes the log holds. Three are
    // left after the first deletion, so 5 is out of date and the row numbers can no longer be
    // relied on.
    EXPECT_EQ(logs.DeleteRows(rows, 5).status, DepthRecordLog::DropStatus::CountMismatch);
    EXPECT_EQ(Main(), after);
    EXPECT_EQ(Copy(), m_copy);
}

TEST_F(ResDeleteTest, EditWritesOnlyThatFieldOfTheMainLog)
{
    ResLogs logs;
    const Bytes before = Main();
    ASSERT_EQ(logs.EditCell(3, 1, "1234.5").status, ResLogs::EditStatus::Written);
    Bytes want = before;
    // 8 header bytes, three records of 252 and the depth at offset 220 give byte 984.
    platform::StoreF32(want.data() + 8 + 252 * 3 + 220, 1234.5f);
    EXPECT_EQ(Main(), want);

    // Column 12 is RD (channel 10); an empty cell gives 0.
    ASSERT_EQ(logs.EditCell(2, 12, " 7.25 ").status, ResLogs::EditStatus::Written);
    platform::StoreF32(want.data() + 8 + 252 * 2 + 4 * 10, 7.25f);
    // Column 51 is channel 49, the last one shown here to accept an edit; column 52 is refused
    // below.
    ASSERT_EQ(logs.EditCell(0, 51, "").status, ResLogs::EditStatus::Written);
    platform::StoreF32(want.data() + 8 + 4 * 49, 0.0f);
    EXPECT_EQ(Main(), want);
    EXPECT_EQ(Copy(), m_copy);

    for (const int column : {0, 52, 56, 57, 58})
        EXPECT_EQ(logs.EditCell(1, column, "5").status, ResLogs::EditStatus::Refused) << column;
    // Only a whole number the column can hold: no 1 for "1,5", no 7.25 for "7.25m".
    for (const int column : {1, 12}) {
        // 1e39 is too large for a float and 1e400 even for a double; nan and inf are refused
        // although number parsers commonly accept them.
        for (const char* text : {"abc", "1,5", "1e39", "1e400", "nan", "inf", "-", "7.25m"}) {
            const auto edit = logs.EditCell(1, column, text);
            EXPECT_EQ(edit.status, ResLogs::EditStatus::Refused) << column << " " << text;
            EXPECT_EQ(edit.message, std::string("\"") + text + "\" 不是有效的数值，未作修改");
        }
    }
    // An empty cell means 0 for a channel but is no valid depth.
    EXPECT_EQ(logs.EditCell(1, 1, "").status, ResLogs::EditStatus::Refused);
    EXPECT_EQ(Main(), want);
    EXPECT_EQ(Copy(), m_copy);

    fs::remove(m_dir / kResLogPath);
    // The edit itself is valid, so the missing log alone decides the result, and it must not be
    // created by an edit.
    EXPECT_EQ(logs.EditCell(1, 2, "5").status, ResLogs::EditStatus::NoLog);
    EXPECT_FALSE(fs::exists(m_dir / kResLogPath));
}

}  // namespace
