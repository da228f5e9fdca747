// The number of a float's fixed-point text, made without the text, against the text printf makes
// read back as a cell reads it.

#include "curves/tables/cell_number.h"
#include "curves/tables/fixed_text_number.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

float ThroughText(float value, int decimals)
{
    const char* format[] = {"%0.0f", "%0.1f", "%0.2f", "%0.3f"};
    return curves::CellNumber(platform::FormatC(format[decimals], static_cast<double>(value)));
}

}  // namespace

TEST(FixedTextNumber, EqualsTheTextReadBack)
{
    const float edges[] = {0.0f, 0.05f, 0.25f, 0.35f, 0.45f, 2.5f, 812.025f, 1e-45f, 9.999e8f, 1e9f, 3.0e38f,
                           std::numeric_limits<float>::max(), -0.04f, -12.35f};
    for (float value : edges)
        for (int decimals = 0; decimals <= 3; ++decimals)
            EXPECT_EQ(curves::FixedTextNumber(value, decimals), ThroughText(value, decimals))
                << value << " with " << decimals;

    // Every magnitude: random bit patterns of finite floats, and values as logs hold them.
    std::mt19937 random(7);
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        uint32_t bits = static_cast<uint32_t>(random());
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        const float logged = static_cast<float>(random() % 1000000) / 1000.0f;
        for (float v : {value, logged})
            for (int decimals : {1, 2})
                mismatches += curves::FixedTextNumber(v, decimals) != ThroughText(v, decimals);
    }
    EXPECT_EQ(mismatches, 0);
}
