/*
 * Checks how events on a serial line become messages handled on the Qt UI thread, with a
 * pseudo-terminal as the line. The fixture opens the device on the slave and maps a handler that
 * records each notice and reads from the device; a test then starts the notifier and writes to, or
 * closes, the master. Notices are handled only while the test runs the event loop, so a plain
 * sleep leaves them queued. The handler and the test body share the fixture's fields without a
 * lock, as both run on the UI thread.
 */
#include "platform/serial_notifier.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using platform::Message;
using platform::MessageTarget;
using platform::SerialDevice;
using platform::SerialNotifier;

constexpr platform::MessageId<void> kSerialRx{0x0400 + 522};

// The slave of a pseudo-terminal is the serial line; the test writes as the rig on the master.
class SerialNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Needed only to obtain the name: the device opens the line itself by path.
        int slave = -1;
        char name[256] = {};
        ASSERT_EQ(::openpty(&m_master, &slave, name, nullptr, nullptr), 0);
        ::close(slave);
        std::string error;
        ASSERT_TRUE(m_device.Open(name, &error)) << error;
        m_target.MapMessage(kSerialRx, [this](const Message& m) {
            m_notices.push_back(m);
            // Once false it stays false, so one notice on a wrong thread is enough to fail the
            // check.
            m_onUiThread = m_onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            uint8_t buf[64];
            const std::size_t n = m_device.Read(buf, m_readPerNotice);
            m_received.insert(m_received.end(), buf, buf + n);
            return intptr_t{0};
        });
    }
    void TearDown() override
    {
        // The master goes last, so closing it cannot raise a hang-up on a line still being
        // watched.
        m_notifier.Stop();
        m_device.Close();
        CloseMaster();
    }

    void Send(std::vector<uint8_t> bytes)
    {
        ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void CloseMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        // Makes a second call harmless: the hang-up test closes the master itself and TearDown
        // calls this again.
        m_master = -1;
    }
    // Lets the UI thread handle events for a while, without waiting for anything.
    static void Spin(std::chrono::milliseconds span) { QTest::qWait(static_cast<int>(span.count())); }

    int m_master = -1;
    SerialDevice m_device;
    MessageTarget m_target;
    // Declared after the device and the target, so it is destroyed before them.
    SerialNotifier m_notifier;
    std::vector<Message> m_notices;
    std::vector<uint8_t> m_received;
    // Must not exceed 64, the size of the handler's buffer.
    std::size_t m_readPerNotice = 64;
    bool m_onUiThread = true;
};

TEST_F(SerialNotifierTest, DataArrivesOnTheUiThreadAndLeftoversComeNextAtOnce)
{
    m_readPerNotice = 4;  // the handler leaves bytes queued
    ASSERT_TRUE(m_notifier.Start(m_device, m_target, kSerialRx, 7));
    EXPECT_FALSE(m_notifier.Start(m_device, m_target, kSerialRx, 7));

    Send({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // 4 + 4 + 2: three notices, acknowledged by the notifier after each handler returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_received.size() == 10; }, 10000));
    EXPECT_EQ(m_received, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Gives a surplus fourth notice time to show up.
    Spin(100ms);
    EXPECT_EQ(m_notices.size(), 3u);
    EXPECT_TRUE(m_onUiThread);
    for (const Message& m : m_notices) {
        EXPECT_EQ(m.wParam, 7u);
        EXPECT_EQ(m.lParam, SerialNotifier::kDataArrived);
    }

    // Quiet line, then new bytes bring a new notice.
    Send({11});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_received.size() == 11; }, 10000));
    EXPECT_EQ(m_notices.size(), 4u);
}

TEST_F(SerialNotifierTest, NothingArrivesAfterStopAndClose)
{
    ASSERT_TRUE(m_notifier.Start(m_device, m_target, kSerialRx));
    Send({0x55});
    // Let the watch thread post without the UI thread handling it: the notice sits queued.
    std::this_thread::sleep_for(200ms);
    m_notifier.Stop();
    m_device.Close();
    EXPECT_FALSE(m_notifier.IsRunning());
    Spin(200ms);
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(SerialNotifierTest, ClosedDeviceDropsQueuedNoticesEvenWithoutStop)
{
    ASSERT_TRUE(m_notifier.Start(m_device, m_target, kSerialRx));
    Send({0x55});
    // A sleep, not Spin: the event loop must not run before the device is closed.
    std::this_thread::sleep_for(200ms);
    m_device.Close();  // stops the watch; the notifier drops what is queued
    Spin(200ms);
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(SerialNotifierTest, HangUpIsReportedOnce)
{
    ASSERT_TRUE(m_notifier.Start(m_device, m_target, kSerialRx));
    CloseMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_notices.empty(); }, 10000));
    Spin(200ms);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].lParam, SerialNotifier::kHangUp);
    EXPECT_FALSE(m_device.IsWatching());
}

TEST_F(SerialNotifierTest, HandlerMayStopTheNotifier)
{
    m_target.MapMessage(kSerialRx, [this](const Message& m) {
        m_notices.push_back(m);
        m_notifier.Stop();
        m_device.Close();
        return intptr_t{0};
    });
    ASSERT_TRUE(m_notifier.Start(m_device, m_target, kSerialRx));
    Send({1, 2});
    // The handler reads nothing, so both bytes are still unread when it returns, yet no second
    // notice may follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_notices.empty(); }, 10000));
    Spin(100ms);
    EXPECT_EQ(m_notices.size(), 1u);
    EXPECT_FALSE(m_device.IsOpen());
}

}  // namespace
