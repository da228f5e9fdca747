/*
 * Checks how the curve editor's choice of resistivity channels is loaded and saved, and which flag
 * governs each channel. The store tests run in a fresh current folder, put flag files in place,
 * load a selection and compare its flags or the files' bytes. Loading prefers the editor's own
 * file, then Pelorin's, and otherwise creates the default.
 */
#include "curves/tables/res_selection_store.h"
#include "platform/byte_io.h"

#include "test_environment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Flag i is a 32-bit integer at byte 4 * i, so each index in on must be below count; 34 flags make
// 136 bytes.
std::vector<uint8_t> FlagFile(std::initializer_list<std::size_t> on, std::size_t count = 34)
{
    std::vector<uint8_t> bytes(count * 4, 0);
    for (std::size_t flag : on)
        platform::StoreI32(bytes.data() + 4 * flag, 1);
    return bytes;
}

// m_cwd is declared before the store, so the folder is switched before the store is made and
// restored after it is gone.
class CurveEditorSelection : public ::testing::Test {
protected:
    testenv::ScopedCurrentDir m_cwd{testenv::FreshDir("res-sel2")};
    ResSelectionStore m_store = curves::CurveEditorResSelection();
    void SetUp() override { fs::create_directory("Save"); }
};

}  // namespace

TEST_F(CurveEditorSelection, WithNeitherFileTheDeepDefaultIsCreated)
{
    ResDisplaySelection selection;
    m_store.load(selection);
    EXPECT_EQ(testenv::ReadFileBytes(curves::kResSelectionPath), FlagFile({13, 14, 15, 16, 17}));
    EXPECT_FALSE(fs::exists(curves::kPelorinResSelectionPath));
    for (std::size_t i = 0; i < 34; ++i)
        EXPECT_EQ(selection.flags[i], (i >= 13 && i <= 17) ? 1 : 0) << i;
}

TEST_F(CurveEditorSelection, PelorinsFileIsReadNeverWrittenAndSavingCreatesOurs)
{
    const auto pelorins = FlagFile({1, 7, 13, 19});
    testenv::WriteFileBytes(curves::kPelorinResSelectionPath, pelorins);
    ResDisplaySelection selection;
    m_store.load(selection);
    EXPECT_EQ(selection.flags[7], 1);
    // The deep default has flag 14 on, so a 0 here shows that Pelorin's file was used instead.
    EXPECT_EQ(selection.flags[14], 0);
    EXPECT_FALSE(fs::exists(curves::kResSelectionPath));

    selection.flags[26] = 1;
    ASSERT_TRUE(m_store.save(selection));
    EXPECT_EQ(testenv::ReadFileBytes(curves::kResSelectionPath), FlagFile({1, 7, 13, 19, 26}));
    EXPECT_EQ(testenv::ReadFileBytes(curves::kPelorinResSelectionPath), pelorins);
}

TEST_F(CurveEditorSelection, AShortOwnFileFillsOnlyTheFlagsItHolds)
{
    testenv::WriteFileBytes(curves::kResSelectionPath, FlagFile({0, 3, 9}, 10));
    // Flags 20 and 21 must stay off: a short own file isn't topped up from this one.
    testenv::WriteFileBytes(curves::kPelorinResSelectionPath, FlagFile({20, 21}));
    ResDisplaySelection selection;
    m_store.load(selection);
    ResDisplaySelection expected;
    expected.flags[0] = expected.flags[3] = expected.flags[9] = 1;
    EXPECT_EQ(selection, expected);
}

TEST(ResChannelFlag, EachChannelHasTheFlagOfItsBox)
{
    // The pairs are the ends of each run of channels: 0 to 4 have a flag each, while 34 to 41
    // share flag 26.
    const struct {
        std::size_t channel;
        std::size_t flag;
    } cases[] = {{0, 1},   {4, 5},   {5, 7},   {9, 11},  {10, 13}, {14, 17}, {15, 19}, {19, 23},
                 {20, 24}, {26, 24}, {27, 25}, {33, 25}, {34, 26}, {41, 26}, {42, 27}, {49, 27},
                 {50, 29}, {54, 33}};
    for (const auto& c : cases)
        EXPECT_EQ(ResChannelFlag(c.channel), c.flag) << c.channel;
    ResDisplaySelection selection;
    selection.flags[0] = 1;  // an "ALL" flag shows nothing by itself
    for (std::size_t channel = 0; channel < kResSelectableChannels; ++channel)
        EXPECT_FALSE(ResChannelShown(selection, channel)) << channel;
    selection.flags[26] = 1;
    EXPECT_TRUE(ResChannelShown(selection, 34));
    EXPECT_FALSE(ResChannelShown(selection, 55));
}
