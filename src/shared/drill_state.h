#pragma once

#include <cstdint>

// Drilling state carried by every gamma and resistivity record and by the depth tracking.
enum DrillState : uint8_t {
    DrillStateNone = 0,
    DrillStateDrilling = 1,   // "钻进"
    DrillStateInSlips = 2,    // "坐卡"
    DrillStateRemeasure = 3,  // "复测"
};
