#pragma once
// Small conversions the tests of the value hand-off share: UTF-16 text as UTF-8 for readable
// comparisons, and the bytes of a gamma record as Pelorin hands it to Wits.

#include "platform/text.h"
#include "shared/gamma_depth_record.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testenv {

inline std::string Utf8(std::u16string_view text)
{
    return platform::Utf16ToUtf8(text);
}

// A gamma record with these two values (every other field as default-built), written out whole.
inline std::vector<uint8_t> GammaBlock(float depth, float gamma)
{
    GammaDepthRecord record;
    record.gamma = gamma;
    record.depth = depth;
    std::vector<uint8_t> bytes(GammaDepthRecord::kSize);
    record.Write(bytes.data());
    return bytes;
}

}  // namespace testenv
