// The depth logs as text: line formats, whole records only, atomic replacement of the text file
// and reading while another process appends.

#include "curves/exports/time_depth_export.h"
#include "depth_log_bytes.h"
#include "file_size_limit.h"
#include "platform/file_io.h"
#include "platform/record_log.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using curves::DepthExportKind;
using curves::DepthExportResult;

namespace {

platform::OleDateTime At(int y, int mo, int d, int h, int mi, int s)
{
    return platform::MakeDateTime({y, mo, d, h, mi, s});
}

// Keeps the bytes exactly as read, so the comparisons below also check each tab and "\r\n".
std::string Text(const fs::path& path)
{
    const std::vector<uint8_t> bytes = testenv::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Callers name Record themselves, because a braced list gives the compiler nothing to deduce it
// from. The log object is destroyed on return, so the export that follows does not share it. A
// failed ASSERT_TRUE leaves only this helper, not the calling test.
template <class Record>
void AppendAll(const fs::path& path, const std::vector<Record>& records)
{
    platform::RecordLog log(path, 8, Record::kSize);
    for (const Record& r : records)
        ASSERT_TRUE(log.Append(testenv::RecordBytes(r), testenv::HeaderBytes(0, 0.0f)));
}

// gtest constructs the fixture anew for each test, so each asks for a fresh folder; the file count
// in FailuresLeaveTheOldFile relies on that folder starting empty.
class DepthExportTest : public ::testing::Test {
protected:
    DepthExportTest() : m_dir(testenv::FreshDir("depth-export")) {}
    fs::path m_dir;
};

}  // namespace

TEST(DepthExportLines, FormatsOfBothExports)
{
    // Only the status is changed and the date stays a real one, so the expected text can come only
    // from the status.
    platform::OleDateTime invalid = At(2020, 3, 31, 8, 0, 0);
    invalid.status = platform::OleDateTime::Invalid;
    platform::OleDateTime null;
    null.status = platform::OleDateTime::Null;
    // A time-depth line ends in a tab and a depth-time line does not. A null time gives an empty
    // field but keeps its tab, so the columns stay aligned. Two decimals are rounded from the
    // float's real value: -1.005f is stored as about -1.004999995, hence "-1.00" and not "-1.01".
    const struct {
        platform::OleDateTime time;
        float hole, bit;
        const char* timeDepth;
        const char* depthTime;
    } cases[] = {
        {At(2020, 3, 31, 8, 0, 0), 123.456f, 120.004f, "2020-03-31 08:00:00\t123.46\t120.00\t",
         "123.46\t2020-03-31 08:00:00"},
        {invalid, 1000.0f, 0.0f, "Invalid DateTime\t1000.00\t0.00\t", "1000.00\tInvalid DateTime"},
        {null, -1.005f, 5000.5f, "\t-1.00\t5000.50\t", "-1.00\t"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(curves::TimeDepthLine({c.time, c.hole, c.bit}), c.timeDepth);
        EXPECT_EQ(curves::DepthTimeLine({c.hole, c.time}), c.depthTime);
    }
    // The name takes only the date, so the last second of a day and its midnight give the same
    // digits. It carries no extension.
    EXPECT_EQ(curves::DepthExportFileName(DepthExportKind::TimeDepth, At(2020, 3, 31, 23, 59, 59)), "时深_20200331");
    EXPECT_EQ(curves::DepthExportFileName(DepthExportKind::DepthTime, At(2020, 3, 31, 0, 0, 0)), "深时_20200331");
}

TEST_F(DepthExportTest, WholeRecordsInFileOrder)
{
    const fs::path twoLog = m_dir / "depth2.log";
    // Both records have the same hole depth, and both must appear: equal depths are not merged.
    AppendAll<DepthTimeRecord>(twoLog, {{At(2020, 3, 31, 8, 0, 0), 123.456f, 120.004f},
                                        {At(2020, 3, 31, 8, 0, 10), 123.456f, 121.0f}});
    ASSERT_EQ(curves::ExportDepthLogText(DepthExportKind::TimeDepth, twoLog, m_dir / "a.txt"), DepthExportResult::Written);
    EXPECT_EQ(Text(m_dir / "a.txt"),
              "TIME\tHOLE\tBIT\r\n2020-03-31 08:00:00\t123.46\t120.00\t\r\n2020-03-31 08:00:10\t123.46\t121.00\t\r\n");

    const fs::path oneLog = m_dir / "depth.log";
    AppendAll<DepthLogRecord>(oneLog, {{1000.0f, At(2020, 3, 31, 12, 30, 5)}});
    ASSERT_EQ(curves::ExportDepthLogText(DepthExportKind::DepthTime, oneLog, m_dir / "b.txt"), DepthExportResult::Written);
    EXPECT_EQ(Text(m_dir / "b.txt"), "HOLE\tTIME\r\n1000.00\t2020-03-31 12:30:05\r\n");

    // The header and 15 more bytes (less than one record), or fewer bytes than a header: the
    // header line alone.
    std::vector<uint8_t> torn = testenv::HeaderBytes(3, 1.0f);
    torn.resize(8 + 15, 0x41);
    testenv::WriteFileBytes(oneLog, torn);
    // b.txt still holds the row exported above, so finding the header line alone also proves that
    // the old text was replaced, not extended.
    ASSERT_EQ(curves::ExportDepthLogText(DepthExportKind::DepthTime, oneLog, m_dir / "b.txt"), DepthExportResult::Written);
    EXPECT_EQ(Text(m_dir / "b.txt"), "HOLE\tTIME\r\n");
    testenv::WriteFileBytes(twoLog, {1, 2, 3});
    ASSERT_EQ(curves::ExportDepthLogText(DepthExportKind::TimeDepth, twoLog, m_dir / "a.txt"), DepthExportResult::Written);
    EXPECT_EQ(Text(m_dir / "a.txt"), "TIME\tHOLE\tBIT\r\n");
}

TEST_F(DepthExportTest, FailuresLeaveTheOldFile)
{
    const fs::path log = m_dir / "depth.log";
    std::vector<DepthLogRecord> records;
    for (int i = 0; i < 20000; ++i)
        records.push_back({static_cast<float>(i), At(2020, 3, 31, 12, 30, 5)});
    // Written before the size limit below is set, since the log itself is larger than 64 KiB:
    // 20,000 records of at least 16 bytes make 320,000.
    testenv::WriteFileBytes(log, testenv::DepthLogBytes(testenv::HeaderBytes(0, 0.0f), records));
    const fs::path text = m_dir / "out.txt";
    testenv::WriteFileBytes(text, {'o', 'l', 'd'});

    std::string error;
    // A folder that does not exist.
    EXPECT_EQ(curves::ExportDepthLogText(DepthExportKind::DepthTime, log, m_dir / "none" / "x.txt", &error),
              DepthExportResult::WriteFailed);
    EXPECT_FALSE(fs::exists(m_dir / "none"));
    // A write failing midway (the text is some 580 kB).
    {
        // The limit lasts only for this block. It has to be gone before the last export of the
        // test, which writes the same 580 kB and must succeed.
        testenv::ScopedFileSizeLimit limit(64 * 1024);
        EXPECT_EQ(curves::ExportDepthLogText(DepthExportKind::DepthTime, log, text, &error),
                  DepthExportResult::WriteFailed);
    }
    EXPECT_EQ(Text(text), "old");
    // A log that went away between the check and the read.
    EXPECT_EQ(curves::ExportDepthLogText(DepthExportKind::DepthTime, m_dir / "gone.log", text, &error),
              DepthExportResult::LogUnreadable);
    EXPECT_EQ(Text(text), "old");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir))
        ++files;
    EXPECT_EQ(files, 2u);  // the log and the old text: no temporary left

    // The same log and target now succeed, so the failures above came from their conditions and
    // not from the data.
    ASSERT_EQ(curves::ExportDepthLogText(DepthExportKind::DepthTime, log, text), DepthExportResult::Written);
    const std::string out = Text(text);
    // 32 characters are the 11 of the header line, the 5 of "0.00" with its tab, and the 16 of the
    // time up to the minute.
    EXPECT_EQ(out.substr(0, 32), "HOLE\tTIME\r\n0.00\t2020-03-31 12:30");
    EXPECT_NE(out.find("\r\n19999.00\t2020-03-31 12:30:05\r\n"), std::string::npos);
}

// Another process appends 1,000 records while a 100,000-record log is exported: every append
// succeeds, and the export holds the records present when it opened the log.
TEST_F(DepthExportTest, AppendsGoOnDuringAnExport)
{
    const fs::path log = m_dir / "depth.log";
    std::vector<DepthLogRecord> records;
    for (int i = 0; i < 100000; ++i)
        records.push_back({static_cast<float>(i) * 0.01f, At(2020, 3, 31, 12, 30, 5)});
    testenv::WriteFileBytes(log, testenv::DepthLogBytes(testenv::HeaderBytes(0, 0.0f), records));

    // The child only calls execl and, if that fails, _exit, which skips the exit handlers and
    // stdio buffers copied from the test process. Its code 127 then fails the exit status check
    // below.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(DEPTH_LOG_APPENDER_PATH, DEPTH_LOG_APPENDER_PATH, log.c_str(), "1000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string error;
    std::vector<std::size_t> lineCounts;
    int status = 0;
    // Export again and again until the appender has finished.
    do {
        ASSERT_EQ(curves::ExportDepthLogText(DepthExportKind::DepthTime, log, m_dir / "out.txt", &error),
                  DepthExportResult::Written)
            << error;
        const std::string out = Text(m_dir / "out.txt");
        // Each line ends in one '\n', so the count is the header line plus the records exported.
        lineCounts.push_back(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')));
    } while (::waitpid(child, &status, WNOHANG) == 0);
    // WNOHANG makes waitpid return 0 while the appender runs, so the loop ends once the child is
    // reaped and its status is filled in. The do-while form guarantees at least one export even if
    // the appender finishes first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_FALSE(lineCounts.empty());
    for (std::size_t lines : lineCounts) {
        // The header line and the 100,000 records present from the start give the lower bound; all
        // 1,000 appended ones raise it to 101,001. Counts in between depend on timing.
        EXPECT_GE(lines, 100001u);
        EXPECT_LE(lines, 101001u);
    }
    // Counted in the log itself, so this proves that no append was lost, whatever the exports saw.
    EXPECT_EQ(platform::RecordLog(log, 8, DepthLogRecord::kSize).CountRecords(), 101000u);
}
