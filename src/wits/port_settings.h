#pragma once
// The port and address texts of the Wits dialog read into what the serial line and the TCP
// socket need. The serial settings text is "<baud>,<parity>,<data>,<stop>", as the dialog joins
// its four lists; the TCP address is read the way the old socket code read it, with the
// readings that only ever produced a wrong address refused, and the port only as a whole number.

#include "platform/serial_device.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wits {

inline constexpr char kDefaultPortSettings[] = "9600,n,8,1";
// The box shown for a port text that gives no port (a settings field that is not a number).
inline constexpr char kInvalidTcpPortText[] = "端口号无效";
// ANSI texts went through a 96-byte buffer: at most 95 bytes and the closing zero.
inline constexpr std::size_t kMaxAnsiTextBytes = 95;

// Joins the four list texts in the order the line wants them: baud, parity, data bits, stop bits.
std::string BuildPortSettingsText(std::string_view baud, std::string_view parity, std::string_view dataBits,
                                  std::string_view stopBits);

// Reads a settings text. Baud: a positive whole number (the device decides whether it can run
// it). Parity: one of n o e m s, either case. Data bits 5-8. Stop bits "1", "2" or "1.5"; one and
// a half is what a UART sends for two stop bits at 5 data bits, so "1.5" is taken only with 5
// data bits (stopBits 3 in LineSettings) and refused with 6-8. nullopt and *error on anything
// else; blanks around a field are not allowed, the dialog's lists have none.
std::optional<platform::LineSettings> ParsePortSettings(std::string_view text, std::string* error = nullptr);

// List 1013's index -> port number ("COM1" is index 0) -> "COM<n>" -> the device path that the
// setting SerialPorts/COM<n> names.
int PortNumberFromListIndex(int listIndex);
std::string PortName(int portNumber);
std::string PortDevicePath(int portNumber);

// The TCP port text as a whole integer from 1 to 65535 (blanks around it and a sign allowed);
// anything else ("80.9", "1e3", "80abc", "") gives nullopt.
std::optional<uint16_t> ParseTcpPort(std::string_view text);
std::optional<uint16_t> ParseTcpPort(std::u16string_view text);

// An IPv4 address in the dotted forms inet_aton reads ("a.b.c.d", "a.b.c", "a.b", "a", each
// part decimal, octal with a leading 0 or hexadecimal with 0x); never a name, never a lookup.
// The text is the address's ANSI form: over 95 bytes, an embedded zero byte or an unreadable
// text give nullopt. The result is in host byte order (127.0.0.1 is 0x7F000001).
std::optional<uint32_t> ParseIpv4Address(std::string_view ansi);
// The same from the edit's text, converted to ANSI first.
std::optional<uint32_t> ParseIpv4Address(std::u16string_view text);

// ANSI (code page 936) bytes of a text; a character the code page lacks becomes '?'.
std::string AnsiFromUtf16(std::u16string_view text);
std::string AnsiFromUtf8(std::string_view text);

// What the socket sends for one record: the whole ANSI text, then one zero byte.
std::string TcpRecordBytes(std::u16string_view text);

}  // namespace wits
