// The gamma table's interpolation: figures worked out by hand from the rules, the generator, the
// limits, and the fast search against a literal scan of every row for every sample.

#include "curves/tables/cell_number.h"
#include "curves/interpolation/gamma_interpolation.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace curves;

namespace {

// A row of the stretch as texts: depth and total gamma, the other four columns as given.
struct TextRow {
    std::string depth;
    // The five gamma columns in table order. Column c here becomes column 3 + c of a finished row,
    // after the number, the depth and the TVD.
    std::array<std::string, kGammaCurveCount> gamma;
};

// The three columns after `upper` stay empty, and so does `upper` by default. A case built with a
// total alone therefore still sends four columns without values through the run.
TextRow Row(std::string depth, std::string total, std::string upper = {})
{
    return {std::move(depth), {std::move(total), std::move(upper), {}, {}, {}}};
}

std::vector<GammaRangeRow> Views(const std::vector<TextRow>& rows)
{
    std::vector<GammaRangeRow> views;
    for (const TextRow& r : rows)
        views.push_back({r.depth, {r.gamma[0], r.gamma[1], r.gamma[2], r.gamma[3], r.gamma[4]}});
    return views;
}

// The settings as a run gets them: the smallest and largest depth of all rows, through the
// dialog's three-decimal texts.
InterpolationSettings SettingsFor(const std::vector<TextRow>& rows, float interval, bool jitter)
{
    // These views point into the strings of `rows`, which the caller keeps alive for the whole
    // call.
    std::vector<std::string_view> depths;
    for (const TextRow& r : rows)
        depths.push_back(r.depth);
    // An empty selection stands for the whole table, as RangeOfTheSelection checks below.
    const InterpolationRange range = FindInterpolationRange(depths, {});
    InterpolationSettings settings;
    // Going through the text matters for the comparison: the bounds are what three decimals can
    // hold, not the raw floats of the range.
    settings.from = CellNumber(FixedText(static_cast<double>(range.from), 3));
    settings.to = CellNumber(FixedText(static_cast<double>(range.to), 3));
    settings.interval = interval;
    settings.jitter = jitter;
    return settings;
}

// j is passed both as the sample and as the row number, so column 0 counts from 0 here.
std::vector<GammaTableRow> NewRows(const GammaInterpolation& result)
{
    std::vector<GammaTableRow> rows;
    for (std::size_t j = 0; j < result.size(); ++j)
        rows.push_back(InterpolatedRowTexts(result, j, j));
    return rows;
}

std::vector<std::string> Column(const std::vector<GammaTableRow>& rows, std::size_t column)
{
    std::vector<std::string> texts;
    for (const GammaTableRow& r : rows)
        texts.push_back(r[column]);
    return texts;
}

// The status is checked with EXPECT because gtest's ASSERT macros return without a value and do
// not compile in a function that returns one. After a failed check the rows are still handed back.
std::vector<GammaTableRow> Interpolate(const std::vector<TextRow>& rows, float interval, bool jitter)
{
    const GammaInterpolation result = InterpolateGamma(Views(rows), SettingsFor(rows, interval, jitter));
    EXPECT_EQ(result.status, InterpolationStatus::Done);
    return NewRows(result);
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(GammaInterpolation, FiguresFromTheRules)
{
    struct Case {
        const char* name;
        std::vector<TextRow> rows;
        float interval;
        bool jitter;
        Texts depths;
        Texts totals;
    };
    // In the case with interval 1, the sample at 101.25 gives 50 + 40 / 1.75 * 1 = 72.857, written
    // "72.9". The one at 102.25 lies past the last row and takes its 90.0. The order of the cases
    // counts: the check after the loop picks "above the surface" by its index 5.
    const std::vector<Case> cases = {
        {"straight line", {Row("100.00", "50.0"), Row("102.00", "90.0")}, 0.5f, false,
         {"100.00", "100.50", "101.00", "101.50", "102.00"}, {"50.0", "60.0", "70.0", "80.0", "90.0"}},
        // Seeds 90 * 3.5 + j: 316, 317, 318 give +3, -3, +1; the end samples lie on rows.
        {"jitter", {Row("100.00", "50.0"), Row("102.00", "90.0")}, 0.5f, true,
         {"100.00", "100.50", "101.00", "101.50", "102.00"}, {"50.0", "63.0", "67.0", "81.0", "90.0"}},
        // The single-precision quotient is a hair above 3: no fifth sample beyond the data.
        {"no sample beyond the data", {Row("100.00", "50.0"), Row("100.30", "80.0")}, 0.1f, false,
         {"100.00", "100.10", "100.20", "100.30"}, {"50.0", "60.0", "70.0", "80.0"}},
        {"an interval of 1 is not snapped", {Row("100.25", "50.0"), Row("102.00", "90.0")}, 1.0f, false,
         {"100.25", "101.25", "102.25"}, {"50.0", "72.9", "90.0"}},
        {"snapped to the interval", {Row("812.03", "10.0"), Row("812.47", "10.0")}, 0.1f, false,
         {"812.00", "812.10", "812.20", "812.30", "812.40", "812.50"}, Texts(6, "10.0")},
        // Below -0.95 m only an upper neighbour above 0 m would count: the first sample reads 0.
        {"above the surface", {Row("-0.95", "50.0"), Row("0.05", "60.0")}, 0.5f, false,
         {"-1.00", "-0.50", "0.00", "0.50"}, {"0.0", "60.0", "60.0", "60.0"}},
        // Seed 2 * 3.5 + 1 = 8 gives -4: 2.0 - 4 would read as no value, so 2.0 stays.
        {"a jitter to 0 or less is dropped", {Row("100.00", "2.0"), Row("101.00", "2.0")}, 0.5f, true,
         {"100.00", "100.50", "101.00"}, Texts(3, "2.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = Interpolate(c.rows, c.interval, c.jitter);
        EXPECT_EQ(Column(rows, 1), c.depths);
        EXPECT_EQ(Column(rows, 3), c.totals);
        // The columns that don't depend on the case: the row number, no TVD, the state text, and
        // an empty last column.
        for (std::size_t j = 0; j < rows.size(); ++j) {
            EXPECT_EQ(rows[j][0], std::to_string(j));
            EXPECT_EQ(rows[j][2], "");  // TVD: only from the stations
            EXPECT_EQ(rows[j][8], "钻进");
            EXPECT_EQ(rows[j][9], "");
        }
        EXPECT_EQ(Interpolate(c.rows, c.interval, c.jitter), rows);  // the same run gives the same texts
    }
    // A value from no row gets no jitter.
    EXPECT_EQ(Interpolate(cases[5].rows, 0.5f, true)[0][3], "0.0");
}

TEST(GammaInterpolation, GeneratorAndSeeds)
{
    // `draws` are successive values of a single generator, while `jitter` comes from a separate
    // call with the same seed.
    struct Draws {
        int32_t seed;
        std::vector<int> draws;
        int jitter;
    };
    for (const Draws& d : std::vector<Draws>{{0, {38}, -3}, {1, {41}, 0}, {5, {54, 28693}, -4}, {316, {1070}, 3}}) {
        // Built once per seed, outside the draw loop, so the state carries over: seed 5 must give
        // 54 and then 28693, which checks the step between draws as well as the seeding.
        Lcg lcg(d.seed);
        for (int expected : d.draws)
            EXPECT_EQ(lcg.Draw(), expected) << d.seed;
        EXPECT_EQ(JitterOffset(d.seed), d.jitter) << d.seed;
    }
    // Half of the seeds are negative. The range is lopsided, and both ends are really reached:
    // seed 5 gives -4 and seed 316 gives 3.
    for (int32_t seed = -1000; seed < 1000; ++seed) {
        const int jitter = JitterOffset(seed);
        EXPECT_TRUE(jitter >= -4 && jitter <= 3) << seed;
    }
    // Truncation toward zero; beyond the int range (and NaN) the x86 conversion's INT_MIN.
    EXPECT_EQ(TruncatedSeed(3.9), 3);
    EXPECT_EQ(TruncatedSeed(-3.9), -3);
    // The fraction is cut off before the range counts: 2147483647.9 still fits as INT_MAX, while
    // 2147483648.0 two lines on is the first value that doesn't. On the negative side INT_MIN is
    // both a proper result, for -2147483648.9, and the answer to an overflow, for -1e30.
    EXPECT_EQ(TruncatedSeed(2147483647.9), INT_MAX);
    EXPECT_EQ(TruncatedSeed(-2147483648.9), INT_MIN);
    EXPECT_EQ(TruncatedSeed(2147483648.0), INT_MIN);
    EXPECT_EQ(TruncatedSeed(-1e30), INT_MIN);
    EXPECT_EQ(TruncatedSeed(std::numeric_limits<double>::quiet_NaN()), INT_MIN);
    // A huge value in the last row: the seed saturates and the run goes on.
    EXPECT_EQ(Interpolate({Row("100.00", "3e30"), Row("101.00", "3e30")}, 0.5f, true).size(), 3u);
}

TEST(GammaInterpolation, CellTextsAsPrintfWritesThem)
{
    // A fixed seed, so a failure comes back on the next run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> wide(-2000.0f, 2000.0f);
    // 0.25, 2.5, 0.125 and 0.375 are exact in binary and so are true ties at some of the decimals
    // tried. 0.05 and 99.95 only look like ties, and their stored value decides. -0.0 and -0.001
    // check the sign of a zero result, the large values the long integer parts.
    std::vector<double> values = {0.0, -0.0, 0.05, 0.25, -0.25, 2.5, 0.125, 0.375, -0.001, 1e-30, 99.95, 1e8, -1e9, 1e10,
                                  3e38, 0.1, 1.0 / 3.0};
    for (int i = 0; i < 20000; ++i)
        values.push_back(static_cast<double>(wide(random)));
    // 20,017 values at five precisions each. ASSERT stops at the first difference instead of
    // printing thousands.
    for (double v : values)
        for (int decimals : {0, 1, 2, 3, 4})
            ASSERT_EQ(FixedText(v, decimals), platform::FormatC("%0.*f", decimals, v)) << v << " " << decimals;
}

TEST(GammaInterpolation, BoundsAndSampleCount)
{
    float from = 812.03f, to = 812.47f;
    // Both bounds are changed in place and move outward to multiples of the interval: 812.03 goes
    // down to 812.0 and 812.47 up to 812.5, so the samples enclose the data.
    SnapInterpolationBounds(0.1f, from, to);
    EXPECT_EQ(from, 812.0f);
    EXPECT_EQ(to, 812.5f);
    from = 100.25f;
    to = 102.0f;
    SnapInterpolationBounds(1.0f, from, to);
    EXPECT_EQ(from, 100.25f);
    EXPECT_EQ(to, 102.0f);
    EXPECT_EQ(InterpolationSampleCount(100.0f, 100.3f, 0.1f), 4);
    // 1.75 intervals fit between the bounds, and a started interval counts in full: samples at
    // 100.25, 101.25 and 102.25, the last one past the end.
    EXPECT_EQ(InterpolationSampleCount(100.25f, 102.0f, 1.0f), 3);
    // Equal bounds still give one sample, so a single row can be interpolated.
    EXPECT_EQ(InterpolationSampleCount(5.0f, 5.0f, 0.1f), 1);
    // The quotient would be 1e60, more than a float can hold. The missing value must be checked
    // for before the count is used.
    EXPECT_EQ(InterpolationSampleCount(0.0f, 1e30f, 1e-30f), std::nullopt);
}

TEST(GammaInterpolation, RangeOfTheSelection)
{
    // The depths are unsorted on purpose: the smallest is in the last row and the largest in the
    // middle, so reading the bounds from the first and last row would fail.
    const std::vector<std::string_view> depths = {"105.00", "101.00", "120.00", "", "103.00", "99.00"};
    // Selected rows 1, 3 and 4: the range runs from row 1 to row 4 with row 2 inside it, but only
    // selected rows with a depth give the bounds.
    const bool selected[] = {false, true, false, true, true, false};
    InterpolationRange range = FindInterpolationRange(depths, selected);
    EXPECT_EQ(range.first, 1u);
    EXPECT_EQ(range.last, 4u);
    EXPECT_EQ(range.from, 101.0f);
    // 103 and not 120: row 2 lies inside the range but isn't selected, and the selected row 3 has
    // no depth to offer.
    EXPECT_EQ(range.to, 103.0f);
    EXPECT_TRUE(range.hasDepth);

    range = FindInterpolationRange(depths, {});
    EXPECT_EQ(range.first, 0u);
    EXPECT_EQ(range.last, 5u);
    EXPECT_EQ(range.from, 99.0f);
    EXPECT_EQ(range.to, 120.0f);

    const bool onlyEmpty[] = {false, false, false, true, false, false};
    // A range can have rows and yet no depth, so `hasDepth` has to be looked at before `from` and
    // `to`.
    EXPECT_FALSE(FindInterpolationRange(depths, onlyEmpty).hasDepth);
}

TEST(GammaInterpolation, Limits)
{
    const std::vector<TextRow> rows = {Row("0.00", "50.0"), Row("200000.00", "90.0")};
    const auto views = Views(rows);
    InterpolationSettings settings = SettingsFor(rows, 0.1f, true);
    // NaN is in the list because every ordered comparison with it is false: a test written as
    // "interval <= 0" would let it through.
    for (float interval : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        settings.interval = interval;
        EXPECT_EQ(InterpolateGamma(views, settings).status, InterpolationStatus::IntervalNotPositive);
    }
    settings.interval = 0.1f;  // 2,000,001 samples
    EXPECT_EQ(InterpolateGamma(views, settings).status, InterpolationStatus::TooManySamples);
    settings.interval = 1e-40f;  // 1 / interval is no float
    EXPECT_EQ(InterpolateGamma(views, settings).status, InterpolationStatus::TooManySamples);
    settings.interval = 0.2f;  // 1,000,001 samples
    EXPECT_EQ(InterpolateGamma(views, settings).status, InterpolationStatus::TooManySamples);
    // 200,001 samples pass, where 1,000,001 were refused above.
    settings.interval = 1.0f;
    EXPECT_EQ(InterpolateGamma(views, settings).status, InterpolationStatus::Done);
    // The interval is valid from here on, so the refusals that follow come from the missing rows
    // and from the reversed bounds.
    EXPECT_EQ(InterpolateGamma({}, settings).status, InterpolationStatus::NoDepth);
    settings.from = 10.0f;
    settings.to = 5.0f;
    EXPECT_EQ(InterpolateGamma(views, settings).status, InterpolationStatus::NoDepth);
}

TEST(GammaInterpolation, GapFilling)
{
    // Leading cells take the first value after them, trailing ones the last before them, cells
    // between two values the line by depth; the samples lie on the rows, so they show the cells.
    auto rows = Interpolate({Row("1.00", ""), Row("2.00", "20.0"), Row("3.00", ""), Row("4.00", "40.0"), Row("5.00", "")}, 1.0f,
                    false);
    // The cell at 3.00 is halfway between 20.0 at 2.00 and 40.0 at 4.00, hence 30.0.
    EXPECT_EQ(Column(rows, 3), (Texts{"20.0", "20.0", "30.0", "40.0", "40.0"}));

    // Both anchors at one depth: the gap takes the upper anchor's value (no division by zero).
    // The samples read the gap cell at 3.00 as their upper neighbour.
    rows = Interpolate({Row("1.00", "10.0"), Row("3.00", ""), Row("1.00", "30.0")}, 1.0f, false);
    // No sample shows the 10.0 of the first row: the lower neighbour is searched from the end of
    // the table, so the third row, also at 1.00, is found before it.
    EXPECT_EQ(Column(rows, 3), (Texts{"30.0", "30.0", "30.0"}));
}

TEST(GammaInterpolation, ColumnsWithoutValues)
{
    // Empty over 150 rows: the searches pass more than 100 empty cells, the column stays empty.
    std::vector<TextRow> rows;
    for (int i = 0; i < 150; ++i)
        rows.push_back(Row(FixedText(100.0 + 0.01 * i, 2), "50.0", ""));
    auto result = Interpolate(rows, 0.5f, false);
    // Without any rows the loop below would pass without checking a thing.
    ASSERT_FALSE(result.empty());
    for (const GammaTableRow& r : result)
        EXPECT_EQ(r[4], "");

    // Empty over 3 rows with 5 samples (15 cells passed): active, every new cell "0.0", and no
    // jitter gives a column without data readings.
    rows = {Row("100.00", "50.0", ""), Row("101.00", "60.0", ""), Row("102.00", "70.0", "")};
    // The total column does get jitter in the second round. The empty ones must not, since their
    // 0.0 was read from no row.
    for (bool jitter : {false, true}) {
        result = Interpolate(rows, 0.5f, jitter);
        EXPECT_EQ(Column(result, 4), Texts(5, "0.0"));
        EXPECT_EQ(Column(result, 5), Texts(5, "0.0"));
    }
    // 3 rows and 34 samples pass 102 empty cells: inactive.
    result = Interpolate(rows, 2.0f / 33.0f, false);
    ASSERT_EQ(result.size(), 34u);
    // The count passes 100 only during the search for the last sample (33 * 3 = 99 before it), yet
    // the first row is empty too: a column is dropped as a whole, not from that sample on.
    EXPECT_EQ(result[0][4], "");
}

// ---- The literal scans, as the reference for the fast searches

namespace {

double LineAt(double vL, double xL, double vU, double xU, double x)
{
    return (vU - vL) / (xU - xL) * x + (vL * xU - vU * xL) / (xU - xL);
}

// Takes the rows by value because the gap filling writes into them, and the later steps must read
// the filled cells. It needs at least one row and settings that InterpolateGamma has accepted.
std::vector<GammaTableRow> LiteralInterpolation(std::vector<TextRow> rows, const InterpolationSettings& settings)
{
    float from = settings.from, to = settings.to;
    const float interval = settings.interval;
    SnapInterpolationBounds(interval, from, to);
    // The count is used without a check, because the comparing test gets here only after
    // InterpolateGamma has reported Done for the same settings.
    const auto n = static_cast<std::size_t>(*InterpolationSampleCount(from, to, interval));
    const std::size_t count = rows.size();
    const auto depth = [&](std::size_t i) { return CellNumber(rows[i].depth); };

    // Gap filling, each column in turn, writing "%0.1f" texts into the stretch.
    for (std::size_t c = 0; c < kGammaCurveCount; ++c) {
        std::size_t i = 0;
        while (i < count) {
            // The anchors of the next gap: the last value before it and the first one after it, -1
            // where there is none.
            long L = -1, U = -1;
            std::vector<std::size_t> empties;
            // Values met before the first empty cell keep moving L forward; the first value after
            // an empty cell becomes U and ends the scan. With "", 20, "", 40, "" the passes fill
            // cell 0 from U alone, cell 2 from both sides and cell 4 from L alone.
            for (std::size_t j = i; j < count; ++j) {
                if (!rows[j].gamma[c].empty()) {
                    if (empties.empty()) {
                        L = static_cast<long>(j);
                    } else {
                        U = static_cast<long>(j);
                        break;
                    }
                } else {
                    empties.push_back(j);
                }
            }
            for (std::size_t e : empties) {
                // Without a value anywhere in the column there is nothing to fill from, and its
                // cells stay empty.
                if (L < 0 && U < 0)
                    continue;
                float v;
                if (L >= 0 && U >= 0) {
                    const float xL = depth(static_cast<std::size_t>(L)), xU = depth(static_cast<std::size_t>(U));
                    const float vL = CellNumber(rows[static_cast<std::size_t>(L)].gamma[c]);
                    const float vU = CellNumber(rows[static_cast<std::size_t>(U)].gamma[c]);
                    v = xL == xU ? vU : static_cast<float>(LineAt(vL, xL, vU, xU, depth(e)));
                } else {
                    v = CellNumber(rows[static_cast<std::size_t>(L >= 0 ? L : U)].gamma[c]);
                }
                // The filled value goes back as a text with one decimal, so the samples work from
                // the rounded figure: 33.333 is read later as 33.3.
                rows[e].gamma[c] = FixedText(static_cast<double>(v), 1);
            }
            if (U < 0)
                break;
            // U becomes the lower anchor of the next gap. It lies behind the empty cells just
            // filled, so each pass moves forward.
            i = static_cast<std::size_t>(U);
        }
    }

    std::vector<float> depths(n);
    std::array<std::vector<float>, kGammaCurveCount> values;
    std::array<std::vector<bool>, kGammaCurveCount> fromRow;
    std::array<bool, kGammaCurveCount> active{};
    for (std::size_t c = 0; c < kGammaCurveCount; ++c) {
        // Counts the empty cells passed in this column over all samples together; it isn't reset
        // from one sample to the next.
        int counter = 0;
        active[c] = true;
        values[c].assign(n, 0.0f);
        fromRow[c].assign(n, false);
        for (std::size_t j = 0; j < n && active[c]; ++j) {
            // Multiplied out for each sample instead of adding up the interval, so rounding errors
            // don't build up along the stretch.
            const float d = static_cast<float>(j) * interval + from;
            depths[j] = d;
            long U = -1, L = -1;
            for (std::size_t i = 0; i < count; ++i) {
                // Only this upward search counts empty cells, and it ends at the first deeper row
                // with a value. The empty cells behind that row don't count for this sample.
                if (rows[i].gamma[c].empty()) {
                    if (++counter > 100) {
                        active[c] = false;
                        break;
                    }
                    continue;
                }
                // The first deeper row in table order, which in an unsorted table need not be the
                // nearest in depth.
                if (depth(i) > d) {
                    U = static_cast<long>(i);
                    break;
                }
            }
            if (!active[c])
                break;
            // The same from the other end: the last row in table order at or above the sample's
            // depth. It passes empty cells without counting them.
            for (std::size_t i = count; i-- > 0;) {
                if (!rows[i].gamma[c].empty() && depth(i) <= d) {
                    L = static_cast<long>(i);
                    break;
                }
            }
            const auto v = [&](long i) { return CellNumber(rows[static_cast<std::size_t>(i)].gamma[c]); };
            const auto x = [&](long i) { return depth(static_cast<std::size_t>(i)); };
            fromRow[c][j] = true;
            // A line needs a lower neighbour at 0 m or deeper. Otherwise the upper one alone
            // serves, if it isn't above 0 m, then the lower one at any depth. With rows at -0.95
            // and 0.05, the sample at -0.50 takes the 60.0 of the upper row; the one at -1.00
            // finds nothing and stays 0.
            if (L >= 0 && U >= 0 && x(L) >= 0.0f)
                values[c][j] = static_cast<float>(LineAt(v(L), x(L), v(U), x(U), d));
            else if (U >= 0 && x(U) >= 0.0f)
                values[c][j] = v(U);
            else if (L >= 0)
                values[c][j] = v(L);
            else
                fromRow[c][j] = false;
        }
    }
    // Filled again for all samples, because a column that turns inactive leaves its loop early and
    // the depths behind that point unset.
    for (std::size_t j = 0; j < n; ++j)
        depths[j] = static_cast<float>(j) * interval + from;

    if (settings.jitter) {
        const double factor[kGammaCurveCount] = {3.5, 3.0, 4.4, 4.4, 4.4};
        for (std::size_t c = 0; c < kGammaCurveCount; ++c) {
            if (!active[c])
                continue;
            // The seeds of a whole column hang on its last row, read after the gap filling. For a
            // total of 90 the seed of sample j is 315 + j.
            const double x = static_cast<double>(CellNumber(rows[count - 1].gamma[c]));
            for (std::size_t j = 0; j < n; ++j) {
                if (!fromRow[c][j])
                    continue;
                // A sample that meets a row in both depth and value, each within 0.001, is a
                // measured point and keeps its figure. Both must match on the same row, though any
                // row will do.
                bool match = false;
                for (std::size_t i = 0; i < count && !match; ++i)
                    match = std::fabs(static_cast<double>(depth(i)) - static_cast<double>(depths[j])) < 0.001 &&
                            std::fabs(static_cast<double>(CellNumber(rows[i].gamma[c])) -
                                      static_cast<double>(values[c][j])) < 0.001;
                if (match)
                    continue;
                const float jittered = values[c][j] +
                                       static_cast<float>(JitterOffset(TruncatedSeed(x * factor[c] + static_cast<double>(j))));
                // A sum of 0 or less leaves the value without jitter; it isn't cut to 0.
                if (jittered > 0.0f)
                    values[c][j] = jittered;
            }
        }
    }

    // What isn't set below stays an empty text: the TVD, the last column and the inactive gamma
    // columns.
    std::vector<GammaTableRow> out(n);
    for (std::size_t j = 0; j < n; ++j) {
        out[j][0] = std::to_string(j);
        out[j][1] = FixedText(static_cast<double>(depths[j]), 2);
        for (std::size_t c = 0; c < kGammaCurveCount; ++c)
            if (active[c])
                out[j][3 + c] = FixedText(static_cast<double>(values[c][j]), 1);
        out[j][8] = "钻进";
    }
    return out;
}

// Everything is drawn from the one generator the test hands in, so one draw more or less here
// changes all the tables after it.
std::vector<TextRow> GeneratedTable(std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int count = 1 + static_cast<int>(unit(random) * 300);
    // Some tables lie near the surface with a depth below 0; some crowd many rows onto few depths.
    const bool nearSurface = unit(random) < 0.15;
    // Three depths only, 0.5 m apart, so up to 300 rows share them and the order of equal depths
    // decides which neighbour is found.
    const bool crowded = unit(random) < 0.15;
    const double base = nearSurface ? 0.0 : 100.0 + unit(random) * 900.0;
    const double span = 0.2 + unit(random) * 4.0;
    std::array<double, kGammaCurveCount> emptyShare{};
    for (double& share : emptyShare) {
        const double pick = unit(random);
        // About a fifth of the columns are wholly empty, a fifth are full, and the rest lack up to
        // 90 percent of their cells. A share of 1.0 leaves no cell filled, since the draws stay
        // below 1.
        share = pick < 0.2 ? 1.0 : pick < 0.4 ? 0.0 : unit(random) * 0.9;
    }
    std::vector<TextRow> rows;
    for (int i = 0; i < count; ++i) {
        TextRow row;
        // One draw decides among the branches below, so their shares are slices of the same range:
        // 2 percent of the rows have no depth, and repeats come from what is left below 0.2.
        const double pick = unit(random);
        if (i == 0 && nearSurface)
            row.depth = "-0.95";  // the samples below it have only this upper neighbour
        else if (pick < 0.02)
            row.depth = "";
        else if (pick < 0.04 && nearSurface)
            row.depth = "-0.95";
        else if (crowded)
            row.depth = FixedText(base + std::floor(unit(random) * 3.0) * 0.5, 2);
        else if (pick < 0.2 && !rows.empty())
            row.depth = rows[static_cast<std::size_t>(unit(random) * static_cast<double>(rows.size()))].depth;  // repeated
        else
            row.depth = FixedText(base + unit(random) * span, unit(random) < 0.5 ? 2 : 3);
        for (std::size_t c = 0; c < kGammaCurveCount; ++c)
            if (unit(random) >= emptyShare[c])
                row.gamma[c] = FixedText(unit(random) < 0.05 ? 0.0 : unit(random) * 150.0, 1);
        rows.push_back(std::move(row));
    }
    // One value throughout, so that samples on a row's depth match it and keep their value.
    if (unit(random) < 0.3)
        for (TextRow& row : rows)
            row.gamma[0] = "75.0";
    return rows;
}

}  // namespace

TEST(GammaInterpolation, FastSearchesEqualTheLiteralScans)
{
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Tallies for the checks at the end, which make sure that the random tables really reached the
    // cases they are meant for.
    int compared = 0, withJitter = 0, inactive = 0;
    for (int t = 0; t < 500; ++t) {
        const std::vector<TextRow> rows = GeneratedTable(random);
        const float interval = unit(random) < 0.3 ? std::array{0.01f, 0.1f, 0.5f, 1.0f, 2.0f}[static_cast<std::size_t>(unit(random) * 5)]
                                                  : static_cast<float>(0.01 + unit(random) * 1.99);
        // The same unsnapped settings go to both sides; each does its own snapping.
        InterpolationSettings settings = SettingsFor(rows, interval, unit(random) < 0.6);
        const GammaInterpolation fast = InterpolateGamma(Views(rows), settings);
        // Possible when no row of a small table got a depth. The literal scan has no such refusal,
        // so these tables are left out.
        if (fast.status == InterpolationStatus::NoDepth)
            continue;
        ASSERT_EQ(fast.status, InterpolationStatus::Done) << t;
        // The finished texts are compared, so a difference counts once it shows in a cell.
        ASSERT_EQ(NewRows(fast), LiteralInterpolation(rows, settings)) << "table " << t;
        ++compared;
        withJitter += settings.jitter ? 1 : 0;
        // Counts columns and not tables: one table can add up to five.
        for (bool active : fast.active)
            inactive += active ? 0 : 1;
    }
    // The limits sit well below what the shares lead one to expect, for jitter about 300 of 500
    // tables. Falling under them means that the generator has stopped covering a case.
    EXPECT_GT(compared, 450);
    EXPECT_GT(withJitter, 200);
    EXPECT_GT(inactive, 50);
}
