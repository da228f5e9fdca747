#include "platform/serial_device.h"
#include "platform/settings.h"

#include "test_environment.h"

#include "hand_clock.h"
#include "pty_pair.h"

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
class Pty : public testenv::PtyPair {
public:
    void Send(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(WriteAll(bytes, testenv::SleepingIdle(5000ms))) << "master write failed"; }

    // Reads until count bytes came or the bounded wait ran out.
    std::vector<uint8_t> Receive(std::size_t count, std::chrono::milliseconds wait = 10000ms)
    {
        return ReadUntil(count, testenv::SleepingIdle(wait));
    }
};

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
    bool WaitFor(std::size_t count, std::chrono::milliseconds wait = 10000ms)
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

// Opens the device on the pseudo-terminal's slave and, given a log, starts the watch; false,
// with the failure reported, when a step fails.
[[nodiscard]] bool OpenLine(Pty& pty, SerialDevice& dev, WatchLog* log = nullptr)
{
    if (!pty.ok()) {
        ADD_FAILURE() << "no pseudo-terminal";
        return false;
    }
    std::string error;
    if (!dev.Open(pty.SlavePath(), &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    if (log && !dev.StartWatch(log->Callback())) {
        ADD_FAILURE() << "the watch did not start";
        return false;
    }
    return true;
}

// Reads from the device until count bytes came or the bounded wait ran out.
std::vector<uint8_t> ReadAll(SerialDevice& dev, std::size_t count, std::chrono::milliseconds wait = 10000ms)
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
    SerialDevice dev;
    ASSERT_TRUE(OpenLine(pty, dev));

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

TEST(SerialWatch, OneNotificationInFlightUntilAcknowledged)
{
    Pty pty;
    SerialDevice dev;
    WatchLog log;
    ASSERT_TRUE(OpenLine(pty, dev, &log));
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
    SerialDevice dev;
    WatchLog log;
    ASSERT_TRUE(OpenLine(pty, dev, &log));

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
    SerialDevice dev;
    WatchLog log;
    ASSERT_TRUE(OpenLine(pty, dev, &log));
    dev.Close();
    EXPECT_FALSE(dev.IsWatching());
    EXPECT_TRUE(log.Events().empty());
}


TEST(SerialDevice, SpeedsWithoutATermiosConstantGoThroughTermios2)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialDevice dev;
    std::string error;
    EXPECT_FALSE(dev.OutputBaud().has_value());  // closed
    ASSERT_TRUE(dev.Open(pty.SlavePath(), &error)) << error;
    EXPECT_EQ(dev.OutputBaud(), 38400u);

    for (uint32_t baud : {14400u, 56000u, 9600u, 115200u, 14400u}) {
        SCOPED_TRACE(baud);
        ASSERT_TRUE(dev.SetLineSettings({baud, 'e', 7, 2}, &error)) << error;
        EXPECT_EQ(dev.OutputBaud(), baud);
    }
    EXPECT_FALSE(dev.SetLineSettings({0, 'n', 8, 1}, &error));
    EXPECT_NE(error.find("baud rate 0"), std::string::npos) << error;
    EXPECT_EQ(dev.OutputBaud(), 14400u);  // unchanged by the refusal

    // The line still carries bytes both ways after the speed changes.
    pty.Send({0x41, 0x0D});
    EXPECT_EQ(ReadAll(dev, 2), (std::vector<uint8_t>{0x41, 0x0D}));
}

TEST(SerialDevice, DiscardInputDropsWhatIsQueuedNow)
{
    Pty pty;
    SerialDevice dev;
    ASSERT_TRUE(OpenLine(pty, dev));
    pty.Send({1, 2, 3, 4});
    ASSERT_TRUE(WaitQueued(dev, 4));
    dev.DiscardInput();
    EXPECT_EQ(dev.BytesQueued(), 0u);
    pty.Send({5});
    EXPECT_EQ(ReadAll(dev, 1), std::vector<uint8_t>{5});
    SerialDevice closed;
    closed.DiscardInput();  // nothing to do
}

// A record of n bytes whose every byte names the record, so a cut or interleaved record shows.
std::vector<uint8_t> NumberedRecord(std::size_t index, std::size_t n)
{
    std::vector<uint8_t> record(n, static_cast<uint8_t>('A' + index % 26));
    record.front() = '<';
    record.back() = '>';
    return record;
}

// Splits the bytes back into records of n bytes and returns their indexes mod 26, checking that
// each is whole.
std::vector<int> RecordLetters(const std::vector<uint8_t>& bytes, std::size_t n)
{
    std::vector<int> letters;
    EXPECT_EQ(bytes.size() % n, 0u);
    for (std::size_t at = 0; at + n <= bytes.size(); at += n) {
        const uint8_t letter = bytes[at + 1];
        std::vector<uint8_t> expected(n, letter);
        expected.front() = '<';
        expected.back() = '>';
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<long>(at)))
            << "record at byte " << at << " is cut or mixed";
        letters.push_back(letter - 'A');
    }
    return letters;
}

TEST(SerialWriteQueue, WholeRecordsInOrderAndRefusedWithoutAWatch)
{
    Pty pty;
    SerialDevice dev;
    ASSERT_TRUE(OpenLine(pty, dev));

    // Nobody writes the queue until the watch runs.
    EXPECT_FALSE(dev.QueueWrite({1, 2, 3}));
    EXPECT_EQ(dev.WriteStats().failedRecords, 1u);

    WatchLog log;
    ASSERT_TRUE(dev.StartWatch(log.Callback()));
    const std::size_t n = 53;
    for (std::size_t i = 0; i < 30; ++i)
        ASSERT_TRUE(dev.QueueWrite(NumberedRecord(i, n)));
    const std::vector<uint8_t> got = pty.Receive(30 * n);
    const std::vector<int> letters = RecordLetters(got, n);
    ASSERT_EQ(letters.size(), 30u);
    for (std::size_t i = 0; i < letters.size(); ++i)
        EXPECT_EQ(letters[i], static_cast<int>(i % 26));

    const auto stats = dev.WriteStats();
    EXPECT_EQ(stats.writtenRecords, 30u);
    EXPECT_EQ(stats.queuedBytes, 0u);
    EXPECT_EQ(stats.droppedRecords, 0u);
    EXPECT_FALSE(stats.lineFailed);
    EXPECT_TRUE(dev.QueueWrite({}));  // an empty record is nothing to do

    // Writing goes on while a DataReady waits for its acknowledgement.
    pty.Send({0x55});
    ASSERT_TRUE(log.WaitFor(1));
    ASSERT_TRUE(dev.QueueWrite(NumberedRecord(0, n)));
    EXPECT_EQ(pty.Receive(n).size(), n);
    EXPECT_EQ(log.Events().size(), 1u);
}

TEST(SerialWriteQueue, SlowReaderNeverBlocksTheCallerAndDropsWholeRecords)
{
    Pty pty;
    SerialDevice dev;
    WatchLog log;
    ASSERT_TRUE(OpenLine(pty, dev, &log));

    // The rig reads nothing: the device fills, then the queue, then records are dropped.
    const std::size_t n = 100;
    const std::size_t total = 2000;
    // A QueueWrite that waited for the device would never return here: the rig is not reading.
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < total; ++i) {
        if (dev.QueueWrite(NumberedRecord(i, n)))
            ++accepted;
        EXPECT_LE(dev.WriteStats().queuedBytes, SerialDevice::kWriteQueueLimit);
    }
    auto stats = dev.WriteStats();
    EXPECT_GT(stats.droppedRecords, 0u);
    EXPECT_EQ(accepted + stats.droppedRecords, total);

    // The rig reads again: every accepted record arrives whole, in the order queued.
    std::vector<uint8_t> got = pty.Receive(accepted * n, 10000ms);
    EXPECT_TRUE(pty.Receive(1, 100ms).empty());
    const std::vector<int> letters = RecordLetters(got, n);
    ASSERT_EQ(letters.size(), accepted);
    stats = dev.WriteStats();
    EXPECT_EQ(stats.writtenRecords, accepted);
    EXPECT_EQ(stats.queuedBytes, 0u);
    EXPECT_EQ(stats.queuedRecords, 0u);
    // The first records went before any drop; each later one follows in queue order, so the
    // letters only ever step forward by one or skip past dropped records.
    for (std::size_t i = 0; i < 26 && i < letters.size(); ++i)
        EXPECT_EQ(letters[i], static_cast<int>(i % 26));
}

TEST(SerialWriteQueue, RecordsThatWaitPastTheirTimeAreDroppedWholeAndMakeRoom)
{
    Pty pty;
    SerialDevice dev;
    WatchLog log;
    testenv::HandClock clock;
    dev.SetWriteClock(clock.Clock());
    ASSERT_TRUE(OpenLine(pty, dev, &log));

    // The rig reads nothing: the device fills, then the queue, then records are dropped.
    const std::size_t n = 100;
    std::vector<std::size_t> accepted;
    std::size_t calls = 0;
    for (std::size_t i = 0; i < 3000; ++i, ++calls)
        if (dev.QueueWrite(NumberedRecord(i, n), 1000ms))
            accepted.push_back(i);
    ASSERT_GT(dev.WriteStats().droppedRecords, 0u);
    ASSERT_GT(dev.WriteStats().queuedRecords, 1u);

    // Their time runs out while they wait: a later record finds room, as the waiting ones left.
    clock.Advance(1001ms);
    const std::size_t late = 3000;
    ASSERT_TRUE(dev.QueueWrite(NumberedRecord(late, n), 1000ms));
    ++calls;
    const auto atLate = dev.WriteStats();
    EXPECT_GT(atLate.expiredRecords, 0u);

    // The rig reads again: what the device had taken (the record under way finished, not cut),
    // then the late record; nothing of the expired ones.
    std::vector<uint8_t> got;
    const auto end = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        const auto stats = dev.WriteStats();
        if (stats.queuedRecords == 0 && got.size() >= stats.writtenRecords * n)
            break;
        if (std::chrono::steady_clock::now() > end)
            break;
        const auto more = pty.ReadNow();
        got.insert(got.end(), more.begin(), more.end());
        if (more.empty())
            std::this_thread::sleep_for(2ms);
    }
    const auto stats = dev.WriteStats();
    ASSERT_EQ(stats.queuedRecords, 0u);
    EXPECT_TRUE(pty.Receive(1, 100ms).empty());

    EXPECT_EQ(stats.writtenRecords + stats.droppedRecords + stats.expiredRecords, calls);
    EXPECT_EQ(stats.failedRecords, 0u);
    EXPECT_EQ(stats.expiredRecords, atLate.expiredRecords);
    const std::vector<int> letters = RecordLetters(got, n);
    ASSERT_EQ(letters.size(), stats.writtenRecords);
    ASSERT_LE(letters.size() - 1, accepted.size());
    for (std::size_t k = 0; k + 1 < letters.size(); ++k)
        EXPECT_EQ(letters[k], static_cast<int>(accepted[k] % 26)) << k;
    EXPECT_EQ(letters.back(), static_cast<int>(late % 26));
}

TEST(SerialWriteQueue, AHangUpRefusesLaterRecordsAndIsReportedOnce)
{
    Pty pty;
    SerialDevice dev;
    WatchLog log;
    ASSERT_TRUE(OpenLine(pty, dev, &log));

    // Fill the device and the queue, then pull the plug.
    const std::size_t n = 1000;
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < 200; ++i)
        accepted += dev.QueueWrite(NumberedRecord(i, n)) ? 1 : 0;
    ASSERT_GT(dev.WriteStats().queuedRecords, 0u);
    pty.CloseMaster();
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_FALSE(log.WaitFor(2, 200ms));
    EXPECT_EQ(log.Events(), std::vector<WatchEvent>{WatchEvent::HangUp});

    auto stats = dev.WriteStats();
    EXPECT_TRUE(stats.lineFailed);
    EXPECT_EQ(stats.queuedBytes, 0u);
    EXPECT_EQ(stats.writtenRecords + stats.failedRecords, accepted);
    EXPECT_FALSE(dev.QueueWrite(NumberedRecord(0, n)));
    EXPECT_EQ(dev.WriteStats().failedRecords, stats.failedRecords + 1);

    // Closing and opening again starts with a fresh queue.
    dev.Close();
    Pty second;
    ASSERT_TRUE(OpenLine(second, dev));
    EXPECT_EQ(dev.WriteStats().failedRecords, 0u);
    EXPECT_FALSE(dev.WriteStats().lineFailed);
}

}  // namespace
