/*
 * Checks a trajectory table and turns its measured depths and angles into positions.
 * FirstUntypedTraceCell is meant to run first, because CalculateTrace reads cells leniently and
 * would take bad text as a number. CalculateTrace then sorts, steps from station to station,
 * writes the results back as text and builds the station list from those texts. FirstTooLongCell
 * and TraceTooLongText serve the save.
 */
#include "depth/trajectory/trace_calculation.h"

#include "core/survey/survey_computation.h"
#include "platform/text.h"
#include "shared/utilities.h"

#include <algorithm>
#include <cmath>

namespace depth {
namespace {

float CellNumber(const std::u16string& cell)
{
    return static_cast<float>(platform::ParseDoubleLax(std::u16string_view(cell)));
}

std::u16string Fixed2(float value)
{
    return platform::Utf8ToUtf16(platform::FormatC("%0.2f", static_cast<double>(value)));
}

}  // namespace

std::optional<TypedCell> FirstUntypedTraceCell(const TraceTable& rows, TraceUse use)
{
    // Passed as the flag that lets a cell be empty: an unfinished row may be saved but not
    // calculated.
    const bool save = use == TraceUse::Save;
    // The tie-in's TVD, east and north are typed; what 计算 wrote below it may lie past the typed
    // range (a tie-in far out plus the whole course), so any float is kept there.
    const TypedColumn tieIn[] = {{1, kLengthRange, save}, {2, kInclinationRange, save}, {3, kAzimuthRange, save},
                                 {4, kLengthRange, true}, {5, kLengthRange, true},      {6, kLengthRange, true}};
    const TypedColumn stations[] = {{1, kLengthRange, save}, {2, kInclinationRange, save},
                                    {3, kAzimuthRange, save}, {4, kFloatRange, true},
                                    {5, kFloatRange, true},  {6, kFloatRange, true}};
    // 计算 reads only the first three columns below the tie-in.
    const std::span<const TypedColumn> below = save ? std::span(stations) : std::span(stations).first(3);
    // Also keeps rows.size() - 1 below from wrapping around.
    if (rows.empty())
        return std::nullopt;
    const auto text = [&rows](std::size_t r, int c) -> const std::u16string& {
        return rows[r][static_cast<std::size_t>(c)];
    };
    if (const auto cell = FirstUntypedCell(1, tieIn, text))
        return cell;
    const auto rest = [&rows](std::size_t r, int c) -> const std::u16string& {
        return rows[r + 1][static_cast<std::size_t>(c)];
    };
    // The check sees the rows below the tie-in numbered from 0, so a hit in its row 0 is table row
    // 1; the increment restores the table's numbering.
    auto cell = FirstUntypedCell(rows.size() - 1, below, rest);
    if (cell)
        ++cell->row;
    return cell;
}

int CompareByDepth(float first, float second)
{
    // Equal depths give -1 whichever comes first, so a sort may only test for > 0; taking -1 as
    // "goes before" would put each of two equal rows before the other.
    return first > second ? 1 : -1;
}

TraceCalculation CalculateTrace(TraceTable rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const TraceRow& a, const TraceRow& b) {
        // a goes first only when b is the greater: equal depths keep their order.
        return CompareByDepth(CellNumber(b[1]), CellNumber(a[1])) > 0;
    });
    SurveyStation previous;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        TraceRow& row = rows[r];
        SurveyStation station;
        station.md = CellNumber(row[1]);
        station.inclination = CellNumber(row[2]);
        station.azimuth = CellNumber(row[3]);
        // The tie-in is the shallowest row after sorting, not the first one typed. Its columns 4
        // to 6 are input, while in later rows they are overwritten.
        if (r == 0) {
            station.tvd = CellNumber(row[4]);
            station.east = CellNumber(row[5]);
            station.north = CellNumber(row[6]);
        } else {
            // Needs the finished previous station, so the rows must be handled in depth order.
            MinimumCurvatureStep(previous, station);
        }
        row[4] = Fixed2(station.tvd);
        row[5] = Fixed2(station.east);
        row[6] = Fixed2(station.north);
        // Carries the floats rather than the two-decimal texts, so rounding does not build up
        // along the course.
        previous = station;
    }
    // Numbering waits until after the sort, since the rows may have moved.
    for (std::size_t r = 0; r < rows.size(); ++r)
        rows[r][0] = platform::Utf8ToUtf16(std::to_string(r));
    TraceCalculation result;
    // Must come after columns 4 to 6 are rewritten and before rows is moved from.
    result.stations = BuildStations(rows);
    result.rows = std::move(rows);
    return result;
}

std::optional<TraceCell> FirstTooLongCell(const TraceTable& rows)
{
    // All columns are checked, including the row number and the last one, which the calculation
    // does not use.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < kTraceColumns; ++c)
            if (rows[r][c].size() > kTraceCellMaxUnits)
                return TraceCell{r, c};
    return std::nullopt;
}

std::string TraceTooLongText(int shownRow, int column)
{
    return platform::FormatC("第%d行第%d列超过63个字符，未保存！", shownRow, column);
}

}  // namespace depth
