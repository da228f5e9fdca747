/*
 * Joins one user's programs over local sockets, with both directions driven by the Qt event loop.
 * On the receiving side a readable socket fills a buffer per client, whole frames are decoded from
 * it in order, and an accepted frame becomes a posted message or raises the window. On the sending
 * side a title is turned into a connection and a numeric handle, and frames pass through a queue
 * per connection, whose leftovers are flushed once the socket is writable. Callbacks hold an id or
 * a handle and look the connection up again, because it may be closed before they run.
 */
#include "platform/window_link_qt.h"

#include "platform/companion.h"
#include "platform/file_io.h"
#include "platform/message_target.h"
#include "platform/window_messages.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// Returns false so that a caller can report and leave in one statement; a null error means the
// caller does not want the text.
bool Fail(std::string* error, std::string text)
{
    if (error != nullptr)
        *error = std::move(text);
    return false;
}

// Close-on-exec matters because RaiseOrStart launches other programs: a child that inherited a
// descriptor would keep the connection open after we close it.
int NewSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Decides what Listen does when the address is taken: Stale removes the file and binds again,
// Absent just binds again, Live and Unknown leave the file alone.
enum class Probe { Live, Stale, Absent, Unknown };

// What holds the address: a live listener, a socket nobody listens on, or nothing.
Probe ProbeListener(const sockaddr_un& address)
{
    const int fd = NewSocket();
    if (fd < 0)
        return Probe::Unknown;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Saved before close(), which may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (rc == 0 || err == EAGAIN || err == EINPROGRESS)
        return Probe::Live;  // a full backlog still means someone listens
    if (err == ECONNREFUSED)
        return Probe::Stale;
    // The file can vanish between the failed bind and this probe, for instance when its owner
    // shuts down.
    if (err == ENOENT)
        return Probe::Absent;
    return Probe::Unknown;
}

}  // namespace

// ---------------- listener ----------------

WindowLinkServer::WindowLinkServer(MessageTarget* target, QWidget* window, QObject* parent)
    : QObject(parent), m_target(target), m_window(window)
{
}

WindowLinkServer::~WindowLinkServer()
{
    Close();
}

// Posts are refused until their number is added here. The set survives Close(), so numbers may be
// registered before or after Listen, and adding one twice changes nothing.
void WindowLinkServer::AcceptMessage(MessageId<void> msg)
{
    m_accepted.insert(msg.number);
}

// The span handed to the observer points into the client's receive buffer, so it is good only
// during the call; an observer that keeps the bytes must copy them. An empty function turns
// observing off.
void WindowLinkServer::SetFrameObserver(std::function<void(std::span<const uint8_t>)> observer)
{
    m_observer = std::move(observer);
}

bool WindowLinkServer::Listen(const std::string& title, std::string* error)
{
    sockaddr_un address {};
    // Only the result counts here: the address is discarded and the other overload builds its own.
    if (!RunSocketAddress(title, address))
        return Fail(error, "the window link is off");
    return Listen(RunLinkFolder(), title, error);
}

bool WindowLinkServer::Listen(const std::string& folder, const std::string& title, std::string* error)
{
    // Any earlier listener goes first, so a failed call leaves the window not listening even if it
    // was before.
    Close();
    sockaddr_un address {};
    std::string text;
    if (!LinkSocketAddress(folder, title, address, &text))
        return Fail(error, text);
    const std::string path = LinkSocketPath(folder, title);

    const int fd = NewSocket();
    if (fd < 0)
        return Fail(error, std::string("socket: ") + std::strerror(errno));
    auto bindOnce = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0; };
    bool bound = bindOnce();
    if (!bound && errno == EADDRINUSE) {
        struct stat st {};
        // On Linux, connecting to an ordinary file is refused just like connecting to a dead
        // socket, so without this test the probe would report Stale and the file would be deleted.
        if (::lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
            ::close(fd);
            return Fail(error, path + " exists and is not a socket");
        }
        switch (ProbeListener(address)) {
        case Probe::Live:
            // Another instance has the title; like a second window of the same title, this one
            // stays unreachable.
            ::close(fd);
            return Fail(error, "another window listens under \"" + title + "\"");
        case Probe::Stale:
            ::unlink(path.c_str());  // left by a listener that died
            bound = bindOnce();
            break;
        case Probe::Absent:
            bound = bindOnce();
            break;
        case Probe::Unknown:
            break;
        }
    }
    if (!bound) {
        const int err = errno;
        ::close(fd);
        return Fail(error, FileErrorText("cannot listen on", path, err));
    }
    ::chmod(path.c_str(), 0600);
    // bind() has already created the file, but nobody can connect before this call, so the 0600
    // mode is in place before the first client.
    if (::listen(fd, static_cast<int>(kMaxClients)) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return Fail(error, FileErrorText("cannot listen on", path, err));
    }
    // Device and inode identify the file we created; Close() compares them before it removes
    // anything at the path.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        m_socketDev = st.st_dev;
        m_socketIno = st.st_ino;
    }
    m_listenFd = fd;
    m_path = path;
    m_acceptNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this, [this] { OnAcceptable(); });
    return true;
}

// Safe to repeat and to call when nothing is open. The notifier goes before its descriptor is
// closed, so Qt never watches a closed or reused number. Counters and accepted message numbers are
// kept.
void WindowLinkServer::Close()
{
    while (!m_clients.empty())
        DropClient(m_clients.begin()->first);
    m_acceptNotifier.reset();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        // Only our own socket file: a later instance may have replaced it.
        struct stat st {};
        if (::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_socketDev && st.st_ino == m_socketIno)
            ::unlink(m_path.c_str());
    }
    m_path.clear();
}

void WindowLinkServer::OnAcceptable()
{
    // A few per turn: a flood of connections cannot hold the UI thread.
    for (std::size_t i = 0; i <= kMaxClients; ++i) {
        // The listening socket is non-blocking, so an empty backlog ends the loop here.
        // Connections left after the last round raise the notifier again.
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // A surplus client is accepted and closed at once rather than left waiting in the backlog.
        // With no clients and nine waiting, the nine rounds admit eight and refuse the ninth.
        if (!PeerIsOurUser(fd) || m_clients.size() >= kMaxClients) {
            ::close(fd);
            ++m_refusedPeers;
            continue;
        }
        // Ids are not reused, so a late notifier or timer callback for a dropped client finds
        // nothing instead of reaching a newer one.
        const int id = m_nextClientId++;
        Client& client = m_clients[id];
        client.fd = fd;
        client.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(client.notifier.get(), &QSocketNotifier::activated, this, [this, id] { OnReadable(id); });
    }
}

// Reads at most one chunk per signal; if more is waiting, the notifier fires again. At end of file
// it would fire without end, which is why it is switched off there.
void WindowLinkServer::OnReadable(int id)
{
    auto it = m_clients.find(id);
    if (it == m_clients.end())
        return;
    Client& client = it->second;
    uint8_t chunk[4096];
    const ssize_t n = ::recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return;
        DropClient(id);
        return;
    }
    if (n == 0) {
        // Hung up: what arrived whole before is still delivered.
        client.notifier->setEnabled(false);
        client.eof = true;
    } else {
        client.buffer.insert(client.buffer.end(), chunk, chunk + n);
    }
    ProcessFrames(id);
}

// Runs after each read and again from the timer below. The smallest frame is 8 bytes, so a full
// 4096-byte chunk read into an empty buffer can hold 512 frames, which take eight turns of 64.
void WindowLinkServer::ProcessFrames(int id)
{
    auto it = m_clients.find(id);
    if (it == m_clients.end())
        return;
    Client& client = it->second;
    client.continuationPending = false;
    std::size_t offset = 0;
    int frames = 0;
    bool more = false;
    for (;;) {
        const std::span<const uint8_t> rest(client.buffer.data() + offset, client.buffer.size() - offset);
        DecodeResult r = DecodeFrame(rest);
        // Frame boundaries are lost after a bad frame, so the connection is given up. Good frames
        // ahead of it in the buffer have already been delivered.
        if (r.status == DecodeStatus::Bad) {
            ++m_badFrames;
            DropClient(id);
            return;
        }
        if (r.status == DecodeStatus::NeedMore)
            break;
        // Tested after decoding, so a continuation is scheduled only when another whole frame is
        // really there; a partial one just waits for more bytes.
        if (frames == kMaxFramesPerTurn) {
            more = true;
            break;
        }
        if (m_observer)
            m_observer(rest.first(r.consumed));
        offset += r.consumed;
        ++frames;
        Deliver(r.frame);
    }
    // Removed in one go, since each erase moves the tail. Three posts of 20 bytes followed by 5
    // bytes of a fourth give offset 60 and leave 5 bytes.
    client.buffer.erase(client.buffer.begin(), client.buffer.begin() + static_cast<std::ptrdiff_t>(offset));

    if (more) {
        // The rest on a later turn; nothing more is read until then, so the buffer stays small.
        client.notifier->setEnabled(false);
        client.continuationPending = true;
        // Passing this as context cancels the call if the server is destroyed first.
        QTimer::singleShot(0, this, [this, id] {
            auto again = m_clients.find(id);
            if (again == m_clients.end() || !again->second.continuationPending)
                return;
            ProcessFrames(id);
        });
        return;
    }
    if (client.eof) {
        // A partial frame left at the hang-up is dropped with the connection, and counted.
        if (!client.buffer.empty())
            ++m_badFrames;
        DropClient(id);
        return;
    }
    client.notifier->setEnabled(true);
}

// The accepted set applies to posts only. m_target and m_window are QPointers, which turn null
// when their object is destroyed, hence the tests.
void WindowLinkServer::Deliver(const LinkFrame& frame)
{
    switch (frame.kind) {
    case link_wire::kKindPost:
        if (m_accepted.count(frame.msg) == 0) {
            ++m_refusedMessages;
            return;
        }
        if (m_target)
            m_target->PostMessage(frame.msg, frame.wParam, frame.lParam);
        break;
    case link_wire::kKindCopyData:
        if (m_target)
            m_target->PostMessage(WM_COPYDATA, frame.wParam, static_cast<intptr_t>(frame.dwData),
                                  CopyDataPayload{frame.dwData, frame.data});
        break;
    case link_wire::kKindBringToFront:
        if (m_window) {
            // Raising alone would not open a minimised window, so it is restored first.
            m_window->showNormal();
            m_window->raise();
            m_window->activateWindow();
        }
        break;
    default:
        return;
    }
    ++m_delivered;
}

// Destroys the Client, so callers must not touch their reference or iterator to it afterwards. An
// unknown id is ignored.
void WindowLinkServer::DropClient(int id)
{
    auto it = m_clients.find(id);
    if (it == m_clients.end())
        return;
    Client& client = it->second;
    if (client.notifier) {
        // May be inside this notifier's own signal: delete it later.
        client.notifier->setEnabled(false);
        client.notifier.release()->deleteLater();
    }
    ::close(client.fd);
    m_clients.erase(it);
}

// ---------------- sender ----------------

WindowLink::WindowLink(QObject* parent) : QObject(parent) {}

WindowLink::~WindowLink()
{
    while (!m_peers.empty())
        Disconnect(m_peers.begin()->first);
}

// Polls without waiting and drains stray input until none is left: 600 bytes take reads of 256,
// 256 and 88. An interrupted call counts as alive, so a signal does not cost a good connection.
bool WindowLink::IsAlive(int fd)
{
    for (;;) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 0) < 0)
            return errno == EINTR;
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            return false;
        if ((p.revents & POLLIN) == 0)
            return true;
        // The listener never answers; anything it does send is read and ignored.
        uint8_t scratch[256];
        const ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
}

WindowLink::WindowHandle WindowLink::FindWindow(const std::string& title)
{
    sockaddr_un address {};
    if (!RunSocketAddress(title, address))
        return 0;
    return FindWindowIn(RunLinkFolder(), title);
}

// Asking twice for a live window returns the same handle. After a reconnect the handle is new, and
// sends to the old one fail.
WindowLink::WindowHandle WindowLink::FindWindowIn(const std::string& folder, const std::string& title)
{
    sockaddr_un address {};
    if (!LinkSocketAddress(folder, title, address))
        return 0;
    const std::string key = LinkSocketPath(folder, title);
    if (auto it = m_peers.find(key); it != m_peers.end()) {
        if (IsAlive(it->second->fd))
            return it->second->handle;
        Disconnect(key);  // hung up: connect again below
    }

    const int fd = NewSocket();
    if (fd < 0)
        return 0;
    // Non-blocking: a listener with a full backlog counts as not there, it never holds us up.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !PeerIsOurUser(fd)) {
        ::close(fd);
        return 0;
    }
    auto peer = std::make_unique<Peer>();
    peer->handle = m_nextHandle++;
    peer->fd = fd;
    peer->writable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    // An idle socket is nearly always writable, so an enabled notifier would keep the event loop
    // spinning; Handle() switches it on only while frames wait.
    peer->writable->setEnabled(false);
    const WindowHandle handle = peer->handle;
    connect(peer->writable.get(), &QSocketNotifier::activated, this, [this, handle] {
        if (Peer* p = PeerOf(handle))
            Handle(*p, p->queue.Flush(p->fd));
    });
    m_peers[key] = std::move(peer);
    return handle;
}

// Peers are keyed by path, so a handle needs a linear search.
WindowLink::Peer* WindowLink::PeerOf(WindowHandle window)
{
    if (window == 0)
        return nullptr;
    for (auto& [key, peer] : m_peers)
        if (peer->handle == window)
            return peer.get();
    return nullptr;
}

// Keeps the notifier in step with the queue. On HungUp the peer is destroyed, so the caller must
// not use it after this returns.
void WindowLink::Handle(Peer& peer, LinkSendQueue::Result result)
{
    switch (result) {
    case LinkSendQueue::Result::Sent:
        peer.writable->setEnabled(peer.queue.HasPending());
        break;
    case LinkSendQueue::Result::Queued:
        peer.writable->setEnabled(true);
        break;
    case LinkSendQueue::Result::Dropped:
        break;
    case LinkSendQueue::Result::HungUp:
        for (auto& [key, p] : m_peers)
            if (p.get() == &peer) {
                Disconnect(key);
                // The erase has invalidated the loop's iterator, so the loop must end here.
                break;
            }
        break;
    }
}

// True means sent or queued, not that the window has acted on it. Handle 0 fails without being
// counted, so the result of a failed FindWindow can be passed straight in.
bool WindowLink::Send(WindowHandle window, const std::vector<uint8_t>& frame)
{
    if (window == 0)
        return false;
    Peer* peer = PeerOf(window);
    if (peer == nullptr || frame.empty()) {
        ++m_droppedUnknown;
        return false;
    }
    const LinkSendQueue::Result result = peer->queue.Send(peer->fd, frame);
    Handle(*peer, result);
    return result == LinkSendQueue::Result::Sent || result == LinkSendQueue::Result::Queued;
}

void WindowLink::Disconnect(const std::string& key)
{
    auto it = m_peers.find(key);
    if (it == m_peers.end())
        return;
    Peer& peer = *it->second;
    peer.queue.DropAll();
    // The queue's count dies with the peer, so it is carried over here. Two frames refused for
    // lack of room and three still waiting add five.
    m_droppedClosed += peer.queue.DroppedFrames();
    if (peer.writable) {
        peer.writable->setEnabled(false);
        peer.writable.release()->deleteLater();  // may be inside its own signal
    }
    ::close(peer.fd);
    m_peers.erase(it);
}

bool WindowLink::PostMessage(WindowHandle window, MessageId<void> msg, uint32_t wParam, int32_t lParam)
{
    return Send(window, EncodePost(msg.number, wParam, lParam));
}

// Data over the limit, say 253 bytes, encodes to an empty frame, which Send() refuses and counts.
bool WindowLink::CopyData(WindowHandle window, uint32_t wParam, uint32_t dwData, std::span<const uint8_t> data)
{
    return Send(window, EncodeCopyData(wParam, dwData, data));
}

bool WindowLink::BringToFront(WindowHandle window)
{
    return Send(window, EncodeBringToFront());
}

// A window that is found but hangs up before the request is taken counts as absent, and the
// program is started.
bool WindowLink::RaiseOrStart(const std::string& title, const std::string& program,
                              const std::vector<std::string>& arguments, std::string* error)
{
    if (const WindowHandle window = FindWindow(title); window != 0 && BringToFront(window))
        return true;
    if (program.empty() || program.find('/') != std::string::npos)
        return Fail(error, "companion program name \"" + program + "\" is not a bare file name");
    const std::string folder = m_programFolder.empty() ? OwnProgramFolder() : m_programFolder;
    if (folder.empty())
        return Fail(error, "the program's own folder cannot be read from /proc/self/exe");
    return StartProgram(folder + "/" + program, arguments, error);
}

// A queue is counted here while its connection is open and through m_droppedClosed afterwards, so
// no frame is counted twice.
uint64_t WindowLink::DroppedCount() const
{
    uint64_t total = m_droppedClosed + m_droppedUnknown;
    for (const auto& [key, peer] : m_peers)
        total += peer->queue.DroppedFrames();
    return total;
}

std::size_t WindowLink::PendingBytes() const
{
    std::size_t total = 0;
    for (const auto& [key, peer] : m_peers)
        total += peer->queue.PendingBytes();
    return total;
}

}  // namespace platform
