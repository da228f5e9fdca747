// The receive box's parser, the hex routines of the send box and the hand-off texts over
// arbitrary input. The input's bytes are taken two at a time as UTF-16 code units, as the boxes
// hold text; the first byte picks what is fuzzed.

#include "wits/value_hand_off.h"
#include "wits/wits_convert.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool EndsWith(const std::u16string& text, std::u16string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::u16string Units(const uint8_t* data, std::size_t size)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return text;
}

void FuzzConvert(const std::u16string& text)
{
    const wits::WitsConversion conversion = wits::ConvertWitsText(text);
    Check(conversion.receiveText.size() >= text.size());
    Check(conversion.receiveText.compare(0, text.size(), text) == 0);
    Check(!conversion.receiveText.empty() && conversion.receiveText.back() == u'\n');
    Check(conversion.record.starts_with(wits::kRecordStart));
    Check(EndsWith(conversion.record, wits::kRecordEnd));
    // Converting the record's own receive text again changes nothing.
    const wits::WitsConversion again = wits::ConvertWitsText(conversion.receiveText);
    Check(!again.receiveTextChanged && again.record == conversion.record);
}

void FuzzHex(const std::u16string& text)
{
    std::vector<uint8_t> bytes(3, 0xAA);
    const std::size_t n = wits::HexTextToBytes(text, bytes);
    Check(n == bytes.size() && n <= text.size() / 2);

    // Units up to 0xFF read back from their rendering exactly.
    std::u16string narrow;
    for (char16_t unit : text)
        narrow += static_cast<char16_t>(unit & 0xFF);
    const std::u16string hex = wits::TextToHex(narrow);
    Check(hex.size() == 3 * narrow.size());
    Check(wits::HexTextToBytes(hex, bytes) == narrow.size());
    for (std::size_t i = 0; i < narrow.size(); ++i)
        Check(bytes[i] == narrow[i]);
}

void FuzzHandOff(const uint8_t* data, std::size_t size)
{
    if (size < 5)
        return;
    wits::HandOffText handOff([] { return wits::LocalDateTime{2024, 3, 5, 7, 8, 9}; });
    const uint32_t code = data[0] | (data[1] << 8);
    const wits::HandOffResult result = handOff.CopyData(code, std::span(data + 2, size - 2));
    if (result.action == wits::HandOffAction::Convert) {
        const wits::WitsConversion conversion = wits::ConvertWitsText(result.text);
        Check(!conversion.receiveTextChanged);
        // Depth, value, date and time: four item lines, never "nan" or "inf".
        Check(conversion.record.find(u"nan") == std::u16string::npos);
        Check(conversion.record.find(u"inf") == std::u16string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::u16string text = Units(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        FuzzConvert(text);
        break;
    case 1:
        FuzzHex(text);
        break;
    default:
        FuzzHandOff(data + 1, size - 1);
        break;
    }
    return 0;
}
