#include "wits/wits_serial_port.h"

#include "platform/serial_device.h"
#include "platform/settings.h"

#include "test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "pty_pair.h"
#include "qt_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using wits::WitsSerialPort;
using OpenResult = WitsSerialPort::OpenResult;
using WriteStatus = WitsSerialPort::WriteStatus;

// A pseudo-terminal: the slave plays COM1, the master plays the WITS receiver on the rig.
class Pty : public testenv::PtyPair {
public:
    // Writes everything, letting the UI thread run while the line is full.
    void Send(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(WriteAll(bytes, testenv::EventLoopIdle(10000))); }

    // Reads until count bytes came or the bounded wait ran out; the UI thread keeps running.
    std::vector<uint8_t> Receive(std::size_t count, int waitMs = 10000) { return ReadUntil(count, testenv::EventLoopIdle(waitMs)); }
};

std::vector<uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Collects what the port reports as received.
class Received {
public:
    explicit Received(WitsSerialPort& port)
    {
        QObject::connect(&port, &WitsSerialPort::BytesReceived, &m_context,
                         [this](const QByteArray& bytes) { m_bytes.append(bytes); ++m_signals; });
    }
    bool WaitFor(qsizetype count, int waitMs = 10000)
    {
        return QTest::qWaitFor([&] { return m_bytes.size() >= count; }, waitMs);
    }
    QByteArray m_bytes;
    int m_signals = 0;

private:
    QObject m_context;
};

class WitsSerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pty.ok());
        platform::Settings().SetValue("SerialPorts/COM1", m_pty.SlavePath());
    }
    void TearDown() override { platform::Settings().Remove("SerialPorts/COM1"); }

    Pty m_pty;
};

// The survey record of items 15 (88.0) and 16 (2.35) at 2024-03-05 07:08:09.
constexpr std::string_view kSurveyRecord =
    "&&\r\n0705240305\r\n0706070809\r\n070888.00\r\n07132.35\r\n!!\r\n";

TEST_F(WitsSerialPortTest, OpensWritesExactBytesAndCloses)
{
    ASSERT_EQ(kSurveyRecord.size(), 53u);
    WitsSerialPort port;
    EXPECT_EQ(port.GetState(), WitsSerialPort::State::Closed);
    std::string error;
    ASSERT_EQ(port.Open(1, "9600,n,8,1", &error), OpenResult::Opened) << error;
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.PortNumber(), 1);
    EXPECT_EQ(port.StateText(), QStringLiteral("COM1 9600,n,8,1 打开"));
    // A second opening says "串口已打开" and leaves the port as it was.
    EXPECT_EQ(port.Open(1, "9600,n,8,1", &error), OpenResult::AlreadyOpen);

    // ASCII mode: the text's code-page-936 bytes, CR LF kept.
    EXPECT_EQ(port.WriteText(QString::fromLatin1(kSurveyRecord.data(), 53)), WriteStatus::Queued);
    EXPECT_EQ(m_pty.Receive(53), Bytes(kSurveyRecord));
    EXPECT_EQ(port.WriteText(std::u16string_view(u"井斜:2.35\r\n")), WriteStatus::Queued);
    EXPECT_EQ(m_pty.Receive(11), Bytes("\xBE\xAE\xD0\xB1:2.35\r\n"));
    // Hexadecimal mode: the bytes as given.
    EXPECT_EQ(port.WriteBytes({0x26, 0x26, 0x0D, 0x0A, 0x00, 0xFF}), WriteStatus::Queued);
    EXPECT_EQ(m_pty.Receive(6), (std::vector<uint8_t>{0x26, 0x26, 0x0D, 0x0A, 0x00, 0xFF}));
    EXPECT_TRUE(m_pty.Receive(1, 100).empty());

    auto counters = port.GetCounters();
    EXPECT_EQ(counters.written, 3u);
    EXPECT_EQ(counters.queued, 3u);
    EXPECT_EQ(counters.queuedBytes, 0u);

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.PortNumber(), 0);
    EXPECT_EQ(port.StateText(), QStringLiteral("串口关闭"));
    port.Close();  // twice is harmless

    // Never a write to a closed port: a status the dialog shows or counts.
    EXPECT_EQ(port.WriteText(QStringLiteral("&&\r\n!!\r\n")), WriteStatus::NotOpen);
    EXPECT_EQ(port.WriteBytes({0x41}), WriteStatus::NotOpen);
    EXPECT_EQ(port.GetCounters().notOpen, 2u);
    EXPECT_EQ(WitsSerialPort::StatusText(WriteStatus::NotOpen), QStringLiteral("串口未打开"));
    EXPECT_TRUE(m_pty.Receive(1, 100).empty());

    // Opens again after closing, with other settings.
    ASSERT_EQ(port.Open(1, "19200,e,8,1", &error), OpenResult::Opened) << error;
    EXPECT_EQ(port.SettingsText(), "19200,e,8,1");
}

TEST_F(WitsSerialPortTest, OpeningFailsWithoutLeavingAnythingOpen)
{
    // Another holder has the line: "打开失败".
    platform::SerialDevice holder;
    std::string error;
    ASSERT_TRUE(holder.Open(m_pty.SlavePath(), &error)) << error;
    {
        WitsSerialPort port;
        EXPECT_EQ(port.Open(1, "9600,n,8,1", &error), OpenResult::Failed);
        EXPECT_NE(error.find("busy"), std::string::npos) << error;
        EXPECT_NE(error.find("COM1"), std::string::npos) << error;
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.WriteBytes({1}), WriteStatus::NotOpen);
    }
    holder.Close();

    const auto dir = testenv::FreshDir("wits_serial");
    platform::Settings().SetValue("SerialPorts/COM2", (dir / "ttyUSB9").string());
    struct Case {
        int port;
        const char* settings;
        const char* reason;
    };
    const Case cases[] = {
        {1, "9600,n,8,1.5", "1.5 stop bits"},  // refused before the line is touched
        {1, "9600,n,8", "are not"},
        {1, "", "are not"},
        {2, "9600,n,8,1", "ttyUSB9"},           // nothing at the device path
        {0, "9600,n,8,1", "no serial port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        WitsSerialPort port;
        EXPECT_EQ(port.Open(c.port, c.settings, &error), OpenResult::Failed);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(port.IsOpen());
    }
    platform::Settings().Remove("SerialPorts/COM2");

    // The refused openings held nothing: the line opens, at the speeds termios has no constant for too.
    for (const char* settings : {"14400,n,8,1", "56000,o,7,2", "9600,n,5,1.5"}) {
        SCOPED_TRACE(settings);
        WitsSerialPort port;
        ASSERT_EQ(port.Open(1, settings, &error), OpenResult::Opened) << error;
    }
}

TEST_F(WitsSerialPortTest, ReceivedBytesArriveOnTheUiThreadWhileRecordsGoOut)
{
    WitsSerialPort port;
    Received received(port);
    std::string error;
    ASSERT_EQ(port.Open(1, "9600,n,8,1", &error), OpenResult::Opened) << error;

    m_pty.Send({0x41, 0x0D});
    ASSERT_TRUE(received.WaitFor(2));
    EXPECT_EQ(received.m_bytes, QByteArray("A\r"));

    // A 200 KiB burst between two records: every byte arrives, in order, and each record reaches
    // the peer byte for byte.
    std::vector<uint8_t> burst(200 * 1024);
    for (std::size_t i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<uint8_t>(i * 31 + i / 256);
    received.m_bytes.clear();
    ASSERT_EQ(port.WriteText(QString::fromLatin1(kSurveyRecord.data(), 53)), WriteStatus::Queued);
    m_pty.Send(burst);
    ASSERT_EQ(port.WriteText(QString::fromLatin1(kSurveyRecord.data(), 53)), WriteStatus::Queued);
    ASSERT_TRUE(received.WaitFor(static_cast<qsizetype>(burst.size())));
    EXPECT_EQ(received.m_bytes, QByteArray(reinterpret_cast<const char*>(burst.data()),
                                           static_cast<qsizetype>(burst.size())));
    std::string twice(kSurveyRecord);
    twice += kSurveyRecord;
    EXPECT_EQ(m_pty.Receive(106), Bytes(twice));
    EXPECT_EQ(port.GetCounters().bytesReceived, 2 + burst.size());

    // Closed: nothing more is reported, even with bytes waiting.
    port.Close();
    received.m_bytes.clear();
    m_pty.Send({0x42});
    QTest::qWait(100);
    EXPECT_TRUE(received.m_bytes.isEmpty());
}

TEST_F(WitsSerialPortTest, InputQueuedBeforeOpeningIsDiscarded)
{
    // Keep a slave open so the bytes written now stay queued on the line.
    const int keep = ::open(m_pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(keep, 0);
    m_pty.Send(Bytes("stale"));
    QTest::qWait(50);

    WitsSerialPort port;
    Received received(port);
    std::string error;
    ASSERT_EQ(port.Open(1, "9600,n,8,1", &error), OpenResult::Opened) << error;
    m_pty.Send(Bytes("new"));
    ASSERT_TRUE(received.WaitFor(3));
    QTest::qWait(50);
    EXPECT_EQ(received.m_bytes, QByteArray("new"));
    port.Close();
    ::close(keep);
}

TEST_F(WitsSerialPortTest, SlowPeerNeverBlocksAndGetsWholeRecordsInOrder)
{
    WitsSerialPort port;
    std::string error;
    ASSERT_EQ(port.Open(1, "9600,n,8,1", &error), OpenResult::Opened) << error;

    // 2,000 records to a peer that reads nothing: each write comes back at once, queued or
    // refused as not fitting; none waits for the peer.
    // Records of 120 bytes, each naming its number, so cuts and reordering show.
    auto record = [](int n) {
        std::string text = "&&\r\n0713" + std::to_string(n) + "\r\n";
        text.resize(114, '0');
        return text + "\r\n!!\r\n";
    };
    std::size_t maxQueued = 0;
    int accepted = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string text = record(i);
        const WriteStatus status = port.WriteText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
        ASSERT_TRUE(status == WriteStatus::Queued || status == WriteStatus::QueueFull);
        accepted += status == WriteStatus::Queued ? 1 : 0;
        maxQueued = std::max(maxQueued, port.GetCounters().queuedBytes);
        QCoreApplication::processEvents();
    }
    EXPECT_LE(maxQueued, platform::SerialDevice::kWriteQueueLimit);
    auto counters = port.GetCounters();
    EXPECT_GT(counters.queueFull, 0u);
    EXPECT_EQ(static_cast<uint64_t>(accepted) + counters.queueFull, 2000u);
    EXPECT_EQ(WitsSerialPort::StatusText(WriteStatus::QueueFull).isEmpty(), false);

    // The peer reads again: the accepted records, whole and in the order sent.
    const std::vector<uint8_t> got = m_pty.Receive(static_cast<std::size_t>(accepted) * 120, 10000);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(accepted) * 120);
    int previous = -1;
    for (std::size_t at = 0; at < got.size(); at += 120) {
        const std::string piece(got.begin() + static_cast<long>(at), got.begin() + static_cast<long>(at + 120));
        const std::size_t end = piece.find("\r\n", 8);
        const int n = std::stoi(piece.substr(8, end - 8));
        ASSERT_EQ(piece, record(n)) << "record at byte " << at;
        ASSERT_GT(n, previous);
        previous = n;
    }
    counters = port.GetCounters();
    EXPECT_EQ(counters.written, static_cast<uint64_t>(accepted));
    EXPECT_EQ(counters.queuedBytes, 0u);
}

TEST_F(WitsSerialPortTest, UnpluggedLineIsReportedOnceAndRefusesLaterWrites)
{
    WitsSerialPort port;
    QSignalSpy failed(&port, &WitsSerialPort::LineFailed);
    std::string error;
    ASSERT_EQ(port.Open(1, "9600,n,8,1", &error), OpenResult::Opened) << error;

    m_pty.CloseMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() >= 1; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(port.GetState(), WitsSerialPort::State::Failed);
    EXPECT_TRUE(port.IsOpen());  // until "关闭串口"
    EXPECT_TRUE(port.StateText().contains(QStringLiteral("断开")));
    EXPECT_EQ(port.WriteText(QStringLiteral("&&\r\n!!\r\n")), WriteStatus::LineFailed);
    EXPECT_EQ(port.GetCounters().lineFailed, 1u);
    EXPECT_EQ(port.Open(1, "9600,n,8,1", &error), OpenResult::AlreadyOpen);

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    Pty again;
    ASSERT_TRUE(again.ok());
    platform::Settings().SetValue("SerialPorts/COM1", again.SlavePath());
    ASSERT_EQ(port.Open(1, "9600,n,8,1", &error), OpenResult::Opened) << error;
    EXPECT_EQ(port.WriteBytes({0x21}), WriteStatus::Queued);
    EXPECT_EQ(again.Receive(1), std::vector<uint8_t>{0x21});
}

}  // namespace
