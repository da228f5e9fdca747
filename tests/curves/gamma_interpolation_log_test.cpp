// "Save/gmdepth_cz.log" as the curve editor writes and reads it: the exact bytes of its records,
// reading back, the records the main program appends meanwhile (with the main program's own
// writer in another process), a racing appender and a failing write.

#include "address_space_limit.h"
#include "curves/interpolation/gamma_interpolation.h"
#include "curves/interpolation/gamma_interpolation_log.h"
#include "curves/tables/cell_number.h"
#include "curves/tables/gamma_table_logic.h"
#include "displays/gamma_log.h"
#include "file_size_limit.h"
#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "platform/record_log.h"
#include "test_environment.h"

#include "child_process.h"
#include "depth_log_bytes.h"
#include "special_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace curves;

namespace {

using Bytes = std::vector<uint8_t>;
using testenv::ConcatBytes;
using testenv::RecordBytes;
using testenv::SliceBytes;


// Columns 1 to 9; column 0 gets the row number.
GammaTableRow Row(std::size_t index, std::array<std::string, 9> cells)
{
    GammaTableRow row;
    row[0] = std::to_string(index);
    std::copy(cells.begin(), cells.end(), row.begin() + 1);
    return row;
}

const GammaTableRow kStuckRow = Row(0, {"100.00", "99.50", "56.8", "40.1", "", "5.5", "70.2", "坐卡", "2023-05-06 07:08:09"});
const char kStuckRecord[] =
    "33 33 63 42 66 66 20 42 00 00 00 00 00 00 B0 40 66 66 8C 42 00 00 C8 42 00 00 C7 42 02 00 00 00 "
    "90 A1 B2 83 89 FF E5 40 00 00 00 00 00 00 80 3F";

class GammaInterpolationLog : public ::testing::Test {
protected:
    GammaInterpolationLog() : m_dir(testenv::FreshDir("gmdepth-cz")), m_cwd(m_dir) { fs::create_directory("Save"); }

    Bytes File() const { return testenv::ReadFileBytes(kGammaInterpolationLogPath); }

    fs::path m_dir;
    testenv::ScopedCurrentDir m_cwd;
};

}  // namespace

TEST_F(GammaInterpolationLog, RecordBytes)
{
    ASSERT_TRUE(SaveGammaInterpolationLog(std::vector{kStuckRow}, {}).ok);
    EXPECT_EQ(File(), ConcatBytes({testenv::HexBytes("01 00 00 00 00 00 00 00"), testenv::HexBytes(kStuckRecord)}));

    // Times that are no date-time, or one with a field out of range; status texts naming no state
    // take the row before's (0 for the first).
    struct Case {
        std::string time;
        std::string status;
        uint8_t previous;
        std::string tail;  // bytes 32 to 47
        uint8_t state;
    };
    const std::vector<Case> cases = {
        {"abc", "坐卡", 0, "00 00 00 00 00 00 00 00 01 00 00 00 00 00 80 3F", 2},
        {"", "复测", 0, "00 00 00 00 00 00 00 00 01 00 00 00 00 00 80 3F", 3},
        {"2023-13-45 07:08:09", "-----", 3, "00 00 00 00 00 00 F0 BF 01 00 00 00 00 00 80 3F", 0},
        {"2023-05-06 07:08:09", "xyz", 3, "90 A1 B2 83 89 FF E5 40 00 00 00 00 00 00 80 3F", 3},
        {"2023-05-06 07:08:09", "", 1, "90 A1 B2 83 89 FF E5 40 00 00 00 00 00 00 80 3F", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time + " " + c.status);
        GammaTableRow row = kStuckRow;
        row[8] = c.status;
        row[9] = c.time;
        const Bytes bytes = RecordBytes(GammaRecordFromRow(row, c.previous));
        EXPECT_EQ(bytes[28], c.state);
        EXPECT_EQ(SliceBytes(bytes, 32, 16), testenv::HexBytes(c.tail));
    }

    // "xyz" after a "坐卡" row is saved as 2; as the first row as 0.
    GammaTableRow unknown = kStuckRow;
    unknown[8] = "xyz";
    ASSERT_TRUE(SaveGammaInterpolationLog(std::vector{unknown, kStuckRow, unknown}, {}).ok);
    const Bytes file = File();
    ASSERT_EQ(file.size(), 8u + 3 * 48);
    EXPECT_EQ(file[0], 3);
    EXPECT_EQ(file[8 + 28], 0);
    EXPECT_EQ(file[8 + 48 + 28], 2);
    EXPECT_EQ(file[8 + 96 + 28], 2);

    ASSERT_TRUE(SaveGammaInterpolationLog({}, {}).ok);
    EXPECT_EQ(File(), Bytes(8, 0));
}

TEST_F(GammaInterpolationLog, ReadingBack)
{
    GammaTableRow shallow = Row(1, {"95.25", "", "0.0", "", "12.3", "", "", "钻进", "abc"});
    GammaTableRow empty = Row(2, {"97.00", "", "", "", "", "", "", "复测", "2023-13-45 07:08:09"});
    ASSERT_TRUE(SaveGammaInterpolationLog(std::vector{kStuckRow, shallow, empty}, {}).ok);
    // A torn record at the end (a writer that died) is left out.
    Bytes file = File();
    file.insert(file.end(), 40, 0x11);
    testenv::WriteFileBytes(kGammaInterpolationLogPath, file);

    const GammaLogLoad load = LoadGammaInterpolationLog();
    ASSERT_EQ(load.status, GammaLogLoadStatus::Loaded) << load.error;
    ASSERT_EQ(load.RowCount(), 3u);
    // Ascending depth; the row numbers of the file order move with their rows.
    EXPECT_EQ(load.Row(0), Row(1, {"95.25", "", "", "", "12.3", "", "", "钻进", ""}));
    EXPECT_EQ(load.Row(1), Row(2, {"97.00", "", "", "", "", "", "", "复测", ""}));
    EXPECT_EQ(load.Row(2), Row(0, {"100.00", "99.5", "56.8", "40.1", "", "5.5", "70.2", "坐卡", "2023-05-06 07:08:09"}));
    EXPECT_TRUE(load.state.known);
    EXPECT_EQ(load.state.records, 3u);
    // The numbers the table reads without making the texts are those of the texts.
    for (std::size_t row = 0; row < load.RowCount(); ++row) {
        for (int column = 1; column <= 7; ++column) {
            const std::optional<CellValue> number = load.Number(row, column);
            if (!number)
                continue;
            const std::string text = load.Text(row, column);
            EXPECT_EQ(number->empty, text.empty()) << row << ", " << column;
            EXPECT_EQ(number->number, text.empty() ? 0.0f : CellNumber(text)) << row << ", " << column;
        }
    }

    // A state above 3 shows an empty status cell.
    file = File();
    file[8 + 28] = 7;
    testenv::WriteFileBytes(kGammaInterpolationLogPath, file);
    EXPECT_EQ(LoadGammaInterpolationLog().Text(2, 8), "");

    // A header alone: no rows. No file, or something that is no file: nothing to read.
    testenv::WriteFileBytes(kGammaInterpolationLogPath, Bytes(8, 0));
    const GammaLogLoad headerOnly = LoadGammaInterpolationLog();
    EXPECT_EQ(headerOnly.status, GammaLogLoadStatus::Loaded);
    EXPECT_EQ(headerOnly.RowCount(), 0u);
    fs::remove(kGammaInterpolationLogPath);
    EXPECT_EQ(LoadGammaInterpolationLog().status, GammaLogLoadStatus::Missing);
    fs::create_directory(kGammaInterpolationLogPath);
    const GammaLogLoad folder = LoadGammaInterpolationLog();
    EXPECT_EQ(folder.status, GammaLogLoadStatus::Failed);
    EXPECT_NE(folder.error.find("gmdepth_cz.log"), std::string::npos);
}

TEST_F(GammaInterpolationLog, AnOversizedLogIsRefusedByItsSizeBeforeAnythingIsAllocated)
{
    // 2.4 GB of holes: 50 million records by its size.
    ASSERT_TRUE(testenv::MakeSparseFile(kGammaInterpolationLogPath, 8 + 48ull * 50'000'000));
    const std::string text = "Save/gmdepth_cz.log过大（2400000008字节，50000000条记录），最多可加载5000000条记录。";
    // With 256 MB of address space to spare, the whole file could never be held.
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(256u << 20, [&] {
        const GammaLogLoad load = LoadGammaInterpolationLog();
        return load.status == GammaLogLoadStatus::TooLarge && load.RowCount() == 0 && load.error == text ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    const GammaLogLoad load = LoadGammaInterpolationLog();
    EXPECT_EQ(load.status, GammaLogLoadStatus::TooLarge);
    EXPECT_EQ(load.error, text);
    EXPECT_FALSE(load.state.known);

    // One record over the cap is refused too.
    ASSERT_TRUE(testenv::MakeSparseFile(kGammaInterpolationLogPath, 8 + 48ull * (kMaxGammaLogRecords + 1)));
    EXPECT_EQ(LoadGammaInterpolationLog().error,
              "Save/gmdepth_cz.log过大（240000056字节，5000001条记录），最多可加载5000000条记录。");
}

// A FIFO or a device in the log's place is refused at once by "插值读取" and "插值保存", naming
// the file; the FIFO never holds either up waiting for a writer (each runs in a child, killed
// should it hang).
TEST_F(GammaInterpolationLog, WhatIsNotARegularFileIsRefusedAtOnce)
{
    for (const testenv::SpecialFile kind : {testenv::SpecialFile::Fifo, testenv::SpecialFile::Device}) {
        SCOPED_TRACE(testenv::SpecialFileName(kind));
        ASSERT_TRUE(testenv::MakeSpecialFile(kGammaInterpolationLogPath, kind));
        const std::optional<std::string> load = testenv::TextFromChild([] {
            const GammaLogLoad read = LoadGammaInterpolationLog();
            return read.status == GammaLogLoadStatus::Failed ? read.error : std::string("not refused");
        });
        ASSERT_TRUE(load) << "the load did not return";
        EXPECT_EQ(*load, "读取Save/gmdepth_cz.log失败：Save/gmdepth_cz.log is not a regular file");
        const std::optional<std::string> save = testenv::TextFromChild([] {
            const GammaLogSave saved = SaveGammaInterpolationLog(std::vector{kStuckRow}, {});
            return saved.ok ? std::string("saved") : saved.error;
        });
        ASSERT_TRUE(save) << "the save did not return";
        EXPECT_EQ(*save, "Save/gmdepth_cz.log is not a regular file");
    }
}

// A log at the cap loads within a fraction of the address space: its rows are the records as
// read and their order, not ten strings a row (10,000,000 rows of those took over 4 GB).
TEST_F(GammaInterpolationLog, ALogAtTheCapLoadsWithinOneGibibyte)
{
    ASSERT_TRUE(testenv::MakeSparseFile(kGammaInterpolationLogPath, 8 + 48ull * kMaxGammaLogRecords));
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(1u << 30, [] {
        const GammaLogLoad load = LoadGammaInterpolationLog();
        const std::size_t last = kMaxGammaLogRecords - 1;
        // Equal depths keep their file order.
        return load.status == GammaLogLoadStatus::Loaded && load.RowCount() == kMaxGammaLogRecords &&
                       load.Text(last, 0) == std::to_string(last) && load.Text(last, 1) == "0.00"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(GammaInterpolationLog, AppendedRecordsAreKeptOnlyForTheKnownLog)
{
    platform::RecordLog log(kGammaInterpolationLogPath, 8, 48);
    GammaDepthRecord appended;
    appended.gamma = 42.0f;
    appended.depth = 150.0f;
    const Bytes appendedBytes = RecordBytes(appended);
    const std::vector rows{kStuckRow};

    // Read, appended to, saved: the appended record follows the table's rows.
    ASSERT_TRUE(SaveGammaInterpolationLog(rows, {}).ok);
    GammaLogState known = LoadGammaInterpolationLog().state;
    ASSERT_TRUE(log.Append(appendedBytes, Bytes(8, 0)));
    GammaLogSave save = SaveGammaInterpolationLog(rows, known);
    ASSERT_TRUE(save.ok) << save.error;
    EXPECT_EQ(save.carried, 1u);
    EXPECT_EQ(File(), ConcatBytes({testenv::HexBytes("01 00 00 00 00 00 00 00"), testenv::HexBytes(kStuckRecord), appendedBytes}));
    // The table still lacks that record: saving again keeps it again, once.
    known = save.state;
    EXPECT_EQ(known.records, 1u);
    save = SaveGammaInterpolationLog(rows, known);
    EXPECT_EQ(save.carried, 1u);
    EXPECT_EQ(File().size(), 8u + 2 * 48);

    // Nothing is carried without a known state, nor from a log that another writer replaced (its
    // header differs).
    ASSERT_TRUE(log.Append(appendedBytes, Bytes(8, 0)));
    EXPECT_EQ(SaveGammaInterpolationLog(rows, {}).carried, 0u);
    known = LoadGammaInterpolationLog().state;
    ASSERT_TRUE(log.Rewrite(testenv::HexBytes("05 00 00 00 00 00 00 00"), ConcatBytes({appendedBytes, appendedBytes})));
    EXPECT_EQ(SaveGammaInterpolationLog(rows, known).carried, 0u);

    // A log cut short before its header was whole holds nothing to keep and is replaced.
    testenv::WriteFileBytes(kGammaInterpolationLogPath, Bytes(5, 0));
    ASSERT_TRUE(SaveGammaInterpolationLog(rows, known).ok);
    EXPECT_EQ(File().size(), 8u + 48);
}

// ---- With the main program's own writer, in processes of their own

namespace {

GammaDepthRecord Kept(float depth, float gamma)
{
    GammaDepthRecord record;
    record.gamma = gamma;
    record.depth = depth;
    record.drillState = DrillStateDrilling;
    record.time = platform::MakeDateTime({2024, 3, 4, 5, 6, 7});
    return record;
}

// The main program keeps these total-gamma records (each at a new depth).
bool Offer(const std::vector<GammaDepthRecord>& records)
{
    displays::GammaLogs logs;
    displays::GammaChannelFlags flags{};
    for (const GammaDepthRecord& r : records)
        if (!logs.Offer(r, 50, flags).written)
            return false;
    return true;
}

// The raw log's rows as the table loads them.
std::vector<GammaTableRow> RawRows()
{
    std::vector<GammaDepthRecord> records;
    displays::GammaLogs().Load(records);
    std::vector<GammaTableRow> rows;
    for (std::size_t i = 0; i < records.size(); ++i)
        rows.push_back(GammaRowFromRecord(records[i], i));
    return rows;
}

std::vector<GammaTableRow> Interpolated(const std::vector<GammaTableRow>& table, float interval)
{
    std::vector<GammaRangeRow> range;
    std::vector<std::string_view> depths;
    for (const GammaTableRow& r : table) {
        range.push_back({r[1], {r[3], r[4], r[5], r[6], r[7]}});
        depths.push_back(r[1]);
    }
    const InterpolationRange bounds = FindInterpolationRange(depths, {});
    const GammaInterpolation result = InterpolateGamma(range, {bounds.from, bounds.to, interval, true});
    std::vector<GammaTableRow> rows;
    for (std::size_t j = 0; j < result.size(); ++j)
        rows.push_back(InterpolatedRowTexts(result, j, j));
    return rows;
}

Bytes TableBytes(const std::vector<GammaTableRow>& rows)
{
    Bytes bytes;
    uint8_t state = 0;
    for (const GammaTableRow& r : rows) {
        const GammaDepthRecord record = GammaRecordFromRow(r, state);
        state = record.drillState;
        const Bytes b = RecordBytes(record);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

}  // namespace

TEST_F(GammaInterpolationLog, EndToEndWithTheMainProgramsWriter)
{
    ASSERT_TRUE(testenv::InChild([] {
        return Offer({Kept(100.0f, 50.0f), Kept(100.1f, 60.0f), Kept(100.2f, 70.0f), Kept(100.3f, 80.0f)});
    }));
    // The table loads the raw log and interpolates it at 0.05 m.
    const GammaLogState known = CaptureGammaLogState();
    const std::vector<GammaTableRow> table = Interpolated(RawRows(), 0.05f);
    ASSERT_EQ(table.size(), 7u);

    // Meanwhile the main program keeps three more records.
    ASSERT_TRUE(testenv::InChild([] { return Offer({Kept(101.0f, 41.0f), Kept(101.1f, 42.0f), Kept(101.2f, 43.0f)}); }));
    const Bytes before = File();
    const Bytes three = SliceBytes(before, before.size() - 3 * 48, 3 * 48);

    const GammaLogSave save = SaveGammaInterpolationLog(table, known);
    ASSERT_TRUE(save.ok) << save.error;
    EXPECT_EQ(save.carried, 3u);
    const Bytes saved = File();
    EXPECT_EQ(saved, ConcatBytes({testenv::HexBytes("07 00 00 00 00 00 00 00"), TableBytes(table), three}));

    // The main program's next record lands after them.
    const GammaDepthRecord next = Kept(101.3f, 44.0f);
    ASSERT_TRUE(testenv::InChild([&] { return Offer({next}); }));
    EXPECT_EQ(File(), ConcatBytes({saved, RecordBytes(displays::MakeGammaCopyRecord(next))}));

    // Its edit of the second carried record (row 5 of its list) finds that record in the copy.
    ASSERT_TRUE(testenv::InChild([] {
        const auto result = displays::GammaLogs().EditCell(5, 2, "77.7");
        return result.status == displays::CellEditStatus::Written && result.copyChanged;
    }));
    const Bytes edited = File();
    EXPECT_EQ(platform::LoadF32(edited.data() + 8 + 8 * 48), 77.7f);
    EXPECT_EQ(platform::LoadF32(edited.data() + 8 + 8 * 48 + 20), 101.1f);
    // Nothing else changed.
    Bytes expected = ConcatBytes({saved, RecordBytes(displays::MakeGammaCopyRecord(next))});
    platform::StoreF32(expected.data() + 8 + 8 * 48, 77.7f);
    EXPECT_EQ(edited, expected);

    // Read back, the table shows the interpolated rows and the main program's four records.
    const GammaLogLoad load = LoadGammaInterpolationLog();
    ASSERT_EQ(load.RowCount(), 11u);
    EXPECT_EQ(load.Text(7, 3), "41.0");
    EXPECT_EQ(load.Text(8, 3), "77.7");
    EXPECT_EQ(load.Text(10, 9), "2024-03-04 05:06:07");
}

TEST_F(GammaInterpolationLog, AnAppenderRacingTheSavesLosesNothing)
{
    const std::vector<GammaTableRow> table = {kStuckRow, kStuckRow, kStuckRow};
    GammaLogSave save = SaveGammaInterpolationLog(table, {});
    ASSERT_TRUE(save.ok);

    constexpr int kRecords = 300;
    const pid_t child = testenv::StartChildWhenReady([](const std::function<void()>& ready) {
        ready();
        displays::GammaLogs logs;
        displays::GammaChannelFlags flags{};
        bool ok = true;
        for (int i = 0; i < kRecords; ++i) {
            ok = logs.Offer(Kept(200.0f + 0.01f * static_cast<float>(i), static_cast<float>(i + 1)), 50, flags).written && ok;
            ::usleep(1000);
        }
        return ok ? 0 : 1;
    });
    ASSERT_GT(child, 0);

    int failed = 0;
    for (int i = 0; i < 200; ++i) {
        save = SaveGammaInterpolationLog(table, save.state);
        failed += save.ok ? 0 : 1;
        // A user's saves come seconds apart; back to back they could keep the appender's
        // polling lock from ever finding the log free on a loaded machine.
        ::usleep(500);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    save = SaveGammaInterpolationLog(table, save.state);
    ASSERT_TRUE(save.ok);
    EXPECT_EQ(failed, 0);

    // The table's rows, then every appended record whole and in order.
    const Bytes file = File();
    ASSERT_EQ(file.size(), 8u + (table.size() + kRecords) * 48);
    EXPECT_EQ(SliceBytes(file, 8, 3 * 48), TableBytes(table));
    int wrong = 0;
    for (int i = 0; i < kRecords; ++i) {
        const Bytes expected = RecordBytes(
            displays::MakeGammaCopyRecord(Kept(200.0f + 0.01f * static_cast<float>(i), static_cast<float>(i + 1))));
        wrong += SliceBytes(file, 8 + (table.size() + static_cast<std::size_t>(i)) * 48, 48) == expected ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GammaInterpolationLog, AFailedWriteLeavesTheOldLog)
{
    ASSERT_TRUE(SaveGammaInterpolationLog(std::vector{kStuckRow}, {}).ok);
    const Bytes old = File();
    const std::vector<GammaTableRow> table(100, kStuckRow);
    EXPECT_TRUE(testenv::InChild([&] {
        testenv::ScopedFileSizeLimit limit(1000);
        const GammaLogSave save = SaveGammaInterpolationLog(table, {});
        return !save.ok && save.error.find("gmdepth_cz.log") != std::string::npos;
    }));
    EXPECT_EQ(File(), old);
    // No temporary file stays beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator("Save"), fs::directory_iterator()), 1);
}

// A table of more rows than 插值读取 takes is not saved: the log would not load back. Nothing is
// written and no record is made; the cap itself saves. The resistivity log's save asks the same.
TEST_F(GammaInterpolationLog, ATableLargerThanTheLoadTakesIsNotSaved)
{
    ASSERT_TRUE(SaveGammaInterpolationLog(std::vector{kStuckRow}, {}).ok);
    const Bytes old = File();
    bool made = false;
    const GammaLogSave save = SaveGammaInterpolationRows(
        kMaxGammaLogRecords + 1,
        [&made](std::size_t, uint8_t) {
            made = true;
            return GammaDepthRecord{};
        },
        {});
    EXPECT_FALSE(save.ok);
    EXPECT_FALSE(made);
    EXPECT_EQ(save.error, "Save/gmdepth_cz.log未保存：表格有5000001行，最多可加载5000000条记录。");
    EXPECT_EQ(File(), old);

    InterpolationLogSave refused;
    EXPECT_TRUE(FitsTheLoad("Save/resDepth_cz.log", 2'000'000, 2'000'000, refused));
    EXPECT_FALSE(FitsTheLoad("Save/resDepth_cz.log", 2'000'001, 2'000'000, refused));
    EXPECT_EQ(refused.error, "Save/resDepth_cz.log未保存：表格有2000001行，最多可加载2000000条记录。");
}
