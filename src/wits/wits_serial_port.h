#pragma once
// The serial port of the Wits dialog: opened by port number and the dialog's settings text,
// written through the line's bounded queue so the dialog never waits on a slow peer, and read on
// the UI thread as the watch thread reports arrivals. Never writes to a closed or failed line:
// the caller gets a status to show (a manual send) or count (an automatic one).

#include "platform/message_target.h"
#include "platform/serial_device.h"
#include "platform/serial_notifier.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wits {

class WitsSerialPort : public QObject {
    Q_OBJECT
public:
    enum class State {
        Closed,
        Open,
        Failed,  // hung up or a write failed (adapter unplugged); open until Close
    };
    enum class OpenResult {
        Opened,
        AlreadyOpen,  // shown as "串口已打开"
        Failed,       // shown as "打开失败": bad settings text, no device, busy, refused setting
    };
    enum class WriteStatus {
        Queued,
        NotOpen,      // "串口未打开"
        LineFailed,   // the line hung up or a write failed
        QueueFull,    // dropped whole: 64 KiB wait for a peer that does not read
    };
    // Our layer's description of a status that did not send.
    static QString StatusText(WriteStatus status);

    struct Counters {
        uint64_t queued = 0;         // records written or still waiting, since the port was opened
        uint64_t written = 0;        // taken by the device whole
        uint64_t notOpen = 0;        // writes asked for while closed (since construction)
        uint64_t lineFailed = 0;     // refused or lost because the line failed
        uint64_t queueFull = 0;      // dropped whole
        std::size_t queuedBytes = 0;
        uint64_t bytesReceived = 0;  // since the port was opened
    };

    explicit WitsSerialPort(QObject* parent = nullptr);
    ~WitsSerialPort() override;  // closes
    WitsSerialPort(const WitsSerialPort&) = delete;
    WitsSerialPort& operator=(const WitsSerialPort&) = delete;

    // Opens "COM<portNumber>" (the device path of the setting SerialPorts/COM<n>) with the
    // settings text "<baud>,<parity>,<data>,<stop>", then throws away the input queued at that
    // moment. On failure nothing stays open and *error (when given) says why.
    OpenResult Open(int portNumber, const std::string& settingsText, std::string* error = nullptr);
    // Closes; pending records are dropped. Always succeeds; safe when closed.
    void Close();

    State GetState() const { return m_state; }
    bool IsOpen() const { return m_state != State::Closed; }
    int PortNumber() const { return m_portNumber; }  // 0 while closed
    const std::string& SettingsText() const { return m_settingsText; }

    // ANSI mode: the code-page-936 bytes of the text, '?' for a character it lacks.
    WriteStatus WriteText(std::u16string_view text);
    WriteStatus WriteText(const QString& text);
    // Hexadecimal mode: the bytes as they are. An empty record sends nothing and is Queued.
    WriteStatus WriteBytes(std::vector<uint8_t> bytes);

    Counters GetCounters() const;
    // Text for the status line, e.g. "COM1 9600,n,8,1 打开" or "COM1 断开 (设备错误)".
    QString StateText() const;

signals:
    // Bytes from the peer, on the UI thread, in arrival order.
    void BytesReceived(const QByteArray& bytes);
    // The line hung up or a write failed; emitted once per opening.
    void LineFailed();

private:
    intptr_t OnNotice(const platform::Message& message);

    platform::SerialDevice m_device;
    platform::MessageTarget m_target;
    platform::SerialNotifier m_notifier;
    State m_state = State::Closed;
    int m_portNumber = 0;
    std::string m_settingsText;
    uint64_t m_notOpen = 0;
    uint64_t m_bytesReceived = 0;
};

}  // namespace wits
