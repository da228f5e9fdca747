// "Save/sxmsg.log": entries of count and GBK bytes, appended one write each (a failed one cut
// back), read up to the first entry whose count is outside 0..64 or runs past the end.

#include "depth/messages/display_message_log.h"
#include "address_space_limit.h"
#include "depth_test_support.h"
#include "file_size_limit.h"

#include <gtest/gtest.h>

namespace {

using depthtest::Bytes;
using depthtest::Hex;

class DisplayMessageLogTest : public depthtest::DepthFolderTest {};

TEST_F(DisplayMessageLogTest, AppendsAndReadsBackInFileOrder)
{
    const depth::DisplayMessageLog log;
    EXPECT_FALSE(log.Read().exists);
    ASSERT_TRUE(log.Append("钻进"));
    ASSERT_TRUE(log.Append(""));
    ASSERT_TRUE(log.Append("AB"));
    EXPECT_EQ(Read("Save/sxmsg.log"), Hex("04 00 00 00 D7 EA BD F8 00 00 00 00 02 00 00 00 41 42"));
    const auto read = log.Read();
    EXPECT_TRUE(read.exists);
    EXPECT_TRUE(read.ok);
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(read.texts, (std::vector<std::string>{"钻进", "", "AB"}));

    // No GBK form, or over 64 bytes: nothing written.
    std::string error;
    EXPECT_FALSE(log.Append("\xF0\x9F\x98\x80", &error));
    EXPECT_FALSE(log.Append(std::string(65, 'x'), &error));
    EXPECT_EQ(Read("Save/sxmsg.log").size(), 18u);
}

TEST_F(DisplayMessageLogTest, ADamagedEntryEndsTheHistory)
{
    struct Case {
        const char* name;
        const char* bytes;
        std::vector<std::string> texts;
        bool damaged;
    };
    const Case cases[] = {
        {"second claims 1000", "01 00 00 00 41 E8 03 00 00 42 43", {"A"}, true},
        {"negative count", "01 00 00 00 41 FF FF FF FF", {"A"}, true},
        {"65 bytes", "41 00 00 00", {}, true},
        {"torn count", "01 00 00 00 41 02 00", {"A"}, true},
        {"64 bytes fits only with its bytes", "40 00 00 00 41", {}, true},
        {"empty file", "", {}, false},
    };
    for (const Case& c : cases) {
        const auto read = depth::DisplayMessageLog::ReadBytes(Hex(c.bytes));
        EXPECT_EQ(read.texts, c.texts) << c.name;
        EXPECT_EQ(read.damaged, c.damaged) << c.name;
    }
}

TEST_F(DisplayMessageLogTest, AnAppendThatFailsPartWayLeavesNothingAndLaterOnesReadBack)
{
    const depth::DisplayMessageLog log;
    ASSERT_TRUE(log.Append("钻进"));
    ASSERT_TRUE(log.Append("AB"));
    const Bytes before = Read("Save/sxmsg.log");
    ASSERT_EQ(before.size(), 14u);
    {
        // A full disk at 24 bytes: 10 of the entry's 24 bytes would fit.
        testenv::ScopedFileSizeLimit limit(24);
        std::string error;
        EXPECT_FALSE(log.Append(std::string(20, 'x'), &error));
        EXPECT_NE(error.find("Save/sxmsg.log"), std::string::npos) << error;
        EXPECT_EQ(Read("Save/sxmsg.log"), before);
        ASSERT_TRUE(log.Append("CD"));
    }
    ASSERT_TRUE(log.Append("起钻"));
    const auto read = log.Read();
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(read.texts, (std::vector<std::string>{"钻进", "AB", "CD", "起钻"}));
}

// A history too big to list is refused with the logs' size refusal and lists nothing: a file
// bigger than the cap's worth of the longest entries before anything is allocated for it, and
// one of more entries than the cap (zero bytes read as empty entries) once they are counted.
TEST_F(DisplayMessageLogTest, AHistoryTooBigToListIsRefusedWithItsSize)
{
    const depth::DisplayMessageLog log;
    struct Case {
        uint64_t bytes;
        const char* refusal;  // empty: read
    };
    const Case cases[] = {
        {3ull << 30, "Save/sxmsg.log过大（3221225472字节），最多可加载100000条记录。"},
        {4 * 100'001, "Save/sxmsg.log过大（400004字节，100001条记录），最多可加载100000条记录。"},
        {4 * 100'000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ASSERT_TRUE(testenv::MakeSparseFile("Save/sxmsg.log", c.bytes));
        // With 64 MB of address space to spare the 3 GiB file could never be held.
        const int code = testenv::ExitCodeUnderAddressSpaceLimit(64u << 20, [&] {
            const auto read = log.Read();
            if (*c.refusal)
                return read.exists && !read.ok && read.texts.empty() && read.error == c.refusal ? 0 : 1;
            return read.ok && read.texts.size() == depth::kMaxDisplayMessages ? 0 : 1;
        });
        EXPECT_EQ(code, 0);
    }
    const auto read = log.Read();
    EXPECT_TRUE(read.ok) << read.error;

    // A full history takes no further entry, which no history could list: refused, unchanged.
    std::string error;
    EXPECT_FALSE(log.Append("A", &error));
    EXPECT_EQ(error, "Save/sxmsg.log过大（400000字节，100000条记录），最多可加载100000条记录。");
    EXPECT_EQ(std::filesystem::file_size("Save/sxmsg.log"), 4u * 100'000);
}

TEST_F(DisplayMessageLogTest, ClearDeletesAndNamesAMissingFile)
{
    const depth::DisplayMessageLog log;
    std::string error;
    EXPECT_FALSE(log.Clear(&error));
    EXPECT_EQ(error, "没有找到 Save/sxmsg.log。");
    ASSERT_TRUE(log.Append("A"));
    EXPECT_TRUE(log.Clear(&error));
    EXPECT_FALSE(Exists("Save/sxmsg.log"));

    // Without Save/ the append fails with the system's reason.
    std::filesystem::remove_all(m_dir / "Save");
    EXPECT_FALSE(log.Append("A", &error));
    EXPECT_NE(error.find("Save/sxmsg.log"), std::string::npos) << error;
}

}  // namespace
