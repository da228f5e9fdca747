/*
 * Pins the payload bytes sent to the probe, gamma tool and display, including byte order, scaling
 * and refusals. Payload builders run first, and several results are then passed through the frame
 * builders to check the complete command. Values that cannot be sent are either replaced by zero,
 * as with non-finite floats, or refused with an error text. The clear-memory and storage payloads
 * also read a shared platform setting, so the tests that change it remove it again before they
 * end.
 */
#include "core/devices/device_payloads.h"

#include "core/devices/device_frame.h"
#include "platform/byte_io.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

template <std::size_t N>
Bytes ToBytes(const std::array<uint8_t, N>& a)
{
    return Bytes(a.begin(), a.end());
}

// Begin and end come from two separate Bytes() calls, which works because both are views of the
// same frame storage.
Bytes FrameBytes(const CommandFrame& frame)
{
    return Bytes(frame.Bytes().begin(), frame.Bytes().end());
}

const platform::DateTimeFields kSunday{2024, 6, 30, 12, 34, 56};

// The probe and gamma clocks use BCD, so the day 30 goes out as 0x30; the probe sends the year as
// binary 2024 (E8 07) and also as BCD 24. The gamma clock runs from seconds up to year, with
// weekday 01 for Sunday between day and month. The display clock is binary: day 30 is 1E, and the
// time is seconds since midnight as a little-endian 32-bit value, 1*3600 + 2*60 + 3 = 3723 =
// 0x0E8B.
TEST(DevicePayloads, ClockPayloads)
{
    EXPECT_EQ(ToBytes(ProbeClockPayload(kSunday)), (Bytes{0x06, 0xE8, 0x07, 0x24, 0x06, 0x30, 0x12, 0x34, 0x56}));
    EXPECT_EQ(ToBytes(GammaClockPayload(kSunday)), (Bytes{0x56, 0x34, 0x12, 0x30, 0x01, 0x06, 0x24}));
    EXPECT_EQ(ToBytes(DisplayClockPayload({2024, 6, 30, 1, 2, 3})),
              (Bytes{0xE8, 0x07, 0x06, 0x1E, 0x8B, 0x0E, 0x00, 0x00}));
    EXPECT_EQ(ToBytes(DisplayClockPayload({2024, 12, 31, 23, 59, 59})),
              (Bytes{0xE8, 0x07, 0x0C, 0x1F, 0x7F, 0x51, 0x01, 0x00}));  // 86399 s

    // The whole frames as they leave.
    EXPECT_EQ(FrameBytes(BuildProbeCommand(probecmd::kSetClock, ProbeClockPayload(kSunday))),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x46, 0x0E, 0x09, 0x06, 0xE8, 0x07, 0x24, 0x06, 0x30,
                     0x12, 0x34, 0x56, 0xCB}));
    EXPECT_EQ(FrameBytes(BuildGammaCommand(gammacmd::kSetClock, GammaClockPayload(kSunday))),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x47, 0x4D, 0x0E, 0x07, 0x56, 0x34, 0x12, 0x30, 0x01, 0x06, 0x24,
                     0x60}));
}

TEST(DevicePayloads, DayOfWeekStartsOnSunday)
{
    struct Row {
        int year, month, day, weekday;
    };
    // Numbering runs from 1 for Sunday to 7 for Saturday. The last row covers the century rule:
    // 2100 has no 29 February, so 1 March is a Monday (2); counting a leap day would give 3.
    const Row rows[] = {
        {2024, 6, 30, 1}, {2024, 7, 1, 2}, {2024, 2, 29, 5}, {2000, 1, 1, 7}, {2023, 12, 31, 1}, {2100, 3, 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.year << "-" << row.month << "-" << row.day);
        EXPECT_EQ(DayOfWeekSundayFirst(row.year, row.month, row.day), row.weekday);
    }
}

TEST(DevicePayloads, DisplayTextIsGbkWithItsLengthAndRefusesWhatCannotGo)
{
    // The leading little-endian length counts itself and the closing zero as well as the text: 2 +
    // 2 + 1 = 5 for "AB".
    const auto ab = BuildDisplayTextPayload(std::string_view("AB"));
    EXPECT_FALSE(ab.Refused());
    EXPECT_EQ(ab.payload, (Bytes{0x05, 0x00, 0x41, 0x42, 0x00}));
    EXPECT_EQ(FrameBytes(BuildDisplayCommand(displaycmd::kText, ab.payload)),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x46, 0x06, 0x05, 0x05, 0x00, 0x41, 0x42, 0x00, 0x03}));

    const auto hello = BuildDisplayTextPayload(std::string_view("你好"));
    EXPECT_EQ(hello.payload, (Bytes{0x07, 0x00, 0xC4, 0xE3, 0xBA, 0xC3, 0x00}));
    // The UTF-16 overload has to yield the same GBK bytes as the narrow one, two per Chinese
    // character here.
    EXPECT_EQ(BuildDisplayTextPayload(std::u16string_view(u"你好")).payload, hello.payload);
    EXPECT_EQ(FrameBytes(BuildDisplayCommand(displaycmd::kText, hello.payload)),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x46, 0x06, 0x07, 0x07, 0x00, 0xC4, 0xE3, 0xBA, 0xC3,
                     0x00, 0x5E}));

    // 50 bytes is the most a frame holds (L = 53); 25 Chinese characters are 50 bytes.
    std::string fifty(50, 'x');
    const auto full = BuildDisplayTextPayload(std::string_view(fifty));
    ASSERT_FALSE(full.Refused());
    EXPECT_EQ(full.payload.size(), 53u);
    EXPECT_EQ(full.payload[0], 53);
    EXPECT_FALSE(BuildDisplayCommand(displaycmd::kText, full.payload).Empty());

    std::string chinese;
    for (int i = 0; i < 25; ++i) chinese += "井";
    EXPECT_FALSE(BuildDisplayTextPayload(std::string_view(chinese)).Refused());
    // One ASCII letter takes the text from 50 to 51 GBK bytes. The limit counts encoded bytes, not
    // characters, and a text over it is refused whole rather than shortened.
    chinese += "a";
    const auto tooLong = BuildDisplayTextPayload(std::string_view(chinese));
    EXPECT_TRUE(tooLong.Refused());
    EXPECT_TRUE(tooLong.payload.empty());
    EXPECT_EQ(tooLong.refusal, "消息内容超过50字节，未发送！");

    // A character GBK cannot hold would go as "?": refused instead.
    const auto emoji = BuildDisplayTextPayload(std::string_view("泵压 \xF0\x9F\x98\x80"));
    EXPECT_TRUE(emoji.Refused());
    EXPECT_EQ(emoji.refusal, "消息含有无法发送的字符，未发送！");
}

TEST(DevicePayloads, WaveRangeValueAndPumpPayloads)
{
    // After the bytes 01 12 come two little-endian floats, 400 (43C80000) and -20 (C1A00000), then
    // two zero bytes.
    EXPECT_EQ(ToBytes(DisplayWaveRangePayload(400.0f, -20.0f)),
              (Bytes{0x01, 0x12, 0x00, 0x00, 0xC8, 0x43, 0x00, 0x00, 0xA0, 0xC1, 0x00, 0x00}));
    // No inf or NaN leaves for a device.
    const auto bad = DisplayWaveRangePayload(std::numeric_limits<float>::infinity(), std::nanf(""));
    // Each non-finite value becomes 0.0 while the two leading bytes stay, so the payload keeps its
    // length of twelve.
    EXPECT_EQ(ToBytes(bad), (Bytes{0x01, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    const std::array<uint8_t, 4> raw{1, 2, 3, 4};
    EXPECT_EQ(ToBytes(DisplayValuePayload(255, 17, raw)), (Bytes{255, 17, 1, 2, 3, 4}));
    EXPECT_EQ(ToBytes(DisplayValuePayload(0, 2, 1.5f)), (Bytes{0, 2, 0x00, 0x00, 0xC0, 0x3F}));

    EXPECT_EQ(ToBytes(DisplayPumpPayload(true)), Bytes{1});
    EXPECT_EQ(ToBytes(DisplayPumpPayload(false)), Bytes{0});
    EXPECT_EQ(ToBytes(DisplayModePayload(2)), Bytes{2});
}

TEST(DevicePayloads, PressuresScaleByFlag)
{
    std::array<float, 10> samples{};
    for (int i = 0; i < 10; ++i)
        samples[i] = 0.1f * static_cast<float>(i) - 0.2f;
    // The tenth sample is NaN to show that it is sent as 0.0 without disturbing the nine before
    // it.
    samples[9] = std::numeric_limits<float>::quiet_NaN();

    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        const auto payload = DisplayPressuresPayload(samples, flag, 400.0f);
        EXPECT_EQ(payload[0], 0x00);
        for (int i = 0; i < 9; ++i) {
            // The comparison is exact, so the expected value repeats the order and types of the
            // arithmetic: 0.95 is a double, and rounding to float comes last. For a sample of 0.2,
            // flag 1 gives about 190, while flag 0 with a range of 400 gives about 76.
            const float expected =
                flag == 1 ? samples[i] * 950 : static_cast<float>(400.0f * samples[i] * 0.95);
            // A zero byte comes first, so float i starts at 1 + 4 * i, which is not aligned for a
            // float; the last one starts at 37.
            EXPECT_EQ(platform::LoadF32(payload.data() + 1 + 4 * i), expected) << i;
        }
        EXPECT_EQ(platform::LoadF32(payload.data() + 37), 0.0f);
    }
}

TEST(DevicePayloads, ProbeAndGammaSmallPayloads)
{
    EXPECT_EQ(ToBytes(ChunkRequestPayload(0)), (Bytes{0x00, 0x00}));
    EXPECT_EQ(FrameBytes(BuildProbeCommand(probecmd::kRequestChunk, ChunkRequestPayload(0))),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x46, 0x11, 0x02, 0x00, 0x00, 0x54}));
    // The second argument goes out as its low 16 bits: 70000 is 0x11170, which leaves 0x1170, sent
    // as 70 11.
    EXPECT_EQ(ToBytes(GammaStoragePayload(5, 70000)), (Bytes{0x05, 0x00, 0x70, 0x11}));
    EXPECT_EQ(ToBytes(GammaIntervalPayload(9)), (Bytes{9, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DevicePayloads, ClearMemoryWordComesFromItsSetting)
{
    std::string error;
    // With the setting untouched, the payload is FF followed by the default word D8 07.
    auto payload = ClearMemoryPayload(&error);
    ASSERT_TRUE(payload);
    EXPECT_EQ(ToBytes(*payload), (Bytes{0xFF, 0xD8, 0x07}));
    EXPECT_EQ(FrameBytes(BuildProbeCommand(probecmd::kClearMemory, *payload)),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x46, 0x02, 0x03, 0xFF, 0xD8, 0x07, 0x66}));

    struct Row {
        const char* value;
        bool ok;
        Bytes bytes;
    };
    // The word must be exactly two hex bytes; the space between them is optional and letter case
    // does not matter. Shorter, longer or non-hex values are refused.
    const Row rows[] = {
        {"12 34", true, {0xFF, 0x12, 0x34}},
        {"abcd", true, {0xFF, 0xAB, 0xCD}},
        {"D8", false, {}},
        {"D8 07 00", false, {}},
        {"D8 0G", false, {}},
        {"", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        platform::Settings().SetValue(platform::kProbeMemoryClearWord, row.value);
        // Clearing keeps a message left by an earlier row from satisfying the non-empty check
        // below.
        error.clear();
        payload = ClearMemoryPayload(&error);
        EXPECT_EQ(payload.has_value(), row.ok);
        if (payload) {
            EXPECT_EQ(ToBytes(*payload), row.bytes);
        } else {
            EXPECT_FALSE(error.empty());
            // The word is a secret: the error never repeats it.
            if (std::string(row.value).size() > 1) {
                EXPECT_EQ(error.find(row.value), std::string::npos);
            }
        }
    }
    // Settings outlive a test in the same process, and the next test expects the default word
    // again.
    platform::Settings().Remove(platform::kProbeMemoryClearWord);
}

TEST(DevicePayloads, StorageSettingsCarryTheClearWordOfTheirSetting)
{
    // The 32 payload bytes end with the first argument three times as a little-endian 16-bit value
    // (0A 00), the second three times (1E 00), the clear word D8 07, and 00 81.
    auto payload = ProbeStoragePayload(10, 30);
    ASSERT_TRUE(payload);
    EXPECT_EQ(FrameBytes(BuildProbeCommand(probecmd::kWriteStorage, *payload)),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x46, 0x05, 0x20, 0x4A, 0x24, 0x4A, 0x24, 0x4A,
                     0x24, 0x8A, 0x02, 0x8A, 0x02, 0x8A, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0A, 0x00, 0x0A, 0x00,
                     0x0A, 0x00, 0x1E, 0x00, 0x1E, 0x00, 0x1E, 0x00, 0xD8, 0x07, 0x00, 0x81, 0xCE}));

    platform::Settings().SetValue(platform::kProbeMemoryClearWord, "34 12");
    payload = ProbeStoragePayload(0xFFFF, 0x1234);
    ASSERT_TRUE(payload);
    // Offset 16 skips the leading 16 bytes and starts at the two arguments. The number 0x1234 is
    // sent low byte first as 34 12, whereas the setting "34 12" is copied in written order, so the
    // same pair appears four times in a row.
    EXPECT_EQ(Bytes(payload->begin() + 16, payload->end()),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x00, 0x81}));
    EXPECT_EQ(ToBytes(*ClearMemoryPayload()), (Bytes{0xFF, 0x34, 0x12}));

    // A one-byte word makes the storage payload fail too, so neither command goes out with a
    // partial clear word.
    platform::Settings().SetValue(platform::kProbeMemoryClearWord, "34");
    std::string error;
    EXPECT_FALSE(ProbeStoragePayload(1, 2, &error));
    EXPECT_FALSE(error.empty());
    platform::Settings().Remove(platform::kProbeMemoryClearWord);
}

}  // namespace
