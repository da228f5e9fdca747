#pragma once
// Which resistivity channel columns are shown: 34 int32 flags (1 checked), kept in
// "Save/ResDataSel.ini" as exactly those flags, little-endian, in flag order (136 bytes).
//
// Flags: 0 ALL, 1-5 S SU SD SL SR | 6 ALL, 7-11 M MU MD ML MR | 12 ALL, 13-17 D DU DD DL DR |
// 18 ALL, 19-23 RGA RGU RGD RGL RGR | 24 R | 25 AR | 26 RIMG | 27 GIMG |
// 28 ALL, 29-33 GR GRU GRD GRL GRR. The "ALL" flags only remember their box.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

struct ResDisplaySelection {
    static constexpr std::size_t kFlagCount = 34;
    static constexpr std::size_t kFileSize = kFlagCount * 4;

    std::array<int32_t, kFlagCount> flags{};  // 0 until the first load

    // Flags 1, 7, 13 and 19 ("S", "M", "D", "RGA"), all others 0: the main program's default.
    void SetDefault();
    // Flags 13-17 (the five deep-resistivity channels), all others 0: the curve editor's default.
    void SetCurveEditorDefault();

    // Reads the flags the file holds (a short file fills the flags it holds, the rest keep
    // their values). False with an error when it cannot be read (flags unchanged).
    bool Read(const std::filesystem::path& path, std::string* error = nullptr);

    // The file exists: the flags it holds are read (a short file fills the flags it holds, the
    // rest keep their values). It is missing: the default selection is set and the file
    // created. False with an error when the file cannot be read (flags unchanged) or cannot be
    // created (the defaults stay set; a missing folder is not created).
    bool LoadOrCreate(const std::filesystem::path& path, std::string* error = nullptr);

    // Writes the 34 flags over the file by atomic rewrite, only when the file exists: a
    // missing file gives false and nothing is written.
    bool Save(const std::filesystem::path& path, std::string* error = nullptr) const;
    // The same rewrite, creating the file when it is missing (not its folder).
    bool Write(const std::filesystem::path& path, std::string* error = nullptr) const;

    bool operator==(const ResDisplaySelection&) const = default;
};

static_assert(ResDisplaySelection::kFileSize == 136);

// The resistivity channels of a record in record order ("RS" .. "GRR"): each is shown when one
// flag is on, its own for the grouped channels, one per group for the normal, boundary and image
// channels.
inline constexpr std::size_t kResSelectableChannels = 55;
// The flag that governs a channel (0 .. kResSelectableChannels-1).
std::size_t ResChannelFlag(std::size_t channel);
// Whether the selection shows that channel.
bool ResChannelShown(const ResDisplaySelection& selection, std::size_t channel);

// The selection dialog's caption, also that of its owners' messages about the selection.
inline constexpr char kResSelectionCaption[] = "电阻率数据显示选择";

// A warning about the selection's file, captioned as the dialog; while one is open, further
// ones are counted, not stacked.
void ReportResSelectionProblem(const std::string& text);

// Where a selection is kept and by which rules: each program that shows the selection dialog
// gives it its own.
struct ResSelectionStore {
    // Fills the flags from where they are kept; what cannot be read leaves them as they are.
    std::function<void(ResDisplaySelection& selection)> load;
    // Keeps the chosen flags; false when they were not kept (the store has told the user why).
    std::function<bool(const ResDisplaySelection& selection)> save;
};
