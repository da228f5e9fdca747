// "Save/depth.ini", its defaults, its 81 bytes, the switch byte, a short file, a
// stored NaN, and a file that cannot be read.

#include "depth/tracking/depth_settings.h"
#include "depth/tracking/depth_tracker.h"
#include "depth_test_support.h"
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <limits>

using namespace depthtest;

namespace {

// The expected bytes of a file made of defaults alone. Two tests compare a whole file with it, so
// a moved, added or resized field breaks them at once. Fields are packed without padding: the
// switch takes the single byte 52, so the coefficient floats start at the odd offset 53 and are
// reached through LoadF32 and StoreF32 instead of a float pointer.
constexpr char kDefaultFile[] =
    "FF FF FF FF FF FF FF FF 00 00 00 00 00 00 00 00 B8 1E 85 3E 00 00 F0 41 00 00 00 00 00 00 20 41 "
    "00 00 00 00 00 00 20 43 00 00 00 00 00 00 7A 44 CD CC 4C 3D 00 00 00 80 3F 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 80 3F 00 00 00 00 00 00 00 00";

class DepthSettingsTest : public DepthFolderTest {
protected:
    // The tracker is built on these two objects, so they live in the fixture and outlast the local
    // tracker of each test. Changes made to the host after construction still reach the tracker's
    // next save.
    StandInHost host;
    StandInTally tally;
};

}  // namespace

TEST_F(DepthSettingsTest, NoFileGivesTheDefaultsAndTheirBytes)
{
    depth::DepthTracker tracker(host, tally);
    EditState(tracker, [&](depth::DepthState& s) {
        s.hookScale = 3.0f;  // anything: the defaults replace it
        s.blockZero = 7.0f;
    });
    // A missing file is an ordinary start, not a failure. The defaults replace whatever the state
    // held, unlike a short file, which leaves the fields it lacks as they were.
    const depth::DepthResult loaded = tracker.LoadDepthSettings();
    EXPECT_TRUE(loaded.failures.empty());
    EXPECT_EQ(tracker.State().winchIndex, -1);
    EXPECT_EQ(tracker.State().hookloadIndex, -1);
    EXPECT_EQ(tracker.State().hookScale, 0.0f);
    EXPECT_EQ(tracker.State().hookOffset, 0.0f);
    EXPECT_EQ(tracker.State().weightPerMetre, 0.26f);
    EXPECT_EQ(tracker.State().hookloadConstant, 30.0f);
    EXPECT_EQ(tracker.State().startLength, 0.0f);
    EXPECT_EQ(tracker.State().kellyLength, 10.0f);
    EXPECT_EQ(tracker.State().referenceDepth, 0.0f);
    EXPECT_EQ(tracker.State().slipsThreshold, 160.0f);
    EXPECT_EQ(tracker.State().blockZero, 0.0f);
    EXPECT_EQ(tracker.State().holeDepth, 1000.0f);
    EXPECT_EQ(tracker.State().recordInterval, 0.05f);
    EXPECT_EQ(tracker.State().autoCorrect, 0);
    // This value has no place in the file; the load sets it to the hole depth, here the default
    // 1000.
    EXPECT_EQ(tracker.State().lastLoggedDepth, 1000.0f);
    // Recomputed from them: pipe 0 - 10 - 0, total 0.26 × -10 + 30.
    EXPECT_EQ(tracker.State().pipeLength, -10.0f);
    // About 27.4. The expectation is worked out in float, not double, so that an exact comparison
    // can hold.
    EXPECT_EQ(tracker.State().totalHookload, 0.26f * -10.0f + 30.0f);
    // Loading creates nothing on disk; the file first appears with the save below.
    EXPECT_FALSE(Exists("Save/depth.ini"));

    ASSERT_FALSE(tracker.SaveDepthSettings().has_value());
    EXPECT_EQ(Read("Save/depth.ini"), Hex(kDefaultFile));
    EXPECT_EQ(Hex(kDefaultFile).size(), 81u);
}

TEST_F(DepthSettingsTest, TheSwitchIsTheOneByteAt52)
{
    // The test patches one byte of an otherwise default file, so any difference in the loaded
    // state comes from the switch.
    Bytes file = Hex(kDefaultFile);
    ASSERT_EQ(Slice(file, 52, 5), Hex("00 00 00 80 3F"));  // the switch, then the coefficient 1.0
    depth::DepthTracker tracker(host, tally);

    Write("Save/depth.ini", file);
    // Starts from 1 so that the 0 expected after the load has to come from the file.
    EditState(tracker, [&](depth::DepthState& s) { s.autoCorrect = 1; });
    tracker.LoadDepthSettings();
    EXPECT_EQ(tracker.State().autoCorrect, 0);

    file[52] = 0x01;
    Write("Save/depth.ini", file);
    tracker.LoadDepthSettings();
    EXPECT_EQ(tracker.State().autoCorrect, 1);
    // And back out as the one byte.
    tracker.SaveDepthSettings();
    // Comparing all 81 bytes shows that the switch is written without disturbing its neighbours.
    // The coefficients after it come from the host, which still holds the defaults.
    EXPECT_EQ(Read("Save/depth.ini"), file);
}

// A field is taken when all its bytes are there. Thirty bytes hold seven four-byte fields (28
// bytes) and two bytes of kellyLength; that torn field is dropped, not half read.
TEST_F(DepthSettingsTest, ThirtyByteFileFillsOnlyTheFieldsItHolds)
{
    depth::DepthSettings stored;
    stored.winchIndex = -1;
    stored.hookloadIndex = 4;
    stored.hookScale = 0.05f;
    stored.hookOffset = -50.0f;
    stored.weightPerMetre = 0.3f;
    stored.hookloadConstant = 25.0f;
    stored.startLength = 12.5f;
    stored.kellyLength = 11.0f;  // at 28..31: beyond byte 30
    Bytes file = stored.Write();
    file.resize(30);
    Write("Save/depth.ini", file);

    depth::DepthTracker tracker(host, tally);
    // These values differ from the defaults, so a load that filled the missing fields with
    // defaults would be caught.
    EditState(tracker, [&](depth::DepthState& s) {
        s.kellyLength = 9.0f;
        s.referenceDepth = 2000.0f;
        s.holeDepth = 2100.0f;
        s.recordInterval = 0.1f;
        s.autoCorrect = 1;
    });
    tracker.LoadDepthSettings();
    EXPECT_EQ(tracker.State().winchIndex, -1);
    EXPECT_EQ(tracker.State().hookloadIndex, 4);
    EXPECT_EQ(tracker.State().hookScale, 0.05f);
    EXPECT_EQ(tracker.State().hookOffset, -50.0f);
    EXPECT_EQ(tracker.State().weightPerMetre, 0.3f);
    EXPECT_EQ(tracker.State().hookloadConstant, 25.0f);
    EXPECT_EQ(tracker.State().startLength, 12.5f);
    // Not held: unchanged.
    EXPECT_EQ(tracker.State().kellyLength, 9.0f);
    EXPECT_EQ(tracker.State().referenceDepth, 2000.0f);
    EXPECT_EQ(tracker.State().holeDepth, 2100.0f);
    EXPECT_EQ(tracker.State().recordInterval, 0.1f);
    EXPECT_EQ(tracker.State().autoCorrect, 1);
    // Follows the hole depth even though that depth was kept from the state and not read from the
    // file.
    EXPECT_EQ(tracker.State().lastLoggedDepth, 2100.0f);
    // Recomputed after the load from a mix: 2000 and 9 were kept, 12.5 came from the file, giving
    // 1978.5.
    EXPECT_EQ(tracker.State().pipeLength, 2000.0f - 9.0f - 12.5f);

    depth::DepthSettings read;
    read.kellyLength = 1.5f;
    // Read answers how many fields it took, so a caller can tell a short file from a full one.
    EXPECT_EQ(read.Read(file), 7);
    EXPECT_EQ(read.kellyLength, 1.5f);
}

TEST_F(DepthSettingsTest, StoredNanOrInfiniteFloatsLoadAsTheirDefaults)
{
    depth::DepthSettings stored;
    // Ordinary values first: if an offset below were wrong, 120 or 1500 would load in place of the
    // default.
    stored.slipsThreshold = 120.0f;
    stored.holeDepth = 1500.0f;
    Bytes file = stored.Write();
    // Offsets 36, 44 and 57 hold slipsThreshold, holeDepth and mudExtraCounts; NaN and both
    // infinities are each tried once.
    platform::StoreF32(file.data() + 36, std::numeric_limits<float>::quiet_NaN());
    platform::StoreF32(file.data() + 44, std::numeric_limits<float>::infinity());
    platform::StoreF32(file.data() + 57, -std::numeric_limits<float>::infinity());
    Write("Save/depth.ini", file);

    depth::DepthTracker tracker(host, tally);
    tracker.LoadDepthSettings();
    EXPECT_EQ(tracker.State().slipsThreshold, 160.0f);
    EXPECT_EQ(tracker.State().holeDepth, 1000.0f);

    depth::DepthSettings read;
    // A non-zero start shows that the bad coefficient is replaced by its default 0 and not merely
    // skipped.
    read.coefficients.mudExtraCounts = 5.0f;
    // A field whose value was replaced still counts as read, so this count says how much the file
    // held, not whether its values were usable.
    EXPECT_EQ(read.Read(file), depth::DepthSettings::kFieldCount);
    EXPECT_EQ(read.coefficients.mudExtraCounts, 0.0f);
}

// The same rule on the way out: an infinite hole depth is written as 1000 and a NaN envCoefficient
// as 1.0, so the result equals the default file byte for byte.
TEST_F(DepthSettingsTest, NonFiniteValuesAreNeverWritten)
{
    depth::DepthSettings settings;
    settings.holeDepth = std::numeric_limits<float>::infinity();
    settings.coefficients.envCoefficient = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(settings.Write(), Hex(kDefaultFile));
}

// A save gathers two sources: the tracker's own state for the fields up to the switch, and the
// host's coefficients for the block from byte 53.
TEST_F(DepthSettingsTest, SaveWritesTheFieldsAndTheFramesCoefficients)
{
    depth::DepthTracker tracker(host, tally);
    tracker.LoadDepthSettings();
    EditState(tracker, [&](depth::DepthState& s) {
        s.winchIndex = 2;
        s.hookScale = 0.05f;
        s.referenceDepth = 1234.5f;
    });
    // Set after the tracker was made and loaded, so the save has to ask the host at that moment
    // and not use an earlier copy.
    host.coefficients.gammaZeroLength = 8.5f;
    host.coefficients.lwdResZeroLength = 3.25f;
    ASSERT_FALSE(tracker.SaveDepthSettings().has_value());
    const Bytes file = Read("Save/depth.ini");
    ASSERT_EQ(file.size(), 81u);
    EXPECT_EQ(Slice(file, 0, 4), Hex("02 00 00 00"));
    EXPECT_EQ(Slice(file, 8, 4), FloatBytes(0.05f));
    EXPECT_EQ(Slice(file, 32, 4), FloatBytes(1234.5f));
    EXPECT_EQ(Slice(file, 61, 4), FloatBytes(8.5f));
    EXPECT_EQ(Slice(file, 77, 4), FloatBytes(3.25f));

    depth::DepthSettings read;
    EXPECT_EQ(read.Read(file), depth::DepthSettings::kFieldCount);
    EXPECT_EQ(read.coefficients, host.coefficients);
    // The host's coefficients are put in before comparing, so the check does not depend on what
    // CurrentSettings holds for them.
    EXPECT_EQ(read, [&] {
        depth::DepthSettings s = tracker.CurrentSettings();
        s.coefficients = host.coefficients;
        return s;
    }());
}

TEST_F(DepthSettingsTest, FailedRewriteReportsBothTextsAndKeepsTheValues)
{
    // Save/ is never created: a settings file in a missing folder cannot be written.
    depth::DepthPaths paths;
    // The parent folder does not exist, and the save leaves it that way: it fails instead of
    // creating folders.
    paths.settings = m_dir / "Missing" / "depth.ini";
    depth::DepthTracker tracker(host, tally, paths);
    tracker.LoadDepthSettings();
    EditState(tracker, [&](depth::DepthState& s) { s.holeDepth = 1500.0f; });
    const auto failure = tracker.SaveDepthSettings();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->boxText, "depthSysDlg 异常");
    EXPECT_EQ(failure->path, paths.settings);
    EXPECT_NE(failure->error.find("depth.ini"), std::string::npos) << failure->error;
    // A failed save does not roll back the state, so a later save can still write the edited
    // depth.
    EXPECT_EQ(tracker.State().holeDepth, 1500.0f);
    EXPECT_FALSE(fs::exists(m_dir / "Missing"));

    // A reading reports it among its failures and goes on.
    EditState(tracker, [&](depth::DepthState& s) { s.slipsThreshold = 0.0f; });
    const depth::DepthResult reading = tracker.OnDepthRecord(Reading(10000, 100));
    // The reading tries the save again by itself. It fails with the same box text, path and error,
    // yet the bit depth is still worked out and shown.
    ASSERT_EQ(reading.failures.size(), 1u);
    EXPECT_EQ(reading.failures[0], *failure);
    EXPECT_NE(reading.texts.Find(depth::control::kBitDepth), nullptr);
}

// Patches coefficients into raw file bytes without a tracker. Bytes 0..52 stay as they were, a
// short file is padded with zeros to 81 bytes, and a longer one keeps its tail.
TEST(DepthSettingsCoefficients, OnlyTheCoefficientBlockChanges)
{
    GammaCoefficients c = kDefaultGammaCoefficients;
    c.gammaZeroLength = 10.0f;
    c.envCoefficient = std::numeric_limits<float>::infinity();  // never into the file
    struct Case {
        const char* name;
        std::size_t size;
    };
    for (const Case& k : {Case{"whole", 81}, Case{"short", 40}, Case{"longer", 90}}) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> file(k.size);
        // Filled with 1, 2, 3 and so on up to 90 at most, so no source byte is zero and padding
        // can be told from copied data.
        for (std::size_t i = 0; i < file.size(); ++i)
            file[i] = static_cast<uint8_t>(i + 1);
        const std::vector<uint8_t> out = depth::WithCoefficients(file, c);
        ASSERT_EQ(out.size(), std::max<std::size_t>(k.size, 81));
        // For the 40-byte case, bytes 40..52 must be the zero padding.
        for (std::size_t i = 0; i < 53; ++i)
            EXPECT_EQ(out[i], i < k.size ? file[i] : 0) << i;
        EXPECT_EQ(platform::LoadF32(out.data() + 53), 1.0f);
        EXPECT_EQ(platform::LoadF32(out.data() + 61), 10.0f);
        // The infinite envCoefficient comes out as its default 1.0.
        EXPECT_EQ(platform::LoadF32(out.data() + 69), 1.0f);
        for (std::size_t i = 81; i < k.size; ++i)
            EXPECT_EQ(out[i], file[i]) << i;
    }
}

// After a failed read the file may still hold good settings, so saves are held back until a read
// succeeds or the user applies the edits. The two cases lift that hold in these two ways.
TEST_F(DepthSettingsTest, AFileThatCannotBeReadIsKeptUntilItReadsOrApplyTakesTheEdits)
{
    depth::DepthSettings stored;
    stored.holeDepth = 1234.0f;
    stored.winchIndex = 3;
    Write("Save/depth.ini", stored.Write());
    const Bytes before = Read("Save/depth.ini");
    depth::DepthTracker tracker(host, tally);

    struct Case {
        const char* name;
        std::function<void()> lift;  // what lets the file be written again
        // Tells which values were written afterwards: 10 is the stored file's default kelly
        // length, 12 is the one given to OnApply.
        float kellyAfter;
    };
    const Case cases[] = {
        {"a read that works",
         [&] {
             tracker.SetSettingsReader([](const fs::path& path, std::string* error) {
                 return platform::ReadWholeFile(path, 1 << 20, error);
             });
             EXPECT_TRUE(tracker.LoadDepthSettings().failures.empty());
             EXPECT_EQ(tracker.State().holeDepth, 1234.0f);
         },
         10.0f},
        {"应用",
         [&] {
             // The failing reader stays installed here, so it is the apply alone that releases the
             // hold.
             EXPECT_FALSE(tracker.OnApply({"0.05", "12", "0.26", "160", "1"}).refused);
         },
         12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tracker.SetSettingsReader(FailingRead(EIO));
        const depth::DepthResult load = tracker.LoadDepthSettings();
        ASSERT_EQ(load.failures.size(), 1u);
        EXPECT_EQ(load.failures[0].path, fs::path(depth::kSettingsPath));
        // No box text goes with this failure; the message is in error, which names the file and
        // says that it stays untouched until a read succeeds or "应用" is pressed.
        EXPECT_TRUE(load.failures[0].boxText.empty());
        EXPECT_EQ(load.failures[0].error,
                  "深度设置文件 \"Save/depth.ini\" 读取失败（cannot read Save/depth.ini: Input/output error），"
                  "未载入其中的设置；读取成功或按“应用”之前不会改写该文件");
        EXPECT_TRUE(tracker.SettingsSaveHeld());

        // Readings go on and show their depths, silently, without touching the file.
        for (int i = 0; i < 10; ++i) {
            const depth::DepthResult reading = tracker.OnDepthRecord(Reading(10000 - 48 * i, 100));
            EXPECT_TRUE(reading.failures.empty());
            EXPECT_NE(reading.texts.Find(depth::control::kBitDepth), nullptr);
        }
        // While the hold lasts, a save reports no failure although it writes nothing. An empty
        // result therefore does not prove that the file is up to date.
        EXPECT_FALSE(tracker.SaveDepthSettings().has_value());
        EXPECT_EQ(Read("Save/depth.ini"), before);

        c.lift();
        EXPECT_FALSE(tracker.SettingsSaveHeld());
        // The first reading after the hold ends writes the file, which is then read back whole.
        EXPECT_TRUE(tracker.OnDepthRecord(Reading(10000, 100)).failures.empty());
        depth::DepthSettings written;
        EXPECT_EQ(written.Read(Read("Save/depth.ini")), depth::DepthSettings::kFieldCount);
        EXPECT_EQ(written.kellyLength, c.kellyAfter);
        EXPECT_EQ(written.holeDepth, tracker.State().holeDepth);
        // The next case needs the same stored bytes to compare with, since this one has just
        // rewritten the file.
        Write("Save/depth.ini", before);
    }
}
