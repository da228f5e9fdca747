#pragma once
// Resistivity records for the table logic's tests: channels given by their table column, every
// other channel -1 (absent), a state and a fixed time.

#include "curves/tables/res_table_logic.h"
#include "platform/ole_datetime.h"
#include "shared/drill_state.h"
#include "shared/res_depth_record.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace testenv {

// Table columns of some channels.
inline constexpr int kRs = 3, kRd = 13, kR1 = 23, kGr = 53;

inline ResDepthRecord ResRecordAt(float depth, std::initializer_list<std::pair<int, float>> channels, uint8_t state = 1)
{
    ResDepthRecord record;
    record.channels.fill(-1.0f);
    for (auto [column, value] : channels)
        record.channels[static_cast<std::size_t>(column - curves::kResColFirstChannel)] = value;
    record.depth = depth;
    record.drillState = static_cast<DrillState>(state);
    record.time = platform::MakeDateTime({2024, 3, 4, 5, 6, 7});
    return record;
}

}  // namespace testenv
