#pragma once
// One resistivity measurement (55 channels) with its depth, drilling state and time: 252 bytes
// in the logs, in WM_COPYDATA to Wits and in the curve editor. Spare and reserved bytes are
// kept as read, so reading and writing a record gives the same bytes.

#include "platform/ole_datetime.h"
#include "shared/drill_state.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct ResDepthRecord {
    static constexpr std::size_t kChannelCount = 55;

    std::array<float, kChannelCount> channels{};  // channel i at offset 4 * i
    float depth = 0.0f;                             // measured depth of the sensor, m
    std::array<uint8_t, 4> spare224{};              // the decoded-value list writes -1.0 here
    float tvd = 0.0f;                               // 0 when not computed
    std::array<uint8_t, 4> spare232{};              // the decoded-value list writes 0 here
    DrillState drillState = DrillStateNone;
    std::array<uint8_t, 3> reserved{};
    platform::OleDateTime time;

    static constexpr std::size_t kSize = 252;
    static constexpr std::size_t kDepthOffset = 220;
    // The most records a resistivity log is loaded with by either program: more than a
    // full-height workbook's table that an interpolation wrote, with the main program's appends
    // after it. A longer log is refused unread.
    static constexpr std::size_t kMaxLogRecords = 2'000'000;

    static ResDepthRecord Read(const uint8_t* in);
    void Write(uint8_t* out) const;

    bool operator==(const ResDepthRecord&) const = default;
};

static_assert(ResDepthRecord::kSize ==
              ResDepthRecord::kChannelCount * 4 + 4 * 4 + 1 + 3 + platform::OleDateTime::kSize);

// Channel labels, the column headings of the resistivity list, by channel index.
inline constexpr std::array<std::string_view, ResDepthRecord::kChannelCount> kResChannelLabels = {
    "RS",    "RSU",   "RSD",   "RSL",   "RSR",                                      // 0-4
    "RM",    "RMU",   "RMD",   "RML",   "RMR",                                      // 5-9
    "RD",    "RDU",   "RDD",   "RDL",   "RDR",                                      // 10-14
    "RGA",   "RGU",   "RGD",   "RGL",   "RGR",                                      // 15-19
    "R1",    "R2",    "R3",    "R4",    "R5",    "R6",    "R7",                     // 20-26
    "AR1",   "AR2",   "AR3",   "AR4",   "AR5",   "AR6",   "AR7",                    // 27-33
    "RIMG1", "RIMG2", "RIMG3", "RIMG4", "RIMG5", "RIMG6", "RIMG7", "RIMG8",         // 34-41
    "G1",    "G2",    "G3",    "G4",    "G5",    "G6",    "G7",    "G8",            // 42-49
    "GR",    "GU",    "GD",    "GL",    "GRR",                                      // 50-54
};

// First channel of each group.
namespace res_channel {
inline constexpr std::size_t kShallow = 0;
inline constexpr std::size_t kMedium = 5;
inline constexpr std::size_t kDeep = 10;
inline constexpr std::size_t kResGamma = 15;
inline constexpr std::size_t kNormal = 20;     // R1-R7
inline constexpr std::size_t kBoundary = 27;   // AR1-AR7
inline constexpr std::size_t kResImage = 34;   // RIMG1-RIMG8
inline constexpr std::size_t kGammaImage = 42; // G1-G8
inline constexpr std::size_t kAziGamma = 50;   // GR, GU, GD, GL, GRR
}  // namespace res_channel
