#pragma once
// Survey records and calibration blocks built for the survey computation's tests: known tools,
// raw readings at a toolface, and the angle tolerance.

#include "core/survey/survey_computation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace surveycomputationtest {

constexpr double kAngleTolerance = 0.02;

inline std::vector<uint8_t> DoublesIndexedBy(std::size_t count)
{
    std::vector<uint8_t> bytes(count * 8);
    for (std::size_t i = 0; i < count; ++i) {
        const double v = static_cast<double>(i);
        std::memcpy(&bytes[8 * i], &v, 8);  // the test machine is little-endian like the probe
    }
    return bytes;
}

inline double DoubleAt(const uint8_t* bytes, std::size_t index)
{
    double v;
    std::memcpy(&v, bytes + 8 * index, 8);
    return v;
}

inline SurveyRecord RawRecord(std::array<float, 6> raw, float temperature = 25.0f)
{
    SurveyRecord r;
    r.raw = raw;
    r.temperature = temperature;
    // Stale computed fields that every computation must overwrite.
    r.inclination = r.azimuth = r.gravityToolface = r.magneticToolface = r.dip = r.gt = r.mt = 77.0f;
    r.corrected.fill(77.0f);
    return r;
}

inline bool AllComputedFieldsZero(const SurveyRecord& r)
{
    bool zero = r.inclination == 0 && r.azimuth == 0 && r.gravityToolface == 0 && r.magneticToolface == 0 &&
                r.dip == 0 && r.gt == 0 && r.mt == 0;
    for (float v : r.corrected) zero = zero && v == 0;
    return zero;
}

inline bool AllFinite(const SurveyRecord& r)
{
    std::array<uint8_t, SurveyRecord::kSize> bytes{};
    WriteSurveyRecord(r, bytes.data());
    for (std::size_t i = 0; i < 20; ++i) {
        float v;
        std::memcpy(&v, &bytes[4 * i], 4);
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// A tool at inclination 30 and azimuth 120 in a field of dip 60 (unit g, unit field), as whole
// counts of the default scale 4500. The alternative format reads magnetometer x and z reversed.
constexpr std::array<float, 6> kToolDefault = {-1591, 1591, 3897, -3445, 689, 2812};
constexpr std::array<float, 6> kToolAlternative = {-1591, 1591, 3897, 3445, 689, -2812};

// The same tool turned about its own axis: cross-axis readings rotate, axial ones stay. A
// magnetometer x read reversed turns with its sign put back first.
inline std::array<float, 6> Rotated(const std::array<float, 6>& raw, double degrees, bool reversedMx = false)
{
    const double c = std::cos(degrees * 3.141592653589793 / 180.0);
    const double s = std::sin(degrees * 3.141592653589793 / 180.0);
    std::array<float, 6> out = raw;
    for (std::size_t base : {std::size_t{0}, std::size_t{3}}) {
        const double sign = (base == 3 && reversedMx) ? -1.0 : 1.0;
        const double x = sign * raw[base];
        const double y = raw[base + 1];
        out[base] = static_cast<float>(sign * std::round(c * x - s * y));
        out[base + 1] = static_cast<float>(std::round(s * x + c * y));
    }
    return out;
}

}  // namespace surveycomputationtest
