#pragma once
// Re-sampling a stretch of the resistivity table at a fixed depth interval ("RES插值"): every
// shown channel, and every hidden channel that has a value in the stretch, is sampled at every
// interval step between the start and the end depth from the nearest filled cells around the step,
// and the values may get a small integer jitter. The snapping of the bounds, the sample count,
// the range of the selection and the generator are both tables' (interpolation_plan.h).

#include "curves/tables/cell_number.h"
#include "curves/interpolation/interpolation_plan.h"
#include "curves/tables/fixed_text_number.h"
#include "curves/tables/res_table_logic.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace curves {

// The numbers of one row of the stretch that the re-sampling reads. A table that keeps its cells
// elsewhere fills it as ResRangeRowOf does: the MD text through CellDoubleNumber, each channel's
// bit when its cell has text and its CellNumber.
struct ResRangeRow {
    double depth = 0.0;                           // the MD cell's number, unnarrowed
    std::array<float, kResChannelCount> value{};  // each channel cell's number
    uint64_t filled = 0;                          // bit i: channel cell i has text
};
ResRangeRow ResRangeRowOf(const ResTableRow& row);

struct ResInterpolation {
    InterpolationStatus status = InterpolationStatus::NoDepth;
    float from = 0.0f;  // the bounds after snapping
    float to = 0.0f;
    std::vector<float> depths;  // one per new row
    // The channels the new rows write (the shown ones, and the hidden ones with a value in the
    // stretch); the others stay empty and their vectors are empty.
    ResChannelFlags written{};
    std::array<std::vector<float>, kResChannelCount> values;

    std::size_t size() const { return depths.size(); }
};

// Sample m at depth d = m * interval + from: per written channel, the right anchor is the first
// row of the stretch (in table order) whose cell has text and whose MD is greater than d, the left
// anchor the last one whose cell has text and whose MD is at most d (MDs compared in double); the
// value is the straight line through both (in float; the right anchor's value when both narrow to
// one depth), else the one anchor's value, else 0. An anchor with an MD below 0 is not taken.
// With jitter, a value taken from some row gets JitterOffset(TruncatedSeed(value * 3 + m)) added
// unless that makes it 0 or less.
ResInterpolation InterpolateRes(std::span<const ResRangeRow> range, const InterpolationSettings& settings,
                                const ResChannelFlags& shown);

// The texts of new row j placed at table row rowIndex: column 0 "%d" of rowIndex, column 1
// "%0.2f" of its depth, the written channels "%0.1f", column 58 "钻进"; TVD, time and the other
// channels empty.
ResTableRow ResInterpolatedRowTexts(const ResInterpolation& result, std::size_t j, std::size_t rowIndex);
// Column `column` (from 1 on) of new row j alone, as ResInterpolatedRowTexts makes it.
std::string ResInterpolatedCellText(const ResInterpolation& result, std::size_t j, std::size_t column);
// The number that cell reads as, for the MD and the written channels (nothing for the others,
// whose texts tell).
std::optional<float> ResInterpolatedCellNumber(const ResInterpolation& result, std::size_t j, std::size_t column);

}  // namespace curves
