/*
 * Samples each written channel of a stretch of table rows at evenly spaced depths, then turns the
 * samples into cell texts and numbers. InterpolateRes takes bounds and count from the shared plan,
 * sorts the rows by depth once and sweeps that order per channel, since the sample depths never
 * decrease. A refused plan returns with no depths and no written channels. The cell functions read
 * the finished result by new-row index, which must be below its size().
 */
#include "curves/interpolation/res_interpolation.h"

#include <algorithm>
#include <numeric>

namespace curves {

ResRangeRow ResRangeRowOf(const ResTableRow& row)
{
    ResRangeRow out;
    out.depth = CellDoubleNumber(row[kResColMd]);
    for (std::size_t c = 0; c < kResChannelCount; ++c) {
        const std::string& text = row[kResColFirstChannel + c];
        if (text.empty())
            continue;
        // The bit tells a cell whose text reads as 0 from an empty one, whose value also stays 0.
        // One 64-bit mask holds every channel, so kResChannelCount may not exceed 64.
        out.filled |= uint64_t{1} << c;
        out.value[c] = CellNumber(text);
    }
    return out;
}

namespace {

bool Filled(const ResRangeRow& row, std::size_t channel)
{
    return (row.filled >> channel) & 1u;
}

}  // namespace

ResInterpolation InterpolateRes(std::span<const ResRangeRow> range, const InterpolationSettings& settings,
                                const ResChannelFlags& shown)
{
    ResInterpolation result;
    const InterpolationPlan plan = PlanInterpolation(settings, range.empty());
    if (!StartFromPlan(plan, result))
        return result;
    const float interval = settings.interval;
    const float from = plan.from;
    const std::size_t n = plan.samples;
    const std::size_t rows = range.size();
    result.depths.resize(n);
    for (std::size_t m = 0; m < n; ++m)
        result.depths[m] = static_cast<float>(m) * interval + from;

    // The union of the masks tells in one test per channel whether any row of the stretch has a
    // value for it.
    uint64_t anyFilled = 0;
    for (const ResRangeRow& row : range)
        anyFilled |= row.filled;

    // The rows in depth order, once; each channel takes the filled ones from it.
    std::vector<uint32_t> byDepth(rows);
    std::iota(byDepth.begin(), byDepth.end(), 0u);
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [&](uint32_t a, uint32_t b) { return range[a].depth < range[b].depth; });

    // As the largest uint32_t it is neutral for std::min in suffixMin, but std::max would keep it
    // for good, hence the explicit test on prefixMax. No row index may reach it.
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> filledByDepth;
    std::vector<uint32_t> suffixMin;
    filledByDepth.reserve(rows);
    suffixMin.reserve(rows + 1);
    for (std::size_t c = 0; c < kResChannelCount; ++c) {
        const bool hasValues = (anyFilled >> c) & 1u;
        if (!shown[c] && !hasValues)
            continue;
        result.written[c] = true;
        std::vector<float>& out = result.values[c];
        if (!hasValues) {
            // No row to take a value from: 0, never jittered.
            out.assign(n, 0.0f);
            continue;
        }
        out.resize(n);
        filledByDepth.clear();
        for (uint32_t r : byDepth)
            if (Filled(range[r], c))
                filledByDepth.push_back(r);
        const std::size_t k = filledByDepth.size();
        // The right anchor of depth d is the first filled row (in table order) deeper than d: the
        // smallest index among the filled rows from the depth order's first one deeper than d on.
        suffixMin.assign(k + 1, kNone);
        for (std::size_t p = k; p > 0; --p)
            suffixMin[p - 1] = std::min(suffixMin[p], filledByDepth[p - 1]);
        std::size_t p = 0;
        uint32_t prefixMax = kNone;  // the left anchor: the largest index among the others
        for (std::size_t m = 0; m < n; ++m) {
            const float d = result.depths[m];
            const double dd = static_cast<double>(d);
            // p only moves forward, so a channel costs one pass over rows and samples. With depths
            // 10, 12, 11, 13 in table order and d = 11.5, rows 0 and 2 are passed: the left anchor
            // is row 2 and the right anchor row 1, the smaller of 1 and 3.
            while (p < k && !(range[filledByDepth[p]].depth > dd)) {
                prefixMax = prefixMax == kNone ? filledByDepth[p] : std::max(prefixMax, filledByDepth[p]);
                ++p;
            }
            uint32_t L = prefixMax, R = suffixMin[p];
            // An anchor with a negative depth is dropped without trying the next candidate, so the
            // value then rests on the other side alone.
            if (L != kNone && !(range[L].depth >= 0.0))
                L = kNone;
            if (R != kNone && !(range[R].depth >= 0.0))
                R = kNone;
            float value;
            if (L != kNone && R != kNone) {
                const float xL = static_cast<float>(range[L].depth), xR = static_cast<float>(range[R].depth);
                const float yL = range[L].value[c], yR = range[R].value[c];
                // With 20 at depth 11 and 40 at depth 12, d = 11.5 gives 20 * 11.5 + (240 - 440) =
                // 30. Equal float depths would divide by zero, so they take the right value.
                value = xL == xR ? yR : (yR - yL) / (xR - xL) * d + (yL * xR - yR * xL) / (xR - xL);
            } else if (L != kNone) {
                value = range[L].value[c];
            } else if (R != kNone) {
                value = range[R].value[c];
            } else {
                out[m] = 0.0f;
                continue;  // from no row: never jittered
            }
            if (settings.jitter) {
                // Value 30 at sample 5 gives seed 95, whose offset is +1, hence 31. Adding m lets
                // equal values at different samples get different offsets.
                const int offset = JitterOffset(TruncatedSeed(static_cast<double>(value) * 3.0 + static_cast<double>(m)));
                const float jittered = value + static_cast<float>(offset);
                // 0 or less would read as an absent value.
                if (jittered > 0.0f)
                    value = jittered;
            }
            out[m] = value;
        }
    }
    result.status = InterpolationStatus::Done;
    return result;
}

std::string ResInterpolatedCellText(const ResInterpolation& result, std::size_t j, std::size_t column)
{
    if (column == kResColMd)
        return FixedText(static_cast<double>(result.depths[j]), 2);
    if (column >= kResColFirstChannel && column < kResColFirstChannel + kResChannelCount) {
        const std::size_t c = column - kResColFirstChannel;
        // The written test must come first: an unwritten channel's vector is empty and has no
        // element j.
        return result.written[c] ? FixedText(static_cast<double>(result.values[c][j]), 1) : std::string();
    }
    if (column == kResColState)
        return "钻进";
    return {};
}

std::optional<float> ResInterpolatedCellNumber(const ResInterpolation& result, std::size_t j, std::size_t column)
{
    // The decimals here, 2 for the depth and 1 for the channels, must match those in
    // ResInterpolatedCellText, or the number would differ from the text shown.
    if (column == kResColMd)
        return FixedTextNumber(result.depths[j], 2);
    if (column >= kResColFirstChannel && column < kResColFirstChannel + kResChannelCount &&
        result.written[column - kResColFirstChannel])
        return FixedTextNumber(result.values[column - kResColFirstChannel][j], 1);
    return std::nullopt;
}

ResTableRow ResInterpolatedRowTexts(const ResInterpolation& result, std::size_t j, std::size_t rowIndex)
{
    ResTableRow row;
    row[kResColNumber] = std::to_string(rowIndex);
    // Starts at 1 because column 0 holds the table row number, which depends on rowIndex and not
    // on the sample j.
    for (std::size_t column = 1; column < kResTableColumns; ++column)
        row[column] = ResInterpolatedCellText(result, j, column);
    return row;
}

}  // namespace curves
