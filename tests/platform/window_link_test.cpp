/*
 * Checks the parts beneath the window link without an event loop: the frame codec, the choice and
 * checking of the socket folder, socket addresses, peer credentials and the send queue. Codec
 * tests compare encoded bytes with hand-written ones and feed the decoder cut-off and malformed
 * input. Folder tests build real directories and read the returned error text, where an empty
 * string means fit. Queue tests push frames into a small socket pair and decode what comes out.
 * Tests that change XDG_RUNTIME_DIR put it back, and those that ask for the run's folder also
 * reset the remembered choice.
 */
#include "platform/window_link.h"

#include "test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <numeric>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace platform;
namespace fs = std::filesystem;

// Takes ints so that the expected bytes can be written as plain literals without a cast for each.
std::vector<uint8_t> Hex(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> out;
    for (int b : bytes)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

// A frame put together by hand: length, kind and raw fields.
std::vector<uint8_t> RawFrame(uint32_t length, uint32_t kind, std::vector<uint32_t> fields, std::size_t extra = 0)
{
    // The length is written as given and not worked out from the fields, which is what makes
    // contradictory frames possible.
    std::vector<uint8_t> out;
    // Writes the low byte first whatever the machine's byte order: 269 (0x10D) becomes 0D 01 00
    // 00.
    auto put = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(length);
    put(kind);
    for (uint32_t f : fields)
        put(f);
    out.resize(out.size() + extra, 0xAB);
    return out;
}

// Pins the exact bytes on the wire. An encoder and a decoder changed in the same wrong way would
// still pass a round trip, but not this.
TEST(WindowLinkCodec, GoldenFrames)
{
    // Survey depth 88.0 m as item 15: the float's bits travel as wParam.
    uint32_t bits = 0;
    const float depth = 88.0f;
    // memcpy takes over the bit pattern, where a cast would convert the value to 88. 88.0 is 1.375
    // x 2^6, stored as 0x42B00000, hence the bytes 00 00 B0 42.
    std::memcpy(&bits, &depth, 4);
    // The length 0x10 counts what follows it: 4 bytes of kind and three 4-byte fields. 0x0400 +
    // 510 is 0x5FE, sent as FE 05 00 00.
    EXPECT_EQ(EncodePost(0x0400 + 510, bits, 15),
              Hex({0x10, 0, 0, 0, 0x01, 0, 0, 0, 0xFE, 0x05, 0, 0, 0x00, 0x00, 0xB0, 0x42, 0x0F, 0, 0, 0}));

    std::vector<uint8_t> record(48);
    std::iota(record.begin(), record.end(), uint8_t{1});
    const auto copy = EncodeCopyData(0, 50, record);
    ASSERT_EQ(copy.size(), 20u + 48u);
    // The length is 4 + 12 + 48 = 64 (0x40). The fields after the kind are 0, 50 (0x32) and the
    // data size 48 (0x30).
    EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + 20),
              Hex({0x40, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x32, 0, 0, 0, 0x30, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(copy.begin() + 20, copy.end()), record);

    // There are no fields, so the length covers only the kind.
    EXPECT_EQ(EncodeBringToFront(), Hex({0x04, 0, 0, 0, 0x03, 0, 0, 0}));

    // A negative lParam keeps its two's complement form.
    EXPECT_EQ(EncodePost(1, 2, -1), Hex({0x10, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(WindowLinkCodec, EveryFrameDecodesBackAndEveryPrefixWaits)
{
    std::vector<uint8_t> big(252, 0x5A);
    // The expected frames list kind, message number, wParam, lParam, dwData and data; what a kind
    // does not carry stays 0 or empty. The value -2147483647 - 1 is the lowest 32-bit lParam.
    const std::vector<std::pair<std::vector<uint8_t>, LinkFrame>> cases = {
        {EncodePost(0x5FE, 0x42B00000u, 15), LinkFrame{1, 0x5FE, 0x42B00000u, 15, 0, {}}},
        {EncodePost(7, 0xFFFFFFFFu, -2147483647 - 1), LinkFrame{1, 7, 0xFFFFFFFFu, -2147483647 - 1, 0, {}}},
        {EncodeCopyData(2, 3681, big), LinkFrame{2, 0, 2, 0, 3681, big}},
        {EncodeCopyData(0, 50, {}), LinkFrame{2, 0, 0, 0, 50, {}}},
        {EncodeBringToFront(), LinkFrame{3, 0, 0, 0, 0, {}}},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes.size()));
        // Starts at 0, so empty input also counts as "need more" and not as an error. A stream may
        // be cut at any of these places.
        for (std::size_t n = 0; n < bytes.size(); ++n)
            ASSERT_EQ(DecodeFrame(std::span(bytes).first(n)).status, DecodeStatus::NeedMore) << "prefix " << n;
        // A frame followed by the start of the next decodes alone.
        auto two = bytes;
        // Three bytes of a second frame are not even a whole length; they must neither disturb the
        // first frame nor be consumed with it.
        two.insert(two.end(), bytes.begin(), bytes.begin() + 3);
        const DecodeResult r = DecodeFrame(two);
        ASSERT_EQ(r.status, DecodeStatus::Frame) << r.error;
        // The caller moves on by this amount, so it has to end exactly where the next frame
        // begins.
        EXPECT_EQ(r.consumed, bytes.size());
        EXPECT_EQ(r.frame, expected);
    }
    // Longer than one record: refused whole, never cut.
    EXPECT_TRUE(EncodeCopyData(2, 1, std::vector<uint8_t>(253)).empty());
}

TEST(WindowLinkCodec, BadFramesAreRefused)
{
    // One malformed input and the name printed when it is not refused.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The longest valid length is 4 + 12 + 252 = 268, so 269 is refused by the length alone. Other
    // cases keep a possible length but contradict it: with 10 data bytes, a cbData of 11 or 9 is
    // wrong. A post must have length 16 exactly, so both 12 and 20 fail.
    const std::vector<Case> cases = {
        {"length below a kind", RawFrame(3, 1, {})},
        {"length zero", RawFrame(0, 1, {})},
        {"length beyond the bound", RawFrame(269, 2, {0, 1, 253})},
        {"huge length, only the header there", Hex({0xFF, 0xFF, 0xFF, 0x7F})},
        {"unknown kind 9", RawFrame(4, 9, {})},
        {"kind 0", RawFrame(16, 0, {1, 2, 3})},
        {"cbData 253 within the length bound", RawFrame(268, 2, {2, 1, 253}, 252)},
        {"cbData larger than the bytes", RawFrame(16 + 10, 2, {0, 50, 11}, 10)},
        {"cbData smaller than the bytes", RawFrame(16 + 10, 2, {0, 50, 9}, 10)},
        {"copy data without its fields", RawFrame(8, 2, {0})},
        {"post too long", RawFrame(20, 1, {1, 2, 3, 4})},
        {"post too short", RawFrame(12, 1, {1, 2})},
        {"bring to front with a field", RawFrame(8, 3, {0})},
    };
    for (const auto& c : cases) {
        const DecodeResult r = DecodeFrame(c.bytes);
        // Several cases hold fewer bytes than their length announces. Answering "need more" there
        // would leave a reader waiting for data that makes no difference.
        EXPECT_EQ(r.status, DecodeStatus::Bad) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
    }
}

class LinkFolderTest : public ::testing::Test {
protected:
    // A new fixture object is made for each test, so each one asks for its directory anew.
    fs::path m_base = testenv::FreshDir("link-folder");
};

// Starts from a folder that passes and then varies one property at a time, so each refusal can be
// put down to a single cause.
TEST_F(LinkFolderTest, OnlyOurOwnPrivateDirectoryPasses)
{
    const uid_t me = ::geteuid();
    const fs::path good = m_base / "good";
    fs::create_directory(good);
    ::chmod(good.c_str(), 0700);
    EXPECT_EQ(CheckLinkFolder(good, me), "");

    struct Case {
        const char* name;
        // Runs only when the case is reached and returns the path to check, so the folder is built
        // just before it is judged.
        std::function<fs::path()> make;
        const char* says;
    };
    // The link points to the folder that has just passed, so the check has to look at the link
    // itself and not follow it. Mode 0710 shows that a single group bit is enough for refusal.
    const std::vector<Case> cases = {
        {"mode 0755", [&] { auto p = m_base / "open"; fs::create_directory(p); ::chmod(p.c_str(), 0755); return p; }, "mode 0755"},
        {"group bit only", [&] { auto p = m_base / "group"; fs::create_directory(p); ::chmod(p.c_str(), 0710); return p; }, "mode 0710"},
        {"symlink to a good folder", [&] { auto p = m_base / "link"; fs::create_directory_symlink(good, p); return p; }, "symbolic link"},
        {"a regular file", [&] { auto p = m_base / "file"; std::ofstream(p) << "x"; ::chmod(p.c_str(), 0600); return p; }, "not a directory"},
        {"missing", [&] { return m_base / "missing"; }, "No such file"},
    };
    for (const auto& c : cases) {
        const std::string error = CheckLinkFolder(c.make(), me);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        // The reason must fit on one line, since it ends up in a one-line report.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    }
    // Another owner: the good folder checked for a uid that is not its owner, and (as root) one
    // really given away.
    EXPECT_NE(CheckLinkFolder(good, me + 1).find("owned by uid"), std::string::npos);
    // The folder has mode 0700, which leaves the owner as the only thing wrong. Only root can give
    // a folder away, so the step is left out for other users.
    if (me == 0) {
        const fs::path theirs = m_base / "theirs";
        fs::create_directory(theirs);
        ::chmod(theirs.c_str(), 0700);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_NE(CheckLinkFolder(theirs, me).find("owned by uid 65534"), std::string::npos);
    }
}

TEST_F(LinkFolderTest, PrepareMakesAMissingFolderPrivateWhateverTheUmask)
{
    // With umask 0 the system takes away no permission bits, so a private mode can come only from
    // the code that makes the folder. The old value is restored right after the call because it
    // applies to the whole process.
    const mode_t old = ::umask(0);
    const fs::path folder = m_base / "pelorin";
    EXPECT_EQ(PrepareLinkFolder(folder, ::geteuid()), "");
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    // The mask 07777 also covers the setuid, setgid and sticky bits, so none of those may be set
    // either.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // An existing folder is taken as it is (and checked), never loosened or tightened.
    ::chmod(folder.c_str(), 0750);
    // An unfit folder that already exists is refused, and the next check shows that its mode was
    // left at 0750.
    EXPECT_NE(PrepareLinkFolder(folder, ::geteuid()), "");
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    // A parent that does not exist is not made.
    EXPECT_NE(PrepareLinkFolder(m_base / "no" / "pelorin", ::geteuid()).find("cannot be made"), std::string::npos);
}

TEST(LinkFolder, ChoiceFollowsXdgRuntimeDir)
{
    // Kept as a copy, because the pointer from getenv may not survive the setenv calls below.
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(DefaultLinkFolder(), "/run/user/1234/pelorin");
    // The uid in the name keeps users apart in the shared /tmp. An empty variable and a missing
    // one both lead here.
    const std::string fallback = "/tmp/pelorin-" + std::to_string(::geteuid());
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(DefaultLinkFolder(), fallback);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(DefaultLinkFolder(), fallback);
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// The first call judges the folder and reports it; the second returns the remembered answer
// without printing again. A reset starts the process afresh.
TEST(LinkFolder, RunFolderRefusedOnceWithOneLine)
{
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    const fs::path runtime = testenv::FreshDir("runtime-open");
    fs::create_directory(runtime / "pelorin");
    ::chmod((runtime / "pelorin").c_str(), 0755);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ResetRunLinkFolder();

    testing::internal::CaptureStderr();
    EXPECT_EQ(RunLinkFolder(), "");
    EXPECT_EQ(RunLinkFolder(), "");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The line must name the folder concerned, so that a user can find and correct it.
    EXPECT_NE(said.find((runtime / "pelorin").string()), std::string::npos) << said;
    EXPECT_NE(said.find("off"), std::string::npos) << said;

    // A fit folder is made and used, silently.
    const fs::path fresh = testenv::FreshDir("runtime-fresh");
    ::setenv("XDG_RUNTIME_DIR", fresh.c_str(), 1);
    // Without this the earlier refusal would still stand, although the variable now names a fit
    // place.
    ResetRunLinkFolder();
    testing::internal::CaptureStderr();
    // The fresh directory has no "pelorin" in it yet, so this call also has to create it.
    EXPECT_EQ(RunLinkFolder(), (fresh / "pelorin").string());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    ResetRunLinkFolder();
}

TEST(LinkSocketAddress, PathIsFolderPlusUtf8TitleAndMustFit)
{
    sockaddr_un address {};
    ASSERT_TRUE(LinkSocketAddress("/run/user/0/pelorin", "LWD数据处理", address));
    // Spelled out in bytes so the result does not depend on the source encoding: four characters
    // of three bytes each follow "LWD".
    EXPECT_STREQ(address.sun_path, "/run/user/0/pelorin/LWD\xE6\x95\xB0\xE6\x8D\xAE\xE5\xA4\x84\xE7\x90\x86");
    EXPECT_EQ(address.sun_family, AF_UNIX);

    // sun_path holds 108 bytes with the terminator: 107 fit, 108 do not.
    const std::string folder(100, 'f');
    // "/" + folder.substr(...) makes GCC 12 warn (-Wrestrict) of an overlap that cannot happen.
    std::string shorter(1, '/');
    // Gives a slash and 99 letters, 100 characters. With "/Wits12" that is 107, the longest that
    // fits; the full folder below makes 108.
    shorter.append(folder, 0, 99);
    std::string error;
    EXPECT_TRUE(LinkSocketAddress(shorter, "Wits12", address, &error)) << error;
    EXPECT_EQ(std::string(address.sun_path).size(), 107u);
    EXPECT_FALSE(LinkSocketAddress("/" + folder, "Wits12", address, &error));
    EXPECT_NE(error.find("longer"), std::string::npos);

    // A title becomes a single file name. An empty one or "." would mean the folder itself, ".."
    // its parent, and a slash would lead into another directory.
    for (const char* title : {"", "a/b", ".", ".."})
        EXPECT_FALSE(LinkSocketAddress("/tmp", title, address)) << title;
    // The explicit length keeps the zero byte inside the string. Taken as a C string, the path
    // would end after "a" and name a different socket.
    EXPECT_FALSE(LinkSocketAddress("/tmp", std::string("a\0b", 3), address));
}

TEST(PeerCredentials, ASocketPairIsOurOwnUser)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The result is optional, and an empty one does not compare equal to a uid, so a failed lookup
    // fails here too.
    EXPECT_EQ(PeerUid(fds[0]), ::geteuid());
    EXPECT_TRUE(PeerIsOurUser(fds[1]));
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_FALSE(PeerUid(-1).has_value());
}

// A connected pair with small kernel buffers, so the queue comes into play quickly.
class SendQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Non-blocking ends are needed: a full socket must come back as an error that makes the
        // queue keep the frame, not stop the test.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, m_fds), 0);
        const int small = 4096;
        ::setsockopt(m_fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::setsockopt(m_fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    void TearDown() override
    {
        // A test that closed an end itself sets it to -1. Closing the old number again could hit a
        // descriptor opened since.
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }
    std::vector<uint8_t> ReadAll()
    {
        std::vector<uint8_t> all;
        uint8_t buf[8192];
        for (;;) {
            const ssize_t n = ::recv(m_fds[1], buf, sizeof buf, MSG_DONTWAIT);
            // Ends on an empty socket, on end of stream and on an error alike; what was read so
            // far is returned.
            if (n <= 0)
                return all;
            all.insert(all.end(), buf, buf + n);
        }
    }
    // Frames of the stream in order; fails on a torn or bad frame.
    static std::vector<LinkFrame> Parse(const std::vector<uint8_t>& bytes)
    {
        std::vector<LinkFrame> frames;
        std::size_t at = 0;
        while (at < bytes.size()) {
            const DecodeResult r = DecodeFrame(std::span(bytes).subspan(at));
            EXPECT_EQ(r.status, DecodeStatus::Frame) << "at " << at << ": " << r.error;
            // Without a whole frame there is no consumed size to move on by, so going on could
            // loop without end.
            if (r.status != DecodeStatus::Frame)
                break;
            frames.push_back(r.frame);
            at += r.consumed;
        }
        return frames;
    }

    int m_fds[2] = {-1, -1};
};

// Fills socket and queue until frames are dropped, then reads everything back. Only whole frames
// may be missing, and those that arrive keep their order.
TEST_F(SendQueueTest, StalledPeerDropsWholeFramesAndTheRestArrivesInOrder)
{
    LinkSendQueue queue;
    const std::vector<uint8_t> record(252, 0x11);
    constexpr uint32_t kSent = 2000;  // 2000 x 272 bytes: far beyond the socket and the queue
    // One counter for each Result value, indexed by its number.
    uint64_t results[4] = {};
    for (uint32_t i = 0; i < kSent; ++i) {
        auto frame = EncodeCopyData(2, i, record);
        ++results[static_cast<int>(queue.Send(m_fds[0], frame))];
        ASSERT_LE(queue.PendingBytes(), LinkSendQueue::kCapacity + link_wire::kMaxFrame);
    }
    EXPECT_GT(results[static_cast<int>(LinkSendQueue::Result::Sent)], 0u);
    EXPECT_GT(results[static_cast<int>(LinkSendQueue::Result::Queued)], 0u);
    EXPECT_GT(results[static_cast<int>(LinkSendQueue::Result::Dropped)], 0u);
    EXPECT_EQ(results[static_cast<int>(LinkSendQueue::Result::HungUp)], 0u);
    EXPECT_EQ(queue.DroppedFrames(), results[static_cast<int>(LinkSendQueue::Result::Dropped)]);
    // A frame is 272 bytes, so the queue ends less than one frame short of its capacity: frames
    // are dropped only when there is really no room.
    EXPECT_GT(queue.PendingBytes(), LinkSendQueue::kCapacity - 272);

    // The peer reads again: flushing and reading in turns until nothing waits.
    std::vector<uint8_t> received;
    // Reading makes room and flushing fills it again. The limit on turns makes a queue that stops
    // moving fail the check below instead of hanging the test.
    for (int turn = 0; turn < 10000 && queue.HasPending(); ++turn) {
        auto got = ReadAll();
        received.insert(received.end(), got.begin(), got.end());
        EXPECT_NE(queue.Flush(m_fds[0]), LinkSendQueue::Result::HungUp);
    }
    ASSERT_FALSE(queue.HasPending());
    // The last flush emptied the queue into the socket, so its bytes still have to be read.
    auto rest = ReadAll();
    received.insert(received.end(), rest.begin(), rest.end());

    const auto frames = Parse(received);
    EXPECT_EQ(frames.size() + queue.DroppedFrames(), kSent);
    // dwData is the send index, so strictly rising values rule out both swapped and repeated
    // frames. Gaps are the dropped ones.
    for (std::size_t i = 1; i < frames.size(); ++i)
        ASSERT_LT(frames[i - 1].dwData, frames[i].dwData);
    for (const auto& f : frames)
        ASSERT_EQ(f.data, record);
}

TEST_F(SendQueueTest, HangUpDropsWhatWaitsWithoutSigpipe)
{
    LinkSendQueue queue;
    const std::vector<uint8_t> record(252, 0x22);
    // The first frames go straight into the socket; sending goes on until it is full and three
    // wait in the queue, well before a drop.
    while (queue.PendingFrames() < 3)
        ASSERT_NE(queue.Send(m_fds[0], EncodeCopyData(2, 1, record)), LinkSendQueue::Result::Dropped);
    const std::size_t waiting = queue.PendingFrames();
    ::close(m_fds[1]);
    // Tells TearDown that this end is already closed.
    m_fds[1] = -1;
    // No SIGPIPE may end the process here.
    EXPECT_EQ(queue.Send(m_fds[0], EncodePost(1, 2, 3)), LinkSendQueue::Result::HungUp);
    EXPECT_FALSE(queue.HasPending());
    // The waiting frames are lost together with the one just offered: with 3 waiting the count is
    // 4. The next send finds the connection gone and makes it 5.
    EXPECT_EQ(queue.DroppedFrames(), waiting + 1);
    EXPECT_EQ(queue.Send(m_fds[0], EncodeBringToFront()), LinkSendQueue::Result::HungUp);
    EXPECT_EQ(queue.DroppedFrames(), waiting + 2);
}

}  // namespace
