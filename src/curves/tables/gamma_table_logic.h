#pragma once
// The gamma table's arithmetic on cell texts: the texts of a loaded record, the true vertical
// depth from the trajectory stations, the depth shift and value scaling, the depth order and the
// plot point of a row. The table holds texts only; every rule here reads and writes texts the way
// the table shows them.

#include "curves/frame/program_variables.h"
#include "shared/gamma_depth_record.h"
#include "shared/survey_station.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace curves {

inline constexpr char kGammaLogPath[] = "Save/gmdepth.log";
inline constexpr std::size_t kGammaLogHeaderSize = 8;
// The most records the table loads from a gamma log, raw or interpolated: a table of that many
// rows stays under a gibibyte (about 650 MB more at the peak of a second load replacing the first).
// It is five times what one interpolation writes. A longer log is refused unread.
inline constexpr std::size_t kMaxGammaLogRecords = GammaDepthRecord::kMaxLogRecords;

inline constexpr int kGammaColumnCount = 10;
enum GammaColumn : int {
    kColNumber = 0,  // "序号"
    kColMd = 1,      // "井深"
    kColTvd = 2,     // "垂深"
    kColTotal = 3,   // "伽马"
    kColUp = 4,      // "上伽马"
    kColDown = 5,    // "下伽马"
    kColLeft = 6,    // "左伽马"
    kColRight = 7,   // "右伽马"
    kColState = 8,   // "状态"
    kColTime = 9,    // "时间"
};

// Row number text, "%d".
std::string RowNumberText(int32_t number);

// The text a loaded record shows in a column from 1 to 9: MD "%0.2f"; TVD empty; the five gammas
// "%0.1f" when above 0, else empty; the drilling state (empty above 3); the time
// "%Y-%m-%d %H:%M:%S" ("Invalid DateTime" for a date marked invalid).
std::string GammaRecordText(const GammaDepthRecord& record, int column);
// The same straight from the record's 48 bytes in the log.
std::string GammaRecordText(const uint8_t* record, int column);

// What a number column (1 to 7) of a loaded record reads as, straight from its 48 bytes without
// making its text: empty or not, and the number of the text it shows. Nothing for other columns.
struct CellValue {
    bool empty = true;
    float number = 0.0f;
};
std::optional<CellValue> GammaRecordNumber(const uint8_t* record, int column);

// ---- True vertical depth

// TVD at a measured depth by the first station pair (i-1, i) in vector order with
// MD(i-1) <= md <= MD(i); a pair of equal measured depth is skipped. Nothing when no pair holds
// the depth, fewer than two stations exist, or the result is not a finite float.
std::optional<double> TvdAt(double md, std::span<const SurveyStation> stations);
// "%0.2f" of a depth.
std::string DepthText(double depth);

// ---- Data correction

struct Correction {
    float depthOffset = 0.0f;
    float valueFactor = 1.0f;
    int menuColumn = -1;  // the column the menu was opened over
};

// The factor applies to the menu cell's column only for columns 1 to 7 (depths and gammas).
bool CorrectionScales(int menuColumn);

struct CorrectedRow {
    std::string depth;                 // the new MD text
    std::optional<std::string> value;  // the new text of the menu column, when it changes
};

// One row: MD + offset, then, when the menu column scales, the number of its cell (the new MD
// when that column is the MD) times the factor if it is not 0. Nothing when a result does not
// fit a float: the whole correction is then refused.
std::optional<CorrectedRow> CorrectRow(float md, float menuCellNumber, const Correction& correction);
// The same where `scales` says whether the factor applies to the menu column (the resistivity
// table scales columns 1 to 57).
std::optional<CorrectedRow> CorrectRow(float md, float menuCellNumber, const Correction& correction, bool scales);

// ---- Depth order

// The sort comparison of both tables: strictly less on the parsed depths.
bool CompareDepthItems(float a, float b);
// The row order by depth, ascending; rows of equal depth keep their order.
std::vector<std::size_t> DepthOrder(std::span<const float> depths);
// Whether DepthOrder would keep every one of `count` rows in its place, the depths read one at a
// time through depthOf(row) and none held: ascending, and no NaN (which the comparison cannot
// place).
template <typename DepthOf>
bool InDepthOrder(int count, DepthOf&& depthOf)
{
    float previous = 0.0f;
    for (int row = 0; row < count; ++row) {
        const float depth = depthOf(row);
        if (std::isnan(depth) || (row > 0 && CompareDepthItems(depth, previous)))
            return false;
        previous = depth;
    }
    return true;
}

// ---- Plot and print records

// A plot record from the numbers of columns 3 to 7 and a depth.
GmPlotRecord PlotRecordOf(const std::array<float, 5>& gammas, float depth);

// The depth column of the print records: TVD for Y axis 1, the MD otherwise.
int PrintDepthColumn(int32_t yAxis);

}  // namespace curves
