#pragma once
// A file of counted-name records, one after the other from the start, with no header and no
// count: "Save/winch.ini" and "Save/hookload.ini", each with its own body.
//
//   int32 c (0..31)  crew number, c UTF-16 code units, no terminator
//   int32 w (0..31)  well number, w UTF-16 code units, no terminator
//   body             laid out by the record kind: a fixed size, or one the body's own counts give
//
// A record is identified by the exact (crew, well) pair, its index is its position from 0. A
// count below 0 or above 31, a record running past the end, or a body the record kind calls
// damaged stops the reader: the file is damaged from there, the records before stay usable,
// and nothing is ever saved into a damaged file (a delete of a good record keeps the bytes
// behind it, damaged ones included). Writes rewrite the whole file atomically (temporary file,
// fsync, rename) with the bytes an in-place rewrite, an append or a cut would give.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace depth {

struct NamedRecord {
    std::u16string crew;
    std::u16string well;
    std::vector<uint8_t> body;

    bool operator==(const NamedRecord&) const = default;
};

// What a reader found, up to a limit, the end or the damage.
struct NamedRecordScan {
    bool exists = false;
    // The file exists but could not be read: error says why, nothing else is filled.
    bool readFailed = false;
    std::vector<NamedRecord> records;   // whole good records in file order
    std::vector<std::size_t> offsets;   // byte offset of each, plus the end of the last
    // Why the reader stopped before the end (empty: it did not): the file is damaged from
    // damageOffset, record damagedIndex on.
    std::optional<std::string> damage;
    std::size_t damagedIndex = 0;
    std::size_t damageOffset = 0;
    std::string error;
};

class NamedRecordFile {
public:
    static constexpr std::size_t kMaxNameUnits = 31;
    // The most bytes a file holds: thousands of calibrations of any kind. A save that would make
    // it larger is refused (Refused), so every file written reads back; a larger file is not read
    // (readFailed, with the size refusal).
    static constexpr std::size_t kMaxFileBytes = 4u << 20;
    // A body the record kind cannot use: the reason, which makes the file damaged from there.
    using BodyCheck = std::function<std::optional<std::string>(std::span<const uint8_t> body)>;
    // The length of the body that starts `rest` (which runs to the end of the file), or the
    // reason it cannot be measured (a count out of range). A length past the end is damage too,
    // found by the reader.
    struct BodyLength {
        std::size_t size = 0;
        std::optional<std::string> damage;
    };
    using BodyMeasure = std::function<BodyLength(std::span<const uint8_t> rest)>;
    static BodyMeasure FixedBody(std::size_t bodySize);

    NamedRecordFile(std::filesystem::path path, std::size_t bodySize, BodyCheck check = {});
    NamedRecordFile(std::filesystem::path path, BodyMeasure measure, BodyCheck check = {});

    const std::filesystem::path& path() const { return m_path; }

    bool Exists() const;

    // The records from the start, at most `limit` of them.
    NamedRecordScan Scan(std::size_t limit = SIZE_MAX) const;

    // The first record with exactly this pair (case-sensitive), among the good records.
    static std::optional<std::size_t> Find(const NamedRecordScan& scan, const std::u16string& crew,
                                           const std::u16string& well);

    enum class WriteStatus {
        Written,
        Damaged,    // the file is damaged: refused, nothing written
        Refused,    // a name longer than 31 units, a body of the wrong size or one the kind refuses
        BadIndex,   // delete: no record at that index
        NoFile,     // delete: the file does not exist
        Failed,     // read or rewrite failed: the file is as it was
    };
    struct WriteResult {
        WriteStatus status = WriteStatus::Failed;
        std::size_t index = 0;  // Written by Save: the record's index
        bool appended = false;  // Written by Save: a new pair, added at the end
        std::string error;      // all but Written: why
    };

    // Replaces the body of the first record with this pair (the bytes behind it follow the new
    // body, whatever its length), or appends a new record (creating
    // the file when it is missing; Save/ itself is never created).
    WriteResult Save(const std::u16string& crew, const std::u16string& well, std::span<const uint8_t> body);
    // Removes good record `index`; the bytes behind it move down unchanged.
    WriteResult Delete(std::size_t index);

    // The bytes of one record.
    std::vector<uint8_t> RecordBytes(const std::u16string& crew, const std::u16string& well,
                                     std::span<const uint8_t> body) const;

private:
    // The scan, with the file's bytes.
    NamedRecordScan ScanFile(std::size_t limit, std::vector<uint8_t>& bytes) const;
    // Scan of the whole file for a write: false (with result filled) when it must not go on.
    bool ScanForWrite(NamedRecordScan& scan, std::vector<uint8_t>& bytes, WriteResult& result) const;

    std::filesystem::path m_path;
    BodyMeasure m_measure;
    BodyCheck m_check;
};

}  // namespace depth
