/*
 * Feeds hand-built reply payloads to the device reply parsers and text builders and compares the
 * decoded fields with values worked out by hand. The parsers return an optional, so a test asserts
 * that a result exists before it looks inside, and the short-reply test covers the empty result.
 * Where a reply has several forms, the payload length, the data format number or both choose the
 * form, and the tests walk through these choices. The realtime tests share one payload builder,
 * and the dialog texts are checked with a simple conversion passed in as a function. One test
 * changes a global platform setting and has to remove it again, because format 0 parsing without
 * an explicit key reads it.
 */
#include "core/devices/device_replies.h"

#include "platform/byte_io.h"
#include "platform/settings.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The stand-in conversion: value * 0.5 + length of the channel name.
double StandIn(int value, const char* channel)
{
    // The length term makes the result depend on the channel as well as the value: 10 gives 10.0
    // for "RS_RT" (5 characters) and 11.0 for "RSU_RT" (6).
    return value * 0.5 + static_cast<double>(std::strlen(channel));
}

// Restores a setting to unset when the test ends.
class ScopedSetting {
public:
    // The value takes effect at once and holds until the end of the enclosing scope, so code that
    // needs the setting unset must run before this object is made.
    ScopedSetting(const char* key, const std::string& value) : m_key(key)
    {
        platform::Settings().SetValue(m_key, value);
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so later
    // tests in the same process do not inherit the value.
    ~ScopedSetting() { platform::Settings().Remove(m_key); }

private:
    // An owned copy, so removal does not depend on how long the caller's key string lives.
    std::string m_key;
};

// A minimum is the offset of the last byte read plus one: the realtime record ends at offset 96,
// so it needs 97. Replies with two forms list the shorter one here, such as 4 for the probe
// storage settings; the parser itself checks the length of the longer form.
TEST(DeviceReplies, RouteMinimumsAreTheLastByteEachHandlingReads)
{
    struct Row {
        DeviceKind kind;
        uint8_t code;
        std::size_t minimum;
    };
    const Row rows[] = {
        {DeviceKind::Probe, probereply::kConnect, 0},
        {DeviceKind::Probe, probereply::kStored, 4},
        {DeviceKind::Probe, probereply::kStorageSettings, 4},
        {DeviceKind::Probe, probereply::kClockRead, 6},
        {DeviceKind::Probe, probereply::kCodingChunk, 34},
        {DeviceKind::Probe, probereply::kCodingAck, 2},
        {DeviceKind::Probe, probereply::kRealtime, 97},
        {DeviceKind::Probe, probereply::kFlowState, 3},
        {DeviceKind::Probe, probereply::kCalibrationChunk, 34},
        {DeviceKind::Probe, probereply::kProbeInfo, 23},
        {DeviceKind::Probe, probereply::kWorkingTime, 4},
        {DeviceKind::Probe, probereply::kAzimuthalGamma, 7},
        {DeviceKind::Probe, probereply::kResistivity, 58},
        {DeviceKind::Probe, probereply::kSteering, 8},
        {DeviceKind::Box, 3, 64},
        {DeviceKind::Box, 4, 0},
        {DeviceKind::Display, displayreply::kTextShown, 0},
        {DeviceKind::DepthUnit, depthreply::kReading, 8},
        {DeviceKind::Gamma, gammareply::kStored, 4},
        {DeviceKind::Gamma, gammareply::kClockRead, 7},
        {DeviceKind::Gamma, gammareply::kUsageTime, 4},
        {DeviceKind::Gamma, gammareply::kIdentity, 11},
        {DeviceKind::Gamma, gammareply::kRealtime, 9},
    };
    for (const Row& row : rows) {
        // The cast matters because a uint8_t would be streamed as a character instead of a number.
        SCOPED_TRACE(testing::Message() << DeviceKindName(row.kind) << " reply " << int(row.code));
        EXPECT_EQ(ReplyMinimumPayload(row.kind, row.code), row.minimum);
    }
}

// The marker is a twelve-byte prefix. A payload that starts with it selects format 0; anything
// else returns the format passed in, which is why the second argument varies between 1 and 0 here.
TEST(DeviceReplies, ConnectReplySwitchesToFormatZeroOnlyOnTheMarker)
{
    const Bytes marker{0x00, 0x01, 0x01, 0x03, 0x00, 0x01, 0x05, 0x01, 0x05, 0x00, 0x00, 0x01};
    EXPECT_EQ(DataFormatAfterConnect(marker, 1), 0);

    // Bytes after the marker do not spoil the match, so the comparison must not demand an exact
    // length.
    Bytes longer = marker;
    longer.push_back(0x7F);
    EXPECT_EQ(DataFormatAfterConnect(longer, 1), 0);

    Bytes changed = marker;
    // Changing the last of the twelve bytes shows that the comparison runs to the end of the
    // marker.
    changed[11] = 0x02;
    EXPECT_EQ(DataFormatAfterConnect(changed, 1), 1);
    // Nothing turns format 0 back.
    EXPECT_EQ(DataFormatAfterConnect(changed, 0), 0);
    EXPECT_EQ(DataFormatAfterConnect({}, 0), 0);
    // A cut marker is no marker.
    EXPECT_EQ(DataFormatAfterConnect(std::span(marker).first(11), 1), 1);
}

// Builds the 97-byte realtime payload: twenty floats at offsets 0 to 79, the battery float at 80
// and thirteen bytes of counters from 84 to 96. Float number i holds 1.5 + i, so an expected value
// tells which slot it came from: 9.5 is slot 8.
Bytes RealtimePayload()
{
    Bytes p(97, 0);
    for (int i = 0; i < 20; ++i)
        platform::StoreF32(p.data() + 4 * i, 1.5f + static_cast<float>(i));  // 1.5, 2.5, ...
    platform::StoreF32(p.data() + 80, 12.5f);
    // Little-endian fields in a row: 0x1234, 0x5678, 0x04B1 and 0xD63F as 16-bit values, the
    // single byte 0x9A, then 0x1D17 and 0xEE09. That is 4 * 2 + 1 + 2 * 2 = 13 bytes.
    const uint8_t tail[] = {0x34, 0x12, 0x78, 0x56, 0xB1, 0x04, 0x3F, 0xD6, 0x9A, 0x17, 0x1D, 0x09, 0xEE};
    std::memcpy(p.data() + 84, tail, sizeof tail);
    return p;
}

// Format 1 takes the values as they stand. A key is passed, yet the gamma counts must come out as
// the plain little-endian 0x1234 and 0x5678, so the key has no influence in this format.
TEST(DeviceReplies, RealtimeRecordInFormatOne)
{
    const auto record = ParseProbeRealtimeRecord(RealtimePayload(), 1, "80417qmvzt");
    ASSERT_TRUE(record);
    const SurveyRecord& s = record->survey;
    EXPECT_EQ(s.inclination, 1.5f);
    EXPECT_EQ(s.azimuth, 2.5f);
    EXPECT_EQ(s.temperature, 3.5f);
    EXPECT_EQ(s.gravityToolface, 4.5f);
    EXPECT_EQ(s.magneticToolface, 5.5f);
    EXPECT_EQ(s.dip, 6.5f);
    EXPECT_EQ(s.gt, 7.5f);
    EXPECT_EQ(s.mt, 8.5f);
    // Slots 8 to 13 go to corrected and slots 14 to 19 to raw. These halves are exact in a float,
    // so comparing with EXPECT_EQ needs no tolerance.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.corrected[i], 9.5f + i);
        EXPECT_EQ(s.raw[i], 15.5f + i);
    }
    EXPECT_EQ(record->batteryVoltage, 12.5f);
    EXPECT_EQ(record->averageGamma, 0x1234);
    EXPECT_EQ(record->upGamma, 0x5678);
    EXPECT_EQ(record->downGamma, 0x04B1);
    EXPECT_EQ(record->toolfaceCount, 0xD63F);
    EXPECT_EQ(record->rotation, 0x9A);
    EXPECT_EQ(record->spare1, 0x1D17);
    EXPECT_EQ(record->spare2, 0xEE09);
}

// The same payload read as format 0 differs in four ways: temperature is divided by 10, battery
// voltage by 5, the two groups of six values change places, and the average and up gamma counts
// are deciphered first.
TEST(DeviceReplies, RealtimeRecordInFormatZeroDecryptsTheGammaCounts)
{
    const auto record = ParseProbeRealtimeRecord(RealtimePayload(), 0);  // the default key
    ASSERT_TRUE(record);
    const SurveyRecord& s = record->survey;
    EXPECT_EQ(s.inclination, 1.5f);
    // The expectation is written as a float division because EXPECT_EQ compares exactly; the
    // double literal 0.35 would not equal the float result.
    EXPECT_EQ(s.temperature, 3.5f / 10);
    EXPECT_EQ(record->batteryVoltage, 12.5f / 5);
    // The probe of this format sends the further values before Gx..Mz.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.corrected[i], 15.5f + i);
        EXPECT_EQ(s.raw[i], 9.5f + i);
    }
    // The bytes that format 1 reads as 0x1234 and 0x5678 must decipher to 16 and 32 under the
    // default key.
    EXPECT_EQ(record->averageGamma, 16);
    EXPECT_EQ(record->upGamma, 32);
    // The fields inside the enciphered block keep the bytes as received.
    EXPECT_EQ(record->downGamma, 0x04B1);
    EXPECT_EQ(record->toolfaceCount, 0xD63F);
    EXPECT_EQ(record->rotation, 0x9A);
    EXPECT_EQ(record->spare1, 0x1D17);

    // The key is the setting's.
    ScopedSetting key(platform::kProbeDesKey, "12345abcde");
    // No key is passed, so the parser has to pick up the setting made just above. A different key
    // need not change both counts, hence the check that they are not both the old values.
    const auto other = ParseProbeRealtimeRecord(RealtimePayload(), 0);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->averageGamma == 16 && other->upGamma == 32);
}

// Every payload here is one byte shorter than what its parser needs, which pins the limit exactly:
// 33 bytes for a chunk of 34, 22 for a probe info of 23, nothing at all for the one-byte sampling
// interval.
TEST(DeviceReplies, ShortRepliesGiveNothing)
{
    const Bytes p96(96, 0x11);
    EXPECT_FALSE(ParseProbeRealtimeRecord(p96, 1, "k"));
    EXPECT_FALSE(ParseTransferChunk(Bytes(33, 0)));
    EXPECT_FALSE(ParseChunkAck(Bytes(1, 0)));
    EXPECT_FALSE(ParseProbeInfo(Bytes(22, 0x41)));
    EXPECT_FALSE(ParseWorkingTime(Bytes(3, 0)));
    EXPECT_FALSE(ParseFlowState(Bytes(2, 0)));
    EXPECT_FALSE(ParseSamplingInterval({}));
    EXPECT_FALSE(AzimuthalGammaText(Bytes(6, 0), StandIn));
    EXPECT_FALSE(ResistivityText(Bytes(57, 0), StandIn));
    EXPECT_FALSE(ParseGammaStoredReply(Bytes(3, 0)));
    EXPECT_FALSE(ParseGammaStorageSettings(Bytes(3, 0)));
    EXPECT_FALSE(ParseGammaClock(Bytes(6, 0)));
    EXPECT_FALSE(GammaUsageText(Bytes(3, 0)));
    EXPECT_FALSE(ParseGammaIdentity(Bytes(10, 0)));
    EXPECT_FALSE(GammaRealtimeText(Bytes(8, 0)));
    EXPECT_FALSE(ParseDepthReading(Bytes(7, 0)));
    // The longer forms of the variant replies.
    EXPECT_FALSE(ParseProbeStorageSettings(Bytes(24, 0)));
    // Nine bytes lie between the 6-byte and 10-byte clock forms and match neither; five are too
    // few for both.
    EXPECT_FALSE(ParseProbeClock(Bytes(9, 0)));
    EXPECT_FALSE(ParseProbeClock(Bytes(5, 0)));
}

// Length is looked at first: 4 bytes are a record count and 10 bytes a gamma record. A longer
// payload is a full probe record whose layout depends on the format number.
TEST(DeviceReplies, StoredReplyByLengthAndFormat)
{
    // Record count.
    {
        // Little-endian 0x00002710 is 10000.
        const auto reply = ParseProbeStoredReply(Bytes{0x10, 0x27, 0x00, 0x00}, 1);
        ASSERT_TRUE(reply);
        ASSERT_TRUE(std::holds_alternative<ProbeRecordCount>(*reply));
        EXPECT_EQ(std::get<ProbeRecordCount>(*reply).count, 10000u);
    }
    // A gamma record: number 0 and the whole payload.
    {
        const Bytes ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        const auto reply = ParseProbeStoredReply(ten, 0);
        ASSERT_TRUE(reply);
        ASSERT_TRUE(std::holds_alternative<StoredGammaRecord>(*reply));
        EXPECT_EQ(std::get<StoredGammaRecord>(*reply).number, 0u);
        EXPECT_EQ(std::get<StoredGammaRecord>(*reply).bytes, ten);
    }

    // One record in each format: 2024-06-30 12:34:56, temperature 25.3, readings 1..6 (-6 last).
    Bytes f1(29, 0);
    // Format 1 layout: index at 0, temperature in tenths at 4, six signed 16-bit readings from 6,
    // BCD time from 18, battery in tenths of a volt at 26 and the pump byte at 28, 29 bytes in
    // all.
    platform::StoreU32(f1.data(), 7);
    platform::StoreU16(f1.data() + 4, 253);
    for (int i = 0; i < 6; ++i)
        platform::StoreU16(f1.data() + 6 + 2 * i, static_cast<uint16_t>(i == 5 ? -6 : i + 1));
    // BCD with the second first and the year last. Offset 22 sits between day and month and is
    // filled with 0x99, which must not show up in the decoded time.
    f1[18] = 0x56; f1[19] = 0x34; f1[20] = 0x12; f1[21] = 0x30; f1[22] = 0x99; f1[23] = 0x06; f1[24] = 0x24;
    platform::StoreU16(f1.data() + 26, 37);  // 3.7 V
    f1[28] = 1;

    // Format 0 has the same content in another order: readings from 4, BCD time from 20 with the
    // year first, pump byte at 26, one battery byte at 27 and temperature at 28. The battery unit
    // is a fifth of a volt, so 18 gives 3.6.
    Bytes f0(30, 0);
    platform::StoreU32(f0.data(), 7);
    for (int i = 0; i < 6; ++i)
        platform::StoreU16(f0.data() + 4 + 2 * i, static_cast<uint16_t>(i == 5 ? -6 : i + 1));
    f0[20] = 0x24; f0[21] = 0x06; f0[22] = 0x30; f0[23] = 0x12; f0[24] = 0x34; f0[25] = 0x56;
    f0[26] = 1;
    f0[27] = 18;  // 3.6 V
    platform::StoreU16(f0.data() + 28, 253);

    struct Row {
        const char* name;
        const Bytes* payload;
        int format;
        float battery;
    };
    const Row rows[] = {{"format 1", &f1, 1, 3.7f}, {"format 0", &f0, 0, 3.6f}};
    const auto expectedTime = platform::MakeDateTime({2024, 6, 30, 12, 34, 56});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto reply = ParseProbeStoredReply(*row.payload, row.format);
        ASSERT_TRUE(reply);
        // std::get throws on the wrong alternative, so the kind is asserted before it is used.
        ASSERT_TRUE(std::holds_alternative<ProbeStoredRecord>(*reply));
        const auto& stored = std::get<ProbeStoredRecord>(*reply);
        EXPECT_EQ(stored.index, 7u);
        EXPECT_EQ(stored.record.temperature, 25.3f);
        const std::array<float, 6> raw{1, 2, 3, 4, 5, -6};
        EXPECT_EQ(stored.record.raw, raw);
        // A stored record carries raw readings alone; inclination and the corrected values stay
        // zero after parsing.
        EXPECT_EQ(stored.record.inclination, 0.f);
        EXPECT_EQ(stored.record.corrected, (std::array<float, 6>{}));
        EXPECT_EQ(stored.time, expectedTime);
        EXPECT_EQ(stored.batteryVoltage, row.battery);
        EXPECT_EQ(stored.pumpFlag, 1);

        // One byte short of the format's last field.
        EXPECT_FALSE(ParseProbeStoredReply(std::span(*row.payload).first(row.payload->size() - 1), row.format));
    }
    // Format 1 reads one byte less than format 0.
    EXPECT_TRUE(ParseProbeStoredReply(std::span(f0).first(29), 1));

    // A pump byte other than 1 is 0; BCD that makes no date is an invalid time, not a guess.
    f1[28] = 2;
    // 0x13 is month 13 in BCD. The reply as a whole still parses, and the bad date shows solely in
    // the status of its time, so callers have to look at that status.
    f1[23] = 0x13;
    const auto odd = ParseProbeStoredReply(f1, 1);
    ASSERT_TRUE(odd);
    EXPECT_EQ(std::get<ProbeStoredRecord>(*odd).pumpFlag, 0);
    EXPECT_EQ(std::get<ProbeStoredRecord>(*odd).time.status, platform::OleDateTime::Invalid);
}

// The 4-byte settings form has delay at 0 and interval at 2; the long form has them at 17 and 23.
// The clock forms are told apart by length in the same way, and gammaForm reports which one was
// found.
TEST(DeviceReplies, StorageSettingsAndClocksByForm)
{
    const auto gamma = ParseProbeStorageSettings(Bytes{0x05, 0x00, 0x3C, 0x00});
    ASSERT_TRUE(gamma);
    EXPECT_TRUE(gamma->gammaForm);
    EXPECT_EQ(gamma->delay, 5);
    EXPECT_EQ(gamma->interval, 60);

    // The 0xAA filling exposes a wrong offset: a field read from untouched bytes would give 43690.
    Bytes probe(32, 0xAA);
    platform::StoreU16(probe.data() + 17, 30);
    // The largest 16-bit value shows that this interval is unsigned and does not turn into -1.
    platform::StoreU16(probe.data() + 23, 65535);
    const auto full = ParseProbeStorageSettings(probe);
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->gammaForm);
    EXPECT_EQ(full->delay, 30);
    EXPECT_EQ(full->interval, 65535);

    const auto six = ParseProbeClock(Bytes{0x24, 0x06, 0x30, 0x12, 0x34, 0x56});
    ASSERT_TRUE(six);
    EXPECT_TRUE(six->gammaForm);
    EXPECT_EQ(six->fields, (platform::DateTimeFields{2024, 6, 30, 12, 34, 56}));

    // In the 10-byte form the BCD time starts at offset 4; the four 0xFF bytes in front are
    // skipped.
    const auto ten = ParseProbeClock(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x25, 0x12, 0x31, 0x23, 0x59, 0x58});
    ASSERT_TRUE(ten);
    EXPECT_FALSE(ten->gammaForm);
    EXPECT_EQ(ten->fields, (platform::DateTimeFields{2025, 12, 31, 23, 59, 58}));
    EXPECT_EQ(ten->time, platform::MakeDateTime(ten->fields));

    // Gamma reply 15: second first, the day of week p[4] not read.
    const auto gammaClock = ParseGammaClock(Bytes{0x56, 0x34, 0x12, 0x30, 0x07, 0x06, 0x24});
    ASSERT_TRUE(gammaClock);
    EXPECT_EQ(gammaClock->fields, (platform::DateTimeFields{2024, 6, 30, 12, 34, 56}));

    // Here the delay is signed, so 0xFFFF reads as -1.
    const auto settings = ParseGammaStorageSettings(Bytes{0xFF, 0xFF, 0x10, 0x00});
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->delay, -1);
    EXPECT_EQ(settings->interval, 16);
}

TEST(DeviceReplies, ChunksAcksAndSmallFields)
{
    // A chunk is a little-endian 16-bit index followed by 32 data bytes. The payload is 40 bytes
    // long to show that the six beyond the needed 34 are ignored.
    Bytes chunk(40, 0);
    chunk[0] = 0x1F;
    for (int i = 0; i < 32; ++i)
        chunk[2 + i] = static_cast<uint8_t>(0xA0 + i);
    const auto parsed = ParseTransferChunk(chunk);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->index, 31);
    EXPECT_EQ(parsed->bytes[0], 0xA0);
    EXPECT_EQ(parsed->bytes[31], 0xBF);

    EXPECT_EQ(ParseChunkAck(Bytes{0x06, 0x00}), 6);
    // The state is the third byte; the two 9s before it would reveal a wrong offset.
    EXPECT_EQ(ParseFlowState(Bytes{9, 9, 13}), 13);
    EXPECT_EQ(ParseSamplingInterval(Bytes{7}), 7);
    EXPECT_EQ(ParseWorkingTime(Bytes{0x8D, 0x0E, 0x00, 0x00}), 3725u);

    // The encoder count takes offsets 0 to 3 and the hookload 6 and 7. The 0xEE bytes between them
    // belong to neither, and the ninth byte is surplus.
    Bytes depth{0x10, 0x27, 0x00, 0x00, 0xEE, 0xEE, 0x34, 0x12, 0x99};
    const auto reading = ParseDepthReading(depth);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->encoderCount, 10000);
    EXPECT_EQ(reading->hookloadRaw, 0x1234);
    EXPECT_TRUE(std::equal(reading->bytes.begin(), reading->bytes.end(), depth.begin()));

    const auto count = ParseGammaStoredReply(Bytes{0, 0, 0, 0});
    ASSERT_TRUE(count);
    EXPECT_EQ(std::get<ProbeRecordCount>(*count).count, 0u);
    // With more than 4 bytes the first four become the record number and the rest the record,
    // whereas exactly 4 bytes are a count.
    const auto record = ParseGammaStoredReply(Bytes{3, 0, 0, 0, 0xAB, 0xCD});
    ASSERT_TRUE(record);
    EXPECT_EQ(std::get<StoredGammaRecord>(*record).number, 3u);
    EXPECT_EQ(std::get<StoredGammaRecord>(*record).bytes, (Bytes{0xAB, 0xCD}));
}

TEST(DeviceReplies, TextsOfTheDialogs)
{
    // 3725 s is 1 h 2 min 5 s; the remaining seconds are cut off, not rounded.
    EXPECT_EQ(GammaUsageText(Bytes{0x8D, 0x0E, 0x00, 0x00}), "1小时2分");  // 3725 s
    EXPECT_EQ(GammaUsageText(Bytes{0x00, 0x00, 0x00, 0x00}), "0小时0分");

    // The number ends at the zero byte, so the 'X' behind it must not appear. The date is BCD at
    // offsets 8 to 10 and loses its leading zeros: 0x03 becomes 3.
    Bytes identity{'G', 'M', '-', '0', '0', '7', 0, 'X', 0x24, 0x03, 0x15, 0xFF};
    const auto gamma = ParseGammaIdentity(identity);
    ASSERT_TRUE(gamma);
    EXPECT_EQ(gamma->number, "GM-007");
    EXPECT_EQ(gamma->date, "2024年3月15日");

    // Up, down and average counts, rotation byte, then a 16-bit toolface where 65535 stands for
    // 360 degrees: 0x7FFF gives 179.997, shown as 180.0. The literal comparison further down does
    // not depend on FormatC.
    Bytes realtime{0x64, 0x00, 0xC8, 0x00, 0x96, 0x00, 0x02, 0xFF, 0x7F};
    EXPECT_EQ(GammaRealtimeText(realtime),
              platform::FormatC("上伽马：%d 下伽马：%d 平均伽马：%d\r\n旋转状态：%d 工具面：%0.1f", 100, 200, 150, 2,
                                32767 * 360.0 / 65535));
    EXPECT_EQ(GammaRealtimeText(realtime), "上伽马：100 下伽马：200 平均伽马：150\r\n旋转状态：2 工具面：180.0");

    // Unlike the BCD dates elsewhere, year, month and day are plain binary here, at offsets 19, 21
    // and 22.
    Bytes info(23, 0);
    const char number[] = "PX2024-0613ABCDE";  // 16 characters
    std::memcpy(info.data(), number, 16);
    platform::StoreU16(info.data() + 19, 2024);
    info[21] = 6;
    info[22] = 13;
    const auto probe = ParseProbeInfo(info);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->number, "PX2024-0613ABCDE");
    EXPECT_EQ(probe->date, "2024/6/13");

    // Bytes above 0x7F stay one character each.
    EXPECT_EQ(ByteCharactersText(Bytes{'A', 0xE9, 'B'}), "A\u00E9B");
}

// The first four bytes are BCD: 0x12 is converted as 12, giving 12 * 0.5 + 7 = 13.0, where 7 is
// the length of the channel name. The four results 13, 24, 56.5 and 10.5 average to 26.0.
TEST(DeviceReplies, AzimuthalGammaTextAsTheLwdDialogShowsIt)
{
    const Bytes p{0x12, 0x34, 0x99, 0x07, 0xAB, 0x0C, 0xD};
    const auto text = AzimuthalGammaText(p, StandIn);
    ASSERT_TRUE(text);
    // BCD to decimal before the conversion; the raw average in integers.
    const double c1 = 12 * 0.5 + 7, c2 = 34 * 0.5 + 7, c3 = 99 * 0.5 + 7, c4 = 7 * 0.5 + 7;
    // The raw sum is 230, and integer division makes it 57, or 0x39.
    const int average = (0x12 + 0x34 + 0x99 + 0x07) / 4;
    EXPECT_EQ(*text, platform::FormatC("GRA: \t0x%02X -> %.1f\r\nGR1: \t0x%02X -> %.1f\r\nGR2: \t0x%02X -> %.1f\r\n"
                                       "GR3: \t0x%02X -> %.1f\r\nGR4: \t0x%02X -> %.1f\r\nGR5: \t0x%X%X\r\n"
                                       "GR6: \t0x%X\r\n",
                                       average, (c1 + c2 + c3 + c4) / 4, 0x12, c1, 0x34, c2, 0x99, c3, 0x07, c4, 0xAB,
                                       0x0C, 0x0D));
    EXPECT_NE(text->find("GRA: \t0x39 -> "), std::string::npos);
    // The last digits are printed without padding, so 0xAB and 0x0C join to ABC, not AB0C.
    EXPECT_NE(text->find("GR5: \t0xABC\r\nGR6: \t0xD\r\n"), std::string::npos);
}

TEST(DeviceReplies, ResistivityTextAsTheLwdDialogShowsIt)
{
    // Steps of 3 from 0x10 reach 187 at offset 57, so all 58 bytes differ and a swapped offset
    // changes the text.
    Bytes p(58);
    for (int i = 0; i < 58; ++i)
        p[i] = static_cast<uint8_t>(0x10 + 3 * i);
    std::vector<std::string> seen;
    // Records the channel of each conversion while passing the value on, so both the text and the
    // calls made can be checked.
    const auto text = ResistivityText(p, [&](int value, const char* channel) {
        seen.emplace_back(channel);
        return StandIn(value, channel);
    });
    ASSERT_TRUE(text);

    // The byte is converted as it is, with no BCD step, unlike the azimuthal gamma values.
    auto v = [&](int at, const char* channel) { return StandIn(p[at], channel); };
    const char* kFormat =
        "RS: \t0x%02X -> %.1f\r\nRSU: \t0x%02X -> %.1f\r\nRSD: \t0x%02X -> %.1f\r\nRSL: \t0x%02X -> %.1f\r\nRSR: "
        "\t0x%02X -> %.1f\r\nRM:  \t0x%02X -> %.1f\r\nRMU: \t0x%02X -> %.1f\r\nRMD: \t0x%02X -> %.1f\r\nRML: \t0x%02X "
        "-> %.1f\r\nRMR: \t0x%02X -> %.1f\r\nRD:  \t0x%02X -> %.1f\r\nRDU: \t0x%02X -> %.1f\r\nRDD: \t0x%02X -> "
        "%.1f\r\nRDL: \t0x%02X -> %.1f\r\nRDR: \t0x%02X -> %.1f\r\nR:  \t0x%02X %02X %02X %02X %02X %02X %02X\r\nR:  "
        "\t%.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f\r\nAR:  \t0x%02X %02X %02X %02X %02X %02X %02X\r\nAR:  \t%.1f "
        "| %.1f | %.1f | %.1f | %.1f | %.1f | %.1f\r\nRIMG:\t0x%02X %02X %02X %02X %02X %02X %02X %02X\r\nRIMG:\t%.1f | "
        "%.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f\r\nSTR: \t0x%02X%02X%02X%02X%02X%02X%02X%02X\r\nGA:  \t0x%02X -> "
        "%.1f\r\nGU: \t0x%02X -> %.1f\r\nGD: \t0x%02X -> %.1f\r\nGL: \t0x%02X -> %.1f\r\nGR: \t0x%02X -> %.1f\r\nGIMG: "
        "\t%02X%02X%02X%02X%02X%02X%02X%02X\r\n";
    // The R, AR and RIMG groups print all their raw bytes first and the converted values on a
    // second line, so the arguments follow that order. The eight RIMG bytes share one channel.
    const std::string expected = platform::FormatC(
        kFormat,
        p[0], v(0, "RS_RT"), p[1], v(1, "RSU_RT"), p[2], v(2, "RSD_RT"), p[3], v(3, "RSL_RT"), p[4], v(4, "RSR_RT"),
        p[5], v(5, "RM_RT"), p[6], v(6, "RMU_RT"), p[7], v(7, "RMD_RT"), p[8], v(8, "RML_RT"), p[9], v(9, "RMR_RT"),
        p[10], v(10, "RD_RT"), p[11], v(11, "RDU_RT"), p[12], v(12, "RDD_RT"), p[13], v(13, "RDL_RT"), p[14],
        v(14, "RDR_RT"),
        p[15], p[16], p[17], p[18], p[19], p[20], p[21],
        v(15, "R1_RT"), v(16, "R2_RT"), v(17, "R3_RT"), v(18, "R4_RT"), v(19, "R5_RT"), v(20, "R6_RT"), v(21, "R7_RT"),
        p[22], p[23], p[24], p[25], p[26], p[27], p[28],
        v(22, "AR1_RT"), v(23, "AR2_RT"), v(24, "AR3_RT"), v(25, "AR4_RT"), v(26, "AR5_RT"), v(27, "AR6_RT"),
        v(28, "AR7_RT"),
        p[29], p[30], p[31], p[32], p[33], p[34], p[35], p[36],
        v(29, "RIMAG_4_RT"), v(30, "RIMAG_4_RT"), v(31, "RIMAG_4_RT"), v(32, "RIMAG_4_RT"), v(33, "RIMAG_4_RT"),
        v(34, "RIMAG_4_RT"), v(35, "RIMAG_4_RT"), v(36, "RIMAG_4_RT"),
        p[37], p[38], p[39], p[40], p[41], p[42], p[43], p[44],
        p[45], v(45, "GA_RT"), p[46], v(46, "GU_RT"), p[47], v(47, "GD_RT"), p[48], v(48, "GL_RT"), p[49],
        v(49, "GR_RT"),
        p[50], p[51], p[52], p[53], p[54], p[55], p[56], p[57]);
    EXPECT_EQ(*text, expected);
    // RDR goes through its own channel; STR and GIMG are never converted.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "RDR_RT"), seen.end());
    // One call per converted byte, 42 in total; the 16 bytes of STR and GIMG make up the rest of
    // the 58.
    EXPECT_EQ(seen.size(), 15u + 7 + 7 + 8 + 5);
}

}  // namespace
