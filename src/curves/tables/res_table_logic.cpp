/*
 * Converts between 252-byte resistivity records and the texts of table rows, and fills gaps in the
 * channel columns. Going out, a record becomes a whole row or, column by column, a text or a
 * number read straight from its bytes; these paths must agree on decimals and on which cells are
 * empty. Coming back, cell texts become numbers and ResRecordFromCells builds the record, taking
 * an unknown state from the row before. Gap filling parses the texts of a shown channel column,
 * works out the empty cells and writes texts again.
 */
#include "curves/tables/res_table_logic.h"

#include "curves/tables/fixed_text_number.h"

#include "curves/tables/cell_number.h"
#include "curves/interpolation/gamma_interpolation.h"
#include "platform/byte_io.h"
#include "platform/ole_datetime.h"
#include "shared/drill_state.h"

#include <cstdint>

namespace curves {

// The order is tied to the record: heading 3 + i names channel i, so "GR" in column 53 is channel
// 50. Moving a name without moving the channel would put the wrong heading over the data.
const std::array<std::string_view, kResTableColumns> kResTableHeadings = {
    "序号",  "测深",  "垂深",                                                  // 0-2
    "RS",    "RSU",   "RSD",   "RSL",   "RSR",                                 // 3-7
    "RM",    "RMU",   "RMD",   "RML",   "RMR",                                 // 8-12
    "RD",    "RDU",   "RDD",   "RDL",   "RDR",                                 // 13-17
    "RGA",   "RGU",   "RGD",   "RGL",   "RGR",                                 // 18-22
    "R1",    "R2",    "R3",    "R4",    "R5",    "R6",    "R7",                // 23-29
    "AR1",   "AR2",   "AR3",   "AR4",   "AR5",   "AR6",   "AR7",               // 30-36
    "RIMG1", "RIMG2", "RIMG3", "RIMG4", "RIMG5", "RIMG6", "RIMG7", "RIMG8",    // 37-44
    "G1",    "G2",    "G3",    "G4",    "G5",    "G6",    "G7",    "G8",       // 45-52
    "GR",    "GRU",   "GRD",   "GRL",   "GRR",                                 // 53-57
    "状态",  "时间",                                                           // 58-59
};

namespace {

// Shared by ResRowFromRecord and ResRecordText, so both give the same time text.
constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";

// The channels are 4-byte floats from the record's first byte on, so channel 54, the last, starts
// at byte 216.
float ChannelAt(const uint8_t* record, std::size_t channel)
{
    return platform::LoadF32(record + 4 * channel);
}

}  // namespace

bool ResRecordListed(const ResDepthRecord& record)
{
    for (float value : record.channels)
        if (value > 0.0f)
            return true;
    return false;
}

// Must decide as the overload above does. It reads the floats in place and stops at the first one
// above 0, so filtering a log needs no decoding of whole records.
bool ResRecordListed(const uint8_t* record)
{
    for (std::size_t i = 0; i < kResChannelCount; ++i)
        if (ChannelAt(record, i) > 0.0f)
            return true;
    return false;
}

ResTableRow ResRowFromRecord(const ResDepthRecord& record, std::size_t index)
{
    ResTableRow row;
    row[kResColNumber] = std::to_string(index);
    row[kResColMd] = FixedText(static_cast<double>(record.depth), 2);
    // The test is on the raw value, not on the rounded text: a channel of 0.04 gives the filled
    // cell "0.0", while 0 or -1 leaves the cell empty.
    for (std::size_t i = 0; i < kResChannelCount; ++i)
        if (record.channels[i] > 0.0f)
            row[kResColFirstChannel + i] = FixedText(static_cast<double>(record.channels[i]), 1);
    row[kResColState] = std::string(DrillStateText(record.drillState, ""));
    row[kResColTime] = platform::FormatDateTime(record.time, kTimeFormat);
    return row;
}

// Has to match ResRowFromRecord column by column. The row number and the TVD fall through to the
// empty text at the end, as the record's bytes alone give neither.
std::string ResRecordText(const uint8_t* record, int column)
{
    if (column == kResColMd)
        return FixedText(static_cast<double>(platform::LoadF32(record + ResDepthRecord::kDepthOffset)), 2);
    if (column >= kResColFirstChannel && column <= kResColLastChannel) {
        const float value = ChannelAt(record, static_cast<std::size_t>(column - kResColFirstChannel));
        return value > 0.0f ? FixedText(static_cast<double>(value), 1) : std::string();
    }
    if (column == kResColState || column == kResColTime) {
        // Only the state and time columns pay for decoding the whole record; the float columns are
        // read at their offsets.
        const ResDepthRecord full = ResDepthRecord::Read(record);
        if (column == kResColState)
            return std::string(DrillStateText(full.drillState, ""));
        return platform::FormatDateTime(full.time, kTimeFormat);
    }
    return {};
}

std::optional<CellValue> ResRecordNumber(const uint8_t* record, int column)
{
    // The number of the cell's text ("%0.2f" of the MD, "%0.1f" of a channel above 0; the TVD is
    // empty), read without making the text.
    if (column == kResColMd)
        return CellValue{false, FixedTextNumber(platform::LoadF32(record + ResDepthRecord::kDepthOffset), 2)};
    if (column == kResColTvd)
        return CellValue{};
    if (column >= kResColFirstChannel && column <= kResColLastChannel) {
        const float value = ChannelAt(record, static_cast<std::size_t>(column - kResColFirstChannel));
        // Written as a negation so that a NaN, which compares false with everything, also counts
        // as empty.
        if (!(value > 0.0f))
            return CellValue{};
        // Rounded like the text: a channel of 12.34 shows as "12.3" and has to read as 12.3, not
        // 12.34.
        return CellValue{false, FixedTextNumber(value, 1)};
    }
    return std::nullopt;
}

ResDepthRecord ResRecordFromCells(const ResRowNumbers& numbers, std::string_view stateText, std::string_view timeText,
                                  uint8_t previousState)
{
    ResDepthRecord record;
    for (std::size_t i = 0; i < kResChannelCount; ++i) {
        // The numbers start at the MD column, so a column's index is one less than its number:
        // channel 0, in column 3, is numbers[2], and channel 54 is numbers[56], the last.
        const float value = numbers[kResColFirstChannel - kResColMd + i];
        // Empty cells arrive as 0 and become -1 here, as do negative numbers and NaN. A row
        // without any channel above 0 therefore saves as a record that ResRecordListed turns down.
        record.channels[i] = value > 0.0f ? value : -1.0f;
    }
    record.depth = numbers[0];
    record.tvd = numbers[kResColTvd - kResColMd];
    record.drillState = static_cast<DrillState>(FindDrillState(stateText).value_or(previousState));
    record.time = CellDateTime(timeText);
    return record;
}

ResDepthRecord ResRecordFromRow(const ResTableRow& row, uint8_t previousState)
{
    ResRowNumbers numbers;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = CellNumber(row[kResColMd + i]);
    return ResRecordFromCells(numbers, row[kResColState], row[kResColTime], previousState);
}

bool ResCorrectionScales(int menuColumn)
{
    return menuColumn >= kResColMd && menuColumn <= kResColLastChannel;
}

// Each pass of the outer loop handles one gap, and its right anchor is where the next pass starts
// and finds its left one. Gaps follow row order, not depth order: an empty row whose depth lies
// outside its anchors' depths gets a value extended along their line. Only the filled cells given
// are used as anchors, never a value worked out here.
std::vector<std::pair<std::size_t, std::string>> FillResGapsInColumn(std::span<const float> depths,
                                                                     std::span<const ResCell> cells)
{
    std::vector<std::pair<std::size_t, std::string>> out;
    const std::size_t rows = std::min(depths.size(), cells.size());
    std::size_t i = 0;
    while (i < rows) {
        // The left anchor is the last filled cell before the first empty one, the right anchor
        // the first filled cell after it. Plain indexes with a mark for "none" (an optional here
        // makes the release build warn of a maybe-uninitialised value it never reads).
        constexpr std::size_t kNone = SIZE_MAX;
        std::size_t left = kNone, right = kNone;
        std::size_t gap = 0;
        std::size_t j = i;
        for (; j < rows; ++j) {
            if (!cells[j].filled) {
                ++gap;
                continue;
            }
            if (gap == 0) {
                left = j;
            } else {
                right = j;
                break;
            }
        }
        // An anchor of exactly -1 stands for no anchor.
        if (left != kNone && cells[left].value == -1.0f)
            left = kNone;
        // With one anchor dropped the gap takes the other's value throughout; with both dropped it
        // stays empty.
        if (right != kNone && cells[right].value == -1.0f)
            right = kNone;
        if (gap > 0 && (left != kNone || right != kNone)) {
            // j is the right anchor's row, or the row count when the column ends in a gap, so the
            // empty cells are the `gap` rows just before it.
            for (std::size_t k = j - gap; k < j; ++k) {
                float value;
                if (left != kNone && right != kNone) {
                    const float xL = depths[left], xR = depths[right];
                    const float yL = cells[left].value, yR = cells[right].value;
                    // Depths 10 and 12 with values 20 and 30 give a slope of 5 and an intercept of
                    // (240 - 300) / 2 = -30, so depth 11 gets 55 - 30 = 25. Equal depths are
                    // caught first because they would divide by zero.
                    value = xL == xR ? yR : (yR - yL) / (xR - xL) * depths[k] + (yL * xR - yR * xL) / (xR - xL);
                } else {
                    value = left != kNone ? cells[left].value : cells[right].value;
                }
                out.emplace_back(k, FixedText(static_cast<double>(value), 1));
            }
        }
        // Ends the scan when it ran off the column or the right anchor is the last row, since no
        // gap can follow.
        if (j + 1 >= rows)
            break;
        i = j;
    }
    return out;
}

void FillResGaps(std::vector<ResTableRow>& rows, const ResChannelFlags& shown)
{
    std::vector<float> depths(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        depths[r] = CellNumber(rows[r][kResColMd]);
    // One buffer serves all columns: every element is overwritten before a column is filled. The
    // depths are read once, as filling never touches the MD column.
    std::vector<ResCell> cells(rows.size());
    for (std::size_t c = 0; c < kResChannelCount; ++c) {
        if (!shown[c])
            continue;
        const std::size_t column = kResColFirstChannel + c;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::string& text = rows[r][column];
            cells[r] = {!text.empty(), text.empty() ? 0.0f : CellNumber(text)};
        }
        for (auto& [row, text] : FillResGapsInColumn(depths, cells))
            rows[row][column] = std::move(text);
    }
}

}  // namespace curves
