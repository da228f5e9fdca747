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

TraceCheck CheckTraceTable(const TraceTable& rows)
{
    if (rows.empty())
        return TraceCheck::Empty;
    for (const TraceRow& row : rows) {
        for (std::size_t c = 1; c <= 3; ++c) {
            const std::u16string& cell = row[c];
            // A run of digits past the float range would carry inf into every later station.
            if (cell.empty() || !IsNumericText(std::u16string_view(cell)) || !std::isfinite(CellNumber(cell)))
                return TraceCheck::BadNumber;
        }
    }
    return TraceCheck::Ok;
}

int CompareByDepth(float first, float second)
{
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
        if (r == 0) {
            station.tvd = CellNumber(row[4]);
            station.east = CellNumber(row[5]);
            station.north = CellNumber(row[6]);
        } else {
            MinimumCurvatureStep(previous, station);
        }
        row[4] = Fixed2(station.tvd);
        row[5] = Fixed2(station.east);
        row[6] = Fixed2(station.north);
        previous = station;
    }
    for (std::size_t r = 0; r < rows.size(); ++r)
        rows[r][0] = platform::Utf8ToUtf16(std::to_string(r));
    TraceCalculation result;
    result.stations = BuildStations(rows);
    result.rows = std::move(rows);
    return result;
}

std::optional<TraceCell> FirstTooLongCell(const TraceTable& rows)
{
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
