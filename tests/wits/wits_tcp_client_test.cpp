/*
 * Exercises a WITS TCP client against a loopback server built on non-blocking sockets, with both
 * ends driven from one thread. The server's waiting methods poll their socket and pump the Qt
 * event loop between tries, so the client can make progress while the test waits. The usual path
 * is to create the server, start the client with the server's port, accept, and wait for the
 * Connected state before sending. The tests then compare the bytes read by the server with the
 * client's counters, states and signals. Accept has to succeed before Read, AtEnd, Write or
 * ResetPeer, as these share the one peer descriptor it stores.
 */
#include "wits/wits_tcp_client.h"

#include "refusing_port.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using wits::WitsTcpClient;
using State = WitsTcpClient::State;
using ConnectResult = WitsTcpClient::ConnectResult;
using SendResult = WitsTcpClient::SendResult;
using EndReason = WitsTcpClient::EndReason;

// A TCP server on 127.0.0.1 with plain sockets, so the test decides when it accepts, reads,
// closes or resets, and how small its receive buffer is.
class TestServer {
public:
    // A receiveBuffer of 0 keeps the system's default size. A constructor can't return a failure,
    // so errors leave m_listen at -1 and callers must check ok() before using the port.
    explicit TestServer(int backlog = 8, int receiveBuffer = 0)
    {
        // Non-blocking, because a blocking accept would stop the event loop that the client in
        // this same thread depends on.
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_listen < 0)
            return;
        // Set before listen, since accepted sockets inherit the size from the listening one and
        // the TCP window is negotiated during the handshake.
        if (receiveBuffer > 0)
            ::setsockopt(m_listen, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        // The port stays zero, so bind picks a free one and parallel test runs don't collide.
        // getsockname then writes the chosen port back into the same structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, backlog) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(m_listen);
            // Marks the failure for ok() and keeps the destructor from closing the descriptor a
            // second time.
            m_listen = -1;
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    ~TestServer()
    {
        ClosePeer();
        StopListening();
    }
    // A copy would own the same descriptors and close them twice.
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool ok() const { return m_listen >= 0; }
    quint16 Port() const { return m_port; }
    QString PortText() const { return QString::number(m_port); }

    // Waits (bounded, the UI thread running) for the client's connection.
    bool Accept(int waitMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < waitMs) {
            // Overwrites m_peer on each try, so a peer from an earlier Accept must be closed
            // before calling this again. A failed try leaves -1, which ClosePeer ignores.
            m_peer = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (m_peer >= 0)
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return false;
    }

    // Reads until count bytes came or the wait ran out (the wait restarts while bytes flow).
    QByteArray Read(qsizetype count, int quietMs = 3000)
    {
        QByteArray got;
        QElapsedTimer quiet;
        quiet.start();
        char buf[65536];
        while (got.size() < count && quiet.elapsed() < quietMs) {
            // Reads whatever is there up to the buffer size, so the result can be longer than
            // count. Surplus bytes therefore show up in the caller's comparison instead of staying
            // unnoticed in the socket.
            const ssize_t n = ::read(m_peer, buf, sizeof buf);
            if (n > 0) {
                got.append(buf, n);
                quiet.restart();
            } else {
                // End of stream and read errors land here as well as "nothing yet". A closed
                // connection thus gives a short result after quietMs, and callers have to check
                // the size.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        }
        return got;
    }
    // Tells whether the client's side has ended. Bytes still waiting are consumed and dropped one
    // per round until read returns 0 or an error other than EAGAIN, so a reset counts as an end
    // too.
    bool AtEnd(int waitMs = 3000)
    {
        QElapsedTimer timer;
        timer.start();
        char c = 0;
        while (timer.elapsed() < waitMs) {
            const ssize_t n = ::read(m_peer, &c, 1);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return false;
    }
    // Expects a single write to take everything, which suits small payloads only: the socket is
    // non-blocking and a full send buffer would cut the write short.
    void Write(const QByteArray& bytes) { ASSERT_EQ(::write(m_peer, bytes.data(), bytes.size()), bytes.size()); }
    void ClosePeer()
    {
        if (m_peer >= 0)
            ::close(m_peer);
        // Resetting to -1 lets the destructor run after a test has already closed or reset the
        // peer.
        m_peer = -1;
    }
    // Closing with a zero linger time sends a reset instead of an orderly end.
    void ResetPeer()
    {
        // The option has to be on the socket before ClosePeer closes it, as it is the close that
        // sends the reset.
        linger abortive{1, 0};
        ::setsockopt(m_peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        ClosePeer();
    }
    void StopListening()
    {
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
    }

private:
    int m_listen = -1;
    int m_peer = -1;
    quint16 m_port = 0;
};

// The condition is checked between rounds of the event loop, so a state that is entered and left
// within one round can be missed. Wait only for states that last.
bool WaitForState(WitsTcpClient& client, State state, int waitMs = 10000)
{
    return QTest::qWaitFor([&] { return client.GetState() == state; }, waitMs);
}

// A record of 120 ANSI bytes that names its number.
QString NumberedRecord(int n)
{
    // The number starts at offset 8, after "&&", CR LF and "0713". For 7 the text is 8 + 1 + 2 =
    // 11 characters, padded with 103 zeros to 114; the 6 closing characters make 120. The reading
    // test below relies on both the offset and the length.
    QString text = QStringLiteral("&&\r\n0713%1\r\n").arg(n);
    text = text.leftJustified(114, QLatin1Char('0'));
    return text + QStringLiteral("\r\n!!\r\n");
}

QByteArray WithZero(const QByteArray& bytes)
{
    QByteArray out = bytes;
    out.append('\0');
    return out;
}

// Follows one connection from Connecting to a user's Disconnect. The texts are queued back to back
// and compared as one byte stream, so a missing, doubled or misplaced zero byte shifts everything
// after it and fails the comparison.
TEST(WitsTcpClient, SendsEachWholeTextWithOneZeroByteAndDropsWhatTheServerSends)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    WitsTcpClient client;
    QSignalSpy states(&client, &WitsTcpClient::StateChanged);
    QSignalSpy failed(&client, &WitsTcpClient::ConnectFailed);
    QSignalSpy lost(&client, &WitsTcpClient::ConnectionLost);
    EXPECT_EQ(client.StateText(), QStringLiteral("未连接"));

    ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1"), server.PortText()), ConnectResult::Started);
    // No event loop has run since Connect, so the attempt can't have been seen to complete yet.
    EXPECT_EQ(client.GetState(), State::Connecting);
    EXPECT_EQ(client.PeerText(), QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    EXPECT_EQ(client.StateText(), QStringLiteral("正在连接 127.0.0.1:%1").arg(server.Port()));
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(WaitForState(client, State::Connected));
    EXPECT_EQ(client.StateText(), QStringLiteral("已连接 127.0.0.1:%1").arg(server.Port()));
    ASSERT_EQ(states.count(), 2);
    EXPECT_EQ(states.at(0).at(0).value<State>(), State::Connecting);
    EXPECT_EQ(states.at(1).at(0).value<State>(), State::Connected);

    // A typed 120-byte record, a hexadecimal rendering (every record's is over 95 bytes) and a
    // text with Chinese characters: each whole, each followed by one zero byte.
    const QString typed = NumberedRecord(7);
    ASSERT_EQ(typed.size(), 120);
    QString hex;
    // The values run from 26 to 2F and repeat. Each gives two digits and a blank, so the 60 groups
    // make 180 characters.
    for (int i = 0; i < 60; ++i)
        hex += QStringLiteral("%1 ").arg(0x26 + i % 10, 2, 16, QLatin1Char('0')).toUpper();
    const QString chinese = QStringLiteral("井斜:2.35\r\n");
    EXPECT_EQ(client.Send(typed), SendResult::Queued);
    EXPECT_EQ(client.Send(hex), SendResult::Queued);
    EXPECT_EQ(client.Send(chinese), SendResult::Queued);
    EXPECT_EQ(client.Send(QString()), SendResult::Queued);  // an empty box sends the zero alone
    // The lengths are 121, 181, 12 and 1 bytes. The two Chinese characters take two bytes each in
    // code page 936, which makes that text 11 bytes before its zero.
    const QByteArray expected = WithZero(typed.toLatin1()) + WithZero(hex.toLatin1()) +
                                WithZero(QByteArray("\xBE\xAE\xD0\xB1:2.35\r\n")) + QByteArray(1, '\0');
    EXPECT_EQ(server.Read(expected.size()), expected);
    // Waited for rather than read at once, because the server having the bytes doesn't mean the
    // client has already updated its counter. The empty text counts as a record, hence 4.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.GetCounters().sent == 4; }, 10000));

    // What the server sends is read and dropped.
    server.Write(QByteArray(1000, 'x'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.GetCounters().bytesDropped == 1000; }, 10000));
    EXPECT_EQ(client.GetState(), State::Connected);

    client.Disconnect();
    EXPECT_EQ(client.GetState(), State::NotConnected);
    EXPECT_EQ(client.LastEndReason(), EndReason::ClosedByUser);
    EXPECT_TRUE(server.AtEnd());
    EXPECT_EQ(client.Send(typed), SendResult::NotConnected);
    EXPECT_EQ(client.GetCounters().notConnected, 1u);
    // Leaves time for a late signal: an end the user asked for must be reported neither as a
    // failed attempt nor as a lost connection.
    QTest::qWait(50);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(lost.count(), 0);
    client.Disconnect();  // nothing to do
}

// Checks which texts Connect takes. Refusals come back directly as the result, without a state
// change or a signal.
TEST(WitsTcpClient, PortAndAddressTextsAreReadOrRefusedWithoutAnAttempt)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    WitsTcpClient client;
    QSignalSpy states(&client, &WitsTcpClient::StateChanged);

    struct Case {
        QString address;
        QString port;
        ConnectResult result;
    };
    // Ports outside 1 to 65535 are refused, and so are host names such as "localhost", as only
    // numeric addresses are taken. The last address has 87 trailing blanks, 96 characters in all,
    // and is refused although a single trailing blank is accepted below.
    const Case refused[] = {
        {QStringLiteral("127.0.0.1"), QStringLiteral("abc"), ConnectResult::InvalidPort},
        {QStringLiteral("127.0.0.1"), QString(), ConnectResult::InvalidPort},
        {QStringLiteral("127.0.0.1"), QStringLiteral("0"), ConnectResult::InvalidPort},
        {QStringLiteral("127.0.0.1"), QStringLiteral("70000"), ConnectResult::InvalidPort},
        {QStringLiteral("abc"), QStringLiteral("abc"), ConnectResult::InvalidPort},  // the port is read first
        // Only a whole port: these once connected to 1000, 80 or the port before the point.
        {QStringLiteral("127.0.0.1"), QStringLiteral("1e3"), ConnectResult::InvalidPort},
        {QStringLiteral("127.0.0.1"), QStringLiteral("80abc"), ConnectResult::InvalidPort},
        {QStringLiteral("127.0.0.1"), server.PortText() + QStringLiteral(".9"), ConnectResult::InvalidPort},
        {QStringLiteral("127.0.0.1"), QStringLiteral("1,5"), ConnectResult::InvalidPort},
        {QStringLiteral("127.0.0.1"), QStringLiteral("1e39"), ConnectResult::InvalidPort},
        {QStringLiteral("127.0.0.1"), QStringLiteral("1e400"), ConnectResult::InvalidPort},
        {QStringLiteral("127.0.0.1"), QStringLiteral("nan"), ConnectResult::InvalidPort},
        {QStringLiteral("abc.def"), server.PortText(), ConnectResult::InvalidAddress},
        {QStringLiteral("localhost"), server.PortText(), ConnectResult::InvalidAddress},
        {QString(), server.PortText(), ConnectResult::InvalidAddress},
        {QStringLiteral("127.0.0.1") + QString(87, QLatin1Char(' ')), server.PortText(), ConnectResult::InvalidAddress},
    };
    // One client serves all cases, so a refusal must also leave it fit for the next Connect.
    for (const Case& c : refused) {
        SCOPED_TRACE((c.address + QStringLiteral(" / ") + c.port).toStdString());
        EXPECT_EQ(client.Connect(c.address, c.port), c.result);
        EXPECT_EQ(client.GetState(), State::NotConnected);
    }
    EXPECT_EQ(states.count(), 0);

    // Blanks around the port are no part of it; blanks after the address end it.
    ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1 "), QStringLiteral(" ") + server.PortText() + QStringLiteral(" ")),
              ConnectResult::Started);
    // The peer text is built from the values as read, without the blanks that were typed.
    EXPECT_EQ(client.PeerText(), QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(WaitForState(client, State::Connected));
    client.Disconnect();

    // The short IPv4 form: the last number fills the remaining three bytes, so 127.1 means
    // 127.0.0.1. The attempt is cancelled at once, so it doesn't matter whether anything listens
    // on port 80.
    ASSERT_EQ(client.Connect(QStringLiteral("127.1"), QStringLiteral("80")), ConnectResult::Started);
    EXPECT_EQ(client.PeerText(), QStringLiteral("127.0.0.1:80"));
    client.Disconnect();  // cancels the attempt: no failure is reported
    EXPECT_EQ(client.GetState(), State::NotConnected);
}

// Covers the two ways an attempt can fail by itself, one after the other on the same client, so
// the second also shows that a failed attempt doesn't block a new one.
TEST(WitsTcpClient, RefusedOrUnansweredAttemptsFailBackToNotConnected)
{
    // A port bound for the whole test but never listened on: the attempt is refused.
    testenv::RefusingPort refusing;
    ASSERT_TRUE(refusing.ok());
    const quint16 closedPort = refusing.Port();
    WitsTcpClient client;
    QSignalSpy failed(&client, &WitsTcpClient::ConnectFailed);
    QSignalSpy lost(&client, &WitsTcpClient::ConnectionLost);
    ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1"), QString::number(closedPort)), ConnectResult::Started);
    // The spy's wait only sees signals emitted after it starts, so this also requires that Connect
    // report the refusal through the event loop and not from within the call.
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_EQ(failed.at(0).at(0).value<EndReason>(), EndReason::Refused);
    EXPECT_EQ(client.GetState(), State::NotConnected);
    EXPECT_EQ(client.Send(QStringLiteral("&&\r\n!!\r\n")), SendResult::NotConnected);

    // A server whose accept queue is full never answers: the attempt ends at the timeout.
    TestServer full(0);
    ASSERT_TRUE(full.ok());
    std::vector<int> fillers;
    // Linux still completes a connection with a backlog of 0, so the fillers use up that room
    // first. The results of the non-blocking connects are ignored, and the sockets must stay open
    // until the client's attempt is over.
    for (int i = 0; i < 3; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(full.Port());
        ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(s);
    }
    QTest::qWait(50);
    // Far below the 10 seconds the spy waits, so the client's own timeout is what ends the
    // attempt.
    client.SetConnectTimeout(std::chrono::milliseconds(300));
    ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1"), full.PortText()), ConnectResult::Started);
    ASSERT_TRUE(failed.wait(10000));
    // Index 1, because the spy already holds the refusal from the first attempt.
    EXPECT_EQ(failed.at(1).at(0).value<EndReason>(), EndReason::TimedOut);
    EXPECT_EQ(client.GetState(), State::NotConnected);
    EXPECT_EQ(lost.count(), 0);
    for (int s : fillers)
        ::close(s);
}

// Runs the same steps for an orderly close and for a reset, each with a fresh server and client.
// Either way one ConnectionLost signal is due and no ConnectFailed.
TEST(WitsTcpClient, ServerEndingTheConnectionIsReportedWithItsTime)
{
    struct Case {
        const char* name;
        bool reset;
    };
    for (const Case& c : {Case{"closed", false}, Case{"reset", true}}) {
        SCOPED_TRACE(c.name);
        TestServer server;
        ASSERT_TRUE(server.ok());
        WitsTcpClient client;
        const QDateTime endTime(QDate(2024, 3, 5), QTime(7, 8, 9));
        // A fixed clock lets the reported end time be compared exactly.
        client.SetClock([&] { return endTime; });
        QSignalSpy failed(&client, &WitsTcpClient::ConnectFailed);
        QSignalSpy lost(&client, &WitsTcpClient::ConnectionLost);
        ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1"), server.PortText()), ConnectResult::Started);
        ASSERT_TRUE(server.Accept());
        ASSERT_TRUE(WaitForState(client, State::Connected));
        ASSERT_EQ(client.Send(NumberedRecord(1)), SendResult::Queued);
        // 120 bytes and the zero. Reading them all matters for the "closed" case: closing a socket
        // with unread input makes Linux send a reset, and the two cases would become the same.
        ASSERT_EQ(server.Read(121).size(), 121);

        if (c.reset)
            server.ResetPeer();
        else
            server.ClosePeer();
        // The end has reached the client's kernel, not yet the client: the records sent now go
        // to a dead connection, and no SIGPIPE may end the process.
        ::usleep(20000);
        // The pause above and this loop don't run the event loop, so the client still believes it
        // is connected and must queue all 50 records.
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(client.Send(NumberedRecord(100 + i)), SendResult::Queued);
        ASSERT_TRUE(QTest::qWaitFor([&] { return lost.count() >= 1; }, 10000));
        QTest::qWait(50);
        // The extra wait would let a second report arrive: 50 records sent to a dead connection
        // must still give one signal.
        ASSERT_EQ(lost.count(), 1);
        EXPECT_EQ(failed.count(), 0);
        const auto reason = lost.at(0).at(0).value<EndReason>();
        // The client's writes compete with its noticing of the end, so either reason is accepted.
        EXPECT_TRUE(reason == EndReason::ClosedByServer || reason == EndReason::Lost);
        const QDateTime at = lost.at(0).at(1).toDateTime();
        EXPECT_EQ(at, endTime);
        EXPECT_EQ(client.GetState(), State::NotConnected);
        EXPECT_EQ(client.LastEndTime(), at);
        EXPECT_TRUE(client.StateText().contains(QStringLiteral("07:08:09"))) << client.StateText().toStdString();

        // Later sends are counted as not sent; the records that were waiting count as lost.
        EXPECT_EQ(client.Send(NumberedRecord(2)), SendResult::NotConnected);
        const auto counters = client.GetCounters();
        EXPECT_EQ(counters.notConnected, 1u);
        // 1 record read by the server plus 50 sent after the end. How they divide between the two
        // counters depends on timing, but none may go missing or be counted twice. The refused
        // record is in notConnected alone.
        EXPECT_EQ(counters.sent + counters.lostPending, 51u);
        EXPECT_EQ(counters.pendingBytes, 0);
    }
}

// Checks that a full queue refuses whole records and never cuts one. The small receive buffer
// makes the sender's side fill up sooner.
TEST(WitsTcpClient, ServerThatStopsReadingGetsWholeRecordsInOrderWhenItReadsAgain)
{
    TestServer server(8, 4096);
    ASSERT_TRUE(server.ok());
    WitsTcpClient client;
    ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1"), server.PortText()), ConnectResult::Started);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(WaitForState(client, State::Connected));

    // The server reads nothing while far more than the kernel's buffers and the 1 MiB cap go out.
    const int total = 60000;
    int accepted = 0;
    qint64 maxPending = 0;
    // 60,000 records of 121 bytes are about 7.3 million bytes, enough to force refusals. Each
    // result must be Queued or QueueFull; a full queue may not end the connection.
    for (int i = 0; i < total; ++i) {
        const SendResult result = client.Send(NumberedRecord(i));
        ASSERT_TRUE(result == SendResult::Queued || result == SendResult::QueueFull);
        accepted += result == SendResult::Queued ? 1 : 0;
        maxPending = std::max(maxPending, client.GetCounters().pendingBytes);
        // Pumping only now and then lets the client write to its socket between bursts while the
        // queue still gets a chance to fill within them.
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    EXPECT_LE(maxPending, WitsTcpClient::kMaxPendingBytes);
    const auto counters = client.GetCounters();
    EXPECT_GT(counters.queueFull, 0u);
    // Accepted and refused records must add up to all that were offered.
    EXPECT_EQ(static_cast<uint64_t>(accepted) + counters.queueFull, static_cast<uint64_t>(total));
    EXPECT_EQ(client.GetState(), State::Connected);

    // Reading again: every accepted record, whole, in order, each ended by one zero byte.
    const QByteArray got = server.Read(static_cast<qsizetype>(accepted) * 121, 5000);
    ASSERT_EQ(got.size(), static_cast<qsizetype>(accepted) * 121);
    int previous = -1;
    for (qsizetype at = 0; at < got.size(); at += 121) {
        ASSERT_EQ(got.at(at + 120), '\0') << "record at byte " << at;
        const QByteArray piece = got.mid(at, 120);
        // The search starts at 8 to skip the CR LF at offset 2. For record 345 it finds the next
        // one at 11, so the 3 characters from offset 8 are the number. Rebuilding the record from
        // it then checks every other byte.
        const int n = piece.mid(8, piece.indexOf("\r\n", 8) - 8).toInt();
        ASSERT_EQ(piece, NumberedRecord(n).toLatin1()) << "record at byte " << at;
        // Gaps are expected where records were refused, so the numbers need only rise. That still
        // catches duplicates and reordering, and starting from -1 admits record 0.
        ASSERT_GT(n, previous);
        previous = n;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.GetCounters().sent == static_cast<uint64_t>(accepted); }, 10000));
    EXPECT_EQ(client.GetCounters().pendingRecords, 0u);
}

}  // namespace
