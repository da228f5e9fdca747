#pragma once
// The resistivity table's arithmetic on cell texts: the 60 columns, a record's texts and the
// record a row saves as, the plot vector, the correction and the gap filling ("补数"). The table
// holds texts only; every rule here reads and writes texts the way the table shows them.

#include "curves/tables/gamma_table_logic.h"
#include "shared/res_depth_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace curves {

inline constexpr std::size_t kResChannelCount = ResDepthRecord::kChannelCount;  // 55
inline constexpr std::size_t kResTableColumns = 60;
inline constexpr int kResColNumber = 0;        // "序号"
inline constexpr int kResColMd = 1;            // "测深"
inline constexpr int kResColTvd = 2;           // "垂深"
inline constexpr int kResColFirstChannel = 3;  // channel i in column 3 + i
inline constexpr int kResColLastChannel = 57;
inline constexpr int kResColState = 58;        // "状态"
inline constexpr int kResColTime = 59;         // "时间"

// The column headings: "序号", "测深", "垂深", the 55 channel names in record order (the last five
// "GR", "GRU", "GRD", "GRL", "GRR"), "状态", "时间".
extern const std::array<std::string_view, kResTableColumns> kResTableHeadings;

using ResTableRow = std::array<std::string, kResTableColumns>;
// One flag per channel: its column is shown (width not 0).
using ResChannelFlags = std::array<bool, kResChannelCount>;

// ---- Records and rows

// Any of the 55 channels above 0: the record gets a row.
bool ResRecordListed(const ResDepthRecord& record);
bool ResRecordListed(const uint8_t* record);  // the record's 252 bytes

// A record as a table row numbered index: MD "%0.2f", TVD empty, every channel above 0 "%0.1f"
// (else empty), the state's text (empty above 3), the time "%Y-%m-%d %H:%M:%S" ("Invalid
// DateTime" for a date marked invalid).
ResTableRow ResRowFromRecord(const ResDepthRecord& record, std::size_t index);
// The text of one column from 1 to 59 of that row, straight from the record's 252 bytes.
std::string ResRecordText(const uint8_t* record, int column);
// What a number column (1 to 57) of that row reads as, without making its text; nothing for
// other columns.
std::optional<CellValue> ResRecordNumber(const uint8_t* record, int column);

// The record "插值保存" writes for a row: every channel from its cell (its number when above 0,
// else -1.0), MD and TVD the numbers of their cells, the state of the status text (previousState,
// the state of the row before, for a text that names none), the time text's date-time (a text
// that is no date-time gives 0.0, one with a field out of range -1.0, both marked invalid), zeros
// elsewhere.
ResDepthRecord ResRecordFromRow(const ResTableRow& row, uint8_t previousState);
// The same from the numbers of columns 1 to 57 (an empty cell is 0) and the status and time texts.
using ResRowNumbers = std::array<float, kResColLastChannel>;
ResDepthRecord ResRecordFromCells(const ResRowNumbers& numbers, std::string_view stateText, std::string_view timeText,
                                  uint8_t previousState);

// ---- Plot vector ("绘图")

// One record per row with an MD text, in table order: MD, TVD and the shown channels' numbers
// (hidden and empty cells 0); state and date-time zero. The table is read through
// isEmpty(row, column) and numberOf(row, column) (the cell's number by the lax reading).
template <typename IsEmpty, typename NumberOf>
std::vector<ResDepthRecord> ResPlotRecordsOf(std::size_t rows, const ResChannelFlags& shown, IsEmpty&& isEmpty,
                                             NumberOf&& numberOf)
{
    std::vector<ResDepthRecord> out;
    out.reserve(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        if (isEmpty(row, kResColMd))
            continue;
        ResDepthRecord& record = out.emplace_back();
        record.depth = numberOf(row, kResColMd);
        record.tvd = numberOf(row, kResColTvd);
        for (std::size_t i = 0; i < kResChannelCount; ++i)
            if (shown[i])
                record.channels[i] = numberOf(row, kResColFirstChannel + static_cast<int>(i));
    }
    return out;
}


// ---- Correction ("数据修正")

// The factor applies to the menu cell's column for columns 1 to 57 (depths and channels).
bool ResCorrectionScales(int menuColumn);

// ---- Gap filling ("补数")

// One channel cell as the gap filling reads it.
struct ResCell {
    bool filled = false;  // the cell has text
    float value = 0.0f;   // its number
};

// The new texts of the empty cells of one channel column: each gap between two filled cells
// (anchors) gets the straight line through them at the row's depth (the right anchor's value when
// both lie at one depth), leading cells the first value, trailing cells the last, all in float and
// as "%0.1f"; an anchor of exactly -1 counts as missing. depths: every row's MD number.
std::vector<std::pair<std::size_t, std::string>> FillResGapsInColumn(std::span<const float> depths,
                                                                     std::span<const ResCell> cells);

// "补数" over the whole table: every shown channel column filled as above; MD, TVD, state, time
// and hidden channels untouched.
void FillResGaps(std::vector<ResTableRow>& rows, const ResChannelFlags& shown);

}  // namespace curves
