/*
 * Runs tables of inputs through the functions that turn a receive text into a WITS record, render
 * text as hexadecimal, read such text back into bytes and choose where a record is sent. Texts are
 * UTF-16 and are mostly compared as UTF-8, which keeps a failing case readable. One test chains
 * rendering and reading to show that an ASCII record survives both.
 */
#include "platform/text.h"
#include "wits/wits_convert.h"

#include "record_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testenv::Utf8;

using wits::ConvertWitsText;

// The conversion's edge cases: the appended line break, the parser's CR handling and names that
// match nothing.
TEST(WitsConvert, ReceiveTextToRecord)
{
    struct Case {
        const char* what;
        std::u16string in;
        std::u16string receiveAfter;  // empty: unchanged
        std::u16string record;
        bool survey;
    };
    // The name up to the first colon becomes a four-digit code, and the value runs on to the next
    // CR. Text ending in LF gets nothing appended, even without a CR, so 方位:2 there never becomes
    // a line. With a bare CR at the end, CR LF is appended: the first CR ends the value 1, the
    // second is the skipped character and the LF left over gives no line. The survey flag is true
    // just where an inclination or azimuth line converts.
    const Case cases[] = {
        {"no final line break", u"井斜:2.35", u"井斜:2.35\r\n", u"&&\r\n07132.35\r\n!!\r\n", true},
        {"already ends in CR LF", u"方位:120.5\r\n", u"", u"&&\r\n0715120.5\r\n!!\r\n", true},
        {"empty box", u"", u"\r\n", u"&&\r\n!!\r\n", false},
        {"blank before the colon", u"井斜 :2.35\r\n", u"", u"&&\r\n!!\r\n", false},
        {"blanks in the value stay", u"井斜: 2.35 \r\n", u"", u"&&\r\n0713 2.35 \r\n!!\r\n", true},
        {"LF-only lines run on", u"井斜:2.35\n方位:120.5\r\n", u"",
         u"&&\r\n07132.35\n方位:120.5\r\n!!\r\n", true},
        {"text after the last CR is not converted", u"井斜:1\r\n方位:2\n", u"",
         u"&&\r\n07131\r\n!!\r\n", true},
        {"the character after CR is skipped", u"自然伽马:1\rX上伽马:2\r\n", u"",
         u"&&\r\n08231\r\n08502\r\n!!\r\n", false},
        {"a bare CR at the end", u"井斜:1\r", u"井斜:1\r\r\n", u"&&\r\n07131\r\n!!\r\n", true},
        {"a line without a colon spoils the next name", u"abc\r\n井斜:1\r\n", u"",
         u"&&\r\n!!\r\n", false},
        {"colons belong to the value", u"井斜:1:2\r\n", u"", u"&&\r\n07131:2\r\n!!\r\n", true},
        {"shared code 0823", u"平均伽马:50.0\r\n自然伽马:50.0\r\n", u"",
         u"&&\r\n082350.0\r\n082350.0\r\n!!\r\n", false},
        {"unknown names dropped, known kept in order", u"x:1\r\n伽马深度:3\r\n08日期:240305\r\n",
         u"", u"&&\r\n08213\r\n0805240305\r\n!!\r\n", false},
        {"survey path", u"07日期:240305\r\n07时间:070809\r\n测斜深度:88.00\r\n井斜:2.35\r\n", u"",
         u"&&\r\n0705240305\r\n0706070809\r\n070888.00\r\n07132.35\r\n!!\r\n", true},
        {"gamma text", u"08日期:240305\r\n08时间:070809\r\n伽马深度:123.40\r\n自然伽马:56.8\r\n",
         u"", u"&&\r\n0805240305\r\n0806070809\r\n0821123.40\r\n082356.8\r\n!!\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wits::WitsConversion conversion = ConvertWitsText(c.in);
        // An empty receiveAfter can stand for unchanged because a changed text holds at least the
        // appended CR LF.
        const bool changed = !c.receiveAfter.empty();
        EXPECT_EQ(conversion.receiveTextChanged, changed);
        EXPECT_EQ(Utf8(conversion.receiveText), Utf8(changed ? c.receiveAfter : c.in));
        EXPECT_EQ(Utf8(conversion.record), Utf8(c.record));
        EXPECT_EQ(conversion.survey, c.survey);
    }
}

TEST(WitsConvert, FormatWitsLine)
{
    // The code and the value join without a separator: 6280 and 1.5 give 62801.5. An empty value
    // still makes a line, but an unknown name gives no text at all, not even a line break.
    EXPECT_EQ(wits::FormatWitsLine(u"RDU_RT", u"1.5"), u"62801.5\r\n");
    EXPECT_EQ(wits::FormatWitsLine(u"RDU_RT", u""), u"6280\r\n");
    EXPECT_EQ(wits::FormatWitsLine(u"RDU-RT", u"1.5"), u"");
}

TEST(WitsConvert, HexRendering)
{
    struct Case {
        std::u16string text;
        std::u16string hex;
    };
    // Each UTF-16 unit takes at least two upper-case digits and is followed by a blank, the last
    // one too.
    const Case cases[] = {
        {u"&&\r\n", u"26 26 0D 0A "},
        {u"", u""},
        {u"\u0001", u"01 "},
        {u"\u00FF", u"FF "},
        {u"\u0100", u"100 "},   // three digits above 0xFF
        {u"井", u"4E95 "},      // U+4E95: four
        {u"\uFFFF", u"FFFF "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(wits::TextToHex(c.text)), Utf8(c.hex));
}

TEST(WitsConvert, HexTextToBytes)
{
    struct Case {
        std::u16string text;
        std::vector<uint8_t> bytes;
    };
    // Reading stops at the first pair that is not two hex digits and keeps the bytes before it. In
    // 100 41 the pair 10 gives 0x10, then 0 and a blank stop it, so 41 is never reached.
    const Case cases[] = {
        {u"26 26 0D 0A ", {0x26, 0x26, 0x0D, 0x0A}},
        {u"0A 1", {0x0A}},                  // a lone last digit is dropped
        {u"0G12", {}},                      // the first pair is not hexadecimal
        {u"4E95", {0x4E, 0x95}},
        {u"4E95 ", {0x4E, 0x95}},
        {u"100 41", {0x10}},                // a three-digit group stops at its third digit
        {u"  ff a0", {0xFF, 0xA0}},         // blanks before a pair, lower case
        {u"41 4", {0x41}},
        {u"41 G1 42", {0x41}},
        {u"41\t42", {0x41}},                // only blanks are skipped
        {u"", {}},
        {u"   ", {}},
        {u"4", {}},
        {u"4\u4E95", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        std::vector<uint8_t> bytes(7, 0xEE);  // replaced, not appended to
        EXPECT_EQ(wits::HexTextToBytes(c.text, bytes), c.bytes.size());
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(WitsConvert, AsciiRecordReadsBackFromItsHexRendering)
{
    const std::u16string record = u"&&\r\n0805240305\r\n0806070809\r\n0821123.40\r\n082356.8\r\n!!\r\n";
    std::vector<uint8_t> bytes;
    // The sizes agree because an ASCII character renders as exactly two digits; U+0100 would give
    // three and stop the reader.
    ASSERT_EQ(wits::HexTextToBytes(wits::TextToHex(record), bytes), record.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Utf8(record));
}

TEST(WitsConvert, Routing)
{
    struct Case {
        bool survey, serial1018, socketSurvey1034, socket1027;
        wits::WitsRouting expected;
    };
    // The first expected flag follows serial1018 whatever the record is. The second follows
    // socketSurvey1034 for a survey record and socket1027 for any other, so a survey with only
    // socket1027 set goes nowhere.
    const Case cases[] = {
        {false, false, false, false, {false, false}},
        {true, true, false, false, {true, false}},
        {false, true, false, false, {true, false}},
        {true, false, true, false, {false, true}},
        {true, false, false, true, {false, false}},
        {false, false, true, false, {false, false}},
        {false, false, false, true, {false, true}},
        {true, true, true, true, {true, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wits::RouteWitsRecord(c.survey, c.serial1018, c.socketSurvey1034, c.socket1027),
                  c.expected)
            << c.survey << c.serial1018 << c.socketSurvey1034 << c.socket1027;
    }
}

}  // namespace
