/*
 * Exercises the small text and binary files that hold the curve settings, together with the
 * number, state and colour conversions next to them. The file tests share a fixture that gives
 * each one a Save directory, so a file exists there only if the test itself wrote it. Most write
 * either through the production writer or as raw bytes, then read back, so the byte layout and the
 * tolerance of the reader are checked separately. ReadGbkLines is also tested directly, with
 * explicit limits on line count and line length.
 */
#include "curves/tables/cell_number.h"
#include "curves/tracks/curve_options.h"
#include "curves/frame/display_type_file.h"
#include "curves/gbk_line_file.h"
#include "platform/file_io.h"
#include "shared/drill_state.h"

#include "test_environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace curves;

namespace {

// The ending is added after the last line too, so two lines with the default ending give two CR LF
// pairs, not one.
std::string Lines(std::initializer_list<std::string> lines, const char* end = "\r\n")
{
    std::string out;
    for (const auto& line : lines)
        out += line + end;
    return out;
}

class CurveFiles : public ::testing::Test {
protected:
    // Members are constructed before SetUp runs, so the relative Save directory is created inside
    // the fresh directory.
    testenv::ScopedCurrentDir m_cwd{testenv::FreshDir("curve-files")};
    void SetUp() override { fs::create_directory("Save"); }
};

}  // namespace

TEST(CellNumber, ReadsTheLeadingNumberAndNeverInf)
{
    // 1e39 is a valid number but lies above the largest float, about 3.4e38, so a plain narrowing
    // would give infinity. The expected result is 0, the same as for text without a number.
    const struct {
        const char* text;
        float value;
    } cases[] = {{"12.5abc", 12.5f}, {"", 0.0f},   {"abc", 0.0f}, {"1e39", 0.0f},
                 {"-7.5", -7.5f},    {" 6", 6.0f}, {"inf", 0.0f}, {"-1e39", 0.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(CellNumber(std::string_view(c.text)), c.value) << c.text;
        // Widening char by char gives correct UTF-16 only because every case is plain ASCII.
        EXPECT_EQ(CellNumber(std::u16string(c.text, c.text + std::strlen(c.text))), c.value) << c.text;
    }
}

TEST(DrillStateText, CallerChoosesTheTextAboveThreeAndTextsReadBack)
{
    EXPECT_EQ(DrillStateText(4), "-----");
    // The second argument replaces the text only for states above 3; state 2 keeps its own text
    // even when an empty one is passed.
    EXPECT_EQ(DrillStateText(200, ""), "");
    EXPECT_EQ(DrillStateText(2, ""), "坐卡");
    for (uint8_t state = 0; state <= 3; ++state)
        EXPECT_EQ(DrillStateFromText(DrillStateText(state)), state);
    EXPECT_EQ(DrillStateFromText(""), 0);
    // The trailing blank prevents a match, and unmatched text reads as 0, which is also a real
    // state. A caller can't tell the two apart from the result.
    EXPECT_EQ(DrillStateFromText("钻进 "), 0);
}

TEST_F(CurveFiles, FreshOptionsWriteTwelveEmptySlotsOf144Bytes)
{
    CurveOptions options;
    options.curveIndex.fill(-1);
    ASSERT_EQ(WriteCurveOptions(kCurveOptionPath, options), CurveOptionWrite::Written);
    std::string expected;
    // A slot is four lines: enabled, label, curve index, colour index. Here they take 3 + 2 + 4 +
    // 3 = 12 bytes, and twelve slots make 144.
    for (int i = 0; i < 12; ++i)
        expected += "0\r\n\r\n-1\r\n0\r\n";
    EXPECT_EQ(testenv::FileText(kCurveOptionPath), expected);
    EXPECT_EQ(expected.size(), 144u);
}

TEST_F(CurveFiles, AChineseLabelIsStoredInGbkAndReadsBack)
{
    CurveOptions options;
    options.enabled[5] = 1;
    options.label[5] = "深电阻";
    options.curveIndex[5] = 7;
    options.colourIndex[5] = 8;
    ASSERT_EQ(WriteCurveOptions(kCurveOptionPath, options), CurveOptionWrite::Written);
    const std::string text = testenv::FileText(kCurveOptionPath);
    // The leading CR LF ties the match to the start of a line. The three characters of the label
    // take two bytes each in GBK.
    EXPECT_NE(text.find("\r\n1\r\n\xC9\xEE\xB5\xE7\xD7\xE8\r\n7\r\n8\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(0, 3), "0\r\n");  // no byte-order mark
    const auto read = ReadCurveOptions(kCurveOptionPath);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, options);
    EXPECT_TRUE(read->IsDrawable(5));
    EXPECT_FALSE(read->IsDrawable(4));
}

TEST_F(CurveFiles, ALabelWithoutAGbkFormIsRefusedAndTheFileKept)
{
    // The existing content shows that a refused label leaves the old file intact, not emptied or
    // half written.
    testenv::WriteFileText(kCurveOptionPath, "keep");
    CurveOptions options;
    options.label[3] = "深电阻😀";
    EXPECT_EQ(WriteCurveOptions(kCurveOptionPath, options), CurveOptionWrite::LabelNotEncodable);
    EXPECT_EQ(testenv::FileText(kCurveOptionPath), "keep");
}

TEST_F(CurveFiles, LineBreaksInsideALabelBecomeBlanksSoNoLineShifts)
{
    CurveOptions options;
    // CR and LF each become one blank, hence two blanks in the result. Written raw, they would add
    // a line and slot 1 would read its enabled flag from the wrong place.
    options.label[0] = "a\r\nb";
    options.enabled[1] = 1;
    ASSERT_EQ(WriteCurveOptions(kCurveOptionPath, options), CurveOptionWrite::Written);
    const auto read = ReadCurveOptions(kCurveOptionPath);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->label[0], "a  b");
    EXPECT_EQ(read->enabled[1], 1);
}

TEST_F(CurveFiles, ReadingShortOddAndOutOfRangeFiles)
{
    EXPECT_FALSE(ReadCurveOptions(kCurveOptionPath));  // missing: nothing read

    // Ten lines: slots 0 and 1 whole, slot 2 half (its missing lines read 0); every slot after
    // reads empty, so disabled.
    testenv::WriteFileText(kCurveOptionPath, Lines({"1", "a", "3", "4", "1", "b", "5", "6", "1", "c"}, "\n"));
    auto read = ReadCurveOptions(kCurveOptionPath);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsDrawable(0));
    EXPECT_EQ(read->label[1], "b");  // LF alone ends a line as CR LF does
    EXPECT_EQ(read->colourIndex[1], 6);
    // The missing curve and colour lines read as 0, which is a valid index for both, so a half
    // slot with its enabled line set still counts as drawable.
    EXPECT_TRUE(read->IsDrawable(2));
    EXPECT_EQ(read->label[2], "c");
    EXPECT_EQ(read->curveIndex[2], 0);
    for (int slot = 3; slot < 12; ++slot)
        EXPECT_FALSE(read->IsDrawable(slot)) << slot;

    // The boundaries show the accepted ranges: curve 19.9 passes and 20 does not, colour 9.5
    // passes and 10 does not, so a fraction is no obstacle below the limit. Trailing text after a
    // number is ignored, and values too large for 32 bits make the slot undrawable in any of the
    // three fields.
    const struct {
        const char* enabled;
        const char* curve;
        const char* colour;
        bool drawable;
    } cases[] = {
        {"1", "7", "8", true},           {"1", "99999999999", "8", false}, {"1", "-5", "8", false},
        {"1", "7", "99999999999", false}, {"99999999999", "7", "8", false}, {"1", "19.9", "9.5", true},
        {"1", "20", "8", false},          {"1", "7", "10", false},          {"1.7x", " 3abc", "2", true},
    };
    for (const auto& c : cases) {
        testenv::WriteFileText(kCurveOptionPath, Lines({c.enabled, "x", c.curve, c.colour}));
        read = ReadCurveOptions(kCurveOptionPath);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->IsDrawable(0), c.drawable) << c.enabled << " " << c.curve << " " << c.colour;
    }
}

TEST_F(CurveFiles, AHugeOneLineFileReadsOnlyWhatTheFormatHas)
{
    {
        // The inner scope closes the stream, so all 50 MiB are flushed before the file is read.
        std::ofstream out(kCurveOptionPath, std::ios::binary);
        const std::string block(1 << 20, '7');
        for (int i = 0; i < 50; ++i)
            out << block;
    }
    // The limits are 48 lines, matching twelve slots of four, and 1024 bytes a line. Without a
    // line break the whole file is one line, cut at 1024.
    const auto lines = ReadGbkLines(kCurveOptionPath, {48, 1024});
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1u);
    EXPECT_EQ((*lines)[0].size(), 1024u);
    const auto read = ReadCurveOptions(kCurveOptionPath);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->IsDrawable(0));
}

TEST_F(CurveFiles, LineReaderStopsAfterItsLinesAndCutsLongOnes)
{
    testenv::WriteFileText("Save/t.txt", "abcdef\r\n\xC9\xEE\r\nx\ny\r\n");
    auto lines = ReadGbkLines("Save/t.txt", {3, 4});
    ASSERT_TRUE(lines);
    // The rest of a cut line is dropped, not returned as the next line: "ef" is missing and the
    // second entry is the GBK character, converted to UTF-8.
    EXPECT_EQ(*lines, (std::vector<std::string>{"abcd", "深", "x"}));
    lines = ReadGbkLines("Save/t.txt", {10, 100});
    ASSERT_TRUE(lines);
    // The final CR LF ends the fourth line and does not begin an empty fifth.
    EXPECT_EQ(lines->size(), 4u);
    std::string error;
    EXPECT_FALSE(ReadGbkLines("Save/none.txt", {3, 4}, &error));
    EXPECT_FALSE(error.empty());
}

TEST(ColourTable, HoldsTheTenNamedColours)
{
    const auto& table = ColourTable();
    const std::pair<const char*, std::array<int, 3>> expected[] = {
        {"Black", {0, 0, 0}},       {"White", {255, 255, 255}}, {"Grey", {127, 127, 127}}, {"Red", {252, 13, 27}},
        {"Orange", {255, 127, 0}},  {"Yellow", {255, 180, 0}},  {"Green", {15, 127, 18}},  {"Cyan", {0, 255, 255}},
        {"Blue", {13, 27, 234}},    {"Fuchsia", {255, 0, 255}},
    };
    // Entries are compared by position, so a changed order fails just as a changed colour does.
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].name, expected[i].first);
        EXPECT_EQ((std::array<int, 3>{table[i].red, table[i].green, table[i].blue}), expected[i].second);
    }
}

TEST_F(CurveFiles, DisplayTypeIsReadOverTheValueAndRewrittenOnlyWhenChanged)
{
    int32_t value = 1;
    EXPECT_FALSE(ReadDisplayType(kDisplayTypePath, value));
    ASSERT_TRUE(StoreDisplayType(kDisplayTypePath, 2));
    // The value is stored as four bytes, lowest first.
    EXPECT_EQ(testenv::ReadFileBytes(kDisplayTypePath), (std::vector<uint8_t>{2, 0, 0, 0}));
    struct stat before {};
    ASSERT_EQ(::stat(kDisplayTypePath, &before), 0);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(StoreDisplayType(kDisplayTypePath, 2));
    struct stat after {};
    ASSERT_EQ(::stat(kDisplayTypePath, &after), 0);
    // An unchanged inode number shows that ten stores of the same value did not replace the file
    // with a new one.
    EXPECT_EQ(before.st_ino, after.st_ino);
    ASSERT_TRUE(ReadDisplayType(kDisplayTypePath, value));
    EXPECT_EQ(value, 2);

    testenv::WriteFileBytes(kDisplayTypePath, {});
    value = 1;
    // Reading an empty file succeeds, unlike a missing one, so callers must set a default before
    // the call.
    ASSERT_TRUE(ReadDisplayType(kDisplayTypePath, value));
    EXPECT_EQ(value, 1);  // an empty file leaves the value
    testenv::WriteFileBytes(kDisplayTypePath, {7, 0, 0, 0, 9});
    ASSERT_TRUE(ReadDisplayType(kDisplayTypePath, value));
    EXPECT_EQ(value, 7);
    // The value read is already 7, so comparing values alone would skip this write; the extra
    // fifth byte is what makes the file count as changed.
    ASSERT_TRUE(StoreDisplayType(kDisplayTypePath, 7));  // five bytes are not the layout
    EXPECT_EQ(testenv::ReadFileBytes(kDisplayTypePath), (std::vector<uint8_t>{7, 0, 0, 0}));
}
