/*
 * Settles the bounds, sample count and jitter offsets of a re-sampling run from plain numbers and
 * cell texts, keeping no state between calls. PlanInterpolation refuses a bad interval first, then
 * snaps the bounds and counts samples on the snapped values, so bounds and count belong together.
 * The checks on interval and count are negated comparisons, which puts a NaN on the refusing side.
 * The jitter depends on its seed alone, so a repeated run gives the same offsets.
 */
#include "curves/interpolation/interpolation_plan.h"

#include "curves/tables/cell_number.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace curves {

int JitterOffset(int32_t seed)
{
    Lcg lcg(seed);
    int r = lcg.Draw();
    // Drawing again on a multiple of 9 leaves remainders 1 to 8. Seed 95 draws 348, remainder 6,
    // so the offset is +1.
    while (r % 9 == 0)
        r = lcg.Draw();
    return r % 9 - 5;
}

int32_t TruncatedSeed(double value)
{
    // The range of doubles that truncate into an int: (INT_MIN - 1, INT_MAX + 1).
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT_MIN;
    return static_cast<int32_t>(value);
}

void SnapInterpolationBounds(float interval, float& from, float& to)
{
    if (!(interval >= 0.0f && interval < 1.0f))
        return;
    // At interval 0.1, k is 10: a start of 1.23 becomes floor(12.3) / 10 = 1.2, an end of 4.56
    // becomes ceil(45.6) / 10 = 4.6.
    const float k = static_cast<float>(1.0 / static_cast<double>(interval));
    from = std::floor(k * from) / k;
    to = std::ceil(to * k) / k;
}

std::optional<int64_t> InterpolationSampleCount(float from, float to, float interval)
{
    const float q = (to - from) / interval;
    // From 1.2 to 4.6 at 0.1, q may land just above 34. Less 0.001 the ceiling is still 34, and
    // the + 1 counts the start itself: 35.
    const double count = std::ceil(static_cast<double>(q) - 0.001) + 1.0;
    // Anything beyond 2^62 is "too many" all the same.
    if (!(std::fabs(count) < 4.6e18))
        return std::nullopt;
    return static_cast<int64_t>(count);
}

InterpolationRange FindInterpolationRange(std::span<const std::string_view> depthTexts, std::span<const bool> selected)
{
    InterpolationRange range;
    const std::size_t rows = depthTexts.size();
    if (rows == 0)
        return range;
    const bool anySelected = std::find(selected.begin(), selected.end(), true) != selected.end();
    bool firstSeen = false;
    for (std::size_t i = 0; i < rows; ++i) {
        if (anySelected && !(i < selected.size() && selected[i]))
            continue;
        if (!firstSeen) {
            range.first = i;
            firstSeen = true;
        }
        // A row with an empty depth cell still extends the stretch; it only leaves from and to
        // alone.
        range.last = i;
        if (depthTexts[i].empty())
            continue;
        range.hasDepth = true;
        const float depth = CellNumber(depthTexts[i]);
        if (depth < range.from)
            range.from = depth;
        if (depth > range.to)
            range.to = depth;
    }
    return range;
}

InterpolationPlan PlanInterpolation(const InterpolationSettings& settings, bool emptyStretch)
{
    InterpolationPlan plan;
    const float interval = settings.interval;
    if (!(interval > 0.0f)) {
        plan.status = InterpolationStatus::IntervalNotPositive;
        return plan;
    }
    plan.from = settings.from;
    plan.to = settings.to;
    SnapInterpolationBounds(interval, plan.from, plan.to);
    if (emptyStretch) {
        plan.status = InterpolationStatus::NoDepth;
        return plan;
    }
    // A vanishing interval makes the snapped bounds no numbers: no count, too many samples.
    const std::optional<int64_t> count = InterpolationSampleCount(plan.from, plan.to, interval);
    if (!count || *count > kMaxInterpolationSamples) {
        plan.status = InterpolationStatus::TooManySamples;
        return plan;
    }
    // From 5 to 3 at interval 1 the count is -2 + 1 = -1, while equal bounds give 1 and pass.
    if (*count < 1) {
        plan.status = InterpolationStatus::NoDepth;
        return plan;
    }
    plan.samples = static_cast<std::size_t>(*count);
    plan.status = InterpolationStatus::Done;
    return plan;
}

}  // namespace curves
