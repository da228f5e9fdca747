/*
 * Converts between table rows as texts, workbook rows and fixed-size binary log records. Exports
 * fill blank number cells with "0" and imports blank them again, so an empty reading survives the
 * round trip, though a cell that really read "0" comes back empty too. The TVD export keeps state:
 * one TvdExportRows object must see the table's rows in order, since each decision rests on the
 * last row it wrote. Log records go from cell texts through TimeDepthRecordOf to bytes, and from
 * bytes back to sheet rows.
 */
#include "curves/exports/gamma_workbook.h"

#include "curves/tables/cell_number.h"
#include "curves/tables/gamma_table_logic.h"
#include "platform/byte_io.h"
#include "platform/text.h"
#include "shared/utilities.h"

#include <cmath>

namespace curves {

namespace {

// Columns 0 to 7 of "井深伽马数据" hold numbers.
constexpr int kLastNumberColumn = kColRight;

std::string ExportText(std::span<const std::string> row, int column)
{
    const std::string& text = row[static_cast<std::size_t>(column)];
    return column <= kLastNumberColumn && text.empty() ? std::string("0") : text;
}

}  // namespace

const std::vector<std::string>& GammaSheetColumns()
{
    static const std::vector<std::string> columns = {
        "序号 Number",   "测深 Number",   "垂深 Number",   "伽马 Number", "上伽马 Number",
        "下伽马 Number", "左伽马 Number", "右伽马 Number", "状态 Text",   "时间 Text",
    };
    return columns;
}

const std::vector<std::string>& TimeDepthSheetColumns()
{
    static const std::vector<std::string> columns = {"序号 Number", "井深 Number", "时间 Text"};
    return columns;
}

std::vector<std::string> SheetExportRow(std::vector<std::string> texts, std::size_t numberColumns)
{
    for (std::size_t column = 0; column < texts.size() && column < numberColumns; ++column)
        if (texts[column].empty())
            texts[column].push_back('0');
    return texts;
}

std::vector<std::string> GammaExportRow(std::vector<std::string> row)
{
    // Pads a short row with empty texts, which become "0" in the number columns, and drops any
    // surplus fields.
    row.resize(kGammaColumnCount);
    return SheetExportRow(std::move(row), kLastNumberColumn + 1);
}

// Scales to tenths, rounds and scales back: 1234.25 gives 12342.5, then 12343, then 1234.3.
double RoundTvd(float tvd)
{
    // + 0.0 turns a rounded -0 into 0, which shows "0.0".
    return std::round(static_cast<double>(tvd) * 10.0) / 10.0 + 0.0;
}

std::optional<std::vector<std::string>> TvdExportRows::Next(std::span<const std::string> row)
{
    const double tvd = RoundTvd(CellNumber(row[kColTvd]));
    // Both sides come from RoundTvd, so equal tenths compare exactly. TVDs 100.04, 100.06, 100.04
    // round to 100.0, 100.1, 100.0 and give three rows. m_first lets an opening TVD of 0 through,
    // which would otherwise match the initial m_previous.
    if (!m_first && tvd == m_previous)
        return std::nullopt;
    m_first = false;
    m_previous = tvd;
    std::vector<std::string> out;
    out.reserve(kGammaColumnCount);
    out.push_back(RowNumberText(m_number++));
    for (int column = kColMd; column < kGammaColumnCount; ++column)
        out.push_back(column == kColTvd ? platform::FormatC("%0.1f", tvd) : ExportText(row, column));
    return out;
}

std::vector<std::string> SheetImportRow(std::vector<std::string> fields, int32_t row, int columns,
                                        int lastNumberColumn)
{
    // The fields become the row in place: no text is copied.
    fields.resize(static_cast<std::size_t>(columns));
    fields[0] = RowNumberText(row);
    for (int column = 1; column <= lastNumberColumn && column < columns; ++column) {
        std::string& text = fields[static_cast<std::size_t>(column)];
        // Only these exact spellings are blanked; "0.00" stays.
        if (text == "0" || text == "0.0")
            text.clear();
    }
    return fields;
}

GammaRowTexts GammaImportRow(std::vector<std::string> fields, int32_t row)
{
    return SheetImportRow(std::move(fields), row, kGammaColumnCount, kLastNumberColumn);
}

void TimeDepthRecord::Write(uint8_t* out16) const
{
    platform::StoreF32(out16, md);
    // The depth takes bytes 0 to 3 and the date starts at byte 4; Read must use the same offsets.
    platform::WriteDateTime(time, out16 + 4);
}

TimeDepthRecord TimeDepthRecord::Read(const uint8_t* in16)
{
    return {platform::LoadF32(in16), platform::ReadDateTime(in16 + 4)};
}

platform::OleDateTime TimeDepthDate(std::string_view timeText)
{
    const ParsedDateTime parsed = ParseDateTime(platform::Utf8ToUtf16(timeText));
    // Tested before the status, so that unparsed text stores 0.0 and a parsed but invalid date
    // stores -1.0.
    if (!parsed.parsed)
        return {0.0, platform::OleDateTime::Invalid};
    if (parsed.value.status != platform::OleDateTime::Valid)
        return {-1.0, platform::OleDateTime::Invalid};
    return parsed.value;
}

TimeDepthRecord TimeDepthRecordOf(std::string_view mdText, std::string_view timeText)
{
    return {CellNumber(mdText), TimeDepthDate(timeText)};
}

std::vector<uint8_t> TimeDepthLogBytes(std::span<const TimeDepthRecord> records)
{
    std::vector<uint8_t> bytes(records.size() * TimeDepthRecord::kSize);
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].Write(bytes.data() + i * TimeDepthRecord::kSize);
    return bytes;
}

std::vector<TimeDepthRecord> ReadTimeDepthLog(std::span<const uint8_t> bytes)
{
    std::vector<TimeDepthRecord> records;
    records.reserve(bytes.size() / TimeDepthRecord::kSize);
    // A trailing partial record is left unread: 40 bytes give two records, as a third would need
    // 48.
    for (std::size_t at = 0; at + TimeDepthRecord::kSize <= bytes.size(); at += TimeDepthRecord::kSize)
        records.push_back(TimeDepthRecord::Read(bytes.data() + at));
    return records;
}

std::vector<std::string> TimeDepthSheetRow(int32_t number, const TimeDepthRecord& record)
{
    return {RowNumberText(number), platform::FormatC("%.2f", static_cast<double>(record.md)),
            platform::FormatDateTime(record.time, "%Y-%m-%d %H:%M:%S")};
}

}  // namespace curves
