/*
 * Reads and changes a file of one fixed-size header and fixed-size records under a file lock.
 * Apart from the existence check, operations start in OpenLocked, which fills an Opened with a
 * descriptor, its lock and the file size seen under that lock; record counts and offsets are
 * worked out from that size. Header and record updates and appends write to the locked descriptor
 * itself, while Rewrite, Modify and RewriteInChunks put a replacement file over the path with the
 * old one still locked. Failures come back as the return value, with the reason in an optional
 * string.
 */
#include "platform/record_log.h"

#include "platform/address_space.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A replaced file is reopened; more replacements than this in a row means something is wrong.
constexpr int kMaxReopen = 100;

// A null error means the caller doesn't want the reason, so functions here pass their own error
// pointer on without checking it.
void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// The temporary file of a chunked rewrite, with the log it replaces open to copy records from.
class ChunkedFile final : public RecordLog::ChunkedOutput {
public:
    // Borrows everything it is given: the writer, the log and the descriptor must outlive this
    // object, and the descriptor is closed by its owner. foundRecords is the count taken under the
    // lock and bounds what CopyFound may read.
    ChunkedFile(AtomicFileWriter& writer, const RecordLog& log, int found, std::size_t foundRecords)
        : m_writer(writer), m_log(log), m_found(found), m_foundRecords(foundRecords)
    {
    }

    bool Write(std::span<const uint8_t> bytes) override
    {
        // Bytes are counted before the write is known to have worked, so the total means something
        // only while Broken() is false. A failed copy leaves m_error set, which blocks later
        // writes too: content that ignores a false from CopyFound cannot carry on past the gap.
        m_written += bytes.size();
        return m_error.empty() && m_writer.Write(bytes);
    }

    bool CopyFound(std::size_t first, std::size_t count) override
    {
        // Written as a subtraction so that huge arguments cannot wrap a sum. With 10 found
        // records, first 8 and count 3 gives 3 > 2 and is refused; first 8 and count 2 passes.
        if (first > m_foundRecords || count > m_foundRecords - first) {
            m_error = "records " + std::to_string(first) + "+" + std::to_string(count) + " are not in " +
                      m_log.path().string();
            return false;
        }
        const std::size_t size = m_log.recordSize();
        // For 100-byte records this is 65536 / 100 = 655 records a chunk. A record bigger than the
        // buffer size would give 0 and the loop would never advance, hence the minimum of 1.
        const std::size_t perChunk = std::max<std::size_t>(1, RecordLog::kReadBufferSize / size);
        std::vector<uint8_t> buffer(std::min(count, perChunk) * size);
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(perChunk, count - done);
            if (!ReadFullyAt(m_found, buffer.data(), n * size, m_log.headerSize() + (first + done) * size)) {
                m_error = FileErrorText("cannot read", m_log.path(), errno);
                return false;
            }
            // Goes through Write so that copied bytes also count towards Written(), which the
            // final size check relies on.
            if (!Write(std::span<const uint8_t>(buffer.data(), n * size)))
                return false;
            done += n;
        }
        return true;
    }

    uint64_t Written() const { return m_written; }
    // A read or a write failed, whatever the content made of it.
    bool Broken() const { return !m_error.empty() || !m_writer.error().empty(); }
    // Why the content stopped: a failed read of the old log, else a failed write, else `own`.
    std::string Failure(std::string own) const
    {
        if (!m_error.empty())
            return m_error;
        if (!m_writer.error().empty())
            return m_writer.error();
        // Content may return false without giving a reason; the caller still gets a text then.
        return own.empty() ? m_log.path().string() + " was not rewritten" : own;
    }

private:
    AtomicFileWriter& m_writer;
    const RecordLog& m_log;
    const int m_found;
    const std::size_t m_foundRecords;
    uint64_t m_written = 0;
    // Set by CopyFound alone; write errors stay in the writer, so Broken() and Failure() look at
    // both.
    std::string m_error;
};

}  // namespace

// What one operation holds on the file. The destructor gives it back on every way out, including
// an exception thrown by a visitor or a change callback. size is the length when the lock was
// obtained and is not updated by later writes.
struct RecordLog::Opened {
    int fd = -1;
    FileLock lock;
    uint64_t size = 0;

    ~Opened() { Close(); }
    void Close()
    {
        // The lock was taken on this descriptor, so it is released while the descriptor is still
        // open. Setting fd to -1 afterwards keeps a second Close, such as the destructor's, from
        // closing a number that may since belong to another file.
        lock.Release();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// A record size of 0 becomes 1 because the size is used as a divisor for record counts and chunk
// lengths.
RecordLog::RecordLog(std::filesystem::path path, std::size_t headerSize, std::size_t recordSize)
    : m_path(std::move(path)), m_headerSize(headerSize), m_recordSize(recordSize == 0 ? 1 : recordSize)
{
}

bool RecordLog::Exists() const
{
    return FileExists(m_path);
}

// With a 16-byte header and 100-byte records, a 350-byte file holds (350 - 16) / 100 = 3 records
// and the 34 bytes left over are ignored. The test for a short file comes first because the
// unsigned subtraction would otherwise wrap to a huge count.
std::size_t RecordLog::WholeRecords(uint64_t fileSize) const
{
    if (fileSize < m_headerSize)
        return 0;
    return static_cast<std::size_t>((fileSize - m_headerSize) / m_recordSize);
}

// Opens the path, locks what was opened, then checks that the path still names it, starting over
// if not. write selects both the open mode and the kind of lock. On true, opened holds the
// descriptor, the lock and the size; on false, nothing stays open.
bool RecordLog::OpenLocked(Opened& opened, bool write, bool create, std::string* error) const
{
    int flags = write ? O_RDWR : O_RDONLY;
    if (create)
        flags |= O_CREAT;
    for (int attempt = 0; attempt < kMaxReopen; ++attempt) {
        // Lets go of the file of the previous attempt, which the path no longer names, before
        // opening the path again.
        opened.Close();
        opened.fd = OpenRegularFile(m_path, flags, error);
        if (opened.fd < 0)
            return false;
        std::string lockError;
        if (!opened.lock.Acquire(opened.fd, write, &lockError)) {
            SetError(error, "cannot lock " + m_path.string() + ": " + lockError);
            opened.Close();
            return false;
        }
        // A rewrite may have renamed a new file over the path while we waited for the lock on
        // the old one: what we locked must still be what the path names.
        struct stat locked {}, named {};
        if (::fstat(opened.fd, &locked) != 0) {
            SetError(error, FileErrorText("cannot examine", m_path, errno));
            opened.Close();
            return false;
        }
        // The name can vanish between the open and this call. With create set, the next attempt
        // makes a new file; otherwise a missing log is an error.
        if (::stat(m_path.c_str(), &named) != 0) {
            if (errno == ENOENT && create)
                continue;
            SetError(error, FileErrorText("cannot open", m_path, errno));
            opened.Close();
            return false;
        }
        // An inode number is unique only within one device, so both are compared. Without this
        // check an append could succeed on a file that has already been replaced, and the record
        // would be lost.
        if (locked.st_dev != named.st_dev || locked.st_ino != named.st_ino)
            continue;
        // Measured after the lock was obtained, so an append that finished while we waited is
        // included.
        opened.size = static_cast<uint64_t>(locked.st_size);
        return true;
    }
    SetError(error, m_path.string() + " keeps being replaced");
    opened.Close();
    return false;
}

bool RecordLog::Create(std::span<const uint8_t> header, std::string* error)
{
    if (header.size() != m_headerSize) {
        SetError(error, "wrong header size for " + m_path.string());
        return false;
    }
    Opened opened;
    if (!OpenLocked(opened, true, true, error))
        return false;
    // A log that already has a whole header is left alone, even when its header differs from the
    // one passed in.
    if (opened.size >= m_headerSize)
        return true;
    if (::ftruncate(opened.fd, 0) != 0 || !WriteFullyAt(opened.fd, header.data(), header.size(), 0)) {
        // Saved first, because the truncation that follows can overwrite errno. Cutting back to
        // zero leaves a file that the next Create or Append recognises as having no header and
        // starts afresh.
        const int err = errno;
        (void)::ftruncate(opened.fd, 0);
        SetError(error, FileErrorText("cannot write", m_path, err));
        return false;
    }
    return true;
}

// Worked out from the file size without reading a record. A file shorter than its header counts as
// 0 records here, whereas ReadHeader fails on it.
std::optional<std::size_t> RecordLog::CountRecords(std::string* error) const
{
    Opened opened;
    if (!OpenLocked(opened, false, false, error))
        return std::nullopt;
    return WholeRecords(opened.size);
}

std::optional<std::vector<uint8_t>> RecordLog::ReadHeader(std::string* error) const
{
    Opened opened;
    if (!OpenLocked(opened, false, false, error))
        return std::nullopt;
    if (opened.size < m_headerSize) {
        SetError(error, m_path.string() + " has no complete header");
        return std::nullopt;
    }
    std::vector<uint8_t> header(m_headerSize);
    if (!ReadFullyAt(opened.fd, header.data(), header.size(), 0)) {
        SetError(error, FileErrorText("cannot read", m_path, errno));
        return std::nullopt;
    }
    return header;
}

// Overwrites the header in place and leaves the records untouched. It does not create a log: a
// missing file or one without a whole header is refused.
bool RecordLog::WriteHeader(std::span<const uint8_t> header, std::string* error)
{
    if (header.size() != m_headerSize) {
        SetError(error, "wrong header size for " + m_path.string());
        return false;
    }
    Opened opened;
    if (!OpenLocked(opened, true, false, error))
        return false;
    if (opened.size < m_headerSize) {
        SetError(error, m_path.string() + " has no complete header");
        return false;
    }
    if (!WriteFullyAt(opened.fd, header.data(), header.size(), 0)) {
        SetError(error, FileErrorText("cannot write", m_path, errno));
        return false;
    }
    return true;
}

// Shared by ReadRecord and WriteRecordAt: write decides whether data is filled or is the source,
// and also which lock is taken.
bool RecordLog::TransferRecordAt(std::size_t index, uint8_t* data, std::size_t size, bool write,
                                 std::string* error) const
{
    if (size != m_recordSize) {
        SetError(error, "wrong record size for " + m_path.string());
        return false;
    }
    Opened opened;
    if (!OpenLocked(opened, write, false, error))
        return false;
    // A log of 3 records accepts 0 to 2. The bound also keeps a write from extending the file or
    // landing on a torn tail.
    if (index >= WholeRecords(opened.size)) {
        SetError(error, "record " + std::to_string(index) + " is not in " + m_path.string());
        return false;
    }
    const uint64_t offset = m_headerSize + index * m_recordSize;
    const bool done = write ? WriteFullyAt(opened.fd, data, size, offset) : ReadFullyAt(opened.fd, data, size, offset);
    if (!done) {
        SetError(error, FileErrorText(write ? "cannot write" : "cannot read", m_path, errno));
        return false;
    }
    return true;
}

bool RecordLog::ReadRecord(std::size_t index, std::span<uint8_t> out, std::string* error) const
{
    return TransferRecordAt(index, out.data(), out.size(), false, error);
}

bool RecordLog::WriteRecordAt(std::size_t index, std::span<const uint8_t> record, std::string* error)
{
    // Only written through when write is true.
    return TransferRecordAt(index, const_cast<uint8_t*>(record.data()), record.size(), true, error);
}

bool RecordLog::ForEachRecord(const Visitor& visit, std::vector<uint8_t>* header, std::string* error) const
{
    return Walk(visit, header, false, error);
}

bool RecordLog::ForEachRecordChunked(const Visitor& visit, std::vector<uint8_t>* header, std::string* error) const
{
    return Walk(visit, header, true, error);
}

// Both walks run here, differing only in how long the lock is held. A visitor that stops early
// still yields true, so false means a failure and the caller must note an early stop itself.
bool RecordLog::Walk(const Visitor& visit, std::vector<uint8_t>* header, bool lockPerChunk, std::string* error) const
{
    Opened opened;
    if (!OpenLocked(opened, false, false, error))
        return false;
    if (header) {
        if (opened.size < m_headerSize) {
            SetError(error, m_path.string() + " has no complete header");
            return false;
        }
        header->resize(m_headerSize);
        if (!ReadFullyAt(opened.fd, header->data(), header->size(), 0)) {
            SetError(error, FileErrorText("cannot read", m_path, errno));
            return false;
        }
    }
    // Fixed for the whole walk: records appended while a chunked walk runs are not visited.
    const std::size_t count = WholeRecords(opened.size);
    const std::size_t perChunk = std::max<std::size_t>(1, kReadBufferSize / m_recordSize);
    std::vector<uint8_t> buffer(std::min(count, perChunk) * m_recordSize);
    // The header and the count were read under the lock taken at opening; from here each chunk
    // takes its own. The descriptor stays open in between, which ties the walk to the same file.
    if (lockPerChunk)
        opened.lock.Release();
    std::size_t index = 0;
    while (index < count) {
        // With 1000 records and 655 a chunk, the passes read 655 and then 345 records, and the
        // visitor sees indexes 0 to 654, then 655 to 999.
        const std::size_t n = std::min(perChunk, count - index);
        const uint64_t offset = m_headerSize + index * m_recordSize;
        if (lockPerChunk) {
            std::string lockError;
            if (!opened.lock.Acquire(opened.fd, false, &lockError)) {
                SetError(error, "cannot lock " + m_path.string() + ": " + lockError);
                return false;
            }
        }
        const bool read = ReadFullyAt(opened.fd, buffer.data(), n * m_recordSize, offset);
        // Kept before the lock is released, since a system call made there can change errno.
        const int readErrno = errno;
        if (lockPerChunk)
            opened.lock.Release();
        if (!read) {
            SetError(error, FileErrorText("cannot read", m_path, readErrno));
            return false;
        }
        const uint8_t* record = buffer.data();
        for (std::size_t i = 0; i < n; ++i, record += m_recordSize) {
            if (!visit(index + i, record))
                return true;
        }
        index += n;
    }
    return true;
}

// Expects the caller to hold the lock, to have seen a whole header, and to pass a count taken from
// the size seen under that lock. Both parts are read into local vectors and moved out only when
// both reads worked, so a failed read leaves the caller's vectors as they were.
bool RecordLog::ReadAllFrom(int fd, std::size_t count, std::vector<uint8_t>* header,
                            std::vector<uint8_t>* records, std::string* error) const
{
    std::vector<uint8_t> head(m_headerSize);
    // Asked for the full byte count before the vector is built, because sizing the vector fills
    // all of it with zeros.
    EnsureAddressSpace(count * m_recordSize);
    std::vector<uint8_t> body(count * m_recordSize);
    if (!ReadFullyAt(fd, head.data(), head.size(), 0) ||
        !ReadFullyAt(fd, body.data(), body.size(), m_headerSize)) {
        SetError(error, FileErrorText("cannot read", m_path, errno));
        return false;
    }
    if (header)
        *header = std::move(head);
    if (records)
        *records = std::move(body);
    return true;
}

// Here a file without a whole header is an error; ReadAllCapped returns it as empty instead.
bool RecordLog::ReadAll(std::vector<uint8_t>* header, std::vector<uint8_t>* records, std::string* error) const
{
    Opened opened;
    if (!OpenLocked(opened, false, false, error))
        return false;
    if (opened.size < m_headerSize) {
        SetError(error, m_path.string() + " has no complete header");
        return false;
    }
    return ReadAllFrom(opened.fd, WholeRecords(opened.size), header, records, error);
}

RecordLog::CappedRead RecordLog::ReadAllCapped(std::size_t maxRecords, std::vector<uint8_t>* header,
                                               std::vector<uint8_t>* records, SeenSize* size, std::string* error) const
{
    Opened opened;
    if (!OpenLocked(opened, false, false, error))
        return CappedRead::Failed;
    const std::size_t count = WholeRecords(opened.size);
    // Filled before the cap is tested, so a caller told TooLarge can still report how big the log
    // is. It stays untouched when the log cannot be opened.
    if (size)
        *size = SeenSize{opened.size, count};
    // A log of exactly maxRecords is still read.
    if (count > maxRecords)
        return CappedRead::TooLarge;
    if (opened.size < m_headerSize) {
        if (header)
            header->clear();
        if (records)
            records->clear();
        return CappedRead::Read;
    }
    return ReadAllFrom(opened.fd, count, header, records, error) ? CappedRead::Read : CappedRead::Failed;
}

bool RecordLog::Append(std::span<const uint8_t> record, std::span<const uint8_t> headerIfNew, std::string* error)
{
    if (record.size() != m_recordSize || headerIfNew.size() != m_headerSize) {
        SetError(error, "wrong record or header size for " + m_path.string());
        return false;
    }
    Opened opened;
    if (!OpenLocked(opened, true, true, error))
        return false;

    // Where the new record will start; the branches below move it when they change the file's
    // length.
    uint64_t end = opened.size;
    if (end < m_headerSize) {
        // New (or a creation that died before its header was whole): start it properly.
        if (::ftruncate(opened.fd, 0) != 0 || !WriteFullyAt(opened.fd, headerIfNew.data(), m_headerSize, 0)) {
            const int err = errno;
            (void)::ftruncate(opened.fd, 0);
            SetError(error, FileErrorText("cannot write", m_path, err));
            return false;
        }
        end = m_headerSize;
    } else {
        // With a 16-byte header and 100-byte records, a size of 350 gives 16 + 3 * 100 = 316, so
        // 34 bytes are cut. A record written at 350 instead would be read from the wrong offset,
        // as would those after it.
        const uint64_t grid = m_headerSize + static_cast<uint64_t>(WholeRecords(end)) * m_recordSize;
        if (grid != end) {
            if (::ftruncate(opened.fd, static_cast<off_t>(grid)) != 0) {
                SetError(error, FileErrorText("cannot cut the torn tail of", m_path, errno));
                return false;
            }
            end = grid;
        }
    }
    if (!AppendFullyAt(opened.fd, record.data(), record.size(), end)) {
        SetError(error, FileErrorText("cannot append to", m_path, errno));
        return false;
    }
    return true;
}

// Locks the old log, hands its header and record count to content, collects what content writes in
// a temporary file, and commits that only after checking its length.
bool RecordLog::RewriteInChunks(const ChunkedContent& content, std::string* error)
{
    Opened opened;
    if (!OpenLocked(opened, true, true, error))
        return false;
    Found found;
    // For a new or too short file this is skipped, and content sees an empty header and 0 records.
    if (opened.size >= m_headerSize) {
        found.header.resize(m_headerSize);
        if (!ReadFullyAt(opened.fd, found.header.data(), m_headerSize, 0)) {
            SetError(error, FileErrorText("cannot read", m_path, errno));
            return false;
        }
        found.records = WholeRecords(opened.size);
    }
    // Dropped, with its temporary file, on every way out before the commit.
    AtomicFileWriter writer;
    // The writer is declared after opened and so is destroyed before it: an abandoned temporary
    // file is dropped while the old log is still locked.
    if (!writer.Open(m_path, error))
        return false;
    ChunkedFile out(writer, *this, opened.fd, found.records);
    std::string why;
    // Broken() is asked even when content returns true, because content may have ignored a failed
    // write or copy.
    if (!content(found, out, &why) || out.Broken()) {
        SetError(error, out.Failure(std::move(why)));
        return false;
    }
    // With a 16-byte header and 100-byte records, 316 bytes pass, while 350 leave a remainder of
    // 34 and are refused. The first test keeps the subtraction from wrapping.
    if (out.Written() < m_headerSize || (out.Written() - m_headerSize) % m_recordSize != 0) {
        SetError(error, "wrong header or record sizes for " + m_path.string());
        return false;
    }
    // The lock on the old file is held until the new one is in place.
    return writer.Commit(error);
}

// The caller must hold the lock on the old log. The sizes are checked here because Modify passes
// vectors that its callback may have resized.
bool RecordLog::ReplaceLocked(std::span<const uint8_t> header, std::span<const uint8_t> records, std::string* error)
{
    if (header.size() != m_headerSize || records.size() % m_recordSize != 0) {
        SetError(error, "wrong header or record sizes for " + m_path.string());
        return false;
    }
    return AtomicWriteFileParts(m_path, {header, records}, error);
}

bool RecordLog::Rewrite(std::span<const uint8_t> header, std::span<const uint8_t> records, std::string* error)
{
    // Tested before opening, since opening creates a missing file and a call with wrong sizes
    // should not leave one behind.
    if (header.size() != m_headerSize || records.size() % m_recordSize != 0) {
        SetError(error, "wrong header or record sizes for " + m_path.string());
        return false;
    }
    Opened opened;
    if (!OpenLocked(opened, true, true, error))
        return false;
    // The lock on the old file is held until the new one is in place.
    return ReplaceLocked(header, records, error);
}

// Reads the log into memory, lets change edit the two vectors, and replaces the file with the
// result, all under one exclusive lock.
bool RecordLog::Modify(std::size_t maxRecords, const Change& change, std::string* error)
{
    Opened opened;
    if (!OpenLocked(opened, true, false, error))
        return false;
    if (opened.size < m_headerSize) {
        SetError(error, m_path.string() + " has no complete header");
        return false;
    }
    const std::size_t count = WholeRecords(opened.size);
    if (count > maxRecords) {
        SetError(error, m_path.generic_string() + "过大（" + std::to_string(opened.size) + "字节，" +
                            std::to_string(count) + "条记录），最多可改写" + std::to_string(maxRecords) + "条记录。");
        return false;
    }
    std::vector<uint8_t> header;
    std::vector<uint8_t> records;
    if (!ReadAllFrom(opened.fd, count, &header, &records, error))
        return false;
    // Edits made to the vectors before returning false are dropped with them; the file is not
    // written.
    if (!change(header, records))
        return true;
    return ReplaceLocked(header, records, error);
}

}  // namespace platform
