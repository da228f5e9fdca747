/*
 * Translates the curve options to and from their text file and holds the channel names and colours
 * that the stored indexes refer to. Reader and writer share one layout, four lines per slot, and
 * must be changed together. Reading is lenient: damaged or absent numbers become values that
 * IsDrawable rejects, so a poor file costs single curves and not the whole set.
 */
#include "curves/tracks/curve_options.h"

#include "curves/gbk_line_file.h"
#include "platform/file_io.h"
#include "platform/text.h"

#include <cmath>
#include <limits>
#include <vector>

namespace curves {

// The order is part of the file format, since a slot stores the position: 5 means "RM". Reordering
// would silently change saved selections.
const std::array<std::string_view, kCurveChannelCount>& CurveChannelNames()
{
    static constexpr std::array<std::string_view, kCurveChannelCount> kNames = {
        "RS", "RSU", "RSD", "RSL", "RSR", "RM",  "RMU", "RMD", "RML", "RMR",
        "RD", "RDU", "RDD", "RDL", "RDR", "RGA", "RGU", "RGD", "RGL", "RGR"};
    return kNames;
}

bool CurveOptions::IsDrawable(int slot) const
{
    // Checked first, because slot indexes the arrays below.
    if (slot < 0 || slot >= kCurveSlotCount)
        return false;
    const auto s = static_cast<std::size_t>(slot);
    return enabled[s] != 0 && curveIndex[s] >= 0 && curveIndex[s] < kCurveChannelCount && colourIndex[s] >= 0 &&
           colourIndex[s] < kColourCount;
}

int32_t CurveOptionNumber(std::string_view line, int32_t outOfRange)
{
    // Cut to an integer before the comparison: "3.9" gives 3, and "3000000000" exceeds 2147483647
    // and gives outOfRange.
    const double value = std::trunc(platform::ParseDoubleLax(line));
    if (value < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        value > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return outOfRange;
    return static_cast<int32_t>(value);
}

std::optional<CurveOptions> ReadCurveOptions(const std::filesystem::path& path, std::string* error)
{
    if (!platform::FileExists(path))
        return std::nullopt;
    // A label longer than a line of the dialog's edit is of no use; 1 KiB keeps any real one.
    const auto lines = ReadGbkLines(path, {kCurveOptionLineCount, 1024}, error);
    if (!lines)
        return std::nullopt;
    // Lines past the end of a short file read as empty text, so the loop needs no length check of
    // its own.
    const auto line = [&lines](std::size_t i) -> std::string_view {
        return i < lines->size() ? std::string_view((*lines)[i]) : std::string_view();
    };
    CurveOptions options;
    for (std::size_t s = 0; s < kCurveSlotCount; ++s) {
        options.enabled[s] = CurveOptionNumber(line(4 * s), 0);
        options.label[s] = std::string(line(4 * s + 1));
        options.curveIndex[s] = CurveOptionNumber(line(4 * s + 2), -1);
        options.colourIndex[s] = CurveOptionNumber(line(4 * s + 3), -1);
    }
    return options;
}

CurveOptionWrite WriteCurveOptions(const std::filesystem::path& path, const CurveOptions& options, std::string* error)
{
    std::vector<std::string> lines;
    lines.reserve(kCurveOptionLineCount);
    for (std::size_t s = 0; s < kCurveSlotCount; ++s) {
        lines.push_back(std::to_string(options.enabled[s]));
        lines.push_back(options.label[s]);
        lines.push_back(std::to_string(options.curveIndex[s]));
        lines.push_back(std::to_string(options.colourIndex[s]));
    }
    // Keeps a label that cannot be encoded apart from a failed write, because the dialog words the
    // two differently.
    switch (WriteGbkLines(path, lines, error)) {
    case LineWriteResult::Written:
        return CurveOptionWrite::Written;
    case LineWriteResult::NotEncodable:
        return CurveOptionWrite::LabelNotEncodable;
    case LineWriteResult::WriteFailed:
        break;
    }
    return CurveOptionWrite::WriteFailed;
}

// The position is the stored colour index, 3 for Red, and also the item order of the colour list.
const std::array<CurveColour, kColourCount>& ColourTable()
{
    static constexpr std::array<CurveColour, kColourCount> kColours = {{
        {"Black", 0, 0, 0},
        {"White", 255, 255, 255},
        {"Grey", 127, 127, 127},
        {"Red", 252, 13, 27},
        {"Orange", 255, 127, 0},
        {"Yellow", 255, 180, 0},
        {"Green", 15, 127, 18},
        {"Cyan", 0, 255, 255},
        {"Blue", 13, 27, 234},
        {"Fuchsia", 255, 0, 255},
    }};
    return kColours;
}

}  // namespace curves
