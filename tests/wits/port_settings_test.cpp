/*
 * Checks the conversions between what a user enters for a connection and what the line or socket
 * gets: serial settings to termios fields, port numbers to device paths, TCP port and IPv4 texts
 * to numbers, and Unicode text to code page bytes. The larger tests loop over a local table, with
 * SCOPED_TRACE naming the entry that failed. The device path test works on the shared settings
 * store and removes its key before and after; the others need no state from one another.
 */
#include "wits/port_settings.h"

#include "platform/settings.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <termios.h>

namespace {

using wits::ParseIpv4Address;
using wits::ParsePortSettings;
using wits::ParseTcpPort;

TEST(PortSettings, ListsGiveTheSettingsTextAndThePortNumber)
{
    // The dialog's default selections and the rig's usual other choice.
    EXPECT_EQ(wits::BuildPortSettingsText("9600", "n", "8", "1"), wits::kDefaultPortSettings);
    EXPECT_EQ(wits::BuildPortSettingsText("19200", "e", "8", "1"), "19200,e,8,1");
    // List indexes count from 0 and port numbers from 1, so index 2 is port 3.
    EXPECT_EQ(wits::PortNumberFromListIndex(2), 3);  // "COM3"
    EXPECT_EQ(wits::PortName(3), "COM3");
    EXPECT_EQ(wits::PortName(10), "COM10");
}

// Settings text -> the termios fields the line gets.
TEST(PortSettings, TextsBecomeLineFields)
{
    // One settings text and the fields it must produce. B0 can mark a rate without a constant
    // because no row asks for a real speed of 0.
    struct Case {
        const char* text;
        uint32_t baud;
        speed_t speed;  // B0: no termios constant, set through termios2
        tcflag_t size;
        tcflag_t parity;  // PARENB | PARODD | CMSPAR part
        bool cstopb;
    };
    // The five parity letters appear here, one of them as a capital. Mark parity is PARENB, PARODD
    // and CMSPAR together; space parity is the same without PARODD.
    const Case cases[] = {
        {"9600,n,8,1", 9600, B9600, CS8, 0, false},
        {"19200,e,8,1", 19200, B19200, CS8, PARENB, false},
        {"4800,o,7,2", 4800, B4800, CS7, PARENB | PARODD, true},
        {"115200,N,6,1", 115200, B115200, CS6, 0, false},
        {"38400,m,8,1", 38400, B38400, CS8, PARENB | PARODD | CMSPAR, false},
        {"57600,s,8,2", 57600, B57600, CS8, PARENB | CMSPAR, true},
        {"14400,n,8,1", 14400, B0, CS8, 0, false},
        {"56000,e,8,1", 56000, B0, CS8, PARENB, false},
        {"9600,n,5,1.5", 9600, B9600, CS5, 0, true},  // a UART sends 1.5 stop bits at 5 data bits
        {"9600,n,5,2", 9600, B9600, CS5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto settings = ParsePortSettings(c.text, &error);
        // Has to stop the test on failure, since the optional is dereferenced right below.
        ASSERT_TRUE(settings.has_value()) << error;
        EXPECT_EQ(settings->baud, c.baud);

        termios t{};
        std::memset(&t, 0, sizeof t);
        // A preset speed makes an untouched field visible: after 14400 or 56000 it must still read
        // 38400, after 9600 it must have been replaced.
        cfsetispeed(&t, B38400);
        cfsetospeed(&t, B38400);
        // Set beforehand to show that applying the line settings keeps control flags that are not
        // part of them.
        t.c_cflag |= CLOCAL | CREAD;
        const bool standardSpeed = platform::ApplyLineSettings(t, *settings);
        // The return value tells the caller whether the speed is already in the structure or still
        // has to be set through termios2.
        EXPECT_EQ(standardSpeed, c.speed != B0);
        EXPECT_EQ(platform::HasTermiosSpeed(c.baud), c.speed != B0);
        // A speed without a constant leaves the termios speed alone for termios2 to set.
        EXPECT_EQ(cfgetospeed(&t), c.speed != B0 ? c.speed : static_cast<speed_t>(B38400));
        EXPECT_EQ(cfgetispeed(&t), c.speed != B0 ? c.speed : static_cast<speed_t>(B38400));
        // The character size is a field of several bits, so the whole CSIZE mask is compared
        // rather than a single flag.
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb);
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    }
}

TEST(PortSettings, UnreadableTextsAreRefusedWithTheirReason)
{
    struct Case {
        const char* text;
        const char* reason;  // part of the error text
    };
    // The 1.5 rows have four fields that are valid one by one and fail only in combination. A
    // missing or extra field gives "are not", even when the extra one is empty after a last comma.
    // "96OO" ends in two letters O, and the blank in "8, 1" is not skipped.
    const Case cases[] = {
        {"9600,n,6,1.5", "1.5 stop bits need 5 data bits"},
        {"9600,n,7,1.5", "1.5 stop bits need 5 data bits"},
        {"9600,n,8,1.5", "1.5 stop bits need 5 data bits"},
        {"", "are not"},
        {"9600,n,8", "are not"},
        {"9600,n,8,1,", "are not"},
        {"0,n,8,1", "baud rate"},
        {"96OO,n,8,1", "baud rate"},
        {"-9600,n,8,1", "baud rate"},
        {",n,8,1", "baud rate"},
        {"9600,x,8,1", "parity"},
        {"9600,no,8,1", "parity"},
        {"9600,n,4,1", "data bits"},
        {"9600,n,9,1", "data bits"},
        {"9600,n,8,3", "stop bits"},
        {"9600,n,8, 1", "stop bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParsePortSettings(c.text, &error).has_value());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The error must quote the refused text in full; for the empty text that is a pair of
        // quotes with nothing between them.
        EXPECT_NE(error.find(std::string("\"") + c.text + "\""), std::string::npos) << error;
    }
}

TEST(PortSettings, PortNumberMapsToTheDevicePathOfItsSetting)
{
    // Without a stored path the device is numbered one below the port, so COM3 falls back to
    // /dev/ttyS2.
    platform::Settings().Remove("SerialPorts/COM3");
    EXPECT_EQ(wits::PortDevicePath(wits::PortNumberFromListIndex(2)), "/dev/ttyS2");
    // A stored path takes the place of the computed one.
    platform::Settings().SetValue("SerialPorts/COM3", "/dev/pts/7");
    EXPECT_EQ(wits::PortDevicePath(3), "/dev/pts/7");
    // Keeps the stored path from reaching later tests in this process.
    platform::Settings().Remove("SerialPorts/COM3");
    EXPECT_EQ(wits::PortDevicePath(10), "/dev/ttyS9");
}

TEST(TcpPortText, OnlyAWholePortNumberReads)
{
    // 0 can stand for a refusal because it is itself outside the valid range of 1 to 65535.
    struct Case {
        std::u16string text;
        int port;  // 0: refused
    };
    // Surrounding blanks and a leading plus are accepted. Full-width digits are refused although
    // they look like a number.
    const Case cases[] = {
        {u"8080", 8080},  {u"  502 ", 502}, {u"+21", 21},     {u"65535", 65535}, {u"1", 1},
        // Anything but one whole number in 1-65535: "1e3" once connected to 1000, "80abc" to 80.
        {u"1e3", 0},      {u"80abc", 0},    {u"80.9", 0},     {u"65535.99", 0},  {u"1,5", 0},
        {u"abc", 0},      {u"", 0},         {u"0", 0},        {u"-80", 0},       {u"70000", 0},
        {u"65536", 0},    {u"1e39", 0},     {u"1e400", 0},    {u"inf", 0},       {u"nan", 0},
        {u"0x50", 0},     {u"端口", 0},     {u"８０", 0},     {u"99999999999", 0},
    };
    for (const Case& c : cases) {
        // The texts are UTF-16 and the trace takes narrow text, hence the conversion.
        SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
        const auto port = ParseTcpPort(std::u16string_view(c.text));
        if (c.port == 0) {
            EXPECT_FALSE(port.has_value());
        } else {
            ASSERT_TRUE(port.has_value());
            EXPECT_EQ(*port, c.port);
        }
    }
    // The narrow overload follows the same rules. Comparing the optional with 80 also fails if it
    // is empty.
    EXPECT_EQ(ParseTcpPort(std::string_view("80")), 80);
    EXPECT_FALSE(ParseTcpPort(std::string_view("80.9")));
}

TEST(TcpAddressText, DottedFormsOnlyNeverANameLookup)
{
    struct Case {
        std::string text;
        bool ok;
        uint32_t address;
    };
    // With fewer than four parts the last one fills the remaining bytes: in "10.1.258", 258 is
    // 0x0102 and gives 10.1.1.2. A leading 0 means octal, so "010" is 8 and "08" is refused. A
    // last part one above its room fails, as 65536 does in 16 bits. The row with an embedded zero
    // byte passes its length of 10, or the string would end before that byte.
    const Case cases[] = {
        {"127.0.0.1", true, 0x7F000001},
        {"192.168.1.20", true, 0xC0A80114},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"0.0.0.0", true, 0},
        {"127.1", true, 0x7F000001},          // a.b: b fills 24 bits
        {"10.1.258", true, 0x0A010102},       // a.b.c: c fills 16 bits
        {"2130706433", true, 0x7F000001},     // one 32-bit number
        {"0x7f.0.0.01", true, 0x7F000001},    // hexadecimal and octal parts
        {"010.0.0.1", true, 0x08000001},
        {"127.0.0.1 trailing", true, 0x7F000001},  // a blank ends the address
        {"abc.def", false, 0},
        {"localhost", false, 0},
        {"", false, 0},
        {" 127.0.0.1", false, 0},
        {"127.0.0.256", false, 0},
        {"256.0.0.1", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.", false, 0},
        {"1..2.3", false, 0},
        {"127.0.0.1x", false, 0},
        {"08.0.0.1", false, 0},
        {"4294967296", false, 0},
        {"1.16777216", false, 0},
        {"1.2.65536", false, 0},
        {std::string("127.0.0.1\0", 10), false, 0},
        {"127.0.0.1" + std::string(86, ' '), true, 0x7F000001},   // 95 bytes
        {"127.0.0.1" + std::string(87, ' '), false, 0},           // 96 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        const auto address = ParseIpv4Address(std::string_view(c.text));
        // Stops at a mismatch, so the address below is never read from an empty optional.
        ASSERT_EQ(address.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*address, c.address);
        }
    }
    // "0x" without a hex digit is the number 0 followed by an 'x', which is not a blank.
    EXPECT_FALSE(ParseIpv4Address(std::string_view("0x")).has_value());
    EXPECT_EQ(ParseIpv4Address(std::u16string_view(u"127.0.0.1")), 0x7F000001u);
    EXPECT_FALSE(ParseIpv4Address(std::u16string_view(u"１２７.0.0.1")).has_value());  // full-width digits
}

TEST(AnsiText, CodePage936WithQuestionMarksForMissingCharacters)
{
    // Chinese characters become two bytes each, while ASCII and line breaks stay as they are.
    EXPECT_EQ(wits::AnsiFromUtf16(u"&&\r\n0108井深\r\n"), std::string("&&\r\n0108\xBE\xAE\xC9\xEE\r\n"));
    EXPECT_EQ(wits::AnsiFromUtf8("井斜"), std::string("\xBE\xAE\xD0\xB1"));
    EXPECT_EQ(wits::AnsiFromUtf16(u"a\u0E01b"), "a?b");  // Thai has no GBK form
    const std::string record = wits::TcpRecordBytes(u"&&\r\n!!\r\n");
    // A zero byte follows the record: 8 characters make 9 bytes. The explicit length is needed
    // because a string built from the literal alone would stop before that byte.
    EXPECT_EQ(record, std::string("&&\r\n!!\r\n\0", 9));
    // Even an empty record yields its zero byte.
    EXPECT_EQ(wits::TcpRecordBytes(u""), std::string(1, '\0'));
}

}  // namespace
