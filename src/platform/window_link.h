#pragma once
// The window link between our programs: a Unix local socket per listening window, named after
// its title, in one private folder. This half is the part without an event loop: the wire codec
// both ends share, the folder choice and its checks, the peer's uid, and the sender's bounded
// queue. The listener and the sender that run on the UI thread are in window_link_qt.h.
//
// Wire format, little-endian: uint32 body length, then the body: uint32 kind and its fields.
//   kind 1 post        {uint32 msg, uint32 wParam, int32 lParam}
//   kind 2 copy data   {uint32 wParam, uint32 dwData, uint32 cbData, cbData bytes (at most 252)}
//   kind 3 bring to front (no fields)

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct sockaddr_un;

namespace platform {

namespace link_wire {
constexpr uint32_t kKindPost = 1;
constexpr uint32_t kKindCopyData = 2;
constexpr uint32_t kKindBringToFront = 3;

constexpr std::size_t kHeaderSize = 4;        // the body length
constexpr std::size_t kMaxCopyData = 252;     // one ResDepthRecord
constexpr std::size_t kPostBody = 4 + 3 * 4;
constexpr std::size_t kCopyDataFixed = 4 + 3 * 4;
constexpr std::size_t kBringToFrontBody = 4;
constexpr std::size_t kMinBody = kBringToFrontBody;
constexpr std::size_t kMaxBody = kCopyDataFixed + kMaxCopyData;
constexpr std::size_t kMaxFrame = kHeaderSize + kMaxBody;
static_assert(kPostBody == 16 && kCopyDataFixed == 16 && kMaxFrame == 272);
}  // namespace link_wire

// What a listener delivers with WM_COPYDATA: the record code and the listener's own copy of the
// bytes (the sender's buffer is long gone).
struct CopyDataPayload {
    uint32_t dwData = 0;
    std::vector<uint8_t> bytes;

    bool operator==(const CopyDataPayload&) const = default;
};

struct LinkFrame {
    uint32_t kind = 0;
    // kind 1
    uint32_t msg = 0;
    uint32_t wParam = 0;  // kinds 1 and 2
    int32_t lParam = 0;
    // kind 2
    uint32_t dwData = 0;
    std::vector<uint8_t> data;

    bool operator==(const LinkFrame&) const = default;
};

std::vector<uint8_t> EncodePost(uint32_t msg, uint32_t wParam, int32_t lParam);
// Empty when the data is longer than link_wire::kMaxCopyData: such a message is never cut.
std::vector<uint8_t> EncodeCopyData(uint32_t wParam, uint32_t dwData, std::span<const uint8_t> data);
std::vector<uint8_t> EncodeBringToFront();

enum class DecodeStatus { Frame, NeedMore, Bad };

struct DecodeResult {
    DecodeStatus status = DecodeStatus::NeedMore;
    std::size_t consumed = 0;  // bytes of the frame, when one was decoded
    LinkFrame frame;
    std::string error;         // why the frame is bad
};

// Decodes the first frame of the bytes. A length out of bounds is bad as soon as the length is
// there; a partial frame needs more; a whole frame is checked field by field (kind known, the
// length matching the kind, cbData at most 252 and matching the length).
DecodeResult DecodeFrame(std::span<const uint8_t> bytes);

// ---- the folder of the sockets ----

// $XDG_RUNTIME_DIR/pelorin when the variable is set and not empty, else /tmp/pelorin-<uid>.
std::string DefaultLinkFolder();

// Empty when the folder is fit for our sockets: lstat finds a directory (not a symlink) owned by
// uid with no group or other permission bits. Otherwise one line saying what is wrong.
std::string CheckLinkFolder(const std::string& folder, uid_t uid);

// Makes the folder 0700 when it is missing (the parent must exist), then checks it.
// Empty on success, else the error line.
std::string PrepareLinkFolder(const std::string& folder, uid_t uid);

// The socket address of a window: folder + "/" + title in UTF-8. False with an error line when
// the path does not fit sun_path or the title is empty or holds a '/' or a NUL.
bool LinkSocketAddress(const std::string& folder, const std::string& title, sockaddr_un& address,
                       std::string* error = nullptr);
std::string LinkSocketPath(const std::string& folder, const std::string& title);

// The folder this run uses, prepared and checked once. Empty when the link is off for the run;
// the reason went to standard error as one line, once.
const std::string& RunLinkFolder();
// The address of a title's socket in the run's folder. False when the link is off or the path
// does not fit; a path that does not fit is reported on standard error once per title.
bool RunSocketAddress(const std::string& title, sockaddr_un& address);
// Chooses the folder again at the next RunLinkFolder() (tests point XDG_RUNTIME_DIR elsewhere).
void ResetRunLinkFolder();

// The uid of the process at the other end of a connected local socket (SO_PEERCRED).
std::optional<uid_t> PeerUid(int fd);
// True when that uid is our own effective uid.
bool PeerIsOurUser(int fd);

// ---- the sender's queue ----

// Bytes waiting for one peer, whole frames only. Every write is non-blocking and never raises
// SIGPIPE. A frame the socket does not take at once waits here, in order, up to kCapacity bytes;
// one that does not fit is dropped whole and counted. A frame already begun is always finished
// before the next, so the peer never sees a torn frame.
class LinkSendQueue {
public:
    static constexpr std::size_t kCapacity = 64 * 1024;

    enum class Result {
        Sent,      // the whole frame went to the socket
        Queued,    // (part of) it waits for the socket to become writable
        Dropped,   // no room: dropped whole and counted
        HungUp,    // the peer is gone: this frame and everything queued was dropped and counted
    };

    // Sends or queues one whole frame.
    Result Send(int fd, std::span<const uint8_t> frame);
    // Writes what waits, as far as the socket takes it. Sent when nothing waits any more, Queued
    // when some still does, HungUp when the peer is gone (everything waiting dropped, counted).
    Result Flush(int fd);
    // Drops what waits (the connection is being closed), counting the frames.
    void DropAll();

    bool HasPending() const { return !m_frames.empty(); }
    std::size_t PendingBytes() const { return m_bytes; }
    std::size_t PendingFrames() const { return m_frames.size(); }
    uint64_t DroppedFrames() const { return m_dropped; }

private:
    std::deque<std::vector<uint8_t>> m_frames;
    std::size_t m_headSent = 0;  // bytes of the first frame already written
    std::size_t m_bytes = 0;     // bytes still to write
    uint64_t m_dropped = 0;
};

}  // namespace platform
