/*
 * Reads and edits files made of back-to-back records, each with two counted UTF-16 names and a
 * body whose length the measure function gives. ScanFile does the parsing for Scan, Save and
 * Delete. It also records byte offsets, with which Save and Delete splice the raw bytes in memory
 * instead of encoding the other records again; the whole buffer then goes to AtomicWriteFile.
 * Nothing is cached between calls, so an index from an earlier scan holds only while the file
 * stays the same.
 */
#include "depth/calibration/named_record_file.h"

#include "platform/byte_io.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace depth {
namespace {

// Reads one counted name; on damage returns the reason and leaves the reader where it was.
std::optional<std::string> ReadName(platform::ByteReader& r, const uint8_t* data, std::string_view which,
                                    std::u16string& out)
{
    // The checks peek at the bytes without moving the reader. This one must come first: with fewer
    // than 4 bytes left, the unsigned remaining() - 4 below would wrap to a huge value.
    if (r.remaining() < 4)
        return std::string(which) + " count runs past the end of the file";
    const int32_t count = platform::LoadI32(data + r.position());
    if (count < 0 || count > static_cast<int32_t>(NamedRecordFile::kMaxNameUnits))
        return std::string(which) + " count " + std::to_string(count) + " outside 0..31";
    if (r.remaining() - 4 < static_cast<std::size_t>(count) * 2)
        return std::string(which) + " number runs past the end of the file";
    out = r.CountedUtf16(NamedRecordFile::kMaxNameUnits);
    return std::nullopt;
}

}  // namespace

NamedRecordFile::BodyMeasure NamedRecordFile::FixedBody(std::size_t bodySize)
{
    return [bodySize](std::span<const uint8_t>) { return BodyLength{bodySize, std::nullopt}; };
}

NamedRecordFile::NamedRecordFile(std::filesystem::path path, std::size_t bodySize, BodyCheck check)
    : NamedRecordFile(std::move(path), FixedBody(bodySize), std::move(check))
{
}

// The measure is called without a test, so it must hold a function. An empty check accepts
// whatever body has the measured length.
NamedRecordFile::NamedRecordFile(std::filesystem::path path, BodyMeasure measure, BodyCheck check)
    : m_path(std::move(path)), m_measure(std::move(measure)), m_check(std::move(check))
{
}

bool NamedRecordFile::Exists() const
{
    return platform::FileExists(m_path);
}

NamedRecordScan NamedRecordFile::Scan(std::size_t limit) const
{
    std::vector<uint8_t> bytes;
    return ScanFile(limit, bytes);
}

NamedRecordScan NamedRecordFile::ScanFile(std::size_t limit, std::vector<uint8_t>& bytes) const
{
    NamedRecordScan scan;
    bytes.clear();
    if (!Exists())
        return scan;
    scan.exists = true;
    auto whole = platform::ReadWholeFile(m_path, kMaxFileBytes, &scan.error);
    if (!whole) {
        scan.readFailed = true;
        return scan;
    }
    bytes = std::move(*whole);
    platform::ByteReader r(bytes);
    // A good record moves the reader by at least 8 bytes, its two counts, so the loop ends even if
    // a measure gives length 0. With a limit, damage behind the last record taken goes unseen.
    while (!r.atEnd() && scan.records.size() < limit) {
        const std::size_t start = r.position();
        NamedRecord record;
        std::optional<std::string> damage = ReadName(r, bytes.data(), "crew", record.crew);
        if (!damage)
            damage = ReadName(r, bytes.data(), "well", record.well);
        if (!damage) {
            // Measured before anything is allocated: a count may claim far more than the file holds.
            const std::span<const uint8_t> rest(bytes.data() + r.position(), r.remaining());
            const BodyLength length = m_measure(rest);
            if (length.damage) {
                damage = length.damage;
            } else if (length.size > rest.size()) {
                damage = "record body runs past the end of the file";
            } else {
                record.body.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length.size));
                r.Skip(length.size);
            }
        }
        if (!damage && m_check)
            damage = m_check(record.body);
        if (damage) {
            // Gives text such as "record 2 at byte 100: crew count 40 outside 0..31". The number
            // is also the index of the bad record, as records holds just the good ones before it.
            scan.damage = "record " + std::to_string(scan.records.size()) + " at byte " + std::to_string(start) +
                          ": " + *damage;
            scan.damagedIndex = scan.records.size();
            scan.damageOffset = start;
            break;
        }
        scan.offsets.push_back(start);
        scan.records.push_back(std::move(record));
    }
    // Closes the list, so that offsets[i + 1] is the end of good record i: two records of 50 bytes
    // give 0, 50, 100. After damage the reader may already stand behind the crew name or the body,
    // so the start of the bad record is used instead.
    scan.offsets.push_back(scan.damage ? scan.damageOffset : r.position());
    return scan;
}

std::optional<std::size_t> NamedRecordFile::Find(const NamedRecordScan& scan, const std::u16string& crew,
                                                 const std::u16string& well)
{
    // With duplicates the earliest wins; a later record of the same pair is reached only by its
    // index.
    for (std::size_t i = 0; i < scan.records.size(); ++i) {
        if (scan.records[i].crew == crew && scan.records[i].well == well)
            return i;
    }
    return std::nullopt;
}

std::vector<uint8_t> NamedRecordFile::RecordBytes(const std::u16string& crew, const std::u16string& well,
                                                  std::span<const uint8_t> body) const
{
    platform::ByteWriter w;
    w.CountedUtf16(crew);
    w.CountedUtf16(well);
    w.Bytes(body.data(), body.size());
    return w.take();
}

bool NamedRecordFile::ScanForWrite(NamedRecordScan& scan, std::vector<uint8_t>& bytes, WriteResult& result) const
{
    // No limit, so that damage anywhere stops the save and a pair near the end is found. A missing
    // file gives an empty scan without error and passes, which lets Save create it.
    scan = ScanFile(SIZE_MAX, bytes);
    if (scan.readFailed) {
        result.status = WriteStatus::Failed;
        result.error = scan.error;
        return false;
    }
    if (scan.damage) {
        result.status = WriteStatus::Damaged;
        result.error = m_path.string() + " is damaged (" + *scan.damage + "); nothing written";
        return false;
    }
    return true;
}

NamedRecordFile::WriteResult NamedRecordFile::Save(const std::u16string& crew, const std::u16string& well,
                                                   std::span<const uint8_t> body)
{
    WriteResult result;
    // The body is measured as if it were the rest of a file. The length must match exactly,
    // because surplus bytes would be read as the start of the next record.
    const BodyLength length = m_measure(body);
    const bool wrongSize = length.damage || length.size != body.size();
    if (crew.size() > kMaxNameUnits || well.size() > kMaxNameUnits || wrongSize) {
        result.status = WriteStatus::Refused;
        result.error = wrongSize ? "wrong record body size for " + m_path.string()
                                 : "crew and well numbers hold at most 31 characters";
        return result;
    }
    // Runs after the size test because a check may read at fixed offsets, as the winch one does.
    if (m_check) {
        // A body the readers would call damaged is never written.
        if (std::optional<std::string> refused = m_check(body)) {
            result.status = WriteStatus::Refused;
            result.error = *refused + ": not stored in " + m_path.string();
            return result;
        }
    }
    NamedRecordScan scan;
    std::vector<uint8_t> bytes;
    if (!ScanForWrite(scan, bytes, result))
        return result;
    if (const auto index = Find(scan, crew, well)) {
        // As a rewrite in place from the body on would: the names stay, the new body follows them
        // and the records behind come after it unchanged.
        const std::size_t end = scan.offsets[*index + 1];
        // Counted back from the end of the record. With names of 2 and 3 units and a 32 byte body,
        // a record at 0 ends at 50 and its body starts at 18, behind 4 + 4 + 4 + 6 bytes.
        const std::size_t bodyAt = end - scan.records[*index].body.size();
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(bodyAt), bytes.begin() + static_cast<std::ptrdiff_t>(end));
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(bodyAt), body.begin(), body.end());
        result.index = *index;
    } else {
        const std::vector<uint8_t> record = RecordBytes(crew, well, body);
        bytes.insert(bytes.end(), record.begin(), record.end());
        result.index = scan.records.size();
        result.appended = true;
    }
    if (bytes.size() > kMaxFileBytes) {
        result.status = WriteStatus::Refused;
        result.error = platform::FileTooLargeText(m_path, kMaxFileBytes) + "，未保存！";
        return result;
    }
    if (!platform::AtomicWriteFile(m_path, bytes, &result.error)) {
        result.status = WriteStatus::Failed;
        return result;
    }
    result.status = WriteStatus::Written;
    result.error.clear();
    return result;
}

NamedRecordFile::WriteResult NamedRecordFile::Delete(std::size_t index)
{
    WriteResult result;
    // Asked first because the scan of a missing file looks like that of an empty one and would end
    // as BadIndex.
    if (!Exists()) {
        result.status = WriteStatus::NoFile;
        result.error = platform::FileErrorText("cannot open", m_path, ENOENT);
        return result;
    }
    std::vector<uint8_t> bytes;
    // A damaged tail does not stop a delete in front of it: it moves down byte for byte.
    const NamedRecordScan scan = ScanFile(SIZE_MAX, bytes);
    if (scan.readFailed) {
        result.status = WriteStatus::Failed;
        result.error = scan.error;
        return result;
    }
    // Also turns away the damaged record itself, whose index equals the number of good ones.
    if (index >= scan.records.size()) {
        result.status = WriteStatus::BadIndex;
        result.error = "no record " + std::to_string(index) + " in " + m_path.string();
        return result;
    }
    // For the last good record the cut ends at the end of the file or at the start of the damage.
    // Deleting the sole record of an undamaged file leaves an empty buffer to write; the file is
    // not removed.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(scan.offsets[index]),
                bytes.begin() + static_cast<std::ptrdiff_t>(scan.offsets[index + 1]));
    if (!platform::AtomicWriteFile(m_path, bytes, &result.error)) {
        result.status = WriteStatus::Failed;
        return result;
    }
    result.status = WriteStatus::Written;
    result.index = index;
    result.error.clear();
    return result;
}

}  // namespace depth
