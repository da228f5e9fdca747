#pragma once
// A record log: a fixed-size header followed by fixed-size records, shared between programs.
// Every operation holds flock on the log itself (shared for reading, exclusive for writing) with
// a bounded wait, then fails like any failed write. A torn last record (a writer that died
// mid-append) is not counted by readers and is cut back to the record grid by the next
// appender, so later records stay aligned. A rewrite replaces the file atomically while holding
// the lock on the old one; an appender that was waiting notices the new inode and reopens.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

class RecordLog {
public:
    // Size of the one buffer a streaming read goes through (rounded down to whole records).
    static constexpr std::size_t kReadBufferSize = 64 * 1024;

    RecordLog(std::filesystem::path path, std::size_t headerSize, std::size_t recordSize);

    const std::filesystem::path& path() const { return m_path; }
    std::size_t headerSize() const { return m_headerSize; }
    std::size_t recordSize() const { return m_recordSize; }

    bool Exists() const;

    // Creates the log with this header when it is missing (or shorter than a header).
    bool Create(std::span<const uint8_t> header, std::string* error = nullptr);

    // Whole records only; a torn last record is not counted. Empty when the log cannot be read.
    std::optional<std::size_t> CountRecords(std::string* error = nullptr) const;

    std::optional<std::vector<uint8_t>> ReadHeader(std::string* error = nullptr) const;
    bool WriteHeader(std::span<const uint8_t> header, std::string* error = nullptr);

    // Record i into out (recordSize bytes); false when i is not a whole record of the log.
    bool ReadRecord(std::size_t index, std::span<uint8_t> out, std::string* error = nullptr) const;
    // Overwrites record i in place; i must be a whole record already in the log.
    bool WriteRecordAt(std::size_t index, std::span<const uint8_t> record, std::string* error = nullptr);

    // Streams the records through one buffer of kReadBufferSize: visit(index, record bytes) is
    // called for each whole record in order; it returns false to stop early. The header, when
    // asked for, is filled first. The lock is held throughout, so the visitor must not write to
    // this log.
    using Visitor = std::function<bool(std::size_t index, const uint8_t* record)>;
    bool ForEachRecord(const Visitor& visit, std::vector<uint8_t>* header = nullptr,
                       std::string* error = nullptr) const;

    // The same walk over the whole records present when the log was opened, but the shared lock
    // is taken only while each chunk is read and the visitor runs without it, so appenders are
    // never held up for the length of a long walk (the visitor may even write to the log). A
    // rewrite renames a new file over the path; the walk goes on reading the file it opened.
    bool ForEachRecordChunked(const Visitor& visit, std::vector<uint8_t>* header = nullptr,
                              std::string* error = nullptr) const;

    // Header and all whole records (records: count * recordSize bytes). This read and the capped
    // one below throw std::bad_alloc when the records cannot be held.
    bool ReadAll(std::vector<uint8_t>* header, std::vector<uint8_t>* records,
                 std::string* error = nullptr) const;

    // The same for a log that must not be too big to hold: the size, the count and the records
    // read all come from one look at the file under the shared lock, so a log holding more than
    // maxRecords whole records is refused before anything is allocated, and records appended
    // after that look are neither counted nor read. A log shorter than its header is read as
    // empty (header and records empty). size gets the file's size and whole records as seen.
    enum class CappedRead { Read, TooLarge, Failed };
    struct SeenSize {
        uint64_t bytes = 0;
        std::size_t records = 0;
    };
    CappedRead ReadAllCapped(std::size_t maxRecords, std::vector<uint8_t>* header, std::vector<uint8_t>* records,
                             SeenSize* size, std::string* error = nullptr) const;

    // Appends one record: opens, locks, makes sure the path still names the locked file, writes
    // headerIfNew when the log is missing (or holds less than a header), cuts a torn tail, appends,
    // closes. On failure nothing of the record stays in the file.
    bool Append(std::span<const uint8_t> record, std::span<const uint8_t> headerIfNew,
                std::string* error = nullptr);

    // Replaces the whole log by header + records (records a whole number of records) with an
    // atomic rewrite, holding the lock on the old file meanwhile.
    bool Rewrite(std::span<const uint8_t> header, std::span<const uint8_t> records,
                 std::string* error = nullptr);

    // Read, change and rewrite under one hold of the lock, so no append falls between the read
    // and the rewrite. change() gets the header and the whole records and may alter both (the
    // records must stay a whole number of records); when it returns false the log is left as it
    // was and Modify still succeeds.
    // The log must exist. A log of more than maxRecords whole records (the cap its load has) is
    // refused by its size before anything is read, with the size and the cap in the error text;
    // the count comes from the same look at the file as the read.
    using Change = std::function<bool(std::vector<uint8_t>& header, std::vector<uint8_t>& records)>;
    bool Modify(std::size_t maxRecords, const Change& change, std::string* error = nullptr);

    // The log a chunked rewrite replaces, as found under the lock: its header (empty when the log
    // was missing or shorter than one) and how many whole records it holds.
    struct Found {
        std::vector<uint8_t> header;
        std::size_t records = 0;
    };
    // Where a chunked rewrite writes the new log, in order: the header, then whole records, given
    // as bytes or as a run of the found log's records (copied through one buffer). False once a
    // write has failed.
    class ChunkedOutput {
    public:
        virtual bool Write(std::span<const uint8_t> bytes) = 0;
        virtual bool CopyFound(std::size_t first, std::size_t count) = 0;

    protected:
        ~ChunkedOutput() = default;
    };
    // Writes the new content; false (its reason in error, which may be null) leaves the log as it
    // was.
    using ChunkedContent = std::function<bool(const Found& found, ChunkedOutput& out, std::string* error)>;
    // The same read, change and rewrite under one hold of the lock (a missing log is created),
    // written piece by piece into the temporary file that replaces the log: neither the old log
    // nor the new one is ever held whole, so a log of any size costs fixed buffers. Content that
    // is not a header and whole records, a failed write, or content returning false or throwing,
    // leave the log as it was.
    bool RewriteInChunks(const ChunkedContent& content, std::string* error = nullptr);

private:
    struct Opened;
    bool OpenLocked(Opened& opened, bool write, bool create, std::string* error) const;
    bool Walk(const Visitor& visit, std::vector<uint8_t>* header, bool lockPerChunk, std::string* error) const;
    // Reads or writes record index in place under the lock.
    bool TransferRecordAt(std::size_t index, uint8_t* data, std::size_t size, bool write,
                          std::string* error) const;
    bool ReadAllFrom(int fd, std::size_t count, std::vector<uint8_t>* header,
                     std::vector<uint8_t>* records, std::string* error) const;
    bool ReplaceLocked(std::span<const uint8_t> header, std::span<const uint8_t> records,
                       std::string* error);
    std::size_t WholeRecords(uint64_t fileSize) const;

    std::filesystem::path m_path;
    std::size_t m_headerSize;
    std::size_t m_recordSize;
};

}  // namespace platform
