/*
 * Holds the rules of the gamma table apart from its window: how records become cell texts and
 * numbers, how a TVD is interpolated, how rows are corrected and ordered. A record can be read
 * decoded or directly from its bytes, and both ways must show the same. Results too large for a
 * float are refused, so the corrected texts can be read back as floats. The functions keep no
 * state.
 */
#include "curves/tables/gamma_table_logic.h"

#include "curves/tables/cell_number.h"
#include "curves/tables/fixed_text_number.h"
#include "platform/byte_io.h"
#include "platform/ole_datetime.h"
#include "platform/text.h"
#include "shared/drill_state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace curves {

namespace {

bool FitsFloat(double value)
{
    return std::isfinite(value) && std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

std::string GammaText(float value)
{
    // Zero, negative and NaN values leave the cell blank. A small positive value does not: 0.04
    // shows as "0.0".
    return value > 0.0f ? FixedText(static_cast<double>(value), 1) : std::string();
}

}  // namespace

std::string RowNumberText(int32_t number)
{
    return std::to_string(number);
}

std::string GammaRecordText(const GammaDepthRecord& record, int column)
{
    switch (column) {
    case kColMd:
        return FixedText(static_cast<double>(record.depth), 2);
    case kColTotal:
        return GammaText(record.gamma);
    case kColUp:
        return GammaText(record.upGamma);
    case kColDown:
        return GammaText(record.downGamma);
    case kColLeft:
        return GammaText(record.leftGamma);
    case kColRight:
        return GammaText(record.rightGamma);
    case kColState:
        return std::string(DrillStateText(static_cast<uint8_t>(record.drillState), ""));
    case kColTime:
        return platform::FormatDateTime(record.time, "%Y-%m-%d %H:%M:%S");
    // Columns without a case, TVD among them, have no text in the record.
    default:
        return {};
    }
}

std::string GammaRecordText(const uint8_t* record, int column)
{
    // A number column reads its one field, not the whole record with its date and time.
    switch (column) {
    case kColMd:
        return FixedText(static_cast<double>(platform::LoadF32(record + GammaDepthRecord::kDepthOffset)), 2);
    case kColTotal:
    case kColUp:
    case kColDown:
    case kColLeft:
    case kColRight:
        // Relies on the five gammas being the record's first floats, in column order: a column two
        // after kColTotal is read from byte 8.
        return GammaText(platform::LoadF32(record + 4 * static_cast<std::size_t>(column - kColTotal)));
    default:
        return GammaRecordText(GammaDepthRecord::Read(record), column);
    }
}

// Has three outcomes: a number, a default CellValue for a cell without one, and nullopt for a
// column not handled as a number here. The cases must match GammaRecordText, or a cell would show
// one thing and compute with another.
std::optional<CellValue> GammaRecordNumber(const uint8_t* record, int column)
{
    // The number the text "%0.<decimals>f" would give, without making the text.
    const auto shown = [](float value, int decimals) { return FixedTextNumber(value, decimals); };
    switch (column) {
    case kColMd:
        return CellValue{false, shown(platform::LoadF32(record + GammaDepthRecord::kDepthOffset), 2)};
    case kColTvd:
        return CellValue{};
    case kColTotal:
    case kColUp:
    case kColDown:
    case kColLeft:
    case kColRight: {
        const float value = platform::LoadF32(record + 4 * static_cast<std::size_t>(column - kColTotal));
        if (!(value > 0.0f))
            return CellValue{};
        // The rounded number counts, not the stored one: 12.34 gives 12.3, as the cell shows.
        return CellValue{false, shown(value, 1)};
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> TvdAt(double md, std::span<const SurveyStation> stations)
{
    // The first pair of neighbouring stations that encloses md decides, ends included. Fewer than
    // two stations, or a depth outside them all, gives nullopt.
    for (std::size_t i = 1; i < stations.size(); ++i) {
        const double md0 = stations[i - 1].md;
        const double md1 = stations[i].md;
        // Equal depths would divide by zero below; a pair running backwards never encloses md.
        if (md0 == md1 || !(md0 <= md && md <= md1))
            continue;
        const double tvd0 = stations[i - 1].tvd;
        const double tvd1 = stations[i].tvd;
        // The line through both stations as slope times md plus intercept. From (100, 100) to
        // (200, 180), md 150 gives 0.8 * 150 + 20 = 140.
        const double tvd = (tvd1 - tvd0) / (md1 - md0) * md + (tvd0 * md1 - md0 * tvd1) / (md1 - md0);
        if (!FitsFloat(tvd))
            return std::nullopt;
        return tvd;
    }
    return std::nullopt;
}

std::string DepthText(double depth)
{
    return FixedText(depth, 2);
}

bool CorrectionScales(int menuColumn)
{
    return menuColumn >= kColMd && menuColumn <= kColRight;
}

std::optional<CorrectedRow> CorrectRow(float md, float menuCellNumber, const Correction& correction)
{
    return CorrectRow(md, menuCellNumber, correction, CorrectionScales(correction.menuColumn));
}

// Shifts the depth, then scales the menu column's number if asked. MD 1000 with offset 2.5 gives
// depth "1002.50"; a menu cell of 40 with factor 1.5 gives value "60.00". Either result beyond the
// float range refuses the whole row.
std::optional<CorrectedRow> CorrectRow(float md, float menuCellNumber, const Correction& correction, bool scales)
{
    const double depth = static_cast<double>(md) + static_cast<double>(correction.depthOffset);
    if (!FitsFloat(depth))
        return std::nullopt;
    CorrectedRow row;
    row.depth = DepthText(depth);
    if (!scales)
        return row;
    // The MD column scales the shifted depth as its cell now reads.
    const double number =
        correction.menuColumn == kColMd ? platform::ParseDoubleLax(row.depth) : static_cast<double>(menuCellNumber);
    // A number of 0, as an empty cell reads, leaves row.value at its default.
    if (std::fabs(number) > 0.0) {
        const double scaled = number * static_cast<double>(correction.valueFactor);
        if (!FitsFloat(scaled))
            return std::nullopt;
        row.value = DepthText(scaled);
    }
    return row;
}

bool CompareDepthItems(float a, float b)
{
    // Strictly less, as the sort requires: equal depths must compare false both ways.
    return a < b;
}

// Entry i is the old index of the row that moves to place i: depths 30, 10, 10 give 1, 2, 0. The
// stable sort keeps equal depths in their old order. NaN must not occur, as it would break the
// comparison.
std::vector<std::size_t> DepthOrder(std::span<const float> depths)
{
    std::vector<std::size_t> order(depths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [depths](std::size_t a, std::size_t b) { return CompareDepthItems(depths[a], depths[b]); });
    return order;
}

GmPlotRecord PlotRecordOf(const std::array<float, 5>& gammas, float depth)
{
    // The array order is fixed: total, up, down, left, right.
    GmPlotRecord record;
    record.total = gammas[0];
    record.up = gammas[1];
    record.down = gammas[2];
    record.left = gammas[3];
    record.right = gammas[4];
    record.depth = depth;
    return record;
}

int PrintDepthColumn(int32_t yAxis)
{
    // Only 1 selects TVD; every other value falls back to MD.
    return yAxis == 1 ? kColTvd : kColMd;
}

}  // namespace curves
