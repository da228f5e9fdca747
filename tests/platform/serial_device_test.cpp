#include "platform/serial_device.h"
#include "platform/settings.h"

#include "test_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using platform::SerialDevice;
using platform::SerialError;
using platform::WatchEvent;

// A pseudo-terminal: the slave path plays the serial device, the master plays the rig.
class Pty {
public:
    Pty()
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
            return;
        ::close(slave);
        m_slavePath = name;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { CloseMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return m_master >= 0; }
    const std::string& SlavePath() const { return m_slavePath; }

    void Send(const std::vector<uint8_t>& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else
                ASSERT_TRUE(n < 0 && errno == EAGAIN) << "master write failed";
        }
    }

    // Reads until count bytes came or the bounded wait ran out.
    std::vector<uint8_t> Receive(std::size_t count, std::chrono::milliseconds wait = 5000ms)
    {
        std::vector<uint8_t> got;
        const auto end = std::chrono::steady_clock::now() + wait;
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            uint8_t buf[512];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    void CloseMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    std::string m_slavePath;
};

// Reads from the device until count bytes came or the bounded wait ran out.
std::vector<uint8_t> ReadAll(SerialDevice& dev, std::size_t count, std::chrono::milliseconds wait = 5000ms)
{
    std::vector<uint8_t> got;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
        uint8_t buf[300];
        const std::size_t n = dev.Read(buf, sizeof buf);
        got.insert(got.end(), buf, buf + n);
        if (n == 0)
            std::this_thread::sleep_for(2ms);
    }
    return got;
}

// Waits (bounded) until the device has queued at least count bytes.
bool WaitQueued(SerialDevice& dev, std::size_t count)
{
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (dev.BytesQueued() < count) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(SerialTermios, RawEightOddOneWithoutFlowControl)
{
    termios t{};
    std::memset(&t, 0xFF, sizeof t);  // nothing of the previous contents may survive
    platform::BuildRawTermios(t);

    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B38400));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    struct Flag {
        const char* name;
        tcflag_t field;
        tcflag_t bit;
        bool set;
    };
    const Flag flags[] = {
        {"PARENB", t.c_cflag, PARENB, true},  {"PARODD", t.c_cflag, PARODD, true},
        {"CLOCAL", t.c_cflag, CLOCAL, true},  {"CREAD", t.c_cflag, CREAD, true},
        {"CSTOPB", t.c_cflag, CSTOPB, false}, {"CRTSCTS", t.c_cflag, CRTSCTS, false},
        {"IXON", t.c_iflag, IXON, false},     {"IXOFF", t.c_iflag, IXOFF, false},
        {"IXANY", t.c_iflag, IXANY, false},   {"ICRNL", t.c_iflag, ICRNL, false},
        {"INLCR", t.c_iflag, INLCR, false},   {"IGNCR", t.c_iflag, IGNCR, false},
        {"ISTRIP", t.c_iflag, ISTRIP, false}, {"INPCK", t.c_iflag, INPCK, false},
        {"PARMRK", t.c_iflag, PARMRK, false}, {"OPOST", t.c_oflag, OPOST, false},
        {"ICANON", t.c_lflag, ICANON, false}, {"ECHO", t.c_lflag, ECHO, false},
        {"ISIG", t.c_lflag, ISIG, false},     {"IEXTEN", t.c_lflag, IEXTEN, false},
    };
    for (const Flag& f : flags)
        EXPECT_EQ((f.field & f.bit) != 0, f.set) << f.name;
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(SerialDevice, AllByteValuesPassBothWaysUnchanged)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialDevice dev;
    std::string error;
    ASSERT_TRUE(dev.Open(pty.SlavePath(), &error)) << error;
    EXPECT_TRUE(dev.IsOpen());
    EXPECT_EQ(dev.Path(), pty.SlavePath());

    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);

    // Rig to us: no CR/LF translation, XON/XOFF (0x11/0x13), ^C, ^D and 0xFF all arrive as sent.
    pty.Send(all);
    EXPECT_EQ(ReadAll(dev, 256), all);
    // Nothing echoed back to the rig.
    EXPECT_TRUE(pty.Receive(1, 100ms).empty());

    // Us to rig: no output processing.
    ASSERT_TRUE(dev.Write(all.data(), all.size(), 2000ms, &error)) << error;
    EXPECT_EQ(pty.Receive(256), all);
    EXPECT_TRUE(pty.Receive(1, 100ms).empty());
    EXPECT_EQ(dev.BytesQueued(), 0u);
}

TEST(SerialDevice, ReadTakesOnlyWhatIsQueued)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialDevice dev;
    std::string error;
    ASSERT_TRUE(dev.Open(pty.SlavePath(), &error)) << error;

    uint8_t buf[128];
    EXPECT_EQ(dev.Read(buf, sizeof buf), 0u);  // nothing queued: returns at once

    std::vector<uint8_t> hundred(100);
    for (std::size_t i = 0; i < hundred.size(); ++i)
        hundred[i] = static_cast<uint8_t>(i * 7);
    pty.Send(hundred);
    ASSERT_TRUE(WaitQueued(dev, 100));
    EXPECT_EQ(dev.Read(buf, 64), 64u);
    EXPECT_EQ(dev.BytesQueued(), 36u);
    EXPECT_EQ(dev.Read(buf + 64, 64), 36u);
    EXPECT_TRUE(std::equal(hundred.begin(), hundred.end(), buf));
}

TEST(SerialDevice, WriteEndsAtItsDeadlineWhenTheLineIsFull)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialDevice dev;
    std::string error;
    ASSERT_TRUE(dev.Open(pty.SlavePath(), &error)) << error;

    // The rig reads nothing, so the line fills up long before 4 MB are written.
    const std::vector<uint8_t> big(4 << 20, 0x55);
    EXPECT_FALSE(dev.Write(big.data(), big.size(), 100ms, &error));
    EXPECT_NE(error.find("timed out"), std::string::npos) << error;

    SerialDevice closed;
    EXPECT_FALSE(closed.Write(big.data(), 1, 100ms, &error));
    EXPECT_NE(error.find("not open"), std::string::npos) << error;
}

TEST(SerialDevice, SecondOpenOfTheSameLineIsBusyEvenForRoot)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialDevice first;
    std::string error;
    ASSERT_TRUE(first.Open(pty.SlavePath(), &error)) << error;

    SerialDevice second;
    EXPECT_FALSE(second.Open(pty.SlavePath(), &error));
    EXPECT_EQ(second.LastError(), SerialError::Busy);
    EXPECT_NE(error.find("busy"), std::string::npos) << error;
    EXPECT_FALSE(second.IsOpen());

    // The first is untouched by the refused open and still carries bytes.
    pty.Send({0x13, 0x11});
    EXPECT_EQ(ReadAll(first, 2), (std::vector<uint8_t>{0x13, 0x11}));

    // Refused while open; after Close (twice: idempotent) the line opens again.
    EXPECT_FALSE(first.Open(pty.SlavePath(), &error));
    first.Close();
    first.Close();
    EXPECT_FALSE(first.IsOpen());
    EXPECT_TRUE(second.Open(pty.SlavePath(), &error)) << error;
}

TEST(SerialDevice, OpenErrorsNameTheirKind)
{
    const auto dir = testenv::FreshDir("serial");
    const auto plainFile = dir / "not_a_tty";
    std::ofstream(plainFile) << "x";

    struct Case {
        std::string path;
        SerialError kind;
    };
    const Case cases[] = {
        {"", SerialError::NoSuchDevice},
        {(dir / "ttyS99").string(), SerialError::NoSuchDevice},
        {plainFile.string(), SerialError::NotATerminal},
        {"/dev/null", SerialError::NotATerminal},
        {dir.string(), SerialError::Other},  // a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SerialDevice dev;
        std::string error;
        EXPECT_FALSE(dev.Open(c.path, &error));
        EXPECT_EQ(dev.LastError(), c.kind);
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(dev.IsOpen());
        if (!c.path.empty()) {
            EXPECT_NE(error.find(c.path), std::string::npos) << error;
        }
    }
}

TEST(SerialDevice, PortNumberMapsThroughTheSetting)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    platform::Settings().Remove("SerialPorts/COM3");
    EXPECT_EQ(platform::SerialDevicePath(3), "/dev/ttyS2");

    platform::Settings().SetValue("SerialPorts/COM3", pty.SlavePath());
    EXPECT_EQ(platform::SerialDevicePath(3), pty.SlavePath());
    SerialDevice dev;
    std::string error;
    EXPECT_TRUE(dev.Open(platform::SerialDevicePath(3), &error)) << error;
    platform::Settings().Remove("SerialPorts/COM3");
}

// Records watch notifications for a test thread to wait on.
class WatchLog {
public:
    std::function<void(WatchEvent)> Callback()
    {
        return [this](WatchEvent e) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(e);
            m_cv.notify_all();
        };
    }
    bool WaitFor(std::size_t count, std::chrono::milliseconds wait = 5000ms)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, wait, [&] { return m_events.size() >= count; });
    }
    std::vector<WatchEvent> Events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<WatchEvent> m_events;
};

TEST(SerialWatch, OneNotificationInFlightUntilAcknowledged)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialDevice dev;
    std::string error;
    ASSERT_TRUE(dev.Open(pty.SlavePath(), &error)) << error;
    WatchLog log;
    ASSERT_TRUE(dev.StartWatch(log.Callback()));
    EXPECT_FALSE(dev.StartWatch(log.Callback()));  // one watch at a time
    EXPECT_TRUE(dev.IsWatching());

    const std::vector<uint8_t> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    pty.Send(ten);
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_EQ(log.Events(), std::vector<WatchEvent>{WatchEvent::DataReady});
    EXPECT_EQ(ReadAll(dev, 10), ten);

    // More data before the handler has finished: no second notice until Acknowledge.
    pty.Send({11, 12, 13});
    ASSERT_TRUE(WaitQueued(dev, 3));
    EXPECT_FALSE(log.WaitFor(2, 200ms));
    dev.Acknowledge();
    ASSERT_TRUE(log.WaitFor(2));  // still queued: reported again at once
    EXPECT_EQ(ReadAll(dev, 3), (std::vector<uint8_t>{11, 12, 13}));

    // Everything read and acknowledged: the watch sleeps.
    dev.Acknowledge();
    EXPECT_FALSE(log.WaitFor(3, 200ms));
    pty.Send({14});
    ASSERT_TRUE(log.WaitFor(3));

    dev.StopWatch();  // wakes the thread waiting for the acknowledgement
    EXPECT_FALSE(dev.IsWatching());
    pty.Send({15});
    EXPECT_FALSE(log.WaitFor(4, 200ms));
    EXPECT_EQ(log.Events().size(), 3u);
}

TEST(SerialWatch, ClosingTheMasterGivesOneHangUpAndEndsTheWatch)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialDevice dev;
    std::string error;
    ASSERT_TRUE(dev.Open(pty.SlavePath(), &error)) << error;
    WatchLog log;
    ASSERT_TRUE(dev.StartWatch(log.Callback()));

    pty.CloseMaster();
    ASSERT_TRUE(log.WaitFor(1));
    // No further notices and the thread has stopped looking at the line (no busy loop).
    EXPECT_FALSE(log.WaitFor(2, 200ms));
    EXPECT_EQ(log.Events(), std::vector<WatchEvent>{WatchEvent::HangUp});
    EXPECT_FALSE(dev.IsWatching());
    dev.Close();
}

TEST(SerialWatch, StopIsSafeWhenNeverStartedAndCloseStopsTheWatch)
{
    SerialDevice idle;
    idle.StopWatch();
    idle.Close();
    EXPECT_FALSE(idle.StartWatch([](WatchEvent) {}));  // not open

    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialDevice dev;
    std::string error;
    ASSERT_TRUE(dev.Open(pty.SlavePath(), &error)) << error;
    WatchLog log;
    ASSERT_TRUE(dev.StartWatch(log.Callback()));
    dev.Close();
    EXPECT_FALSE(dev.IsWatching());
    EXPECT_TRUE(log.Events().empty());
}

}  // namespace
