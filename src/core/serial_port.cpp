/*
 * Drives one serial line picked by port number: Open turns the number into a device path, opens
 * it, changes speed and framing if they differ from 38400 8O1, and starts a notifier that is given
 * the owner and WM_SERIAL_RX. Read and Write then go straight to the device and return a byte
 * count. m_running tracks the state, 1 while open, 0 while closing and -1 when closed, and
 * GetPortNumber answers from it. Close stops the notifier before it closes the device; Open and
 * the destructor both call it.
 */
#include "core/serial_port.h"

#include "platform/message_target.h"
#include "platform/settings.h"
#include "shared/message_ids.h"

#include <QDebug>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// An unlisted rate clears known yet still returns a usable constant, so the caller can set the
// speed without a second branch.
speed_t SpeedOf(uint32_t baud, bool* known)
{
    *known = true;
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default:
        *known = false;
        return B38400;
    }
}

// The line settings the arguments ask for, on top of the device layer's raw 38400 8O1.
void ApplyArguments(termios& t, uint32_t baud, char parity, uint8_t dataBits, uint8_t stopBits)
{
    bool known = false;
    const speed_t speed = SpeedOf(baud, &known);
    if (!known)
        qDebug().noquote() << "serial: baud rate" << baud << "not supported; the line keeps 38400";
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);

    // The settings read from the line already carry a framing, and OR alone could not remove it.
    // Going from 8O1 to 7E1, a leftover PARODD would keep the parity odd.
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR | CSIZE | CSTOPB);
    switch (parity) {
    case 'O': case 'o': t.c_cflag |= PARENB | PARODD; break;
    case 'E': case 'e': t.c_cflag |= PARENB; break;
    // CMSPAR makes the parity bit constant: 1 (mark) with PARODD, 0 (space) without it. A letter
    // not listed here leaves parity off.
    case 'M': case 'm': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': case 's': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    switch (dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    if (stopBits == 2 || stopBits == 3)
        t.c_cflag |= CSTOPB;
}

// The device layer opens every line at 38400 8O1 and keeps its descriptor to itself. Terminal
// settings belong to the terminal, not to a descriptor, so other arguments are applied through
// any descriptor of this process that refers to the same terminal (the one the layer holds).
bool ApplyLineSettings(const std::string& path, uint32_t baud, char parity, uint8_t dataBits,
                       uint8_t stopBits)
{
    struct stat device{};
    if (::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode))
        return false;
    // With an error code, a directory that cannot be opened gives an empty loop instead of an
    // exception, and the function returns false.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long fd = std::strtol(name.c_str(), &end, 10);
        if (end == name.c_str() || *end != '\0')
            continue;
        // stat follows symbolic links, so comparing st_rdev finds the terminal even when path is a
        // link to the device node.
        struct stat st{};
        if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != device.st_rdev)
            continue;
        termios t{};
        if (::tcgetattr(static_cast<int>(fd), &t) != 0)
            continue;
        ApplyArguments(t, baud, parity, dataBits, stopBits);
        // A pty refuses parity and reports it, although everything else was applied.
        if (::tcsetattr(static_cast<int>(fd), TCSANOW, &t) != 0)
            qDebug().noquote() << "serial:" << QString::fromStdString(path)
                               << "refused part of the line settings:" << std::strerror(errno);
        return true;
    }
    return false;
}

bool IsDefaultLine(uint32_t baud, char parity, uint8_t dataBits, uint8_t stopBits)
{
    return baud == 38400 && (parity == 'o' || parity == 'O') && dataBits == 8 && stopBits != 2 && stopBits != 3;
}

}  // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort()
{
    Close();
}

std::string CSerialPort::DevicePath(int32_t portNumber)
{
    return platform::SerialDevicePath(portNumber);
}

bool CSerialPort::Open(platform::MessageTarget* owner, int32_t portNumber, uint32_t baudRate, char parity,
                       uint8_t dataBits, uint8_t stopBits)
{
    // Lets the same object be opened again, possibly on another port, without leaking the earlier
    // device or notifier.
    Close();
    const std::string path = DevicePath(portNumber);
    if (path.empty() || owner == nullptr) {
        qDebug().noquote() << "serial: COM" + QString::number(portNumber) << "names no device";
        return false;
    }
    std::string error;
    // Cleared so the logged value cannot stem from an earlier call, and copied to err before
    // logging, which may itself change errno.
    errno = 0;
    if (!m_device.Open(path, &error)) {
        const int err = errno;
        qDebug().noquote() << "serial: COM" + QString::number(portNumber) << "errno" << err
                           << QString::fromStdString(error);
        return false;
    }
    // A failure here is only logged: the port still opens, with the line as the device layer set
    // it up.
    if (!IsDefaultLine(baudRate, parity, dataBits, stopBits) &&
        !ApplyLineSettings(path, baudRate, parity, dataBits, stopBits))
        qDebug().noquote() << "serial: line settings of" << QString::fromStdString(path) << "not applied";

    m_portNumber = portNumber;
    // Number and state are stored before the notifier starts, so GetPortNumber already answers
    // when the first message can arrive.
    m_running.store(1);
    if (!m_notifier.Start(m_device, *owner, messages::WM_SERIAL_RX, 0)) {
        qDebug().noquote() << "serial: cannot watch" << QString::fromStdString(path);
        m_running.store(-1);
        m_portNumber = 0;
        m_device.Close();
        return false;
    }
    return true;
}

uint32_t CSerialPort::Read(uint8_t* buffer, uint32_t maxCount)
{
    if (buffer == nullptr || maxCount == 0 || !m_device.IsOpen())
        return 0;
    return static_cast<uint32_t>(m_device.Read(buffer, maxCount));
}

uint32_t CSerialPort::Write(const uint8_t* buffer, uint32_t count)
{
    if (buffer == nullptr || count == 0 || !m_device.IsOpen())
        return 0;
    using Clock = std::chrono::steady_clock;
    // The cast makes the product 64-bit, so a large count cannot wrap it and shorten the deadline.
    const auto end = Clock::now() + std::chrono::milliseconds(kWriteConstantMs) +
                     std::chrono::milliseconds(static_cast<int64_t>(kWriteMultiplierMs) * count);
    // Byte by byte against one deadline, so the count written by the time-out is exact (frames
    // are at most 64 bytes).
    uint32_t done = 0;
    std::string error;
    while (done < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // Once the deadline has passed, the next byte is still tried, but with no waiting time.
        if (left.count() < 0)
            left = std::chrono::milliseconds(0);
        if (!m_device.Write(buffer + done, 1, left, &error)) {
            qDebug().noquote() << "serial:" << QString::fromStdString(error);
            break;
        }
        ++done;
    }
    // If the eighth of ten bytes fails, this returns 7, and the caller can tell a partial write
    // from a full one.
    return done;
}

void CSerialPort::Close()
{
    // Nothing to do only when the state is closed and the device is too; a device still open goes
    // through the full teardown.
    if (m_running.load() == -1 && !m_device.IsOpen())
        return;
    // From here GetPortNumber returns 0. The notifier stops first so that it does not watch a
    // descriptor already closed.
    m_running.store(0);
    m_notifier.Stop();
    m_device.Close();
    m_running.store(-1);
    m_portNumber = 0;
}

int32_t CSerialPort::GetPortNumber() const
{
    return m_running.load() == 1 ? m_portNumber : 0;
}
