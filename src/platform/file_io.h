#pragma once
// Whole files and advisory locks. A rewrite never leaves a half-written file behind: the new
// content goes to a temporary file in the same folder, is synced and renamed over the target,
// so a failure or a crash at any point leaves either the old file or the new one, whole. The
// temporary file (".<name>.tmp-<pid>-...", locked while its writer has it open) that a crash or a
// kill left is removed by the next rewrite of the same target, once no process has that id and
// nothing holds its lock; a temporary file of a running writer is never touched.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "<path> is not a regular file": the one refusal of a folder, FIFO, device or socket where a
// file the programs keep was expected.
std::string NotRegularFileText(const std::filesystem::path& path);

// Opens the regular file at path with flags (O_CLOEXEC and O_NOCTTY are added; mode for
// O_CREAT) and never blocks on anything else: a FIFO without a writer would hang a plain open,
// and a device may act on being opened. Something there that is not a regular file is refused
// before it is opened, and the opened descriptor is checked again (the name may have changed in
// between). The descriptor, or -1 with the error text, "cannot open <path>: <reason>" or
// NotRegularFileText, and with *notRegular (when given) telling the second kind.
int OpenRegularFile(const std::filesystem::path& path, int flags, std::string* error, unsigned mode = 0666,
                    bool* notRegular = nullptr);

// The same for reading through stdio: the stream, or nullptr with the error text.
std::FILE* OpenRegularStream(const std::filesystem::path& path, std::string* error);

// "<path>：文件过大（最多<maxBytes>字节）": the refusal of a file larger than its format can hold.
std::string FileTooLargeText(const std::filesystem::path& path, uint64_t maxBytes);
// "<path>：<count>行超过上限（最多<maxRows>行）": the refusal of a list file whose row or record count is
// more than its readers take (and its writers write).
std::string TooManyRowsText(const std::filesystem::path& path, uint64_t count, uint64_t maxRows);

// The whole content of a file of at most maxBytes, the most its format can hold: empty with an
// error text when it cannot be opened or read, is not a regular file, or is larger (refused by
// its size before anything is read, with FileTooLargeText).
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes,
                                                  std::string* error = nullptr);
// The same for a file that must not be too big to hold: a file of more than maxBytes (its size as
// opened, or as it grew while being read) is refused before more than that is held. size gets the
// size seen.
enum class CappedFileRead { Read, TooLarge, Failed };
CappedFileRead ReadWholeFileCapped(const std::filesystem::path& path, uint64_t maxBytes, std::vector<uint8_t>* bytes,
                                   uint64_t* size, std::string* error = nullptr);

// Replaces the file by the bytes (temporary file, write, fsync, rename, fsync of the folder).
// On failure the old file is untouched and no temporary file is left. A new file gets the
// usual 0666 less umask; an existing file keeps its mode.
bool AtomicWriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                     std::string* error = nullptr);
// The same with the content given in parts, written one after the other.
bool AtomicWriteFileParts(const std::filesystem::path& path,
                          std::initializer_list<std::span<const uint8_t>> parts,
                          std::string* error = nullptr);
// The same with the content written by `fill` into the temporary file, which it gets by path
// (for a library that writes only to a named file): the file is there, empty, with the mode the
// target will have. fill writes it in place (opening it anew, truncating included) and neither
// removes nor replaces it. When fill returns false, with its reason in the error text it was
// given (which may be null), nothing is replaced and the temporary file goes.
using TemporaryFileFill = std::function<bool(const std::filesystem::path& temporary, std::string* error)>;
bool AtomicWriteFileWith(const std::filesystem::path& path, const TemporaryFileFill& fill,
                         std::string* error = nullptr);

// The same rewrite with the content given chunk by chunk, so a file of any size costs a fixed
// buffer: Open creates the temporary file beside the target, Write appends to it, Commit syncs
// it and renames it over the target. Abandon, or destruction without a commit, removes the
// temporary file and leaves the target as it was; so does a failed Commit.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Starts the rewrite of path (a rewrite still open is abandoned first). False with an error
    // text when the temporary file cannot be created; nothing then exists.
    bool Open(const std::filesystem::path& path, std::string* error = nullptr);
    // Appends the bytes. False once a write has failed; the first failure's text is kept and
    // Commit reports it.
    bool Write(std::string_view bytes);
    bool Write(std::span<const uint8_t> bytes);
    // Replaces the target by what was written. False with the first failure's text when any
    // write, the sync or the rename failed: then the target is untouched and no temporary file
    // is left.
    bool Commit(std::string* error = nullptr);
    void Abandon();

    bool isOpen() const { return m_fd >= 0; }
    // The text of the first failed write, empty while every write succeeded.
    const std::string& error() const { return m_error; }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    bool Flush();

    std::filesystem::path m_path;
    std::filesystem::path m_temp;
    int m_fd = -1;
    std::vector<char> m_buffer;
    std::string m_error;
};

// True when something exists at the path (a file, a folder, ...).
bool FileExists(const std::filesystem::path& path);
// Removes a file; a missing file counts as removed.
bool RemoveFile(const std::filesystem::path& path, std::string* error = nullptr);

// "<what> <path>: <strerror(err)>", the form of every error text about a file, folder, device,
// socket or program path.
std::string FileErrorText(std::string_view what, const std::filesystem::path& path, int err);

// Whole transfers on a file descriptor, retried on EINTR; false (errno set, EIO for a file that
// ended early) when not every byte moved. The offset forms leave the file position alone.
bool WriteFully(int fd, const uint8_t* data, std::size_t size);
bool WriteFullyAt(int fd, const uint8_t* data, std::size_t size, uint64_t offset);
bool ReadFullyAt(int fd, uint8_t* out, std::size_t size, uint64_t offset);
// Writes the bytes at end, the file's length as the caller found it; a write that fails part-way
// (a full disk, a size limit) is cut back to end, so a reader never meets half an append. False
// with errno from the failed write.
bool AppendFullyAt(int fd, const uint8_t* data, std::size_t size, uint64_t end);
// Appends the bytes to a file, creating it when missing, with AppendFullyAt at its length: on
// failure the file keeps its old length. False with an error text.
bool AppendToFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* error = nullptr);

// flock on an open descriptor with a bounded wait: LOCK_NB retries for about kDefaultWait,
// then it gives up, so a stuck holder makes a write fail instead of hanging the program.
// The lock is released by Release(), by the destructor, or when the descriptor is closed.
class FileLock {
public:
    static constexpr int kDefaultWaitMs = 1000;

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // exclusive: LOCK_EX, otherwise LOCK_SH. False with an error text when the wait ran out.
    bool Acquire(int fd, bool exclusive, std::string* error = nullptr, int waitMs = kDefaultWaitMs);
    void Release();
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace platform
