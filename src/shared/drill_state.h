#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Drilling state carried by every gamma and resistivity record and by the depth tracking.
enum DrillState : uint8_t {
    DrillStateNone = 0,
    DrillStateDrilling = 1,   // "钻进"
    DrillStateInSlips = 2,    // "坐卡"
    DrillStateRemeasure = 3,  // "复测"
};

// The drilling-state column of the record lists: 0 "-----", 1 "钻进", 2 "坐卡", 3 "复测"; a state
// above 3 shows aboveKnown (the main program shows it as 0, the curve editor leaves it empty).
std::string_view DrillStateText(uint8_t state, std::string_view aboveKnown = "-----");

// The reverse reading of a state column: the state whose text it is, 0 for any other text.
uint8_t DrillStateFromText(std::string_view text);
// The state whose text it is ("-----" included), empty for any other text.
std::optional<uint8_t> FindDrillState(std::string_view text);
