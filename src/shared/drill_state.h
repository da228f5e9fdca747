#pragma once

#include <cstdint>
#include <string_view>

// Drilling state carried by every gamma and resistivity record and by the depth tracking.
enum DrillState : uint8_t {
    DrillStateNone = 0,
    DrillStateDrilling = 1,   // "钻进"
    DrillStateInSlips = 2,    // "坐卡"
    DrillStateRemeasure = 3,  // "复测"
};

// The drilling-state column of the record lists: 0 "-----", 1 "钻进", 2 "坐卡", 3 "复测" (other
// values as 0).
std::string_view DrillStateText(uint8_t state);
