#pragma once
// The Wits dialog's TCP client: connects to the IPv4 address and port typed into the dialog,
// sends each record as its whole ANSI text followed by one zero byte, and reads and drops
// whatever the server sends. The state comes from the socket itself (connecting, connected, not
// connected); a connection that fails or ends is reported, never retried. Writes never wait:
// at most 1 MiB waits for the server, and a record that does not fit is dropped whole.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>

class QTcpSocket;

namespace wits {

class WitsTcpClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{10000};
    static constexpr qint64 kMaxPendingBytes = 1 << 20;

    enum class State { NotConnected, Connecting, Connected };
    Q_ENUM(State)
    enum class ConnectResult {
        Started,         // now Connecting; Connected or ConnectFailed follows
        InvalidPort,     // "端口号无效": no attempt, nothing changed
        InvalidAddress,  // "未能连接到服务器" at once: no attempt, no name query
    };
    enum class SendResult {
        Queued,
        NotConnected,  // skipped: no working connection
        QueueFull,     // dropped whole: 1 MiB already waits for the server
    };
    // Why the last connection or attempt ended.
    enum class EndReason {
        None,
        Refused,          // refused, unreachable or otherwise failed while connecting
        TimedOut,         // not connected within kConnectTimeout
        ClosedByServer,   // the server closed after connecting
        Lost,             // reset, or a receive or send error, after connecting
        ClosedByUser,
    };
    Q_ENUM(EndReason)

    struct Counters {
        uint64_t sent = 0;             // records taken by the socket whole
        uint64_t notConnected = 0;     // sends asked for without a connection
        uint64_t queueFull = 0;        // dropped whole because 1 MiB was waiting
        uint64_t lostPending = 0;      // records still waiting (or under way) when a connection ended
        uint64_t bytesDropped = 0;     // received from the server and thrown away
        qint64 pendingBytes = 0;
        std::size_t pendingRecords = 0;
    };

    explicit WitsTcpClient(QObject* parent = nullptr);
    ~WitsTcpClient() override;  // aborts a connection still held
    WitsTcpClient(const WitsTcpClient&) = delete;
    WitsTcpClient& operator=(const WitsTcpClient&) = delete;

    // Reads the port text first (decimal, cut toward zero, 1-65535), then the address text (its
    // ANSI form in a dotted form, at most 95 bytes), and starts connecting. A connection or
    // attempt still held is dropped first.
    ConnectResult Connect(const QString& addressText, const QString& portText);
    // Ends the connection or cancels the attempt at once; records still waiting are dropped.
    void Disconnect();
    // The whole text's ANSI bytes and one zero byte, in one write, after the records before it.
    SendResult Send(const QString& text);
    SendResult Send(std::u16string_view text);

    State GetState() const { return m_state; }
    EndReason LastEndReason() const { return m_endReason; }
    // When the last connection ended (invalid while none has).
    QDateTime LastEndTime() const { return m_endTime; }
    // "a.b.c.d:port" of the attempt or connection (also after it ended).
    QString PeerText() const { return m_peerText; }
    Counters GetCounters() const;
    // For the status line: "未连接", "正在连接 a:p", "已连接 a:p" or "服务器于 hh:mm:ss 关闭连接".
    QString StateText() const;

    // Tests shorten the connect timeout.
    void SetConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
    // The clock that stamps the end of a connection; the local time by default.
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void StateChanged(wits::WitsTcpClient::State state);
    // Refused, unreachable or not connected in time: the dialog shows "未能连接到服务器".
    void ConnectFailed(wits::WitsTcpClient::EndReason reason, const QString& detail);
    // A working connection ended (closed or reset by the server, receive or send error).
    void ConnectionLost(wits::WitsTcpClient::EndReason reason, const QDateTime& at, const QString& detail);

private:
    void OnConnected();
    void OnDisconnected();
    void OnErrorOccurred();
    void OnReadyRead();
    void OnBytesWritten(qint64 bytes);
    void OnConnectTimeout();
    void End(EndReason reason, const QString& detail);
    void DropSocket();  // aborts and schedules deletion; no more signals reach us from it
    void SetState(State state);

    QTcpSocket* m_socket = nullptr;
    QTimer m_connectTimer;
    std::chrono::milliseconds m_connectTimeout = kConnectTimeout;
    State m_state = State::NotConnected;
    EndReason m_endReason = EndReason::None;
    QDateTime m_endTime;
    std::function<QDateTime()> m_clock;
    QString m_peerText;

    // Sizes of the records the socket still holds, oldest first, and how much of the oldest
    // has gone, so whole records can be counted.
    std::deque<qint64> m_pendingSizes;
    qint64 m_frontWritten = 0;
    qint64 m_pendingBytes = 0;
    Counters m_counters;
};

}  // namespace wits
