#pragma once
// The texts of the decode record dialog: its own name table, the value and precision texts by
// parameter code, the workbook row of the Excel export and the line of the text export. All are
// pure functions of one 44-byte record (and the LWD conversion), so every rule is tested without
// a window.
//
// The dialog's rules are not the decoded-value list's: its names differ for several codes, and
// its raw byte is symbol 2k shifted left by 4 OR symbol 2k+1 (the list adds them), which only
// differs when a symbol is 16 or more.

#include "core/telemetry/pulse_code.h"
#include "displays/decoded_value_conversion.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace displays::code_log {

inline constexpr std::size_t kColumnCount = 6;
inline constexpr int kIndexColumn = 0;
inline constexpr int kNameColumn = 1;
inline constexpr int kValueColumn = 2;
inline constexpr int kPrecisionColumn = 3;
inline constexpr int kTimeColumn = 4;
inline constexpr int kTypeColumn = 5;

// Headings and pixel widths of the six columns.
inline constexpr std::array<const char*, kColumnCount> kHeadings = {"序号", "参数", "解码值", "精度", "时间", "类型"};
inline constexpr std::array<int, kColumnCount> kColumnWidths = {50, 120, 80, 60, 130, 130};

inline constexpr char kSheetName[] = "解码记录";
inline constexpr char kSurveyText[] = "测斜数据";
inline constexpr char kTimeFormat[] = "%Y-%m-%d %H:%M:%S";

// The dialog's name of a parameter code; "" for codes it does not name.
const char* GetParamName(uint8_t code);

// Raw byte of channel k (0 for single-channel codes): raw[2k] << 4 | raw[2k+1].
int RawByte(const _uPulseCode& record, std::size_t k = 0);

// Column texts of one record (UTF-8). The value and precision texts of the LWD codes come from
// the raw symbols through `convert` (an empty converter gives -1.00, as a missing library does).
std::string IndexText(std::size_t row);  // "%4d"
std::string ValueText(const _uPulseCode& record, const LwdConverter& convert);
std::string PrecisionText(const _uPulseCode& record);
std::string TimeText(const _uPulseCode& record);
std::string TypeText(const _uPulseCode& record);

using RowTexts = std::array<std::string, kColumnCount>;
RowTexts BuildRowTexts(std::size_t row, const _uPulseCode& record, const LwdConverter& convert);

// "序号 Text" ... "类型 Text": the sheet's columns, all text.
std::vector<std::string> ExcelColumns();
// The workbook row of a list row as shown: "0" for an empty text in columns 0 to 3, "n/a" for an
// empty type; the time is taken as it is.
std::vector<std::string> ExcelRow(const RowTexts& shown);

// One line of the text export in GBK: the name padded with blanks to 16 bytes, "%-10.3f" of the
// value, "±%-10.4f" of half the resolution, the time, "    测斜数据" for a survey value, CR LF.
std::string TextExportLine(const _uPulseCode& record);
// Every whole record of the file's bytes, in order (a torn tail is ignored).
std::string TextExport(const uint8_t* bytes, std::size_t size);

// The number an edited value or precision cell stores: the whole text read as one decimal number
// (blanks around it allowed). Empty when the text is anything else ("1,5", "abc", "nan"), or the
// number does not fit a finite float or would become 0 in one, so the cell, which keeps the
// typed text, always shows what the file holds.
std::optional<float> EditedNumber(std::string_view text);

}  // namespace displays::code_log
