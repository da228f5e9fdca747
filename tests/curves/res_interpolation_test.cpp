// The resistivity table's re-sampling: figures from the rules, the channels it writes, the limits,
// and the fast anchor searches against the literal scans of every row's texts for every new row
// and channel.

#include "curves/tables/cell_number.h"
#include "curves/interpolation/res_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace curves;

namespace {

// These are table columns, not channel indices. The flags and the result's values start at
// kResColFirstChannel, so that has to be subtracted before either is indexed.
constexpr int kRs = 3, kRd = 13, kR1 = 23;

// Cells are keyed by table column. A column left out keeps its empty text, which the re-sampling
// takes as no value at that depth rather than as 0.
ResTableRow RowAt(const std::string& md, std::initializer_list<std::pair<int, std::string>> cells = {})
{
    ResTableRow row;
    row[kResColMd] = md;
    for (const auto& [column, text] : cells)
        row[static_cast<std::size_t>(column)] = text;
    return row;
}

// Takes table columns from kResColFirstChannel on; a smaller one would become a huge index when
// the negative difference is cast to size_t.
ResChannelFlags Shown(std::initializer_list<int> columns)
{
    ResChannelFlags shown{};
    for (int column : columns)
        shown[static_cast<std::size_t>(column - kResColFirstChannel)] = true;
    return shown;
}

std::vector<ResRangeRow> Numbers(const std::vector<ResTableRow>& rows)
{
    std::vector<ResRangeRow> out;
    for (const ResTableRow& r : rows)
        out.push_back(ResRangeRowOf(r));
    return out;
}

// The settings as a run gets them: the depth range of the selected rows (all when none), through
// the dialog's three-decimal texts.
InterpolationSettings SettingsFor(const std::vector<ResTableRow>& rows, const std::vector<bool>& selected,
                                       float interval, bool jitter)
{
    // The views point into the texts of rows, so rows must stay alive and unchanged until the
    // range has been found.
    std::vector<std::string_view> depths;
    for (const ResTableRow& r : rows)
        depths.push_back(r[kResColMd]);
    // std::vector<bool> packs its flags and has no bool array for a span to point at, hence the
    // copy. An empty selection gives an empty span, which stands for the whole table.
    std::unique_ptr<bool[]> flags(new bool[selected.size()]);
    std::copy(selected.begin(), selected.end(), flags.get());
    const InterpolationRange range = FindInterpolationRange(depths, std::span<const bool>(flags.get(), selected.size()));
    InterpolationSettings settings;
    settings.from = CellNumber(FixedText(static_cast<double>(range.from), 3));
    settings.to = CellNumber(FixedText(static_cast<double>(range.to), 3));
    settings.interval = interval;
    settings.jitter = jitter;
    return settings;
}

// The first j picks the sample and the second is the number written in column 0, so the rows built
// here are numbered from 0.
std::vector<ResTableRow> NewRows(const ResInterpolation& result)
{
    std::vector<ResTableRow> rows;
    for (std::size_t j = 0; j < result.size(); ++j)
        rows.push_back(ResInterpolatedRowTexts(result, j, j));
    return rows;
}

std::vector<std::string> Column(const std::vector<ResTableRow>& rows, int column)
{
    std::vector<std::string> texts;
    for (const ResTableRow& r : rows)
        texts.push_back(r[static_cast<std::size_t>(column)]);
    return texts;
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(ResInterpolation, FiguresFromTheRules)
{
    // RD shown, R1 hidden with values, RS shown without any, RM hidden without any.
    const std::vector<ResTableRow> rows = {
        RowAt("812.03", {{kRd, "10.0"}, {kR1, "3.4"}, {kResColState, "坐卡"}, {kResColTime, "2024-03-04 05:06:07"}}),
        RowAt("812.47", {{kRd, "20.0"}, {kR1, "5.6"}}),
    };
    const ResChannelFlags shown = Shown({kRs, kRd});
    // The bounds snap outwards to multiples of the interval, 812.03 to 812.00 and 812.47 to
    // 812.50, which makes six samples. RD climbs by 10.0 over 0.44, so 812.10 gets 10.0 + 0.07 /
    // 0.44 * 10.0 = 11.59, written as 11.6. The first and last samples lie outside the two rows
    // and take the nearer row's value unchanged.
    const ResInterpolation result = InterpolateRes(Numbers(rows), SettingsFor(rows, {}, 0.1f, false), shown);
    ASSERT_EQ(result.status, InterpolationStatus::Done);
    const std::vector<ResTableRow> out = NewRows(result);
    EXPECT_EQ(Column(out, kResColMd), (Texts{"812.00", "812.10", "812.20", "812.30", "812.40", "812.50"}));
    EXPECT_EQ(Column(out, kRd), (Texts{"10.0", "11.6", "13.9", "16.1", "18.4", "20.0"}));
    // 3.75, 4.25, 4.75 and 5.25 on the exact line; the float line lands either side of each.
    EXPECT_EQ(Column(out, kR1), (Texts{"3.4", "3.7", "4.2", "4.8", "5.3", "5.6"}));
    EXPECT_EQ(Column(out, kRs), Texts(6, "0.0"));
    EXPECT_EQ(Column(out, kRd - 5), Texts(6, ""));
    // State and time are not carried over from the source rows: the first row's 坐卡 and its time
    // leave no trace in the new ones.
    EXPECT_EQ(Column(out, kResColState), Texts(6, "钻进"));
    EXPECT_EQ(Column(out, kResColTime), Texts(6, ""));
    EXPECT_EQ(Column(out, kResColTvd), Texts(6, ""));
    EXPECT_EQ(Column(out, 0), (Texts{"0", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(ResInterpolatedRowTexts(result, 2, 17)[0], "17");

    // Jitter on: values from rows move by the generator's offset, RS without values stays 0.0.
    const ResInterpolation jittered = InterpolateRes(Numbers(rows), SettingsFor(rows, {}, 0.1f, true), shown);
    const std::vector<ResTableRow> moved = NewRows(jittered);
    EXPECT_EQ(Column(moved, kRs), Texts(6, "0.0"));
    // The seed is three times the value plus the sample's index, cut to an integer: 10.0 * 3 + 0 =
    // 30 for sample 0. The expected sum has no fallback for 0 or less, so it relies on RD being at
    // least 10 here and staying positive after the offset.
    for (std::size_t m = 0; m < 6; ++m) {
        const float value = result.values[kRd - kResColFirstChannel][m];
        const int offset = JitterOffset(TruncatedSeed(static_cast<double>(value) * 3.0 + static_cast<double>(m)));
        EXPECT_EQ(jittered.values[kRd - kResColFirstChannel][m], value + static_cast<float>(offset)) << m;
    }
    // A jittered value of 0 or less keeps its value.
    const std::vector<ResTableRow> small = {RowAt("10.00", {{kRd, "0.5"}}), RowAt("10.40", {{kRd, "0.6"}})};
    const ResInterpolation low = InterpolateRes(Numbers(small), SettingsFor(small, {}, 0.1f, true), Shown({kRd}));
    for (std::size_t m = 0; m < low.size(); ++m) {
        // The seed comes from the value before jitter, which can't be read back from low once an
        // offset has been added, so a plain run supplies it.
        const float plain = InterpolateRes(Numbers(small), SettingsFor(small, {}, 0.1f, false), Shown({kRd}))
                                .values[kRd - kResColFirstChannel][m];
        const int offset = JitterOffset(TruncatedSeed(static_cast<double>(plain) * 3.0 + static_cast<double>(m)));
        const float expected = plain + static_cast<float>(offset) > 0.0f ? plain + static_cast<float>(offset) : plain;
        EXPECT_EQ(low.values[kRd - kResColFirstChannel][m], expected) << m;
    }
}

TEST(ResInterpolation, RangeOfTheSelection)
{
    const std::vector<ResTableRow> rows = {
        RowAt("100.00", {{kRd, "1.0"}}), RowAt("100.23", {{kRd, "2.0"}}),
        RowAt("100.50", {{kRd, "3.0"}}), RowAt("101.00", {{kRd, "4.0"}}),
    };
    std::vector<std::string_view> depths;
    for (const ResTableRow& r : rows)
        depths.push_back(r[kResColMd]);

    // One selected row: its depth widened to the interval, its value throughout.
    const bool one[] = {false, true, false, false};
    InterpolationRange range = FindInterpolationRange(depths, one);
    EXPECT_EQ(range.first, 1u);
    EXPECT_EQ(range.last, 1u);
    const std::vector<ResTableRow> single = {rows[1]};
    // Only the row in the range goes in, while the settings come from the full table and its
    // flags. 100.23 widens to 100.20 and 100.30; the first sample has an anchor only above it and
    // the second only below, so both take 2.0.
    ResInterpolation result = InterpolateRes(Numbers(single), SettingsFor(rows, {false, true, false, false}, 0.1f, false),
                                             Shown({kRd}));
    std::vector<ResTableRow> out = NewRows(result);
    EXPECT_EQ(Column(out, kResColMd), (Texts{"100.20", "100.30"}));
    EXPECT_EQ(Column(out, kRd), (Texts{"2.0", "2.0"}));

    // Rows 0 and 2 selected: row 1 between them is part of the range.
    const bool ends[] = {true, false, true, false};
    range = FindInterpolationRange(depths, ends);
    EXPECT_EQ(range.first, 0u);
    EXPECT_EQ(range.last, 2u);
    EXPECT_EQ(range.from, 100.0f);
    EXPECT_EQ(range.to, 100.5f);
    // range.last is inclusive, so rows 0 to 2 make three.
    const std::vector<ResTableRow> three(rows.begin(), rows.begin() + 3);
    result = InterpolateRes(Numbers(three), SettingsFor(rows, {true, false, true, false}, 0.25f, false), Shown({kRd}));
    out = NewRows(result);
    EXPECT_EQ(Column(out, kResColMd), (Texts{"100.00", "100.25", "100.50"}));
    // At 100.25 the anchors are 100.23 and 100.50, giving 2.0 + 0.02 / 0.27 = 2.07. Without row 1
    // the line from 1.0 to 3.0 would give 2.0, so the 2.1 proves that the unselected row is used.
    EXPECT_EQ(Column(out, kRd), (Texts{"1.0", "2.1", "3.0"}));
}

TEST(ResInterpolation, Limits)
{
    const std::vector<ResTableRow> rows = {RowAt("100.00", {{kRd, "1.0"}}), RowAt("200.00", {{kRd, "2.0"}})};
    const ResChannelFlags shown = Shown({kRd});
    struct Case {
        const char* what;
        float from, to, interval;
        InterpolationStatus status;
    };
    // Both ends count as samples: 0 to 100000 at 0.1 makes 1,000,001 rows, one over the limit, and
    // 0 to 99999.9 makes exactly 1,000,000. At 1e-40 the quotient is about 1e42, more than a float
    // or an integer type can hold, so it must be refused rather than converted. NaN compares false
    // with every number, so a plain test for interval <= 0 would let it through.
    const std::vector<Case> cases = {
        {"interval 0", 100.0f, 200.0f, 0.0f, InterpolationStatus::IntervalNotPositive},
        {"a negative interval", 100.0f, 200.0f, -0.1f, InterpolationStatus::IntervalNotPositive},
        {"no number", 100.0f, 200.0f, std::nanf(""), InterpolationStatus::IntervalNotPositive},
        {"end below start", 200.0f, 100.0f, 0.5f, InterpolationStatus::NoDepth},
        {"no depth in the range", 1000000.0f, 0.0f, 0.1f, InterpolationStatus::NoDepth},
        {"a million and one rows", 0.0f, 100000.0f, 0.1f, InterpolationStatus::TooManySamples},
        {"a vanishing interval", 100.0f, 200.0f, 1e-40f, InterpolationStatus::TooManySamples},
        {"a million rows", 0.0f, 99999.9f, 0.1f, InterpolationStatus::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ResInterpolation result = InterpolateRes(Numbers(rows), {c.from, c.to, c.interval, false}, shown);
        EXPECT_EQ(result.status, c.status);
        if (c.status != InterpolationStatus::Done) {
            EXPECT_EQ(result.size(), 0u);
        }
    }
    // Without source rows the status is NoDepth, even though the range and the interval are valid.
    EXPECT_EQ(InterpolateRes({}, {100.0f, 200.0f, 0.1f, false}, shown).status, InterpolationStatus::NoDepth);
}

// ---- The literal scans

namespace {

// Every new row reads every anchor candidate's texts anew for every channel.
std::vector<ResTableRow> LiteralInterpolation(const std::vector<ResTableRow>& rows, const InterpolationSettings& settings,
                                              const ResChannelFlags& shown)
{
    float from = settings.from, to = settings.to;
    const float interval = settings.interval;
    SnapInterpolationBounds(interval, from, to);
    // The optional is read unchecked: the caller gets here only after InterpolateRes ended with
    // Done for the same settings.
    const auto n = static_cast<std::size_t>(*InterpolationSampleCount(from, to, interval));
    std::vector<ResTableRow> out(n);
    for (std::size_t m = 0; m < n; ++m) {
        // Each depth is computed from its index instead of by repeated addition, so rounding
        // errors don't pile up along the range.
        const float d = static_cast<float>(m) * interval + from;
        out[m][0] = std::to_string(m);
        out[m][1] = FixedText(static_cast<double>(d), 2);
        out[m][58] = "钻进";
        for (std::size_t c = 0; c < kResChannelCount; ++c) {
            const std::size_t column = kResColFirstChannel + c;
            // Any text counts, even one that is no number, so a hidden channel holding nothing but
            // "abc" is still written.
            bool any = false;
            for (const ResTableRow& r : rows)
                any = any || !r[column].empty();
            if (!shown[c] && !any)
                continue;
            std::optional<std::size_t> R, L;
            // R is the first row in table order that lies deeper than d, not the nearest one. With
            // rows at 101.00 and 100.50, in that order, and d at 100.20, it is the row at 101.00.
            for (std::size_t r = 0; r < rows.size(); ++r)
                if (!rows[r][column].empty() && CellDoubleNumber(rows[r][1]) > static_cast<double>(d)) {
                    R = r;
                    break;
                }
            // L is the last row in table order at or above d, so an equal depth belongs to this
            // side. Depths are compared as doubles with a widened float: 812.1f is about
            // 812.09998, so a row at 812.10 counts as deeper and becomes R.
            for (std::size_t r = rows.size(); r-- > 0;)
                if (!rows[r][column].empty() && CellDoubleNumber(rows[r][1]) <= static_cast<double>(d)) {
                    L = r;
                    break;
                }
            // A negative depth is dropped only after the search, which isn't resumed: that side
            // then has no anchor, even if another row would have qualified.
            if (L && CellNumber(rows[*L][1]) < 0.0f)
                L.reset();
            if (R && CellNumber(rows[*R][1]) < 0.0f)
                R.reset();
            float value = 0.0f;
            if (L && R) {
                const float xL = CellNumber(rows[*L][1]), xR = CellNumber(rows[*R][1]);
                const float yL = CellNumber(rows[*L][column]), yR = CellNumber(rows[*R][column]);
                // As doubles the two depths differ, since L is at or below d and R above it, but
                // they can meet once rounded to float. Taking yR then avoids a division by zero.
                value = xL == xR ? yR : (yR - yL) / (xR - xL) * d + (yL * xR - yR * xL) / (xR - xL);
            } else if (L || R) {
                // A single anchor's value holds flat to the end of the range; with no anchor the
                // value stays 0.0.
                value = CellNumber(rows[L ? *L : *R][column]);
            }
            if (settings.jitter && (L || R)) {
                const float jittered = value + static_cast<float>(JitterOffset(
                                                   static_cast<int32_t>(std::trunc(static_cast<double>(value) * 3.0 + static_cast<double>(m)))));
                if (jittered > 0.0f)
                    value = jittered;
            }
            out[m][column] = FixedText(static_cast<double>(value), 1);
        }
    }
    return out;
}

// Rows keep the order they are drawn in, so the depths are not sorted and the scans' use of table
// order is put to the test.
std::vector<ResTableRow> GeneratedTable(std::mt19937& random, const ResChannelFlags& shown)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int count = 1 + static_cast<int>(unit(random) * 200);
    const bool nearSurface = unit(random) < 0.15;
    const bool crowded = unit(random) < 0.15;
    const double base = nearSurface ? 0.0 : 100.0 + unit(random) * 900.0;
    const double span = 0.2 + unit(random) * 4.0;
    std::array<double, kResChannelCount> emptyShare{};
    for (std::size_t c = 0; c < kResChannelCount; ++c) {
        const double pick = unit(random);
        // Hidden channels are mostly empty, as the main program logs few of them.
        emptyShare[c] = pick < 0.3 ? 1.0 : pick < 0.4 ? 0.0 : unit(random) * 0.95;
        // A hidden channel ends up wholly empty by this step or by the draw above, a chance of 0.7
        // + 0.3 * 0.3 = 0.79 against 0.3 for a shown one.
        if (!shown[c] && unit(random) < 0.7)
            emptyShare[c] = 1.0;
    }
    std::vector<ResTableRow> rows;
    for (int i = 0; i < count; ++i) {
        ResTableRow row;
        // One draw picks the kind of depth, and the order of the branches matters: near the
        // surface a draw below 0.04 already gives -0.95, so the empty text comes only in other
        // tables. A crowded table has just three filled depths, base, base + 0.5 and base + 1.0,
        // which makes ties common.
        const double pick = unit(random);
        if ((i == 0 && nearSurface) || (pick < 0.04 && nearSurface))
            row[1] = "-0.95";
        else if (pick < 0.02)
            row[1] = "";
        else if (crowded)
            row[1] = FixedText(base + std::floor(unit(random) * 3.0) * 0.5, 2);
        else if (pick < 0.2 && !rows.empty())
            row[1] = rows[static_cast<std::size_t>(unit(random) * static_cast<double>(rows.size()))][1];
        else
            row[1] = FixedText(base + unit(random) * span, unit(random) < 0.5 ? 2 : 3);
        for (std::size_t c = 0; c < kResChannelCount; ++c) {
            // Draws stay below 1, so a share of 1.0 skips every cell and a share of 0.0 skips
            // none.
            if (unit(random) < emptyShare[c])
                continue;
            const double r = unit(random);
            row[kResColFirstChannel + c] = r < 0.03 ? "-1" : r < 0.06 ? "abc" : FixedText(r < 0.1 ? 0.0 : unit(random) * 300.0, 1);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

TEST(ResInterpolation, FastSearchesEqualTheLiteralScans)
{
    // The fixed seed repeats the same tables on each run with a given standard library, so a
    // reported table number can be reproduced.
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int compared = 0, withJitter = 0;
    for (int t = 0; t < 300; ++t) {
        ResChannelFlags shown{};
        for (bool& s : shown)
            s = unit(random) < 0.3;
        const std::vector<ResTableRow> rows = GeneratedTable(random, shown);
        const float interval = unit(random) < 0.3 ? std::array{0.01f, 0.1f, 0.5f, 1.0f, 2.0f}[static_cast<std::size_t>(unit(random) * 5)]
                                                  : static_cast<float>(0.01 + unit(random) * 1.99);
        const InterpolationSettings settings = SettingsFor(rows, {}, interval, unit(random) < 0.6);
        const ResInterpolation fast = InterpolateRes(Numbers(rows), settings, shown);
        if (fast.status == InterpolationStatus::NoDepth)
            continue;
        ASSERT_EQ(fast.status, InterpolationStatus::Done) << t;
        ASSERT_EQ(NewRows(fast), LiteralInterpolation(rows, settings, shown)) << "table " << t;
        ++compared;
        withJitter += settings.jitter ? 1 : 0;
    }
    // Tables without a usable depth are skipped above; these minimums keep the test from passing
    // when few tables, or few with jitter, were really compared.
    EXPECT_GT(compared, 270);
    EXPECT_GT(withJitter, 120);
}
