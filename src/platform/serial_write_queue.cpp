// The serial line's write queue: records the caller queues without waiting, written whole and in
// order by the watch thread as the device takes them, dropped whole when full or out of time.
#include "platform/serial_device.h"

#include <cerrno>

#include <unistd.h>

namespace platform {

// A record is taken whole or refused whole. A closed, unwatched or failed line adds to
// failedRecords, and a full queue adds to droppedRecords.
bool SerialDevice::QueueWrite(std::vector<uint8_t> record, std::optional<std::chrono::milliseconds> giveUpAfter)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0 || !m_watching || m_writeStats.lineFailed) {
        ++m_writeStats.failedRecords;
        return false;
    }
    // Nothing to send counts as success. Queued, it would lead to a zero-length write and never be
    // counted out of queuedRecords.
    if (record.empty())
        return true;
    DropExpired();
    // Subtracting from the limit avoids an overflowing sum. With a limit of 100 and 90 queued, a
    // record of 10 fits and one of 11 is dropped.
    if (record.size() > kWriteQueueLimit - m_writeStats.queuedBytes) {
        ++m_writeStats.droppedRecords;
        return false;
    }
    const auto giveUpAt = giveUpAfter ? WriteNow() + *giveUpAfter : std::chrono::steady_clock::time_point::max();
    // The size has to be read before the record is moved into the queue below.
    m_writeStats.queuedBytes += record.size();
    ++m_writeStats.queuedRecords;
    m_writeQueue.push_back({std::move(record), giveUpAt});
    Wake();
    return true;
}

WriteQueueStats SerialDevice::WriteStats() const
{
    std::lock_guard lock(m_mutex);
    return m_writeStats;
}

bool SerialDevice::WaitUntilWritten(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    // The wait lets go of the mutex, so the watch thread can go on writing meanwhile.
    m_writesDone.wait_for(lock, limit,
                          [this] { return !WritePending() || m_writeStats.lineFailed || !m_watching; });
    return !WritePending();
}

void SerialDevice::SetWriteClock(WriteClock clock)
{
    std::lock_guard lock(m_mutex);
    m_writeClock = std::move(clock);
}

// Called with m_mutex held, so an installed clock must not call back into methods that lock it.
std::chrono::steady_clock::time_point SerialDevice::WriteNow() const
{
    return m_writeClock ? m_writeClock() : std::chrono::steady_clock::now();
}

void SerialDevice::DropExpired()
{
    if (m_writeQueue.empty() || m_writeQueue.front().giveUpAt == std::chrono::steady_clock::time_point::max())
        return;
    const auto now = WriteNow();
    // Only the front is examined: a record behind one still in time stays, even past its own
    // limit. Queued at 1000 ms with a limit of 50, a record goes at 1050 but not at 1049.
    while (!m_writeQueue.empty() && m_writeQueue.front().giveUpAt <= now) {
        m_writeStats.queuedBytes -= m_writeQueue.front().bytes.size();
        --m_writeStats.queuedRecords;
        ++m_writeStats.expiredRecords;
        m_writeQueue.pop_front();
    }
}

bool SerialDevice::WritePending() const
{
    return m_currentWritten < m_current.size() || !m_writeQueue.empty();
}

void SerialDevice::ClearWrites()
{
    m_writeQueue.clear();
    m_current.clear();
    m_currentWritten = 0;
    m_writeStats.queuedBytes = 0;
    m_writeStats.queuedRecords = 0;
    m_writesDone.notify_all();
}

void SerialDevice::Wake()
{
    if (m_wakeFd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(m_wakeFd, &one, sizeof one);
}

void SerialDevice::FailWrites()
{
    m_writeStats.lineFailed = true;
    // Counted before ClearWrites sets queuedRecords to zero; the record under way is included.
    m_writeStats.failedRecords += m_writeStats.queuedRecords;
    ClearWrites();
}

bool SerialDevice::WriteQueued()
{
    for (;;) {
        const uint8_t* data = nullptr;
        std::size_t left = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopRequested)
                return true;
            if (m_currentWritten == m_current.size()) {
                // Nothing under way: the next record still in time becomes the one under way.
                DropExpired();
                if (m_writeQueue.empty()) {
                    m_current.clear();
                    m_currentWritten = 0;
                    m_writesDone.notify_all();
                    return true;
                }
                // The record stays in queuedBytes and queuedRecords until written. Out of the
                // queue, it can no longer expire, so it is not cut off halfway.
                m_current = std::move(m_writeQueue.front().bytes);
                m_currentWritten = 0;
                m_writeQueue.pop_front();
            }
            // The pointer is used after the lock is released, so m_current must not be cleared by
            // another thread during the write.
            data = m_current.data() + m_currentWritten;
            left = m_current.size() - m_currentWritten;
        }
        const ssize_t wrote = ::write(m_fd, data, left);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            // The device is full for now; m_currentWritten makes the next call resume at the same
            // byte.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            return false;
        }
        if (wrote == 0)
            return true;
        std::lock_guard lock(m_mutex);
        const auto n = static_cast<std::size_t>(wrote);
        // If 6 bytes of 10 are taken, queuedBytes falls by 6 and the loop offers the remaining 4;
        // only then does the record count as written.
        m_currentWritten += n;
        m_writeStats.queuedBytes -= n;
        if (m_currentWritten == m_current.size()) {
            --m_writeStats.queuedRecords;
            ++m_writeStats.writtenRecords;
        }
    }
}

}  // namespace platform
