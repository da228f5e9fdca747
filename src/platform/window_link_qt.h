#pragma once
// The window link on the UI thread's event loop.
//
// WindowLinkServer: a window listens under its title. Frames from our own user's programs reach
// the window's MessageTarget as posted messages carrying copies: kind 1 as that message (only
// numbers the window accepts), kind 2 as WM_COPYDATA (wParam, lParam = dwData, payload a
// CopyDataPayload), kind 3 brings the window to the front.
//
// WindowLink: the sending side. FindWindow(title) connects to that window's socket and keeps the
// connection while it lives; every send is non-blocking and what cannot be written waits in a
// bounded queue that the event loop flushes; what does not fit is dropped and counted.

#include "platform/message_id.h"
#include "platform/window_link.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

class QSocketNotifier;
class QWidget;

namespace platform {

class MessageTarget;

class WindowLinkServer : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxClients = 8;
    static constexpr int kMaxFramesPerTurn = 64;

    // target receives the messages; window (may be null) is raised on request.
    WindowLinkServer(MessageTarget* target, QWidget* window, QObject* parent = nullptr);
    ~WindowLinkServer() override;

    // Kind 1 frames with this message's number are delivered; others are dropped and counted.
    // They carry only wParam and lParam, so only a message without payload can be accepted.
    void AcceptMessage(MessageId<void> msg);

    // Starts listening under the title in the run's link folder. A socket left behind by a dead
    // listener is replaced. False, and this window stays unlinked, when the link is off, the
    // path does not fit, or a live listener already holds the title.
    bool Listen(const std::string& title, std::string* error = nullptr);
    bool Listen(const std::string& folder, const std::string& title, std::string* error);
    bool IsListening() const { return m_listenFd >= 0; }
    std::string SocketPath() const { return m_path; }

    // Called with every whole frame as it arrived, before it is checked against the window's
    // accepted numbers (a test receiver records them).
    void SetFrameObserver(std::function<void(std::span<const uint8_t>)> observer);

    std::size_t ClientCount() const { return m_clients.size(); }
    uint64_t RefusedPeers() const { return m_refusedPeers; }      // another uid, or too many
    uint64_t BadFrames() const { return m_badFrames; }            // connection closed for it
    uint64_t RefusedMessages() const { return m_refusedMessages; } // posts the window does not take
    uint64_t DeliveredFrames() const { return m_delivered; }

private:
    struct Client {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        std::vector<uint8_t> buffer;
        bool continuationPending = false;
        bool eof = false;  // the client hung up; what is whole in the buffer is still delivered
    };

    void Close();
    void OnAcceptable();
    void OnReadable(int id);
    void ProcessFrames(int id);
    void Deliver(const LinkFrame& frame);
    void DropClient(int id);

    QPointer<MessageTarget> m_target;
    QPointer<QWidget> m_window;
    std::set<uint32_t> m_accepted;
    std::function<void(std::span<const uint8_t>)> m_observer;

    int m_listenFd = -1;
    std::string m_path;
    dev_t m_socketDev = 0;
    ino_t m_socketIno = 0;
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;
    std::map<int, Client> m_clients;
    int m_nextClientId = 1;

    uint64_t m_refusedPeers = 0;
    uint64_t m_badFrames = 0;
    uint64_t m_refusedMessages = 0;
    uint64_t m_delivered = 0;
};

class WindowLink : public QObject {
    Q_OBJECT
public:
    // A found window: 0 is none. A handle stays good while its connection lives.
    using WindowHandle = uint64_t;

    explicit WindowLink(QObject* parent = nullptr);
    ~WindowLink() override;

    // The window listening under the title, by its socket in the run's link folder; 0 when there
    // is none, the link is off, or the listener runs as another user. Nothing is reported.
    WindowHandle FindWindow(const std::string& title);
    // The same in a given folder (already checked by the caller).
    WindowHandle FindWindowIn(const std::string& folder, const std::string& title);

    // Non-blocking sends; false when the message was not sent or queued (dropped and counted,
    // or no such window).
    bool PostMessage(WindowHandle window, MessageId<void> msg, uint32_t wParam, int32_t lParam);
    bool CopyData(WindowHandle window, uint32_t wParam, uint32_t dwData, std::span<const uint8_t> data);
    bool BringToFront(WindowHandle window);

    // Brings the window with the title to the front, or when there is none starts the program
    // from our own folder with the arguments. False when neither happened.
    bool RaiseOrStart(const std::string& title, const std::string& program,
                      const std::vector<std::string>& arguments, std::string* error = nullptr);
    // Folder RaiseOrStart starts programs from; our own folder unless set (tests).
    void SetProgramFolder(std::string folder) { m_programFolder = std::move(folder); }

    // Messages dropped since the start: no room in a peer's queue, or the peer hung up.
    uint64_t DroppedCount() const;
    // Bytes waiting for all peers.
    std::size_t PendingBytes() const;

private:
    struct Peer {
        WindowHandle handle = 0;
        int fd = -1;
        LinkSendQueue queue;
        std::unique_ptr<QSocketNotifier> writable;
    };

    Peer* PeerOf(WindowHandle window);
    bool Send(WindowHandle window, const std::vector<uint8_t>& frame);
    void Handle(Peer& peer, LinkSendQueue::Result result);
    void Disconnect(const std::string& key);
    static bool IsAlive(int fd);

    std::map<std::string, std::unique_ptr<Peer>> m_peers;  // by socket path
    WindowHandle m_nextHandle = 1;
    uint64_t m_droppedClosed = 0;  // counted by queues of closed connections
    uint64_t m_droppedUnknown = 0; // sends to a handle whose connection is gone
    std::string m_programFolder;
};

}  // namespace platform
