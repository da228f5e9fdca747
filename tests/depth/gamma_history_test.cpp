// The gamma memory history without a window: stored records converted and dated, the table rows,
// the hole-depth log read-out, the pairing by time and the TVD from the survey stations.

#include "depth/gamma_probe/gamma_history.h"

#include "address_space_limit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::DateTimeFields;
using platform::OleDateTime;

// Lays out a stored record: three 16-bit counts low byte first, four filler bytes, then second,
// minute, hour and day, so the time arguments go in back to front. The filler is nonzero and
// uneven, so a converter reading at a wrong offset would give visibly wrong counts or an invalid
// date. Times are passed as BCD, 0x30 meaning 30.
std::array<uint8_t, depth::kStoredGammaRecordSize> Stored(uint16_t up, uint16_t down, uint16_t average, uint8_t day,
                                                          uint8_t hour, uint8_t minute, uint8_t second)
{
    return {uint8_t(up), uint8_t(up >> 8), uint8_t(down), uint8_t(down >> 8), uint8_t(average), uint8_t(average >> 8),
            0xAA, 0xBB, 0xCC, 0xDD, second, minute, hour, day};
}

OleDateTime At(int y, int mo, int d, int h, int mi, int s)
{
    return platform::MakeDateTime({y, mo, d, h, mi, s});
}

// Sets only the averaged gamma and the time. In the pairing cases the gamma doubles as a label
// that tells which probe record was chosen.
GammaDepthRecord Probe(float gamma, OleDateTime time)
{
    GammaDepthRecord r;
    r.gamma = gamma;
    r.time = time;
    return r;
}

DepthLogRecord Depth(float md, OleDateTime time)
{
    return {md, time};
}

TEST(GammaHistory, StoredRecordConvertsTheThreeCountsAndShowsDayAndTime)
{
    // Each count becomes (count - 20) / 2 with these two coefficients: 120 gives 50, 80 gives 30
    // and the average 100 gives 40.
    const GammaCoefficients k{2.0f, 20.0f, 0, 0, 0, 0, 0};
    const DateTimeFields readOut{2024, 7, 2, 9, 0, 0};
    // The record holds no month or year, so they come from the read-out moment. Day 5 at 08:07:06
    // has not come yet on 2 July, which puts the record in June.
    const GammaDepthRecord r = depth::ConvertStoredRecord(Stored(120, 80, 100, 0x05, 0x08, 0x07, 0x06), k, readOut);
    EXPECT_FLOAT_EQ(r.upGamma, 50.0f);
    EXPECT_FLOAT_EQ(r.downGamma, 30.0f);
    EXPECT_FLOAT_EQ(r.gamma, 40.0f);
    EXPECT_EQ(r.time, At(2024, 6, 5, 8, 7, 6));
    const depth::HistoryRow row = depth::ProbeRecordRow(0, r);
    // The row number is the index plus one. Cells 3, 4 and 5 hold the average, upper and lower
    // gamma, and the date cell shows only the day and time that the probe really stored.
    EXPECT_EQ(row, (depth::HistoryRow{"1", "", "", "40.0", "50.0", "30.0", "", "05日 08:07:06"}));

    // 0xFF9C is -100: below the mud counts, a negative value.
    const GammaDepthRecord negative = depth::ConvertStoredRecord(Stored(0, 0, 0xFF9C, 1, 0, 0, 0), k, readOut);
    // The count is read as a signed 16-bit number: (-100 - 20) / 2 = -60. Read as unsigned it
    // would be 65436 and give 32708.
    EXPECT_FLOAT_EQ(negative.gamma, -60.0f);
    EXPECT_EQ(depth::ProbeRecordRow(4, negative)[3], "-60.0");

    // An environment coefficient of 0 from an old settings file: the cells stay empty.
    const GammaDepthRecord infinite =
        depth::ConvertStoredRecord(Stored(120, 0, 20, 1, 0, 0, 0), GammaCoefficients{0.0f, 20.0f, 0, 0, 0, 0, 0}, readOut);
    // A result that is not finite must not reach the table as "nan" or "inf". Both kinds are
    // covered: the average is (20 - 20) / 0 and the upper count is (120 - 20) / 0.
    const depth::HistoryRow empty = depth::ProbeRecordRow(0, infinite);
    EXPECT_EQ(empty[3], "");  // 0/0
    EXPECT_EQ(empty[4], "");  // 100/0
}

TEST(GammaHistory, DatingTakesTheLatestMatchingMomentNotAfterTheReadOut)
{
    const DateTimeFields pressed{2024, 7, 2, 9, 0, 0};
    struct Case {
        uint8_t day, hour, minute, second;
        OleDateTime expected;
    };
    const OleDateTime invalid{0.0, OleDateTime::Invalid};
    // The bytes are BCD, and the search steps back month by month from the read-out until the day
    // exists and the moment is not later than the read-out. One second past 09:00:00 on day 2
    // therefore falls back a whole month to 2 June, while exactly 09:00:00 still counts as today.
    const Case cases[] = {
        {0x30, 0x10, 0x00, 0x00, At(2024, 6, 30, 10, 0, 0)},
        {0x02, 0x08, 0x59, 0x59, At(2024, 7, 2, 8, 59, 59)},
        {0x02, 0x09, 0x00, 0x00, At(2024, 7, 2, 9, 0, 0)},    // the moment itself
        {0x02, 0x09, 0x00, 0x01, At(2024, 6, 2, 9, 0, 1)},
        {0x31, 0x00, 0x00, 0x00, At(2024, 5, 31, 0, 0, 0)},   // June has no 31st
        {0x00, 0x00, 0x00, 0x00, invalid},                    // day 0
        {0x01, 0x24, 0x00, 0x00, invalid},
        {0x01, 0x00, 0x60, 0x00, invalid},
        {0x01, 0x00, 0x00, 0x5A, invalid},                    // a nibble above 9
        {0x32, 0x00, 0x00, 0x00, invalid},
    };
    for (const Case& c : cases) {
        const OleDateTime got = depth::DateStoredRecord(c.day, c.hour, c.minute, c.second, pressed);
        // The status is compared for each case, the date text only where a date is expected. The
        // message prints the bytes in decimal, so 0x30 appears as 48.
        EXPECT_EQ(got.status, c.expected.status) << int(c.day) << " " << int(c.second);
        if (c.expected.status == OleDateTime::Valid) {
            EXPECT_EQ(platform::FormatDateTime(got, "%Y-%m-%d %H:%M:%S"),
                      platform::FormatDateTime(c.expected, "%Y-%m-%d %H:%M:%S"));
        }
    }
    // Day 29 read out on 2023-03-01 skips February (28 days) and lands in January.
    EXPECT_EQ(depth::DateStoredRecord(0x29, 0, 0, 0, {2023, 3, 1, 0, 0, 0}), At(2023, 1, 29, 0, 0, 0));
    // Across the year.
    EXPECT_EQ(depth::DateStoredRecord(0x31, 0x23, 0, 0, {2024, 1, 2, 0, 0, 0}), At(2023, 12, 31, 23, 0, 0));
    // A broken time does not stop the conversion: the record is still returned, and its row shows
    // the invalid date in the last cell instead of being dropped.
    const GammaDepthRecord bad =
        depth::ConvertStoredRecord(Stored(0, 0, 0, 0x01, 0, 0, 0x5A), kDefaultGammaCoefficients, pressed);
    EXPECT_EQ(depth::ProbeRecordRow(0, bad)[7], "Invalid DateTime");
}

// The first argument is a zero-based record index, so progress is (index + 1) * 100 / count,
// rounded down: index 1 of 3 gives 200 / 3 = 66. A count of 0 must give 0 and not divide.
TEST(GammaHistory, ProgressIsComputedWithoutOverflow)
{
    EXPECT_EQ(depth::ReadOutProgress(0, 3), 33);
    EXPECT_EQ(depth::ReadOutProgress(1, 3), 66);
    EXPECT_EQ(depth::ReadOutProgress(2, 3), 100);
    // The product (index + 1) * 100 is far beyond 32 bits here. Wrapped arithmetic would show a
    // small percentage on the last record.
    EXPECT_EQ(depth::ReadOutProgress(0xFFFFFFFEu, 0xFFFFFFFFu), 100);
    EXPECT_EQ(depth::ReadOutProgress(0, 0), 0);
    // A record beyond the count keeps the bar at its maximum.
    EXPECT_EQ(depth::ReadOutProgress(0x80000005u, 2), 100);
    // The index plus one is 2 to the power 32, which would wrap to 0 in 32 bits.
    EXPECT_EQ(depth::ReadOutCountText(0xFFFFFFFFu, 3), "记录条数：4294967296/3");
}

// The result follows the order of the depth records, and a depth without a partner is left out.
// The window reaches both ways in time, includes exactly 20 seconds, and an equal distance goes to
// the later probe record.
TEST(GammaHistory, MergePairsEachDepthWithTheNearestProbeRecordWithinTwentySeconds)
{
    const auto t = [](int minute, int second) { return At(2024, 7, 1, 10, minute, second); };
    // Reduces a merged list to its gamma labels, so that a case can state the expected partners as
    // plain numbers.
    const auto depths = [](const std::vector<GammaDepthRecord>& m) {
        std::vector<float> out;
        for (const GammaDepthRecord& r : m)
            out.push_back(r.gamma);
        return out;
    };
    struct Case {
        const char* name;
        std::vector<DepthLogRecord> depth;
        std::vector<GammaDepthRecord> probe;
        std::vector<float> gammas;
    };
    // Using a probe record does not consume it: in the last case the depths at 10:00:10 and
    // 10:00:20 both take record 2, and the depth at 10:05:00 finds nothing and disappears. The
    // undated cases show that such a record is passed over without ending the search.
    const Case cases[] = {
        {"nearer later", {Depth(100, t(0, 10))}, {Probe(1, t(0, 0)), Probe(2, t(0, 18))}, {2}},
        {"nearer earlier", {Depth(100, t(0, 10))}, {Probe(1, t(0, 3)), Probe(2, t(0, 18))}, {1}},
        {"tie takes later", {Depth(100, t(0, 10))}, {Probe(1, t(0, 5)), Probe(2, t(0, 15))}, {2}},
        {"19 s", {Depth(100, t(0, 19))}, {Probe(1, t(0, 0))}, {1}},
        {"20 s", {Depth(100, t(0, 20))}, {Probe(1, t(0, 0))}, {1}},
        {"21 s", {Depth(100, t(0, 21))}, {Probe(1, t(0, 0))}, {}},
        {"before the first", {Depth(100, t(0, 0)), Depth(101, t(0, 41))}, {Probe(1, t(1, 0))}, {1}},
        {"no depth", {}, {Probe(1, t(0, 0))}, {}},
        {"no probe", {Depth(100, t(0, 0))}, {}, {}},
        {"undated probe skipped",
         {Depth(100, t(0, 10))},
         {Probe(1, t(0, 0)), Probe(9, OleDateTime{0.0, OleDateTime::Invalid})},
         {1}},
        // A damaged date marked valid but beyond the date-time range is no date at all.
        {"huge depth dates undated",
         {Depth(100, OleDateTime{1e300, OleDateTime::Valid}), Depth(101, OleDateTime{-1e300, OleDateTime::Valid}),
          Depth(102, t(0, 10))},
         {Probe(1, t(0, 0))},
         {1}},
        {"huge probe date undated",
         {Depth(100, t(0, 10))},
         {Probe(9, OleDateTime{1e300, OleDateTime::Valid}), Probe(1, t(0, 5))},
         {1}},
        // Only the first record within the window and the one after it are compared: at 10:00:20
        // the search meets 10:00:00 (20 s) first and takes 10:00:10, not the exact 10:00:20.
        {"first in the window and its next",
         {Depth(100, t(0, 0)), Depth(101, t(0, 10)), Depth(102, t(0, 20)), Depth(103, t(5, 0))},
         {Probe(1, t(0, 0)), Probe(2, t(0, 10)), Probe(3, t(0, 20))},
         {1, 2, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(depths(depth::MergeByTime(c.depth, c.probe)), c.gammas) << c.name;

    // The depth comes from the log record but the time from the probe record, two seconds later
    // here, so the merged row is dated by the gamma measurement.
    const std::vector<GammaDepthRecord> merged =
        depth::MergeByTime(std::vector{Depth(123.456f, t(0, 10))}, std::vector{Probe(7.5f, t(0, 12))});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].time, t(0, 12));
    // The number cell shows the index as it stands, 0 here, whereas a probe row counts from one.
    EXPECT_EQ(depth::MergedRow(0, merged[0]),
              (depth::HistoryRow{"0", "123.46", "", "7.5", "", "", "钻进", "2024-07-01 10:00:12"}));
}

// The TVD is interpolated linearly between the two stations around the depth. Without a station on
// each side there is no value, because nothing is extrapolated.
TEST(GammaHistory, TvdComesFromTheBracketingStations)
{
    const auto station = [](float md, float tvd) {
        SurveyStation s;
        s.md = md;
        s.tvd = tvd;
        return s;
    };
    const std::vector<SurveyStation> stations{station(500, 500), station(600, 599.5f)};
    char text[32];
    // Depth 550 is halfway between the stations: 500 + 50 * 99.5 / 100 = 549.75.
    std::snprintf(text, sizeof text, "%0.2f", *depth::TvdAtDepth(550, stations));
    EXPECT_STREQ(text, "549.75");
    EXPECT_FLOAT_EQ(*depth::TvdAtDepth(500, stations), 500.0f);
    EXPECT_FLOAT_EQ(*depth::TvdAtDepth(600, stations), 599.5f);
    EXPECT_FALSE(depth::TvdAtDepth(700, stations));
    EXPECT_FALSE(depth::TvdAtDepth(550, std::vector{station(500, 500)}));
    // Two stations at the same measured depth have no distance to divide by, so the first of them
    // supplies the value.
    const std::vector<SurveyStation> equal{station(500, 480), station(500, 490), station(600, 590)};
    EXPECT_FLOAT_EQ(*depth::TvdAtDepth(500, equal), 480.0f);
    // The arguments are x, then the points (x0, y0) and (x1, y1): halfway from (0, 0) to (4, 8)
    // gives 4.
    EXPECT_FLOAT_EQ(depth::InterpolateLinear(2, 0, 0, 4, 8), 4.0f);
}

TEST(GammaHistory, DepthLogRowsAndExportTexts)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("gamma_history_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path log = dir / "depth.log";
    EXPECT_EQ(depth::ReadDepthLogRecords(log).status, depth::DepthLogReadStatus::NoFile);
    {
        // The stream lives in its own block so that it is closed, and its bytes written out,
        // before the log is read. A log with just its 8-byte header is a valid empty log, unlike a
        // missing file.
        std::ofstream out(log, std::ios::binary);
        const char header[8] = {};
        out.write(header, 8);
    }
    depth::DepthLogRead read = depth::ReadDepthLogRecords(log);
    EXPECT_EQ(read.status, depth::DepthLogReadStatus::Read);
    EXPECT_TRUE(read.records.empty());
    const DepthLogRecord first{1234.5f, At(2024, 7, 1, 10, 0, 0)};
    std::string error;
    ASSERT_TRUE(depth::AppendDepthLogRecord(log, first, 0.0f, &error)) << error;
    read = depth::ReadDepthLogRecords(log);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0], first);
    EXPECT_EQ(depth::DepthLogRow(3, first),
              (depth::HistoryRow{"3", "1234.50", "", "", "", "", "钻进", "2024-07-01 10:00:00"}));
    fs::remove_all(dir);

    const depth::HistoryRow row{"1", "", "12.5", "", "", "", "", "x"};
    // Empty cells in the numeric columns 1 to 5 are exported as "0", while the empty status text
    // in column 6 stays empty.
    EXPECT_EQ(depth::ExportRowTexts(row), (std::vector<std::string>{"1", "0", "12.5", "0", "0", "0", "", "x"}));
}

TEST(GammaHistory, ADepthLogTooBigToListIsRefusedBeforeAnythingIsAllocated)
{
    const fs::path dir = fs::temp_directory_path() / ("gamma_history_big_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // 1.6 GB of holes: 100 million records by its size.
    const fs::path log = dir / "depth.log";
    // The sparse file reports its full size without filling the disk. The size alone gives the
    // count: (1600000008 - 8) / 16 = 100000000 records, a hundred times the limit in the message.
    ASSERT_TRUE(testenv::MakeSparseFile(log, 8 + 16ull * 100'000'000));
    const std::string text =
        log.generic_string() + "过大（1600000008字节，100000000条记录），最多可加载1000000条记录。";
    // The read runs with 256 MiB of address space, too little for the 1.6 GB of records, so the
    // refusal must come from the file size before any list is reserved. The checks are folded into
    // the exit code, 0 meaning that status, empty list and message all matched.
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(256u << 20, [&] {
        const depth::DepthLogRead read = depth::ReadDepthLogRecords(log);
        return read.status == depth::DepthLogReadStatus::TooLarge && read.records.empty() && read.error == text ? 0
                                                                                                               : 1;
    });
    EXPECT_EQ(code, 0);
    fs::remove_all(dir);
}

}  // namespace
