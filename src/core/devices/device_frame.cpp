/*
 * Builds command frames and recognises reply frames, both closed by an XOR check byte that leaves
 * out the preamble. CheckReply tests received bytes against one layout, and only after Good may
 * CopyReply take them, since it indexes without checks. The command builders share BuildFrame and
 * differ in preamble count and address. BuildReplyFrame uses the same layouts as CheckReply, so
 * the frames it makes pass that test.
 */
#include "core/devices/device_frame.h"

#include "shared/utilities.h"

#include <algorithm>

static_assert(DeviceFrame::kMaxLength == 271);
// 11 preamble bytes, 5 for address, code, length and check, and 64 of payload make 80. The index
// also ties the box to second place in the table.
static_assert(kReplyLayouts[1].FrameLength(64) == 80);  // box sample block
static_assert(kReplyLayouts[0].FrameLength(0) == 10);
// Six preamble bytes, two of address, code, length and check make 11 around the payload; 53 + 11
// fills the 64-byte buffer exactly.
static_assert(kMaxCommandPayload + 11 == kCommandBufferSize);

const char* DeviceKindName(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::Probe: return "probe";
    case DeviceKind::Box: return "box";
    case DeviceKind::Display: return "display";
    case DeviceKind::DepthUnit: return "depth unit";
    case DeviceKind::Gamma: return "gamma";
    }
    return "unknown";
}

const ReplyLayout& ReplyLayoutOf(DeviceKind kind)
{
    for (const ReplyLayout& layout : kReplyLayouts) {
        if (layout.kind == kind)
            return layout;
    }
    // A kind outside the table gets the probe's layout, so the returned reference is always valid.
    return kReplyLayouts[0];
}

uint8_t FrameCheck(std::span<const uint8_t> covered)
{
    return covered.empty() ? 0 : XorChecksum(covered.data(), covered.size());
}

ReplyCheck CheckReply(const ReplyLayout& layout, std::span<const uint8_t> bytes)
{
    const std::size_t header = layout.HeaderLength();
    // Compares only the header bytes that have arrived, so a matching beginning such as FF FF
    // gives Incomplete rather than NoHeader, and so does empty input.
    const std::size_t held = std::min(bytes.size(), header);
    for (std::size_t k = 0; k < held; ++k) {
        const uint8_t expected = k < layout.preamble ? 0xFF : layout.address[k - layout.preamble];
        if (bytes[k] != expected)
            return ReplyCheck::NoHeader;
    }
    // The length byte must be present before it is read to work out the frame's size.
    if (bytes.size() <= layout.LengthAt())
        return ReplyCheck::Incomplete;
    const std::size_t frameLength = layout.FrameLength(bytes[layout.LengthAt()]);
    if (bytes.size() < frameLength)
        return ReplyCheck::Incomplete;
    // With a preamble of 5 and 2 payload bytes the frame has 12 bytes, and the check covers 12 - 1
    // - 5 = 6: address, code, length and payload.
    const uint8_t check = FrameCheck(bytes.subspan(layout.preamble, frameLength - 1 - layout.preamble));
    return check == bytes[frameLength - 1] ? ReplyCheck::Good : ReplyCheck::BadCheck;
}

DeviceFrame CopyReply(const ReplyLayout& layout, std::span<const uint8_t> bytes)
{
    DeviceFrame frame;
    frame.kind = layout.kind;
    frame.code = bytes[layout.CodeAt()];
    frame.length = layout.FrameLength(bytes[layout.LengthAt()]);
    frame.payloadOffset = layout.PayloadAt();
    std::copy_n(bytes.begin(), frame.length, frame.bytes.begin());
    return frame;
}

std::vector<uint8_t> BuildReplyFrame(DeviceKind kind, uint8_t code, std::span<const uint8_t> payload)
{
    if (payload.size() > 255)
        return {};
    const ReplyLayout& layout = ReplyLayoutOf(kind);
    // The parentheses matter: they give preamble bytes of FF, where braces would give two
    // elements.
    std::vector<uint8_t> frame(layout.preamble, 0xFF);
    frame.push_back(layout.address[0]);
    frame.push_back(layout.address[1]);
    frame.push_back(code);
    frame.push_back(static_cast<uint8_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(FrameCheck(std::span<const uint8_t>(frame).subspan(layout.preamble)));
    return frame;
}

namespace {

CommandFrame BuildFrame(std::size_t preamble, const std::array<uint8_t, 2>& address, uint8_t code,
                        std::span<const uint8_t> payload)
{
    CommandFrame frame;
    if (payload.size() > kMaxCommandPayload)
        return frame;
    std::size_t at = 0;
    for (; at < preamble; ++at)
        frame.bytes[at] = 0xFF;
    frame.bytes[at++] = address[0];
    frame.bytes[at++] = address[1];
    frame.bytes[at++] = code;
    frame.bytes[at++] = static_cast<uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), frame.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    at += payload.size();
    // Here at is the index of the check byte, so the frame's length is one more.
    frame.bytes[at] = FrameCheck(std::span<const uint8_t>(frame.bytes).subspan(preamble, at - preamble));
    frame.length = at + 1;
    return frame;
}

}  // namespace

CommandFrame BuildProbeCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return BuildFrame(6, kProbeAddress, code, payload);
}

CommandFrame BuildBoxCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return BuildFrame(6, kBoxAddress, code, payload);
}

CommandFrame BuildDisplayCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return BuildFrame(6, kDisplayAddress, code, payload);
}

CommandFrame BuildDepthUnitCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return BuildFrame(6, kDepthUnitAddress, code, payload);
}

CommandFrame BuildGammaCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return BuildFrame(5, kGammaAddress, code, payload);
}

CommandFrame BuildLwdRequest(uint8_t code, std::span<const uint8_t> payload)
{
    return BuildFrame(5, kProbeAddress, code, payload);
}

CommandFrame HexCommandFrame(std::u16string_view text)
{
    CommandFrame frame;
    // Nothing is computed here: the text has to carry its own preamble and check byte.
    frame.length = HexTextToBytes(text, frame.bytes.data(), frame.bytes.size());
    return frame;
}
