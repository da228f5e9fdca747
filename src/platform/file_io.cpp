#include "platform/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// The temporary files of rewrites of target are named ".<name>.tmp-<pid>-<counter>-<random>".
std::string TempPrefixFor(const std::filesystem::path& target)
{
    // Appended piece by piece: "." + a temporary string makes GCC 12 warn (-Wrestrict) of an
    // overlap that cannot happen.
    std::string prefix(1, '.');
    prefix += target.filename().string();
    prefix += ".tmp-";
    return prefix;
}

// A name no other writer uses at the same moment: process id, a counter and a random part.
std::filesystem::path TempNameFor(const std::filesystem::path& target)
{
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random(std::random_device{}());
    std::string name = TempPrefixFor(target);
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(counter++);
    name += '-';
    name += std::to_string(random() % 1000000);
    return target.parent_path() / name;
}

}  // namespace

std::string FileErrorText(std::string_view what, const std::filesystem::path& path, int err)
{
    std::string text(what);
    text += ' ';
    text += path.string();
    text += ": ";
    text += std::strerror(err);
    return text;
}

std::string NotRegularFileText(const std::filesystem::path& path)
{
    return path.string() + " is not a regular file";
}

int OpenRegularFile(const std::filesystem::path& path, int flags, std::string* error, unsigned mode, bool* notRegular)
{
    if (notRegular)
        *notRegular = false;
    const auto refuse = [&](int fd) {
        if (fd >= 0)
            ::close(fd);
        if (notRegular)
            *notRegular = true;
        SetError(error, NotRegularFileText(path));
        errno = EINVAL;
        return -1;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return refuse(-1);
    // O_NONBLOCK: should a FIFO have taken the name since, its open returns at once (or fails
    // with ENXIO for writing) and the check below refuses it.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, static_cast<mode_t>(mode));
    if (fd < 0) {
        const int err = errno;
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return refuse(-1);
        SetError(error, FileErrorText("cannot open", path, err));
        errno = err;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(fd);
    // The callers read and write with blocking semantics.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0)
        (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

std::FILE* OpenRegularStream(const std::filesystem::path& path, std::string* error)
{
    const int fd = OpenRegularFile(path, O_RDONLY, error);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        SetError(error, FileErrorText("cannot open", path, errno));
        ::close(fd);
    }
    return file;
}

CappedFileRead ReadWholeFileCapped(const std::filesystem::path& path, uint64_t maxBytes, std::vector<uint8_t>* bytes,
                                   uint64_t* size, std::string* error)
{
    const int fd = OpenRegularFile(path, O_RDONLY, error);
    if (fd < 0)
        return CappedFileRead::Failed;
    std::vector<uint8_t> read;
    struct stat st {};
    const uint64_t seen = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (size)
        *size = seen;
    if (seen > maxBytes) {
        ::close(fd);
        return CappedFileRead::TooLarge;
    }
    read.reserve(static_cast<std::size_t>(seen));
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            SetError(error, FileErrorText("cannot read", path, err));
            return CappedFileRead::Failed;
        }
        if (n == 0)
            break;
        if (read.size() + static_cast<std::size_t>(n) > maxBytes) {
            // It grew past the cap while being read.
            ::close(fd);
            if (size)
                *size = std::max<uint64_t>(seen, read.size() + static_cast<std::size_t>(n));
            return CappedFileRead::TooLarge;
        }
        read.insert(read.end(), buffer, buffer + n);
    }
    ::close(fd);
    if (bytes)
        *bytes = std::move(read);
    return CappedFileRead::Read;
}

std::string FileTooLargeText(const std::filesystem::path& path, uint64_t maxBytes)
{
    return path.generic_string() + "：文件过大（最多" + std::to_string(maxBytes) + "字节）";
}

std::string TooManyRowsText(const std::filesystem::path& path, uint64_t count, uint64_t maxRows)
{
    return path.generic_string() + "：" + std::to_string(count) + "行超过上限（最多" + std::to_string(maxRows) + "行）";
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes,
                                                  std::string* error)
{
    std::vector<uint8_t> bytes;
    switch (ReadWholeFileCapped(path, maxBytes, &bytes, nullptr, error)) {
    case CappedFileRead::Read: return bytes;
    case CappedFileRead::TooLarge: SetError(error, FileTooLargeText(path, maxBytes)); break;
    case CappedFileRead::Failed: break;
    }
    return std::nullopt;
}

namespace {

// The writer's process id in the rest of a temporary file's name ("<pid>-<counter>-<random>");
// empty when the rest has another form.
std::optional<pid_t> TempWriterPid(std::string_view rest)
{
    pid_t pid = 0;
    for (int field = 0; field < 3; ++field) {
        const std::size_t end = field < 2 ? rest.find('-') : rest.size();
        const std::string_view digits = rest.substr(0, end);
        if (end == std::string_view::npos || digits.empty() ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        if (field == 0) {
            const auto [last, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
            if (ec != std::errc() || last != digits.data() + digits.size() || pid <= 0)
                return std::nullopt;
        }
        rest.remove_prefix(field < 2 ? end + 1 : end);
    }
    return pid;
}

// Removes what interrupted rewrites of target left beside it (a kill or a crash between writing
// the temporary file and renaming it). A temporary goes only when both say its writer is gone:
// no process has the id in its name, and nothing holds the lock every writer keeps on its
// temporary while it writes. A reused id keeps a leftover a while longer; that is the safe side.
void RemoveAbandonedTemporaries(const std::filesystem::path& target)
{
    const std::string prefix = TempPrefixFor(target);
    const std::filesystem::path folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix))
            continue;
        const std::optional<pid_t> writer = TempWriterPid(std::string_view(name).substr(prefix.size()));
        if (!writer || ::kill(*writer, 0) == 0 || errno != ESRCH)
            continue;
        const std::filesystem::path temp = folder / name;
        const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(temp.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlink(temp.c_str());
        ::close(fd);
    }
}

// The temporary file of one rewrite, created beside the target with the mode the target will
// have and locked for as long as it is open. False with an error text (and nothing created) when
// it cannot be made. The leftovers of earlier rewrites whose writers are gone go first.
bool CreateTemporaryFor(const std::filesystem::path& path, std::filesystem::path& temp, int& fd, std::string* error)
{
    if (path.filename().empty()) {
        SetError(error, "cannot write " + path.string() + ": not a file name");
        return false;
    }
    RemoveAbandonedTemporaries(path);
    fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = TempNameFor(path);
        // 0666 lets the umask decide, as a plain create would.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        SetError(error, FileErrorText("cannot create a temporary file for", path, errno));
        return false;
    }
    // Held until the descriptor closes. Should a cleaner hold it at this moment, it finds this
    // process alive and lets go; the name alone then keeps the file.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    return true;
}

void DiscardTemporary(const std::filesystem::path& temp, int fd)
{
    ::close(fd);
    ::unlink(temp.c_str());
}

// Syncs, closes and renames the written temporary file over the target. On failure the
// temporary file goes and the target is untouched.
bool CommitTemporary(const std::filesystem::path& path, const std::filesystem::path& temp, int fd,
                     std::string* error)
{
    // fsync covers the file, whichever descriptor wrote it.
    if (::fsync(fd) != 0) {
        const int err = errno;
        DiscardTemporary(temp, fd);
        SetError(error, FileErrorText("cannot sync", path, err));
        return false;
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        SetError(error, FileErrorText("cannot write", path, err));
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        SetError(error, FileErrorText("cannot replace", path, err));
        return false;
    }
    // The new file is in place; syncing the folder only makes the rename durable, so a failure
    // here changes nothing the caller could act on.
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// The one whole-content rewrite behind the public forms. fill gets the temporary file, open
// for writing and by path, and sets the error text when it fails.
template <class Fill>
bool AtomicWrite(const std::filesystem::path& path, Fill&& fill, std::string* error)
{
    std::filesystem::path temp;
    int fd = -1;
    if (!CreateTemporaryFor(path, temp, fd, error))
        return false;
    if (!fill(fd, temp, error)) {
        DiscardTemporary(temp, fd);
        return false;
    }
    return CommitTemporary(path, temp, fd, error);
}

}  // namespace

bool AtomicWriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* error)
{
    return AtomicWriteFileParts(path, {bytes}, error);
}

bool AtomicWriteFileParts(const std::filesystem::path& path,
                          std::initializer_list<std::span<const uint8_t>> parts, std::string* error)
{
    return AtomicWrite(
        path,
        [&](int fd, const std::filesystem::path&, std::string* fillError) {
            for (const auto& part : parts) {
                if (!WriteFully(fd, part.data(), part.size())) {
                    SetError(fillError, FileErrorText("cannot write", path, errno));
                    return false;
                }
            }
            return true;
        },
        error);
}

bool AtomicWriteFileWith(const std::filesystem::path& path, const TemporaryFileFill& fill, std::string* error)
{
    return AtomicWrite(
        path, [&](int, const std::filesystem::path& temp, std::string* fillError) { return fill(temp, fillError); },
        error);
}

// ---------------------------------------------------------------------------------------------

AtomicFileWriter::~AtomicFileWriter()
{
    Abandon();
}

bool AtomicFileWriter::Open(const std::filesystem::path& path, std::string* error)
{
    Abandon();
    m_error.clear();
    if (!CreateTemporaryFor(path, m_temp, m_fd, error)) {
        m_fd = -1;
        return false;
    }
    m_path = path;
    m_buffer.reserve(kBufferSize);
    return true;
}

bool AtomicFileWriter::Write(std::string_view bytes)
{
    if (m_fd < 0 || !m_error.empty())
        return false;
    if (m_buffer.size() + bytes.size() > kBufferSize && !Flush())
        return false;
    if (bytes.size() >= kBufferSize) {
        if (!WriteFully(m_fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
            m_error = FileErrorText("cannot write", m_path, errno);
            return false;
        }
        return true;
    }
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    return true;
}

bool AtomicFileWriter::Write(std::span<const uint8_t> bytes)
{
    return Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool AtomicFileWriter::Flush()
{
    if (!m_buffer.empty() && !WriteFully(m_fd, reinterpret_cast<const uint8_t*>(m_buffer.data()), m_buffer.size())) {
        m_error = FileErrorText("cannot write", m_path, errno);
        return false;
    }
    m_buffer.clear();
    return true;
}

bool AtomicFileWriter::Commit(std::string* error)
{
    if (m_fd < 0) {
        SetError(error, m_error.empty() ? std::string("cannot commit: no file is being written") : m_error);
        return false;
    }
    if (!m_error.empty() || !Flush()) {
        SetError(error, m_error);
        Abandon();
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    m_buffer.clear();
    if (!CommitTemporary(m_path, m_temp, fd, &m_error)) {
        SetError(error, m_error);
        return false;
    }
    return true;
}

void AtomicFileWriter::Abandon()
{
    if (m_fd >= 0)
        DiscardTemporary(m_temp, m_fd);
    m_fd = -1;
    m_buffer.clear();
}

bool FileExists(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::filesystem::path& path, std::string* error)
{
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    SetError(error, FileErrorText("cannot remove", path, errno));
    return false;
}

// ---------------------------------------------------------------------------------------------

FileLock::~FileLock()
{
    Release();
}

bool FileLock::Acquire(int fd, bool exclusive, std::string* error, int waitMs)
{
    Release();
    const int op = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        if (::flock(fd, op) == 0) {
            m_fd = fd;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            SetError(error, std::string("cannot lock: ") + std::strerror(errno));
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            SetError(error, "the file stays locked by another writer");
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

void FileLock::Release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        m_fd = -1;
    }
}

namespace {

// One transfer loop for all three: op moves up to n bytes at an offset (ignored by plain write).
template <class Byte, class Op>
bool TransferFully(Byte* data, std::size_t size, uint64_t offset, Op op)
{
    while (size > 0) {
        const ssize_t n = op(data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

bool WriteFully(int fd, const uint8_t* data, std::size_t size)
{
    return TransferFully(data, size, 0,
                         [fd](const uint8_t* p, std::size_t n, off_t) { return ::write(fd, p, n); });
}

bool WriteFullyAt(int fd, const uint8_t* data, std::size_t size, uint64_t offset)
{
    return TransferFully(data, size, offset,
                         [fd](const uint8_t* p, std::size_t n, off_t at) { return ::pwrite(fd, p, n, at); });
}

bool ReadFullyAt(int fd, uint8_t* out, std::size_t size, uint64_t offset)
{
    return TransferFully(out, size, offset,
                         [fd](uint8_t* p, std::size_t n, off_t at) { return ::pread(fd, p, n, at); });
}

bool AppendFullyAt(int fd, const uint8_t* data, std::size_t size, uint64_t end)
{
    if (WriteFullyAt(fd, data, size, end))
        return true;
    const int err = errno;
    (void)::ftruncate(fd, static_cast<off_t>(end));
    errno = err;
    return false;
}

bool AppendToFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* error)
{
    // Not O_APPEND: the write goes at the length read here, where a failure is cut back to.
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT, error);
    if (fd < 0)
        return false;
    struct stat st {};
    std::string_view what = "cannot examine";
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        what = "cannot append to";
        ok = AppendFullyAt(fd, bytes.data(), bytes.size(), static_cast<uint64_t>(st.st_size));
    }
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        SetError(error, FileErrorText(what, path, err));
    return ok;
}

}  // namespace platform
