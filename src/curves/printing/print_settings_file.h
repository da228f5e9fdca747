#pragma once
// "Save/PrintSet.ini": the gamma print settings as 64 code-page-936 lines, and the rules that
// the print settings dialog applies when it opens and saves them.
//
// Lines: 1 range "%0.0f", 2 X axis "%X", 3 scale "%0.0f", 4 Y axis "%X"; 5-26 Company, Well,
// Field, Location, Rig, Country, the four coordinates, To rotary table, Ground level, Geologist,
// MWD/LWD, Depth logged, Scale text, Hole.T, G.R, M.W, P.V, Lost.W, Spud date; 27-44 the hole
// record and 45-62 the casing record, row by row (size, from, to); 63 probe number; 64 interval.

#include "curves/gbk_line_file.h"
#include "curves/frame/program_variables.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace curves {

inline constexpr char kPrintSettingsPath[] = "Save/PrintSet.ini";
inline constexpr std::size_t kPrintSettingsLines = 64;
inline constexpr std::size_t kPrintTextCount = 60;

// The sixty texts in file order (lines 5 to 64).
std::array<std::string*, kPrintTextCount> PrintTextsInFileOrder(GammaPrintSettingsRecord& settings);
std::array<const std::string*, kPrintTextCount> PrintTextsInFileOrder(const GammaPrintSettingsRecord& settings);

// The 64 lines of the settings (UTF-8).
std::vector<std::string> PrintSettingsLines(const GammaPrintSettingsRecord& settings);

// Lines as read into the settings: lines 1-4 when not empty (the axes keep the integer part),
// the texts of lines 5-63 as read (missing ones empty), the interval from line 64 or "0.1000".
void ApplyPrintSettingsLines(const std::vector<std::string>& lines, GammaPrintSettingsRecord& settings);

// Reads the file into the settings; false (settings untouched) when it cannot be opened.
bool ReadPrintSettings(const std::filesystem::path& path, GammaPrintSettingsRecord& settings);
// Rewrites the file atomically; a text without a GBK form writes nothing.
LineWriteResult WritePrintSettings(const std::filesystem::path& path, const GammaPrintSettingsRecord& settings,
                                   std::string* error = nullptr);

// "<first>m To <last>m" from the first and last MD texts of the gamma table.
std::string DepthLoggedText(const std::string& firstMd, const std::string& lastMd);

// Range 100, 150, 300, 500, 800 or 1000 (else 300); scale 100, 200 or 500 (else 500).
void ValidateRangeAndScale(GammaPrintSettingsRecord& settings);

// The combo boxes' items: "100" ... "1000" and "1:100", "1:200", "1:500".
const std::array<float, 6>& PrintRanges();
const std::array<float, 3>& PrintScales();
// The item of a value, -1 when none has it.
int PrintRangeIndex(float range);
int PrintScaleIndex(float scale);

// "1 : 100", "1 : 200" or "1 : 500".
std::string ScaleText(float scale);

}  // namespace curves
