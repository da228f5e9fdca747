// The serial line's watch thread: reports arriving data one notification at a time, empties the
// write queue as the device takes bytes, and reports a hang-up once.
#include "platform/serial_device.h"

#include <cerrno>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

bool SerialDevice::StartWatch(std::function<void(WatchEvent)> notify)
{
    if (m_fd < 0 || m_thread.joinable() || !notify)
        return false;
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_wakeFd = wakeFd;
        m_awaitingAck = false;
        m_stopRequested = false;
        m_watching = true;
    }
    m_notify = std::move(notify);
    m_thread = std::thread([this] { WatchLoop(); });
    return true;
}

void SerialDevice::Acknowledge()
{
    std::lock_guard lock(m_mutex);
    m_awaitingAck = false;
    Wake();
}

void SerialDevice::StopWatch()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        Wake();
    }
    m_thread.join();
    std::lock_guard lock(m_mutex);
    ::close(m_wakeFd);
    m_wakeFd = -1;
    m_notify = nullptr;
}

bool SerialDevice::IsWatching() const
{
    std::lock_guard lock(m_mutex);
    return m_watching;
}

bool SerialDevice::SendDataReady()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopRequested)
            return false;
        m_awaitingAck = true;
    }
    m_notify(WatchEvent::DataReady);
    return true;
}

void SerialDevice::WatchLoop()
{
    // Set once the line hung up or a write failed; reported (after the input still queued) as
    // soon as no DataReady is waiting for its acknowledgement.
    bool lineDown = false;
    for (;;) {
        bool awaitingAck = false;
        bool wantWrite = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopRequested)
                break;
            awaitingAck = m_awaitingAck;
            wantWrite = WritePending() && !m_writeStats.lineFailed;
        }
        if (lineDown && !awaitingAck) {
            if (BytesQueued() > 0) {
                if (!SendDataReady())
                    break;
                continue;
            }
            m_notify(WatchEvent::HangUp);
            break;
        }

        // While a DataReady waits for its acknowledgement the line is watched for room to write
        // only; with nothing to write either it is left alone, so a hung-up line cannot spin us.
        short events = 0;
        if (!awaitingAck && !lineDown)
            events |= POLLIN;
        if (wantWrite && !lineDown)
            events |= POLLOUT;
        pollfd fds[2] = {{events != 0 ? m_fd : -1, events, 0}, {m_wakeFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            m_notify(WatchEvent::HangUp);
            break;
        }
        if (fds[1].revents != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
        }
        const short ev = fds[0].revents;
        if (ev == 0)
            continue;

        if ((ev & POLLOUT) != 0 && !WriteQueued()) {
            lineDown = true;
            std::lock_guard lock(m_mutex);
            FailWrites();
        }
        // Bytes that arrived just before a hang-up are still handed over first.
        if (!awaitingAck && (ev & POLLIN) != 0 && BytesQueued() > 0) {
            if (!SendDataReady())
                break;
            continue;
        }
        if ((ev & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            lineDown = true;
            std::lock_guard lock(m_mutex);
            FailWrites();
            continue;
        }
        if (!awaitingAck && (ev & POLLIN) != 0) {
            // Readable with nothing queued (someone read it in between): wait a little on the
            // wake signal alone so such a line cannot spin this thread.
            pollfd wake{m_wakeFd, POLLIN, 0};
            ::poll(&wake, 1, 10);
        }
    }
    std::lock_guard lock(m_mutex);
    m_watching = false;
    if (!m_stopRequested)
        FailWrites();
    m_writesDone.notify_all();
}

}  // namespace platform
