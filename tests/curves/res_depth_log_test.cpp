// The resistivity logs as the curve editor reads and writes them: loading records the main
// program logged (through the shared record log and through its own writer, in other processes,
// also while it keeps appending), refusing what cannot be read, the exact bytes "插值保存" writes,
// the records appended meanwhile and a failing write.

#include "curves/tables/res_depth_log.h"
#include "curves/interpolation/res_interpolation.h"
#include "displays/res_log.h"
#include "file_size_limit.h"
#include "core/survey/parameter_codes.h"
#include "platform/record_log.h"
#include "platform/text.h"
#include "test_environment.h"
#include "address_space_limit.h"

#include "child_process.h"
#include "depth_log_bytes.h"

#include "res_record_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace curves;

namespace {

using Bytes = std::vector<uint8_t>;
using testenv::ConcatBytes;
using testenv::RecordBytes;
using testenv::SliceBytes;
using testenv::kGr;
using testenv::kR1;
using testenv::kRd;
using testenv::kRs;

ResDepthRecord Record(float depth, std::initializer_list<std::pair<int, float>> channels, uint8_t state = 1)
{
    return testenv::ResRecordAt(depth, channels, state);
}

void Append(const fs::path& path, const ResDepthRecord& record)
{
    platform::RecordLog log(path, 8, ResDepthRecord::kSize);
    ASSERT_TRUE(log.Append(RecordBytes(record), Bytes(8, 0)));
}

std::vector<std::string> Column(const std::vector<ResTableRow>& rows, int column)
{
    std::vector<std::string> texts;
    for (const ResTableRow& r : rows)
        texts.push_back(r[static_cast<std::size_t>(column)]);
    return texts;
}

// The main program keeps these deep-resistivity records (each at a new depth, while drilling).
bool Offer(const std::vector<ResDepthRecord>& records)
{
    displays::ResLogs logs;
    displays::ResChannelFlags flags{};
    for (const ResDepthRecord& r : records)
        if (!logs.Offer(r, param_code::kLwdResDeep, flags).written)
            return false;
    return true;
}

class ResDepthLog : public ::testing::Test {
protected:
    ResDepthLog() : m_dir(testenv::FreshDir("res-depth-log")), m_cwd(m_dir) { fs::create_directory("Save"); }

    static Bytes File(const char* path = kResInterpolationLogPath) { return testenv::ReadFileBytes(path); }

    fs::path m_dir;
    testenv::ScopedCurrentDir m_cwd;
};

}  // namespace

TEST_F(ResDepthLog, LoadingListsEveryRecordWithAChannel)
{
    ResDepthRecord invalidTime = Record(104.0f, {{kGr, 45.0f}}, 1);
    invalidTime.time.status = platform::OleDateTime::Invalid;
    ResDepthRecord zeros = Record(102.0f, {});
    zeros.channels[3] = 0.0f;
    for (const ResDepthRecord& r : {Record(100.0f, {{kRd, 10.0f}, {kR1, 3.4f}}), Record(101.0f, {{kRs, 5.0f}}, 2), zeros,
                                    Record(103.0f, {{kRd, 7.0f}}, 9), invalidTime})
        Append(kResLogPath, r);
    // A torn tail of 100 bytes (a writer that died mid-record).
    Bytes file = File(kResLogPath);
    file.insert(file.end(), 100, 0x41);
    testenv::WriteFileBytes(kResLogPath, file);

    const ResLogLoad load = LoadResLog();
    ASSERT_EQ(load.status, RecordLogReadStatus::Loaded) << load.error;
    const std::vector<ResTableRow> rows = ResRowsOf(load);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(Column(rows, kResColMd), (std::vector<std::string>{"100.00", "101.00", "103.00", "104.00"}));
    EXPECT_EQ(Column(rows, kRd), (std::vector<std::string>{"10.0", "", "7.0", ""}));
    EXPECT_EQ(Column(rows, kR1), (std::vector<std::string>{"3.4", "", "", ""}));
    EXPECT_EQ(Column(rows, kRs), (std::vector<std::string>{"", "5.0", "", ""}));
    EXPECT_EQ(Column(rows, kResColState), (std::vector<std::string>{"钻进", "坐卡", "", "钻进"}));
    EXPECT_EQ(Column(rows, kResColTime), (std::vector<std::string>{"2024-03-04 05:06:07", "2024-03-04 05:06:07",
                                                                   "2024-03-04 05:06:07", "Invalid DateTime"}));
    // The log is only read.
    EXPECT_EQ(File(kResLogPath), file);
    // No copy log yet: nothing known of it.
    EXPECT_FALSE(load.state.known);

    // A header alone, or a file shorter than a header: no rows.
    testenv::WriteFileBytes(kResLogPath, Bytes(8, 0));
    EXPECT_EQ(LoadResLog().status, RecordLogReadStatus::Loaded);
    EXPECT_EQ(LoadResLog().listed, 0u);
    testenv::WriteFileBytes(kResLogPath, Bytes(3, 0));
    EXPECT_EQ(LoadResLog().status, RecordLogReadStatus::Loaded);
    EXPECT_EQ(LoadResLog().listed, 0u);
}

TEST_F(ResDepthLog, WhatCannotBeLoaded)
{
    EXPECT_EQ(LoadResLog().status, RecordLogReadStatus::Missing);
    EXPECT_TRUE(LoadResLog().error.empty());

    // A folder in the log's place opens but cannot be read.
    fs::create_directory(kResLogPath);
    ResLogLoad load = LoadResLog();
    EXPECT_EQ(load.status, RecordLogReadStatus::Failed);
    EXPECT_NE(load.error.find("Save/resDepth.log"), std::string::npos) << load.error;
    EXPECT_NE(load.error.find("not a regular file"), std::string::npos) << load.error;
    fs::remove(kResLogPath);

    // A sparse file of 100 GB is refused by its size.
    const int fd = ::open(kResLogPath, O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 100LL * 1000 * 1000 * 1000), 0);
    ::close(fd);
    load = LoadResLog();
    EXPECT_EQ(load.status, RecordLogReadStatus::TooLarge);
    EXPECT_TRUE(load.records.empty());
    EXPECT_NE(load.error.find("Save/resDepth.log"), std::string::npos) << load.error;
    EXPECT_NE(load.error.find("100000000000字节"), std::string::npos) << load.error;
    EXPECT_NE(load.error.find("最多可加载2000000条记录"), std::string::npos) << load.error;
}

// A log at the cap loads within a gibibyte: the records as read, the listed
// ones moved to the front in place.
TEST_F(ResDepthLog, ALogAtTheCapLoadsWithinOneGibibyte)
{
    ASSERT_TRUE(testenv::MakeSparseFile(kResLogPath, 8 + uint64_t{ResDepthRecord::kSize} * kMaxResLogRecords));
    ResDepthRecord last;
    last.channels[0] = 12.5f;
    last.depth = 900.0f;
    std::vector<uint8_t> bytes(ResDepthRecord::kSize);
    last.Write(bytes.data());
    const int fd = ::open(kResLogPath, O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 8 + off_t{ResDepthRecord::kSize} * (kMaxResLogRecords - 1)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(1u << 30, [] {
        const ResLogLoad load = LoadResLog();
        return load.status == RecordLogReadStatus::Loaded && load.listed == 1 &&
                       ResRowFromRecord(ResDepthRecord::Read(load.records.data()), 0)[1] == "900.00"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(code, 0);
}

// "插值保存" writes every row of the table, and a workbook import makes a table of 1,048,575 rows:
// such a log, with the main program's appends after it, loads back.
TEST_F(ResDepthLog, AFullHeightTableSavedLoadsBack)
{
    constexpr std::size_t kRows = 1'048'575 + 1'000;
    std::vector<ResDepthRecord> records(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        records[i].channels[10] = 5.0f;
        records[i].depth = 100.0f + 0.1f * static_cast<float>(i);
    }
    const float lastDepth = records.back().depth;
    const InterpolationLogSave save = SaveResInterpolationLog(std::span<const ResDepthRecord>(records), {});
    ASSERT_TRUE(save.ok) << save.error;
    records = {};
    const ResLogLoad load = LoadResLog(kResInterpolationLogPath);
    ASSERT_EQ(load.status, RecordLogReadStatus::Loaded) << load.error;
    EXPECT_EQ(load.listed, kRows);
    EXPECT_EQ(ResRowFromRecord(ResDepthRecord::Read(load.records.data() + (kRows - 1) * ResDepthRecord::kSize), 0)[1],
              platform::FormatC("%0.2f", static_cast<double>(lastDepth)));
}

TEST_F(ResDepthLog, SavingWritesEveryChannelOfEveryRow)
{
    ResTableRow row;
    row[0] = "0";
    row[kResColMd] = "812.00";
    row[kRs] = "12.5";
    row[kR1] = "3.4";
    row[kGr] = "45.0";
    row[kResColState] = "钻进";
    const InterpolationLogSave save = SaveResInterpolationLog(std::vector{row}, {});
    ASSERT_TRUE(save.ok) << save.error;
    const Bytes file = File();
    ASSERT_EQ(file.size(), 8u + 252u);
    EXPECT_EQ(SliceBytes(file, 0, 8), testenv::HexBytes("01 00 00 00 00 00 00 00"));
    const Bytes record = SliceBytes(file, 8, 252);
    const Bytes minusOne = testenv::HexBytes("00 00 80 BF");
    EXPECT_EQ(SliceBytes(record, 0, 4), testenv::HexBytes("00 00 48 41"));
    for (std::size_t at = 4; at <= 76; at += 4)
        EXPECT_EQ(SliceBytes(record, at, 4), minusOne) << at;
    EXPECT_EQ(SliceBytes(record, 80, 4), testenv::HexBytes("9A 99 59 40"));
    for (std::size_t at = 84; at <= 196; at += 4)
        EXPECT_EQ(SliceBytes(record, at, 4), minusOne) << at;
    EXPECT_EQ(SliceBytes(record, 200, 4), testenv::HexBytes("00 00 34 42"));
    for (std::size_t at = 204; at <= 216; at += 4)
        EXPECT_EQ(SliceBytes(record, at, 4), minusOne) << at;
    EXPECT_EQ(SliceBytes(record, 220, 4), testenv::HexBytes("00 00 4B 44"));
    EXPECT_EQ(SliceBytes(record, 224, 12), Bytes(12, 0));
    EXPECT_EQ(SliceBytes(record, 236, 4), testenv::HexBytes("01 00 00 00"));
    EXPECT_EQ(SliceBytes(record, 240, 8), Bytes(8, 0));
    EXPECT_EQ(SliceBytes(record, 248, 4), testenv::HexBytes("01 00 00 00"));

    // Read back: the row again, its time now "Invalid DateTime", hidden R1 and GR kept.
    const ResLogLoad load = LoadResLog(kResInterpolationLogPath);
    ASSERT_EQ(load.status, RecordLogReadStatus::Loaded) << load.error;
    ResTableRow expected = row;
    expected[kResColTime] = "Invalid DateTime";
    EXPECT_EQ(ResRowsOf(load), std::vector{expected});
    EXPECT_TRUE(load.state.known);
    EXPECT_EQ(load.state.records, 1u);

    // An empty table writes the header alone.
    ASSERT_TRUE(SaveResInterpolationLog(std::vector<ResTableRow>{}, {}).ok);
    EXPECT_EQ(File(), Bytes(8, 0));
}

TEST_F(ResDepthLog, RecordsTheMainProgramAppendsMeanwhileFollowTheTable)
{
    ASSERT_TRUE(testenv::InChild([] {
        return Offer({Record(812.03f, {{kRd, 10.0f}}), Record(812.47f, {{kRd, 20.0f}})});
    }));
    // The table loads the raw log and interpolates it at 0.1 m.
    const ResLogLoad load = LoadResLog();
    ASSERT_EQ(load.status, RecordLogReadStatus::Loaded) << load.error;
    EXPECT_TRUE(load.state.known);
    EXPECT_EQ(load.state.records, 2u);
    const std::vector<ResTableRow> loaded = ResRowsOf(load);
    std::vector<ResRangeRow> range;
    for (const ResTableRow& r : loaded)
        range.push_back(ResRangeRowOf(r));
    ResChannelFlags shown{};
    shown[kRd - kResColFirstChannel] = true;
    const ResInterpolation result = InterpolateRes(range, {812.03f, 812.47f, 0.1f, false}, shown);
    std::vector<ResTableRow> table;
    for (std::size_t j = 0; j < result.size(); ++j)
        table.push_back(ResInterpolatedRowTexts(result, j, j));
    ASSERT_EQ(table.size(), 6u);

    // Meanwhile the main program keeps three more records.
    ASSERT_TRUE(testenv::InChild([] {
        return Offer({Record(813.0f, {{kRd, 41.0f}}), Record(813.1f, {{kRd, 42.0f}}), Record(813.2f, {{kRd, 43.0f}})});
    }));
    const Bytes before = File();
    const Bytes three = SliceBytes(before, before.size() - 3 * 252, 3 * 252);

    const InterpolationLogSave save = SaveResInterpolationLog(table, load.state);
    ASSERT_TRUE(save.ok) << save.error;
    EXPECT_EQ(save.carried, 3u);
    Bytes tableBytes;
    uint8_t state = 0;
    for (const ResTableRow& r : table) {
        const ResDepthRecord record = ResRecordFromRow(r, state);
        state = record.drillState;
        const Bytes b = RecordBytes(record);
        tableBytes.insert(tableBytes.end(), b.begin(), b.end());
    }
    const Bytes saved = File();
    EXPECT_EQ(saved, ConcatBytes({testenv::HexBytes("06 00 00 00 00 00 00 00"), tableBytes, three}));

    // The main program's next record lands after them; the raw log was never written here.
    const Bytes raw = File(kResLogPath);
    const ResDepthRecord next = Record(813.3f, {{kRd, 44.0f}});
    ASSERT_TRUE(testenv::InChild([&] { return Offer({next}); }));
    EXPECT_EQ(File(), ConcatBytes({saved, RecordBytes(next)}));
    EXPECT_EQ(File(kResLogPath), ConcatBytes({raw, RecordBytes(next)}));

    // Read back, the table shows the interpolated rows and the main program's four records.
    const std::vector<ResTableRow> back = ResRowsOf(LoadResLog(kResInterpolationLogPath));
    ASSERT_EQ(back.size(), 10u);
    EXPECT_EQ(back[5][kRd], "20.0");
    EXPECT_EQ(back[6][kRd], "41.0");
    EXPECT_EQ(back[9][kResColTime], "2024-03-04 05:06:07");
}

TEST_F(ResDepthLog, LoadsBesideAnAppendingMainProgramSeeWholeRecords)
{
    constexpr int kRecords = 1000;
    const pid_t child = testenv::StartChildWhenReady([](const std::function<void()>& ready) {
        ready();
        displays::ResLogs logs;
        displays::ResChannelFlags flags{};
        bool ok = true;
        for (int i = 0; i < kRecords; ++i) {
            const ResDepthRecord r = Record(200.0f + 0.01f * static_cast<float>(i), {{kRd, static_cast<float>(i + 1)}});
            ok = logs.Offer(r, param_code::kLwdResDeep, flags).written && ok;
        }
        return ok ? 0 : 1;
    });
    ASSERT_GT(child, 0);

    // Every load shows a prefix of the appended records, each whole.
    int loads = 0, wrong = 0;
    int status = 0;
    for (;;) {
        const bool done = ::waitpid(child, &status, WNOHANG) == child;
        for (const char* path : {kResLogPath, kResInterpolationLogPath}) {
            const ResLogLoad load = LoadResLog(path);
            if (load.status == RecordLogReadStatus::Missing)
                continue;
            ++loads;
            for (std::size_t i = 0; i < load.listed; ++i) {
                const ResDepthRecord r = ResDepthRecord::Read(load.records.data() + i * 252);
                const ResDepthRecord expected = Record(200.0f + 0.01f * static_cast<float>(i), {{kRd, static_cast<float>(i + 1)}});
                wrong += r == expected ? 0 : 1;
            }
            if (done) {
                EXPECT_EQ(load.listed, static_cast<std::size_t>(kRecords)) << path;
            }
        }
        if (done)
            break;
        // A user's loads come seconds apart; back to back they could keep the appender's
        // polling lock from the log on a loaded machine.
        ::usleep(200);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an append failed";
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(loads, 2);
}

TEST_F(ResDepthLog, AFailedWriteLeavesTheOldLog)
{
    ResTableRow row;
    row[kResColMd] = "812.00";
    row[kRd] = "10.0";
    ASSERT_TRUE(SaveResInterpolationLog(std::vector{row}, {}).ok);
    const Bytes old = File();
    const std::vector<ResTableRow> table(100, row);
    EXPECT_TRUE(testenv::InChild([&] {
        testenv::ScopedFileSizeLimit limit(1000);
        const InterpolationLogSave save = SaveResInterpolationLog(table, {});
        return !save.ok && save.error.find("resDepth_cz.log") != std::string::npos;
    }));
    EXPECT_EQ(File(), old);
    // No temporary file stays beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator("Save"), fs::directory_iterator()), 1);
}
