#pragma once
// Device frames of the rig's serial line: the five devices, their address bytes, the command
// builders and the verified reply that travels to the dispatcher.
//
// Command frames (we send), L = payload length, X = XOR of address .. last payload byte:
//   probe, box, display, depth unit   FF x6 | A0 A1 | code | L | payload | X      L + 11 bytes
//   gamma probe (G M)                 FF x5 | 47 4D | code | L | payload | X      L + 10 bytes
//   LWD requests to the probe         FF x5 | 01 46 | code | L | payload | X      L + 10 bytes
// Reply frames (we receive):
//   probe C6 01, display C6 40, depth unit C6 41, gamma 47 4E
//                                     FF x5 | A0 A1 | code | L | payload | X      L + 10 bytes
//   acquisition box                   FF x11 | E1 00 | code | L | payload | X     L + 16 bytes
// The check byte never covers the preamble.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Kind of a reply's sender, numbered as the dispatcher receives it.
enum class DeviceKind : uint8_t {
    Probe = 0,      // directional probe
    Box = 1,        // pressure acquisition box
    Display = 2,    // driller's display
    DepthUnit = 3,  // drawworks depth unit
    Gamma = 4,      // gamma probe
};
inline constexpr int kDeviceKindCount = 5;
const char* DeviceKindName(DeviceKind kind);

// Command address bytes.
inline constexpr std::array<uint8_t, 2> kProbeAddress{0x01, 0x46};
inline constexpr std::array<uint8_t, 2> kBoxAddress{0xE0, 0x00};
inline constexpr std::array<uint8_t, 2> kDisplayAddress{0x40, 0x46};
inline constexpr std::array<uint8_t, 2> kDepthUnitAddress{0x41, 0x46};
inline constexpr std::array<uint8_t, 2> kGammaAddress{0x47, 0x4D};  // "GM"

// ---- Reply layouts

struct ReplyLayout {
    DeviceKind kind;
    std::size_t preamble;           // leading FF bytes
    std::array<uint8_t, 2> address; // reply address bytes
    // Derived positions, from the frame's first byte.
    constexpr std::size_t HeaderLength() const { return preamble + 2; }
    constexpr std::size_t CodeAt() const { return preamble + 2; }
    constexpr std::size_t LengthAt() const { return preamble + 3; }
    constexpr std::size_t PayloadAt() const { return preamble + 4; }
    constexpr std::size_t FrameLength(std::size_t payloadLength) const { return preamble + 5 + payloadLength; }
};

// In the order the scanner tests them at each position.
inline constexpr std::array<ReplyLayout, kDeviceKindCount> kReplyLayouts{{
    {DeviceKind::Probe, 5, {0xC6, 0x01}},
    {DeviceKind::Box, 11, {0xE1, 0x00}},
    {DeviceKind::Display, 5, {0xC6, 0x40}},
    {DeviceKind::DepthUnit, 5, {0xC6, 0x41}},
    {DeviceKind::Gamma, 5, {0x47, 0x4E}},  // "GN"
}};
const ReplyLayout& ReplyLayoutOf(DeviceKind kind);

// XOR of the covered bytes (first address byte through last payload byte); 0 for none.
uint8_t FrameCheck(std::span<const uint8_t> covered);

// ---- Verified reply

// One reply taken from the receive buffer, copied whole so that whatever its handlers do (open a
// box, send, read more) cannot touch the bytes they are reading.
struct DeviceFrame {
    static constexpr std::size_t kMaxLength = 11 + 5 + 255;  // box frame with L = 255

    DeviceKind kind = DeviceKind::Probe;
    uint8_t code = 0;
    std::size_t length = 0;         // whole frame, preamble to check byte
    std::size_t payloadOffset = 0;  // first payload byte within bytes
    std::array<uint8_t, kMaxLength> bytes{};

    std::span<const uint8_t> Frame() const { return {bytes.data(), length}; }
    std::span<const uint8_t> Payload() const { return {bytes.data() + payloadOffset, PayloadLength()}; }
    std::size_t PayloadLength() const { return length > payloadOffset ? length - payloadOffset - 1 : 0; }
};

// The frame at the start of bytes when it is a complete reply of layout with a good check byte.
// Bytes after the frame are ignored.
enum class ReplyCheck { NoHeader, Incomplete, BadCheck, Good };
ReplyCheck CheckReply(const ReplyLayout& layout, std::span<const uint8_t> bytes);
// Copies a reply that CheckReply found Good.
DeviceFrame CopyReply(const ReplyLayout& layout, std::span<const uint8_t> bytes);

// A reply frame as a device sends it (test rigs, corpus seeds, benchmarks). Payloads over 255 bytes
// give an empty vector.
std::vector<uint8_t> BuildReplyFrame(DeviceKind kind, uint8_t code, std::span<const uint8_t> payload);

// ---- Commands

// A command frame is built in 64 bytes, so a payload holds at most 53.
inline constexpr std::size_t kCommandBufferSize = 64;
inline constexpr std::size_t kMaxCommandPayload = 53;

struct CommandFrame {
    std::array<uint8_t, kCommandBufferSize> bytes{};
    std::size_t length = 0;  // 0: refused, nothing to send

    std::span<const uint8_t> Bytes() const { return {bytes.data(), length}; }
    bool Empty() const { return length == 0; }
};

// Six-preamble frames; a payload over 53 bytes is refused (length 0).
CommandFrame BuildProbeCommand(uint8_t code, std::span<const uint8_t> payload = {});
CommandFrame BuildBoxCommand(uint8_t code, std::span<const uint8_t> payload = {});
CommandFrame BuildDisplayCommand(uint8_t code, std::span<const uint8_t> payload = {});
CommandFrame BuildDepthUnitCommand(uint8_t code, std::span<const uint8_t> payload = {});
// Five-preamble G M frame; the payload is taken as given and built in the frame's own buffer.
CommandFrame BuildGammaCommand(uint8_t code, std::span<const uint8_t> payload = {});
// Five-preamble request to the probe's LWD side (codes D1, D2).
CommandFrame BuildLwdRequest(uint8_t code, std::span<const uint8_t> payload = {});

inline constexpr uint8_t kLwdAzimuthalGammaCode = 0xD1;
inline constexpr uint8_t kLwdResistivityCode = 0xD2;

// Pairs of hex digits separated by blanks ("FF FF E0 00 04 00 E4") into at most 64 bytes, as the
// fixed connect frames are sent. Stops at the first pair that is not hex.
CommandFrame HexCommandFrame(std::u16string_view text);

// The fixed connect frames of the connect sequence.
inline constexpr std::u16string_view kBoxConnectHex = u"FF FF FF FF FF FF E0 00 04 00 E4";
inline constexpr std::u16string_view kDepthUnitConnectHex = u"FF FF FF FF FF FF 41 46 00 00 07";
inline constexpr std::u16string_view kDisplayConnectHex = u"FF FF FF FF FF FF 40 46 00 00 06";
inline constexpr std::u16string_view kDisplayCommand4Hex = u"FF FF FF FF FF FF 40 46 04 00 02";
