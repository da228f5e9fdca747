/*
 * Translates drawworks calibrations to and from the fixed-size body of a named record, and builds
 * loading, listing, finding, saving and deleting on NamedRecordFile. The crew and well names
 * travel beside the body, not inside it. Body() and FromRecord() must keep the same field order,
 * and CheckWinchBody() is handed to the record file as its test of a body.
 */
#include "depth/winch_calibration.h"

#include "platform/byte_io.h"

namespace depth {
namespace {

// Four int32 fields, d, N1, N and L1, come before K in Body(): 4 × 4 = 16. A change to that order
// must change this offset too.
constexpr std::size_t kKOffset = 16;

std::optional<std::string> CheckWinchBody(std::span<const uint8_t> body)
{
    if (platform::LoadI32(body.data() + kKOffset) == 0)
        return std::string("effective lines K = 0");
    return std::nullopt;
}

}  // namespace

std::vector<uint8_t> WinchCalibration::Body() const
{
    platform::ByteWriter w;
    w.I32(drum.d);
    w.I32(drum.N1);
    w.I32(drum.N);
    w.I32(drum.L1);
    w.I32(drum.K);
    w.DateTime(saved);
    return w.take();
}

WinchCalibration WinchCalibration::FromRecord(const NamedRecord& record)
{
    WinchCalibration c;
    c.crew = record.crew;
    c.well = record.well;
    platform::ByteReader r(record.body);
    c.drum.d = r.I32();
    c.drum.N1 = r.I32();
    c.drum.N = r.I32();
    c.drum.L1 = r.I32();
    c.drum.K = r.I32();
    c.saved = r.DateTime();
    return c;
}

WinchCalibrationFile::WinchCalibrationFile(std::filesystem::path path)
    : m_file(std::move(path), WinchCalibration::kBodySize, CheckWinchBody)
{
}

WinchCalibrationFile::LoadResult WinchCalibrationFile::LoadCalibration(int32_t index) const
{
    LoadResult result;
    result.exists = m_file.Exists();
    // A negative index stops here, before the unsigned conversion below, with exists already
    // filled in.
    if (!result.exists || index < 0)
        return result;
    // Scan takes a count, not an index: index 2 asks for 3 records. If only 2 can be read, back()
    // below is the second one.
    const NamedRecordScan scan = m_file.Scan(static_cast<std::size_t>(index) + 1);
    if (scan.readFailed) {
        result.error = scan.error;
        return result;
    }
    if (!scan.records.empty())
        result.record = WinchCalibration::FromRecord(scan.records.back());
    // Damage can be reported together with a record, so a caller has to look at both.
    result.damage = scan.damage;
    return result;
}

WinchCalibrationFile::Listing WinchCalibrationFile::List() const
{
    Listing listing;
    const NamedRecordScan scan = m_file.Scan();
    listing.exists = scan.exists;
    listing.error = scan.error;
    listing.damage = scan.damage;
    for (const NamedRecord& r : scan.records)
        listing.records.push_back(WinchCalibration::FromRecord(r));
    return listing;
}

std::optional<std::size_t> WinchCalibrationFile::FindIndex(const std::u16string& crew, const std::u16string& well) const
{
    // Each call scans the file again; no index is remembered between calls.
    return NamedRecordFile::Find(m_file.Scan(), crew, well);
}

NamedRecordFile::WriteResult WinchCalibrationFile::Save(const WinchCalibration& record)
{
    return m_file.Save(record.crew, record.well, record.Body());
}

NamedRecordFile::WriteResult WinchCalibrationFile::Delete(std::size_t index)
{
    return m_file.Delete(index);
}

std::string WinchDamagedText(const std::filesystem::path& path)
{
    return "绞车标定文件 \"" + path.string() + "\" 已损坏";
}

std::string WinchNotSavedText(const std::filesystem::path& path)
{
    return "绞车标定文件 \"" + path.string() + "\" 已损坏，未保存";
}

}  // namespace depth
