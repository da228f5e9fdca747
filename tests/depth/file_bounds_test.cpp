// The depth service's files read no more than their formats hold: the settings file by its 81
// bytes, the lists (probe memory, calibration records) by their caps, the hole-depth logs' rewrite
// by their loads' caps. Oversized files are sparse holes, read in a child whose address space
// may grow by 64 MB only, so a read or a reservation of one would end it.

#include "address_space_limit.h"
#include "depth/calibration/hookload_calibration.h"
#include "depth/calibration/winch_calibration.h"
#include "depth/directional_probe/probe_memory.h"
#include "depth/tracking/depth_logs.h"
#include "depth/tracking/depth_settings.h"
#include "depth_test_support.h"
#include "platform/byte_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace depthtest;

namespace {

constexpr std::size_t kHeadroom = 64u << 20;
constexpr uint64_t kSixGigabytes = 6ull << 30;

class FileBoundsTest : public DepthFolderTest {
protected:
    // Still all a hole: nothing was written into it.
    static bool StillSparse(const char* path, uint64_t size)
    {
        struct stat st {};
        return ::stat(path, &st) == 0 && static_cast<uint64_t>(st.st_size) == size && st.st_blocks < 64;
    }

    StandInHost host;
    StandInTally tally;
};

}  // namespace

// "Save/depth.ini" one byte past its 81, or 6 GB: the dialog's load names the file and the bound,
// keeps the fields, holds its saves back and leaves the file as it is.
TEST_F(FileBoundsTest, ADepthSettingsFileLargerThanItsFormatIsRefusedAndKept)
{
    for (const uint64_t size : {uint64_t{82}, kSixGigabytes}) {
        SCOPED_TRACE(size);
        if (size == 82)
            Write("Save/depth.ini", Bytes(82, 0));
        else
            ASSERT_TRUE(testenv::MakeSparseFile("Save/depth.ini", size));
        const int code = testenv::ExitCodeUnderAddressSpaceLimit(kHeadroom, [&] {
            depth::DepthTracker tracker(host, tally);
            const float holeDepth = tracker.State().holeDepth;
            const depth::DepthResult load = tracker.LoadDepthSettings();
            const bool named = load.failures.size() == 1 &&
                               load.failures[0].error.find("Save/depth.ini：文件过大（最多81字节）") != std::string::npos;
            return named && tracker.SettingsSaveHeld() && !tracker.SaveDepthSettings() &&
                           tracker.State().holeDepth == holeDepth
                       ? 0
                       : 1;
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(fs::file_size("Save/depth.ini"), size);
    }
    fs::remove("Save/depth.ini");
}

// Typing the hole depth rewrites the two logs' headers: a log of more records than its load takes
// is refused unread, named, and left as it was (still a hole); the typed depth still holds.
TEST_F(FileBoundsTest, TheHoleDepthRewriteRefusesLogsPastTheirLoadsCaps)
{
    Write("Save/depth.ini", depth::DepthSettings{}.Write());
    ASSERT_TRUE(testenv::MakeSparseFile("Save/depth.log", kSixGigabytes));
    ASSERT_TRUE(testenv::MakeSparseFile("Save/gmdepth.log", kSixGigabytes));
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(kHeadroom, [&] {
        depth::DepthTracker tracker(host, tally);
        if (!tracker.OnInitDialog().failures.empty())
            return 2;
        const depth::DepthResult typed = tracker.OnSetHoleDepth("1500");
        const auto refused = [&](std::size_t i, const char* path, const char* cap) {
            return typed.failures.size() == 2 && typed.failures[i].path == fs::path(path) &&
                   typed.failures[i].error.find(cap) != std::string::npos;
        };
        return refused(0, "Save/depth.log", "最多可改写1000000条记录") &&
                       refused(1, "Save/gmdepth.log", "最多可改写5000000条记录") &&
                       tracker.State().holeDepth == 1500.0f
                   ? 0
                   : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(StillSparse("Save/depth.log", kSixGigabytes));
    EXPECT_TRUE(StillSparse("Save/gmdepth.log", kSixGigabytes));
    fs::remove("Save/depth.log");
    fs::remove("Save/gmdepth.log");
}

// The probe memory table: a file of more rows than the cap is refused once the cap's rows are
// read, a 6 GB file before it is read; both leave the table as an unreadable file does. The save
// refuses a table past the cap, so every file written loads back.
TEST_F(FileBoundsTest, TheProbeMemoryTableTakesAtMostItsCap)
{
    std::vector<depth::ProbeMemoryCells> rows(depth::kMaxProbeMemoryRows + 1);
    Write("Save/IncProbe.log", depth::WriteProbeMemoryTable(rows));
    depth::ProbeMemoryFile file = depth::LoadProbeMemoryTable(depth::kProbeMemoryPath);
    EXPECT_EQ(file.status, depth::ProbeMemoryLoad::Unreadable);
    EXPECT_EQ(file.read.error, "Save/IncProbe.log：50001行超过上限（最多50000行）");
    EXPECT_TRUE(file.read.rows.empty());

    ASSERT_TRUE(testenv::MakeSparseFile("Save/IncProbe.log", kSixGigabytes));
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(kHeadroom, [] {
        const depth::ProbeMemoryFile big = depth::LoadProbeMemoryTable(depth::kProbeMemoryPath);
        return big.status == depth::ProbeMemoryLoad::Unreadable &&
                       big.read.error == "Save/IncProbe.log：文件过大（最多132000004字节）"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(code, 0);

    Write("Save/IncProbe.log", Bytes{1, 2, 3});
    std::string error;
    EXPECT_FALSE(depth::SaveProbeMemoryTable(depth::kProbeMemoryPath, rows, &error));
    EXPECT_EQ(error, "Save/IncProbe.log：50001行超过上限（最多50000行），未保存！");
    EXPECT_EQ(Read("Save/IncProbe.log"), (Bytes{1, 2, 3}));
    rows.pop_back();
    ASSERT_TRUE(depth::SaveProbeMemoryTable(depth::kProbeMemoryPath, rows, &error)) << error;
    file = depth::LoadProbeMemoryTable(depth::kProbeMemoryPath);
    EXPECT_EQ(file.status, depth::ProbeMemoryLoad::Read);
    EXPECT_EQ(file.read.rows.size(), depth::kMaxProbeMemoryRows);
}

// The calibration files: one larger than the bound is not read (the dialogs say why, as for a
// file that cannot be read), and a save that would make the file larger is refused, so every
// file written reads back.
TEST_F(FileBoundsTest, CalibrationFilesHoldAtMostTheirBound)
{
    const depth::HookloadCalibrationFile hookload;
    ASSERT_TRUE(testenv::MakeSparseFile(depth::kHookloadPath, kSixGigabytes));
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(kHeadroom, [&] {
        const auto listing = hookload.List();
        const auto loaded = hookload.LoadCalibration(0);
        const std::string refusal = "Save/hookload.ini：文件过大（最多4194304字节）";
        return listing.exists && listing.records.empty() && listing.error == refusal && !loaded.record &&
                       loaded.error == refusal
                   ? 0
                   : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(StillSparse(depth::kHookloadPath, kSixGigabytes));

    // Two records of 300,000 points each (2.4 MB apiece): the second would pass the bound.
    fs::remove(depth::kHookloadPath);
    depth::HookloadCalibrationFile file;
    depth::HookloadCalibration record;
    record.crew = u"30105";
    record.well = u"A1";
    record.points.resize(300'000, depth::HookloadPoint{1.0f, 2.0f});
    EXPECT_EQ(file.Save(record).status, depth::NamedRecordFile::WriteStatus::Written);
    const Bytes before = Read(depth::kHookloadPath);
    record.well = u"A2";
    const auto refused = file.Save(record);
    EXPECT_EQ(refused.status, depth::NamedRecordFile::WriteStatus::Refused);
    EXPECT_EQ(refused.error, "Save/hookload.ini：文件过大（最多4194304字节），未保存！");
    EXPECT_EQ(Read(depth::kHookloadPath), before);
    EXPECT_EQ(file.List().records.size(), 1u);
}
