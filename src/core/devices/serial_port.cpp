/*
 * Opens a numbered serial port, has a notifier announce arriving bytes to the owner window, and
 * moves bytes in and out through one device object. Open first closes what was open, then opens
 * the device, applies unusual line settings and starts the notifier, undoing everything if that
 * last step fails. Read and Write touch the device only while it is open. Close runs the reverse
 * path and is shared by Open and the destructor, so it has to cope with a port that was never
 * opened.
 */
#include "core/devices/serial_port.h"

#include "platform/message_target.h"
#include "platform/settings.h"
#include "shared/message_ids.h"

#include <QDebug>

#include <cerrno>
#include <chrono>
#include <vector>

#include <unistd.h>

namespace {

// Stop bits other than 2 and 3 count as one, so 38400, 'o', 8, 0 is the default line as much as
// 38400, 'O', 8, 1.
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
    Close();
    m_lastOpenError = platform::SerialError::None;
    const std::string path = DevicePath(portNumber);
    if (path.empty() || owner == nullptr) {
        qDebug().noquote() << "serial: COM" + QString::number(portNumber) << "names no device";
        m_lastOpenError = platform::SerialError::NoSuchDevice;
        return false;
    }
    std::string error;
    // Cleared so that the number logged on failure cannot be left over from an earlier call.
    errno = 0;
    if (!m_device.Open(path, &error)) {
        // Taken before the logging below, whose own calls may overwrite errno.
        const int err = errno;
        qDebug().noquote() << "serial: COM" + QString::number(portNumber) << "errno" << err
                           << QString::fromStdString(error);
        m_lastOpenError = m_device.LastError();
        return false;
    }
    if (!IsDefaultLine(baudRate, parity, dataBits, stopBits) &&
        !m_device.SetLineSettings({baudRate, parity, dataBits, stopBits}, &error))
        qDebug().noquote() << "serial:" << QString::fromStdString(error);

    m_portNumber = portNumber;
    // Number and state are set before the watch starts, so a notice that arrives at once already
    // finds GetPortNumber() valid.
    m_running.store(1);
    if (!m_notifier.Start(m_device, *owner, messages::WM_SERIAL_RX, 0)) {
        qDebug().noquote() << "serial: cannot watch" << QString::fromStdString(path);
        m_running.store(-1);
        m_portNumber = 0;
        m_device.Close();
        m_lastOpenError = platform::SerialError::Other;
        return false;
    }
    return true;
}

std::string CSerialPort::OpenFailureText(int32_t portNumber, platform::SerialError reason)
{
    const char* why = "无法设置该串口";
    switch (reason) {
    case platform::SerialError::NoSuchDevice: why = "设备不存在或已断开"; break;
    case platform::SerialError::Busy: why = "设备正被其他程序占用"; break;
    case platform::SerialError::PermissionDenied: why = "没有访问该设备的权限"; break;
    case platform::SerialError::NotATerminal: why = "该设备不是串口"; break;
    case platform::SerialError::None:
    case platform::SerialError::Other: break;
    }
    const std::string path = DevicePath(portNumber);
    return "串口COM" + std::to_string(portNumber) + "打开失败\n设备：" + (path.empty() ? "未设置" : path) +
           "\n原因：" + why;
}

uint32_t CSerialPort::Read(uint8_t* buffer, uint32_t maxCount)
{
    if (buffer == nullptr || maxCount == 0 || !m_device.IsOpen())
        return 0;
    return static_cast<uint32_t>(m_device.Read(buffer, maxCount));
}

std::chrono::milliseconds CSerialPort::WriteTimeout(uint32_t count)
{
    // Widened to 64 bits because 500 times a large count overflows 32. A 34-byte frame gets 1000 +
    // 500 * 34 = 18000 ms.
    return std::chrono::milliseconds(kWriteConstantMs + static_cast<int64_t>(kWriteMultiplierMs) * count);
}

uint32_t CSerialPort::Write(const uint8_t* buffer, uint32_t count)
{
    if (buffer == nullptr || count == 0 || !m_device.IsOpen())
        return 0;
    // The bytes are copied into their own vector, so the caller may reuse its buffer as soon as
    // this returns.
    if (!m_device.QueueWrite(std::vector<uint8_t>(buffer, buffer + count), WriteTimeout(count)))
        return 0;
    return count;
}

void CSerialPort::Close()
{
    if (m_running.load() == -1 && !m_device.IsOpen())
        return;
    // From here GetPortNumber() returns 0. Waiting comes before stopping the notifier because the
    // watch thread sends the queued frames, and the device closes last because that thread uses
    // it.
    m_running.store(0);
    m_device.WaitUntilWritten(std::chrono::milliseconds(kWriteConstantMs));
    m_notifier.Stop();
    m_device.Close();
    m_running.store(-1);
    m_portNumber = 0;
}

int32_t CSerialPort::GetPortNumber() const
{
    return m_running.load() == 1 ? m_portNumber : 0;
}
