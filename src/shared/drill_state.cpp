#include "shared/drill_state.h"

#include <array>

std::string_view DrillStateText(uint8_t state)
{
    static constexpr std::array<std::string_view, 4> kTexts = {"-----", "钻进", "坐卡", "复测"};
    return state < kTexts.size() ? kTexts[state] : kTexts[0];
}
