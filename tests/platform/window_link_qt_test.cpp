/*
 * Drives a window link over real Unix domain sockets: WindowLink sends posts, copy data and
 * bring-to-front requests, and WindowLinkServer turns the arriving bytes into messages for a
 * MessageTarget. The fixture puts server, target and window in one process, and the target's
 * handlers append to m_received, which the tests then inspect. Since delivery is asynchronous, a
 * test sends first, waits on a condition and only then checks results and counters. Other tests
 * speak raw bytes to the server, stand in for a listener, or fork a child under another uid. The
 * run's folder is remembered, so it has to be reset before a changed environment takes effect.
 */
#include "platform/window_link_qt.h"

#include "platform/message_target.h"
#include "platform/window_messages.h"
#include "child_process.h"
#include "loosened_folders.h"
#include "test_environment.h"

#include "raw_socket.h"

#include "qt_wait.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testenv::Pump;
using testenv::WaitFor;

using testenv::RawConnect;

using namespace platform;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The one number the fixture's server is told to accept with AcceptMessage; a post with another
// number is counted as refused.
constexpr MessageId<void> kSurveyValue{WM_USER + 510};
// Serves as both uid and gid. The expected text "owned by uid 65534" further down repeats the
// number, so the two have to change together.
constexpr uid_t kNobody = 65534;

// Makes a single send call, so a short write gives false instead of being continued. MSG_NOSIGNAL
// turns a closed peer into an error return; without it SIGPIPE would end the test program.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// True once the other end closed the connection.
bool ClosedByPeer(int fd)
{
    // recv gives 0 at end of stream and -1 while the connection is open but idle, so an idle
    // connection keeps the wait going. A byte that does arrive is consumed and thrown away.
    return WaitFor([fd] {
        uint8_t b;
        return ::recv(fd, &b, 1, MSG_DONTWAIT) == 0;
    });
}

// The server is built from the addresses of m_target and m_window, so both are declared before it:
// they exist when it is constructed and outlive it on destruction.
class WindowLinkQtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder choice is remembered between calls, so a result left by an earlier test is
        // cleared before asking again.
        ResetRunLinkFolder();
        m_folder = RunLinkFolder();
        // An empty name means the link is off for this run. A fatal failure in SetUp also keeps
        // the test body from running.
        ASSERT_FALSE(m_folder.empty());
        // Stores a copy of the message, payload included, so the tests can look at it long after
        // the handler returned.
        m_target.MapMessage(kSurveyValue, [this](const Message& m) {
            m_received.push_back(m);
            return intptr_t{0};
        });
        // Copy data needs a handler in the target but no AcceptMessage call on the server; only
        // posted numbers are registered there.
        m_target.MapMessage(WM_COPYDATA.number, [this](const Message& m) {
            m_received.push_back(m);
            return intptr_t{0};
        });
        m_server.AcceptMessage(kSurveyValue);
    }

    std::string m_folder;
    MessageTarget m_target;
    QWidget m_window;
    WindowLinkServer m_server{&m_target, &m_window};
    std::vector<Message> m_received;
};

// Makes four sends on one connection, of which three reach the target. It covers order, the fate
// of a number the server does not take, and that data is copied at the time of the call.
TEST_F(WindowLinkQtTest, FramesReachTheWindowAsCopiesInOrder)
{
    ASSERT_TRUE(m_server.Listen("Wits"));
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a socket would fail the S_ISSOCK check.
    ASSERT_EQ(::lstat((fs::path(m_folder) / "Wits").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    WindowLink link;
    const auto wits = link.FindWindow("Wits");
    ASSERT_NE(wits, 0u);
    EXPECT_EQ(link.FindWindow("Wits"), wits) << "the connection is kept while it lives";

    // 252 bytes is the longest record the link carries. Byte i holds the value i, so the last one
    // is 251 and no value wraps.
    std::vector<uint8_t> record(252);
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i);
    // 0x42B00000 is the bit pattern of the float 88.0, carried unchanged as an integer.
    EXPECT_TRUE(link.PostMessage(wits, kSurveyValue, 0x42B00000u, 15));
    EXPECT_TRUE(link.CopyData(wits, 2, 3681, record));
    record.assign(record.size(), 0);  // the sender's buffer changes at once; the copy stands
    // The send still returns true: the sender does not learn which numbers the server takes. The
    // server counts the message as refused and keeps the connection, as the next post shows.
    EXPECT_TRUE(link.PostMessage(wits, MessageId<void>{WM_USER + 1}, 1, 2));  // not a number Wits takes
    EXPECT_TRUE(link.PostMessage(wits, kSurveyValue, 7, -1));

    // Frames are handled in order, so once the third message is here the refused one before it has
    // been dealt with too, and RefusedMessages can be checked without another wait.
    ASSERT_TRUE(WaitFor([&] { return m_received.size() == 3; }));
    EXPECT_EQ(m_received[0].id, kSurveyValue.number);
    EXPECT_EQ(m_received[0].wParam, 0x42B00000u);
    EXPECT_EQ(m_received[0].lParam, 15);
    EXPECT_EQ(m_received[1].id, WM_COPYDATA.number);
    EXPECT_EQ(m_received[1].wParam, 2u);
    // The dwData value 3681 arrives twice, as lParam and inside the payload, while wParam carries
    // the sender's second argument, 2.
    EXPECT_EQ(m_received[1].lParam, 3681);
    // The pointer form of any_cast gives null for a payload of another type instead of throwing,
    // so a mismatch shows up as a plain test failure.
    const auto* data = std::any_cast<CopyDataPayload>(&m_received[1].payload);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->dwData, 3681u);
    ASSERT_EQ(data->bytes.size(), 252u);
    EXPECT_EQ(data->bytes[251], 251);
    EXPECT_EQ(m_received[2].lParam, -1);
    EXPECT_EQ(m_server.RefusedMessages(), 1u);
    EXPECT_EQ(link.DroppedCount(), 0u);
}

// Starts from a minimised window so that the request has a visible effect. The checks cover being
// visible and no longer minimised.
TEST_F(WindowLinkQtTest, BringToFrontShowsRaisesAndActivates)
{
    m_window.setWindowTitle("Wits");
    m_window.showMinimized();
    ASSERT_TRUE(m_server.Listen("Wits"));
    WindowLink link;
    EXPECT_TRUE(link.BringToFront(link.FindWindow("Wits")));
    // A bring-to-front frame reaches no handler in m_received, so the server's count of delivered
    // frames is what tells that it was carried out.
    ASSERT_TRUE(WaitFor([&] { return m_server.DeliveredFrames() == 1; }));
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_FALSE(m_window.isMinimized());
}

// Handle 0 means "no window". Sending to it fails quietly and does not count as a drop, unlike a
// send to a handle whose connection has gone.
TEST_F(WindowLinkQtTest, NoListenerFindsNothingAndSendsNothing)
{
    WindowLink link;
    testing::internal::CaptureStderr();
    EXPECT_EQ(link.FindWindow("Wits"), 0u);
    EXPECT_FALSE(link.PostMessage(0, kSurveyValue, 1, 15));
    EXPECT_FALSE(link.CopyData(0, 0, 50, std::vector<uint8_t>(48)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing is reported";
    EXPECT_EQ(link.DroppedCount(), 0u);
}

TEST_F(WindowLinkQtTest, StaleSocketIsReplacedLiveListenerIsNot)
{
    // A socket file whose listener died: bound, never listening, closed.
    const std::string path = (fs::path(m_folder) / "Wits").string();
    {
        // bind creates the socket file and close does not remove it, so the file stays behind with
        // nobody listening.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The structure is zeroed and at most size minus one bytes are copied, so the path keeps
        // its terminating zero.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    WindowLink link;
    EXPECT_EQ(link.FindWindow("Wits"), 0u) << "a left-over socket counts as absent";
    std::string error;
    // A plain bind would fail here because the file exists; Listen has to recognise it as dead and
    // replace it.
    ASSERT_TRUE(m_server.Listen("Wits", &error)) << error;

    // A second instance: stays unlinked, the first keeps the title.
    MessageTarget otherTarget;
    // Has its own target, so a message that reached the wrong server would be missing from
    // m_received. The window may be null.
    WindowLinkServer second(&otherTarget, nullptr);
    EXPECT_FALSE(second.Listen("Wits", &error));
    EXPECT_NE(error.find("another window"), std::string::npos) << error;
    // The window is looked up again after the second server was turned away, which shows that the
    // title still leads to the first one.
    EXPECT_TRUE(link.PostMessage(link.FindWindow("Wits"), kSurveyValue, 1, 16));
    ASSERT_TRUE(WaitFor([&] { return m_received.size() == 1; }));

    // Something that is not a socket is never removed.
    const fs::path plain = fs::path(m_folder) / "plain";
    { std::ofstream(plain) << "keep"; }
    // This form takes the folder explicitly. It also shows that a server whose Listen failed can
    // be asked again under another title.
    EXPECT_FALSE(second.Listen(m_folder, "plain", &error));
    EXPECT_TRUE(fs::exists(plain));
}

// Walks through one life cycle: connect, lose the listener, fail and count one drop, then connect
// to a new listener. It uses its own server object so that it can destroy it midway.
TEST_F(WindowLinkQtTest, ConnectionIsMadeAgainAfterAHangUp)
{
    WindowLink link;
    auto server = std::make_unique<WindowLinkServer>(&m_target, nullptr);
    server->AcceptMessage(kSurveyValue);
    ASSERT_TRUE(server->Listen("Wits"));
    const auto first = link.FindWindow("Wits");
    ASSERT_NE(first, 0u);
    server.reset();  // the listener goes: its socket file with it
    EXPECT_FALSE(fs::exists(fs::path(m_folder) / "Wits"));
    EXPECT_EQ(link.FindWindow("Wits"), 0u);
    // The old handle is not quietly tied to something new: the post fails, and the count goes to 1
    // because the handle once stood for a real connection.
    EXPECT_FALSE(link.PostMessage(first, kSurveyValue, 1, 15));
    EXPECT_EQ(link.DroppedCount(), 1u) << "a send to a connection that is gone is counted";

    server = std::make_unique<WindowLinkServer>(&m_target, nullptr);
    server->AcceptMessage(kSurveyValue);
    ASSERT_TRUE(server->Listen("Wits"));
    const auto second = link.FindWindow("Wits");
    ASSERT_NE(second, 0u);
    // A new connection gets a new handle, so code still holding the old one cannot reach the new
    // listener by accident.
    EXPECT_NE(second, first);
    EXPECT_TRUE(link.PostMessage(second, kSurveyValue, 2, 15));
    ASSERT_TRUE(WaitFor([&] { return m_received.size() == 1; }));
    EXPECT_EQ(m_received[0].wParam, 2u);
}

TEST_F(WindowLinkQtTest, BadFrameClosesThatConnectionAndTheNextClientIsServed)
{
    ASSERT_TRUE(m_server.Listen("Wits"));
    const std::string path = m_server.SocketPath();
    // Builds a frame with a length of the caller's choosing, which need not match the content.
    // Numbers go out low byte first, so 268 (0x10C) becomes 0C 01 00 00; extra adds that many zero
    // bytes.
    auto frame = [](uint32_t length, uint32_t kind, std::vector<uint32_t> fields, std::size_t extra) {
        std::vector<uint8_t> out;
        for (uint32_t v : std::initializer_list<uint32_t>{length, kind})
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        for (uint32_t v : fields)
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        out.resize(out.size() + extra);
        return out;
    };
    // In the first case the length is consistent: 4 for the kind, 12 for three fields and 252 of
    // data make 268. Only cbData, one more than the data present, is wrong. The second has to be
    // refused from its length, without waiting for 100000 bytes to come.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
        {"cbData 253", frame(16 + 252, 2, {0, 50, 253}, 252)},
        {"length beyond the bound", frame(100000, 2, {0, 50, 48}, 48)},
        {"kind 9", frame(4, 9, {}, 0)},
    };
    // BadFrames adds up over the server's life, across connections, so the expected value grows by
    // one per case.
    uint64_t badCount = 0;
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        const int fd = RawConnect(path);
        ASSERT_GE(fd, 0);
        // A good frame first: what came before the bad one is still delivered.
        ASSERT_TRUE(WriteAll(fd, EncodePost(kSurveyValue.number, 1, 15)));
        ASSERT_TRUE(WriteAll(fd, bytes));
        // The server counts the bad frame and closes the connection; waiting for the close first
        // makes the count below settled.
        EXPECT_TRUE(ClosedByPeer(fd));
        EXPECT_EQ(m_server.BadFrames(), ++badCount);
        ::close(fd);
    }
    // One good frame per case makes three messages. The result of the wait is not used because the
    // next check reports the actual number.
    WaitFor([&] { return m_received.size() == bad.size(); });
    EXPECT_EQ(m_received.size(), bad.size());

    // The next client is served.
    WindowLink link;
    EXPECT_TRUE(link.PostMessage(link.FindWindow("Wits"), kSurveyValue, 9, 17));
    ASSERT_TRUE(WaitFor([&] { return m_received.size() == bad.size() + 1; }));
    EXPECT_EQ(m_received.back().lParam, 17);
}

TEST_F(WindowLinkQtTest, ManyFramesAcrossTurnsAndAPartialFrameWaits)
{
    ASSERT_TRUE(m_server.Listen("Wits"));
    const int fd = RawConnect(m_server.SocketPath());
    ASSERT_GE(fd, 0);
    // At 20 bytes a post, the whole frames come to 20000 bytes.
    constexpr uint32_t kCount = 1000;  // far more than one turn delivers
    std::vector<uint8_t> all;
    for (uint32_t i = 0; i < kCount; ++i) {
        const auto f = EncodePost(kSurveyValue.number, i, 15);
        all.insert(all.end(), f.begin(), f.end());
    }
    // The first 7 of its 20 bytes hold the complete length and three bytes of the kind, so the
    // server knows how much is coming but must keep waiting.
    const auto last = EncodePost(kSurveyValue.number, kCount, 16);
    all.insert(all.end(), last.begin(), last.begin() + 7);  // half a frame
    // Sending from another thread lets this one go on serving the server; a blocking send from
    // here could fill the socket while nobody reads.
    std::thread writer([&] { WriteAll(fd, all); });
    ASSERT_TRUE(WaitFor([&] { return m_received.size() == kCount; }));
    // After the join the seven extra bytes have been handed over too, so the pause that follows
    // really tests a half-received frame.
    writer.join();
    Pump(50ms);
    EXPECT_EQ(m_received.size(), kCount) << "half a frame is not delivered";
    // Sends the missing 13 bytes separately; the server has to join them to the 7 it kept.
    ASSERT_TRUE(WriteAll(fd, std::vector<uint8_t>(last.begin() + 7, last.end())));
    ASSERT_TRUE(WaitFor([&] { return m_received.size() == kCount + 1; }));
    // Each wParam equals its place in the sequence, so a lost, doubled or swapped message would
    // show here.
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(m_received[i].wParam, i);
    EXPECT_EQ(m_received.back().lParam, 16);
    ::close(fd);
    // Closing the client end must free its place on the server, otherwise departed clients would
    // use up the limit.
    EXPECT_TRUE(WaitFor([&] { return m_server.ClientCount() == 0; }));
}

TEST_F(WindowLinkQtTest, ClientsBeyondTheLimitAreRefused)
{
    ASSERT_TRUE(m_server.Listen("Wits"));
    std::vector<int> fds;
    for (std::size_t i = 0; i < WindowLinkServer::kMaxClients; ++i) {
        fds.push_back(RawConnect(m_server.SocketPath()));
        ASSERT_GE(fds.back(), 0);
    }
    // Waits until the server has taken in the full number; only then is the next connection
    // certain to be the one too many.
    ASSERT_TRUE(WaitFor([&] { return m_server.ClientCount() == WindowLinkServer::kMaxClients; }));
    const int extra = RawConnect(m_server.SocketPath());
    // Connecting still succeeds, because the kernel completes it before the server accepts. The
    // refusal is seen as a close right afterwards.
    ASSERT_GE(extra, 0);
    EXPECT_TRUE(ClosedByPeer(extra));
    EXPECT_EQ(m_server.RefusedPeers(), 1u);
    for (int fd : fds)
        ::close(fd);
    ::close(extra);
}

// Plays the listener by hand. The sender must not block when the peer stops reading: it queues up
// to a limit, drops whole frames beyond it, and sends the rest once there is room.
TEST_F(WindowLinkQtTest, StalledListenerNeverHoldsTheSenderAndDropsAreCounted)
{
    // A listener that accepts and then does not read.
    const std::string path = (fs::path(m_folder) / "Stalled").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    WindowLink link;
    // Succeeds before accept is called, since the kernel completes the connection from the listen
    // backlog.
    const auto window = link.FindWindow("Stalled");
    ASSERT_NE(window, 0u);
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);

    // 10000 frames of 272 bytes are 2720000 bytes, more than the socket and the queue take
    // together, so drops must occur.
    constexpr uint32_t kSent = 10000;
    const std::vector<uint8_t> record(252, 0x33);
    // The loop index travels as dwData and so numbers the frames, which lets the receiving side
    // check their order.
    for (uint32_t i = 0; i < kSent; ++i)
        link.CopyData(window, 2, i, record);  // returns at once whatever the peer does
    EXPECT_GT(link.DroppedCount(), 0u);
    // The queue may pass its capacity by no more than one frame of the largest size.
    EXPECT_LE(link.PendingBytes(), LinkSendQueue::kCapacity + link_wire::kMaxFrame);

    // The peer reads again; the event loop flushes what waited.
    std::vector<uint8_t> received;
    // Takes whatever the socket holds now and returns as soon as recv has nothing more, so it can
    // be called repeatedly inside the wait.
    auto drain = [&] {
        uint8_t buf[65536];
        ssize_t n;
        while ((n = ::recv(peer, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            received.insert(received.end(), buf, buf + n);
    };
    // Reading and waiting have to alternate: the sender can flush only as far as the peer makes
    // room.
    ASSERT_TRUE(WaitFor([&] {
        drain();
        return link.PendingBytes() == 0;
    }));
    // PendingBytes at 0 means that the bytes were handed to the kernel, not that they were read,
    // hence one last read.
    Pump(20ms);
    drain();

    std::size_t at = 0;
    uint32_t frames = 0;
    // Starts below 0 because the first frame may carry dwData 0. The wider signed type holds both
    // -1 and the full unsigned 32-bit range.
    int64_t previous = -1;
    while (at < received.size()) {
        const DecodeResult r = DecodeFrame(std::span(received).subspan(at));
        ASSERT_EQ(r.status, DecodeStatus::Frame) << "torn frame at " << at;
        ASSERT_GT(static_cast<int64_t>(r.frame.dwData), previous) << "out of order";
        previous = r.frame.dwData;
        at += r.consumed;
        ++frames;
    }
    // Each of the 10000 frames either arrived whole or was counted as dropped; none vanished
    // unnoticed.
    EXPECT_EQ(frames + link.DroppedCount(), kSent);
    ::close(peer);
    ::close(listener);
}

// Runs body in a child that has become nobody; its exit status is the result (0 = as expected).
int AsNobody(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    // The child leaves through _exit, which skips exit handlers and static destructors, so it does
    // not tear down the Qt and test state copied from the parent.
    if (pid == 0) {
        // The group has to change first; once the uid is given up, the process may no longer
        // change its gid.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    // WNOHANG polls instead of blocking, because the server the child talks to lives in this
    // process and has to be served meanwhile.
    WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000ms);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST_F(WindowLinkQtTest, ClientOfAnotherUserIsClosedAndDeliversNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_TRUE(m_server.Listen("Wits"));
    // Folder and socket are opened up on purpose. File permissions would otherwise stop the other
    // user first, and the server's own check of the peer would not be tested.
    testenv::LoosenedFolders open(m_folder, 0711);
    ::chmod(m_server.SocketPath().c_str(), 0666);

    const std::string path = m_server.SocketPath();
    const int result = AsNobody([&] {
        const int fd = RawConnect(path);
        if (fd < 0)
            return 1;  // could not even reach it: the test's loosening failed
        const auto f = EncodePost(kSurveyValue.number, 1, 15);
        // The server may close before or after the bytes go out, so a broken or reset connection
        // is as acceptable as a successful send.
        if (::send(fd, f.data(), f.size(), MSG_NOSIGNAL) < 0 && errno != EPIPE && errno != ECONNRESET)
            return 2;
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return 3;  // never closed
        uint8_t b;
        // End of stream and an error both count as closed; only a byte sent back by the server is
        // a failure.
        const ssize_t n = ::recv(fd, &b, 1, 0);
        return n <= 0 ? 0 : 4;
    });
    EXPECT_EQ(result, 0);
    // Allows time for a message that should not come, so that the empty list below means
    // something.
    Pump(50ms);
    EXPECT_EQ(m_server.RefusedPeers(), 1u);
    EXPECT_TRUE(m_received.empty());
    EXPECT_EQ(m_server.DeliveredFrames(), 0u);
}

// The reverse direction: the sender must not hand data to a listener run by someone else. A child
// plays that listener and reports how many bytes it received.
TEST_F(WindowLinkQtTest, ListenerOfAnotherUserIsNotFoundAndGetsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // A folder of nobody's with nobody's listener in it.
    const fs::path theirs = testenv::FreshDir("nobody-link");
    ::chmod(theirs.c_str(), 0700);
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    testenv::LoosenedFolders open(theirs.string(), 0700);

    int report[2];
    // Carries no data: closing the write end is the signal, seen by the child as a hang-up. The
    // child has to close its own copy of that end, or the hang-up would not come.
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    ASSERT_EQ(::pipe(report), 0);
    const std::string path = (theirs / "Wits").string();
    // ready() is called after the socket is bound, listening and open to others, so a failed
    // lookup cannot be blamed on a listener that was not there yet.
    const pid_t pid = testenv::StartChildWhenReady([&](const std::function<void()>& ready) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            return 100;
        ::close(done[1]);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0)
            return 101;
        ::chmod(path.c_str(), 0666);
        ready();
        // Count every byte any client sends until the test says it is done.
        uint32_t total = 0;
        for (;;) {
            pollfd p[2] = {{listener, POLLIN, 0}, {done[0], POLLIN, 0}};
            if (::poll(p, 2, 5000) <= 0 || (p[1].revents & (POLLIN | POLLHUP)) != 0)
                break;
            const int fd = ::accept(listener, nullptr, nullptr);
            for (;;) {
                // The done pipe is watched here as well, so a client that stays connected without
                // sending cannot hold the child past the end of the test.
                pollfd q[2] = {{fd, POLLIN, 0}, {done[0], POLLIN, 0}};
                if (::poll(q, 2, 5000) <= 0 || (q[1].revents & (POLLIN | POLLHUP)) != 0)
                    break;
                uint8_t buf[512];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                total += static_cast<uint32_t>(n);
            }
            ::close(fd);
        }
        [[maybe_unused]] const ssize_t w = ::write(report[1], &total, sizeof total);
        return 0;
    });
    ::close(report[1]);
    ::close(done[0]);
    ASSERT_GT(pid, 0);

    WindowLink link;
    const auto window = link.FindWindowIn(theirs.string(), "Wits");
    EXPECT_EQ(window, 0u) << "the listener runs as another user";
    EXPECT_FALSE(link.PostMessage(window, kSurveyValue, 1, 15));
    ::close(done[1]);

    // Starts at a value other than 0, so a failed read cannot pass for a report of no bytes.
    uint32_t total = 99;
    // The parent closed its own write end above, so if the child dies without reporting, this read
    // returns 0 instead of hanging.
    EXPECT_EQ(::read(report[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
    EXPECT_EQ(total, 0u);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(report[0]);
}

// Each of these folders turns the link off for the run with one clear line, and nothing is sent.
TEST(WindowLinkFolder, UnfitFolderTurnsTheLinkOff)
{
    // Copied into a string because the pointer from getenv may no longer be valid after setenv.
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    // make prepares the unfit folder under the runtime directory; says is a piece of text the
    // report must contain. The text "longer" also selects the lengthened path in the loop.
    struct Case {
        const char* name;
        std::function<void(const fs::path& runtime)> make;
        const char* says;
    };
    // The link's target is itself fit, so the symbolic link is the only reason for refusal.
    const fs::path good = testenv::FreshDir("good-target");
    ::chmod(good.c_str(), 0700);
    std::vector<Case> cases = {
        {"mode 0755", [](const fs::path& r) { fs::create_directory(r / "pelorin"); ::chmod((r / "pelorin").c_str(), 0755); }, "mode 0755"},
        {"symlink", [&](const fs::path& r) { fs::create_directory_symlink(good, r / "pelorin"); }, "symbolic link"},
        {"path too long", [](const fs::path&) {}, "longer"},
    };
    // Giving a folder to another user takes root, so this case is added only then.
    if (::geteuid() == 0)
        cases.push_back({"owned by another user",
                         [](const fs::path& r) {
                             fs::create_directory(r / "pelorin");
                             ::chmod((r / "pelorin").c_str(), 0700);
                             [[maybe_unused]] int rc = ::chown((r / "pelorin").c_str(), kNobody, kNobody);
                         },
                         "owned by uid 65534"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path runtime = testenv::FreshDir("runtime");
        if (std::string(c.says) == "longer") {
            // Pads the path past what a socket address holds. A 30-character path gets 90 more
            // plus a slash, 121 in all. The cap at 100 keeps the subtraction from going below 20.
            runtime /= std::string(120 - std::min<std::size_t>(runtime.string().size(), 100), 'x');
            fs::create_directories(runtime);
        }
        c.make(runtime);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // Must follow setenv: without it the folder chosen for the previous case would still be in
        // use.
        ResetRunLinkFolder();

        MessageTarget target;
        WindowLinkServer server(&target, nullptr);
        WindowLink link;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(server.Listen("Wits"));
        EXPECT_EQ(link.FindWindow("Wits"), 0u);
        EXPECT_FALSE(link.BringToFront(link.FindWindow("Wits")));
        const std::string said = testing::internal::GetCapturedStderr();
        // Several calls on both the server and the link have failed by now, yet the reason is
        // printed just once.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // In the symlink case this path leads into the good folder, so it also shows that nothing
        // was created through the link.
        EXPECT_FALSE(fs::exists(runtime / "pelorin" / "Wits"));
    }
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    // Drops the choice made for the last case, so later tests choose again from the restored
    // variable.
    ResetRunLinkFolder();
}

}  // namespace
