#pragma once
// Payloads of the commands the frame builds (the frame around them is device_frame.h's): clocks,
// the driller's display commands, the gamma probe's settings and the probe's memory clear.
// Times come in as calendar fields so that callers (and tests) choose the clock.

#include "platform/ole_datetime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- Command codes

namespace probecmd {
constexpr uint8_t kConnect = 0;
constexpr uint8_t kClearMemory = 2;
constexpr uint8_t kReadRecordCount = 3;
constexpr uint8_t kReadStorage = 4;
constexpr uint8_t kWriteStorage = 5;
constexpr uint8_t kSetClock = 14;
constexpr uint8_t kRequestChunk = 17;
constexpr uint8_t kWriteChunk = 18;
constexpr uint8_t kSteeringTest = 24;
constexpr uint8_t kPollRealtime = 25;
constexpr uint8_t kFlowSwitchTest = 32;
constexpr uint8_t kReadClock = 33;
constexpr uint8_t kReadCalibration = 49;
constexpr uint8_t kReadInfo = 50;
constexpr uint8_t kReadWorkingTime = 51;
}  // namespace probecmd

namespace boxcmd {
constexpr uint8_t kPulseTest = 1;     // no payload: start; 00: stop
constexpr uint8_t kAcquisition = 2;   // likewise
constexpr uint8_t kConnect = 4;
}  // namespace boxcmd

namespace displaycmd {
constexpr uint8_t kConnect = 0;
constexpr uint8_t kSetup = 4;
constexpr uint8_t kWaveRange = 5;
constexpr uint8_t kText = 6;
constexpr uint8_t kClock = 7;
constexpr uint8_t kPressures = 8;
constexpr uint8_t kMode = 11;
constexpr uint8_t kValue = 12;
constexpr uint8_t kPump = 20;
}  // namespace displaycmd

namespace depthcmd {
constexpr uint8_t kConnect = 0;
constexpr uint8_t kPoll = 1;
constexpr uint8_t kReverse = 2;
constexpr uint8_t kReset = 3;
}  // namespace depthcmd

namespace gammacmd {
constexpr uint8_t kClearMemory = 2;
constexpr uint8_t kReadRecordCount = 3;
constexpr uint8_t kWriteStorage = 4;
constexpr uint8_t kReadStorage = 5;
constexpr uint8_t kSetClock = 14;
constexpr uint8_t kReadClock = 15;
constexpr uint8_t kSetInterval = 16;
constexpr uint8_t kReadInterval = 17;
constexpr uint8_t kClearUsage = 18;
constexpr uint8_t kReadUsage = 19;
constexpr uint8_t kReadIdentity = 21;
constexpr uint8_t kRealtimeTest = 25;
}  // namespace gammacmd

// The current local time, whole seconds, as calendar fields.
platform::DateTimeFields LocalTimeFields();

// ---- Directional probe

// Command 14, 9 bytes: 06, year (uint16), then BCD of year - 2000, month, day, hour, minute, second.
std::array<uint8_t, 9> ProbeClockPayload(const platform::DateTimeFields& time);

// Command 2: FF and the two-byte clear word of the setting platform::kProbeMemoryClearWord
// (hex text, default "D8 07"). Empty, with *error saying why (never the value), when the
// setting is not exactly two hexadecimal bytes.
std::optional<std::array<uint8_t, 3>> ClearMemoryPayload(std::string* error = nullptr);

// Command 5, the 32 storage-settings bytes: 4A 24 ×3, 8A 02 ×3, FF ×4, the delay (minutes) three
// times, the interval (seconds) three times, the clear word of ClearMemoryPayload (the same value
// in both commands), 00, 81. Empty, with *error as ClearMemoryPayload gives it, when the clear-word
// setting is unusable.
std::optional<std::array<uint8_t, 32>> ProbeStoragePayload(uint16_t delay, uint16_t interval,
                                                           std::string* error = nullptr);

// Command 17: the chunk index (uint16).
std::array<uint8_t, 2> ChunkRequestPayload(uint16_t index);

// Commands 32 and 33: a single 00.
inline constexpr std::array<uint8_t, 1> kZeroBytePayload{0x00};

// ---- Gamma probe

// Command 14, 7 BCD bytes: second, minute, hour, day, day of week (1 = Sunday), month, year's last
// two digits.
std::array<uint8_t, 7> GammaClockPayload(const platform::DateTimeFields& time);
// Day of week of a Gregorian date, 1 = Sunday .. 7 = Saturday.
int DayOfWeekSundayFirst(int year, int month, int day);

// Command 2: 00 00 00 00.
inline constexpr std::array<uint8_t, 4> kGammaClearMemoryPayload{0x00, 0x00, 0x00, 0x00};
// Command 4: delay, interval (uint16 each; values outside 0..65535 keep their low 16 bits, as
// the device field holds).
std::array<uint8_t, 4> GammaStoragePayload(int32_t delay, int32_t interval);
// Command 15: 01.
inline constexpr std::array<uint8_t, 1> kGammaReadClockPayload{0x01};
// Command 16, 8 bytes: the interval, then 7 zero filler bytes.
std::array<uint8_t, 8> GammaIntervalPayload(uint8_t interval);

// ---- Driller's display

// Command 5, 12 bytes: 01, 12, float upper limit, float lower limit, 00, 00 (kPa). A limit that
// is not finite goes as 0 (no inf or NaN leaves for a device).
std::array<uint8_t, 12> DisplayWaveRangePayload(float upperKPa, float lowerKPa);

// Command 7, 8 bytes: year (uint16), month, day, seconds since midnight (uint32).
std::array<uint8_t, 8> DisplayClockPayload(const platform::DateTimeFields& time);

// Command 6: n + 3, 00, the n GBK bytes of the text, 00 (L = n + 3). The text is refused, with the
// box text to show, when its GBK form exceeds 50 bytes or has a character GBK cannot hold.
inline constexpr std::size_t kDisplayTextMaxBytes = 50;
inline constexpr const char* kDisplayTextTooLong = "消息内容超过50字节，未发送！";
inline constexpr const char* kDisplayTextUnsendable = "消息含有无法发送的字符，未发送！";
struct DisplayTextPayload {
    std::vector<uint8_t> payload;  // empty when refused
    std::string refusal;           // the box text when refused, else empty
    bool Refused() const { return !refusal.empty(); }
};
DisplayTextPayload BuildDisplayTextPayload(std::string_view utf8);
DisplayTextPayload BuildDisplayTextPayload(std::u16string_view utf16);

// Command 8, 41 bytes: 00, then 10 floats. Flag 1: sample * 950; flag 0: waveUpperKPa * sample *
// 0.95 (U the wave settings' upper limit). A result that is not finite goes as 0.
std::array<uint8_t, 41> DisplayPressuresPayload(std::span<const float, 10> samples, int flag, float waveUpperKPa);

// Command 12, 6 bytes: display frame number, value id, the four value bytes.
std::array<uint8_t, 6> DisplayValuePayload(uint8_t frameNumber, uint8_t id, std::span<const uint8_t, 4> value);
// The value's four bytes are those of the float (a non-finite value goes as 0).
std::array<uint8_t, 6> DisplayValuePayload(uint8_t frameNumber, uint8_t id, float value);

// Command 11: 1 dial, 2 message.
std::array<uint8_t, 1> DisplayModePayload(uint8_t mode);
// Command 20: 1 pump on, 0 pump off.
std::array<uint8_t, 1> DisplayPumpPayload(bool on);
