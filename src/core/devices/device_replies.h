#pragma once
// Payload parsers for the replies of the five devices. Each takes the payload bytes of one
// verified reply and returns typed values; a payload shorter than the fields a parser reads gives
// nothing (no field is ever taken as 0). Handlers route by (device kind, code) with the minimum
// of ReplyMinimumPayload, so a reply that reaches a parser is normally long enough; the parsers
// check again for the variants whose length depends on the form (probe 3, 4, 14, 33).
//
// Multi-byte fields are little-endian; p[k] below is payload byte k.

#include "core/devices/device_frame.h"
#include "core/survey/survey_computation.h"
#include "platform/ole_datetime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// ---- Reply codes (the box's are in pressure_pipeline.h, boxreply::)

namespace probereply {
constexpr uint8_t kConnect = 0;
constexpr uint8_t kMemoryCleared = 2;     // "数据已清空！"
constexpr uint8_t kStored = 3;            // record count, a gamma record or a stored survey record
constexpr uint8_t kStorageSettings = 4;
constexpr uint8_t kStorageWritten = 5;    // "设置成功！"
constexpr uint8_t kSet = 8;               // "设置成功！"
constexpr uint8_t kSamplingInterval = 9;
constexpr uint8_t kClockSet = 14;
constexpr uint8_t kCodingChunk = 17;
constexpr uint8_t kCodingAck = 18;
constexpr uint8_t kSteering = 24;
constexpr uint8_t kRealtime = 25;
constexpr uint8_t kFlowState = 32;
constexpr uint8_t kClockRead = 33;
constexpr uint8_t kCalibrationChunk = 49;
constexpr uint8_t kProbeInfo = 50;
constexpr uint8_t kWorkingTime = 51;
constexpr uint8_t kAzimuthalGamma = 209;
constexpr uint8_t kResistivity = 210;
}  // namespace probereply

namespace gammareply {
constexpr uint8_t kMemoryCleared = 2;     // "数据已清空"
constexpr uint8_t kStored = 3;
constexpr uint8_t kStorageWritten = 4;    // 4, 16, 20: "设置成功"
constexpr uint8_t kStorageSettings = 5;
constexpr uint8_t kClockSet = 14;         // "校时成功"
constexpr uint8_t kClockRead = 15;
constexpr uint8_t kIntervalSet = 16;
constexpr uint8_t kInterval = 17;
constexpr uint8_t kUsageCleared = 18;     // "使用时间已清零"
constexpr uint8_t kUsageTime = 19;
constexpr uint8_t kSet20 = 20;
constexpr uint8_t kIdentity = 21;
constexpr uint8_t kRealtime = 25;
}  // namespace gammareply

namespace displayreply {
constexpr uint8_t kConnect = 0;
constexpr uint8_t kTextShown = 6;         // "发送成功！"
}  // namespace displayreply

namespace depthreply {
constexpr uint8_t kReading = 1;
constexpr uint8_t kReverse = 2;
constexpr uint8_t kReset = 3;
}  // namespace depthreply

// The smallest payload the handling of a reply reads, for its route: the shortest form where a
// reply has several (probe 3: the 4-byte count; probe 4: the 4-byte form; probe 14, 33: the
// 6-byte form), 0 for replies that read nothing. Codes nobody handles give 0 as well.
std::size_t ReplyMinimumPayload(DeviceKind kind, uint8_t code);

// ---- Directional probe

// Format 0 is announced by a connect reply whose first 12 payload bytes are this marker.
inline constexpr std::array<uint8_t, 12> kAlternativeFormatMarker{0x00, 0x01, 0x01, 0x03, 0x00, 0x01,
                                                                  0x05, 0x01, 0x05, 0x00, 0x00, 0x01};
// The data format after a connect reply: 0 when the payload starts with the marker, else the
// current one (no reply turns format 0 back to 1).
int DataFormatAfterConnect(std::span<const uint8_t> payload, int currentFormat);

// Reply 3, 4-byte payload: the number of stored records.
struct ProbeRecordCount {
    uint32_t count = 0;
};
// Reply 3, 10-byte payload (gamma probe reply 3 with a record as well): one stored gamma record
// for the gamma history dialog: its number and the record's bytes.
struct StoredGammaRecord {
    uint32_t number = 0;
    std::vector<uint8_t> bytes;
};
// Reply 3 otherwise: one stored survey record by the data format.
struct ProbeStoredRecord {
    uint32_t index = 0;
    SurveyRecord record;           // temperature and the six raw readings; the rest 0
    platform::OleDateTime time;    // from BCD fields (status Invalid when they make no date)
    float batteryVoltage = 0.f;
    int32_t pumpFlag = 0;          // 0/1
};
// Payload sizes of a stored record by data format (format 1 reads up to p[28], format 0 p[29]).
inline constexpr std::size_t kStoredRecordMinimumFormat1 = 29;
inline constexpr std::size_t kStoredRecordMinimumFormat0 = 30;
using ProbeStoredReply = std::variant<ProbeRecordCount, StoredGammaRecord, ProbeStoredRecord>;
// Empty for a stored record shorter than its format reads.
std::optional<ProbeStoredReply> ParseProbeStoredReply(std::span<const uint8_t> payload, int dataFormat);

// Reply 4: the gamma probe's storage settings (4-byte form, for CGmLogSetDlg) or the probe's
// (CLogSetDlg: delay uint16 p[17], interval uint16 p[23]; needs 25 bytes).
struct ProbeStorageSettings {
    bool gammaForm = false;   // the 4-byte form
    int32_t delay = 0;        // minutes
    int32_t interval = 0;     // seconds
};
std::optional<ProbeStorageSettings> ParseProbeStorageSettings(std::span<const uint8_t> payload);

// Reply 9 and gamma reply 17: the sampling interval byte p[0].
std::optional<uint8_t> ParseSamplingInterval(std::span<const uint8_t> payload);

// Replies 14 and 33: the probe clock. The 6-byte form goes to the gamma settings dialog
// (BCD p[0] year - 2000, p[1] month, p[2] day, p[3] hour, p[4] minute, p[5] second), any other to
// the probe clock dialog (the same fields at p[4..9]; needs 10 bytes). Every field is BCD.
struct ProbeClockReading {
    bool gammaForm = false;
    platform::DateTimeFields fields;
    platform::OleDateTime time;   // status Invalid when the fields make no date
};
std::optional<ProbeClockReading> ParseProbeClock(std::span<const uint8_t> payload);

// Replies 17 and 49: one 32-byte chunk of the coding table or of the calibration block.
struct TransferChunk {
    static constexpr std::size_t kChunkBytes = 32;
    static constexpr std::size_t kPayloadSize = 2 + kChunkBytes;
    uint16_t index = 0;
    std::array<uint8_t, kChunkBytes> bytes{};
};
std::optional<TransferChunk> ParseTransferChunk(std::span<const uint8_t> payload);

// Reply 18: the acknowledged chunk index.
std::optional<uint16_t> ParseChunkAck(std::span<const uint8_t> payload);

// Reply 25: the real-time record. Fields in order: the 20 floats (inclination .. MT, Gx..Mz,
// six further values), battery voltage, average, up and down gamma counts, the azimuthal-gamma
// rotation value and toolface count (360/65535 degree per count), two spare words.
struct ProbeRealtimeRecord {
    static constexpr std::size_t kPayloadSize = 97;

    SurveyRecord survey;          // corrected[] = Gx..Mz, raw[] = the six further values
    float batteryVoltage = 0.f;
    uint16_t averageGamma = 0;
    uint16_t upGamma = 0;
    uint16_t downGamma = 0;
    uint8_t rotation = 0;
    uint16_t toolfaceCount = 0;
    uint16_t spare1 = 0;
    uint16_t spare2 = 0;

    bool operator==(const ProbeRealtimeRecord&) const = default;
};
// Format 0 (dataFormat 0): temperature / 10, the two six-float blocks exchanged, battery / 5,
// and the average and up gamma counts from the DES decryption of p[88..95] under desKey.
std::optional<ProbeRealtimeRecord> ParseProbeRealtimeRecord(std::span<const uint8_t> payload, int dataFormat,
                                                            std::string_view desKey);
// The same with the key setting (platform::kProbeDesKey, its default when unset).
std::optional<ProbeRealtimeRecord> ParseProbeRealtimeRecord(std::span<const uint8_t> payload, int dataFormat);

// Reply 32: the flow-switch state byte p[2].
std::optional<uint8_t> ParseFlowState(std::span<const uint8_t> payload);

// Reply 50: probe number p[0..15] (each byte one character, up to the first 0; bytes above 0x7F
// as the characters U+0080..U+00FF) and the calibration date "%d/%d/%d" of (uint16 p[19..20],
// p[21], p[22]). Texts are UTF-8.
struct ProbeInfoTexts {
    static constexpr std::size_t kPayloadSize = 23;
    std::string number;
    std::string date;
};
std::optional<ProbeInfoTexts> ParseProbeInfo(std::span<const uint8_t> payload);

// Reply 51: seconds of work, uint32 p[0..3].
std::optional<uint32_t> ParseWorkingTime(std::span<const uint8_t> payload);

// The LWD conversion the texts of replies 209 and 210 use (TarvelDlg::CalVAR).
using ChannelConverter = std::function<double(int value, const char* channel)>;

// Reply 209 (7 bytes): the azimuthal-gamma text of the LWD test dialog (control 1202).
inline constexpr std::size_t kAzimuthalGammaPayloadSize = 7;
std::optional<std::string> AzimuthalGammaText(std::span<const uint8_t> payload, const ChannelConverter& convert);
// Reply 210 (58 bytes): the resistivity text of the LWD test dialog (control 1203).
inline constexpr std::size_t kResistivityPayloadSize = 58;
std::optional<std::string> ResistivityText(std::span<const uint8_t> payload, const ChannelConverter& convert);

// ---- Gamma probe

// Reply 3: a 4-byte payload is the record count; a longer one a record (number uint32 p[0..3],
// the record's bytes from p[4]).
using GammaStoredReply = std::variant<ProbeRecordCount, StoredGammaRecord>;
std::optional<GammaStoredReply> ParseGammaStoredReply(std::span<const uint8_t> payload);

// Reply 5: delay int16 p[0..1], interval int16 p[2..3].
struct GammaStorageSettings {
    int32_t delay = 0;
    int32_t interval = 0;
};
std::optional<GammaStorageSettings> ParseGammaStorageSettings(std::span<const uint8_t> payload);

// Reply 15: the probe's clock (BCD: second p[0], minute p[1], hour p[2], day p[3], month p[5],
// year - 2000 p[6]; p[4], the day of week, is not read).
std::optional<ProbeClockReading> ParseGammaClock(std::span<const uint8_t> payload);

// Reply 19: "%d小时%d分" of the int32 seconds of use p[0..3] (control 1154).
std::optional<std::string> GammaUsageText(std::span<const uint8_t> payload);

// Reply 21: probe number p[0..7] (each byte one character, as in reply 50) for control 1149 and
// "%d年%d月%d日" of (2000 + BCD p[8], BCD p[9], BCD p[10]) for control 1150.
struct GammaIdentityTexts {
    static constexpr std::size_t kPayloadSize = 11;
    std::string number;
    std::string date;
};
std::optional<GammaIdentityTexts> ParseGammaIdentity(std::span<const uint8_t> payload);

// Reply 25: "上伽马：%d 下伽马：%d 平均伽马：%d\r\n旋转状态：%d 工具面：%0.1f" (control 1202).
inline constexpr std::size_t kGammaRealtimePayloadSize = 9;
std::optional<std::string> GammaRealtimeText(std::span<const uint8_t> payload);

// ---- Depth unit

// Reply 1: one 8-byte reading (int32 encoder count, two unused bytes, uint16 hookload raw value);
// bytes are the payload's first 8, as CDepthSysDlg::OnDepthRecord takes them.
struct DepthReading {
    static constexpr std::size_t kPayloadSize = 8;
    int32_t encoderCount = 0;
    uint16_t hookloadRaw = 0;
    std::array<uint8_t, kPayloadSize> bytes{};
};
std::optional<DepthReading> ParseDepthReading(std::span<const uint8_t> payload);

// ---- Shared by the text parsers

// Bytes as characters, one each, up to the first 0 (UTF-8 result; 0x80..0xFF become U+0080..U+00FF).
std::string ByteCharactersText(std::span<const uint8_t> bytes);
