/*
 * Checks how HandOffText turns copy-data blocks and single survey values into the receive text,
 * and how that text then becomes a WITS record. Builders place floats at fixed byte offsets, a
 * fixed clock makes the stamp lines predictable, and results are compared with spelled-out texts
 * and golden files. A HandOffText keeps its text between calls: a data code replaces it, item 15
 * writes the stamp and depth lines, and items 16 and 17 append to it.
 */
#include "platform/byte_io.h"
#include "platform/text.h"
#include "test_environment.h"
#include "wits/value_hand_off.h"
#include "wits/wits_convert.h"

#include "record_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using testenv::Utf8;

using wits::HandOffAction;
using wits::HandOffText;

// 2024-03-05 07:08:09: "240305", "070809".
wits::LocalDateTime FixedClock()
{
    // Month, day, hour, minute and second are all below ten, so a stamp without zero padding would
    // show at once: 7, 8 and 9 must come out as 070809.
    return {2024, 3, 5, 7, 8, 9};
}

std::string Golden(const std::string& name)
{
    const auto bytes = testenv::ReadFileBytes(testenv::DataDir() / "wits" / (name + ".wits"));
    // An EXPECT, because an ASSERT compiles only in a function that returns void. An empty golden
    // file cannot pass as an expected empty record.
    EXPECT_FALSE(bytes.empty()) << name;
    return std::string(bytes.begin(), bytes.end());
}

// Writes the float's four bytes in place without a bounds check: offset + 4 must not exceed the
// block's size.
void PutFloat(std::vector<uint8_t>& block, std::size_t offset, float value)
{
    platform::StoreF32(block.data() + offset, value);
}

// The blocks of tests/data/wits/README.md: every field a different value, so a wrong offset shows.
std::vector<uint8_t> GammaBlock()
{
    std::vector<uint8_t> block(48);
    // The six slots from 24 on are not read by the codes tested here; 777 would show up in a text
    // if an offset ran past the depth at 20.
    for (std::size_t at = 24; at < 48; at += 4)
        PutFloat(block, at, 777.0f);
    PutFloat(block, 0, 56.78f);
    PutFloat(block, 4, 11.11f);
    PutFloat(block, 8, 22.22f);
    PutFloat(block, 12, 33.33f);
    PutFloat(block, 16, 44.44f);
    PutFloat(block, 20, 123.4f);
    return block;
}

std::vector<uint8_t> ResBlock()
{
    std::vector<uint8_t> block(252);
    // The fill must come first: the eight real values below overwrite their slots, and a code that
    // reads an unused offset prints 999.0.
    for (std::size_t at = 0; at < 252; at += 4)
        PutFloat(block, at, 999.0f);
    PutFloat(block, 0, 10.5f);
    PutFloat(block, 20, 20.6f);
    PutFloat(block, 40, 30.7f);
    PutFloat(block, 44, 40.8f);
    PutFloat(block, 48, 50.9f);
    PutFloat(block, 52, 61.3f);
    PutFloat(block, 56, 72.4f);
    PutFloat(block, 220, 2345.67f);
    return block;
}

TEST(WitsStamp, SixDigitDateAndTime)
{
    struct Case {
        wits::LocalDateTime when;
        const char* date;
        const char* time;
    };
    // The year is cut to its last two digits, so 1999 gives 99 and 2000 gives 00 with both zeros
    // kept.
    const Case cases[] = {
        {{2024, 3, 5, 7, 8, 9}, "240305", "070809"},
        {{1999, 12, 31, 23, 59, 59}, "991231", "235959"},
        {{2000, 1, 1, 0, 0, 0}, "000101", "000000"},
    };
    for (const Case& c : cases) {
        const wits::WitsStamp stamp = wits::FormatWitsStamp(c.when);
        EXPECT_EQ(Utf8(stamp.date), c.date);
        EXPECT_EQ(Utf8(stamp.time), c.time);
    }
}

// Each of the 22 data codes: the receive text of the hand-off and its record, to the byte.
TEST(WitsHandOff, DataCodesGiveTheirTextsAndGoldenRecords)
{
    struct Case {
        uint32_t code;
        bool res;
        std::u16string text;
    };
    const std::u16string g08 = u"08日期:240305\r\n08时间:070809\r\n伽马深度:123.40\r\n";
    const std::u16string g56 = u"56日期:240305\r\n56时间:070809\r\naB伽马深度:123.40\r\n";
    const std::u16string g64 = u"64日期:240305\r\n64时间:070809\r\nGIT深度:123.40\r\n";
    const std::u16string r62 = u"62日期:240305\r\n62时间:070809\r\n";
    // The directions do not run in the same order in each family: 51 to 54 are up, down, left,
    // right, while 209 to 212 are up, right, down, left. So 210 must give the 44.4 stored at 16
    // and 211 the 22.2 stored at 8.
    const Case cases[] = {
        {50, false, g08 + u"自然伽马:56.8\r\n"},
        {51, false, g08 + u"上伽马:11.1\r\n"},
        {52, false, g08 + u"下伽马:22.2\r\n"},
        {53, false, g08 + u"左伽马:33.3\r\n"},
        {54, false, g08 + u"右伽马:44.4\r\n"},
        {194, false, g56 + u"aB平均伽马:56.8\r\n"},
        {198, false, g56 + u"aB上伽马:11.1\r\n"},
        {199, false, g56 + u"aB下伽马:22.2\r\n"},
        {200, false, g56 + u"aB左伽马:33.3\r\n"},
        {201, false, g56 + u"aB右伽马:44.4\r\n"},
        {208, false, g08 + u"自然伽马:56.8\r\n"},
        {209, false, g64 + u"AGR_GR_U:11.1\r\n"},
        {210, false, g64 + u"AGR_GR_R:44.4\r\n"},
        {211, false, g64 + u"AGR_GR_D:22.2\r\n"},
        {212, false, g64 + u"AGR_GR_L:33.3\r\n"},
        {213, true, u"63日期:240305\r\n63时间:070809\r\nRS深度:2345.67\r\nRS_RT:10.5\r\n"},
        {218, true, r62 + u"RM深度:2345.67\r\nRM_RT:20.6\r\n"},
        {223, true, r62 + u"RD深度:2345.67\r\nRD_RT:30.7\r\n"},
        {224, true, r62 + u"RDU深度:2345.67\r\nRDU_RT:40.8\r\n"},
        {225, true, r62 + u"RDD深度:2345.67\r\nRDD_RT:50.9\r\n"},
        {226, true, r62 + u"RDL深度:2345.67\r\nRDL_RT:61.3\r\n"},
        {227, true, r62 + u"RDR深度:2345.67\r\nRDR_RT:72.4\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        HandOffText handOff(FixedClock);
        const auto block = c.res ? ResBlock() : GammaBlock();
        const wits::HandOffResult result = handOff.CopyData(c.code, block);
        ASSERT_EQ(result.action, HandOffAction::Convert);
        EXPECT_FALSE(result.surveyMark);
        EXPECT_EQ(Utf8(result.text), Utf8(c.text));
        EXPECT_EQ(handOff.Text(), result.text);

        const wits::WitsConversion conversion = wits::ConvertWitsText(result.text);
        EXPECT_FALSE(conversion.receiveTextChanged);
        EXPECT_FALSE(conversion.survey);
        char name[16];
        // The %03u pads the code to three digits, so code 50 is compared with code_050.
        std::snprintf(name, sizeof name, "code_%03u", c.code);
        EXPECT_EQ(Utf8(conversion.record), Golden(name));
    }
}

TEST(WitsHandOff, SurveyItemsGiveTheirTextsAndGoldenRecords)
{
    struct Case {
        int32_t item;
        float value;
        const char* golden;
        std::u16string line;
    };
    const Case cases[] = {
        {16, 2.35f, "survey_15_16", u"井斜:2.35\r\n"},
        {17, 120.5f, "survey_15_17", u"方位:120.5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        HandOffText handOff(FixedClock);
        // Item 15 gives only the stamp and depth lines and asks for no conversion yet; the record
        // is made when item 16 or 17 arrives. That is why surveyMark is still false here.
        const wits::HandOffResult start = handOff.SurveyValue(15, 88.0f);
        EXPECT_EQ(start.action, HandOffAction::Start);
        EXPECT_FALSE(start.surveyMark);
        const std::u16string startText = u"07日期:240305\r\n07时间:070809\r\n测斜深度:88.00\r\n";
        EXPECT_EQ(Utf8(start.text), Utf8(startText));

        const wits::HandOffResult value = handOff.SurveyValue(c.item, c.value);
        EXPECT_EQ(value.action, HandOffAction::Convert);
        EXPECT_TRUE(value.surveyMark);
        EXPECT_EQ(Utf8(value.text), Utf8(startText + c.line));

        const wits::WitsConversion conversion = wits::ConvertWitsText(value.text);
        EXPECT_TRUE(conversion.survey);
        EXPECT_EQ(Utf8(conversion.record), Golden(c.golden));
    }
}

// Numbers are the float widened to double and rounded as glibc's printf does, in the C locale.
TEST(WitsHandOff, NumberFormats)
{
    struct Case {
        int32_t item;  // 0: code 50's gamma value
        float value;
        const char* line;
    };
    // Two decimals for item 16, one for item 17 and the gamma value. 359.96 rounds up to 360.0 and
    // is not wrapped to 0, and -0.004 keeps its minus sign although no digit of it is left.
    const Case cases[] = {
        {16, 3.14159f, "井斜:3.14\r\n"},
        {17, 359.96f, "方位:360.0\r\n"},
        {17, 56.25f, "方位:56.2\r\n"},  // an exact binary tie rounds to even
        {0, 56.25f, "自然伽马:56.2\r\n"},
        {16, 0.125f, "井斜:0.12\r\n"},
        {16, -0.004f, "井斜:-0.00\r\n"},
        {17, 0.05f, "方位:0.1\r\n"},  // 0.0500000007 is not a tie
        {16, 1e7f, "井斜:10000000.00\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HandOffText handOff(FixedClock);
        if (c.item == 0) {
            auto block = GammaBlock();
            PutFloat(block, 0, c.value);
            const std::u16string text = handOff.CopyData(50, block).text;
            EXPECT_EQ(Utf8(text).substr(Utf8(text).find("自然伽马")), c.line);
        } else {
            EXPECT_EQ(Utf8(handOff.SurveyValue(c.item, c.value).text), c.line);
        }
    }
}

TEST(WitsHandOff, IgnoredCodesMakeNoTextAndEmptyTheReceiveText)
{
    // Includes the direct neighbours of the known codes, such as 49, 55, 193 and 228, and the gaps
    // 195 to 197, 214 to 217 and 219 to 222, so a range check in place of exact codes would fail.
    const uint32_t ignored[] = {0,   1,   49,  55,  193, 195, 196, 197, 202, 207, 214, 215,
                                216, 217, 219, 220, 221, 222, 228, 237, 3649, 0xFFFFFFFFu};
    for (uint32_t code : ignored) {
        SCOPED_TRACE(code);
        HandOffText handOff(FixedClock);
        // Puts text in first; otherwise the emptying checked below could not be told from a text
        // that was empty all along.
        handOff.SurveyValue(15, 88.0f);
        const wits::HandOffResult result = handOff.CopyData(code, GammaBlock());
        EXPECT_EQ(result.action, HandOffAction::Ignored);
        EXPECT_TRUE(result.text.empty());
        EXPECT_TRUE(handOff.Text().empty());
        // What follows sees the emptied text, as before.
        EXPECT_EQ(Utf8(handOff.SurveyValue(16, 1.0f).text), "井斜:1.00\r\n");
    }
}

TEST(WitsHandOff, ShortBlocksReadZeroBeyondTheirEnd)
{
    HandOffText handOff(FixedClock);
    // A gamma record under a resistivity code: RS is the gamma slot, the depth at 220 is absent.
    EXPECT_EQ(Utf8(handOff.CopyData(213, GammaBlock()).text),
              "63日期:240305\r\n63时间:070809\r\nRS深度:0.00\r\nRS_RT:56.8\r\n");
    // Code 227 reads its value at 56 and its depth at 220, both beyond the 48 bytes, so both print
    // as zero.
    EXPECT_EQ(Utf8(handOff.CopyData(227, GammaBlock()).text),
              "62日期:240305\r\n62时间:070809\r\nRDR深度:0.00\r\nRDR_RT:0.0\r\n");
    EXPECT_EQ(Utf8(handOff.CopyData(50, {}).text),
              "08日期:240305\r\n08时间:070809\r\n伽马深度:0.00\r\n自然伽马:0.0\r\n");
    // A block that ends inside the depth: its first two bytes are there, the rest read zero.
    auto block = GammaBlock();
    block.resize(22);
    // The expected depth is built from bytes 20 and 21 with zeros for the two missing ones. The
    // temporary vector lives until the end of this statement, so its data stays valid during the
    // load.
    const float halfDepth = platform::LoadF32(std::vector<uint8_t>{block[20], block[21], 0, 0}.data());
    EXPECT_EQ(Utf8(handOff.CopyData(50, block).text),
              "08日期:240305\r\n08时间:070809\r\n伽马深度:" +
                  platform::FormatC("%0.2f", static_cast<double>(halfDepth)) +
                  "\r\n自然伽马:56.8\r\n");
}

TEST(WitsHandOff, SurveyItemsAppendToWhateverTheTextHeld)
{
    HandOffText handOff(FixedClock);
    // Item 16 alone yields its line without a stamp, because among the survey items only 15 writes
    // one.
    EXPECT_EQ(Utf8(handOff.SurveyValue(16, 2.35f).text), "井斜:2.35\r\n");

    handOff.CopyData(50, GammaBlock());
    // The azimuth goes behind the gamma text, so the record mixes 08 lines with an 0715 line. That
    // one survey line is enough to make the conversion report a survey.
    const wits::HandOffResult result = handOff.SurveyValue(17, 120.5f);
    EXPECT_EQ(Utf8(result.text),
              "08日期:240305\r\n08时间:070809\r\n伽马深度:123.40\r\n自然伽马:56.8\r\n方位:120.5\r\n");
    const wits::WitsConversion conversion = wits::ConvertWitsText(result.text);
    EXPECT_TRUE(conversion.survey);
    EXPECT_EQ(Utf8(conversion.record),
              "&&\r\n0805240305\r\n0806070809\r\n0821123.40\r\n082356.8\r\n0715120.5\r\n!!\r\n");

    handOff.Clear();
    EXPECT_TRUE(handOff.Text().empty());
    EXPECT_EQ(Utf8(handOff.SurveyValue(16, 2.35f).text), "井斜:2.35\r\n");
}

TEST(WitsHandOff, UnknownItemChangesNothing)
{
    HandOffText handOff(FixedClock);
    handOff.SurveyValue(15, 88.0f);
    const std::u16string before = handOff.Text();
    for (int32_t item : {0, 14, 18, -1, 510}) {
        const wits::HandOffResult result = handOff.SurveyValue(item, 1.0f);
        EXPECT_EQ(result.action, HandOffAction::UnknownItem) << item;
        EXPECT_FALSE(result.surveyMark);
        EXPECT_EQ(handOff.Text(), before);
    }
    // An unknown item is a wrong item even when its value is not finite.
    EXPECT_EQ(handOff.SurveyValue(18, std::nanf("")).action, HandOffAction::UnknownItem);
}

// Non-finite values and oversize blocks are refused whole; the next valid message is handled.
TEST(WitsHandOff, RefusedMessagesChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One row serves both message kinds: a nonzero item selects SurveyValue with value, and item 0
    // selects CopyData with code and block.
    struct Case {
        const char* what;
        int32_t item;  // 0: a copy-data message
        float value;
        uint32_t code;
        std::vector<uint8_t> block;
    };
    auto gammaWith = [](std::size_t at, float v) {
        auto block = GammaBlock();
        PutFloat(block, at, v);
        return block;
    };
    auto resWith = [](std::size_t at, float v) {
        auto block = ResBlock();
        PutFloat(block, at, v);
        return block;
    };
    // Each bad float sits in a field its code does read, such as 56 for code 227 or 220 for the
    // depth of 218. ResBlock shows that 252 bytes are accepted, so 253 is the first size too
    // large. The size is checked before the code: ignored code 49 would empty the text, yet here
    // the text must stay.
    const Case cases[] = {
        {"NaN survey depth", 15, nan, 0, {}},
        {"NaN inclination", 16, nan, 0, {}},
        {"infinite azimuth", 17, -inf, 0, {}},
        {"infinite gamma value", 0, 0, 50, gammaWith(0, inf)},
        {"NaN gamma depth", 0, 0, 211, gammaWith(20, nan)},
        {"NaN resistivity value", 0, 0, 227, resWith(56, nan)},
        {"infinite resistivity depth", 0, 0, 218, resWith(220, inf)},
        {"253-byte block", 0, 0, 213, std::vector<uint8_t>(253)},
        {"253-byte block, ignored code", 0, 0, 49, std::vector<uint8_t>(253)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandOffText handOff(FixedClock);
        handOff.SurveyValue(15, 88.0f);
        const std::u16string before = handOff.Text();
        const wits::HandOffResult result =
            c.item ? handOff.SurveyValue(c.item, c.value) : handOff.CopyData(c.code, c.block);
        EXPECT_EQ(result.action, HandOffAction::Refused);
        EXPECT_TRUE(result.text.empty());
        EXPECT_FALSE(result.surveyMark);
        EXPECT_EQ(handOff.Text(), before);

        // The depth lines from item 15 survived the refusal, so item 16 completes the same record
        // as without it.
        const wits::HandOffResult next = handOff.SurveyValue(16, 2.35f);
        EXPECT_EQ(next.action, HandOffAction::Convert);
        EXPECT_EQ(Utf8(wits::ConvertWitsText(next.text).record), Golden("survey_15_16"));
    }
}

// Only the fields a code reads count: a NaN elsewhere in the block is no reason to refuse.
TEST(WitsHandOff, NonFiniteFieldsTheCodeDoesNotReadAreHarmless)
{
    auto block = GammaBlock();
    PutFloat(block, 4, std::nanf(""));   // up gamma
    PutFloat(block, 24, std::nanf(""));  // true vertical depth
    HandOffText handOff(FixedClock);
    // Code 50 reads offsets 0 and 20, which are finite; code 51 reads the NaN at 4.
    EXPECT_EQ(handOff.CopyData(50, block).action, HandOffAction::Convert);
    EXPECT_EQ(handOff.CopyData(51, block).action, HandOffAction::Refused);
}

TEST(WitsHandOff, TheClockIsReadPerMessage)
{
    // The clock counts its calls: the first message sees second 0 and the next sees 1. A message
    // that read the clock twice would shift these times.
    int second = 0;
    HandOffText handOff([&second] { return wits::LocalDateTime{2024, 3, 5, 7, 8, second++}; });
    EXPECT_NE(Utf8(handOff.SurveyValue(15, 1.0f).text).find("07时间:070800\r\n"),
              std::string::npos);
    EXPECT_NE(Utf8(handOff.CopyData(50, GammaBlock()).text).find("070801"), std::string::npos);
}

}  // namespace
