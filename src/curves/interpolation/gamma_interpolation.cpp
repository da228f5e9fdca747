#include "curves/interpolation/gamma_interpolation.h"

#include "curves/tables/cell_number.h"
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <numeric>

namespace curves {

namespace {

// The straight line through (xL, vL) and (xU, vU) at x, in the table's form.
double Line(double vL, double xL, double vU, double xU, double x)
{
    return (vU - vL) / (xU - xL) * x + (vL * xU - vU * xL) / (xU - xL);
}

// The number a filled cell reads back after the gap filling wrote it as "%0.1f".
float AsCell(float value)
{
    return CellNumber(FixedText(static_cast<double>(value), 1));
}

// The stretch as numbers: depths, and per gamma column the values and which cells are filled.
struct Stretch {
    std::vector<float> depth;
    std::array<std::vector<float>, kGammaCurveCount> value;
    std::array<std::vector<uint8_t>, kGammaCurveCount> filled;
    std::array<bool, kGammaCurveCount> anyFilled{};
};

Stretch ReadStretch(std::span<const GammaRangeRow> range)
{
    Stretch s;
    const std::size_t rows = range.size();
    s.depth.resize(rows);
    for (std::size_t c = 0; c < kGammaCurveCount; ++c) {
        s.value[c].assign(rows, 0.0f);
        s.filled[c].assign(rows, 0);
    }
    for (std::size_t i = 0; i < rows; ++i) {
        s.depth[i] = CellNumber(range[i].depth);
        for (std::size_t c = 0; c < kGammaCurveCount; ++c) {
            if (range[i].gamma[c].empty())
                continue;
            s.filled[c][i] = 1;
            s.value[c][i] = CellNumber(range[i].gamma[c]);
            s.anyFilled[c] = true;
        }
    }
    return s;
}

// Fills the empty cells of one column from the filled cells around each gap: on the line through
// both anchors at the row's depth (the upper anchor's value when both lie at one depth), else the
// one anchor's value. Afterwards the column is either filled in every row or in none.
void FillGaps(const std::vector<float>& depth, std::vector<float>& value, std::vector<uint8_t>& filled)
{
    const std::size_t rows = depth.size();
    std::size_t i = 0;
    while (i < rows) {
        std::optional<std::size_t> lower, upper;
        std::size_t gapStart = rows, gapEnd = rows;
        std::size_t j = i;
        for (; j < rows; ++j) {
            if (filled[j]) {
                if (gapStart == rows) {
                    lower = j;
                } else {
                    upper = j;
                    break;
                }
            } else if (gapStart == rows) {
                gapStart = j;
            }
        }
        gapEnd = j;
        if (gapStart != rows && (lower || upper)) {
            for (std::size_t k = gapStart; k < gapEnd; ++k) {
                float v;
                if (lower && upper) {
                    const float xL = depth[*lower], xU = depth[*upper];
                    v = xL == xU ? value[*upper]
                                 : static_cast<float>(Line(value[*lower], xL, value[*upper], xU, depth[k]));
                } else {
                    v = lower ? value[*lower] : value[*upper];
                }
                value[k] = AsCell(v);
                filled[k] = 1;
            }
        }
        if (!upper)
            break;
        i = *upper;
    }
}

constexpr std::array<double, kGammaCurveCount> kSeedFactor = {3.5, 3.0, 4.4, 4.4, 4.4};

// Whether some row of the stretch lies within 0.001 of (d, v) in depth and value. Rows are taken
// in depth order; window is the part of that order whose depths lie within 0.001 of d.
class MatchSearch {
public:
    MatchSearch(const std::vector<float>& depth, const std::vector<uint32_t>& byDepth, const std::vector<float>& value)
        : m_depth(depth), m_byDepth(byDepth), m_value(value)
    {
    }

    bool Matches(std::size_t lo, std::size_t hi, float v)
    {
        constexpr std::size_t kLinear = 32;
        const auto near = [v](float w) { return std::fabs(static_cast<double>(w) - static_cast<double>(v)) < 0.001; };
        if (hi - lo <= kLinear) {
            for (std::size_t p = lo; p < hi; ++p)
                if (near(m_value[m_byDepth[p]]))
                    return true;
            return false;
        }
        // A crowded window: rows ordered by depth, then value, searched one depth at a time.
        if (m_byDepthValue.empty()) {
            m_byDepthValue = m_byDepth;
            std::sort(m_byDepthValue.begin(), m_byDepthValue.end(), [this](uint32_t a, uint32_t b) {
                return m_depth[a] < m_depth[b] || (m_depth[a] == m_depth[b] && m_value[a] < m_value[b]);
            });
        }
        const auto begin = m_byDepthValue.begin();
        for (std::size_t p = lo; p < hi;) {
            const float groupDepth = m_depth[m_byDepthValue[p]];
            const auto groupEnd = std::partition_point(begin + static_cast<std::ptrdiff_t>(p), begin + static_cast<std::ptrdiff_t>(hi),
                                                       [&](uint32_t r) { return m_depth[r] == groupDepth; });
            // The first value with v - w < 0.001; it alone can also satisfy w - v < 0.001.
            const auto it = std::partition_point(begin + static_cast<std::ptrdiff_t>(p), groupEnd, [&](uint32_t r) {
                return static_cast<double>(v) - static_cast<double>(m_value[r]) >= 0.001;
            });
            if (it != groupEnd && near(m_value[*it]))
                return true;
            p = static_cast<std::size_t>(groupEnd - begin);
        }
        return false;
    }

private:
    const std::vector<float>& m_depth;
    const std::vector<uint32_t>& m_byDepth;
    const std::vector<float>& m_value;
    std::vector<uint32_t> m_byDepthValue;
};

}  // namespace

GammaInterpolation InterpolateGamma(std::span<const GammaRangeRow> range, const InterpolationSettings& settings)
{
    GammaInterpolation result;
    const InterpolationPlan plan = PlanInterpolation(settings, range.empty());
    if (!StartFromPlan(plan, result))
        return result;
    const float interval = settings.interval;
    const float from = plan.from;
    const std::size_t n = plan.samples;
    const std::size_t rows = range.size();

    Stretch s = ReadStretch(range);
    for (std::size_t c = 0; c < kGammaCurveCount; ++c)
        if (s.anyFilled[c])
            FillGaps(s.depth, s.value[c], s.filled[c]);
    s.filled = {};

    result.depths.resize(n);
    for (std::size_t j = 0; j < n; ++j)
        result.depths[j] = static_cast<float>(j) * interval + from;

    // Rows in depth order; the upper neighbour of depth d is the smallest row index among the rows
    // deeper than d, the lower one the largest index among the others.
    std::vector<uint32_t> byDepth(rows);
    std::iota(byDepth.begin(), byDepth.end(), 0u);
    std::stable_sort(byDepth.begin(), byDepth.end(), [&](uint32_t a, uint32_t b) { return s.depth[a] < s.depth[b]; });
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> lowerOf(n, kNone), upperOf(n, kNone);
    {
        std::vector<uint32_t> suffixMin(rows + 1, kNone);
        for (std::size_t p = rows; p > 0; --p)
            suffixMin[p - 1] = std::min(suffixMin[p], byDepth[p - 1]);
        std::size_t p = 0;
        uint32_t prefixMax = kNone;  // largest index among byDepth[0, p)
        for (std::size_t j = 0; j < n; ++j) {
            const float d = result.depths[j];
            while (p < rows && !(s.depth[byDepth[p]] > d)) {
                prefixMax = prefixMax == kNone ? byDepth[p] : std::max(prefixMax, byDepth[p]);
                ++p;
            }
            upperOf[j] = suffixMin[p];
            lowerOf[j] = prefixMax;
        }
    }

    for (std::size_t c = 0; c < kGammaCurveCount; ++c) {
        if (!s.anyFilled[c]) {
            // Every search of the column passes all its cells; past 100 of them it turns inactive.
            result.active[c] = static_cast<uint64_t>(n) * rows <= 100;
            if (result.active[c])
                result.values[c].assign(n, 0.0f);
            continue;
        }
        result.active[c] = true;
        std::vector<float>& out = result.values[c];
        const std::vector<float>& v = s.value[c];
        out.resize(n);
        // Samples whose value comes from no row (0): an upper neighbour above 0 m only.
        std::vector<uint8_t> noRow(n, 0);
        for (std::size_t j = 0; j < n; ++j) {
            const uint32_t L = lowerOf[j], U = upperOf[j];
            if (L != kNone && U != kNone && s.depth[L] >= 0.0f)
                out[j] = static_cast<float>(Line(v[L], s.depth[L], v[U], s.depth[U], result.depths[j]));
            else if (U != kNone && s.depth[U] >= 0.0f)
                out[j] = v[U];
            else if (L != kNone)
                out[j] = v[L];
            else
                noRow[j] = 1;
        }
        if (!settings.jitter)
            continue;
        const double x = static_cast<double>(v[rows - 1]);
        MatchSearch search(s.depth, byDepth, v);
        std::size_t lo = 0, hi = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const double d = static_cast<double>(result.depths[j]);
            while (lo < rows && !(static_cast<double>(s.depth[byDepth[lo]]) - d > -0.001))
                ++lo;
            hi = std::max(hi, lo);
            while (hi < rows && static_cast<double>(s.depth[byDepth[hi]]) - d < 0.001)
                ++hi;
            if (noRow[j] || search.Matches(lo, hi, out[j]))
                continue;
            const int offset = JitterOffset(TruncatedSeed(x * kSeedFactor[c] + static_cast<double>(j)));
            const float jittered = out[j] + static_cast<float>(offset);
            // 0 or less would read as an absent value.
            if (jittered > 0.0f)
                out[j] = jittered;
        }
    }
    result.status = InterpolationStatus::Done;
    return result;
}

std::string InterpolatedCellText(const GammaInterpolation& result, std::size_t j, std::size_t column)
{
    if (column == 1)
        return FixedText(static_cast<double>(result.depths[j]), 2);
    if (column >= 3 && column < 3 + kGammaCurveCount)
        return result.active[column - 3] ? FixedText(static_cast<double>(result.values[column - 3][j]), 1) : std::string();
    if (column == 8)
        return "钻进";
    return {};
}

std::optional<float> InterpolatedCellNumber(const GammaInterpolation& result, std::size_t j, std::size_t column)
{
    if (column == 1)
        return FixedTextNumber(result.depths[j], 2);
    if (column >= 3 && column < 3 + kGammaCurveCount && result.active[column - 3])
        return FixedTextNumber(result.values[column - 3][j], 1);
    return std::nullopt;
}

GammaTableRow InterpolatedRowTexts(const GammaInterpolation& result, std::size_t j, std::size_t rowIndex)
{
    GammaTableRow row;
    row[0] = std::to_string(rowIndex);
    for (std::size_t column = 1; column < kGammaTableColumns; ++column)
        row[column] = InterpolatedCellText(result, j, column);
    return row;
}

}  // namespace curves
