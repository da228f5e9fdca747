/*
 * Converts text between UTF-8, UTF-16 and GBK, and reads numbers out of text. The UTF conversions
 * decode one code point and append it in the other form until the input ends; the GBK ones run
 * iconv over UTF-8 and put "?" for what it refuses, then resume behind it. Each number reader
 * skips blanks and calls ScanDecimal or ScanInt, which report where the number ended and whether
 * it fits; lax and strict readers differ only in how they judge that report. Calls share no state,
 * as a converter lives only as long as the call that opened it.
 */
#include "platform/text.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iconv.h>
#include <string>
#include <vector>
#include <algorithm>

namespace platform {

// ---------------------------------------------------------------------------------------------
// UTF-8 / UTF-16

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Takes code points up to U+10FFFF, which both decoders guarantee. U+1F600 less 0x10000 is 0xF600:
// its upper bits 0x3D give D83D and its low ten bits 0x200 give DE00.
void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Surrogates are not checked for, because neither decoder returns one. U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one character at pos and advances pos. A malformed sequence yields U+FFFD and
// consumes its longest valid prefix (at least one byte), as the Unicode standard recommends.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // pos must be below s.size(); the conversion loops test that before each call.
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 could only start overlong forms, F5 and up lie beyond U+10FFFF, and 80 to BF are
    // continuation bytes; all of them fall to the last branch and cost one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;       // overlong
        if (lead == 0xED) hi = 0x9F;       // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;       // overlong
        if (lead == 0xF4) hi = 0x8F;       // above U+10FFFF
    } else {
        ++pos;
        return kReplacement;
    }
    std::size_t i = pos + 1;
    for (int k = 1; k < length; ++k, ++i) {
        const unsigned char min = k == 1 ? lo : 0x80;
        const unsigned char max = k == 1 ? hi : 0xBF;
        if (i >= s.size() || byte(i) < min || byte(i) > max) {
            // pos stops on the offending byte, not past it, so that byte is decoded afresh: E4 B8
            // 41 gives one U+FFFD and then "A".
            pos = i;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    pos = i;
    return cp;
}

char32_t DecodeUtf16(std::u16string_view s, std::size_t& pos)
{
    const char16_t unit = s[pos++];
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    // A high surrogate without a low one after it consumes only itself, so the next unit keeps its
    // own meaning. D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
    if (unit <= 0xDBFF && pos < s.size() && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF) {
        const char16_t low = s[pos++];
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    return kReplacement;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input: each decoded character takes at least one byte per unit it yields, and
    // a four-byte one yields two units.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) AppendUtf16(out, DecodeUtf8(utf8, pos));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    // Only a first guess, since one unit may need three bytes; the string grows when it must.
    out.reserve(utf16.size());
    for (std::size_t pos = 0; pos < utf16.size();) AppendUtf8(out, DecodeUtf16(utf16, pos));
    return out;
}

// ---------------------------------------------------------------------------------------------
// GBK through iconv

namespace {

// Owns one conversion descriptor and closes it on destruction; a copy would close it twice, so
// copying is deleted.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok()) iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // iconv_open signals failure with -1 cast to the handle type, not with a null pointer.
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; returns false with errno set at a byte it cannot take.
    // in/inLeft advance past what was converted; the output is appended to out.
    bool Convert(const char*& in, std::size_t& inLeft, std::string& out)
    {
        char buffer[256];
        while (inLeft > 0) {
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            char* src = const_cast<char*>(in);
            const std::size_t rc = iconv(m_cd, &src, &inLeft, &dst, &dstLeft);
            // Saved at once, because the append below may allocate and change errno.
            const int err = errno;
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            in = src;
            // E2BIG only means that the buffer is full: the loop goes round again with the input
            // already advanced. Other errors leave in at the start of the refused bytes, with
            // everything before them already in out.
            if (rc == static_cast<std::size_t>(-1) && err != E2BIG) {
                errno = err;
                return false;
            }
        }
        return true;
    }

    // Puts the descriptor back into its initial state, so that a refused character leaves nothing
    // behind for the next one.
    void Reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

// Looks at the lead byte alone, which is enough for the well-formed UTF-8 that Utf8ToGbk passes.
std::size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

bool IsGbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsGbkTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

}  // namespace

GbkResult Utf8ToGbk(std::string_view utf8)
{
    // Through UTF-16 and back first, so that iconv only ever sees well-formed UTF-8 and every
    // refusal it makes is a character without a GBK form.
    const std::string clean = Utf16ToUtf8(Utf8ToUtf16(utf8));
    GbkResult result;
    Iconv cd("CP936", "UTF-8");
    if (!cd.ok()) {
        // Without a converter every UTF-8 byte becomes "?", ASCII included, so only an empty text
        // counts as lossless.
        result.bytes.assign(clean.size(), '?');
        result.lossless = clean.empty();
        return result;
    }
    const char* in = clean.data();
    std::size_t left = clean.size();
    // A false return means bytes are left and *in is the lead of a refused character. At least one
    // byte is skipped each time, so the loop ends.
    while (!cd.Convert(in, left, result.bytes)) {
        const std::size_t skip = std::min(left, Utf8SequenceLength(static_cast<unsigned char>(*in)));
        in += skip;
        left -= skip;
        result.bytes.push_back('?');
        result.lossless = false;
        cd.Reset();
    }
    return result;
}

GbkResult Utf16ToGbk(std::u16string_view utf16) { return Utf8ToGbk(Utf16ToUtf8(utf16)); }

std::string GbkToUtf8(std::string_view gbk, bool* lossless)
{
    std::string out;
    bool clean = true;
    Iconv cd("UTF-8", "CP936");
    if (!cd.ok()) {
        // Without a converter ASCII still passes unchanged; the result is lossless only if nothing
        // else was there.
        for (char c : gbk) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
        clean = out == gbk;
    } else {
        const char* in = gbk.data();
        std::size_t left = gbk.size();
        while (!cd.Convert(in, left, out)) {
            // An unmapped two-byte code is one character; a lead byte without a fitting trail
            // byte is one bad byte, and what follows it is read again.
            const auto b0 = static_cast<unsigned char>(in[0]);
            std::size_t skip = 1;
            // 81 20 skips one byte, because 0x20 cannot be a trail byte, and gives "?" followed by
            // the blank.
            if (left >= 2 && IsGbkLead(b0) && IsGbkTrail(static_cast<unsigned char>(in[1]))) skip = 2;
            in += skip;
            left -= skip;
            out.push_back('?');
            clean = false;
            cd.Reset();
        }
    }
    if (lossless) *lossless = clean;
    return out;
}

std::u16string GbkToUtf16(std::string_view gbk, bool* lossless)
{
    return Utf8ToUtf16(GbkToUtf8(gbk, lossless));
}

// ---------------------------------------------------------------------------------------------
// Text to number

namespace {

// Spelled out instead of calling isspace, so the locale has no say and a negative char is no
// problem.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Wide text reads like narrow text: any unit outside ASCII is neither blank, sign nor digit.
std::string Narrow(std::u16string_view text)
{
    // One char per unit, prefilled with DEL, which ends a number just as any other foreign
    // character does.
    std::string out(text.size(), '\x7F');
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] < 0x80) out[i] = static_cast<char>(text[i]);
    return out;
}

std::size_t SkipBlanks(std::string_view s, std::size_t pos)
{
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    return pos;
}

// inRange and value mean something only when found is true.
struct DecimalScan {
    std::size_t end = 0;  // past the last character of the number; the start when there is none
    bool found = false;
    bool inRange = false;
    double value = 0.0;
};

// Reads the longest decimal number at pos (sign, digits, one '.', an exponent with a digit).
DecimalScan ScanDecimal(std::string_view s, std::size_t pos)
{
    DecimalScan scan;
    scan.end = pos;
    std::size_t i = pos;
    bool negative = false;
    // The sign is taken off here and applied at the end, because from_chars does not accept a "+".
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t mantissaStart = i;
    // Kept so that the value reads as 0.d... times ten to this power: "123.4" gives 3 and "0.005"
    // gives -2.
    long long magnitude = 0;  // decimal position of the first non-zero digit, for range errors
    bool nonZeroSeen = false;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        if (nonZeroSeen) {
            ++magnitude;
        } else if (s[i] != '0') {
            nonZeroSeen = true;
            magnitude = 1;
        }
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            if (!nonZeroSeen) {
                if (s[i] != '0') nonZeroSeen = true;
                else --magnitude;
            }
            ++i;
            ++digits;
        }
    }
    // "", "-" and "." end here, with end still at the start.
    if (digits == 0) return scan;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent is read ahead with j and accepted only if a digit follows. "1e+" therefore
        // reads as 1 with end at the "e", which the strict readers then refuse as trailing text.
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) expNegative = s[j++] == '-';
        if (j < s.size() && IsDigit(s[j])) {
            long long exponent = 0;
            while (j < s.size() && IsDigit(s[j])) {
                // Stops growing at seven digits, far beyond any double's exponent, so a long row
                // of digits cannot overflow; the digits are still consumed.
                if (exponent < 1000000) exponent = exponent * 10 + (s[j] - '0');
                ++j;
            }
            magnitude += expNegative ? -exponent : exponent;
            i = j;
        }
    }
    scan.end = i;
    scan.found = true;
    double value = 0.0;
    // from_chars ignores the locale and sees only the span accepted above, so "inf" or a
    // hexadecimal form never reaches it.
    const auto [ptr, ec] = std::from_chars(s.data() + mantissaStart, s.data() + i, value, std::chars_format::general);
    (void)ptr;
    // from_chars gives the same error for both directions, so magnitude decides: 1e-400 has -399
    // and reads as 0 in range, 1e400 has 401 and is out of range.
    if (ec == std::errc::result_out_of_range) {
        // Too small gives zero, too large is out of range.
        scan.inRange = magnitude <= 0;
        value = 0.0;
    } else {
        scan.inRange = ec == std::errc() && std::isfinite(value);
    }
    scan.value = negative ? -value : value;
    return scan;
}

// As with DecimalScan, the other fields count only when found is true.
struct IntScan {
    std::size_t end = 0;
    bool found = false;
    bool inRange = false;
    int value = 0;
};

IntScan ScanInt(std::string_view s, std::size_t pos)
{
    IntScan scan;
    scan.end = pos;
    std::size_t i = pos;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long value = 0;
    bool overflow = false;
    const std::size_t digitsStart = i;
    while (i < s.size() && IsDigit(s[i])) {
        if (!overflow) {
            value = value * 10 + (s[i] - '0');
            // One above INT_MAX is let through for the sake of INT_MIN: the digits 2147483648 pass
            // with a minus and fail the range test below without one. Past that the value stops
            // growing, but digits are still consumed so that end lies behind the whole number.
            if (value > static_cast<long long>(INT_MAX) + 1) overflow = true;
        }
        ++i;
    }
    if (i == digitsStart) return scan;
    if (negative) value = -value;
    scan.end = i;
    scan.found = true;
    scan.inRange = !overflow && value >= INT_MIN && value <= INT_MAX;
    scan.value = scan.inRange ? static_cast<int>(value) : 0;
    return scan;
}

}  // namespace

std::optional<double> ParseDoubleLeading(std::string_view text)
{
    const DecimalScan scan = ScanDecimal(text, SkipBlanks(text, 0));
    if (!scan.found || !scan.inRange) return std::nullopt;
    return scan.value;
}

double ParseDoubleLax(std::string_view text) { return ParseDoubleLeading(text).value_or(0.0); }

double ParseDoubleLax(std::u16string_view text) { return ParseDoubleLax(Narrow(text)); }

// "12abc" reads 12 and "3.9" reads 3.
int ParseIntLax(std::string_view text)
{
    const IntScan scan = ScanInt(text, SkipBlanks(text, 0));
    return scan.found && scan.inRange ? scan.value : 0;
}

int ParseIntLax(std::u16string_view text) { return ParseIntLax(Narrow(text)); }

StrictDouble ReadDoubleStrict(std::string_view text)
{
    const DecimalScan scan = ScanDecimal(text, SkipBlanks(text, 0));
    // Tested before the range, so "1e999x" is NotANumber while "1e999" is OutOfRange.
    if (!scan.found || SkipBlanks(text, scan.end) != text.size()) return {};
    if (!scan.inRange) return {StrictStatus::OutOfRange, 0.0};
    return {StrictStatus::Number, scan.value};
}

std::optional<double> ParseDoubleStrict(std::string_view text)
{
    const StrictDouble read = ReadDoubleStrict(text);
    if (read.status != StrictStatus::Number) return std::nullopt;
    return read.value;
}

std::optional<double> ParseDoubleStrict(std::u16string_view text) { return ParseDoubleStrict(Narrow(text)); }

// "3.0" is refused, because the integer scan ends at the point and leaves text behind.
std::optional<int> ParseIntStrict(std::string_view text)
{
    const IntScan scan = ScanInt(text, SkipBlanks(text, 0));
    if (!scan.found || !scan.inRange || SkipBlanks(text, scan.end) != text.size()) return std::nullopt;
    return scan.value;
}

std::optional<int> ParseIntStrict(std::u16string_view text) { return ParseIntStrict(Narrow(text)); }

}  // namespace platform
