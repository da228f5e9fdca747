#pragma once
// Re-sampling a stretch of the gamma table at a fixed depth interval ("GM插值"): the empty gamma
// cells of the stretch are filled from their neighbours, the five gamma curves are sampled at
// every interval step between the start and the end depth, and the synthetic values may get a
// small integer jitter. Everything works on the cell texts the table holds and gives back the new
// rows; the table replaces the stretch by them. What both tables share is in interpolation_plan.h.

#include "curves/interpolation/interpolation_plan.h"
#include "curves/tables/fixed_text_number.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace curves {

// The number of gamma columns: total, upper, lower, left and right (table columns 3 to 7).
inline constexpr std::size_t kGammaCurveCount = 5;

// The cells of one row of the stretch that the interpolation reads.
struct GammaRangeRow {
    std::string_view depth;                                 // column 1
    std::array<std::string_view, kGammaCurveCount> gamma;   // columns 3 to 7
};

struct GammaInterpolation {
    InterpolationStatus status = InterpolationStatus::NoDepth;
    float from = 0.0f;  // the bounds after snapping
    float to = 0.0f;
    std::vector<float> depths;  // one per new row
    // A column is active unless its searches passed more than 100 empty cells; an inactive
    // column's cells stay empty in the new rows and its vector is empty.
    std::array<bool, kGammaCurveCount> active{};
    std::array<std::vector<float>, kGammaCurveCount> values;

    std::size_t size() const { return depths.size(); }
};

// Runs the gap filling, the re-sampling and (when set) the jitter over the stretch. Only the
// stretch's own texts are read; the result is the new rows' numbers.
GammaInterpolation InterpolateGamma(std::span<const GammaRangeRow> range, const InterpolationSettings& settings);

// Number of text columns of the gamma table.
inline constexpr std::size_t kGammaTableColumns = 10;
using GammaTableRow = std::array<std::string, kGammaTableColumns>;

// The texts of new row j placed at table row rowIndex: column 0 "%d" of rowIndex, column 1 "%0.2f"
// of its depth, columns 3 to 7 "%0.1f" of the active columns' values, column 8 "钻进"; the TVD,
// the time and the inactive columns stay empty.
GammaTableRow InterpolatedRowTexts(const GammaInterpolation& result, std::size_t j, std::size_t rowIndex);
// Column `column` (1 to 9) of new row j alone, as InterpolatedRowTexts makes it.
std::string InterpolatedCellText(const GammaInterpolation& result, std::size_t j, std::size_t column);
// The number that cell reads as, for the depth and the active gamma columns (nothing for the
// others, whose texts tell).
std::optional<float> InterpolatedCellNumber(const GammaInterpolation& result, std::size_t j, std::size_t column);


}  // namespace curves
