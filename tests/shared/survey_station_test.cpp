/*
 * Exercises the trace table's save and load and the step from cell texts to survey stations. Rows
 * built from short cell lists are encoded or written, then read back from a path or straight from
 * a byte vector, so the disk tests and the damaged-bytes tests compare against the same two sample
 * rows. Tests that use the relative name Save/trace.trg must first move into a fresh directory and
 * create Save there, because a save into a missing folder fails. Reads are expected to return the
 * complete rows found before an error, while a refused save must leave the existing file alone.
 */
#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "shared/survey_station.h"

#include "address_space_limit.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Hex(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Fills cells from column 0 and leaves the rest as they are in a new row. The index is not
// checked, so pass no more cells than a row has.
TraceRow Row(std::initializer_list<std::u16string> cells)
{
    TraceRow row;
    std::size_t i = 0;
    for (const auto& cell : cells)
        row[i++] = cell;
    return row;
}

// The bytes of a table followed by extra bytes (counts the writer would never produce).
std::vector<uint8_t> Encode(const TraceTable& rows)
{
    auto bytes = EncodeTraceTable(rows);
    // A table the encoder refuses turns into an empty vector, which the callers then see as no
    // bytes at all.
    return bytes ? *bytes : std::vector<uint8_t>{};
}

// Encoded alone this row takes 56 bytes: 4 for the row count, then 6 + 10 + 10 + 8 + 12 + 6 for
// its cells. The damage cases below depend on that size.
const TraceRow kFirst = Row({u"0", u"500", u"1.5", u"90", u"", u"", u"", u"狗"});
const TraceRow kSecond = Row({u"1", u"750", u"3", u"92.5", u"749.8", u"-1.2", u"6.4", u""});

}  // namespace

TEST(TraceTable, GoldenFileOfOneRow)
{
    const auto dir = testenv::FreshDir("trace");
    testenv::ScopedCurrentDir cwd(dir);
    fs::create_directory("Save");
    std::string error;
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg", {kFirst}, &error)) << error;

    const auto bytes = platform::ReadWholeFile("Save/trace.trg", 1 << 20);
    ASSERT_TRUE(bytes);
    // Each cell is a four-byte little-endian count followed by its UTF-16 units, low byte first
    // and without a terminator. The count is in units, not bytes: "500" has count 3 and takes six
    // bytes. The three empty cells are just three zero counts.
    EXPECT_EQ(*bytes, Hex({0x01, 0x00, 0x00, 0x00,                                      // one row
                           0x01, 0x00, 0x00, 0x00, 0x30, 0x00,                          // "0"
                           0x03, 0x00, 0x00, 0x00, 0x35, 0x00, 0x30, 0x00, 0x30, 0x00,  // "500"
                           0x03, 0x00, 0x00, 0x00, 0x31, 0x00, 0x2E, 0x00, 0x35, 0x00,  // "1.5"
                           0x02, 0x00, 0x00, 0x00, 0x39, 0x00, 0x30, 0x00,              // "90"
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x01, 0x00, 0x00, 0x00, 0xD7, 0x72}));  // "狗"

    const auto read = ReadTraceTable("Save/trace.trg");
    EXPECT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.rows, TraceTable{kFirst});
}

TEST(TraceTable, LongestCellSurvivesAndALongerOneRefusesTheSave)
{
    const auto dir = testenv::FreshDir("trace");
    const auto path = dir / "trace.trg";
    TraceRow longest = kSecond;
    // 63 units is the longest cell that can be saved; the 64 units used further down are the first
    // length to be refused.
    longest[7] = std::u16string(63, u'度');
    std::string error;
    ASSERT_TRUE(WriteTraceTable(path, {kFirst, longest}, &error)) << error;
    EXPECT_EQ(ReadTraceTable(path).rows, (TraceTable{kFirst, longest}));
    // Taken after the good save, so the comparison below shows that the refused one neither
    // truncated nor replaced the file.
    const auto before = platform::ReadWholeFile(path, 1 << 20);

    TraceRow tooLong = kSecond;
    tooLong[2] = std::u16string(64, u'1');
    EXPECT_FALSE(WriteTraceTable(path, {kFirst, tooLong}, &error));
    // Row and column are counted from 0 in this message: tooLong is the second row, hence row 1,
    // and its third cell is column 2.
    EXPECT_NE(error.find("row 1, column 2"), std::string::npos) << error;
    EXPECT_EQ(platform::ReadWholeFile(path, 1 << 20), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporaries
}

TEST(TraceTable, DamagedFilesGiveAnErrorAndTheCompleteRows)
{
    const auto two = Encode({kFirst, kSecond});
    // Both encodings start with a four-byte count and the same first row, so the length of this
    // one is also the offset of row 1 inside the longer one.
    const auto one = Encode({kFirst});

    // Takes the bytes by value, so patching the leading row count leaves the shared sample intact
    // for the other cases.
    auto withCount = [](std::vector<uint8_t> bytes, int32_t count) {
        platform::StoreI32(bytes.data(), count);
        return bytes;
    };
    // Row 1's first cell claims 64 (or -1) units.
    auto withSecondRowCell = [&](int32_t units) {
        auto bytes = two;
        platform::StoreI32(bytes.data() + one.size(), units);
        return bytes;
    };

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // A case with ok false can still expect rows: the second number counts the complete rows
        // before the damage.
        bool ok;
        std::size_t rows;
    };
    // Counts and contents disagree in different ways here. With a claim of 3 rows both real rows
    // come back and the missing third is the error; with a bad cell count in row 1 only row 0 is
    // complete. The last case keeps 56 + 2 bytes, which ends halfway through the first cell count
    // of row 1.
    const std::vector<Case> cases = {
        {"whole", two, true, 2},
        {"no rows", Hex({0, 0, 0, 0}), true, 0},
        {"empty file", {}, false, 0},
        {"count cut", Hex({1, 0}), false, 0},
        {"row count 2^31-1", withCount(two, INT32_MAX), false, 2},
        {"negative row count", withCount(two, -1), false, 0},
        {"row count one too many", withCount(two, 3), false, 2},
        {"cell count 64", withSecondRowCell(64), false, 1},
        {"negative cell count", withSecondRowCell(-1), false, 1},
        {"huge cell count", withSecondRowCell(INT32_MAX), false, 1},
        {"cut mid-cell", std::vector<uint8_t>(two.begin(), two.end() - 3), false, 1},
        {"cut mid-count", std::vector<uint8_t>(two.begin(), two.begin() + static_cast<long>(one.size()) + 2), false, 1},
    };
    for (const auto& c : cases) {
        const auto result = ReadTraceTableBytes(c.bytes);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.error.empty(), c.ok) << c.name << ": " << result.error;
        EXPECT_FALSE(result.fileMissing) << c.name;
        // Stops the test on a mismatch, because the loop below indexes the result up to the
        // expected number of rows.
        ASSERT_EQ(result.rows.size(), c.rows) << c.name;
        const TraceTable expected = {kFirst, kSecond};
        for (std::size_t i = 0; i < c.rows; ++i)
            EXPECT_EQ(result.rows[i], expected[i]) << c.name;
    }
}

// A table holds at most kMaxTraceRows rows: the save refuses one more and writes nothing, a file
// of more (written by hand) gives the cap's rows and an error, and a file larger than the cap's
// rows can be is refused before it is read (6 GB, with 64 MB of address space to spare).
TEST(TraceTable, AtMostTheCapsRowsAreWrittenOrRead)
{
    const auto dir = testenv::FreshDir("trace-cap");
    testenv::ScopedCurrentDir cwd(dir);
    fs::create_directory("Save");
    // The cap is 20000 rows, as the messages below spell out, so this table is the largest one
    // that may be saved.
    TraceTable rows(kMaxTraceRows, kFirst);
    std::string error;
    ASSERT_TRUE(WriteTraceTable(kTraceFile, rows, &error)) << error;
    const std::vector<uint8_t> atCap = *platform::ReadWholeFile(kTraceFile, kMaxTraceFileBytes);
    TraceReadResult read = ReadTraceTable(kTraceFile);
    EXPECT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.rows.size(), kMaxTraceRows);

    rows.push_back(kSecond);
    EXPECT_FALSE(WriteTraceTable(kTraceFile, rows, &error));
    EXPECT_EQ(error, "Save/trace.trg：20001行超过上限（最多20000行），未保存！");
    // The refused save of 20001 rows must leave the file from the save at the cap byte for byte.
    EXPECT_EQ(platform::ReadWholeFile(kTraceFile, kMaxTraceFileBytes), atCap);

    std::vector<uint8_t> past = Encode({kFirst});
    for (std::size_t r = 0; r < kMaxTraceRows; ++r)
        past.insert(past.end(), past.begin() + 4, past.begin() + static_cast<long>(Encode({kFirst}).size()));
    // The encoder will not write this count, so it is patched into the header.
    platform::StoreI32(past.data(), static_cast<int32_t>(kMaxTraceRows + 1));
    read = ReadTraceTableBytes(past);
    EXPECT_FALSE(read.ok);
    // Same wording as the refused save, but without the closing part that says nothing was saved.
    EXPECT_EQ(read.error, "Save/trace.trg：20001行超过上限（最多20000行）");
    EXPECT_EQ(read.rows.size(), kMaxTraceRows);

    // The ull suffix matters: 6 << 30 does not fit in a 32-bit int. A sparse file has the full
    // size without taking up that much disk.
    ASSERT_TRUE(testenv::MakeSparseFile(kTraceFile, 6ull << 30));
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(64u << 20, [] {
        const TraceReadResult big = ReadTraceTable(kTraceFile);
        // The limit of 20800004 bytes is 4 for the row count plus 20000 rows of 8 cells, each at
        // most 4 + 63 * 2 = 130 bytes. The outcome travels back as an exit code, 0 for success.
        return !big.ok && big.rows.empty() && big.error == "Save/trace.trg：文件过大（最多20800004字节）" ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    fs::remove(kTraceFile);
}

TEST(TraceTable, MissingFile)
{
    const auto dir = testenv::FreshDir("trace");
    const auto result = ReadTraceTable(dir / "Save" / "trace.trg");
    EXPECT_FALSE(result.ok);
    // A missing file is told apart from a damaged one by this flag; both leave ok false.
    EXPECT_TRUE(result.fileMissing);
    EXPECT_TRUE(result.rows.empty());

    // The folder is missing: the save fails and creates nothing.
    std::string error;
    EXPECT_FALSE(WriteTraceTable(dir / "Save" / "trace.trg", {kFirst}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir / "Save"));
}

// Cells 1 to 6 become measured depth, inclination, azimuth, tvd, east and north, in that order.
// Cells 0 and 7 are filled in the samples, but no station field is compared with them.
TEST(TraceTable, StationsFromCellTexts)
{
    const TraceTable rows = {
        kFirst,
        kSecond,
        Row({u"2", u"  1000.25m", u"abc", u"1e999", u"", u" +3.5", u"-0.75", u"9"}),
    };
    const auto stations = BuildStations(rows);
    ASSERT_EQ(stations.size(), 3u);

    EXPECT_EQ(stations[0].md, 500.0f);
    EXPECT_EQ(stations[0].inclination, 1.5f);
    EXPECT_EQ(stations[0].azimuth, 90.0f);
    EXPECT_EQ(stations[0].tvd, 0.0f);  // empty cells read 0

    EXPECT_EQ(stations[1].md, 750.0f);
    EXPECT_EQ(stations[1].azimuth, 92.5f);
    EXPECT_EQ(stations[1].tvd, 749.8f);  // narrowed to float
    EXPECT_EQ(stations[1].east, -1.2f);
    EXPECT_EQ(stations[1].north, 6.4f);

    EXPECT_EQ(stations[2].md, 1000.25f);       // leading blanks, trailing text ignored
    EXPECT_EQ(stations[2].inclination, 0.0f);  // no number
    EXPECT_EQ(stations[2].azimuth, 0.0f);      // out of range counts as no number
    EXPECT_EQ(stations[2].east, 3.5f);
    EXPECT_EQ(stations[2].north, -0.75f);

    // The table has no source for the time and the three differences, so BuildStations must hand
    // them over as zero.
    for (const auto& s : stations) {
        EXPECT_EQ(s.time, platform::OleDateTime{});
        EXPECT_EQ(s.dEast, 0.0f);
        EXPECT_EQ(s.dNorth, 0.0f);
        EXPECT_EQ(s.dTvd, 0.0f);
    }
}
