/*
 * Turns the payloads of device replies into typed records or into text ready for display. Each
 * parser checks the size before it reads and returns an empty optional when the payload is too
 * short. Where one reply has several layouts, the exact size or the caller's dataFormat selects
 * among them. That format is held by the caller: DataFormatAfterConnect derives it from the
 * connect reply, and it is then passed to the stored-record and realtime parsers.
 * ReplyMinimumPayload gives only a lower bound by device and code, so the parsers' own checks are
 * still needed.
 */
#include "core/devices/device_replies.h"

#include "core/survey/des_cipher.h"
#include "core/telemetry/pressure_pipeline.h"
#include "platform/byte_io.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "shared/utilities.h"

#include <algorithm>

namespace {

using platform::LoadF32;
using platform::LoadU16;
using platform::LoadU32;

// Reinterprets the 16 bits as two's complement, so 0xFFF6 reads as -10.
int16_t LoadI16(const uint8_t* p)
{
    return static_cast<int16_t>(LoadU16(p));
}

int Bcd(uint8_t byte)
{
    return BcdToInt(byte);
}

// Takes the byte as a code point from 0 to 255 and writes it as UTF-8: 0x41 stays one byte, 0xE9
// becomes C3 A9.
void AppendCharacter(std::string& out, uint8_t byte)
{
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
    } else {
        out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
}

// Calendar fields to a date-time; fields that make no date give status Invalid.
platform::OleDateTime DateTimeOf(const platform::DateTimeFields& fields)
{
    return platform::MakeDateTime(fields);
}

}  // namespace

// Where a code has several layouts, the value is the size of the shortest one. A result of 0 means
// that no minimum is set for that device and code.
std::size_t ReplyMinimumPayload(DeviceKind kind, uint8_t code)
{
    switch (kind) {
    case DeviceKind::Probe:
        switch (code) {
        // Four bytes is the record-count form; ParseProbeStoredReply tells the longer records
        // apart.
        case probereply::kStored: return 4;
        case probereply::kStorageSettings: return 4;
        case probereply::kSamplingInterval: return 1;
        case probereply::kClockSet:
        // Six bytes is the short gamma form. ParseProbeClock needs ten for the other one and
        // refuses the sizes between.
        case probereply::kClockRead: return 6;
        case probereply::kCodingChunk:
        case probereply::kCalibrationChunk: return TransferChunk::kPayloadSize;
        case probereply::kCodingAck: return 2;
        case probereply::kRealtime: return ProbeRealtimeRecord::kPayloadSize;
        case probereply::kFlowState: return 3;
        case probereply::kProbeInfo: return ProbeInfoTexts::kPayloadSize;
        case probereply::kWorkingTime: return 4;
        case probereply::kAzimuthalGamma: return kAzimuthalGammaPayloadSize;
        case probereply::kResistivity: return kResistivityPayloadSize;
        case probereply::kSteering: return 8;  // one steering frame
        default: return 0;
        }
    case DeviceKind::Box:
        return code == boxreply::kSamples ? BoxSampleBlock::kPayloadSize : 0;
    case DeviceKind::Display:
        return 0;
    case DeviceKind::DepthUnit:
        return code == depthreply::kReading ? DepthReading::kPayloadSize : 0;
    case DeviceKind::Gamma:
        switch (code) {
        case gammareply::kStored: return 4;
        case gammareply::kStorageSettings: return 4;
        case gammareply::kClockRead: return 7;
        case gammareply::kInterval: return 1;
        case gammareply::kUsageTime: return 4;
        case gammareply::kIdentity: return GammaIdentityTexts::kPayloadSize;
        case gammareply::kRealtime: return kGammaRealtimePayloadSize;
        default: return 0;
        }
    }
    return 0;
}

// Text ends at the first zero byte, or at the end of the span if there is none, so a field filled
// to its last byte needs no terminator.
std::string ByteCharactersText(std::span<const uint8_t> bytes)
{
    std::string text;
    for (uint8_t byte : bytes) {
        if (byte == 0)
            break;
        AppendCharacter(text, byte);
    }
    return text;
}

// ---- Directional probe

int DataFormatAfterConnect(std::span<const uint8_t> payload, int currentFormat)
{
    // Too short to hold the marker, so the reply says nothing about the format and the current one
    // stays.
    if (payload.size() < kAlternativeFormatMarker.size())
        return currentFormat;
    // Only the leading bytes are compared, so data after the marker does not matter. A match
    // selects format 0; no reply selects another format here.
    return std::equal(kAlternativeFormatMarker.begin(), kAlternativeFormatMarker.end(), payload.begin())
               ? 0
               : currentFormat;
}

std::optional<ProbeStoredReply> ParseProbeStoredReply(std::span<const uint8_t> payload, int dataFormat)
{
    const uint8_t* p = payload.data();
    // The exact sizes 4 and 10 are tested before dataFormat is looked at, so these two forms are
    // recognised in either format.
    if (payload.size() == 4)
        return ProbeStoredReply{ProbeRecordCount{LoadU32(p)}};
    // The first member is set to 0 and all ten bytes stay data, whereas ParseGammaStoredReply
    // takes the first four bytes as a number.
    if (payload.size() == 10)
        return ProbeStoredReply{StoredGammaRecord{0, std::vector<uint8_t>(payload.begin(), payload.end())}};

    const bool format0 = dataFormat == 0;
    // Every fixed offset below relies on this check, so reading a further byte in one layout means
    // looking at that layout's minimum too.
    if (payload.size() < (format0 ? kStoredRecordMinimumFormat0 : kStoredRecordMinimumFormat1))
        return std::nullopt;

    ProbeStoredRecord stored;
    stored.index = LoadU32(p);
    platform::DateTimeFields fields;
    if (format0) {
        // Signed tenths: 253 gives 25.3 and -15 gives -1.5.
        stored.record.temperature = static_cast<float>(LoadI16(p + 28)) / 10.0f;
        for (std::size_t i = 0; i < 6; ++i)
            stored.record.raw[i] = static_cast<float>(LoadI16(p + 4 + 2 * i));
        fields.year = 2000 + Bcd(p[20]);
        fields.month = Bcd(p[21]);
        fields.day = Bcd(p[22]);
        fields.hour = Bcd(p[23]);
        fields.minute = Bcd(p[24]);
        fields.second = Bcd(p[25]);
        // One byte in fifths: 36 gives 7.2. The other layout uses a 16-bit value in tenths, where
        // 72 gives the same.
        stored.batteryVoltage = static_cast<float>(p[27]) / 5.0f;
        stored.pumpFlag = p[26] == 1 ? 1 : 0;
    } else {
        stored.record.temperature = static_cast<float>(LoadI16(p + 4)) / 10.0f;
        for (std::size_t i = 0; i < 6; ++i)
            stored.record.raw[i] = static_cast<float>(LoadI16(p + 6 + 2 * i));
        // Here the clock runs from second to year through bytes 18 to 24, the reverse of the other
        // layout. Byte 22, between day and month, is not read.
        fields.year = 2000 + Bcd(p[24]);
        fields.month = Bcd(p[23]);
        fields.day = Bcd(p[21]);
        fields.hour = Bcd(p[20]);
        fields.minute = Bcd(p[19]);
        fields.second = Bcd(p[18]);
        stored.batteryVoltage = static_cast<float>(LoadU16(p + 26)) / 10.0f;
        stored.pumpFlag = p[28] == 1 ? 1 : 0;
    }
    // Fields that make no date do not reject the record; it is returned with an Invalid time, so
    // the status has to be checked before the time is used.
    stored.time = DateTimeOf(fields);
    return ProbeStoredReply{stored};
}

std::optional<ProbeStorageSettings> ParseProbeStorageSettings(std::span<const uint8_t> payload)
{
    const uint8_t* p = payload.data();
    ProbeStorageSettings settings;
    // Exactly four bytes is the gamma form, with the two values and nothing else. The flag tells
    // the caller which form arrived.
    if (payload.size() == 4) {
        settings.gammaForm = true;
        settings.delay = LoadU16(p);
        settings.interval = LoadU16(p + 2);
        return settings;
    }
    // The interval occupies bytes 23 and 24, so 25 bytes is the least that can be read.
    if (payload.size() < 25)
        return std::nullopt;
    // These offsets are those of the first delay and first interval in ProbeStoragePayload, 16 and
    // 22, each moved on by one. Further copies are not compared.
    settings.delay = LoadU16(p + 17);
    settings.interval = LoadU16(p + 23);
    return settings;
}

std::optional<uint8_t> ParseSamplingInterval(std::span<const uint8_t> payload)
{
    if (payload.empty())
        return std::nullopt;
    return payload[0];
}

namespace {

// Reads six bytes from p without a check, so the caller must have made sure of them. The two-digit
// year is placed in 2000 to 2099.
ProbeClockReading ClockFromBcd(const uint8_t* p, bool gammaForm)
{
    ProbeClockReading reading;
    reading.gammaForm = gammaForm;
    reading.fields.year = 2000 + Bcd(p[0]);
    reading.fields.month = Bcd(p[1]);
    reading.fields.day = Bcd(p[2]);
    reading.fields.hour = Bcd(p[3]);
    reading.fields.minute = Bcd(p[4]);
    reading.fields.second = Bcd(p[5]);
    reading.time = DateTimeOf(reading.fields);
    return reading;
}

}  // namespace

std::optional<ProbeClockReading> ParseProbeClock(std::span<const uint8_t> payload)
{
    if (payload.size() == 6)
        return ClockFromBcd(payload.data(), true);
    if (payload.size() < 10)
        return std::nullopt;
    // The clock starts after four leading bytes and takes bytes 4 to 9, hence the minimum of ten.
    return ClockFromBcd(payload.data() + 4, false);
}

std::optional<TransferChunk> ParseTransferChunk(std::span<const uint8_t> payload)
{
    if (payload.size() < TransferChunk::kPayloadSize)
        return std::nullopt;
    TransferChunk chunk;
    chunk.index = LoadU16(payload.data());
    std::copy_n(payload.data() + 2, TransferChunk::kChunkBytes, chunk.bytes.begin());
    return chunk;
}

std::optional<uint16_t> ParseChunkAck(std::span<const uint8_t> payload)
{
    if (payload.size() < 2)
        return std::nullopt;
    return LoadU16(payload.data());
}

std::optional<ProbeRealtimeRecord> ParseProbeRealtimeRecord(std::span<const uint8_t> payload, int dataFormat,
                                                            std::string_view desKey)
{
    if (payload.size() < ProbeRealtimeRecord::kPayloadSize)
        return std::nullopt;
    const uint8_t* p = payload.data();

    ProbeRealtimeRecord record;
    SurveyRecord& s = record.survey;
    s.inclination = LoadF32(p + 0);
    s.azimuth = LoadF32(p + 4);
    s.temperature = LoadF32(p + 8);
    s.gravityToolface = LoadF32(p + 12);
    s.magneticToolface = LoadF32(p + 16);
    s.dip = LoadF32(p + 20);
    s.gt = LoadF32(p + 24);
    s.mt = LoadF32(p + 28);
    // The two sets of six floats lie one after the other, at 32 to 55 and 56 to 79, and are filled
    // in one pass.
    for (std::size_t i = 0; i < 6; ++i) {
        s.corrected[i] = LoadF32(p + 32 + 4 * i);
        s.raw[i] = LoadF32(p + 56 + 4 * i);
    }
    record.batteryVoltage = LoadF32(p + 80);
    record.averageGamma = LoadU16(p + 84);
    record.upGamma = LoadU16(p + 86);
    record.downGamma = LoadU16(p + 88);
    record.toolfaceCount = LoadU16(p + 90);
    record.rotation = p[92];
    // The single byte at 92 puts these values on odd offsets, so they are loaded by address and
    // not through a struct laid over the payload.
    record.spare1 = LoadU16(p + 93);
    record.spare2 = LoadU16(p + 95);

    if (dataFormat == 0) {
        s.temperature = s.temperature / 10;
        // The probe of this format sends the further values first.
        std::swap(s.corrected, s.raw);
        record.batteryVoltage = record.batteryVoltage / 5;
        // The two gamma counts travel enciphered in p[88..95]; only they are taken from the
        // plaintext, the fields that overlap the block keep their bytes as received.
        DesCipher des;
        // The key has to be set before the block is decrypted, and Result is read only after that.
        // The two counts then replace the values loaded from p + 84 and p + 86.
        des.SetKey(desKey);
        des.DecryptBlock(p + 88);
        const auto& plain = des.Result();
        record.averageGamma = LoadU16(plain.data());
        record.upGamma = LoadU16(plain.data() + 2);
    }
    return record;
}

std::optional<ProbeRealtimeRecord> ParseProbeRealtimeRecord(std::span<const uint8_t> payload, int dataFormat)
{
    // Checked here as well, so that a short payload is refused before the setting is read.
    if (payload.size() < ProbeRealtimeRecord::kPayloadSize)
        return std::nullopt;
    // Only format 0 reaches the cipher, so the key setting is not read for other formats.
    if (dataFormat != 0)
        return ParseProbeRealtimeRecord(payload, dataFormat, std::string_view());
    // The parser takes a string_view, so this string must stay alive until the call returns.
    const std::string key = platform::SettingOrDefault(platform::kProbeDesKey);
    return ParseProbeRealtimeRecord(payload, dataFormat, key);
}

std::optional<uint8_t> ParseFlowState(std::span<const uint8_t> payload)
{
    if (payload.size() < 3)
        return std::nullopt;
    // The state is the third byte; the two before it are not examined.
    return payload[2];
}

std::optional<ProbeInfoTexts> ParseProbeInfo(std::span<const uint8_t> payload)
{
    if (payload.size() < ProbeInfoTexts::kPayloadSize)
        return std::nullopt;
    const uint8_t* p = payload.data();
    ProbeInfoTexts texts;
    texts.number = ByteCharactersText(payload.first(16));
    // Year, month and day are plain binary here, with the full year in 16 bits, so 2024, 3 and 5
    // give "2024/3/5". ParseGammaIdentity reads BCD instead.
    texts.date = platform::FormatC("%d/%d/%d", static_cast<int>(LoadU16(p + 19)), static_cast<int>(p[21]),
                                   static_cast<int>(p[22]));
    return texts;
}

std::optional<uint32_t> ParseWorkingTime(std::span<const uint8_t> payload)
{
    if (payload.size() < 4)
        return std::nullopt;
    return LoadU32(payload.data());
}

std::optional<std::string> AzimuthalGammaText(std::span<const uint8_t> payload, const ChannelConverter& convert)
{
    // An empty converter is refused too, since calling an empty std::function throws.
    if (payload.size() < kAzimuthalGammaPayloadSize || !convert)
        return std::nullopt;
    const uint8_t* b = payload.data();
    static constexpr const char* kChannels[4] = {"AGR_GR1", "AGR_GR2", "AGR_GR3", "AGR_GR4"};
    double c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = convert(BcdToInt(b[k]), kChannels[k]);
    // The raw mean uses the bytes as plain integers and drops the fraction: 0x10, 0x10, 0x10 and
    // 0x13 sum to 67, which gives 16, shown as 0x10. The mean of the converted values is taken
    // separately.
    const int averageRaw = (b[0] + b[1] + b[2] + b[3]) / 4;
    const double averageValue = (c[0] + c[1] + c[2] + c[3]) / 4;
    return platform::FormatC(
        "GRA: \t0x%02X -> %.1f\r\nGR1: \t0x%02X -> %.1f\r\nGR2: \t0x%02X -> %.1f\r\nGR3: \t0x%02X -> %.1f\r\n"
        "GR4: \t0x%02X -> %.1f\r\nGR5: \t0x%X%X\r\nGR6: \t0x%X\r\n",
        averageRaw, averageValue, b[0], c[0], b[1], c[1], b[2], c[2], b[3], c[3], b[4], b[5], b[6]);
}

std::optional<std::string> ResistivityText(std::span<const uint8_t> payload, const ChannelConverter& convert)
{
    if (payload.size() < kResistivityPayloadSize || !convert)
        return std::nullopt;
    const uint8_t* p = payload.data();
    // Bytes go to the converter as they are, without the BCD decoding that AzimuthalGammaText
    // applies.
    auto value = [&](std::size_t at, const char* channel) { return convert(p[at], channel); };

    std::string text;
    // One converted channel per line, padded as the dialog's fixed layout expects.
    auto channelLine = [&](const char* label, std::size_t at, const char* channel) {
        text += platform::FormatC("%s\t0x%02X -> %.1f\r\n", label, p[at], value(at, channel));
    };
    // A row's position is also its byte offset in the payload, so reordering or inserting rows
    // would pair labels with the wrong bytes.
    static constexpr struct {
        const char* label;
        const char* channel;
    } kSingles[15] = {
        {"RS: ", "RS_RT"},   {"RSU: ", "RSU_RT"}, {"RSD: ", "RSD_RT"}, {"RSL: ", "RSL_RT"}, {"RSR: ", "RSR_RT"},
        {"RM:  ", "RM_RT"},  {"RMU: ", "RMU_RT"}, {"RMD: ", "RMD_RT"}, {"RML: ", "RML_RT"}, {"RMR: ", "RMR_RT"},
        {"RD:  ", "RD_RT"},  {"RDU: ", "RDU_RT"}, {"RDD: ", "RDD_RT"}, {"RDL: ", "RDL_RT"}, {"RDR: ", "RDR_RT"},
    };
    for (std::size_t i = 0; i < 15; ++i)
        channelLine(kSingles[i].label, i, kSingles[i].channel);

    // R and AR: seven raw bytes, then seven values.
    auto groupOfSeven = [&](const char* label, std::size_t first, const char* channelFormat) {
        text += platform::FormatC("%s\t0x%02X %02X %02X %02X %02X %02X %02X\r\n", label, p[first], p[first + 1],
                                  p[first + 2], p[first + 3], p[first + 4], p[first + 5], p[first + 6]);
        double v[7];
        for (int k = 0; k < 7; ++k) {
            // Channels are numbered from 1, so "R%d_RT" gives R1_RT to R7_RT. The named string
            // keeps the pointer from c_str() valid during the conversion.
            const std::string channel = platform::FormatC(channelFormat, k + 1);
            v[k] = value(first + static_cast<std::size_t>(k), channel.c_str());
        }
        text += platform::FormatC("%s\t%.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f\r\n", label, v[0], v[1], v[2],
                                  v[3], v[4], v[5], v[6]);
    };
    // The groups take bytes 15 to 21 and 22 to 28, directly after the fifteen single channels.
    groupOfSeven("R:  ", 15, "R%d_RT");
    groupOfSeven("AR:  ", 22, "AR%d_RT");

    text += platform::FormatC("RIMG:\t0x%02X %02X %02X %02X %02X %02X %02X %02X\r\n", p[29], p[30], p[31], p[32],
                              p[33], p[34], p[35], p[36]);
    double rimg[8];
    // All eight bytes are converted with the same channel name, unlike the groups of seven.
    for (std::size_t k = 0; k < 8; ++k)
        rimg[k] = value(29 + k, "RIMAG_4_RT");
    text += platform::FormatC("RIMG:\t%.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f\r\n", rimg[0], rimg[1],
                              rimg[2], rimg[3], rimg[4], rimg[5], rimg[6], rimg[7]);

    // Bytes 37 to 44 are shown as one run of hex digits, with no conversion.
    text += platform::FormatC("STR: \t0x%02X%02X%02X%02X%02X%02X%02X%02X\r\n", p[37], p[38], p[39], p[40], p[41],
                              p[42], p[43], p[44]);

    channelLine("GA:  ", 45, "GA_RT");
    channelLine("GU: ", 46, "GU_RT");
    channelLine("GD: ", 47, "GD_RT");
    channelLine("GL: ", 48, "GL_RT");
    channelLine("GR: ", 49, "GR_RT");

    // Offset 57 is the last one read, so kResistivityPayloadSize must never drop below 58.
    text += platform::FormatC("GIMG: \t%02X%02X%02X%02X%02X%02X%02X%02X\r\n", p[50], p[51], p[52], p[53], p[54],
                              p[55], p[56], p[57]);
    return text;
}

// ---- Gamma probe

std::optional<GammaStoredReply> ParseGammaStoredReply(std::span<const uint8_t> payload)
{
    if (payload.size() < 4)
        return std::nullopt;
    const uint32_t first = LoadU32(payload.data());
    // The same leading number is the record count when it stands alone, and the record's first
    // member when data follows. The data is copied, so the result does not depend on the payload
    // buffer.
    if (payload.size() == 4)
        return GammaStoredReply{ProbeRecordCount{first}};
    return GammaStoredReply{StoredGammaRecord{first, std::vector<uint8_t>(payload.begin() + 4, payload.end())}};
}

std::optional<GammaStorageSettings> ParseGammaStorageSettings(std::span<const uint8_t> payload)
{
    if (payload.size() < 4)
        return std::nullopt;
    // Both values are read as signed, so 0xFFFF gives -1; ParseProbeStorageSettings loads its pair
    // unsigned.
    return GammaStorageSettings{LoadI16(payload.data()), LoadI16(payload.data() + 2)};
}

std::optional<ProbeClockReading> ParseGammaClock(std::span<const uint8_t> payload)
{
    if (payload.size() < 7)
        return std::nullopt;
    const uint8_t* p = payload.data();
    ProbeClockReading reading;
    reading.gammaForm = true;
    // The fields lie in the order GammaClockPayload writes, from second to year. Byte 4, the day
    // of week there, is skipped because the date already determines it.
    reading.fields.year = 2000 + Bcd(p[6]);
    reading.fields.month = Bcd(p[5]);
    reading.fields.day = Bcd(p[3]);
    reading.fields.hour = Bcd(p[2]);
    reading.fields.minute = Bcd(p[1]);
    reading.fields.second = Bcd(p[0]);
    reading.time = DateTimeOf(reading.fields);
    return reading;
}

std::optional<std::string> GammaUsageText(std::span<const uint8_t> payload)
{
    if (payload.size() < 4)
        return std::nullopt;
    const int32_t s = platform::LoadI32(payload.data());
    // Whole hours, then the whole minutes left over, with the remaining seconds dropped: 7384
    // gives 2 hours and 3 minutes.
    return platform::FormatC("%d小时%d分", s / 3600, (s % 3600) / 60);
}

std::optional<GammaIdentityTexts> ParseGammaIdentity(std::span<const uint8_t> payload)
{
    if (payload.size() < GammaIdentityTexts::kPayloadSize)
        return std::nullopt;
    const uint8_t* p = payload.data();
    GammaIdentityTexts texts;
    texts.number = ByteCharactersText(payload.first(8));
    // The date is BCD with a two-digit year, so 0x24 becomes 2024.
    texts.date = platform::FormatC("%d年%d月%d日", 2000 + Bcd(p[8]), Bcd(p[9]), Bcd(p[10]));
    return texts;
}

std::optional<std::string> GammaRealtimeText(std::span<const uint8_t> payload)
{
    if (payload.size() < kGammaRealtimePayloadSize)
        return std::nullopt;
    const uint8_t* p = payload.data();
    // The full 16-bit range is spread over the circle, with 65535 as 360 degrees; 16384 shows as
    // 90.0. The floating-point factor avoids integer division.
    const double toolface = LoadU16(p + 7) * 360.0 / 65535.0;
    return platform::FormatC("上伽马：%d 下伽马：%d 平均伽马：%d\r\n旋转状态：%d 工具面：%0.1f", static_cast<int>(LoadU16(p)),
                             static_cast<int>(LoadU16(p + 2)), static_cast<int>(LoadU16(p + 4)),
                             static_cast<int>(p[6]), toolface);
}

// ---- Depth unit

std::optional<DepthReading> ParseDepthReading(std::span<const uint8_t> payload)
{
    if (payload.size() < DepthReading::kPayloadSize)
        return std::nullopt;
    DepthReading reading;
    // The payload bytes are kept beside the decoded numbers, so bytes 4 and 5, which neither
    // number covers, remain available to the caller.
    std::copy_n(payload.begin(), DepthReading::kPayloadSize, reading.bytes.begin());
    reading.encoderCount = platform::LoadI32(payload.data());
    reading.hookloadRaw = LoadU16(payload.data() + 6);
    return reading;
}
