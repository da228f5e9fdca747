#pragma once
// Turning the receive box's "name:value" lines into one WITS level-0 record, and the two
// hexadecimal routines of the send box. Texts are UTF-16, as the boxes hold them: the hex
// rendering works on UTF-16 code units.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wits {

inline constexpr char16_t kRecordStart[] = u"&&\r\n";
inline constexpr char16_t kRecordEnd[] = u"!!\r\n";

// code + value + "\r\n" when name is in the item table; otherwise an empty text.
std::u16string FormatWitsLine(std::u16string_view name, std::u16string_view value);

// The parser of the conversion: names up to the first colon, values up to the next CR, the one
// character after each CR skipped whatever it is, text after the last CR not converted.
struct ParsedWitsText {
    std::u16string itemLines;  // the FormatWitsLine of every item, in order
    bool survey = false;       // some item was named "井斜" or "方位"
};
ParsedWitsText ParseWitsText(std::u16string_view text);

// The whole conversion of a receive text (without showing or sending): a text that is empty
// or does not end in LF gets "\r\n" appended first; the record is "&&\r\n" + item lines +
// "!!\r\n".
struct WitsConversion {
    std::u16string receiveText;    // the text after the appended line break, if any
    bool receiveTextChanged = false;  // the line break was appended: write it back to the box
    std::u16string record;
    bool survey = false;
};
WitsConversion ConvertWitsText(std::u16string_view receiveText);

// Which automatic sends a converted record starts: the serial one when its "自动发送" (1018)
// is checked; the TCP one, for a survey record when "自动发送停泵" (1034) is checked, for any
// other record when the socket's "自动发送" (1027) is checked.
struct WitsRouting {
    bool serial = false;  // OnSend
    bool socket = false;  // OnSocketSend
    bool operator==(const WitsRouting&) const = default;
};
WitsRouting RouteWitsRecord(bool survey, bool serialAutoSend, bool socketSurveyAutoSend,
                            bool socketAutoSend);

// Every UTF-16 code unit as "%02X " (so a unit above 0xFF gives three or four digits).
std::u16string TextToHex(std::u16string_view text);

// Reads a hex rendering back: blanks skipped where a pair would start, pairs of hex digits
// (either case) become bytes; stops at a pair holding a non-hex character and drops a lone last
// digit. bytes is replaced by the result; returns its size. A three- or four-digit group of
// TextToHex therefore does not read back as the unit it came from, as the send box always did.
std::size_t HexTextToBytes(std::u16string_view text, std::vector<uint8_t>& bytes);

}  // namespace wits
