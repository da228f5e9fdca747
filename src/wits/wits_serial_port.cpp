/*
 * Runs one serial line for the dialog: opening and setting it up, queueing writes, and passing on
 * what arrives. Open brings up the device and then the notifier, whose notices reach OnNotice
 * through the private message target; from there received bytes and a hang-up go out as signals.
 * m_state ties the parts together, and a failed line still counts as open until Close is called,
 * so reopening needs a Close first. Writes return a status at once, and the device's queue keeps
 * most of the figures that GetCounters reports.
 */
#include "wits/wits_serial_port.h"

#include "wits/port_settings.h"
#include "platform/qt_text.h"

#include <algorithm>

namespace wits {

namespace {

// The port's own notice number on its private message target.
constexpr platform::MessageId<void> kSerialNotice{1};
// One notice reads at most this much, so a peer that never pauses cannot hold the UI thread;
// bytes left queued bring the next notice at once.
constexpr std::size_t kMaxReadPerNotice = 1 << 20;

}  // namespace

QString WitsSerialPort::StatusText(WriteStatus status)
{
    switch (status) {
    case WriteStatus::Queued: return QString();
    case WriteStatus::NotOpen: return QStringLiteral("串口未打开");
    case WriteStatus::LineFailed: return QStringLiteral("串口已断开");
    case WriteStatus::QueueFull: return QStringLiteral("串口发送队列已满");
    }
    return QString();
}

WitsSerialPort::WitsSerialPort(QObject* parent) : QObject(parent)
{
    m_target.MapMessage(kSerialNotice, [this](const platform::Message& m) { return OnNotice(m); });
}

WitsSerialPort::~WitsSerialPort()
{
    Close();
}

WitsSerialPort::OpenResult WitsSerialPort::Open(int portNumber, const std::string& settingsText, std::string* error)
{
    // A line in the Failed state is refused here as well, since IsOpen is false only for Closed.
    if (IsOpen()) {
        if (error)
            *error = PortName(m_portNumber) + " is already open";
        return OpenResult::AlreadyOpen;
    }
    // Settings and path are checked before the device is touched, so these failures have nothing
    // to undo; from the device's opening on, each failure closes it again.
    const auto settings = ParsePortSettings(settingsText, error);
    if (!settings)
        return OpenResult::Failed;
    const std::string path = PortDevicePath(portNumber);
    if (path.empty()) {
        if (error)
            *error = "no serial port number " + std::to_string(portNumber);
        return OpenResult::Failed;
    }
    std::string reason;
    if (!m_device.Open(path, &reason)) {
        if (error)
            *error = PortName(portNumber) + ": " + reason;
        return OpenResult::Failed;
    }
    if (!m_device.SetLineSettings(*settings, &reason)) {
        m_device.Close();
        if (error)
            *error = PortName(portNumber) + ": " + reason;
        return OpenResult::Failed;
    }
    // What the line held before it was ours is not the peer's answer to anything we sent.
    m_device.DiscardInput();
    if (!m_notifier.Start(m_device, m_target, kSerialNotice)) {
        m_device.Close();
        if (error)
            *error = PortName(portNumber) + ": cannot watch " + path;
        return OpenResult::Failed;
    }
    // The members change only once every step has succeeded, so a failed Open leaves the object
    // Closed. m_notOpen is not reset, as it counts over the object's life.
    m_state = State::Open;
    m_portNumber = portNumber;
    m_settingsText = settingsText;
    m_bytesReceived = 0;
    return OpenResult::Opened;
}

void WitsSerialPort::Close()
{
    // The notifier watches the device, so it stops before the device goes away. m_bytesReceived is
    // kept and can still be read until the next successful Open.
    m_notifier.Stop();
    m_device.Close();
    m_state = State::Closed;
    m_portNumber = 0;
    m_settingsText.clear();
}

WitsSerialPort::WriteStatus WitsSerialPort::WriteText(std::u16string_view text)
{
    const std::string ansi = AnsiFromUtf16(text);
    return WriteBytes(std::vector<uint8_t>(ansi.begin(), ansi.end()));
}

WitsSerialPort::WriteStatus WitsSerialPort::WriteText(const QString& text)
{
    return WriteText(platform::Utf16View(text));
}

WitsSerialPort::WriteStatus WitsSerialPort::WriteBytes(std::vector<uint8_t> bytes)
{
    if (m_state == State::Closed) {
        ++m_notOpen;
        return WriteStatus::NotOpen;
    }
    if (m_device.QueueWrite(std::move(bytes)))
        return WriteStatus::Queued;
    // The queue only says that it refused the record; the cause is worked out afterwards, and a
    // failed line takes precedence over a full queue.
    return m_device.WriteStats().lineFailed || m_state == State::Failed ? WriteStatus::LineFailed
                                                                        : WriteStatus::QueueFull;
}

WitsSerialPort::Counters WitsSerialPort::GetCounters() const
{
    const platform::WriteQueueStats stats = m_device.WriteStats();
    Counters c;
    c.written = stats.writtenRecords;
    // Accepted records are those written plus those waiting: 5 written and 2 waiting give 7.
    // Failed and dropped ones have their own fields.
    c.queued = stats.writtenRecords + stats.queuedRecords;
    c.notOpen = m_notOpen;
    c.lineFailed = stats.failedRecords;
    c.queueFull = stats.droppedRecords;
    c.queuedBytes = stats.queuedBytes;
    c.bytesReceived = m_bytesReceived;
    return c;
}

QString WitsSerialPort::StateText() const
{
    switch (m_state) {
    case State::Closed: return QStringLiteral("串口关闭");
    case State::Open:
        return QStringLiteral("%1 %2 打开")
            .arg(QString::fromStdString(PortName(m_portNumber)), QString::fromStdString(m_settingsText));
    case State::Failed:
        // The port number outlives the failure because only Close clears it, so the text can still
        // name the port.
        return QStringLiteral("%1 断开 (设备错误)").arg(QString::fromStdString(PortName(m_portNumber)));
    }
    return QString();
}

intptr_t WitsSerialPort::OnNotice(const platform::Message& message)
{
    if (message.lParam == platform::SerialNotifier::kHangUp) {
        // Further hang-up notices find the state already Failed, which keeps LineFailed to one
        // emission per opening. The device itself is left for Close.
        if (m_state == State::Open) {
            m_state = State::Failed;
            emit LineFailed();
        }
        return 0;
    }
    QByteArray bytes;
    std::size_t queued = m_device.BytesQueued();
    // With 1,500,000 bytes queued, one notice takes at most 1,048,576 and leaves the rest to the
    // next.
    while (queued > 0 && static_cast<std::size_t>(bytes.size()) < kMaxReadPerNotice) {
        const std::size_t want = std::min(queued, kMaxReadPerNotice - static_cast<std::size_t>(bytes.size()));
        const qsizetype at = bytes.size();
        bytes.resize(at + static_cast<qsizetype>(want));
        const std::size_t got = m_device.Read(reinterpret_cast<uint8_t*>(bytes.data() + at), want);
        // The buffer was grown for the bytes wanted; it is cut back to those really read, so no
        // filler reaches the receiver.
        bytes.resize(at + static_cast<qsizetype>(got));
        if (got == 0)
            break;
        queued = m_device.BytesQueued();
    }
    if (!bytes.isEmpty()) {
        // Counted before the signal, so a slot that asks for the counters sees these bytes
        // included.
        m_bytesReceived += static_cast<uint64_t>(bytes.size());
        emit BytesReceived(bytes);
    }
    return 0;
}

}  // namespace wits
