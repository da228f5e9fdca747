#pragma once
// The twelve resistivity curve slots the depth tracks and the title strip draw in the
// resistivity layout (graph 1-3 x curve 1-4), the fixed table of curve colours, and their file
// "Save/curveOption.ini": 48 code-page-936 lines, four per slot in slot order (enabled "%d",
// label, curve index "%d" with -1 for no channel, colour index "%d").

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace curves {

inline constexpr char kCurveOptionPath[] = "Save/curveOption.ini";

inline constexpr int kCurveSlotCount = 12;
inline constexpr int kCurveChannelCount = 20;  // "RS" .. "RGR", the first channels of a record
inline constexpr int kColourCount = 10;
inline constexpr int kCurveOptionLineCount = 4 * kCurveSlotCount;

// Slot of graph 1-3, curve 1-4.
constexpr int CurveSlot(int graph, int curve)
{
    return 4 * (graph - 1) + (curve - 1);
}

// The channel names a curve index chooses, in index order.
const std::array<std::string_view, kCurveChannelCount>& CurveChannelNames();

struct CurveOptions {
    std::array<int32_t, kCurveSlotCount> enabled{};
    std::array<std::string, kCurveSlotCount> label{};  // UTF-8
    std::array<int32_t, kCurveSlotCount> curveIndex{};
    std::array<int32_t, kCurveSlotCount> colourIndex{};

    // Enabled, and both indexes name an entry: anything else is not drawn.
    bool IsDrawable(int slot) const;

    bool operator==(const CurveOptions&) const = default;
};

// A number line of the file: the integer part of its leading decimal number (0 when there is
// none); a value beyond the int range gives outOfRange, never an undefined conversion.
int32_t CurveOptionNumber(std::string_view line, int32_t outOfRange);

// The options the file holds; lines missing at its end read as empty (0, an empty label). A
// number beyond the int range disables its slot. Nothing when the file does not exist or
// cannot be read (error filled for the latter).
std::optional<CurveOptions> ReadCurveOptions(const std::filesystem::path& path, std::string* error = nullptr);

enum class CurveOptionWrite { Written, LabelNotEncodable, WriteFailed };
// Replaces the file atomically; a label that has no GBK form refuses the whole write.
CurveOptionWrite WriteCurveOptions(const std::filesystem::path& path, const CurveOptions& options,
                                   std::string* error = nullptr);

// A curve colour: its name and its red, green and blue components.
struct CurveColour {
    std::string_view name;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// The ten curve colours in colour-index order, the same for the whole run.
const std::array<CurveColour, kColourCount>& ColourTable();

}  // namespace curves
