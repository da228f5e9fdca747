#pragma once
// "Save/depth.ini" (DepthSettings): 81 bytes, little-endian, no version field. Thirteen 4-byte
// settings of the depth dialog, the one-byte auto-correct switch at 52 and, from byte 53
// (unaligned), the main frame's seven gamma coefficients. Read and written field by field.
//
//   0 int32 drawworks record index    28 float kelly length      52 uint8 auto-correct switch
//   4 int32 hookload record index     32 float reference depth   53 float environment coefficient
//   8 float hookload scale            36 float slips threshold   57 float mud extra counts
//  12 float hookload offset           40 float block zero        61 float gamma probe zero length
//  16 float weight per metre          44 float hole depth        65 float directional zero length
//  20 float hookload constant         48 float record interval   69 float near-bit zero length
//  24 float start length                                          73 float LWD gamma zero length
//                                                                 77 float LWD resistivity zero length

#include "shared/gamma_coefficients.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace depth {

// CMainFrame's gamma coefficients in the file's order (the frame's own type).
using GammaCoefficients = ::GammaCoefficients;

struct DepthSettings {
    static constexpr std::size_t kSize = 81;
    static constexpr std::size_t kSwitchOffset = 52;
    static constexpr std::size_t kCoefficientOffset = 53;
    // Fields in file order: 13 four-byte settings, the switch and 7 coefficients.
    static constexpr int kFieldCount = 21;

    // The defaults of a missing file.
    int32_t winchIndex = -1;
    int32_t hookloadIndex = -1;
    float hookScale = 0.0f;
    float hookOffset = 0.0f;
    float weightPerMetre = 0.26f;
    float hookloadConstant = 30.0f;
    float startLength = 0.0f;
    float kellyLength = 10.0f;
    float referenceDepth = 0.0f;
    float slipsThreshold = 160.0f;
    float blockZero = 0.0f;
    float holeDepth = 1000.0f;
    float recordInterval = 0.05f;
    uint8_t autoCorrect = 0;
    GammaCoefficients coefficients = kDefaultGammaCoefficients;

    bool operator==(const DepthSettings&) const = default;

    // The 81 bytes. A float that is not finite is written as its field's default: no file may
    // hold inf or NaN (it is what the reader would make of it anyway).
    std::vector<uint8_t> Write() const;

    // Reads the fields the bytes hold, in file order, over the values already in *this: a short
    // file fills the whole fields it reaches and leaves the others. A stored float that is not
    // finite reads as its field's default (it would otherwise go back into the file every
    // second). Returns the number of fields read (21 for a whole file).
    int Read(std::span<const uint8_t> bytes);
};

// The coefficients dialog's "确定" on an existing file: bytes 0 to 52 as they were (a shorter file
// padded with zero bytes to 53), the seven coefficients at 53 to 80, anything after kept.
// A coefficient that is not finite goes in as its default, as in Write.
std::vector<uint8_t> WithCoefficients(std::span<const uint8_t> file, const GammaCoefficients& coefficients);

static_assert(DepthSettings::kCoefficientOffset + 7 * 4 == DepthSettings::kSize);

}  // namespace depth
