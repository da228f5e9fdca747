/*
 * Opens a serial line for exclusive raw use, changes its settings and moves bytes on the calling
 * thread, with m_fd at -1 whenever no line is held. Open checks, locks and configures a local
 * descriptor and stores it in the object only once everything has held; SetLineSettings then
 * adjusts the open line. Read never waits, while Write polls for room up to a deadline and
 * bypasses the write queue. The queue and its figures are shared with the watch thread, so Open
 * and Close reset them under m_mutex, and Close ends that thread before the descriptor goes away.
 */
#include "platform/serial_device.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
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

// ENXIO and ENODEV mean a device node without a device behind it, so they count as no device, just
// like a missing path.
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
    // cfmakeraw only changes some of the flags it is given, so starting from zero keeps leftovers
    // in the caller's t out of the result.
    std::memset(&t, 0, sizeof t);
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR | ISTRIP);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | CRTSCTS | PARENB | PARODD);
    // CLOCAL ignores the modem control lines, so a missing carrier does not matter; without CREAD
    // nothing would be received.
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

// Returns false in every case so that Open can report and return in one statement. SetLineSettings
// and Write fill *error themselves and leave m_lastError as it was.
bool SerialDevice::Fail(SerialError kind, const std::string& text, std::string* error)
{
    m_lastError = kind;
    if (error)
        *error = text;
    return false;
}

namespace {

// Leaves *speed untouched when there is no constant: 9600 gives B9600, 14400 gives false.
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
    // t arrives with the line's old bits, so each field is cleared before it is set. Going from
    // odd to even parity only adds PARENB; a leftover PARODD would keep the line odd.
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR | CSIZE | CSTOPB);
    // CMSPAR fixes the parity bit instead of computing it: with PARODD it is mark, without it
    // space. Any letter not listed, 'n' included, leaves parity off.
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
    // Checked last, so the frame fields are already in t when this returns false and the caller
    // can still apply them.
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
    // Starting from the line's current settings keeps the raw handling and flow control that Open
    // set up.
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0) {
        if (error)
            *error = FileErrorText("cannot read the line settings of", m_path, errno);
        return false;
    }
    // False is no failure here. For 14400, t keeps the old speed, tcsetattr applies the frame
    // fields with it, and SetOtherSpeed then replaces the speed; in the reverse order tcsetattr
    // would put the old speed back.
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
        // Allows 2 percent either way: at 115200 a difference of 2304 passes and 2305 fails. The
        // 64-bit values keep the product from overflowing. On refusal the new settings stay on the
        // line.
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

    // O_NONBLOCK keeps open from waiting for a carrier and later makes a full output buffer show
    // up in Write as EAGAIN. O_NOCTTY stops the line from becoming the process's controlling
    // terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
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
    // The exclusive flag belongs to the terminal rather than to fd, so it is cleared explicitly;
    // closing fd releases the lock. m_fd is not yet set, so the object stays closed.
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
    // tcsetattr reports success if any of the changes took effect, so only a read-back shows which
    // ones held. Parity is left out of the comparison, which lets a pseudo-terminal pass.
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
        // Also resets lineFailed, which would otherwise keep WatchLoop from writing on the newly
        // opened line.
        m_writeStats = WriteQueueStats{};
    }
    return true;
}

void SerialDevice::Close()
{
    // Must come first: the watch thread polls m_fd, and a closed descriptor's number can be
    // reused. It must also run before m_mutex is taken, since the thread needs that mutex to
    // finish.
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
    // Asks the kernel for the number itself, since speeds such as 14400 have no termios constant
    // to translate back.
    uint32_t baud = 0;
    if (m_fd < 0 || detail::ReadOutputSpeed(m_fd, &baud) != 0)
        return std::nullopt;
    return baud;
}

std::size_t SerialDevice::BytesQueued() const
{
    if (m_fd < 0)
        return 0;
    int queued = 0;
    // A failed query counts as an empty queue; a negative count would turn into a huge size in the
    // cast below.
    if (::ioctl(m_fd, FIONREAD, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<std::size_t>(queued);
}

std::size_t SerialDevice::Read(uint8_t* buf, std::size_t max)
{
    if (m_fd < 0 || buf == nullptr || max == 0)
        return 0;
    // With 10 bytes queued and room for 256, only 10 are requested; bytes arriving meanwhile wait
    // for the next call.
    const std::size_t wanted = std::min(max, BytesQueued());
    if (wanted == 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(m_fd, buf, wanted);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        // An interrupted read is retried; any other error looks to the caller like no data.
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
    // The end is fixed once, so partial writes and interruptions do not extend the wait. The time
    // is checked only after a write found no room, so even a zero deadline gets one attempt.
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
        // A full buffer, or a write that took nothing, falls through to the wait below; other
        // errors end the call, with part of the data possibly sent.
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
        // The cast above rounds down, so one millisecond is added: with 2.7 ms left, poll waits 3
        // instead of waking early. The cap keeps a long deadline within int, and the loop simply
        // polls again.
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1000000)));
        if (r < 0 && errno != EINTR) {
            if (error)
                *error = "write to serial device " + m_path + " failed: " + ErrnoText(errno);
            return false;
        }
        // If POLLOUT is set as well, the next write decides the outcome; without it there is
        // nothing left to wait for.
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (p.revents & POLLOUT) == 0) {
            if (error)
                *error = "serial device " + m_path + " hung up during a write";
            return false;
        }
    }
    return true;
}

}  // namespace platform
