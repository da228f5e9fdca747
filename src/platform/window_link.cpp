/*
 * Carries window messages between processes over local sockets: it builds and decodes the frames,
 * picks the folder and address of a socket, identifies the peer's user and queues what a socket
 * will not take yet. A frame is a length, a kind and the fields of that kind, and DecodeFrame
 * checks these against each other before it copies anything out. The socket folder is chosen and
 * checked once per process, kept under a mutex, and empty when the link is off. LinkSendQueue
 * keeps frames whole and in order: Send tries the socket first, and Flush has to be called again
 * later for what stayed behind.
 */
#include "platform/window_link.h"

#include "platform/byte_io.h"
#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

using namespace link_wire;

namespace {

// The length counts the kind and the fields but not itself: a post has 12 bytes of fields, so it
// stores 16 and takes 20 bytes in all.
std::vector<uint8_t> Frame(uint32_t kind, std::size_t fields)
{
    std::vector<uint8_t> out(kHeaderSize + 4 + fields);
    StoreU32(out.data(), static_cast<uint32_t>(4 + fields));
    StoreU32(out.data() + 4, kind);
    return out;
}

DecodeResult Bad(std::string error)
{
    DecodeResult r;
    r.status = DecodeStatus::Bad;
    r.error = std::move(error);
    return r;
}

}  // namespace

std::vector<uint8_t> EncodePost(uint32_t msg, uint32_t wParam, int32_t lParam)
{
    auto out = Frame(kKindPost, 12);
    StoreU32(out.data() + 8, msg);
    StoreU32(out.data() + 12, wParam);
    StoreI32(out.data() + 16, lParam);
    return out;
}

// Data above the limit gives an empty vector, which LinkSendQueue::Send accepts as nothing to send
// and answers with Sent; a caller that must tell the two apart looks at the vector first.
std::vector<uint8_t> EncodeCopyData(uint32_t wParam, uint32_t dwData, std::span<const uint8_t> data)
{
    if (data.size() > kMaxCopyData)
        return {};
    // The 12 bytes are wParam, dwData and the data size, so the data itself starts at offset 20.
    auto out = Frame(kKindCopyData, 12 + data.size());
    StoreU32(out.data() + 8, wParam);
    StoreU32(out.data() + 12, dwData);
    StoreU32(out.data() + 16, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), out.begin() + 20);
    return out;
}

std::vector<uint8_t> EncodeBringToFront()
{
    return Frame(kKindBringToFront, 0);
}

// Reads one frame from the start of bytes. A frame that has not fully arrived gives a default
// result without error text, so the caller can try again with more bytes.
DecodeResult DecodeFrame(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kHeaderSize)
        return {};
    const uint32_t length = LoadU32(bytes.data());
    // Checked before waiting for the body, so an absurd length fails at once instead of keeping
    // the reader waiting for bytes that may never come.
    if (length < kMinBody || length > kMaxBody)
        return Bad("frame length " + std::to_string(length) + " out of bounds");
    if (bytes.size() < kHeaderSize + length)
        return {};

    const uint8_t* body = bytes.data() + kHeaderSize;
    DecodeResult r;
    r.frame.kind = LoadU32(body);
    switch (r.frame.kind) {
    case kKindPost:
        if (length != kPostBody)
            return Bad("post frame of length " + std::to_string(length));
        r.frame.msg = LoadU32(body + 4);
        r.frame.wParam = LoadU32(body + 8);
        r.frame.lParam = LoadI32(body + 12);
        break;
    case kKindCopyData: {
        // The fixed fields must be present before the count among them is read, and the
        // subtraction further down cannot wrap after this test.
        if (length < kCopyDataFixed)
            return Bad("copy-data frame of length " + std::to_string(length));
        const uint32_t count = LoadU32(body + 12);
        if (count > kMaxCopyData)
            return Bad("copy data of " + std::to_string(count) + " bytes");
        // The count and the frame length must agree exactly: five data bytes make a length of 21
        // with a count of 5.
        if (count != length - kCopyDataFixed)
            return Bad("copy data of " + std::to_string(count) + " bytes in a frame of length " +
                       std::to_string(length));
        r.frame.wParam = LoadU32(body + 4);
        r.frame.dwData = LoadU32(body + 8);
        r.frame.data.assign(body + kCopyDataFixed, body + kCopyDataFixed + count);
        break;
    }
    case kKindBringToFront:
        if (length != kBringToFrontBody)
            return Bad("bring-to-front frame of length " + std::to_string(length));
        break;
    default:
        return Bad("unknown frame kind " + std::to_string(r.frame.kind));
    }
    r.status = DecodeStatus::Frame;
    // Covers this frame only; bytes behind it belong to the next call.
    r.consumed = kHeaderSize + length;
    return r;
}

// ---- folder ----

std::string DefaultLinkFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable counts as unset. The fallback carries the user id, so that users sharing
    // /tmp get separate folders.
    if (runtime != nullptr && runtime[0] != '\0')
        return std::string(runtime) + "/pelorin";
    return "/tmp/pelorin-" + std::to_string(::geteuid());
}

// Returns an empty string when the folder passes, otherwise the reason why not.
std::string CheckLinkFolder(const std::string& folder, uid_t uid)
{
    struct stat st {};
    // lstat looks at the path itself; stat would follow a symbolic link and the next test could
    // never see one.
    if (::lstat(folder.c_str(), &st) != 0)
        return FileErrorText("window link folder", folder, errno);
    if (S_ISLNK(st.st_mode))
        return "window link folder " + folder + " is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return "window link folder " + folder + " is not a directory";
    if (st.st_uid != uid)
        return "window link folder " + folder + " is owned by uid " + std::to_string(st.st_uid) +
               ", not " + std::to_string(uid);
    // Any permission bit for group or others refuses the folder: 0700 passes, 0750 leaves 050 and
    // fails.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return "window link folder " + folder + " has mode " + mode + ", group or others may use it";
    }
    return {};
}

std::string PrepareLinkFolder(const std::string& folder, uid_t uid)
{
    // A folder that already exists is no error here, because the check that follows judges old and
    // new ones alike. Only the last part of the path is made.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "window link folder " + folder + " cannot be made: " + std::strerror(errno);
    return CheckLinkFolder(folder, uid);
}

std::string LinkSocketPath(const std::string& folder, const std::string& title)
{
    return folder + "/" + title;
}

// Fills address only when it returns true; error may be null.
bool LinkSocketAddress(const std::string& folder, const std::string& title, sockaddr_un& address,
                       std::string* error)
{
    auto fail = [&](std::string text) {
        if (error != nullptr)
            *error = std::move(text);
        return false;
    };
    // The title becomes a file name: a slash or a dot name would lead out of the folder, and a NUL
    // would cut the path short.
    if (title.empty() || title.find('/') != std::string::npos || title.find('\0') != std::string::npos ||
        title == "." || title == "..")
        return fail("window title \"" + title + "\" cannot name a socket");
    const std::string path = LinkSocketPath(folder, title);
    std::memset(&address, 0, sizeof address);
    // The equal case is refused too, which keeps room for the closing NUL left by the memset.
    if (path.size() >= sizeof address.sun_path)
        return fail("window link socket path " + path + " is longer than a socket address allows");
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

namespace {
// Guards the three variables below.
std::mutex g_folderMutex;
// Tells "not tried yet" from "tried and off", as g_folder is empty in both cases.
bool g_folderChosen = false;
std::string g_folder;
std::set<std::string> g_reportedTitles;
}  // namespace

// The reference is used after the lock is gone, so ResetRunLinkFolder must not run while another
// thread may still be reading it.
const std::string& RunLinkFolder()
{
    std::lock_guard lock(g_folderMutex);
    if (!g_folderChosen) {
        // Set before the attempt, so a failure is remembered as well and its message is printed
        // once.
        g_folderChosen = true;
        std::string folder = DefaultLinkFolder();
        const std::string error = PrepareLinkFolder(folder, ::geteuid());
        if (error.empty()) {
            g_folder = std::move(folder);
        } else {
            g_folder.clear();
            std::fprintf(stderr, "%s; the window link is off\n", error.c_str());
        }
    }
    return g_folder;
}

bool RunSocketAddress(const std::string& title, sockaddr_un& address)
{
    // Takes and releases g_folderMutex inside; the lock below must come after this call, because
    // the mutex is not recursive.
    const std::string& folder = RunLinkFolder();
    if (folder.empty())
        return false;
    std::string error;
    if (LinkSocketAddress(folder, title, address, &error))
        return true;
    std::lock_guard lock(g_folderMutex);
    // insert reports true only for a new title, so each bad title is printed once.
    if (g_reportedTitles.insert(title).second)
        std::fprintf(stderr, "%s; the window link is off for \"%s\"\n", error.c_str(), title.c_str());
    return false;
}

// The next RunLinkFolder call reads the environment and prepares the folder anew.
void ResetRunLinkFolder()
{
    std::lock_guard lock(g_folderMutex);
    g_folderChosen = false;
    g_folder.clear();
    g_reportedTitles.clear();
}

// Asks the kernel who is at the other end of a local socket, so the answer does not depend on
// anything the peer sends.
std::optional<uid_t> PeerUid(int fd)
{
    ucred cred {};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

// A peer whose user cannot be found out counts as foreign.
bool PeerIsOurUser(int fd)
{
    const auto uid = PeerUid(fd);
    return uid && *uid == ::geteuid();
}

// ---- sender's queue ----

namespace {

enum class WriteOutcome { Progress, WouldBlock, HungUp };

// One non-blocking write; n gets the bytes written.
WriteOutcome WriteSome(int fd, const uint8_t* data, std::size_t size, std::size_t& n)
{
    n = 0;
    for (;;) {
        // MSG_DONTWAIT keeps this call from blocking even on a blocking socket, and MSG_NOSIGNAL
        // turns a closed peer into EPIPE instead of a SIGPIPE that would end the process.
        const ssize_t w = ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (w >= 0) {
            n = static_cast<std::size_t>(w);
            return WriteOutcome::Progress;
        }
        if (errno == EINTR)
            continue;
        // A shortage of kernel buffers is treated like a full socket, so the frame is kept for
        // later.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)
            return WriteOutcome::WouldBlock;
        return WriteOutcome::HungUp;  // EPIPE, ECONNRESET, EBADF, ...
    }
}

}  // namespace

// Sent means the frame has left completely, Queued that some or all of it waits for Flush, and
// Dropped that it was refused whole.
LinkSendQueue::Result LinkSendQueue::Send(int fd, std::span<const uint8_t> frame)
{
    if (frame.empty())
        return Result::Sent;
    // Older frames go first to keep the order. On a hang-up Flush has already counted the waiting
    // frames as dropped, so only the new one is added here.
    if (!m_frames.empty()) {
        const Result flushed = Flush(fd);
        if (flushed == Result::HungUp) {
            ++m_dropped;
            return Result::HungUp;
        }
    }
    std::size_t written = 0;
    if (m_frames.empty()) {
        // Nothing waits: straight to the socket.
        while (written < frame.size()) {
            std::size_t n = 0;
            const WriteOutcome outcome = WriteSome(fd, frame.data() + written, frame.size() - written, n);
            if (outcome == WriteOutcome::HungUp) {
                ++m_dropped;
                return Result::HungUp;
            }
            if (outcome == WriteOutcome::WouldBlock)
                break;
            written += n;
        }
        if (written == frame.size())
            return Result::Sent;
        if (written > 0) {
            // Begun: it must be finished, whatever the room left, or the peer sees a torn frame.
            m_frames.emplace_back(frame.begin(), frame.end());
            // The whole frame is stored and m_headSent marks how far it got, while m_bytes counts
            // only the rest: 30 of 100 bytes written leaves 30 and adds 70.
            m_headSent = written;
            m_bytes += frame.size() - written;
            return Result::Queued;
        }
    }
    // The limit applies to unsent bytes and hits the newest frame; those already waiting stay.
    if (m_bytes + frame.size() > kCapacity) {
        ++m_dropped;
        return Result::Dropped;
    }
    m_frames.emplace_back(frame.begin(), frame.end());
    m_bytes += frame.size();
    return Result::Queued;
}

// Sends from the front until the queue is empty or the socket is full; an empty queue returns Sent
// at once.
LinkSendQueue::Result LinkSendQueue::Flush(int fd)
{
    while (!m_frames.empty()) {
        const auto& head = m_frames.front();
        std::size_t n = 0;
        const WriteOutcome outcome =
            WriteSome(fd, head.data() + m_headSent, head.size() - m_headSent, n);
        if (outcome == WriteOutcome::HungUp) {
            DropAll();
            return Result::HungUp;
        }
        if (outcome == WriteOutcome::WouldBlock)
            return Result::Queued;
        m_headSent += n;
        m_bytes -= n;
        // A finished frame leaves the queue and the offset starts at zero for the next one. head
        // is dangling after pop_front and must not be used again.
        if (m_headSent == head.size()) {
            m_frames.pop_front();
            m_headSent = 0;
        }
    }
    return Result::Sent;
}

// A frame that was partly sent counts as dropped too. The offset and byte count are cleared with
// the queue, so the next frame starts from its first byte.
void LinkSendQueue::DropAll()
{
    m_dropped += m_frames.size();
    m_frames.clear();
    m_headSent = 0;
    m_bytes = 0;
}

}  // namespace platform
