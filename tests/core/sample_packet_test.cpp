/*
 * Pins the byte layout of a sample packet and of the wave block that wraps it, then checks that
 * reading and writing are inverse. One helper builds the packet both layout tests write out;
 * expected bytes are spelled out by offset, so a reader and writer that changed together would
 * still fail.
 */
#include "core/telemetry/sample_packet.h"
#include "platform/byte_io.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SamplePacket WrappingPacket()
{
    SamplePacket p;
    // Loading these bytes as a float and storing them again could set the quiet bit, turning A0
    // into E0.
    p.head = {0x01, 0x00, 0xA0, 0x7F};  // a signalling NaN if it were read as a float
    for (std::size_t i = 0; i < SamplePacket::kSamples; ++i) {
        // Steps of 0.125 are exact in binary, so the tests can compare floats for equality.
        p.pressure[i] = 2.5f + 0.125f * static_cast<float>(i);
        p.ticks[i] = static_cast<uint16_t>(65530 + i);  // 65530..65535, then 0..3
    }
    return p;
}

}  // namespace

TEST(SamplePacket, LayoutAndRoundTrip)
{
    const SamplePacket p = WrappingPacket();
    // The filler exposes gaps: a byte Write skipped would stay CD here but 00 in the second
    // buffer.
    std::vector<uint8_t> bytes(SamplePacket::kSize, 0xCD);
    p.Write(bytes.data());

    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0x01, 0x00, 0xA0, 0x7F}));
    EXPECT_EQ(platform::LoadF32(bytes.data() + 4), 2.5f);
    // Last pressure: offset 4 + 9 * 4 = 40, value 2.5 + 9 * 0.125 = 3.625.
    EXPECT_EQ(platform::LoadF32(bytes.data() + 40), 3.625f);
    EXPECT_EQ(platform::LoadU16(bytes.data() + 44), 65530);
    EXPECT_EQ(platform::LoadU16(bytes.data() + 54), 65535);
    EXPECT_EQ(platform::LoadU16(bytes.data() + 56), 0);
    EXPECT_EQ(platform::LoadU16(bytes.data() + 62), 3);

    const SamplePacket back = SamplePacket::Read(bytes.data());
    EXPECT_EQ(back, p);
    std::vector<uint8_t> again(SamplePacket::kSize);
    back.Write(again.data());
    EXPECT_EQ(again, bytes);
}

TEST(SamplePacket, AnyHeadBytesSurvive)
{
    std::vector<uint8_t> bytes(SamplePacket::kSize);
    // 5 is odd, so all 64 bytes differ and a swapped pair shows.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(0x80 + 5 * i);
    bytes[0] = 0xFF;  // head: a negative quiet NaN pattern, kept as bytes
    bytes[3] = 0xFF;
    std::vector<uint8_t> again(SamplePacket::kSize);
    SamplePacket::Read(bytes.data()).Write(again.data());
    EXPECT_EQ(again, bytes);
}

TEST(WaveBlock, PacketThenTime)
{
    WaveBlock block;
    block.packet = WrappingPacket();
    block.time = {45052.297326388885, platform::OleDateTime::Valid};
    std::vector<uint8_t> bytes(WaveBlock::kSize);
    block.Write(bytes.data());

    std::vector<uint8_t> packet(SamplePacket::kSize);
    block.packet.Write(packet.data());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64), packet);
    // Eight bytes of little-endian double, then four for the status, zero for Valid.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 64, bytes.end()),
              (std::vector<uint8_t>{0x90, 0xA1, 0xB2, 0x83, 0x89, 0xFF, 0xE5, 0x40, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(WaveBlock::Read(bytes.data()), block);
}
