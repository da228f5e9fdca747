/*
 * Reads and writes the job file, a pulse mode record followed by the correction settings, and the
 * small file that holds the path of a job. Parsing and byte building work on memory alone, and the
 * file functions wrap them with size limits and error texts. Updates of one part go through
 * PatchFile, which reads the existing bytes, changes that part and writes everything back, so the
 * other part survives. SaveJobSettings chooses between such a patch and a complete new file.
 */
#include "core/survey/job_file.h"

#include "platform/byte_io.h"
#include "platform/file_error_text.h"
#include "platform/file_io.h"
#include "platform/text.h"

#include <system_error>

namespace {

// Callers may pass a null error when they do not want the text.
void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

bool IsValidUtf16(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            // Steps over the low half of the pair, which the next round would otherwise reject as
            // unpaired. D83D DE00 passes, while D83D alone or at the end fails.
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// The refusal of a file whose size is not a job's.
std::string NotAJobText(const std::filesystem::path& path, uint64_t size)
{
    return path.string() + "：不是mwd配置文件（文件有" + std::to_string(size) + "字节，配置文件为" +
           std::to_string(PulseModeRecord::kSize) + "至" + std::to_string(kJobFileSize) + "字节）";
}

// Reads the file, lets patch change its bytes, and rewrites it whole.
template <typename Patch>
bool PatchFile(const std::filesystem::path& path, std::size_t minimumSize, Patch patch, std::string* error)
{
    std::string readError;
    std::optional<std::vector<uint8_t>> bytes = ReadJobFileBytes(path, &readError);
    if (!bytes) {
        SetError(error, readError);
        return false;
    }
    // Checked before patch runs, so a patch may rely on at least minimumSize bytes. On refusal the
    // file is left as it was.
    if (bytes->size() < minimumSize) {
        SetError(error, NotAJobText(path, bytes->size()));
        return false;
    }
    patch(*bytes);
    return platform::AtomicWriteFile(path, *bytes, error);
}

}  // namespace

std::vector<uint8_t> JobFileBytes(const PulseModeRecord& record, const CorrectionSettings& settings)
{
    // The vector starts zeroed, so a byte that neither writer touches is written as 0.
    std::vector<uint8_t> bytes(kJobFileSize);
    WritePulseModeRecord(record, bytes.data());
    WriteCorrectionSettings(settings, bytes.data() + CorrectionSettings::kJobFileOffset);
    return bytes;
}

JobParse ParseJobFile(std::span<const uint8_t> bytes, PulseModeRecord& record, CorrectionSettings& settings)
{
    if (bytes.size() < PulseModeRecord::kSize)
        return JobParse::TooShort;
    record = ReadPulseModeRecord(bytes.data());
    // A file without the complete settings block still yields its record. settings is not touched
    // then, so the caller keeps the values it passed in.
    if (bytes.size() < kJobFileSize)
        return JobParse::RecordOnly;
    settings = ReadCorrectionSettings(bytes.data() + CorrectionSettings::kJobFileOffset);
    return JobParse::RecordAndSettings;
}

std::optional<std::string> ParsePathDat(std::span<const uint8_t> bytes)
{
    platform::ByteReader in(bytes);
    const std::u16string path = in.CountedUtf16(kPathDatMaxUnits);
    // A count above the limit or a text cut short shows up in ok(); the second test rejects
    // unpaired surrogates before the conversion to UTF-8.
    if (!in.ok() || !IsValidUtf16(path))
        return std::nullopt;
    return platform::Utf16ToUtf8(path);
}

std::optional<std::vector<uint8_t>> PathDatBytes(const std::string& jobPath)
{
    // The limit counts UTF-16 units, not UTF-8 bytes: a character outside the basic plane takes
    // two units but four bytes.
    const std::u16string units = platform::Utf8ToUtf16(jobPath);
    // A path that does not survive the trip through UTF-16 would name another file.
    if (platform::Utf16ToUtf8(units) != jobPath || units.size() > kPathDatMaxUnits)
        return std::nullopt;
    platform::ByteWriter out;
    out.CountedUtf16(units);
    return out.take();
}

std::optional<std::vector<uint8_t>> ReadJobFileBytes(const std::filesystem::path& path, std::string* error)
{
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    // Only the upper size limit is enforced here. A short file comes back as read, and the callers
    // decide how many bytes they need.
    switch (platform::ReadWholeFileCapped(path, kJobFileSize, &bytes, &size, error)) {
    case platform::CappedFileRead::Read: return bytes;
    case platform::CappedFileRead::TooLarge: SetError(error, NotAJobText(path, size)); return std::nullopt;
    case platform::CappedFileRead::Failed: break;
    }
    return std::nullopt;
}

bool ReadJobFile(const std::filesystem::path& path, PulseModeRecord& record, CorrectionSettings& settings,
                 std::string* error)
{
    std::optional<std::vector<uint8_t>> bytes = ReadJobFileBytes(path, error);
    if (!bytes)
        return false;
    // RecordOnly counts as success, so a true result does not mean that settings was filled from
    // the file.
    if (ParseJobFile(*bytes, record, settings) == JobParse::TooShort) {
        SetError(error, NotAJobText(path, bytes->size()));
        return false;
    }
    return true;
}

bool WriteJobFile(const std::filesystem::path& path, const PulseModeRecord& record,
                  const CorrectionSettings& settings, std::string* error)
{
    return platform::AtomicWriteFile(path, JobFileBytes(record, settings), error);
}

bool WriteJobRecord(const std::filesystem::path& path, const PulseModeRecord& record, std::string* error)
{
    // The minimum of 0 admits even an empty file, which grows to hold the record. The file must
    // still exist, since PatchFile reads it first, and settings behind the record are kept.
    return PatchFile(
        path, 0,
        [&](std::vector<uint8_t>& bytes) {
            if (bytes.size() < PulseModeRecord::kSize)
                bytes.resize(PulseModeRecord::kSize);
            WritePulseModeRecord(record, bytes.data());
        },
        error);
}

bool WriteJobSettings(const std::filesystem::path& path, const CorrectionSettings& settings, std::string* error)
{
    // Here a complete record is required, because padding a shorter file would invent record
    // bytes. A file holding only the record grows to full size and gains the settings.
    return PatchFile(
        path, PulseModeRecord::kSize,
        [&](std::vector<uint8_t>& bytes) {
            if (bytes.size() < kJobFileSize)
                bytes.resize(kJobFileSize);
            WriteCorrectionSettings(settings, bytes.data() + CorrectionSettings::kJobFileOffset);
        },
        error);
}

bool SaveJobSettings(const std::filesystem::path& path, const PulseModeRecord& jobRecord,
                     const CorrectionSettings& settings, std::string* error)
{
    // Anything but a missing file or a short one goes through the patch, which reports the
    // reason when the file cannot be read.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    bool holdsRecord = true;
    // The type is tested before ec, since a missing file may also be reported through ec.
    if (status.type() == std::filesystem::file_type::not_found) {
        holdsRecord = false;
    } else if (!ec && std::filesystem::is_regular_file(status)) {
        const auto size = std::filesystem::file_size(path, ec);
        // If the size cannot be read, the file counts as holding a record, so it is not replaced
        // by a new one.
        holdsRecord = ec || size >= PulseModeRecord::kSize;
    }
    // On this path jobRecord is unused: the record already in the file stays, even if it differs.
    if (holdsRecord)
        return WriteJobSettings(path, settings, error);
    return WriteJobFile(path, jobRecord, settings, error);
}

std::optional<std::string> ReadPathDat(const std::filesystem::path& file, std::string* error)
{
    // A missing file returns nothing and leaves error untouched, unlike a damaged or unreadable
    // one, so a caller that cleared error first can tell them apart.
    if (!platform::FileExists(file))
        return std::nullopt;
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    switch (platform::ReadWholeFileCapped(file, kPathDatMaxBytes, &bytes, &size, error)) {
    case platform::CappedFileRead::Read: break;
    case platform::CappedFileRead::TooLarge:
        SetError(error, platform::FileTooLargeText(file, kPathDatMaxBytes));
        return std::nullopt;
    case platform::CappedFileRead::Failed: return std::nullopt;
    }
    std::optional<std::string> path = ParsePathDat(bytes);
    if (!path)
        SetError(error, file.string() + "：文件已损坏");
    return path;
}

bool WritePathDat(const std::string& jobPath, std::string* error, const std::filesystem::path& file)
{
    // The bytes are built before the file is touched, so a refused path leaves the previous one in
    // place.
    std::optional<std::vector<uint8_t>> bytes = PathDatBytes(jobPath);
    if (!bytes) {
        SetError(error, "cannot write " + file.string() + ": the job path " + jobPath +
                            " is not valid UTF-8 or is too long");
        return false;
    }
    return platform::AtomicWriteFile(file, *bytes, error);
}
