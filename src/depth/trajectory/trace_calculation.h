#pragma once
// The trajectory table's calculation without its window: the check of the typed cells, the sort
// by measured depth and the minimum-curvature steps from the tie-in station. The stations the
// table's dialog keeps for the gamma memory history are the frame's
// (ProgramVariables::surveyStations).

#include "shared/survey_station.h"
#include "shared/typed_number.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace depth {

inline constexpr char kTracePath[] = "Save/trace.trg";

inline constexpr char kTraceEmptyText[] = "表格中没有数据！";

// What the table's cells are read for.
enum class TraceUse { Calculate, Save };
// The first cell, row by row, that the use cannot take as a number (see typed_number.h): 计算
// reads the depth, inclination and azimuth of every row (none may be empty) and the tie-in row's
// TVD, east and north (empty is 0); 保存 keeps the text, and any of columns 1 to 6 that holds
// some must be a number (an empty one is still to be calculated), the calculated TVD, east and
// north below the tie-in any float.
std::optional<TypedCell> FirstUntypedTraceCell(const TraceTable& rows, TraceUse use);

// +1 when the first depth is greater, -1 otherwise (never 0): ascending, equal depths in their
// table order under a stable sort.
int CompareByDepth(float first, float second);

struct TraceCalculation {
    TraceTable rows;                      // sorted, numbered, columns 4 to 6 rewritten
    std::vector<SurveyStation> stations;  // as BuildStations reads the new rows
};
// The calculation of a checked table: the rows sorted stably by measured depth; the first row
// is the tie-in (its TVD, east and north as they stand, an empty cell 0); every later row is one
// minimum-curvature step from the row before, carried in unrounded floats; columns 4 to 6 get
// "%0.2f", column 0 the row index; column 7 is untouched.
TraceCalculation CalculateTrace(TraceTable rows);

// The first cell over 63 code units, row and column as the table holds them (row from 0).
struct TraceCell {
    std::size_t row = 0;
    std::size_t column = 0;
};
std::optional<TraceCell> FirstTooLongCell(const TraceTable& rows);
// "第%d行第%d列超过63个字符，未保存！" with the row number that column 0 shows.
std::string TraceTooLongText(int shownRow, int column);

}  // namespace depth
