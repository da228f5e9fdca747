#pragma once
// One gamma measurement with its depth, drilling state and time: 48 bytes in the logs, in
// WM_COPYDATA to Wits and in the curve editor. Reserved and spare bytes are kept as read (the
// curve editor stores 1.0 in the spare), so reading and writing a record gives the same bytes.

#include "platform/ole_datetime.h"
#include "shared/drill_state.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct GammaDepthRecord {
    float gamma = -1.0f;       // average gamma "GR", API
    float upGamma = -1.0f;
    float downGamma = -1.0f;
    float leftGamma = -1.0f;
    float rightGamma = -1.0f;
    float depth = 0.0f;        // measured depth of the sensor, m
    float tvd = 0.0f;          // 0 when not computed
    DrillState drillState = DrillStateNone;
    std::array<uint8_t, 3> reserved{};
    platform::OleDateTime time;
    std::array<uint8_t, 4> spare{};

    static constexpr std::size_t kSize = 48;
    static constexpr std::size_t kDepthOffset = 20;
    // The most records a gamma log is loaded with, raw or interpolated, by either program (five
    // times what one interpolation writes); a longer log is refused unread.
    static constexpr std::size_t kMaxLogRecords = 5'000'000;

    static GammaDepthRecord Read(const uint8_t* in);
    void Write(uint8_t* out) const;

    bool operator==(const GammaDepthRecord&) const = default;
};

static_assert(GammaDepthRecord::kSize == 7 * 4 + 1 + 3 + platform::OleDateTime::kSize + 4);
