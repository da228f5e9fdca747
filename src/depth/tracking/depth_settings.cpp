/*
 * Turns the depth settings into their fixed byte layout and back, one field at a time. Two tables
 * of member pointers set the order of the floats for both directions, so a field moved in a table
 * moves in the file as well. Finite stands on both paths and swaps inf or NaN for the field's
 * default.
 */
#include "depth/tracking/depth_settings.h"

#include "platform/byte_io.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace depth {
namespace {

// The float fields in file order, so reading and writing walk one table.
constexpr std::array<float DepthSettings::*, 11> kSettingsFloats = {
    &DepthSettings::hookScale,      &DepthSettings::hookOffset,     &DepthSettings::weightPerMetre,
    &DepthSettings::hookloadConstant, &DepthSettings::startLength,  &DepthSettings::kellyLength,
    &DepthSettings::referenceDepth, &DepthSettings::slipsThreshold, &DepthSettings::blockZero,
    &DepthSettings::holeDepth,      &DepthSettings::recordInterval,
};

// The order here is the file's order; a swapped pair would still compile and load old files into
// the wrong coefficients.
constexpr std::array<float GammaCoefficients::*, 7> kCoefficients = {
    &GammaCoefficients::envCoefficient,    &GammaCoefficients::mudExtraCounts,
    &GammaCoefficients::gammaZeroLength,   &GammaCoefficients::dirZeroLength,
    &GammaCoefficients::nearBitZeroLength, &GammaCoefficients::lwdGammaZeroLength,
    &GammaCoefficients::lwdResZeroLength,
};

float Finite(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

void WriteCoefficients(platform::ByteWriter& w, const GammaCoefficients& coefficients)
{
    for (auto field : kCoefficients)
        w.F32(Finite(coefficients.*field, kDefaultGammaCoefficients.*field));
}

}  // namespace

std::vector<uint8_t> DepthSettings::Write() const
{
    const DepthSettings defaults;
    platform::ByteWriter w;
    w.I32(winchIndex);
    w.I32(hookloadIndex);
    for (auto field : kSettingsFloats)
        w.F32(Finite(this->*field, defaults.*field));
    w.U8(autoCorrect);
    WriteCoefficients(w, coefficients);
    return w.take();
}

// Replaces only the coefficient block. A 20-byte file comes back as 81 bytes with 20 to 52 zero; a
// 100-byte file keeps its last 19 bytes behind the new block.
std::vector<uint8_t> WithCoefficients(std::span<const uint8_t> file, const GammaCoefficients& coefficients)
{
    std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(
                                                           std::min(file.size(), DepthSettings::kCoefficientOffset)));
    out.resize(DepthSettings::kCoefficientOffset, 0);
    platform::ByteWriter w;
    WriteCoefficients(w, coefficients);
    out.insert(out.end(), w.bytes().begin(), w.bytes().end());
    if (file.size() > DepthSettings::kSize)
        out.insert(out.end(), file.begin() + DepthSettings::kSize, file.end());
    return out;
}

// A 30-byte file gives 7 fields: two int32 and five floats fill 28 bytes, and the 2 left over are
// not used.
int DepthSettings::Read(std::span<const uint8_t> bytes)
{
    const DepthSettings defaults;
    platform::ByteReader r(bytes);
    int fields = 0;
    // Each field only when its bytes are all there: ByteReader reads nothing further after a
    // short read, so the fields beyond keep their values.
    const auto readI32 = [&](int32_t& field) {
        const int32_t v = r.I32();
        if (!r.ok())
            return false;
        field = v;
        ++fields;
        return true;
    };
    const auto readF32 = [&](float& field, float fallback) {
        const float v = r.F32();
        if (!r.ok())
            return false;
        // The fallback is the field's default, not the value it held before the read.
        field = Finite(v, fallback);
        ++fields;
        return true;
    };
    if (!readI32(winchIndex) || !readI32(hookloadIndex))
        return fields;
    for (auto field : kSettingsFloats) {
        if (!readF32(this->*field, defaults.*field))
            return fields;
    }
    // The switch is the one byte at 52; the coefficient after it is not part of it.
    const uint8_t flag = r.U8();
    if (!r.ok())
        return fields;
    // Stored as the raw byte, not reduced to 0 or 1, so Write gives back the same value.
    autoCorrect = flag;
    ++fields;
    for (auto field : kCoefficients) {
        if (!readF32(coefficients.*field, defaults.coefficients.*field))
            return fields;
    }
    return fields;
}

}  // namespace depth
