// The pipe tally without its window: the file's bytes, the sums of "计算", the matching after a
// connection and the joint being drilled.

#include "depth/tracking/pipe_tally_file.h"
#include "depth_test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using depth::PipeTallyFile;
using depthtest::Bytes;
using depthtest::Hex;

// A row holds four texts in the file's order. The window shows them in columns 1 to 4, after the
// row number in column 0.
PipeTallyFile::Row Row(const char16_t* a, const char16_t* b, const char16_t* c, const char16_t* d)
{
    return {a, b, c, d};
}

// Builds the expected cell without going through Write(), so the golden bytes do not depend on the
// code under test. Units past the text stay zero.
Bytes Cell(std::u16string_view text)
{
    Bytes b(PipeTallyFile::kCellBytes, 0);
    for (std::size_t i = 0; i < text.size() && i < 10; ++i)
        platform::StoreU16(b.data() + 2 * i, text[i]);
    return b;
}

TEST(PipeTallyFileTest, TwoRowsAreTheGoldenBytes)
{
    PipeTallyFile file;
    file.tolerance = 2.0f;
    file.rows = {Row(u"1", u"9.50", u"40.00", u"50.00"), Row(u"2", u"9.60", u"49.60", u"59.60")};
    const Bytes bytes = file.Write();
    // The header is the tolerance as a little-endian float (00 00 00 40 is 2.0), then the row
    // count as a 32-bit integer.
    Bytes expected = Hex("00 00 00 40 02 00 00 00");
    for (const char16_t* text : {u"1", u"9.50", u"40.00", u"50.00", u"2", u"9.60", u"49.60", u"59.60"}) {
        const Bytes cell = Cell(text);
        expected.insert(expected.end(), cell.begin(), cell.end());
    }
    // 8 header bytes + 2 rows * 4 cells * 20 bytes = 168. Stopping here on a wrong size keeps the
    // later comparison readable.
    ASSERT_EQ(bytes.size(), 168u);
    EXPECT_EQ(bytes, expected);

    PipeTallyFile back;
    ASSERT_TRUE(back.Read(bytes));
    EXPECT_EQ(back.tolerance, 2.0f);
    EXPECT_EQ(back.rows, file.rows);
}

TEST(PipeTallyFileTest, ATenUnitCellHasNoTerminatorAndElevenDoNotFit)
{
    PipeTallyFile file;
    file.rows = {Row(u"0123456789", u"", u"", u"")};
    EXPECT_FALSE(file.FirstTooLong());
    const Bytes bytes = file.Write();
    ASSERT_EQ(bytes.size(), 88u);
    // 8 skips the header and 18 is the offset of the tenth unit (9 * 2). With a character there,
    // no zero ends the text, so Read() has to stop at the cell's width.
    EXPECT_EQ(platform::LoadU16(bytes.data() + 8 + 18), u'9');
    PipeTallyFile back;
    ASSERT_TRUE(back.Read(bytes));
    EXPECT_EQ(back.rows[0][0], u"0123456789");

    // Rows are reported from 0, but columns as the window numbers them: the fourth cell of the
    // second row is row 1, column 4.
    file.rows.push_back(Row(u"1", u"2", u"3", u"0123456789A"));
    const auto tooLong = file.FirstTooLong();
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(tooLong->row, 1);
    EXPECT_EQ(tooLong->column, 4);
    EXPECT_EQ(depth::TooLongText(*tooLong), "第1行第4列超过10个字符，未保存！");
}

TEST(PipeTallyFileTest, OnlyRowsHeldInFullAreRead)
{
    // A full row takes 80 bytes, and the result is limited by both the count and the bytes
    // present: 159 bytes hold one full row even though two are announced. A huge count must not
    // drive an allocation or a size product, and a negative one gives no rows.
    struct Case {
        const char* name;
        int32_t count;
        std::size_t bodyBytes;
        std::size_t rows;
    };
    const Case cases[] = {
        {"exact", 2, 160, 2},
        {"last row torn", 2, 159, 1},
        {"count larger than the file", 2147483647, 80, 1},
        {"negative count", -5, 160, 0},
        {"extra bytes after the rows", 1, 170, 1},
    };
    for (const Case& c : cases) {
        // 1.0 as a float, different from the default of 2.0, so the check below proves that the
        // tolerance came from the file.
        Bytes bytes = Hex("00 00 80 3F");
        const Bytes count = [&] {
            Bytes b(4);
            platform::StoreI32(b.data(), c.count);
            return b;
        }();
        bytes.insert(bytes.end(), count.begin(), count.end());
        bytes.resize(bytes.size() + c.bodyBytes, 0x31);
        PipeTallyFile file;
        ASSERT_TRUE(file.Read(bytes)) << c.name;
        EXPECT_EQ(file.tolerance, 1.0f) << c.name;
        EXPECT_EQ(file.rows.size(), c.rows) << c.name;
    }
    // Six bytes are less than the 8-byte header: Read() fails, and the tolerance keeps its default
    // although its own four bytes were there.
    PipeTallyFile file;
    EXPECT_FALSE(file.Read(Hex("00 00 80 3F 01 00")));
    EXPECT_EQ(file.tolerance, 2.0f);
}

TEST(PipeTallyFileTest, ComputeSumsTheJointsFromTheStartLength)
{
    // 30.5 + 9.50 = 40.00 and, with the kelly's 10, 50.00; the next joint adds 9.60 to 40.00, not
    // to 50.00.
    const auto rows = depth::ComputeTally(30.5f, {u"9.50", u"9.60", u"abc"}, 10.0f);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].stringLength, "40.00");
    EXPECT_EQ(rows[0].kellyDownDepth, "50.00");
    EXPECT_EQ(rows[1].stringLength, "49.60");
    EXPECT_EQ(rows[1].kellyDownDepth, "59.60");
    // A cell without a number counts as 0.
    EXPECT_EQ(rows[2].stringLength, "49.60");
}

TEST(PipeTallyFileTest, MatchingTakesTheFirstRowWithinTheTolerance)
{
    struct Case {
        float tolerance;
        float hole;
        std::optional<std::size_t> row;
    };
    // A row matches when depth minus hole is at least -tolerance and below +tolerance. At 61.70
    // row 0 is off by -2.10 and row 1 by -1.70, so row 1 is taken.
    const std::vector<float> depths{59.60f, 60.0f};
    const Case cases[] = {
        {2.0f, 57.60f, std::nullopt},  // the lower edge is open
        {2.0f, 57.61f, 0},
        {2.0f, 61.60f, 0},             // the upper edge is closed; row 1 is never reached
        {2.0f, 61.70f, 1},
        {-2.0f, 57.61f, 0},            // a negative tolerance works as its size
        {-2.0f, 62.01f, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(depth::MatchTallyRow(depths, c.tolerance, c.hole), c.row) << c.tolerance << " " << c.hole;
    EXPECT_NEAR(59.60f - 57.61f, 1.99f, 1e-4);
}

TEST(PipeTallyFileTest, TheCurrentPipeIsTheJointBeingDrilled)
{
    // A joint's own depth already belongs to the next one: 59.59 is row 0, 59.60 is row 1. At the
    // last depth no joint is left, hence -1.
    const std::vector<float> depths{59.60f, 69.20f};
    struct Case {
        float hole;
        int row;
    };
    const Case cases[] = {{50.00f, 0}, {49.50f, -1}, {59.59f, 0}, {59.60f, 1}, {69.19f, 1}, {69.20f, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(depth::CurrentPipeRow(depths, c.hole), c.row) << c.hole;
    EXPECT_EQ(depth::CurrentPipeRow({}, 10.0f), -1);
}

}  // namespace
