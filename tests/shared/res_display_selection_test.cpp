/*
 * Checks how the 34 resistivity display flags, four bytes each, are loaded from and written to a
 * file of 136 bytes. The path is relative, so every test first moves into a fresh directory and
 * creates the Save folder only when its case needs one. The ways to the file differ in what they
 * may create: LoadOrCreate makes a missing file with the defaults, Write makes one with the
 * current flags, and Save fails when there is none. Several tests fill the flags with 5 or 7
 * first, so that a flag a load left alone can be told from one it set.
 */
#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "shared/res_display_selection.h"

#include "test_environment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const char* const kPath = "Save/ResDataSel.ini";

std::vector<uint8_t> FlagBytes(std::initializer_list<int32_t> flags)
{
    std::vector<uint8_t> out(flags.size() * 4);
    std::size_t i = 0;
    // The offset uses the index before it is advanced, so the first flag goes to byte 0 and the
    // second to byte 4.
    for (int32_t f : flags)
        platform::StoreI32(out.data() + 4 * i++, f);
    return out;
}

}  // namespace

TEST(ResDisplaySelection, MissingFileIsCreatedWithTheDefault)
{
    testenv::ScopedCurrentDir cwd(testenv::FreshDir("res-sel"));
    fs::create_directory("Save");
    ResDisplaySelection sel;
    EXPECT_EQ(sel.flags, (std::array<int32_t, 34>{}));  // 0 before the first load

    std::string error;
    ASSERT_TRUE(sel.LoadOrCreate(kPath, &error)) << error;
    std::vector<uint8_t> expected(136, 0);
    // Each offset is four times a flag's index: 4, 28, 52 and 76 are flags 1, 7, 13 and 19. Only
    // the low byte is 1, as the flags are little-endian.
    for (std::size_t offset : {4, 28, 52, 76})
        expected[offset] = 1;
    EXPECT_EQ(platform::ReadWholeFile(kPath, 1 << 20), expected);
    for (std::size_t i = 0; i < 34; ++i)
        EXPECT_EQ(sel.flags[i], (i == 1 || i == 7 || i == 13 || i == 19) ? 1 : 0) << i;
}

TEST(ResDisplaySelection, ShortFileFillsTheFlagsItHolds)
{
    testenv::ScopedCurrentDir cwd(testenv::FreshDir("res-sel"));
    fs::create_directory("Save");
    ASSERT_TRUE(platform::AtomicWriteFile(kPath, FlagBytes({1, 0, 1, 0, 1, 0, 1, 0, 1, 1})));  // 40 bytes

    ResDisplaySelection sel;
    sel.flags.fill(7);
    ASSERT_TRUE(sel.LoadOrCreate(kPath));
    // The ten flags in the file replace the 7s: even indexes and 9 become 1, while 1, 3, 5 and 7
    // become 0. From index 10 on the 7s stay.
    for (std::size_t i = 0; i < 34; ++i)
        EXPECT_EQ(sel.flags[i], i < 10 ? (i % 2 == 0 || i == 9 ? 1 : 0) : 7) << i;
    EXPECT_EQ(platform::ReadWholeFile(kPath, 1 << 20)->size(), 40u);  // loading never writes an existing file

    // A longer file than the 34 flags is refused by its size, named with the bound, and the flags
    // stay; a partial flag at the end of a short one is not used.
    auto longer = FlagBytes({});
    // Each flag holds its own index, 40 flags or 160 bytes, which is 24 over the bound.
    for (int32_t i = 0; i < 40; ++i) {
        const auto b = FlagBytes({i});
        longer.insert(longer.end(), b.begin(), b.end());
    }
    ASSERT_TRUE(platform::AtomicWriteFile(kPath, longer));
    sel.flags.fill(5);
    std::string error;
    EXPECT_FALSE(sel.LoadOrCreate(kPath, &error));
    EXPECT_EQ(error, fs::path(kPath).generic_string() + "：文件过大（最多136字节）");
    EXPECT_EQ(sel.flags[33], 5);
    longer.resize(ResDisplaySelection::kFileSize);
    ASSERT_TRUE(platform::AtomicWriteFile(kPath, longer));
    ASSERT_TRUE(sel.LoadOrCreate(kPath));
    // Exactly 136 bytes is accepted, and the value 33 comes back as it is, not reduced to 0 or 1.
    EXPECT_EQ(sel.flags[33], 33);
    // Seven bytes hold flag 0 whole and three bytes of flag 1, so only flag 0 changes from 7.
    ASSERT_TRUE(platform::AtomicWriteFile(kPath, std::vector<uint8_t>(longer.begin(), longer.begin() + 7)));
    sel.flags.fill(7);
    ASSERT_TRUE(sel.LoadOrCreate(kPath));
    EXPECT_EQ(sel.flags[0], 0);
    EXPECT_EQ(sel.flags[1], 7);
}

TEST(ResDisplaySelection, SaveOnlyOverAnExistingFile)
{
    testenv::ScopedCurrentDir cwd(testenv::FreshDir("res-sel"));
    fs::create_directory("Save");
    ResDisplaySelection sel;
    sel.SetDefault();
    sel.flags[12] = sel.flags[13] = sel.flags[17] = 1;

    std::string error;
    EXPECT_FALSE(sel.Save(kPath, &error));  // the file vanished: nothing happens
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(kPath));

    // Any existing file will do: this one has 12 bytes, and the save replaces it with the full
    // 136.
    ASSERT_TRUE(platform::AtomicWriteFile(kPath, FlagBytes({0, 0, 0})));
    ASSERT_TRUE(sel.Save(kPath, &error)) << error;
    ResDisplaySelection back;
    ASSERT_TRUE(back.LoadOrCreate(kPath));
    EXPECT_EQ(back, sel);
    EXPECT_EQ(platform::ReadWholeFile(kPath, 1 << 20)->size(), 136u);
}

TEST(ResDisplaySelection, MissingSaveFolderGivesDefaultsAndAnError)
{
    testenv::ScopedCurrentDir cwd(testenv::FreshDir("res-sel"));
    ResDisplaySelection sel;
    sel.flags.fill(5);
    std::string error;
    EXPECT_FALSE(sel.LoadOrCreate(kPath, &error));
    EXPECT_NE(error.find("ResDataSel.ini"), std::string::npos) << error;
    ResDisplaySelection defaults;
    defaults.SetDefault();
    // Although the load reports failure, the 5s are gone: when the file cannot be created the
    // caller still gets usable defaults.
    EXPECT_EQ(sel, defaults);
    EXPECT_FALSE(fs::exists("Save"));

    // Something that cannot be read (a folder in place of the file): an error, flags unchanged.
    fs::create_directories(kPath);
    // The failed load above left the defaults, so the flags are filled again. Flag 1 is 1 by
    // default, so a 5 there shows that this failure changed nothing.
    sel.flags.fill(5);
    EXPECT_FALSE(sel.LoadOrCreate(kPath, &error));
    EXPECT_EQ(sel.flags[1], 5);
}

TEST(ResDisplaySelection, WriteCreatesAMissingFileButNotItsFolder)
{
    testenv::ScopedCurrentDir cwd(testenv::FreshDir("res-sel"));
    ResDisplaySelection sel;
    sel.SetDefault();
    // The last flag lies at 33 * 4 = 132, the final offset expected below.
    sel.flags[33] = 1;
    std::string error;
    EXPECT_FALSE(sel.Write(kPath, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists("Save"));

    fs::create_directory("Save");
    ASSERT_TRUE(sel.Write(kPath, &error)) << error;
    std::vector<uint8_t> expected(136, 0);
    for (std::size_t offset : {4, 28, 52, 76, 132})
        expected[offset] = 1;
    EXPECT_EQ(platform::ReadWholeFile(kPath, 1 << 20), expected);
}
