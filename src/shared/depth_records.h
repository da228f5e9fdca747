#pragma once
// Records of the hole-depth log (Save/depth.log) and the depth-time log (Save/depth2.log).
// DepthLogRecord's date sits at offset 4, unaligned: bytes only, never a struct cast.

#include "platform/ole_datetime.h"

#include <cstddef>
#include <cstdint>

struct DepthLogRecord {
    float holeDepth = 0.0f;  // m
    platform::OleDateTime time;

    static constexpr std::size_t kSize = 16;

    static DepthLogRecord Read(const uint8_t* in);
    void Write(uint8_t* out) const;

    bool operator==(const DepthLogRecord&) const = default;
};

static_assert(DepthLogRecord::kSize == 4 + platform::OleDateTime::kSize);

struct DepthTimeRecord {
    platform::OleDateTime time;
    float holeDepth = 0.0f;  // m
    float bitDepth = 0.0f;   // m

    static constexpr std::size_t kSize = 20;

    static DepthTimeRecord Read(const uint8_t* in);
    void Write(uint8_t* out) const;

    bool operator==(const DepthTimeRecord&) const = default;
};

static_assert(DepthTimeRecord::kSize == platform::OleDateTime::kSize + 4 + 4);
