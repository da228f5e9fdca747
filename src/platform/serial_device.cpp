#include "platform/serial_device.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

std::string ErrnoText(int err)
{
    return std::strerror(err);
}

SerialError KindOfOpenErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return SerialError::NoSuchDevice;
    case EBUSY:
        return SerialError::Busy;
    case EACCES:
    case EPERM:
        return SerialError::PermissionDenied;
    default:
        return SerialError::Other;
    }
}

}  // namespace

void BuildRawTermios(termios& t)
{
    std::memset(&t, 0, sizeof t);
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR | ISTRIP);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | CRTSCTS | PARENB | PARODD);
    t.c_cflag |= CS8 | PARENB | PARODD | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
}

SerialDevice::SerialDevice() = default;

SerialDevice::~SerialDevice()
{
    Close();
}

bool SerialDevice::Fail(SerialError kind, const std::string& text, std::string* error)
{
    m_lastError = kind;
    if (error)
        *error = text;
    return false;
}

namespace {

bool SpeedOf(uint32_t baud, speed_t* speed)
{
    switch (baud) {
    case 1200: *speed = B1200; return true;
    case 2400: *speed = B2400; return true;
    case 4800: *speed = B4800; return true;
    case 9600: *speed = B9600; return true;
    case 19200: *speed = B19200; return true;
    case 38400: *speed = B38400; return true;
    case 57600: *speed = B57600; return true;
    case 115200: *speed = B115200; return true;
    case 230400: *speed = B230400; return true;
    default: return false;
    }
}

}  // namespace

bool HasTermiosSpeed(uint32_t baud)
{
    speed_t speed = B0;
    return SpeedOf(baud, &speed);
}

bool ApplyLineSettings(termios& t, const LineSettings& settings)
{
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR | CSIZE | CSTOPB);
    switch (settings.parity) {
    case 'O': case 'o': t.c_cflag |= PARENB | PARODD; break;
    case 'E': case 'e': t.c_cflag |= PARENB; break;
    case 'M': case 'm': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': case 's': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    switch (settings.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    if (settings.stopBits == 2 || settings.stopBits == 3)
        t.c_cflag |= CSTOPB;

    speed_t speed = B38400;
    if (!SpeedOf(settings.baud, &speed))
        return false;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return true;
}

bool SerialDevice::SetLineSettings(const LineSettings& settings, std::string* error)
{
    if (m_fd < 0) {
        if (error)
            *error = "cannot set line settings: serial device not open";
        return false;
    }
    if (settings.baud == 0) {
        if (error)
            *error = "baud rate 0 not supported on " + m_path;
        return false;
    }
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0) {
        if (error)
            *error = FileErrorText("cannot read the line settings of", m_path, errno);
        return false;
    }
    const bool standardSpeed = ApplyLineSettings(t, settings);
    // A pseudo-terminal refuses parity and reports EINVAL although everything else was applied.
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0 && errno != EINVAL) {
        if (error)
            *error = FileErrorText("cannot set the line settings of", m_path, errno);
        return false;
    }
    if (!standardSpeed) {
        const int err = detail::SetOtherSpeed(m_fd, settings.baud);
        if (err != 0) {
            if (error)
                *error = FileErrorText("baud rate " + std::to_string(settings.baud) + " refused by", m_path, err);
            return false;
        }
    }
    // A UART driver rounds to the speed its divisor gives; one that cannot come near falls back
    // to another speed, which would garble every byte.
    uint32_t actual = 0;
    if (detail::ReadOutputSpeed(m_fd, &actual) == 0) {
        const uint64_t wanted = settings.baud;
        const uint64_t diff = actual > wanted ? actual - wanted : wanted - actual;
        if (diff * 50 > wanted) {
            if (error)
                *error = "baud rate " + std::to_string(settings.baud) + " not supported by " + m_path +
                         " (it runs at " + std::to_string(actual) + ")";
            return false;
        }
    }
    return true;
}

bool SerialDevice::Open(const std::string& path, std::string* error)
{
    if (IsOpen())
        return Fail(SerialError::Other, "serial line " + m_path + " is already open; close it first",
                    error);
    if (path.empty())
        return Fail(SerialError::NoSuchDevice, "no serial device path given", error);

    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        const SerialError kind = KindOfOpenErrno(err);
        return Fail(kind,
                    kind == SerialError::Busy
                        ? "cannot open serial device " + path + ": device busy (in use by another program)"
                        : FileErrorText("cannot open serial device", path, err),
                    error);
    }

    // Every failure below closes fd again; the exclusive flag is only cleared once we set it.
    bool exclusiveSet = false;
    auto fail = [&](SerialError kind, const std::string& text) {
        if (exclusiveSet)
            ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return Fail(kind, text, error);
    };

    if (!::isatty(fd))
        return fail(SerialError::NotATerminal, "cannot open serial device " + path + ": not a serial line");

    // flock first: TIOCEXCL does not stop root, the lock does, and a held lock must not have
    // its holder's exclusive flag cleared by us.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK)
            return fail(SerialError::Busy,
                        "cannot open serial device " + path + ": device busy (in use by another program)");
        return fail(SerialError::Other, FileErrorText("cannot lock serial device", path, err));
    }
    if (::ioctl(fd, TIOCEXCL) != 0)
        return fail(SerialError::Other, "cannot make serial device " + path + " exclusive: " + ErrnoText(errno));
    exclusiveSet = true;

    termios wanted{};
    BuildRawTermios(wanted);
    // A pseudo-terminal drops the parity bits and the C library then reports EINVAL although
    // everything else was applied: that is not fatal, the read-back below decides.
    if (::tcsetattr(fd, TCSANOW, &wanted) != 0 && errno != EINVAL)
        return fail(SerialError::Other, FileErrorText("cannot set up serial device", path, errno));
    termios actual{};
    if (::tcgetattr(fd, &actual) != 0)
        return fail(SerialError::Other, FileErrorText("cannot read back serial device", path, errno));
    // Byte size, speed, raw handling and flow control must hold, or frames would be damaged.
    const bool raw = (actual.c_cflag & CSIZE) == CS8 && (actual.c_cflag & (CSTOPB | CRTSCTS)) == 0 &&
                     (actual.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
                     (actual.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK)) == 0 &&
                     (actual.c_oflag & OPOST) == 0 && actual.c_cc[VMIN] == 0 && actual.c_cc[VTIME] == 0 &&
                     cfgetispeed(&actual) == B38400 && cfgetospeed(&actual) == B38400;
    if (!raw)
        return fail(SerialError::Other, "serial device " + path + " refused 38400 baud 8-bit raw mode");
    ::tcflush(fd, TCIOFLUSH);

    m_fd = fd;
    m_path = path;
    m_lastError = SerialError::None;
    {
        std::lock_guard lock(m_mutex);
        ClearWrites();
        m_writeStats = WriteQueueStats{};
    }
    return true;
}

void SerialDevice::Close()
{
    StopWatch();
    if (m_fd >= 0) {
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);  // releases the flock
        m_fd = -1;
    }
    m_path.clear();
    std::lock_guard lock(m_mutex);
    ClearWrites();
}

void SerialDevice::DiscardInput()
{
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIFLUSH);
}

std::optional<uint32_t> SerialDevice::OutputBaud() const
{
    uint32_t baud = 0;
    if (m_fd < 0 || detail::ReadOutputSpeed(m_fd, &baud) != 0)
        return std::nullopt;
    return baud;
}

bool SerialDevice::QueueWrite(std::vector<uint8_t> record, std::optional<std::chrono::milliseconds> giveUpAfter)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0 || !m_watching || m_writeStats.lineFailed) {
        ++m_writeStats.failedRecords;
        return false;
    }
    if (record.empty())
        return true;
    DropExpired();
    if (record.size() > kWriteQueueLimit - m_writeStats.queuedBytes) {
        ++m_writeStats.droppedRecords;
        return false;
    }
    const auto giveUpAt = giveUpAfter ? WriteNow() + *giveUpAfter : std::chrono::steady_clock::time_point::max();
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
    m_writesDone.wait_for(lock, limit,
                          [this] { return !WritePending() || m_writeStats.lineFailed || !m_watching; });
    return !WritePending();
}

void SerialDevice::SetWriteClock(WriteClock clock)
{
    std::lock_guard lock(m_mutex);
    m_writeClock = std::move(clock);
}

std::chrono::steady_clock::time_point SerialDevice::WriteNow() const
{
    return m_writeClock ? m_writeClock() : std::chrono::steady_clock::now();
}

void SerialDevice::DropExpired()
{
    if (m_writeQueue.empty() || m_writeQueue.front().giveUpAt == std::chrono::steady_clock::time_point::max())
        return;
    const auto now = WriteNow();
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
                m_current = std::move(m_writeQueue.front().bytes);
                m_currentWritten = 0;
                m_writeQueue.pop_front();
            }
            data = m_current.data() + m_currentWritten;
            left = m_current.size() - m_currentWritten;
        }
        const ssize_t wrote = ::write(m_fd, data, left);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            return false;
        }
        if (wrote == 0)
            return true;
        std::lock_guard lock(m_mutex);
        const auto n = static_cast<std::size_t>(wrote);
        m_currentWritten += n;
        m_writeStats.queuedBytes -= n;
        if (m_currentWritten == m_current.size()) {
            --m_writeStats.queuedRecords;
            ++m_writeStats.writtenRecords;
        }
    }
}

std::size_t SerialDevice::BytesQueued() const
{
    if (m_fd < 0)
        return 0;
    int queued = 0;
    if (::ioctl(m_fd, FIONREAD, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<std::size_t>(queued);
}

std::size_t SerialDevice::Read(uint8_t* buf, std::size_t max)
{
    if (m_fd < 0 || buf == nullptr || max == 0)
        return 0;
    const std::size_t wanted = std::min(max, BytesQueued());
    if (wanted == 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(m_fd, buf, wanted);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return 0;
    }
}

bool SerialDevice::Write(const uint8_t* data, std::size_t n, std::chrono::milliseconds deadline,
                         std::string* error)
{
    if (m_fd < 0) {
        if (error)
            *error = "serial line is not open";
        return false;
    }
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + deadline;
    std::size_t done = 0;
    while (done < n) {
        const ssize_t wrote = ::write(m_fd, data + done, n - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (error)
                *error = "write to serial device " + m_path + " failed after " + std::to_string(done) +
                         " of " + std::to_string(n) + " bytes: " + ErrnoText(errno);
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            if (error)
                *error = "write to serial device " + m_path + " timed out after " + std::to_string(done) +
                         " of " + std::to_string(n) + " bytes";
            return false;
        }
        pollfd p{m_fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1000000)));
        if (r < 0 && errno != EINTR) {
            if (error)
                *error = "write to serial device " + m_path + " failed: " + ErrnoText(errno);
            return false;
        }
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (p.revents & POLLOUT) == 0) {
            if (error)
                *error = "serial device " + m_path + " hung up during a write";
            return false;
        }
    }
    return true;
}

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
