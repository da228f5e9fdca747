/*
 * Turns drum parameters into the 32 byte record body and back, and checks the typed ones. Body and
 * FromRecord have to keep the same field order, and K has to stay fifth, because the check on
 * stored bodies reads it by offset. K = 0 is refused both in a stored body and in the edits.
 */
#include "depth/calibration/winch_calibration.h"

#include "platform/byte_io.h"
#include "platform/text.h"
#include "shared/field_texts.h"

namespace depth {
namespace {

// Behind d, N1, N and L1: 4 × 4 bytes.
constexpr std::size_t kKOffset = 16;

std::optional<std::string> CheckWinchBody(std::span<const uint8_t> body)
{
    // Needs at least 20 bytes; the record file runs the check only on a body of the fixed size.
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
    : CalibrationFile(std::move(path), NamedRecordFile::FixedBody(WinchCalibration::kBodySize), CheckWinchBody)
{
}

DrumEntries ParseDrumEntries(std::span<const std::u16string, 5> texts)
{
    DrumEntries result;
    int32_t values[5] = {};
    for (int i = 0; i < 5; ++i) {
        const std::optional<int> value = platform::ParseIntStrict(texts[static_cast<std::size_t>(i)]);
        if (!value) {
            result.refusal = kNotAnIntegerText;
            result.refusedField = i;
            return result;
        }
        values[i] = *value;
    }
    // Tested after all five have parsed, so a field that is no integer is reported ahead of K = 0.
    if (values[4] == 0) {
        // The block travel divides by K.
        result.refusal = kZeroLinesText;
        result.refusedField = 4;
        return result;
    }
    result.drum = DrumModel(values[0], values[1], values[2], values[3], values[4]);
    return result;
}

std::string WinchDamagedText(const std::filesystem::path& path)
{
    return "绞车标定文件 \"" + path.string() + "\" 已损坏";
}

}  // namespace depth
