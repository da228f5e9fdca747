/*
 * Pins down conversion between UTF-8, UTF-16 and GBK, printf-style formatting, and reading numbers
 * from text. The parsing tables send each input through the narrow and the wide overload and
 * expect the same answer from both. Lax parsing takes a leading number and otherwise gives 0,
 * while strict parsing wants one whole number and otherwise gives nullopt. Two tests switch the
 * process locale to one with a decimal comma and set it back to "C" themselves, as later tests
 * share it.
 */
#include "platform/text.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Taking ints lets a caller list bytes above 0x7F, which a braced list of char would reject as
// narrowing where char is signed.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// UTF-8 / UTF-16

TEST(Utf, WellFormedTextRoundTrips)
{
    // U+1F600 lies above U+FFFF, so it takes two UTF-16 units, D83D DE00, and four UTF-8 bytes.
    // The last case passes its length explicitly, because a string built from the bare literal
    // would stop at the embedded NUL.
    const struct {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"TarvelMWD", u"TarvelMWD"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC\xE9\x92\xBB\xE8\xBF\x9B", u"\u20AC\u94BB\u8FDB"},  // €钻进
        {"\xF0\x9F\x98\x80", u"\U0001F600"},                              // a surrogate pair
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(Utf, MalformedInputBecomesReplacementCharacters)
{
    // A sequence that starts well and is cut short counts as one error, so E2 82 gives one
    // replacement. Bytes that cannot start or continue a valid sequence count one by one: C0 80
    // gives two, ED A0 80 three and F4 90 80 80 four. The literals are split before "b" because a
    // hex escape would otherwise swallow that letter as another digit.
    const struct {
        std::string utf8;
        std::u16string expected;
    } utf8Cases[] = {
        {"\xC0\x80", u"\uFFFD\uFFFD"},                 // overlong NUL
        {"a\xE2\x82", u"a\uFFFD"},                     // cut short at the end
        {"\xE2\x82" "b", u"\uFFFDb"},                  // cut short by an ASCII byte, which survives
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},       // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xFF" "x", u"\uFFFDx"},
    };
    for (const auto& c : utf8Cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected);

    const std::string replacement = "\xEF\xBF\xBD";
    // A high surrogate without its partner is replaced alone, and the "b" after it survives. DC00
    // followed by D800 is the wrong order, so these are two unpaired halves and give two
    // replacements.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a" + replacement + "b");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), char16_t(0xD800)}), replacement + replacement);
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', char16_t(0xDBFF)}), "x" + replacement);
}

// ---------------------------------------------------------------------------------------------
// GBK

TEST(Gbk, ConvertsBothWays)
{
    const std::string utf8 = "\xE2\x82\xAC\xE9\x92\xBB\xE8\xBF\x9B";  // €钻进
    // The euro sign is the single byte 0x80, as in Windows code page 936, and the two Chinese
    // characters take two bytes each, so nine bytes of UTF-8 become five.
    const std::string gbk = Bytes({0x80, 0xD7, 0xEA, 0xBD, 0xF8});

    const GbkResult encoded = Utf8ToGbk(utf8);
    EXPECT_EQ(encoded.bytes, gbk);
    EXPECT_TRUE(encoded.lossless);
    EXPECT_EQ(Utf16ToGbk(u"\u20AC\u94BB\u8FDB").bytes, gbk);

    // Starts as the opposite of the expected result, so the check fails if the function does not
    // write the flag.
    bool lossless = false;
    EXPECT_EQ(GbkToUtf8(gbk, &lossless), utf8);
    EXPECT_TRUE(lossless);
    EXPECT_EQ(GbkToUtf16(gbk), u"\u20AC\u94BB\u8FDB");

    const GbkResult empty = Utf8ToGbk("");
    EXPECT_EQ(empty.bytes, "");
    EXPECT_TRUE(empty.lossless);
}

TEST(Gbk, CharacterWithoutGbkFormBecomesQuestionMarkAndSaysSo)
{
    // A real question mark in the text would give the same byte as a replaced character, so
    // lossless is what tells the two apart.
    const struct {
        std::string utf8;
        std::string gbk;
    } cases[] = {
        {"a\xF0\x9F\x98\x80" "b", "a?b"},                  // an emoji between two letters
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "??"},       // one "?" per character, not per byte
        {"x\xC3", "x?"},                                  // malformed UTF-8
        {"\xE9\x92\xBB\xF0\x9F\x98\x80", Bytes({0xD7, 0xEA}) + "?"},
    };
    for (const auto& c : cases) {
        const GbkResult r = Utf8ToGbk(c.utf8);
        EXPECT_EQ(r.bytes, c.gbk);
        EXPECT_FALSE(r.lossless);
    }
}

TEST(Gbk, UndecodableBytesBecomeQuestionMarks)
{
    // How many bytes one "?" stands for depends on the error. A blank cannot be a trail byte, so
    // 81 20 uses up just the 81. A1 40 has the shape of a pair but no character, so both bytes go.
    // FF is no lead byte and goes alone, leaving D7 EA to be decoded normally.
    const struct {
        std::string gbk;
        std::string utf8;
    } cases[] = {
        {Bytes({'A', 0x81, ' ', 'B'}), "A? B"},        // lead byte without a trail: the blank stays
        {Bytes({'A', 0x81}), "A?"},                     // cut after a lead byte
        {Bytes({0xA1, 0x40, 'Z'}), "?Z"},               // an unmapped pair is one character
        {Bytes({0xFF, 0xD7, 0xEA}), "?\xE9\x92\xBB"},   // the next character is still read
    };
    for (const auto& c : cases) {
        bool lossless = true;
        EXPECT_EQ(GbkToUtf8(c.gbk, &lossless), c.utf8);
        EXPECT_FALSE(lossless);
    }
}

// ---------------------------------------------------------------------------------------------
// Formatting

TEST(FormatC, StandardConversions)
{
    EXPECT_EQ(FormatC("%0.2f", 2.5), "2.50");
    EXPECT_EQ(FormatC("%d|%i|%u", -42, 7, 4000000000u), "-42|7|4000000000");
    EXPECT_EQ(FormatC("%X %x %08X %#x %o", 255, 255, 0xABCDEF, 16, 8), "FF ff 00ABCDEF 0x10 10");
    EXPECT_EQ(FormatC("[%5.1f][%-4d][%+d][% d]", 3.14159, 7, 5, 5), "[  3.1][7   ][+5][ 5]");
    // Each star takes an int from the arguments ahead of the value it applies to: width 5 for 42,
    // width 3 for 1, precision 2 for 1.0.
    EXPECT_EQ(FormatC("[%*d][%-*d][%.*f]", 5, 42, 3, 1, 2, 1.0), "[   42][1  ][1.00]");
    // A negative width from an argument means left alignment in its absolute value, so -4 pads 9
    // on the right to four columns.
    EXPECT_EQ(FormatC("[%*d]", -4, 9), "[9   ]");
    EXPECT_EQ(FormatC("%lld %llu %ld %zu", -9000000000LL, 18000000000ULL, -5L, std::size_t{12}),
              "-9000000000 18000000000 -5 12");
    // The h and hh modifiers keep the low 16 or 8 bits: 300 - 256 = 44 and 70000 - 65536 = 4464.
    EXPECT_EQ(FormatC("%hhd %hhu %hd %hu", 300, 300, 70000, 70000), "44 44 4464 4464");
    EXPECT_EQ(FormatC("%e|%g|%G", 12345.678, 0.0001, 1e20), "1.234568e+04|0.0001|1E+20");
    EXPECT_EQ(FormatC("%c%c %s %.2s", 'O', 'K', "\xE9\x92\xBB", "abc"), "OK \xE9\x92\xBB ab");
    EXPECT_EQ(FormatC("100%% %s", static_cast<const char*>(nullptr)), "100% (null)");
    EXPECT_EQ(FormatC("no conversions"), "no conversions");
    // 1e300 has 301 digits before the point; the point and three decimals make 305.
    EXPECT_EQ(FormatC("%0.3f", 1e300).size(), 305u);  // longer than any fixed buffer
}

TEST(FormatC, Utf16ArgumentsAppendAsUtf8)
{
    const char16_t* text = u"\u94BB\u8FDB";  // 钻进
    EXPECT_EQ(FormatC("[%S]", text), "[\xE9\x92\xBB\xE8\xBF\x9B]");
    EXPECT_EQ(FormatC("[%ls]", text), "[\xE9\x92\xBB\xE8\xBF\x9B]");
    // Width is not counted in output bytes: the two characters make six bytes of UTF-8 yet still
    // get two blanks to fill width 4. The precision of 1 below likewise keeps one whole character,
    // not one byte.
    EXPECT_EQ(FormatC("[%4S][%-4S]", text, text), "[  \xE9\x92\xBB\xE8\xBF\x9B][\xE9\x92\xBB\xE8\xBF\x9B  ]");
    EXPECT_EQ(FormatC("[%.1S]", text), "[\xE9\x92\xBB]");
    EXPECT_EQ(FormatC("%S=%d", u"\u6DF1\u5EA6", 3), "\xE6\xB7\xB1\xE5\xBA\xA6=3");
    EXPECT_EQ(FormatC("%S", static_cast<const char16_t*>(nullptr)), "(null)");
    EXPECT_EQ(FormatC("%lc", static_cast<unsigned>(u'\u94BB')), "\xE9\x92\xBB");
}

TEST(FormatC, OddFormatsAreCopiedNotMisread)
{
    EXPECT_EQ(FormatC("50%"), "50%");
    EXPECT_EQ(FormatC("a%5"), "a%5");
    // An unknown conversion is copied as it stands and takes no argument, so the 3 is still there
    // for %d.
    EXPECT_EQ(FormatC("%q %d", 3), "%q 3");
    EXPECT_EQ(FormatC(nullptr), "");
}

namespace {

// Sets the process locale to one with a decimal comma; its name, or nullptr when none could be had.
const char* UseDecimalCommaLocale()
{
    // Systems differ in which locales they have and how they spell them. setlocale returns null
    // for one it cannot load and leaves the current locale as it was, so trying them in turn does
    // no harm.
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    for (const char* name : candidates) {
        if (std::setlocale(LC_ALL, name))
            return name;
    }
    // The machine has the German locale's source but no compiled locale: build it privately.
    const auto dir = testenv::Root() / "locales";
    std::filesystem::create_directories(dir);
    // The output is discarded because a machine without localedef or the locale source is an
    // expected case: the function then returns nullptr and the caller skips its test.
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
        ::setenv("LOCPATH", dir.c_str(), 1);
        // LOCPATH, set just above, makes glibc look in the private folder, so a name that failed
        // in the loop can succeed now. The variable stays set for the rest of the process.
        if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
            return "de_DE.UTF-8";
    }
    return nullptr;
}

}  // namespace

TEST(FormatC, IgnoresProcessLocale)
{
    const char* chosen = UseDecimalCommaLocale();
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma could be had (tried de_DE.UTF-8 and others)";
    char probe[16];
    // Plain snprintf is the control. If it did not print "2,50", the locale would have no effect
    // and the FormatC result would prove nothing.
    std::snprintf(probe, sizeof probe, "%0.2f", 2.5);
    const std::string inLocale = probe;
    const std::string formatted = FormatC("%0.2f", 2.5);
    const double parsed = ParseDoubleLax("2.5");
    // The results are already stored in variables, so the locale can be put back before any check
    // runs.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(inLocale, "2,50") << "the locale " << chosen << " does not change the decimal mark";
    EXPECT_EQ(formatted, "2.50");
    EXPECT_EQ(parsed, 2.5);
}

TEST(CLocaleScope, SwitchesTheThreadToTheCLocaleAndBack)
{
    const char* chosen = UseDecimalCommaLocale();
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma could be had (tried de_DE.UTF-8 and others)";
    auto print = [] {
        char text[16];
        std::snprintf(text, sizeof text, "%0.2f", 2.5);
        return std::string(text);
    };
    std::string inScope, nested, afterNested, after;
    {
        const CLocaleScope outer;
        inScope = print();
        {
            const CLocaleScope inner;
            nested = print();
        }
        // The end of the inner scope must bring back the C locale that the outer one set, not the
        // process locale; this print would show "2,50" if it did.
        afterNested = print();
    }
    after = print();
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(inScope, "2.50");
    EXPECT_EQ(nested, "2.50");
    EXPECT_EQ(afterNested, "2.50");
    EXPECT_EQ(after, "2,50") << "the locale " << chosen << " is back after the scope";
}

// ---------------------------------------------------------------------------------------------
// Text to number

TEST(ParseNumber, LaxDoubleFollowsTheRunTimeRule)
{
    // Lax reading skips leading blanks and takes the longest valid number, so "0x1A" stops after
    // its 0 and "1e" after its 1. Overflow gives 0 rather than infinity and counts as no number,
    // but "1e-999" is a number whose value rounds to 0. As 0 can mean either, the last column says
    // which.
    const struct {
        const char* text;
        double expected;
        bool number;  // false: the lax rule's 0 stands for no number
    } cases[] = {
        {"  12.5abc", 12.5, true},
        {"abc", 0.0, false},
        {"", 0.0, false},
        {"   ", 0.0, false},
        {"inf", 0.0, false},
        {"-INFINITY", 0.0, false},
        {"nan", 0.0, false},
        {"1e999", 0.0, false},
        {"-1e999", 0.0, false},
        {"1e-999", 0.0, true},
        {"0x1A", 0.0, true},
        {"\t\r\n-3.5e2x", -350.0, true},
        {"+7", 7.0, true},
        {"1e", 1.0, true},        // an exponent without a digit is not taken
        {"1e+", 1.0, true},
        {"2E-1", 0.2, true},
        {".5", 0.5, true},
        {"5.", 5.0, true},
        {".", 0.0, false},
        {"-.e1", 0.0, false},
        {"1.5.3", 1.5, true},
        {"- 1", 0.0, false},
        {"1 2", 1.0, true},
        {"000123.4500", 123.45, true},
        {"1.7976931348623157e308", 1.7976931348623157e308, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDoubleLax(std::string_view(c.text)), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(ParseDoubleLax(Utf8ToUtf16(c.text)), c.expected) << "u\"" << c.text << '"';
        // ParseDoubleLeading follows the same prefix rule but keeps the two zeros apart: 0.0 for
        // "0x1A", nullopt for "abc".
        EXPECT_EQ(ParseDoubleLeading(c.text), c.number ? std::optional<double>(c.expected) : std::nullopt)
            << '"' << c.text << '"';
    }
}

TEST(ParseNumber, WideTextOnlyTakesAsciiDigitsAndBlanks)
{
    EXPECT_EQ(ParseDoubleLax(u"12\u7C73"), 12.0);            // "12米"
    EXPECT_EQ(ParseDoubleLax(u"\uFF11\uFF12"), 0.0);         // full-width digits
    EXPECT_EQ(ParseDoubleLax(u"\u00A012"), 0.0);             // a no-break space is not a blank
    EXPECT_EQ(ParseDoubleLax(u"\u0100" "5"), 0.0);           // no truncation to a byte
    // The strict form refuses the same text from which the lax one reads 12, because a character
    // is left over.
    EXPECT_FALSE(ParseDoubleStrict(u"12\u7C73"));
    EXPECT_EQ(ParseIntLax(u" -8\u4E2D"), -8);
}

TEST(ParseNumber, LaxInt)
{
    // A value outside the range of int gives 0 and is not clamped: 2147483647 is kept, one more
    // gives 0. "12.9" stops at the point and is not rounded.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {" -42x", -42},     {"+5", 5},       {"12.9", 12},    {"abc", 0},
        {"", 0},            {"0x1A", 0},     {"- 3", 0},      {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},            {"2147483648", 0},
        {"-2147483649", 0}, {"99999999999999999999999", 0},   {"\n\t 0012", 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIntLax(std::string_view(c.text)), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(ParseIntLax(Utf8ToUtf16(c.text)), c.expected) << "u\"" << c.text << '"';
    }
}

TEST(ParseNumber, StrictDoubleTakesOneWholeNumber)
{
    // Blanks around the number are allowed, but anything else left over makes the result nullopt,
    // so "1e" fails here although the lax form reads it as 1. Overflow is nullopt as well, never
    // infinity.
    const struct {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {" 12.5 ", 12.5},
        {"-0.5e1", -5.0},
        {"+.25", 0.25},
        {"\t3\r\n", 3.0},
        {"1e-999", 0.0},  // too small to show is zero, not an error
        {"12.5abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1e999", std::nullopt},
        {"-1e400", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x1A", std::nullopt},
        {"1e", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"1 2", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDoubleStrict(std::string_view(c.text)), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(ParseDoubleStrict(Utf8ToUtf16(c.text)), c.expected) << "u\"" << c.text << '"';
    }
}

TEST(ParseNumber, StrictInt)
{
    // "4.2" is refused, not cut to 4, and a value just past INT_MAX gives nullopt where the lax
    // form gives 0.
    const struct {
        const char* text;
        std::optional<int> expected;
    } cases[] = {
        {" 42 ", 42},
        {"-2147483648", INT_MIN},
        {"+0", 0},
        {"4.2", std::nullopt},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIntStrict(std::string_view(c.text)), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(ParseIntStrict(Utf8ToUtf16(c.text)), c.expected) << "u\"" << c.text << '"';
    }
}
