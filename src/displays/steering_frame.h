#pragma once
// The rotary-steerable tool's 8-byte status frame as the directional probe relays it (reply 24):
// a kind byte (A1 real-time steering data, A2 one of seven status groups, A3 MWD status) and seven
// data bytes, decoded into the texts of the dialog's edit boxes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace displays {

inline constexpr std::size_t kSteeringFrameSize = 8;

struct SteeringField {
    int editId = 0;
    std::string text;
    bool operator==(const SteeringField&) const = default;
};

// The edit boxes one frame sets, in edit order; none for an unknown kind or an A2 group above 6.
std::vector<SteeringField> DecodeSteeringFrame(std::span<const uint8_t, kSteeringFrameSize> frame);

// Every edit id a frame can set, in order.
const std::vector<int>& SteeringEditIds();

}  // namespace displays
