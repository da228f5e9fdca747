/*
 * Maps drilling states to texts and back through one table indexed by the state value, so its
 * order must match the enum.
 */
#include "shared/drill_state.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 4> kTexts = {"-----", "钻进", "坐卡", "复测"};

}  // namespace

std::string_view DrillStateText(uint8_t state, std::string_view aboveKnown)
{
    return state < kTexts.size() ? kTexts[state] : aboveKnown;
}

uint8_t DrillStateFromText(std::string_view text)
{
    // Unknown text and "-----" both give 0; FindDrillState tells them apart.
    return FindDrillState(text).value_or(DrillStateNone);
}

std::optional<uint8_t> FindDrillState(std::string_view text)
{
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        if (text == kTexts[i])
            return static_cast<uint8_t>(i);
    return std::nullopt;
}
