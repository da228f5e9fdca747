/*
 * Turns named readings into a framed record of coded lines, and text into hex digits and back.
 * ConvertWitsText completes the last line, has ParseWitsText split the text, and wraps the result
 * in the start and end marks; FormatWitsLine supplies each coded line through the item table. The
 * survey flag found on the way is what RouteWitsRecord needs to pick the socket's switch. The
 * functions keep no state between calls.
 */
#include "wits/wits_convert.h"

#include "wits/wits_item_table.h"

namespace wits {

namespace {

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

}  // namespace

// An unknown name gives an empty text, so the parser can append the result unchecked and the item
// simply vanishes. "井斜" with "1.5" gives "07131.5" and a line break.
std::u16string FormatWitsLine(std::u16string_view name, std::u16string_view value)
{
    const auto code = FindWitsItemCode(name);
    if (!code)
        return {};
    std::u16string line(*code);
    line += value;
    line += u"\r\n";
    return line;
}

ParsedWitsText ParseWitsText(std::u16string_view text)
{
    ParsedWitsText parsed;
    std::u16string name;
    std::u16string value;
    bool inValue = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (!inValue) {
            if (c == u':')
                inValue = true;
            else
                name += c;
            continue;
        }
        // Only CR ends a value, so further colons stay in it: "07时间:12:30:05" keeps "12:30:05".
        if (c != u'\r') {
            value += c;
            continue;
        }
        parsed.itemLines += FormatWitsLine(name, value);
        if (name == u"井斜" || name == u"方位")
            parsed.survey = true;
        name.clear();
        value.clear();
        inValue = false;
        ++i;  // the character after CR (normally LF) is skipped, whatever it is
    }
    return parsed;
}

WitsConversion ConvertWitsText(std::u16string_view receiveText)
{
    WitsConversion conversion;
    conversion.receiveText = receiveText;
    // ParseWitsText emits an item only on reaching its CR, so without this a last line still being
    // typed would be lost.
    if (conversion.receiveText.empty() || conversion.receiveText.back() != u'\n') {
        conversion.receiveText += u"\r\n";
        conversion.receiveTextChanged = true;
    }
    ParsedWitsText parsed = ParseWitsText(conversion.receiveText);
    // The marks are written even when no item was recognised, so the record is never empty.
    conversion.record = kRecordStart;
    conversion.record += parsed.itemLines;
    conversion.record += kRecordEnd;
    conversion.survey = parsed.survey;
    return conversion;
}

WitsRouting RouteWitsRecord(bool survey, bool serialAutoSend, bool socketSurveyAutoSend,
                            bool socketAutoSend)
{
    WitsRouting routing;
    routing.serial = serialAutoSend;
    routing.socket = survey ? socketSurveyAutoSend : socketAutoSend;
    return routing;
}

std::u16string TextToHex(std::u16string_view text)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string hex;
    hex.reserve(text.size() * 3);
    for (const char16_t unit : text) {
        // "%02X ": no leading zeros beyond two digits.
        char16_t digits[4];
        int count = 0;
        unsigned v = unit;
        // Digits come out lowest first and are reversed below; do-while gives a zero unit its one
        // digit, padded to "00". U+4E95 becomes "4E95 ", and four places hold any 16-bit unit.
        do {
            digits[count++] = kDigits[v & 0xF];
            v >>= 4;
        } while (v != 0);
        if (count < 2)
            digits[count++] = u'0';
        while (count > 0)
            hex += digits[--count];
        hex += u' ';
    }
    return hex;
}

std::size_t HexTextToBytes(std::u16string_view text, std::vector<uint8_t>& bytes)
{
    bytes.assign(text.size() / 2, 0);
    std::size_t i = 0;
    std::size_t n = 0;
    while (i < text.size()) {
        if (text[i] == u' ') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            break;
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        // A blank inside a pair counts as a non-hex character too: "41 4 2" yields the single byte
        // 0x41.
        if (high < 0 || low < 0)
            break;
        // A text of pairs without blanks fills the initial half-length size exactly; blanks only
        // make it shorter, so n never passes the size.
        bytes[n++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    bytes.resize(n);
    return n;
}

}  // namespace wits
