/*
 * Turns the text of connection settings into checked values: serial line settings, TCP ports and
 * IPv4 addresses, and builds the texts and bytes that go the other way. The parsers return no
 * value at the first thing they cannot accept, and the serial one also says why when given
 * somewhere to put it. UTF-16 input is converted and handed to the narrow overload, so both forms
 * follow one set of rules. Nothing here keeps state between calls.
 */
#include "wits/port_settings.h"

#include "platform/settings.h"
#include "platform/text.h"

#include <vector>

namespace wits {

namespace {

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// The fields are views into text and live no longer than it. Empty fields are kept, so "9600,,8,1"
// still gives four, and an empty text gives one empty field.
std::vector<std::string_view> SplitFields(std::string_view text)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::optional<uint32_t> ReadBaud(std::string_view field)
{
    // Nine digits reach at most 999999999, which fits 32 bits, so the loop below needs no overflow
    // test. Signs and blanks are refused as non-digits.
    if (field.empty() || field.size() > 9)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : field) {
        if (!IsDigit(c))
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0)
        return std::nullopt;
    return value;
}

}  // namespace

// Joins without checking; "9600", "n", "8" and "1" give "9600,n,8,1", the form ParsePortSettings
// reads.
std::string BuildPortSettingsText(std::string_view baud, std::string_view parity, std::string_view dataBits,
                                  std::string_view stopBits)
{
    std::string text;
    text.reserve(baud.size() + parity.size() + dataBits.size() + stopBits.size() + 3);
    text.append(baud).append(",").append(parity).append(",").append(dataBits).append(",").append(stopBits);
    return text;
}

std::optional<platform::LineSettings> ParsePortSettings(std::string_view text, std::string* error)
{
    // Appended piece by piece: "\"" + a temporary string makes GCC 12 warn (-Wrestrict) of an
    // overlap that cannot happen.
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    const std::vector<std::string_view> fields = SplitFields(text);
    if (fields.size() != 4) {
        SetError(error, "port settings " + quoted + " are not \"<baud>,<parity>,<data bits>,<stop bits>\"");
        return std::nullopt;
    }
    platform::LineSettings settings;

    const auto baud = ReadBaud(fields[0]);
    if (!baud) {
        SetError(error, "port settings " + quoted + ": baud rate \"" + std::string(fields[0]) + "\" is not a positive number");
        return std::nullopt;
    }
    settings.baud = *baud;

    const std::string_view parity = fields[1];
    if (parity.size() != 1 || std::string_view("noemsNOEMS").find(parity[0]) == std::string_view::npos) {
        SetError(error, "port settings " + quoted + ": parity \"" + std::string(parity) + "\" is not one of n, o, e, m, s");
        return std::nullopt;
    }
    settings.parity = static_cast<char>(parity[0] | 0x20);  // lower case

    const std::string_view data = fields[2];
    if (data.size() != 1 || data[0] < '5' || data[0] > '8') {
        SetError(error, "port settings " + quoted + ": data bits \"" + std::string(data) + "\" are not 5 to 8");
        return std::nullopt;
    }
    settings.dataBits = data[0] - '0';

    const std::string_view stop = fields[3];
    if (stop == "1") {
        settings.stopBits = 1;
    } else if (stop == "2") {
        settings.stopBits = 2;
    } else if (stop == "1.5") {
        // Needs dataBits from the field before, so the data bits must be read ahead of the stop
        // bits. The setting 1.5 is held as 3, beside 1 and 2 for themselves.
        if (settings.dataBits != 5) {
            SetError(error, "port settings " + quoted + ": 1.5 stop bits need 5 data bits");
            return std::nullopt;
        }
        settings.stopBits = 3;
    } else {
        SetError(error, "port settings " + quoted + ": stop bits \"" + std::string(stop) + "\" are not 1, 1.5 or 2");
        return std::nullopt;
    }
    return settings;
}

int PortNumberFromListIndex(int listIndex)
{
    // List indexes start at 0 and port numbers at 1: the first entry is COM1.
    return listIndex + 1;
}

std::string PortName(int portNumber)
{
    return "COM" + std::to_string(portNumber);
}

std::string PortDevicePath(int portNumber)
{
    return platform::SerialDevicePath(portNumber);
}

std::optional<uint16_t> ParseTcpPort(std::string_view text)
{
    // Only a whole port number: "1e3", "80.9" or "80abc" would quietly connect somewhere else.
    const std::optional<int> port = platform::ParseIntStrict(text);
    if (!port || *port < 1 || *port > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(*port);
}

std::optional<uint16_t> ParseTcpPort(std::u16string_view text)
{
    // The converted string is a temporary that lasts until the call returns; the result is a plain
    // number and keeps no view of it.
    return ParseTcpPort(std::string_view(platform::Utf16ToUtf8(text)));
}

namespace {

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Serves octal and decimal too: ReadAddressPart stops at a digit that is not below its base.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One part as strtoul with base 0 reads it from a digit on: 0x.. hexadecimal (a "0x" without a
// hex digit is the 0 alone), 0.. octal, else decimal. False when the value passes 32 bits.
bool ReadAddressPart(std::string_view text, std::size_t& pos, uint64_t& value)
{
    value = 0;
    unsigned base = 10;
    if (text[pos] == '0') {
        if (pos + 2 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
            HexValue(text[pos + 2]) >= 0) {
            base = 16;
            pos += 2;
        } else {
            // Octal starts at the leading zero itself: "010" is 8, while "08" stops at the 8 and
            // is then refused by the caller, which wants a dot, a blank or the end.
            base = 8;
        }
    }
    while (pos < text.size()) {
        const int digit = HexValue(text[pos]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base)
            break;
        value = value * base + static_cast<unsigned>(digit);
        // Tested at each digit, so the 64-bit value is cut off long before it could wrap.
        if (value > 0xFFFFFFFFull)
            return false;
        ++pos;
    }
    return true;
}

}  // namespace

std::optional<uint32_t> ParseIpv4Address(std::string_view ansi)
{
    if (ansi.empty() || ansi.size() > kMaxAnsiTextBytes || ansi.find('\0') != std::string_view::npos)
        return std::nullopt;
    uint32_t leading[3] = {};
    std::size_t parts = 0;  // dotted parts before the last
    std::size_t pos = 0;
    uint64_t value = 0;
    for (;;) {
        // A part must begin with a digit, as ReadAddressPart expects; this also refuses an empty
        // part, a trailing dot and a sign.
        if (pos >= ansi.size() || !IsDigit(ansi[pos]))
            return std::nullopt;
        if (!ReadAddressPart(ansi, pos, value))
            return std::nullopt;
        if (pos < ansi.size() && ansi[pos] == '.') {
            // Refusing a fourth dot here also keeps the index within the three entries of leading.
            if (parts > 2 || value > 0xFF)
                return std::nullopt;
            leading[parts++] = static_cast<uint32_t>(value);
            ++pos;
            continue;
        }
        break;
    }
    // Blanks may end the address; whatever follows them is not read.
    if (pos < ansi.size() && !IsAsciiSpace(ansi[pos]))
        return std::nullopt;
    // The last part fills the bytes the dotted ones left: 32, 24, 16 or 8 bits.
    static constexpr uint64_t kLastMax[4] = {0xFFFFFFFFull, 0xFFFFFFull, 0xFFFFull, 0xFFull};
    if (value > kLastMax[parts])
        return std::nullopt;
    uint32_t address = static_cast<uint32_t>(value);
    for (std::size_t i = 0; i < parts; ++i)
        address |= leading[i] << (24 - 8 * i);
    return address;
}

std::optional<uint32_t> ParseIpv4Address(std::u16string_view text)
{
    return ParseIpv4Address(std::string_view(AnsiFromUtf16(text)));
}

std::string AnsiFromUtf16(std::u16string_view text)
{
    // ANSI here means GBK; just the bytes of the conversion result are used.
    return platform::Utf16ToGbk(text).bytes;
}

std::string AnsiFromUtf8(std::string_view text)
{
    return platform::Utf8ToGbk(text).bytes;
}

std::string TcpRecordBytes(std::u16string_view text)
{
    std::string bytes = AnsiFromUtf16(text);
    // The closing zero is part of the record, so "AB" becomes three bytes and an empty text one.
    bytes.push_back('\0');
    return bytes;
}

}  // namespace wits
