#pragma once
// Re-sampling a stretch of the gamma table at a fixed depth interval ("GM插值"): the empty gamma
// cells of the stretch are filled from their neighbours, the five gamma curves are sampled at
// every interval step between the start and the end depth, and the synthetic values may get a
// small integer jitter. Everything works on the cell texts the table holds and gives back the new
// rows; the table replaces the stretch by them. The generator, the snapping of the bounds and the
// sample count also serve the resistivity table's interpolation.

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

// The linear congruential generator of the jitter: seeding sets the 32-bit state; each draw sets
// state = state * 214013 + 2531011 (mod 2^32) and returns bits 16 to 30 of it.
class Lcg {
public:
    explicit Lcg(int32_t seed) : m_state(static_cast<uint32_t>(seed)) {}
    int Draw()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }

private:
    uint32_t m_state;
};

// The jitter of one value: seeded with seed, draws until a number is not a multiple of 9 and
// gives (that number mod 9) - 5, a whole number from -4 to +3.
int JitterOffset(int32_t seed);

// value truncated toward zero to an int; a value beyond the int range (or NaN) gives INT_MIN, as
// the x86 conversion does.
int32_t TruncatedSeed(double value);

// Widens the bounds to whole multiples of an interval from 0 up to (not including) 1: with
// k = 1 / interval (in double, kept as float), from = floor(k * from) / k and to = ceil(to * k) / k,
// in single precision. Larger intervals leave the bounds as they are.
void SnapInterpolationBounds(float interval, float& from, float& to);

// Number of samples from `from` to `to` at the interval: ceil(q - 0.001) + 1 where q is the
// single-precision quotient (to - from) / interval, so that a rounding error in q adds no sample
// beyond the data. Empty when the count is no finite number (a vanishing interval).
std::optional<int64_t> InterpolationSampleCount(float from, float to, float interval);

// More samples than this are refused.
inline constexpr int64_t kMaxInterpolationSamples = 1000000;

// The stretch a run covers: every row from the first to the last selected row (all rows when none
// is selected), and the smallest and largest depth among the selected rows whose depth cell is not
// empty, starting from 1000000 and 0.
struct InterpolationRange {
    std::size_t first = 0;
    std::size_t last = 0;
    float from = 1000000.0f;
    float to = 0.0f;
    bool hasDepth = false;  // some selected row (or some row) has a depth text
};
// depthTexts: the depth cell of every row of the table; selected: one flag per row.
InterpolationRange FindInterpolationRange(std::span<const std::string_view> depthTexts,
                                          std::span<const bool> selected);

// The number of gamma columns: total, upper, lower, left and right (table columns 3 to 7).
inline constexpr std::size_t kGammaCurveCount = 5;

// The cells of one row of the stretch that the interpolation reads.
struct GammaRangeRow {
    std::string_view depth;                                 // column 1
    std::array<std::string_view, kGammaCurveCount> gamma;   // columns 3 to 7
};

struct GammaInterpolationSettings {
    float from = 0.0f;  // as the dialog hands them back, before snapping
    float to = 0.0f;
    float interval = 0.1f;
    bool jitter = true;
};

enum class InterpolationStatus {
    Done,
    IntervalNotPositive,  // an interval of 0 or less (or no number)
    NoDepth,              // an empty stretch, or an end below the start
    TooManySamples,       // more than kMaxInterpolationSamples samples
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
GammaInterpolation InterpolateGamma(std::span<const GammaRangeRow> range, const GammaInterpolationSettings& settings);

// What both tables' interpolations settle before they read a cell: the snapped bounds and the
// number of samples, or the status that refuses the run (an interval of 0 or less, an empty
// stretch or an end below the start, too many samples).
struct InterpolationPlan {
    InterpolationStatus status = InterpolationStatus::NoDepth;
    float from = 0.0f;
    float to = 0.0f;
    std::size_t samples = 0;  // Done: at least 1
};
InterpolationPlan PlanInterpolation(const GammaInterpolationSettings& settings, bool emptyStretch);
// Starts a result from the plan: its bounds, and the refusing status when the run does not go on
// (false).
template <class Result>
bool StartFromPlan(const InterpolationPlan& plan, Result& result)
{
    result.from = plan.from;
    result.to = plan.to;
    if (plan.status == InterpolationStatus::Done)
        return true;
    result.status = plan.status;
    return false;
}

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
