// The serial port on a pseudo-terminal: the test plays the rig on the master side and keeps the
// slave open as well, as the simulated rig does, so closing the port never hangs up the master.

#include "core/devices/serial_port.h"

#include "platform/message_target.h"
#include "platform/settings.h"
#include "shared/message_ids.h"

#include "qt_wait.h"

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using platform::Message;

class Pty {
public:
    Pty()
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0)
            m_path = name;
    }
    ~Pty() { Close(); }
    void Close()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
        m_master = m_slave = -1;
    }
    const std::string& Path() const { return m_path; }
    int Master() const { return m_master; }
    termios Line() const
    {
        termios t{};
        ::tcgetattr(m_master, &t);  // a pty master reads its slave's settings
        return t;
    }
    void Send(const std::vector<uint8_t>& bytes) const
    {
        ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::vector<uint8_t> Received(std::size_t expected) const
    {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 1000 && bytes.size() < expected; ++i) {  // at least 10 s
            uint8_t buf[256];
            int queued = 0;
            ::ioctl(m_master, FIONREAD, &queued);
            if (queued > 0) {
                const ssize_t n = ::read(m_master, buf, sizeof buf);
                if (n > 0)
                    bytes.insert(bytes.end(), buf, buf + n);
            } else {
                QTest::qWait(10);
            }
        }
        return bytes;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_pty.Path().empty());
        platform::Settings().SetValue("SerialPorts/COM1", m_pty.Path());
        platform::Settings().SetValue("SerialPorts/COM12", m_other.Path());
        platform::Settings().SetValue("SerialPorts/COM3", "/nonexistent/serial-line");
        m_owner.MapMessage(messages::WM_SERIAL_RX, [this](const Message& m) {
            m_notices.push_back(m.lParam);
            return intptr_t{0};
        });
    }
    void TearDown() override
    {
        m_port.Close();
        for (const char* key : {"SerialPorts/COM1", "SerialPorts/COM12", "SerialPorts/COM3"})
            platform::Settings().Remove(key);
    }

    Pty m_pty;
    Pty m_other;
    platform::MessageTarget m_owner;
    CSerialPort m_port;
    std::vector<intptr_t> m_notices;
};

TEST_F(SerialPortTest, OpensRaw38400OddWithoutFlowControl)
{
    ASSERT_TRUE(m_port.Open(&m_owner, 1, 38400, 'o', 8, 1));
    EXPECT_EQ(m_port.GetPortNumber(), 1);
    const termios t = m_pty.Line();
    EXPECT_EQ(cfgetispeed(&t), B38400);
    EXPECT_EQ(cfgetospeed(&t), B38400);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // A Linux pty keeps PARODD but clears PARENB whatever is asked; a real line keeps both.
    EXPECT_NE(t.c_cflag & PARODD, 0u);
    EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS | CMSPAR), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(SerialPortTest, MapsParityLettersStopBitsAndBaudRate)
{
    struct Case {
        char parity;
        uint8_t stopBits;
        uint32_t baud;
        tcflag_t parityBits;  // PARODD | CMSPAR as a pty keeps them
        bool twoStopBits;
        speed_t speed;
    };
    const Case cases[] = {
        {'O', 1, 38400, PARODD, false, B38400},
        {'e', 1, 9600, 0, false, B9600},
        {'E', 2, 19200, 0, true, B19200},
        {'m', 1, 38400, PARODD | CMSPAR, false, B38400},
        {'S', 1, 38400, CMSPAR, false, B38400},
        {'x', 3, 38400, 0, true, B38400},  // no parity; one and a half stop bits taken as two
        {'o', 7, 115200, PARODD, false, B115200},  // any other stop value: one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("parity ") + c.parity + " stop " + std::to_string(c.stopBits));
        ASSERT_TRUE(m_port.Open(&m_owner, 1, c.baud, c.parity, 8, c.stopBits));
        const termios t = m_pty.Line();
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parityBits);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        m_port.Close();
    }
}

TEST_F(SerialPortTest, RefusesAHeldPortPortZeroAndAMissingDevice)
{
    ASSERT_TRUE(m_port.Open(&m_owner, 1, 38400, 'o', 8, 1));
    // The process runs as root in CI: the lock refuses it all the same.
    CSerialPort second;
    EXPECT_FALSE(second.Open(&m_owner, 1, 38400, 'o', 8, 1));
    EXPECT_EQ(second.GetPortNumber(), 0);
    EXPECT_EQ(m_port.GetPortNumber(), 1);
    EXPECT_EQ(second.LastOpenError(), platform::SerialError::Busy);
    EXPECT_EQ(CSerialPort::OpenFailureText(1, second.LastOpenError()),
              "串口COM1打开失败\n设备：" + m_pty.Path() + "\n原因：设备正被其他程序占用");

    for (int number : {0, -4, 3, 77}) {
        CSerialPort port;
        EXPECT_FALSE(port.Open(&m_owner, number, 38400, 'o', 8, 1)) << number;
        EXPECT_EQ(port.GetPortNumber(), 0) << number;
        EXPECT_EQ(port.LastOpenError(), platform::SerialError::NoSuchDevice) << number;
    }
    // The box says what the port names, or that it names nothing.
    EXPECT_EQ(CSerialPort::OpenFailureText(3, platform::SerialError::NoSuchDevice),
              "串口COM3打开失败\n设备：/nonexistent/serial-line\n原因：设备不存在或已断开");
    EXPECT_EQ(CSerialPort::OpenFailureText(0, platform::SerialError::NoSuchDevice),
              "串口COM0打开失败\n设备：未设置\n原因：设备不存在或已断开");
    // Success forgets the last failure.
    m_port.Close();
    ASSERT_TRUE(second.Open(&m_owner, 1, 38400, 'o', 8, 1));
    EXPECT_EQ(second.LastOpenError(), platform::SerialError::None);
}

TEST_F(SerialPortTest, PortNumbersOfTenAndMoreWork)
{
    ASSERT_TRUE(m_port.Open(&m_owner, 12, 38400, 'o', 8, 1));
    EXPECT_EQ(m_port.GetPortNumber(), 12);
}

TEST_F(SerialPortTest, ReadTakesAtMostWhatIsQueuedAndNeverWaits)
{
    ASSERT_TRUE(m_port.Open(&m_owner, 1, 38400, 'o', 8, 1));
    uint8_t buf[128] = {};
    EXPECT_EQ(m_port.Read(buf, 64), 0u);  // nothing queued: back at once with nothing

    std::vector<uint8_t> bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    m_pty.Send(bytes);
    ASSERT_TRUE(testenv::WaitFor([&] { return !m_notices.empty(); }));
    EXPECT_EQ(m_notices.front(), 0);

    ASSERT_EQ(m_port.Read(buf, 64), 64u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 64), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64));
    ASSERT_EQ(m_port.Read(buf, 64), 36u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 36), std::vector<uint8_t>(bytes.begin() + 64, bytes.end()));
    EXPECT_EQ(m_port.Read(buf, 64), 0u);
}

TEST_F(SerialPortTest, WriteSendsEveryByteAndAClosedPortWritesNothing)
{
    const std::vector<uint8_t> frame = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0xE4};
    EXPECT_EQ(m_port.Write(frame.data(), static_cast<uint32_t>(frame.size())), 0u);
    ASSERT_TRUE(m_port.Open(&m_owner, 1, 38400, 'o', 8, 1));
    EXPECT_EQ(m_port.Write(frame.data(), static_cast<uint32_t>(frame.size())), frame.size());
    EXPECT_EQ(m_pty.Received(frame.size()), frame);
}

TEST_F(SerialPortTest, CloseOfANeverOpenedPortReturnsAtOnceAndReopenWorks)
{
    m_port.Close();
    EXPECT_EQ(m_port.GetPortNumber(), 0);

    ASSERT_TRUE(m_port.Open(&m_owner, 1, 38400, 'o', 8, 1));
    m_port.Close();
    EXPECT_EQ(m_port.GetPortNumber(), 0);
    ASSERT_TRUE(m_port.Open(&m_owner, 1, 38400, 'o', 8, 1));
    EXPECT_EQ(m_port.GetPortNumber(), 1);

    // Still watched after the reopen. The handler here reads nothing, so the notice repeats
    // while the bytes wait: what counts is that one came and the bytes are there.
    m_pty.Send({0x01, 0x02});
    ASSERT_TRUE(testenv::WaitFor([&] { return !m_notices.empty(); }));
    EXPECT_EQ(m_notices.front(), 0);
    uint8_t bytes[8] = {};
    EXPECT_EQ(m_port.Read(bytes, sizeof bytes), 2u);
}

TEST_F(SerialPortTest, AHungUpLineLeavesTheWatchIdle)
{
    ASSERT_TRUE(m_port.Open(&m_owner, 1, 38400, 'o', 8, 1));
    EXPECT_TRUE(m_port.IsWatching());
    m_pty.Close();  // the rig goes away
    EXPECT_TRUE(testenv::WaitFor([&] { return !m_port.IsWatching(); }));
    QTest::qWait(100);
    // One hang-up notice and nothing after it.
    EXPECT_EQ(std::count(m_notices.begin(), m_notices.end(), 1), 1);
    m_port.Close();
    EXPECT_EQ(m_port.GetPortNumber(), 0);
}

}  // namespace
