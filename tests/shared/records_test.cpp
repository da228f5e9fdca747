/*
 * Pins the byte layout of the depth records and the log header, together with the channel labels
 * and the drill state texts. The golden tests fill a record by hand, write it through Bytes and
 * compare it with bytes spelled out through Hex, then read those bytes back, so an offset moved
 * alike in Read and Write still fails. RoundTrip goes the other way, from given bytes through a
 * record and back, which shows that fields without a meaning of their own are carried along.
 * Numbers are little-endian: 1000.0f is 00 00 7A 44.
 */
#include "platform/byte_io.h"
#include "shared/depth_records.h"
#include "shared/drill_state.h"
#include "shared/gamma_depth_record.h"
#include "shared/log_header.h"
#include "shared/res_depth_record.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// 2023-05-06 07:08:09 as an OLE date.
constexpr double kDate = 45052.297326388885;

std::vector<uint8_t> Hex(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

template <typename Record>
std::vector<uint8_t> Bytes(const Record& r)
{
    // The buffer starts as 0xCD rather than zero, so a byte that Write leaves out shows up as 0xCD
    // instead of passing for a zero field.
    std::vector<uint8_t> out(Record::kSize, 0xCD);
    r.Write(out.data());
    return out;
}

// Read then write gives the same bytes.
template <typename Record>
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& bytes)
{
    return Bytes(Record::Read(bytes.data()));
}

}  // namespace

// The 48 bytes hold five gammas from offset 0, depth at 20, tvd at 24, the state byte at 28 with
// three reserved bytes after it, the date at 32, its status at 40 and the spare at 44. The up
// gamma comes second, so 56.5f (00 00 62 42) stands at offset 4.
TEST(GammaDepthRecord, GoldenBytes)
{
    GammaDepthRecord r;
    r.gamma = r.downGamma = r.leftGamma = r.rightGamma = -1.0f;
    r.upGamma = 56.5f;
    r.depth = 1234.5f;
    r.tvd = 0.0f;
    r.drillState = DrillStateDrilling;
    r.time = {kDate, platform::OleDateTime::Valid};
    const auto golden = Hex({0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x62, 0x42, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x80, 0xBF,
                             0x00, 0x00, 0x80, 0xBF, 0x00, 0x50, 0x9A, 0x44, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                             0x90, 0xA1, 0xB2, 0x83, 0x89, 0xFF, 0xE5, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(Bytes(r), golden);
    EXPECT_EQ(GammaDepthRecord::Read(golden.data()), r);
}

TEST(GammaDepthRecord, ReservedAndSpareSurviveReadAndWrite)
{
    // The curve editor keeps 1.0 in the spare; the reserved bytes are whatever was there.
    auto bytes = Hex({0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x62, 0x42, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x80, 0xBF,
                      0x00, 0x00, 0x80, 0xBF, 0x00, 0x50, 0x9A, 0x44, 0x00, 0x00, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC,
                      0x90, 0xA1, 0xB2, 0x83, 0x89, 0xFF, 0xE5, 0x40, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F});
    // Byte 28 is 3 (remeasure), bytes 29 to 31 are the reserved ones, the status at 40 is 2 (null)
    // although the date before it is filled, and the spare at 44 holds 1.0f. A null status must
    // not clear the date, or the round trip below would differ.
    const auto r = GammaDepthRecord::Read(bytes.data());
    EXPECT_EQ(r.drillState, DrillStateRemeasure);
    EXPECT_EQ(r.reserved, (std::array<uint8_t, 3>{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(r.time.status, platform::OleDateTime::Null);
    EXPECT_EQ(platform::LoadF32(r.spare.data()), 1.0f);
    EXPECT_EQ(RoundTrip<GammaDepthRecord>(bytes), bytes);
}

TEST(ResDepthRecord, Code232ChannelSpareAndStateOffsets)
{
    ResDepthRecord r;
    r.channels.fill(-1.0f);
    // A channel lies at four times its index: 15 * 4 = 60, the offset checked below. Its neighbour
    // at 56 must keep the -1 fill.
    r.channels[res_channel::kResGamma] = 87.25f;  // "RGA", code 232
    r.depth = 1002.18f;
    platform::StoreF32(r.spare224.data(), -1.0f);
    r.drillState = DrillStateDrilling;
    r.time = {kDate, platform::OleDateTime::Valid};

    const auto bytes = Bytes(r);
    EXPECT_EQ(kResChannelLabels[15], "RGA");
    EXPECT_EQ(platform::LoadF32(bytes.data() + 60), 87.25f);
    EXPECT_EQ(platform::LoadF32(bytes.data() + 56), -1.0f);
    // The last channel, index 54, lies at 216, and the depth follows directly at 220.
    EXPECT_EQ(platform::LoadF32(bytes.data() + 216), -1.0f);
    EXPECT_EQ(platform::LoadF32(bytes.data() + 220), 1002.18f);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 224, bytes.begin() + 228), Hex({0x00, 0x00, 0x80, 0xBF}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 228, bytes.begin() + 236), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(bytes[236], 1);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 237, bytes.begin() + 240), std::vector<uint8_t>(3, 0));
    // Twelve bytes from 240 to the end: eight of date and four of status, which makes the record
    // 252 bytes long.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 240, bytes.end()),
              Hex({0x90, 0xA1, 0xB2, 0x83, 0x89, 0xFF, 0xE5, 0x40, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(ResDepthRecord::Read(bytes.data()), r);
}

TEST(ResDepthRecord, EveryByteSurvivesReadAndWrite)
{
    std::vector<uint8_t> bytes(ResDepthRecord::kSize);
    // Stepping by 3 gives 252 different byte values, so two swapped bytes cannot cancel out. At
    // 232 the value is 697 mod 256 = 185, the 0xB9 expected first in spare232.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 3 + 1);  // spares and reserved bytes non-zero too
    const auto r = ResDepthRecord::Read(bytes.data());
    EXPECT_EQ(r.spare232, (std::array<uint8_t, 4>{0xB9, 0xBC, 0xBF, 0xC2}));
    EXPECT_EQ(r.reserved, (std::array<uint8_t, 3>{0xC8, 0xCB, 0xCE}));
    // The bytes are compared, not the records, so a state or status value that has no name must
    // also come back unchanged.
    EXPECT_EQ(RoundTrip<ResDepthRecord>(bytes), bytes);
}

TEST(ResDepthRecord, ChannelLabels)
{
    // The cases sit mainly at the ends of the label runs, where a channel added or dropped would
    // shift what follows.
    const std::vector<std::pair<std::size_t, std::string_view>> cases = {
        {0, "RS"},     {4, "RSR"},  {5, "RM"},  {10, "RD"},  {14, "RDR"}, {19, "RGR"}, {20, "R1"},
        {26, "R7"},    {27, "AR1"}, {33, "AR7"}, {34, "RIMG1"}, {41, "RIMG8"}, {42, "G1"}, {49, "G8"},
        {50, "GR"},    {51, "GU"},  {52, "GD"},  {53, "GL"},  {54, "GRR"},
    };
    for (const auto& [index, label] : cases)
        EXPECT_EQ(kResChannelLabels[index], label) << index;
}

TEST(DepthRecords, GoldenBytes)
{
    // Here the date follows a four-byte depth, so it starts at offset 4 and is not aligned to
    // eight bytes.
    const DepthLogRecord log{1000.0f, {kDate, platform::OleDateTime::Valid}};
    const auto logBytes = Hex({0x00, 0x00, 0x7A, 0x44, 0x90, 0xA1, 0xB2, 0x83, 0x89, 0xFF, 0xE5, 0x40, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(Bytes(log), logBytes);
    EXPECT_EQ(DepthLogRecord::Read(logBytes.data()), log);

    // This record puts the date first: status at 8, then the two depths at 12 and 16, 20 bytes in
    // all.
    const DepthTimeRecord time{{kDate, platform::OleDateTime::Valid}, 1000.0f, 995.5f};
    const auto timeBytes = Hex({0x90, 0xA1, 0xB2, 0x83, 0x89, 0xFF, 0xE5, 0x40, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x7A, 0x44, 0x00, 0xE0, 0x78, 0x44});
    EXPECT_EQ(Bytes(time), timeBytes);
    EXPECT_EQ(DepthTimeRecord::Read(timeBytes.data()), time);

    // The unaligned date reads right from any position of a buffer.
    std::vector<uint8_t> shifted(1 + DepthLogRecord::kSize);
    // Shifted by one byte, the depth starts at 1 and the date at 5, so Read may not assume any
    // alignment of its pointer.
    std::copy(logBytes.begin(), logBytes.end(), shifted.begin() + 1);
    EXPECT_EQ(DepthLogRecord::Read(shifted.data() + 1), log);
}

TEST(LogHeader, GoldenBytes)
{
    uint8_t bytes[LogHeader::kSize];
    // The signed first field is stored in two's complement, so -3 becomes FD FF FF FF.
    WriteLogHeader({-3, 1000.0f}, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), Hex({0xFD, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x7A, 0x44}));
    EXPECT_EQ(ReadLogHeader(bytes), (LogHeader{-3, 1000.0f}));
}

TEST(DrillState, ColumnTexts)
{
    // The state is kept as an int so that a failure prints a number rather than a character.
    // Values past the named states, such as 4 and 255, give the same dashes as no state.
    const std::pair<int, const char*> cases[] = {
        {DrillStateNone, "-----"}, {DrillStateDrilling, "钻进"}, {DrillStateInSlips, "坐卡"},
        {DrillStateRemeasure, "复测"}, {4, "-----"},  {255, "-----"},
    };
    for (const auto& [state, text] : cases)
        EXPECT_EQ(DrillStateText(static_cast<uint8_t>(state)), text) << state;
}
