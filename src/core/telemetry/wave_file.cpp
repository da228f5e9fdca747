/*
 * Creates, extends, copies and replays waveform recordings, with block positions worked out from
 * the file length instead of a stored count. The free functions for appending, reading and saving
 * open the file anew on each call, take its length from the descriptor and pass failures back as a
 * WaveFileResult. WaveRecorder holds just a path and an on/off flag around creating and copying
 * the file. WaveReplayFile keeps its descriptor between steps and serves blocks from a buffer, so
 * Open must succeed before ReadBlock can return anything but Gone.
 */
#include "core/telemetry/wave_file.h"

#include "platform/file_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::FileErrorText;

namespace wavefile {

std::size_t BlocksInLength(uint64_t length)
{
    // The lengths are unsigned, so without this test a short file would wrap to a huge block
    // count. The division then drops a torn tail: 207 bytes give 0 blocks, 283 give 1, and 300
    // still give 1.
    if (length < kHeaderSize)
        return 0;
    return static_cast<std::size_t>((length - kHeaderSize) / kBlockSize);
}

}  // namespace wavefile

using wavefile::kBlockSize;
using wavefile::kHeaderSize;

namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Not copyable: two owners of one descriptor would close it twice, and the second close could
    // hit a file opened in between.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor to the caller, who must close it from then on; the -1 left here makes
    // the destructor do nothing.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Opens an existing regular file without blocking on anything else: -1 with why not in failure
// (Missing, or CannotOpen with "cannot open <path>: <reason>" or "<path> is not a regular file").
int OpenWaveFile(const fs::path& path, int flags, WaveFileResult& failure)
{
    std::string error;
    const int fd = platform::OpenRegularFile(path, flags, &error);
    // ENOENT alone counts as Missing; a folder or a refused permission becomes CannotOpen. The
    // result is written on failure only, so callers test the descriptor, not the result.
    if (fd < 0)
        failure = WaveFileResult::Failure(errno == ENOENT ? WaveFileError::Missing : WaveFileError::CannotOpen, error);
    return fd;
}

// Opens an existing regular file for reading and gives its length.
WaveFileResult OpenForReading(const fs::path& path, int& fd, uint64_t& length)
{
    WaveFileResult failure;
    fd = OpenWaveFile(path, O_RDONLY, failure);
    if (fd < 0)
        return failure;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may overwrite errno.
        const int err = errno;
        ::close(fd);
        fd = -1;
        return WaveFileResult::Failure(WaveFileError::ReadFailed, FileErrorText("cannot read", path, err));
    }
    length = static_cast<uint64_t>(st.st_size);
    return WaveFileResult::Success();
}

WaveFileResult ReadHeaderFrom(int fd, uint64_t length, const fs::path& path, PulseModeRecord& header)
{
    if (length < kHeaderSize)
        return WaveFileResult::Failure(WaveFileError::ShortHeader,
                                       path.string() + ": " + std::to_string(length) +
                                           " bytes, shorter than the 207-byte header");
    std::array<uint8_t, kHeaderSize> bytes{};
    if (!platform::ReadFullyAt(fd, bytes.data(), bytes.size(), 0))
        return WaveFileResult::Failure(WaveFileError::ReadFailed, FileErrorText("cannot read", path, errno));
    header = ReadPulseModeRecord(bytes.data());
    return WaveFileResult::Success();
}

}  // namespace

WaveFileResult CreateWaveFile(const fs::path& path, const PulseModeRecord& header)
{
    const auto bytes = PulseModeRecordBytes(header);
    std::string error;
    if (!platform::AtomicWriteFile(path, bytes, &error))
        return WaveFileResult::Failure(WaveFileError::WriteFailed, error);
    return WaveFileResult::Success();
}

// Opens, checks and closes the file for each block, so no descriptor is held between packets. The
// write position comes from the file length, not from O_APPEND, which is what lets a torn tail be
// replaced.
WaveFileResult AppendWaveBlock(const fs::path& path, const WaveBlock& block)
{
    // No O_CREAT: a missing file is the caller's to report, never made here.
    WaveFileResult failure;
    const Fd fd(OpenWaveFile(path, O_WRONLY, failure));
    if (fd.get() < 0)
        return failure;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return WaveFileResult::Failure(WaveFileError::WriteFailed, FileErrorText("cannot append to", path, errno));
    const uint64_t length = static_cast<uint64_t>(st.st_size);
    if (length < kHeaderSize)
        return WaveFileResult::Failure(WaveFileError::ShortHeader,
                                       path.string() + ": " + std::to_string(length) +
                                           " bytes, shorter than the 207-byte header");

    // End of the last whole block. With a length of 300 this is 207 + 76 = 283: the 17 stray bytes
    // are cut and the new block takes 283 to 358. When the length already fits, no truncation is
    // done.
    const uint64_t whole = kHeaderSize + uint64_t{kBlockSize} * wavefile::BlocksInLength(length);
    if (whole != length && ::ftruncate(fd.get(), static_cast<off_t>(whole)) != 0)
        return WaveFileResult::Failure(WaveFileError::WriteFailed, FileErrorText("cannot cut the torn block of", path, errno));

    std::array<uint8_t, kBlockSize> bytes{};
    block.Write(bytes.data());
    if (!platform::WriteFullyAt(fd.get(), bytes.data(), bytes.size(), whole)) {
        // The cut below may change errno, and the message must give the reason of the failed
        // write. The result of the cut is not reported; a partial block that stays is a torn tail
        // for the next append.
        const int err = errno;
        // Take back whatever part of the block reached the file.
        [[maybe_unused]] const int cut = ::ftruncate(fd.get(), static_cast<off_t>(whole));
        return WaveFileResult::Failure(WaveFileError::WriteFailed, FileErrorText("cannot append to", path, err));
    }
    return WaveFileResult::Success();
}

WaveFileResult CountWaveBlocks(const fs::path& path, std::size_t& count)
{
    int raw = -1;
    uint64_t length = 0;
    if (auto r = OpenForReading(path, raw, length); !r)
        return r;
    const Fd fd(raw);
    count = wavefile::BlocksInLength(length);
    return WaveFileResult::Success();
}

WaveFileResult ReadWaveHeader(const fs::path& path, PulseModeRecord& header)
{
    int raw = -1;
    uint64_t length = 0;
    if (auto r = OpenForReading(path, raw, length); !r)
        return r;
    const Fd fd(raw);
    return ReadHeaderFrom(fd.get(), length, path, header);
}

WaveFileResult ReadWaveBlock(const fs::path& path, std::size_t index, WaveBlock& block)
{
    int raw = -1;
    uint64_t length = 0;
    if (auto r = OpenForReading(path, raw, length); !r)
        return r;
    const Fd fd(raw);
    // Checked against the length first, so an index past the end gives NoSuchBlock and not a read
    // error.
    if (index >= wavefile::BlocksInLength(length))
        return WaveFileResult::Failure(WaveFileError::NoSuchBlock,
                                       path.string() + ": no block " + std::to_string(index));
    std::array<uint8_t, kBlockSize> bytes{};
    if (!platform::ReadFullyAt(fd.get(), bytes.data(), bytes.size(), kHeaderSize + uint64_t{kBlockSize} * index))
        return WaveFileResult::Failure(WaveFileError::ReadFailed, FileErrorText("cannot read", path, errno));
    block = WaveBlock::Read(bytes.data());
    return WaveFileResult::Success();
}

WaveFileResult SaveLast20Minutes(const fs::path& source, const fs::path& destination)
{
    int raw = -1;
    uint64_t length = 0;
    if (auto r = OpenForReading(source, raw, length); !r)
        return r;
    const Fd fd(raw);

    // Header and at most 1200 blocks: about 90 kB, held at once so the result is written whole.
    std::vector<uint8_t> bytes;
    const std::size_t blocks = wavefile::BlocksInLength(length);
    // Without a whole block the vector stays empty, so not even the header is written.
    if (blocks > 0) {
        const std::size_t kept = std::min(blocks, wavefile::kLast20MinutesBlocks);
        bytes.resize(kHeaderSize + kBlockSize * kept);
        // Skips the older blocks. With 1500 blocks, 1200 are kept and reading starts at 207 + 76 *
        // 300 = 23007; with 1200 or fewer it starts right behind the header. A torn tail is never
        // included, since the size comes from whole blocks.
        const uint64_t firstKept = kHeaderSize + uint64_t{kBlockSize} * (blocks - kept);
        // Both reads finish before the destination is written, so a failed read returns without
        // touching it.
        if (!platform::ReadFullyAt(fd.get(), bytes.data(), kHeaderSize, 0) ||
            !platform::ReadFullyAt(fd.get(), bytes.data() + kHeaderSize, kBlockSize * kept, firstKept))
            return WaveFileResult::Failure(WaveFileError::ReadFailed, FileErrorText("cannot read", source, errno));
    }
    std::string error;
    if (!platform::AtomicWriteFile(destination, bytes, &error))
        return WaveFileResult::Failure(WaveFileError::WriteFailed, error);
    return WaveFileResult::Success();
}

WaveFileResult CopyWaveFile(const fs::path& source, const fs::path& destination)
{
    int raw = -1;
    uint64_t length = 0;
    if (auto r = OpenForReading(source, raw, length); !r)
        return r;
    const Fd fd(raw);
    // A recording has no bound but the disk: it goes across through one buffer, never whole.
    std::string error;
    platform::AtomicFileWriter out;
    if (!out.Open(destination, &error))
        return WaveFileResult::Failure(WaveFileError::WriteFailed, error);
    std::vector<uint8_t> buffer(64 * 1024);
    // Reads from the start of the file, as the descriptor is fresh, up to end of file and not up
    // to the length taken above. Blocks appended meanwhile are therefore copied too, and so is a
    // torn tail.
    for (;;) {
        const ssize_t n = ::read(raw, buffer.data(), buffer.size());
        // A signal interrupted the read before any data arrived; it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return WaveFileResult::Failure(WaveFileError::ReadFailed, FileErrorText("cannot read", source, errno));
        if (n == 0)
            break;
        // No message is made here: leaving the loop leads to Commit, which supplies the result and
        // the error text.
        if (!out.Write(std::span<const uint8_t>(buffer.data(), static_cast<std::size_t>(n))))
            break;
    }
    if (!out.Commit(&error))
        return WaveFileResult::Failure(WaveFileError::WriteFailed, error);
    return WaveFileResult::Success();
}

// ---- WaveRecorder

WaveRecorder::WaveRecorder(fs::path path) : m_path(std::move(path)) {}

WaveFileResult WaveRecorder::Start(const PulseModeRecord& jobHeader)
{
    auto r = CreateWaveFile(m_path, jobHeader);
    // A failed start leaves the flag as it was.
    if (r)
        m_recording = true;
    return r;
}

WaveFileResult WaveRecorder::Stop(const fs::path& destination)
{
    // An empty path must be caught before the copy, which would fail on it and keep the recording
    // on.
    if (destination.empty()) {
        m_recording = false;
        return WaveFileResult::Success();
    }
    // A recording that could not be saved goes on, so the next stop offers the save again.
    WaveFileResult copied = CopyWaveFile(m_path, destination);
    if (copied)
        m_recording = false;
    return copied;
}

// ---- WaveReplayFile

namespace {

// A template because the Identity struct is private to WaveReplayFile: this free function cannot
// name it, but the member functions can pass it in.
template <typename Identity>
Identity IdentityOf(const struct stat& st)
{
    Identity id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.length = static_cast<uint64_t>(st.st_size);
    return id;
}

}  // namespace

WaveReplayFile::~WaveReplayFile()
{
    Close();
}

void WaveReplayFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // With a count of 0 no index lies inside the buffer, so the next ReadBlock has to refill. The
    // path and header keep their old values, so isOpen tells whether they belong to an open file.
    m_bufferCount = 0;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
}

WaveFileResult WaveReplayFile::Open(const fs::path& path)
{
    // The previous file is given up first: a failed Open leaves the object closed, not on the old
    // file.
    Close();
    int raw = -1;
    uint64_t length = 0;
    if (auto r = OpenForReading(path, raw, length); !r)
        return r;
    // Owns the descriptor through the checks below, so each early return closes it; release hands
    // it to the object once nothing can be refused any more.
    Fd fd(raw);
    PulseModeRecord header{};
    if (auto r = ReadHeaderFrom(fd.get(), length, path, header); !r)
        return r;
    if (header.pulseWidth < wavefile::kMinPulseWidth || header.pulseWidth > wavefile::kMaxPulseWidth)
        return WaveFileResult::Failure(WaveFileError::BadPulseWidth,
                                       path.string() + ": pulse width " + std::to_string(header.pulseWidth) +
                                           " outside 1..20");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return WaveFileResult::Failure(WaveFileError::ReadFailed, FileErrorText("cannot read", path, errno));

    m_fd = fd.release();
    m_path = path;
    m_header = header;
    m_opened = IdentityOf<Identity>(st);
    m_bufferCount = 0;
    return WaveFileResult::Success();
}

bool WaveReplayFile::Refresh(Identity& now, std::string& detail)
{
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0) {
        detail = FileErrorText("cannot find", m_path, errno);
        return false;
    }
    now = IdentityOf<Identity>(st);
    // Same device and inode means the same file, perhaps with a new length: the descriptor and the
    // buffered blocks stay valid.
    if (now.device == m_opened.device && now.inode == m_opened.inode) {
        m_opened = now;
        return true;
    }
    // Replaced: read the file that now has the name.
    WaveFileResult failure;
    const int fd = OpenWaveFile(m_path, O_RDONLY, failure);
    if (fd < 0) {
        detail = failure.detail;
        return false;
    }
    struct stat opened {};
    // Identity and length are taken from the new descriptor, since the path may have been replaced
    // again after the stat above. The old descriptor is closed only once this has worked, so a
    // failure leaves the object as it was.
    if (::fstat(fd, &opened) != 0) {
        detail = FileErrorText("cannot read", m_path, errno);
        ::close(fd);
        return false;
    }
    ::close(m_fd);
    m_fd = fd;
    m_opened = now = IdentityOf<Identity>(opened);
    // The buffered blocks belong to the replaced file.
    m_bufferCount = 0;
    return true;
}

WaveReplayFile::Step WaveReplayFile::ReadBlock(std::size_t index)
{
    Step step;
    if (m_fd < 0) {
        step.status = StepStatus::Gone;
        step.detail = "no replay file open";
        return step;
    }
    // The path is looked at again only when the buffer runs out: blocks already read come from
    // it, and a removal, replacement or change of the file shows at the next refill.
    if (index < m_bufferFirst || index >= m_bufferFirst + m_bufferCount) {
        Identity now;
        if (!Refresh(now, step.detail)) {
            step.status = StepStatus::Gone;
            return step;
        }
        const std::size_t blocks = wavefile::BlocksInLength(now.length);
        // End is not final: asking for the same index again looks at the path anew and returns the
        // block if the file has grown.
        if (index >= blocks) {
            step.status = StepStatus::End;
            return step;
        }
        // The buffer starts at the requested index, so forward replay refills every 512 blocks,
        // while stepping backwards past its start refills on each step. With 1000 blocks and index
        // 512, 488 are read.
        const std::size_t count = std::min(kBufferBlocks, blocks - index);
        m_buffer.resize(kBufferBlocks * kBlockSize);
        if (!platform::ReadFullyAt(m_fd, m_buffer.data(), count * kBlockSize, kHeaderSize + uint64_t{kBlockSize} * index)) {
            // The failed read may have overwritten part of the buffer, so its old range must no
            // longer be served.
            m_bufferCount = 0;
            step.status = StepStatus::Gone;
            step.detail = FileErrorText("cannot read", m_path, errno);
            return step;
        }
        m_bufferedLength = now.length;
        m_bufferFirst = index;
        m_bufferCount = count;
    }

    step.status = StepStatus::Block;
    step.block = WaveBlock::Read(m_buffer.data() + (index - m_bufferFirst) * kBlockSize);
    // Position just behind this block. In a file of 3 blocks (435 bytes) block 0 ends at 283,
    // giving 65, and block 2 gives 100. A torn tail counts in the length, so the bar then stops
    // short: 1 block plus 30 bytes ends at 90.
    const uint64_t after = kHeaderSize + uint64_t{kBlockSize} * (index + 1);
    step.barPosition = static_cast<int>(std::min<uint64_t>(100, after * 100 / m_bufferedLength));
    return step;
}
