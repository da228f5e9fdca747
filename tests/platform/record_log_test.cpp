#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "platform/record_log.h"

#include "address_space_limit.h"
#include "child_process.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <new>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::RecordLog;

namespace {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kRecord = 48;

std::vector<uint8_t> Header(int32_t counter)
{
    std::vector<uint8_t> h(kHeader, 0);
    platform::StoreI32(h.data(), counter);
    platform::StoreF32(h.data() + 4, 1000.0f);
    return h;
}

std::vector<uint8_t> Record(uint32_t seq)
{
    std::vector<uint8_t> r(kRecord, static_cast<uint8_t>(seq * 7 + 1));
    platform::StoreU32(r.data(), seq);
    return r;
}

uint64_t SizeOf(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : UINT64_MAX;
}

void WriteRaw(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(platform::AtomicWriteFile(path, bytes));
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(RecordLog, AppendCreatesTheLogWithItsHeader)
{
    const auto dir = testenv::FreshDir("record-log");
    RecordLog log(dir / "gmdepth.log", kHeader, kRecord);
    EXPECT_FALSE(log.Exists());
    std::string error;
    EXPECT_FALSE(log.CountRecords(&error));
    EXPECT_FALSE(error.empty());

    ASSERT_TRUE(log.Append(Record(0), Header(0), &error)) << error;
    ASSERT_TRUE(log.Append(Record(1), Header(99), &error)) << error;  // header only for a new log
    EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), Concat({Header(0), Record(0), Record(1)}));
    EXPECT_EQ(log.CountRecords(), 2u);

    // A creation that died before its header was whole gets a proper header.
    WriteRaw(log.path(), {1, 2, 3});
    ASSERT_TRUE(log.Append(Record(5), Header(3), &error)) << error;
    EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), Concat({Header(3), Record(5)}));

    // Create leaves an existing log alone.
    ASSERT_TRUE(log.Create(Header(8)));
    EXPECT_EQ(log.ReadHeader(), Header(3));
    RecordLog fresh(dir / "depth.log", kHeader, 16);
    ASSERT_TRUE(fresh.Create(Header(8)));
    EXPECT_EQ(fresh.CountRecords(), 0u);
    EXPECT_EQ(fresh.ReadHeader(), Header(8));
}

TEST(RecordLog, MissingFolderIsNotCreated)
{
    const auto dir = testenv::FreshDir("record-log");
    RecordLog log(dir / "Save" / "gmdepth.log", kHeader, kRecord);
    std::string error;
    EXPECT_FALSE(log.Append(Record(0), Header(0), &error));
    EXPECT_NE(error.find("gmdepth.log"), std::string::npos) << error;
    EXPECT_FALSE(log.Rewrite(Header(0), {}, &error));
    EXPECT_FALSE(fs::exists(dir / "Save"));
}

TEST(RecordLog, TornTailIsIgnoredByReadersAndCutByTheNextAppend)
{
    const auto dir = testenv::FreshDir("record-log");
    RecordLog log(dir / "gmdepth.log", kHeader, kRecord);
    WriteRaw(log.path(), Concat({Header(0), Record(0), Record(1), Record(2), std::vector<uint8_t>(20, 0xEE)}));
    ASSERT_EQ(SizeOf(log.path()), 8u + 48 * 3 + 20);

    EXPECT_EQ(log.CountRecords(), 3u);
    std::vector<uint8_t> header, records;
    ASSERT_TRUE(log.ReadAll(&header, &records));
    EXPECT_EQ(records, Concat({Record(0), Record(1), Record(2)}));
    std::vector<uint8_t> out(kRecord);
    EXPECT_FALSE(log.ReadRecord(3, out));

    ASSERT_TRUE(log.Append(Record(3), Header(0)));
    EXPECT_EQ(SizeOf(log.path()), 8u + 48 * 4);
    ASSERT_TRUE(log.ReadRecord(3, out));
    EXPECT_EQ(out, Record(3));
}

TEST(RecordLog, InPlaceWritesStayInsideTheLog)
{
    const auto dir = testenv::FreshDir("record-log");
    RecordLog log(dir / "depth.log", kHeader, kRecord);
    WriteRaw(log.path(), Concat({Header(0), Record(0), Record(1)}));

    std::string error;
    ASSERT_TRUE(log.WriteRecordAt(1, Record(42), &error)) << error;
    ASSERT_TRUE(log.WriteHeader(Header(5), &error)) << error;
    EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), Concat({Header(5), Record(0), Record(42)}));

    // Past the end, or the wrong size: refused, file unchanged.
    EXPECT_FALSE(log.WriteRecordAt(2, Record(9), &error));
    EXPECT_FALSE(log.WriteRecordAt(0, std::vector<uint8_t>(47), &error));
    EXPECT_FALSE(log.WriteHeader(std::vector<uint8_t>(4), &error));
    EXPECT_FALSE(log.Append(std::vector<uint8_t>(49), Header(0), &error));
    EXPECT_FALSE(log.Rewrite(Header(0), std::vector<uint8_t>(50), &error));
    EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), Concat({Header(5), Record(0), Record(42)}));

    RecordLog missing(dir / "none.log", kHeader, kRecord);
    EXPECT_FALSE(missing.WriteHeader(Header(1), &error));
    EXPECT_FALSE(missing.Exists());  // in-place writes never create the log
}

TEST(RecordLog, StreamingReadCrossesBufferBoundaries)
{
    const auto dir = testenv::FreshDir("record-log");
    RecordLog log(dir / "gmdepth.log", kHeader, kRecord);
    // More than two read buffers, and not a whole number of them.
    const uint32_t count = 3 * RecordLog::kReadBufferSize / kRecord + 17;
    std::vector<uint8_t> records;
    for (uint32_t i = 0; i < count; ++i) {
        const auto r = Record(i);
        records.insert(records.end(), r.begin(), r.end());
    }
    ASSERT_TRUE(log.Rewrite(Header(4), records));

    std::vector<uint8_t> header;
    std::size_t visited = 0;
    bool inOrder = true;
    ASSERT_TRUE(log.ForEachRecord(
        [&](std::size_t index, const uint8_t* record) {
            inOrder = inOrder && index == visited && std::equal(record, record + kRecord, records.begin() + index * kRecord);
            ++visited;
            return true;
        },
        &header));
    EXPECT_EQ(visited, count);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(header, Header(4));

    visited = 0;
    ASSERT_TRUE(log.ForEachRecord([&](std::size_t, const uint8_t*) { return ++visited < 10; }));
    EXPECT_EQ(visited, 10u);
}

// The chunked walk holds the lock only while it reads: the visitor itself can append to the log
// and rewrite it, and the walk still yields exactly the records present when it opened the log.
TEST(RecordLog, ChunkedWalkLetsWritersIn)
{
    const auto dir = testenv::FreshDir("record-log");
    RecordLog log(dir / "gmdepth.log", kHeader, kRecord);
    const uint32_t perChunk = RecordLog::kReadBufferSize / kRecord;
    const uint32_t count = 2 * perChunk + 5;
    std::vector<uint8_t> records;
    for (uint32_t i = 0; i < count; ++i) {
        const auto r = Record(i);
        records.insert(records.end(), r.begin(), r.end());
    }
    // A torn tail is not counted.
    ASSERT_TRUE(platform::AtomicWriteFileParts(log.path(), {Header(3), records, std::vector<uint8_t>(7, 9)}));

    std::size_t visited = 0;
    bool inOrder = true;
    bool appended = false;
    bool rewritten = false;
    std::vector<uint8_t> header;
    std::string error;
    ASSERT_TRUE(log.ForEachRecordChunked(
        [&](std::size_t index, const uint8_t* record) {
            inOrder = inOrder && index == visited && std::equal(record, record + kRecord, records.begin() + index * kRecord);
            ++visited;
            if (index == 0)
                appended = log.Append(Record(count), Header(0));
            if (index == perChunk + 1)  // the rest of the walk reads the file it opened
                rewritten = log.Rewrite(Header(5), std::vector<uint8_t>(kRecord, 0));
            return true;
        },
        &header, &error))
        << error;
    EXPECT_TRUE(appended);
    EXPECT_TRUE(rewritten);
    EXPECT_EQ(visited, count);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(header, Header(3));
    EXPECT_EQ(log.CountRecords(), 1u);

    visited = 0;
    ASSERT_TRUE(log.ForEachRecordChunked([&](std::size_t, const uint8_t*) { return ++visited < 1; }));
    EXPECT_EQ(visited, 1u);
    RecordLog missing(dir / "missing.log", kHeader, kRecord);
    EXPECT_FALSE(missing.ForEachRecordChunked([](std::size_t, const uint8_t*) { return true; }, nullptr, &error));
    EXPECT_NE(error.find("missing.log"), std::string::npos);
}

TEST(RecordLog, ModifyRewritesUnderOneLock)
{
    const auto dir = testenv::FreshDir("record-log");
    RecordLog log(dir / "gmdepth.log", kHeader, kRecord);
    WriteRaw(log.path(), Concat({Header(0), Record(0), Record(1), std::vector<uint8_t>(5, 1)}));

    ASSERT_TRUE(log.Modify(SIZE_MAX, [](std::vector<uint8_t>& header, std::vector<uint8_t>& records) {
        platform::StoreI32(header.data(), 1);
        records.erase(records.begin(), records.begin() + kRecord);
        return true;
    }));
    EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), Concat({Header(1), Record(1)}));

    // Declined: unchanged. Records no longer on the grid: refused, unchanged.
    ASSERT_TRUE(log.Modify(SIZE_MAX, [](std::vector<uint8_t>& header, std::vector<uint8_t>&) {
        header[0] = 0x77;
        return false;
    }));
    std::string error;
    EXPECT_FALSE(log.Modify(SIZE_MAX,
        [](std::vector<uint8_t>&, std::vector<uint8_t>& records) {
            records.push_back(0);
            return true;
        },
        &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), Concat({Header(1), Record(1)}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporaries
}

// A chunked rewrite sees the log as found under its lock and writes the new one piece by piece,
// copying runs of the found records across the read buffer's bounds; content that is off the
// record grid, that fails or that throws leaves the log as it was and no temporary file.
TEST(RecordLog, RewriteInChunksCopiesFoundRecordsAndLeavesTheLogOnFailure)
{
    const auto dir = testenv::FreshDir("record-log");
    RecordLog log(dir / "gmdepth.log", kHeader, kRecord);
    using Found = RecordLog::Found;
    using Out = RecordLog::ChunkedOutput;

    // Missing: created, with nothing found.
    std::size_t foundRecords = 99;
    ASSERT_TRUE(log.RewriteInChunks([&](const Found& found, Out& out, std::string*) {
        foundRecords = found.records;
        return found.header.empty() && out.Write(Header(0));
    }));
    EXPECT_EQ(foundRecords, 0u);
    EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), Header(0));

    constexpr uint32_t kMany = 3000;  // more than one read buffer of records
    std::vector<uint8_t> old = Header(5);
    for (uint32_t i = 0; i < kMany; ++i) {
        const std::vector<uint8_t> r = Record(i);
        old.insert(old.end(), r.begin(), r.end());
    }
    WriteRaw(log.path(), Concat({old, std::vector<uint8_t>(5, 1)}));  // a torn tail
    ASSERT_TRUE(log.RewriteInChunks([&](const Found& found, Out& out, std::string*) {
        foundRecords = found.records;
        return found.header == Header(5) && out.Write(Header(6)) && out.Write(Record(9)) &&
               out.CopyFound(1, kMany - 1);
    }));
    EXPECT_EQ(foundRecords, kMany);
    std::vector<uint8_t> expected = Concat({Header(6), Record(9)});
    expected.insert(expected.end(), old.begin() + kHeader + kRecord, old.end());
    EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), expected);

    const struct {
        const char* what;
        std::function<bool(const Found&, Out&, std::string*)> content;
        std::string error;
    } refused[] = {
        {"off the grid", [](const Found&, Out& out, std::string*) { return out.Write(Header(7)) && out.Write(std::vector<uint8_t>{1, 2}); },
         "wrong header or record sizes for " + log.path().string()},
        {"declined",
         [](const Found&, Out& out, std::string* why) {
             *why = "declined";
             return !out.Write(Header(7));
         },
         "declined"},
        {"past the found records",
         [](const Found&, Out& out, std::string*) { return out.Write(Header(7)) && out.CopyFound(kMany - 1, 2); },
         "records 2999+2 are not in " + log.path().string()},
        {"a failed copy the content ignores",
         [](const Found&, Out& out, std::string*) {
             (void)out.CopyFound(0, kMany + 1);
             return out.Write(Header(7));
         },
         "records 0+3001 are not in " + log.path().string()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(log.RewriteInChunks(c.content, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), expected);
    }
    EXPECT_THROW(log.RewriteInChunks([](const Found&, Out& out, std::string*) -> bool {
        out.Write(Header(7));
        throw std::bad_alloc();
    }),
                 std::bad_alloc);
    EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), expected);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporaries
    // The lock went with the failed rewrites.
    EXPECT_TRUE(log.Append(Record(1), Header(0)));
}

// A rewrite takes no more whole records than its load does: a log of one record past the cap, or a
// 6 GB hole, is refused by its size before anything is read (the 6 GB log with 64 MB of address
// space to spare) and stays as it was, sparse included. At the cap it is rewritten.
TEST(RecordLog, ModifyRefusesALogOfMoreRecordsThanItsCapUnread)
{
    const auto dir = testenv::FreshDir("record-log-cap");
    RecordLog log(dir / "gmdepth.log", kHeader, kRecord);
    WriteRaw(log.path(), Concat({Header(0), Record(0), Record(1), Record(2)}));
    const auto setCounter = [](std::vector<uint8_t>& header, std::vector<uint8_t>&) {
        platform::StoreI32(header.data(), 9);
        return true;
    };
    std::string error;
    EXPECT_FALSE(log.Modify(2, setCounter, &error));
    EXPECT_EQ(error, log.path().generic_string() + "过大（152字节，3条记录），最多可改写2条记录。");
    EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), Concat({Header(0), Record(0), Record(1), Record(2)}));
    EXPECT_TRUE(log.Modify(3, setCounter, &error)) << error;
    EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), Concat({Header(9), Record(0), Record(1), Record(2)}));

    ASSERT_TRUE(testenv::MakeSparseFile(log.path(), 6ull << 30));
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(64u << 20, [&] {
        std::string refused;
        return !log.Modify(5'000'000, setCounter, &refused) && refused.find("最多可改写5000000条记录") != std::string::npos
                   ? 0
                   : 1;
    });
    EXPECT_EQ(code, 0);
    struct stat st {};
    ASSERT_EQ(::stat(log.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 6ll << 30);
    EXPECT_LT(st.st_blocks, 64);  // still a hole: nothing was written into it
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporaries
    fs::remove(log.path());
}

TEST(RecordLog, WriterHeldTooLongMakesTheAppendFail)
{
    const auto dir = testenv::FreshDir("record-log");
    RecordLog log(dir / "gmdepth.log", kHeader, kRecord);
    ASSERT_TRUE(log.Append(Record(0), Header(0)));
    const auto before = platform::ReadWholeFile(log.path(), 1 << 20);

    const int fd = ::open(log.path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    platform::FileLock holder;
    ASSERT_TRUE(holder.Acquire(fd, true));
    std::string error;
    EXPECT_FALSE(log.Append(Record(1), Header(0), &error));  // gives up after about a second
    EXPECT_NE(error.find("lock"), std::string::npos) << error;
    EXPECT_FALSE(log.CountRecords());
    holder.Release();
    ::close(fd);
    EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), before);
    EXPECT_TRUE(log.Append(Record(1), Header(0)));
}

TEST(RecordLog, WriterKilledMidRewriteLeavesTheOldLogWhole)
{
    const auto dir = testenv::FreshDir("record-log-kill");
    RecordLog log(dir / "gmdepth.log", kHeader, kRecord);
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(log.Append(Record(i), Header(0)));
    const auto old = platform::ReadWholeFile(log.path(), 1 << 20);

    const pid_t child = testenv::StartChildWhenReady([&](const std::function<void()>& ready) {
        const std::vector<uint8_t> big(kRecord * (3u << 20), 0x22);  // 144 MiB
        ready();
        log.Rewrite(Header(1), big);
        return 0;
    });
    ASSERT_GT(child, 0);
    // Kill the writer as soon as its temporary file exists, while it is being filled.
    bool sawTemporary = false;
    for (int i = 0; i < 50000 && !sawTemporary; ++i) {
        for (const auto& entry : fs::directory_iterator(dir))
            sawTemporary = sawTemporary || entry.path().filename() != "gmdepth.log";
        if (!sawTemporary)
            ::usleep(100);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(sawTemporary);
    EXPECT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(platform::ReadWholeFile(log.path(), 1 << 20), old);
    // The dead writer's lock went with it.
    ASSERT_TRUE(log.Append(Record(3), Header(0)));
    EXPECT_EQ(log.CountRecords(), 4u);
}

// Another process appends while this one rewrites the log at least 1,000 times (read all, write the same
// back): the size stays on the record grid and no appended record is lost.
TEST(RecordLog, AppendAndRewriteRaceInTwoProcesses)
{
    const auto dir = testenv::FreshDir("record-log-race");
    RecordLog log(dir / "gmdepth.log", kHeader, kRecord);
    ASSERT_TRUE(log.Create(Header(7)));

    constexpr int kAppends = 1500;
    const std::string count = std::to_string(kAppends);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(LOG_RACE_HELPER_PATH, LOG_RACE_HELPER_PATH, log.path().c_str(), count.c_str(), "300",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }

    int offGrid = 0;
    int interleaved = 0;
    std::size_t lastCount = 0;
    std::string error;
    // Rewrites go on until the appender has finished, however late it starts. The size is taken
    // under the rewrite's lock: an unlocked look may catch an append half-way through its write.
    int status = 0;
    bool appending = true;
    for (int i = 0; appending || i < 1000; ++i) {
        if (appending) {
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            ASSERT_GE(done, 0);
            appending = done == 0;
        }
        std::size_t seen = 0;
        ASSERT_TRUE(log.Modify(SIZE_MAX,
            [&](std::vector<uint8_t>&, std::vector<uint8_t>& records) {
                seen = records.size() / kRecord;
                const uint64_t size = SizeOf(log.path());
                if (size < kHeader || (size - kHeader) % kRecord != 0)
                    ++offGrid;
                return true;
            },
            &error))
            << error;
        if (seen != lastCount && seen != kAppends)
            ++interleaved;
        lastCount = seen;
        // Rewrites are user actions, never back to back: a breath between them lets the appender,
        // which gives up after a hundred replacements in a row, take the lock on a loaded machine.
        ::usleep(500);
    }
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(offGrid, 0);
    EXPECT_GT(interleaved, 0);  // appends really fell between rewrites
    std::vector<uint8_t> header, records;
    ASSERT_TRUE(log.ReadAll(&header, &records));
    EXPECT_EQ(header, Header(7));
    ASSERT_EQ(records.size(), kAppends * kRecord);
    int misplaced = 0;
    for (uint32_t i = 0; i < kAppends; ++i)
        if (platform::LoadU32(records.data() + i * kRecord) != i ||
            platform::LoadU32(records.data() + i * kRecord + 44) != 0xA5A5A5A5u)
            ++misplaced;
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporaries
}
