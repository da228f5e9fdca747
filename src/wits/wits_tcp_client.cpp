/*
 * Keeps at most one outgoing TCP connection and reports how it begins and ends. Connect creates a
 * fresh socket for each attempt, and the socket's signals and the connect timer drive the state
 * from there. Every ending after that, whether asked for, refused, timed out or lost, goes through
 * End, which drops the socket, settles the counters and only then tells the listeners.
 * m_pendingSizes mirrors the records in the socket's buffer, so that bytes reported as written can
 * be turned back into whole records.
 */
#include "wits/wits_tcp_client.h"

#include "platform/qt_text.h"
#include "wits/port_settings.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

namespace wits {

WitsTcpClient::WitsTcpClient(QObject* parent) : QObject(parent)
{
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &WitsTcpClient::OnConnectTimeout);
}

WitsTcpClient::~WitsTcpClient()
{
    if (m_socket) {
        // Signals are cut before the abort, so it cannot call back into an object being destroyed.
        // Nothing is emitted or counted here, unlike in End.
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    }
}

WitsTcpClient::ConnectResult WitsTcpClient::Connect(const QString& addressText, const QString& portText)
{
    const auto port = ParseTcpPort(platform::Utf16View(portText));
    if (!port)
        return ConnectResult::InvalidPort;
    const auto address = ParseIpv4Address(platform::Utf16View(addressText));
    if (!address)
        return ConnectResult::InvalidAddress;

    // Reached only with a valid port and address, so a typing mistake leaves a running connection
    // alone. ClosedByUser makes the old one end with no more than a StateChanged.
    if (m_state != State::NotConnected)
        End(EndReason::ClosedByUser, QString());

    const QHostAddress host(static_cast<quint32>(*address));
    m_peerText = QStringLiteral("%1:%2").arg(host.toString()).arg(*port);
    m_endReason = EndReason::None;
    m_socket = new QTcpSocket(this);
    // Straight to the address: no proxy, and so no name query anywhere.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QTcpSocket::connected, this, &WitsTcpClient::OnConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &WitsTcpClient::OnDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &WitsTcpClient::OnErrorOccurred);
    connect(m_socket, &QTcpSocket::readyRead, this, &WitsTcpClient::OnReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &WitsTcpClient::OnBytesWritten);
    // The state is set before connecting because the handlers ignore errors while NotConnected; a
    // failure reported at once would otherwise go unnoticed.
    SetState(State::Connecting);
    m_connectTimer.start(m_connectTimeout);
    m_socket->connectToHost(host, *port);
    return ConnectResult::Started;
}

void WitsTcpClient::Disconnect()
{
    if (m_state == State::NotConnected)
        return;
    End(EndReason::ClosedByUser, QString());
}

WitsTcpClient::SendResult WitsTcpClient::Send(const QString& text)
{
    return Send(platform::Utf16View(text));
}

WitsTcpClient::SendResult WitsTcpClient::Send(std::u16string_view text)
{
    if (m_state != State::Connected || !m_socket) {
        ++m_counters.notConnected;
        return SendResult::NotConnected;
    }
    const std::string bytes = TcpRecordBytes(text);
    const auto size = static_cast<qint64>(bytes.size());
    // The size includes the closing zero byte. With 1,048,570 bytes waiting, a record of 6 bytes
    // still fits and one of 7 is dropped.
    if (size > kMaxPendingBytes - m_socket->bytesToWrite()) {
        ++m_counters.queueFull;
        return SendResult::QueueFull;
    }
    // One write per record: the socket's buffer keeps records whole and in order.
    if (m_socket->write(bytes.data(), size) != size) {
        ++m_counters.notConnected;
        return SendResult::NotConnected;
    }
    // Only an accepted record is listed, which keeps the list in step with the socket's buffer.
    m_pendingSizes.push_back(size);
    return SendResult::Queued;
}

WitsTcpClient::Counters WitsTcpClient::GetCounters() const
{
    Counters c = m_counters;
    // The pending figures are taken at the moment of the call; the others add up over all
    // connections of this object.
    c.pendingBytes = m_socket ? m_socket->bytesToWrite() : 0;
    c.pendingRecords = m_pendingSizes.size();
    return c;
}

QString WitsTcpClient::StateText() const
{
    switch (m_state) {
    case State::Connecting: return QStringLiteral("正在连接 %1").arg(m_peerText);
    case State::Connected: return QStringLiteral("已连接 %1").arg(m_peerText);
    case State::NotConnected: break;
    }
    const QString at = m_endTime.time().toString(QStringLiteral("hh:mm:ss"));
    switch (m_endReason) {
    case EndReason::ClosedByServer: return QStringLiteral("服务器于 %1 关闭连接").arg(at);
    case EndReason::Lost: return QStringLiteral("连接于 %1 断开").arg(at);
    // A refused, timed-out or user-ended connection shows the same text as having had none.
    default: return QStringLiteral("未连接");
    }
}

void WitsTcpClient::OnConnected()
{
    m_connectTimer.stop();
    SetState(State::Connected);
}

void WitsTcpClient::OnDisconnected()
{
    // Serves when no error signal came first. If one did, End has already disconnected the socket,
    // so one ending is not reported twice.
    if (m_state == State::Connected) {
        End(EndReason::ClosedByServer, QString());
    } else if (m_state == State::Connecting) {
        End(EndReason::Refused, QString());
    }
}

void WitsTcpClient::OnErrorOccurred()
{
    if (!m_socket)
        return;
    // Both are read before End, which lets go of the socket.
    const QAbstractSocket::SocketError error = m_socket->error();
    const QString detail = m_socket->errorString();
    if (m_state == State::Connecting) {
        End(EndReason::Refused, detail);
    } else if (m_state == State::Connected) {
        End(error == QAbstractSocket::RemoteHostClosedError ? EndReason::ClosedByServer : EndReason::Lost, detail);
    }
}

void WitsTcpClient::OnReadyRead()
{
    if (!m_socket)
        return;
    // Nothing the server sends means anything to us.
    m_counters.bytesDropped += static_cast<uint64_t>(m_socket->readAll().size());
}

void WitsTcpClient::OnBytesWritten(qint64 bytes)
{
    m_frontWritten += bytes;
    // One report may cover several records or part of one. With sizes 10 and 20, a report of 15
    // completes the first and leaves 5 towards the second; 15 more complete that one too.
    while (!m_pendingSizes.empty() && m_frontWritten >= m_pendingSizes.front()) {
        m_frontWritten -= m_pendingSizes.front();
        m_pendingSizes.pop_front();
        ++m_counters.sent;
    }
}

void WitsTcpClient::OnConnectTimeout()
{
    // The state is checked again so that a late timeout cannot end a connection already made.
    if (m_state == State::Connecting)
        End(EndReason::TimedOut, QStringLiteral("not connected within %1 ms").arg(m_connectTimeout.count()));
}

void WitsTcpClient::End(EndReason reason, const QString& detail)
{
    // Kept because the state is overwritten before the choice between ConnectFailed and
    // ConnectionLost.
    const State was = m_state;
    m_connectTimer.stop();
    DropSocket();
    // A record partly written still has its entry and counts as lost. The list and m_frontWritten
    // are cleared together, or the next connection's count would start off wrong.
    m_counters.lostPending += m_pendingSizes.size();
    m_pendingSizes.clear();
    m_frontWritten = 0;
    // Reason and time are stored before the first signal, so a slot on StateChanged already reads
    // the new values.
    m_endReason = reason;
    m_endTime = m_clock ? m_clock() : QDateTime::currentDateTime();
    SetState(State::NotConnected);
    if (reason == EndReason::ClosedByUser)
        return;
    if (was == State::Connecting)
        emit ConnectFailed(reason, detail);
    else if (was == State::Connected)
        emit ConnectionLost(reason, m_endTime, detail);
}

void WitsTcpClient::DropSocket()
{
    if (!m_socket)
        return;
    QTcpSocket* socket = m_socket;
    // The member is cleared first, and the signals are cut before the abort, so aborting cannot
    // lead back into End. Deletion is deferred because End may be running inside one of this
    // socket's own signals.
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void WitsTcpClient::SetState(State state)
{
    // Setting the same state again is silent, so StateChanged means a real change; GetState
    // already returns the new state when it is emitted.
    if (m_state == state)
        return;
    m_state = state;
    emit StateChanged(state);
}

}  // namespace wits
