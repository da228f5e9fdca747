#pragma once
// What the re-sampling of both tables has in common ("GM插值", "RES插值"): the settings the
// interpolation dialog hands back, the stretch a run covers, the snapping of its bounds, the sample
// count and the jitter's generator; and the plan that settles bounds and count before any cell is
// read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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

// A run's settings as the interpolation dialog hands them back.
struct InterpolationSettings {
    float from = 0.0f;  // before snapping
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

// What both tables' interpolations settle before they read a cell: the snapped bounds and the
// number of samples, or the status that refuses the run (an interval of 0 or less, an empty
// stretch or an end below the start, too many samples).
struct InterpolationPlan {
    InterpolationStatus status = InterpolationStatus::NoDepth;
    float from = 0.0f;
    float to = 0.0f;
    std::size_t samples = 0;  // Done: at least 1
};
InterpolationPlan PlanInterpolation(const InterpolationSettings& settings, bool emptyStretch);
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

}  // namespace curves
