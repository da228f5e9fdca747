// The depth logs, the hole-depth "←" header write and the stretch after a tally correction.

#include "child_process.h"
#include "depth/messages/display_message_log.h"
#include "depth/tracking/depth_logs.h"
#include "depth/tracking/depth_tracker.h"
#include "depth_log_bytes.h"
#include "depth_test_support.h"
#include "special_files.h"
#include "shared/depth_records.h"
#include "shared/gamma_depth_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace depthtest;

namespace {

// Checks the depth logs byte by byte: the tests set the tracker's state or lay down a log by hand,
// call the tracker and compare the file with bytes built separately. A log is an 8-byte header, a
// 4-byte counter and then a depth, followed by records of one fixed size, so record i starts at 8
// + i·size. Appends depend on the state (drilling, interval, last logged depth), while the header
// write and the stretch work on a log that already exists. An empty result from an append or a
// correction means either "written" or "nothing to do", so the file is looked at as well.
DepthLogRecord DepthAt(float depth, int second = 0)
{
    return DepthLogRecord{depth, platform::MakeDateTime({2024, 6, 30, 9, 0, second})};
}

// Fills the fields beside the depth with non-zero values, and varies gamma and time with the
// second, so that a rewrite that clears, shifts or swaps record bytes shows in a byte comparison.
GammaDepthRecord GammaAt(float depth, int second = 0)
{
    GammaDepthRecord r;
    r.gamma = 70.0f + static_cast<float>(second);
    r.downGamma = 12.5f;
    r.depth = depth;
    r.drillState = DrillStateRemeasure;
    r.reserved = {1, 2, 3};
    r.time = platform::MakeDateTime({2024, 6, 30, 9, 0, second});
    r.spare = {9, 8, 7, 6};
    return r;
}

// Reads the depths of the whole records behind the 8-byte header. A partial record at the end is
// skipped without notice, so a caller that cares about a torn tail must check the log's size as
// well.
template <class Record>
std::vector<float> Depths(const Bytes& log)
{
    std::vector<float> out;
    // The end of record i must lie inside the log: with 16-byte records, 40 bytes give two depths,
    // and so do 47.
    for (std::size_t i = 0; 8 + (i + 1) * Record::kSize <= log.size(); ++i) {
        const Record r = testenv::RecordAt<Record>(log, i);
        if constexpr (std::is_same_v<Record, DepthLogRecord>)
            out.push_back(r.holeDepth);
        else
            out.push_back(r.depth);
    }
    return out;
}

// The tracker is built on the host and the tally, so both are declared before it: members are
// constructed in this order and destroyed in reverse. Tests change the host's coefficients after
// construction and expect the next call to use them.
class LogsTest : public DepthFolderTest {
protected:
    StandInHost host;
    StandInTally tally;
    depth::DepthTracker tracker{host, tally};
};

}  // namespace

// ---- Appends and the header write

TEST_F(LogsTest, TwoAdvancesOfThreeCentimetresGiveOneRecordAtTheSecond)
{
    tracker.LoadDepthSettings();  // interval 0.05, hole and last logged 1000
    // 1000.03 is 0.03 past the last logged depth, less than the interval of 0.05. No record is
    // due, and the last logged depth must stay at 1000, or the two small advances would never add
    // up to one record.
    EditState(tracker, [&](depth::DepthState& s) {
        s.drillState = DrillStateDrilling;
        s.holeDepth = 1000.03f;
    });
    EXPECT_FALSE(tracker.AppendDepthLog().has_value());
    EXPECT_FALSE(Exists("Save/depth.log"));
    EXPECT_EQ(tracker.State().lastLoggedDepth, 1000.0f);
    // Now 0.06 past 1000, so the interval is reached. The record carries the depth of this moment,
    // 1000.06, not 1000.05, and the new file's header takes the same depth with counter 0.
    EditState(tracker, [&](depth::DepthState& s) { s.holeDepth = 1000.06f; });
    EXPECT_FALSE(tracker.AppendDepthLog().has_value());
    const Bytes log = Read("Save/depth.log");
    EXPECT_EQ(log, testenv::DepthLogBytes(testenv::HeaderBytes(0, 1000.06f),
                                          std::vector<DepthLogRecord>{{1000.06f, TestClock()}}));
    EXPECT_EQ(tracker.State().lastLoggedDepth, 1000.06f);

    // Only while drilling.
    EditState(tracker, [&](depth::DepthState& s) {
        // This is 0.14 past the last logged depth, more than the interval, so the drill state
        // alone keeps the record out.
        s.holeDepth = 1000.2f;
        s.drillState = DrillStateRemeasure;
    });
    tracker.AppendDepthLog();
    EXPECT_EQ(Read("Save/depth.log"), log);
}

TEST_F(LogsTest, DepthTimeRecordsOfTwentyBytes)
{
    // Before the first reading the bit depth is no depth: no record.
    EditState(tracker, [&](depth::DepthState& s) { s.holeDepth = 1000.0f; });
    // No failure is returned although nothing is written, so the missing file is what proves that
    // the record was skipped.
    ASSERT_FALSE(tracker.AppendDepthTimeLog().has_value());
    EXPECT_FALSE(Exists("Save/depth2.log"));

    EditState(tracker, [&](depth::DepthState& s) {
        s.firstReadingSeen = 1;
        // Given as bits rather than as a decimal, so that the same four bytes can be expected in
        // the header and in the record without any rounding.
        s.holeDepth = FloatFromHex("11 0D 7A 44");
        s.bitDepth = FloatFromHex("11 0D 7A 44");
    });
    EXPECT_EQ(Four(tracker.State().holeDepth), "1000.2042");
    ASSERT_FALSE(tracker.AppendDepthTimeLog().has_value());
    const Bytes record = Hex("A5 5A BB C6 30 34 E6 40 00 00 00 00 11 0D 7A 44 11 0D 7A 44");
    // The expected header: counter 0, then the hole depth at the moment the file is created.
    Bytes expected = Hex("00 00 00 00 11 0D 7A 44");
    expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(Read("Save/depth2.log"), expected);

    // Every tick adds 20 bytes, whatever changed; the header keeps the depth at creation.
    EditState(tracker, [&](depth::DepthState& s) { s.holeDepth = 1001.0f; });
    ASSERT_FALSE(tracker.AppendDepthTimeLog().has_value());
    const Bytes log = Read("Save/depth2.log");
    ASSERT_EQ(log.size(), 8u + 2 * 20);
    EXPECT_EQ(Slice(log, 0, 28), expected);
    // The second record starts at 8 + 20 = 28. Its first 12 bytes equal those of the first record,
    // and the hole depth follows at 28 + 12 = 40.
    EXPECT_EQ(Slice(log, 28, 12), Slice(record, 0, 12));
    EXPECT_EQ(Slice(log, 40, 4), FloatBytes(1001.0f));
}

TEST_F(LogsTest, AppendAfterATornTailLandsOnTheRecordGrid)
{
    Bytes log = testenv::DepthLogBytes(testenv::HeaderBytes(0, 990.0f),
                                       std::vector<DepthLogRecord>{DepthAt(990.5f), DepthAt(991.0f)});
    const Bytes whole = log;
    // The log is now 45 bytes long. A record simply added at the end would start at 45, and every
    // reader that steps by 16 from byte 8 would misread it; it has to start at 40, over the torn
    // bytes.
    log.insert(log.end(), {0xAA, 0xBB, 0xCC, 0xDD, 0xEE});  // 8 + 16·2 + 5 bytes
    Write("Save/depth.log", log);
    EditState(tracker, [&](depth::DepthState& s) {
        s.drillState = DrillStateDrilling;
        s.recordInterval = 0.05f;
        // The hole is 0.5 past this depth, well over the interval, so the append is due.
        s.lastLoggedDepth = 991.0f;
        s.holeDepth = 991.5f;
    });
    ASSERT_FALSE(tracker.AppendDepthLog().has_value());
    const Bytes after = Read("Save/depth.log");
    // 8 + 3·16 = 56 bytes: the five torn bytes are gone and the two whole records are untouched.
    ASSERT_EQ(after.size(), 8u + 3 * 16);
    EXPECT_EQ(Slice(after, 0, 40), whole);
    EXPECT_EQ(Slice(after, 40, 16), testenv::RecordBytes(DepthLogRecord{991.5f, TestClock()}));
}

TEST_F(LogsTest, HoleDepthArrowWritesOnlyTheHeaderDepth)
{
    // The counters 3 and 7 differ from each other and from zero, so a header write that resets or
    // counts up the counter is caught.
    const Bytes depthLog = testenv::DepthLogBytes(testenv::HeaderBytes(3, 1000.0f),
                                                  std::vector<DepthLogRecord>{DepthAt(1000.5f, 1), DepthAt(1001.0f, 2)});
    const Bytes gammaLog = testenv::DepthLogBytes(testenv::HeaderBytes(7, 990.0f),
                                                  std::vector<GammaDepthRecord>{GammaAt(990.5f, 1), GammaAt(991.0f, 2)});
    Write("Save/depth.log", depthLog);
    Write("Save/gmdepth.log", gammaLog);
    host.coefficients.gammaZeroLength = 10.0f;  // not taken off: the typed depth goes in as it is

    const depth::DepthResult r = tracker.OnSetHoleDepth("1005");
    EXPECT_TRUE(r.failures.empty());
    for (const auto& [name, before] : {std::pair{"Save/depth.log", depthLog}, std::pair{"Save/gmdepth.log", gammaLog}}) {
        SCOPED_TRACE(name);
        Bytes expected = before;
        const Bytes depth = Hex("00 40 7B 44");
        // The depth sits behind the 4-byte counter, so bytes 4 to 7 are the ones that may differ.
        // Subtracting the zero length would have put 995 there instead of 1005.
        std::copy(depth.begin(), depth.end(), expected.begin() + 4);
        EXPECT_EQ(Read(name), expected);
    }
}

// The typed depth still reaches the tracker's state when there is no log to write it to; a missing
// log is no failure and is not created.
TEST_F(LogsTest, HoleDepthArrowCreatesNoLog)
{
    const depth::DepthResult r = tracker.OnSetHoleDepth("1005");
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(tracker.State().holeDepth, 1005.0f);
    EXPECT_FALSE(Exists("Save/depth.log"));
    EXPECT_FALSE(Exists("Save/gmdepth.log"));
    EXPECT_FALSE(Exists("Save/depth2.log"));
}

TEST_F(LogsTest, FailedAppendIsReportedAndTheRecordLost)
{
    // The parent folder does not exist, so the append cannot create its file.
    depth::DepthPaths paths;
    paths.depthLog = m_dir / "Missing" / "depth.log";
    paths.depthTimeLog = m_dir / "Missing" / "depth2.log";
    depth::DepthTracker elsewhere(host, tally, paths);
    EditState(elsewhere, [&](depth::DepthState& s) {
        // Drilling, with the hole far past the last logged depth of 0, makes the append due.
        // Otherwise it would return without trying the file, and there would be no failure to see.
        s.drillState = DrillStateDrilling;
        s.recordInterval = 0.05f;
        s.holeDepth = 1000.5f;
    });
    const auto failure = elsewhere.AppendDepthLog();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->path, paths.depthLog);
    EXPECT_TRUE(failure->boxText.empty());
    EXPECT_NE(failure->error.find("depth.log"), std::string::npos) << failure->error;
    // The last logged depth does not move on a failed write, so it never names a depth that is not
    // in the log.
    EXPECT_EQ(elsewhere.State().lastLoggedDepth, 0.0f);
    // Without a first reading the depth-time append returns early with no failure, before it
    // reaches the bad path.
    EditState(elsewhere, [&](depth::DepthState& s) { s.firstReadingSeen = 1; });
    const auto timeFailure = elsewhere.AppendDepthTimeLog();
    ASSERT_TRUE(timeFailure.has_value());
    EXPECT_EQ(timeFailure->path, paths.depthTimeLog);
}

// ---- The stretch, one table

namespace {

// One log before and after a correction. With d the header depth and k = c / (b − d), a depth x
// above d becomes (x − k·d) / (1 − k): d stays in place and the old end point b − c lands on b.
// For d = 1000, b = 1010 and c = 2, k is 0.2 and 1008 becomes (1008 − 200) / 0.8 = 1010.
struct StretchCase {
    const char* name;
    bool gamma;              // "Save/gmdepth.log" through CorrectGammaDepthLog, else "Save/depth.log"
    float gammaZeroLength;
    int32_t counter;
    float headerDepth;
    std::vector<float> depths;
    float newHoleDepth;      // b (less the zero length for the gamma log)
    float correction;        // c
    std::vector<const char*> expectedDepths;  // hex of each depth after, nullptr: unchanged
    bool unchanged;          // the file stays byte for byte
    int32_t expectedCounter;
    float expectedHeaderDepth;
};

}  // namespace

// A FIFO (or a socket, a device, a folder) in place of a file the depth tracking opens by name
// is refused at once by its reader, with the file's name; none of them waits for a writer that
// never comes. Each call runs in a child, killed should it hang.
TEST_F(LogsTest, WhatIsNotARegularFileIsRefusedAtOnce)
{
    const depth::DisplayMessageLog messages;
    struct Case {
        const char* file;
        const char* reader;
        // Success gives a word such as "loaded" or "appended", or an empty text, none of which
        // contains the expected phrase, so a reader that accepts the special file fails the check.
        std::function<std::string()> read;  // the error text the user is given
    };
    const std::vector<Case> cases = {
        {"Save/depth.ini", "the depth settings",
         [&] {
             const depth::DepthResult load = tracker.LoadDepthSettings();
             return load.failures.empty() ? std::string("loaded") : load.failures[0].error;
         }},
        {"Save/depth.log", "an appended depth", [&] {
             std::string error;
             return depth::AppendDepthLogRecord(depth::kDepthLogPath, DepthAt(100.0f), 0.0f, &error) ? "appended" : error;
         }},
        {"Save/depth.log", "the hole depth",
         [&] { return depth::WriteHeaderDepth(depth::kDepthLogPath, 16, depth::kMaxDepthLogRecords, 5.0f).error; }},
        {"Save/sxmsg.log", "the message history", [&] {
             const auto read = messages.Read();
             return read.ok ? std::string("read") : read.error;
         }},
        {"Save/sxmsg.log", "a sent message", [&] {
             std::string error;
             return messages.Append("AB", &error) ? "appended" : error;
         }},
    };
    for (const testenv::SpecialFile kind : {testenv::SpecialFile::Fifo, testenv::SpecialFile::Device}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(testenv::SpecialFileName(kind)) + " as " + c.file + ", " + c.reader);
            ASSERT_TRUE(testenv::MakeSpecialFile(c.file, kind));
            const std::optional<std::string> text = testenv::TextFromChild(c.read);
            ASSERT_TRUE(text) << "did not return";
            EXPECT_NE(text->find(std::string(c.file) + " is not a regular file"), std::string::npos) << *text;
            // The next case may use the same name, and its special file needs the place free.
            fs::remove(c.file);
        }
    }
}

TEST_F(LogsTest, StretchTable)
{
    // In these cases the counter rises by the number of records less one: three take it from 0 to
    // 2, two from 5 to 6, and an empty log leaves it at 4. With zero length 10, b is 1010 − 10 =
    // d, which would make k a division by zero, so that file keeps even its header. In the "no
    // mirror" case the old end point is 1001 − 2 = 999, below d, so only the header changes.
    const std::vector<StretchCase> cases = {
        {"1008 and 1004 move, 999 stays", false, 0.0f, 0, 1000.0f, {1008.0f, 1004.0f, 999.0f}, 1010.0f, 2.0f,
         {"00 80 7C 44", "00 40 7B 44", nullptr}, false, 2, 1010.0f},
        {"gamma with zero length 10: b = d", true, 10.0f, 0, 1000.0f, {1008.0f, 1004.0f, 999.0f}, 1010.0f, 2.0f,
         {nullptr, nullptr, nullptr}, true, 0, 1000.0f},
        {"gamma with zero length 0 stretches alike", true, 0.0f, 0, 1000.0f, {1008.0f, 1004.0f, 999.0f}, 1010.0f, 2.0f,
         {"00 80 7C 44", "00 40 7B 44", nullptr}, false, 2, 1010.0f},
        {"c = 0 keeps the depths, rewrites the header", false, 0.0f, 5, 1000.0f, {1003.0f, 1006.5f}, 1008.0f, 0.0f,
         {nullptr, nullptr}, false, 6, 1008.0f},
        {"old end point below d: no mirror", false, 0.0f, 0, 1000.0f, {1000.5f, 1001.0f, 998.0f}, 1001.0f, 2.0f,
         {nullptr, nullptr, nullptr}, false, 2, 1001.0f},
        {"no records: counter unchanged", false, 0.0f, 4, 1000.0f, {}, 1010.0f, 2.0f, {}, false, 4, 1010.0f},
    };
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const char* name = c.gamma ? "Save/gmdepth.log" : "Save/depth.log";
        // Both logs go, so that a case finds its own log and nothing from the case before.
        fs::remove(m_dir / "Save/depth.log");
        fs::remove(m_dir / "Save/gmdepth.log");
        Bytes before;
        if (c.gamma) {
            std::vector<GammaDepthRecord> records;
            for (std::size_t i = 0; i < c.depths.size(); ++i)
                records.push_back(GammaAt(c.depths[i], static_cast<int>(i)));
            before = testenv::DepthLogBytes(testenv::HeaderBytes(c.counter, c.headerDepth), records);
        } else {
            std::vector<DepthLogRecord> records;
            for (std::size_t i = 0; i < c.depths.size(); ++i)
                records.push_back(DepthAt(c.depths[i], static_cast<int>(i)));
            before = testenv::DepthLogBytes(testenv::HeaderBytes(c.counter, c.headerDepth), records);
        }
        Write(name, before);
        // Set for every case, since the host outlives the loop and a zero length of 10 would carry
        // over into the next gamma case.
        host.coefficients.gammaZeroLength = c.gammaZeroLength;
        const auto failure = c.gamma ? tracker.CorrectGammaDepthLog(c.newHoleDepth, c.correction)
                                     : tracker.CorrectDepthLog(c.newHoleDepth, c.correction);
        EXPECT_FALSE(failure.has_value());
        const Bytes after = Read(name);
        if (c.unchanged) {
            EXPECT_EQ(after, before);
            continue;
        }
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(Slice(after, 0, 8), testenv::HeaderBytes(c.expectedCounter, c.expectedHeaderDepth));
        const std::size_t size = c.gamma ? GammaDepthRecord::kSize : DepthLogRecord::kSize;
        // The depth opens a depth-log record but lies further inside a gamma record, so the
        // comparison needs the offset as well as the size.
        const std::size_t at = c.gamma ? GammaDepthRecord::kDepthOffset : 0;
        for (std::size_t i = 0; i < c.depths.size(); ++i) {
            SCOPED_TRACE(i);
            const std::size_t offset = 8 + i * size;
            const Bytes depth = c.expectedDepths[i] ? Hex(c.expectedDepths[i]) : FloatBytes(c.depths[i]);
            EXPECT_EQ(Slice(after, offset + at, 4), depth);
            // Every other byte of the record as it was.
            Bytes expected = Slice(before, offset, size);
            // The expectation is the old record with four bytes replaced, which also covers the
            // time and the reserved and spare bytes.
            std::copy(depth.begin(), depth.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
            EXPECT_EQ(Slice(after, offset, size), expected);
        }
    }
    // Ties the hex in the table to readable depths: 1008 moves to 1010 and 1004 to 1005.
    EXPECT_EQ(FloatFromHex("00 80 7C 44"), 1010.0f);
    EXPECT_EQ(FloatFromHex("00 40 7B 44"), 1005.0f);
}

TEST_F(LogsTest, StretchOfAMissingLogCreatesNothing)
{
    EXPECT_FALSE(tracker.CorrectDepthLog(1010.0f, 2.0f).has_value());
    EXPECT_FALSE(tracker.CorrectGammaDepthLog(1010.0f, 2.0f).has_value());
    EXPECT_FALSE(Exists("Save/depth.log"));
    EXPECT_FALSE(Exists("Save/gmdepth.log"));
}

TEST_F(LogsTest, StretchDropsATornTail)
{
    Bytes log = testenv::DepthLogBytes(testenv::HeaderBytes(0, 1000.0f),
                                       std::vector<DepthLogRecord>{DepthAt(1008.0f), DepthAt(1004.0f)});
    // Seven bytes make a 47-byte log, less than half a record over. The stretch must cut it back
    // to 40 bytes while it moves the two whole records.
    log.insert(log.end(), {1, 2, 3, 4, 5, 6, 7});
    Write("Save/depth.log", log);
    EXPECT_FALSE(tracker.CorrectDepthLog(1010.0f, 2.0f).has_value());
    const Bytes after = Read("Save/depth.log");
    // The size is checked first because Depths would pass over a tail that was left in place.
    ASSERT_EQ(after.size(), 8u + 2 * 16);
    EXPECT_EQ(Depths<DepthLogRecord>(after), (std::vector<float>{1010.0f, 1005.0f}));
    EXPECT_EQ(Slice(after, 0, 8), testenv::HeaderBytes(1, 1010.0f));
}

// Calls the record arithmetic directly on buffers, without a file or a tracker. The old end point
// 1001 − 2 = 999 lies below the header depth 1000, so k is 2 and the stretch would turn the order
// of the depths around.
TEST(StretchRecords, MirroredStretchIsNotApplied)
{
    // The formula with 1 - k < 0 would turn 1000.5 into 999.5; the records stay.
    Bytes header = testenv::HeaderBytes(0, 1000.0f);
    Bytes records(16);
    platform::StoreF32(records.data(), 1000.5f);
    // Starts at a value the call cannot give for one record, so the 0 checked below must have been
    // written by the call.
    std::size_t moved = 99;
    EXPECT_TRUE(depth::StretchRecords(header, records, 16, 0, 1001.0f, 2.0f, &moved));
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(platform::LoadF32(records.data()), 1000.5f);
    // The header still takes the new hole depth although no record moved, and with a single record
    // the counter stays at 0.
    EXPECT_EQ(header, testenv::HeaderBytes(0, 1001.0f));
    // What the formula would have given.
    const float k = 2.0f / (1001.0f - 1000.0f);
    // (1000.5 − 2000) / (1 − 2) = 999.5: a depth below the hole would have jumped above the header
    // depth's side of the log.
    EXPECT_EQ((1000.5f - k * 1000.0f) / (1.0f - k), 999.5f);
}
