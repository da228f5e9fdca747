// Command builders byte for byte, and the reply check on which the scanner relies.

#include "core/devices/device_frame.h"

#include "test_environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {


std::string ToHex(std::span<const uint8_t> bytes)
{
    // The buffer of four holds exactly the longest piece, a space, two digits and the terminating
    // zero, so a wider format needs a larger buffer. The separator depends on whether the text is
    // still empty, which keeps the first byte free of a leading space.
    std::string text;
    char pair[4];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%s%02X", text.empty() ? "" : " ", b);
        text += pair;
    }
    return text;
}

// Every pair carries its own trailing space, so the result joins straight onto the rest of a
// frame: Ff(2) + "01" reads "FF FF 01".
std::string Ff(int n)
{
    std::string text;
    for (int k = 0; k < n; ++k)
        text += "FF ";
    return text;
}

struct BuilderCase {
    const char* name;
    CommandFrame frame;
    std::string expected;
};

TEST(DeviceFrame, BuildersGiveTheExactBytes)
{
    const std::vector<uint8_t> clearWord = testenv::HexBytes("FF D8 07");
    const std::vector<uint8_t> probeClock = testenv::HexBytes("06 E8 07 24 06 30 12 34 56");
    const std::vector<uint8_t> gammaClock = testenv::HexBytes("56 34 12 30 01 06 24");
    const std::vector<uint8_t> chunk0 = testenv::HexBytes("00 00");
    const std::vector<uint8_t> textAb = testenv::HexBytes("05 00 41 42 00");
    const std::vector<uint8_t> textNiHao = testenv::HexBytes("07 00 C4 E3 BA C3 00");
    const std::vector<uint8_t> stop = testenv::HexBytes("00");
    const std::vector<uint8_t> range = testenv::HexBytes("01 12 00 00 C8 43 00 00 A0 C1 00 00");
    const std::vector<uint8_t> clock = testenv::HexBytes("E8 07 06 1E 8B 0E 00 00");

    // In each row the last byte is the XOR of the bytes after the FF run: for the real-time poll,
    // 01 ^ 46 ^ 19 ^ 00 = 5E. The byte after the command code is the payload length, so "0E 09"
    // announces nine bytes. Gamma and LWD commands start with five FF, the other rows with six. A
    // changed payload byte therefore needs a new check byte too.
    const BuilderCase cases[] = {
        {"probe connect", BuildProbeCommand(0x00), Ff(6) + "01 46 00 00 47"},
        {"real-time poll", BuildProbeCommand(0x19), Ff(6) + "01 46 19 00 5E"},
        {"read-back request chunk 0", BuildProbeCommand(0x11, chunk0), Ff(6) + "01 46 11 02 00 00 54"},
        {"clear probe memory", BuildProbeCommand(0x02, clearWord), Ff(6) + "01 46 02 03 FF D8 07 66"},
        {"probe clock", BuildProbeCommand(0x0E, probeClock), Ff(6) + "01 46 0E 09 06 E8 07 24 06 30 12 34 56 CB"},
        {"box start acquisition", BuildBoxCommand(0x02), Ff(6) + "E0 00 02 00 E2"},
        {"box stop acquisition", BuildBoxCommand(0x02, stop), Ff(6) + "E0 00 02 01 00 E3"},
        {"box connect", BuildBoxCommand(0x04), Ff(6) + "E0 00 04 00 E4"},
        {"gamma clock", BuildGammaCommand(0x0E, gammaClock), Ff(5) + "47 4D 0E 07 56 34 12 30 01 06 24 60"},
        {"LWD azimuthal gamma", BuildLwdRequest(kLwdAzimuthalGammaCode), Ff(5) + "01 46 D1 00 96"},
        {"LWD resistivity", BuildLwdRequest(kLwdResistivityCode), Ff(5) + "01 46 D2 00 95"},
        {"display text AB", BuildDisplayCommand(0x06, textAb), Ff(6) + "40 46 06 05 05 00 41 42 00 03"},
        {"display text in GBK", BuildDisplayCommand(0x06, textNiHao), Ff(6) + "40 46 06 07 07 00 C4 E3 BA C3 00 5E"},
        {"display clock", BuildDisplayCommand(0x07, clock), Ff(6) + "40 46 07 08 E8 07 06 1E 8B 0E 00 00 7B"},
        {"display range", BuildDisplayCommand(0x05, range),
         Ff(6) + "40 46 05 0C 01 12 00 00 C8 43 00 00 A0 C1 00 00 F6"},
        {"depth unit poll", BuildDepthUnitCommand(0x01), Ff(6) + "41 46 01 00 06"},
        {"hex box connect", HexCommandFrame(kBoxConnectHex), Ff(6) + "E0 00 04 00 E4"},
        {"hex depth unit connect", HexCommandFrame(kDepthUnitConnectHex), Ff(6) + "41 46 00 00 07"},
        {"hex display connect", HexCommandFrame(kDisplayConnectHex), Ff(6) + "40 46 00 00 06"},
        {"hex display command 4", HexCommandFrame(kDisplayCommand4Hex), Ff(6) + "40 46 04 00 02"},
    };
    // Both sides end as ToHex output, so spacing in the expected text does not matter and a
    // mismatch prints as readable hex.
    for (const BuilderCase& c : cases)
        EXPECT_EQ(ToHex(c.frame.Bytes()), ToHex(testenv::HexBytes(c.expected))) << c.name;
}

TEST(DeviceFrame, PayloadsAbove53BytesAreRefusedByEveryBuilder)
{
    using Builder = CommandFrame (*)(uint8_t, std::span<const uint8_t>);
    struct Case {
        const char* name;
        Builder build;
        // Bytes around the payload: the FF run, two address bytes, code, length and check byte.
        // Six FF give 6 + 2 + 1 + 1 + 1 = 11; gamma and LWD have five, hence 10.
        std::size_t overhead;
    };
    const Case builders[] = {
        {"probe", BuildProbeCommand, 11},     {"box", BuildBoxCommand, 11},   {"display", BuildDisplayCommand, 11},
        {"depth unit", BuildDepthUnitCommand, 11}, {"gamma", BuildGammaCommand, 10}, {"LWD", BuildLwdRequest, 10},
    };
    // 53 bytes with an overhead of 11 fill 64 bytes. With an overhead of 10, 54 bytes would also
    // come to 64, yet they are refused as well: the limit is on the payload, not on the total
    // length.
    const std::vector<uint8_t> fits(53, 0xA5);
    const std::vector<uint8_t> tooLong(54, 0xA5);
    for (const Case& c : builders) {
        const CommandFrame full = c.build(0x06, fits);
        EXPECT_EQ(full.length, 53 + c.overhead) << c.name;
        // The check byte is last, so the byte before it is the end of the payload; finding 0xA5
        // there shows that the tail was not cut off.
        EXPECT_EQ(full.bytes[full.length - 2], 0xA5) << c.name;
        const CommandFrame refused = c.build(0x06, tooLong);
        EXPECT_TRUE(refused.Empty()) << c.name;
        EXPECT_TRUE(refused.Bytes().empty()) << c.name;
    }
}

TEST(DeviceFrame, HexTextStopsAtTheFirstBadPairAndAt64Bytes)
{
    // The valid pair 04 is lost as well, because parsing ends at zz instead of skipping it.
    EXPECT_EQ(ToHex(HexCommandFrame(u"FF E0 zz 04").Bytes()), "FF E0");
    EXPECT_TRUE(HexCommandFrame(u"").Empty());
    std::u16string longText;
    for (int k = 0; k < 70; ++k)
        longText += u"AB ";
    // Text that is too long is cut, not refused: 70 pairs go in and the first 64 remain. This
    // differs from the builders, which return an empty frame for an oversized payload.
    const CommandFrame frame = HexCommandFrame(longText);
    EXPECT_EQ(frame.length, 64u);
}

TEST(DeviceFrame, ReplyFramesOfEveryKindCheckAndCopy)
{
    const std::vector<uint8_t> payload = testenv::HexBytes("10 20 30");
    // Looping over the table means a newly added layout is checked here without further edits,
    // both on its own and against all the others.
    for (const ReplyLayout& layout : kReplyLayouts) {
        const std::vector<uint8_t> frame = BuildReplyFrame(layout.kind, 0x19, payload);
        ASSERT_EQ(frame.size(), layout.FrameLength(payload.size())) << DeviceKindName(layout.kind);
        EXPECT_EQ(CheckReply(layout, frame), ReplyCheck::Good) << DeviceKindName(layout.kind);

        std::vector<uint8_t> withTail = frame;
        withTail.push_back(0x77);  // bytes after the frame are not part of it
        const DeviceFrame copy = CopyReply(layout, withTail);
        EXPECT_EQ(copy.kind, layout.kind);
        EXPECT_EQ(copy.code, 0x19);
        EXPECT_EQ(ToHex(copy.Frame()), ToHex(frame));
        EXPECT_EQ(ToHex(copy.Payload()), "10 20 30");

        // Only the matching layout claims it.
        for (const ReplyLayout& other : kReplyLayouts) {
            // The answer has to be NoHeader, not just anything but Good. A layout whose header
            // could be mistaken for another's would reach Incomplete or BadCheck and fail here.
            if (other.kind != layout.kind) {
                EXPECT_EQ(CheckReply(other, frame), ReplyCheck::NoHeader)
                    << DeviceKindName(layout.kind) << " as " << DeviceKindName(other.kind);
            }
        }
    }
}

TEST(DeviceFrame, ReplyCheckStates)
{
    const ReplyLayout& probe = ReplyLayoutOf(DeviceKind::Probe);
    const ReplyLayout& box = ReplyLayoutOf(DeviceKind::Box);
    // This gives twelve bytes: five FF, C6 01, code 00, length 02, payload 01 02 and the check
    // byte. The damaged and shortened cases below are cut from it.
    const std::vector<uint8_t> good = BuildReplyFrame(DeviceKind::Probe, 0x00, testenv::HexBytes("01 02"));
    std::vector<uint8_t> badCheck = good;
    ASSERT_FALSE(badCheck.empty());
    badCheck.back() ^= 0x01;
    std::vector<uint8_t> badPreamble = good;
    badPreamble[2] = 0xFE;
    const std::vector<uint8_t> boxReply = BuildReplyFrame(DeviceKind::Box, 0x04, {});

    struct Case {
        const char* name;
        const ReplyLayout& layout;
        std::vector<uint8_t> bytes;
        ReplyCheck expected;
    };
    // Incomplete means that the bytes so far fit the layout and more could finish the frame;
    // NoHeader means that a byte already contradicts it. So three FF are Incomplete, while an FE
    // inside the preamble is NoHeader even though the frame has its full length. Dropping two
    // bytes from the probe reply removes the check byte and the last payload byte.
    const Case cases[] = {
        {"good", probe, good, ReplyCheck::Good},
        {"wrong check byte", probe, badCheck, ReplyCheck::BadCheck},
        {"broken preamble", probe, badPreamble, ReplyCheck::NoHeader},
        {"empty", probe, {}, ReplyCheck::Incomplete},
        {"header begun", probe, testenv::HexBytes("FF FF FF"), ReplyCheck::Incomplete},
        {"header without length", probe, testenv::HexBytes("FF FF FF FF FF C6 01 00"), ReplyCheck::Incomplete},
        {"payload missing", probe, std::vector<uint8_t>(good.begin(), good.end() - 2), ReplyCheck::Incomplete},
        {"check byte missing", probe, std::vector<uint8_t>(good.begin(), good.end() - 1), ReplyCheck::Incomplete},
        {"box header needs eleven FF", box, std::vector<uint8_t>(boxReply.begin() + 1, boxReply.end()),
         ReplyCheck::NoHeader},
        {"box empty payload", box, boxReply, ReplyCheck::Good},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckReply(c.layout, c.bytes), c.expected) << c.name;

    // The check byte covers address through payload, never the preamble.
    EXPECT_EQ(good.back(), 0xC6 ^ 0x01 ^ 0x00 ^ 0x02 ^ 0x01 ^ 0x02);
}

TEST(DeviceFrame, LargestReplyFitsTheCopy)
{
    // A one-byte length can state at most 255. The box frame of that size is exactly kMaxLength,
    // so a layout with more bytes around its payload would need a larger limit. A payload of 256
    // gives an empty vector instead of a length wrapped to 0.
    const std::vector<uint8_t> payload(255, 0x3C);
    const std::vector<uint8_t> frame = BuildReplyFrame(DeviceKind::Box, 0x03, payload);
    ASSERT_EQ(frame.size(), DeviceFrame::kMaxLength);
    const DeviceFrame copy = CopyReply(ReplyLayoutOf(DeviceKind::Box), frame);
    EXPECT_EQ(copy.PayloadLength(), 255u);
    EXPECT_TRUE(BuildReplyFrame(DeviceKind::Box, 0x03, std::vector<uint8_t>(256)).empty());
}

}  // namespace
