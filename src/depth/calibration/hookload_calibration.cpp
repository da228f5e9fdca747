/*
 * Turns a hookload calibration into the body bytes of a named record and back, and measures such a
 * body within a file. The measuring function, handed to the base class on construction, checks the
 * point count against the bytes left, and FromRecord relies on that check. Measuring, writing and
 * reading share one layout, so a change to one needs the same change in the other two.
 */
#include "depth/calibration/hookload_calibration.h"

#include "platform/byte_io.h"

namespace depth {
namespace {

// int32 m, 8 bytes a point, the 12-byte date-time.
NamedRecordFile::BodyLength MeasureHookloadBody(std::span<const uint8_t> rest)
{
    NamedRecordFile::BodyLength length;
    if (rest.size() < 4) {
        length.damage = "point count runs past the end of the file";
        return length;
    }
    const int32_t m = platform::LoadI32(rest.data());
    if (m < 0) {
        length.damage = "point count " + std::to_string(m) + " below 0";
        return length;
    }
    // Summed in 64 bits because 8 times a large m overflows 32. Three points need 4 + 24 + 12 = 40
    // bytes; a longer rest is no damage.
    const uint64_t size = 4 + 8 * static_cast<uint64_t>(m) + platform::OleDateTime::kSize;
    if (size > rest.size()) {
        length.damage = "point count " + std::to_string(m) + " runs past the end of the file";
        return length;
    }
    length.size = static_cast<std::size_t>(size);
    return length;
}

}  // namespace

std::vector<uint8_t> HookloadCalibration::Body() const
{
    platform::ByteWriter w;
    w.I32(static_cast<int32_t>(points.size()));
    for (const HookloadPoint& p : points) {
        w.F32(p.load);
        w.F32(p.sample);
    }
    w.DateTime(saved);
    return w.take();
}

HookloadCalibration HookloadCalibration::FromRecord(const NamedRecord& record)
{
    HookloadCalibration c;
    c.crew = record.crew;
    c.well = record.well;
    platform::ByteReader r(record.body);
    const int32_t m = r.I32();  // measured by the reader: the body holds them all
    // A negative m would become a huge size here; measuring has already refused it.
    c.points.resize(static_cast<std::size_t>(m));
    for (HookloadPoint& p : c.points) {
        p.load = r.F32();
        p.sample = r.F32();
    }
    c.saved = r.DateTime();
    return c;
}

HookloadCalibrationFile::HookloadCalibrationFile(std::filesystem::path path)
    : CalibrationFile(std::move(path), MeasureHookloadBody)
{
}

}  // namespace depth
