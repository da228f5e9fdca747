/*
 * Checks what DecodeLog::Append leaves on disk and what ReadDecodeLog returns, including for a
 * torn tail, a missing folder, a path that is not a regular file and an oversized log. Each record
 * takes 44 bytes, so the expected sizes are multiples of 44 plus any tail. Tests that use the
 * default relative path first switch to a fresh folder and make Save themselves, because the log
 * does not. Calls that might hang or use too much memory run apart from the test process and
 * report back as text or an exit code.
 */
#include "displays/decode_log.h"

#include "address_space_limit.h"
#include "child_process.h"
#include "special_files.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace displays;
namespace fs = std::filesystem;

_uPulseCode Record(uint8_t code, float value, float resolution, uint8_t flags = 0)
{
    _uPulseCode r;
    r.code = code;
    r.value = value;
    r.resolution = resolution;
    r.flags = flags;
    r.time = platform::MakeDateTime({2024, 5, 6, 7, 8, 9});
    // Two different nonzero symbols, so the layout test can recognise them at offsets 25 and 26.
    r.raw[0] = 3;
    r.raw[1] = 10;
    return r;
}

std::vector<uint8_t> Bytes(const _uPulseCode& r)
{
    const auto b = r.Bytes();
    return {b.begin(), b.end()};
}

TEST(DecodeLog, AppendsWholeRecordsInArrivalOrder)
{
    const fs::path dir = testenv::FreshDir("decode-log-order");
    fs::create_directory(dir / "Save");
    testenv::ScopedCurrentDir cwd(dir);

    DecodeLog log;
    // The floats are stored little-endian: 90.0 is 0x42B40000, giving 00 00 B4 42, and 5780.0 is
    // 0x45B4A000, giving 00 A0 B4 45.
    const _uPulseCode first = Record(0x10, 90.0f, 5780.0f, 1);
    ASSERT_TRUE(log.Append(first).ok);
    const auto one = testenv::ReadFileBytes(dir / "Save/decode.log");
    ASSERT_EQ(one.size(), 44u);
    // Value 90.0, resolution 5780.0, code, flags and raw symbols at their offsets.
    EXPECT_EQ(std::vector<uint8_t>(one.begin(), one.begin() + 9),
              (std::vector<uint8_t>{0x00, 0x00, 0xB4, 0x42, 0x00, 0xA0, 0xB4, 0x45, 0x10}));
    EXPECT_EQ(one[24], 0x01);
    EXPECT_EQ(one[25], 3);
    EXPECT_EQ(one[26], 10);

    // Collects the expected file content, so the final comparison shows that later appends neither
    // changed nor reordered earlier records.
    std::vector<uint8_t> want = Bytes(first);
    for (int i = 1; i < 10; ++i) {
        const _uPulseCode r = Record(static_cast<uint8_t>(16 + i), static_cast<float>(i), 0.5f);
        ASSERT_TRUE(log.Append(r).ok);
        const auto b = Bytes(r);
        want.insert(want.end(), b.begin(), b.end());
    }
    EXPECT_EQ(testenv::ReadFileBytes(dir / "Save/decode.log"), want);
}

TEST(DecodeLog, TornTailIsCutBeforeTheNextRecord)
{
    const fs::path dir = testenv::FreshDir("decode-log-torn");
    fs::create_directory(dir / "Save");
    const fs::path file = dir / "Save/decode.log";
    // 89 bytes are two whole records (88) and one stray byte.
    std::vector<uint8_t> old(89);
    // Neighbouring bytes differ, so a shift in the kept part would show.
    for (std::size_t i = 0; i < old.size(); ++i)
        old[i] = static_cast<uint8_t>(i);
    testenv::WriteFileBytes(file, old);

    DecodeLog log(file);
    const _uPulseCode r = Record(50, 125.0f, 1.0f);
    ASSERT_TRUE(log.Append(r).ok);
    const auto bytes = testenv::ReadFileBytes(file);
    // 88 + 44 = 132. If the stray byte stayed, the size would be 133 and the new record would
    // start off the 44-byte grid.
    ASSERT_EQ(bytes.size(), 132u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 88), std::vector<uint8_t>(old.begin(), old.begin() + 88));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 88, bytes.end()), Bytes(r));
}

TEST(DecodeLog, MissingFolderFailsWithOneBoxUntilAnAppendSucceeds)
{
    const fs::path dir = testenv::FreshDir("decode-log-nofolder");
    testenv::ScopedCurrentDir cwd(dir);
    DecodeLog log;

    const auto first = log.Append(Record(16, 1.0f, 0.1f));
    EXPECT_FALSE(first.ok);
    EXPECT_TRUE(first.showBox);
    EXPECT_NE(first.boxText.find("Save/decode.log"), std::string::npos);
    EXPECT_FALSE(first.error.empty());
    EXPECT_EQ(first.failures, 1u);
    // The failure count keeps rising while the box stays silent, so a caller can still tell how
    // many records were lost.
    for (uint64_t n = 2; n <= 4; ++n) {
        const auto again = log.Append(Record(16, 1.0f, 0.1f));
        EXPECT_FALSE(again.ok);
        EXPECT_FALSE(again.showBox);
        EXPECT_EQ(again.failures, n);
    }
    EXPECT_FALSE(fs::exists(dir / "Save"));  // never created

    fs::create_directory(dir / "Save");
    EXPECT_TRUE(log.Append(Record(16, 1.0f, 0.1f)).ok);
    // A success resets the count, which is also what lets the next failure show its box.
    EXPECT_EQ(log.FailuresSinceSuccess(), 0u);
    // One record only: the four that failed earlier are not kept and written later.
    EXPECT_EQ(testenv::ReadFileBytes(dir / "Save/decode.log").size(), 44u);

    // A later failure tells again.
    fs::remove_all(dir / "Save");
    // Failing here also shows that the path is opened anew for each append, since a handle kept
    // from the last one could still write to the deleted file.
    EXPECT_TRUE(log.Append(Record(16, 1.0f, 0.1f)).showBox);
}

}  // namespace

namespace {

// 2.2 GB of holes: 50 million records by its size.
constexpr uint64_t kSparseDecodeLogSize = 44ull * 50'000'000;
// The figures follow from the size above, 2200000000 / 44 = 50000000, so both must change
// together.
constexpr char kSparseDecodeLogText[] = "Save/decode.log过大（2200000000字节，50000000条记录），最多可加载1000000条记录。";

// A FIFO or a device in the log's place is refused at once, by the dialog's read and by the
// append, naming the file; the FIFO never holds either up waiting for a writer (each runs in a
// child, killed should it hang).
TEST(DecodeLog, WhatIsNotARegularFileIsRefusedAtOnce)
{
    const fs::path dir = testenv::FreshDir("decode-log-special");
    fs::create_directory(dir / "Save");
    testenv::ScopedCurrentDir cwd(dir);
    for (const testenv::SpecialFile kind : {testenv::SpecialFile::Fifo, testenv::SpecialFile::Device}) {
        SCOPED_TRACE(testenv::SpecialFileName(kind));
        ASSERT_TRUE(testenv::MakeSpecialFile(kDecodeLogPath, kind));
        const std::optional<std::string> read = testenv::TextFromChild([] {
            const WholeLogRead read = ReadDecodeLog(kDecodeLogPath);
            // Any other status returns a text that cannot match, so the comparison below fails
            // readably. An empty optional means the child gave no answer.
            return read.status == WholeLogStatus::Failed ? read.error : std::string("not refused");
        });
        ASSERT_TRUE(read) << "the read did not return";
        EXPECT_EQ(*read, "Save/decode.log is not a regular file");
        const std::optional<std::string> appended = testenv::TextFromChild([] {
            DecodeLog log;
            const DecodeLog::AppendResult result = log.Append(Record(0x10, 1.0f, 1.0f));
            return result.ok ? std::string("appended") : result.error;
        });
        ASSERT_TRUE(appended) << "the append did not return";
        EXPECT_EQ(*appended, "Save/decode.log is not a regular file");
    }
}

TEST(DecodeLog, AReadOfAFileTooBigToListIsRefusedBeforeAnythingIsAllocated)
{
    const fs::path dir = testenv::FreshDir("decode-log-oversized");
    fs::create_directory(dir / "Save");
    testenv::ScopedCurrentDir cwd(dir);
    ASSERT_TRUE(testenv::MakeSparseFile(kDecodeLogPath, kSparseDecodeLogSize));
    // 256u << 20 is 256 MiB, far less than the 2.2 GB file, so loading it before checking its size
    // could not succeed. The exit code carries the verdict because expectations made in a child
    // would not reach this process.
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(256u << 20, [] {
        const WholeLogRead read = ReadDecodeLog(kDecodeLogPath);
        return read.status == WholeLogStatus::TooLarge && read.records.empty() && read.error == kSparseDecodeLogText
                   ? 0
                   : 1;
    });
    EXPECT_EQ(code, 0);

    // Exactly the cap (and a torn tail) is read whole.
    ASSERT_TRUE(testenv::MakeSparseFile(kDecodeLogPath, 44ull * kMaxDecodeLogRecords + 43));
    const WholeLogRead read = ReadDecodeLog(kDecodeLogPath);
    EXPECT_EQ(read.status, WholeLogStatus::Loaded);
    // records holds raw bytes, not record objects, so its size is 44 times the record count, with
    // the tail dropped.
    EXPECT_EQ(read.records.size(), 44ull * kMaxDecodeLogRecords);
}

}  // namespace
