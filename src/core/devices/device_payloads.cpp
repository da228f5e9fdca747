/*
 * Builds the payload bytes of outgoing device commands from plain values, calendar fields and
 * settings. Clock builders take their time from the caller, and LocalTimeFields alone reads the
 * system clock. Floats pass through FiniteOrZero on their way to platform::StoreF32. No state is
 * kept between calls, but the probe's clear and storage payloads read a setting each time and come
 * back empty when it is unusable. The display text builders report a refusal inside their result
 * instead, so callers have to check either one before sending.
 */
#include "core/devices/device_payloads.h"

#include "platform/byte_io.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "shared/utilities.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace {

// The mask keeps the two lowest decimal digits, so 24 becomes 0x24 and higher digits are dropped.
uint8_t BcdByte(int value)
{
    return static_cast<uint8_t>(IntToBcd(value) & 0xFF);
}

float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

}  // namespace

platform::DateTimeFields LocalTimeFields()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, whereas localtime returns a shared static one
    // that another thread could overwrite.
    localtime_r(&now, &local);
    platform::DateTimeFields fields;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
    fields.year = local.tm_year + 1900;
    fields.month = local.tm_mon + 1;
    fields.day = local.tm_mday;
    fields.hour = local.tm_hour;
    fields.minute = local.tm_min;
    // A leap second shows as :59, as the devices' clocks know no :60.
    fields.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return fields;
}

// ---- Directional probe

std::array<uint8_t, 9> ProbeClockPayload(const platform::DateTimeFields& time)
{
    std::array<uint8_t, 9> payload{};
    payload[0] = 0x06;
    platform::StoreU16(payload.data() + 1, static_cast<uint16_t>(time.year));
    // The year goes out twice: 2024 is stored whole in bytes 1 and 2, then as 0x24 here. One BCD
    // byte covers only 2000 to 2099.
    payload[3] = BcdByte(time.year - 2000);
    payload[4] = BcdByte(time.month);
    payload[5] = BcdByte(time.day);
    payload[6] = BcdByte(time.hour);
    payload[7] = BcdByte(time.minute);
    payload[8] = BcdByte(time.second);
    return payload;
}

std::optional<std::array<uint8_t, 3>> ClearMemoryPayload(std::string* error)
{
    const std::string word = platform::SettingOrDefault(platform::kProbeMemoryClearWord);
    std::array<uint8_t, 3> payload{0xFF, 0x00, 0x00};
    // One byte more than the word so that a longer setting is noticed, not cut.
    std::array<uint8_t, 3> bytes{};
    const std::u16string text = platform::Utf8ToUtf16(word);
    const std::size_t n = HexTextToBytes(text, bytes.data(), bytes.size());
    // Everything after the two pairs must be blanks, or the setting holds more than the word.
    bool onlyTwoPairs = n == 2;
    if (onlyTwoPairs) {
        std::size_t digits = 0;
        for (char c : word)
            if (c != ' ')
                ++digits;
        // The byte count alone does not show what else the text holds. "D8 07" has four non-blank
        // characters and passes; "D8 07 1" has five and is refused, whatever the conversion made
        // of the odd digit. Only spaces count as blanks.
        onlyTwoPairs = digits == 4;
    }
    if (!onlyTwoPairs) {
        if (error)
            *error = std::string("the setting ") + platform::kProbeMemoryClearWord +
                     " is not two hexadecimal bytes";
        return std::nullopt;
    }
    payload[1] = bytes[0];
    payload[2] = bytes[1];
    return payload;
}

std::optional<std::array<uint8_t, 32>> ProbeStoragePayload(uint16_t delay, uint16_t interval, std::string* error)
{
    // Done first, so that an unusable setting ends the build with *error already filled in.
    const std::optional<std::array<uint8_t, 3>> clear = ClearMemoryPayload(error);
    if (!clear)
        return std::nullopt;
    std::array<uint8_t, 32> payload{0x4A, 0x24, 0x4A, 0x24, 0x4A, 0x24, 0x8A, 0x02,
                                    0x8A, 0x02, 0x8A, 0x02, 0xFF, 0xFF, 0xFF, 0xFF};
    // The copies of delay land at offsets 16, 18 and 20 and those of interval at 22, 24 and 26,
    // which leaves byte 28 free for the clear word.
    for (std::size_t i = 0; i < 3; ++i) {
        platform::StoreU16(payload.data() + 16 + 2 * i, delay);
        platform::StoreU16(payload.data() + 22 + 2 * i, interval);
    }
    // Index 0 of the clear payload is its leading FF, which does not belong to the word and is
    // left out.
    payload[28] = (*clear)[1];
    payload[29] = (*clear)[2];
    payload[30] = 0x00;
    payload[31] = 0x81;
    return payload;
}

std::array<uint8_t, 2> ChunkRequestPayload(uint16_t index)
{
    std::array<uint8_t, 2> payload{};
    platform::StoreU16(payload.data(), index);
    return payload;
}

// ---- Gamma probe

int DayOfWeekSundayFirst(int year, int month, int day)
{
    // Sakamoto's method: 0 = Sunday.
    static constexpr int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // A month outside 1 to 12 would index past kOffsets, so it yields 1, still a valid day number.
    if (month < 1 || month > 12)
        return 1;
    // January and February count with the year before, which puts the leap day at the year's end.
    // For 1 January 2024: 2023 + 505 - 20 + 5 + 0 + 1 = 2514, modulo 7 is 1, so Monday is returned
    // as 2.
    if (month < 3)
        year -= 1;
    int weekday = (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
    // The remainder takes the sign of the dividend in C++, so a negative sum has to be lifted back
    // into 0 to 6.
    if (weekday < 0)
        weekday += 7;
    return weekday + 1;
}

std::array<uint8_t, 7> GammaClockPayload(const platform::DateTimeFields& time)
{
    return {BcdByte(time.second),
            BcdByte(time.minute),
            BcdByte(time.hour),
            BcdByte(time.day),
            BcdByte(DayOfWeekSundayFirst(time.year, time.month, time.day)),
            BcdByte(time.month),
            BcdByte(time.year % 100)};
}

std::array<uint8_t, 4> GammaStoragePayload(int32_t delay, int32_t interval)
{
    std::array<uint8_t, 4> payload{};
    platform::StoreU16(payload.data(), static_cast<uint16_t>(delay));
    platform::StoreU16(payload.data() + 2, static_cast<uint16_t>(interval));
    return payload;
}

std::array<uint8_t, 8> GammaIntervalPayload(uint8_t interval)
{
    std::array<uint8_t, 8> payload{};
    payload[0] = interval;
    return payload;
}

// ---- Driller's display

std::array<uint8_t, 12> DisplayWaveRangePayload(float upperKPa, float lowerKPa)
{
    std::array<uint8_t, 12> payload{};
    payload[0] = 0x01;
    payload[1] = 0x12;
    platform::StoreF32(payload.data() + 2, FiniteOrZero(upperKPa));
    platform::StoreF32(payload.data() + 6, FiniteOrZero(lowerKPa));
    return payload;
}

std::array<uint8_t, 8> DisplayClockPayload(const platform::DateTimeFields& time)
{
    std::array<uint8_t, 8> payload{};
    platform::StoreU16(payload.data(), static_cast<uint16_t>(time.year));
    payload[2] = static_cast<uint8_t>(time.month);
    payload[3] = static_cast<uint8_t>(time.day);
    // 23:59:59 gives 86399, more than 16 bits hold, hence the 32-bit field.
    const uint32_t seconds = static_cast<uint32_t>(time.hour * 3600 + time.minute * 60 + time.second);
    platform::StoreU32(payload.data() + 4, seconds);
    return payload;
}

namespace {

DisplayTextPayload TextPayloadFromGbk(const platform::GbkResult& gbk)
{
    DisplayTextPayload result;
    // Tested before the length, so a text that fails both ways is reported as unsendable.
    // Returning here leaves payload empty.
    if (!gbk.lossless) {
        result.refusal = kDisplayTextUnsendable;
        return result;
    }
    if (gbk.bytes.size() > kDisplayTextMaxBytes) {
        result.refusal = kDisplayTextTooLong;
        return result;
    }
    const std::size_t n = gbk.bytes.size();
    result.payload.reserve(n + 3);
    // The length byte counts itself, the 00 after it and the closing 00: 4 text bytes give 7, an
    // empty text gives 3, and the limit of 50 gives 53.
    result.payload.push_back(static_cast<uint8_t>(n + 3));
    result.payload.push_back(0x00);
    result.payload.insert(result.payload.end(), gbk.bytes.begin(), gbk.bytes.end());
    result.payload.push_back(0x00);
    return result;
}

}  // namespace

// Both overloads differ only in the conversion, so the limit applies to GBK bytes and not to
// characters: 25 two-byte characters just fit.
DisplayTextPayload BuildDisplayTextPayload(std::string_view utf8)
{
    return TextPayloadFromGbk(platform::Utf8ToGbk(utf8));
}

DisplayTextPayload BuildDisplayTextPayload(std::u16string_view utf16)
{
    return TextPayloadFromGbk(platform::Utf16ToGbk(utf16));
}

std::array<uint8_t, 41> DisplayPressuresPayload(std::span<const float, 10> samples, int flag, float waveUpperKPa)
{
    std::array<uint8_t, 41> payload{};
    payload[0] = 0x00;
    for (std::size_t i = 0; i < 10; ++i) {
        float value = 0.0f;
        // Any flag other than 1 takes the second branch. A sample of 0.5 gives 475 with flag 1,
        // and 950 otherwise when waveUpperKPa is 2000.
        if (flag == 1)
            value = samples[i] * 950;
        else
            value = static_cast<float>(waveUpperKPa * samples[i] * 0.95);
        // The floats start at offset 1, behind the leading 00; the tenth fills bytes 37 to 40, the
        // end of the array.
        platform::StoreF32(payload.data() + 1 + 4 * i, FiniteOrZero(value));
    }
    return payload;
}

std::array<uint8_t, 6> DisplayValuePayload(uint8_t frameNumber, uint8_t id, std::span<const uint8_t, 4> value)
{
    return {frameNumber, id, value[0], value[1], value[2], value[3]};
}

std::array<uint8_t, 6> DisplayValuePayload(uint8_t frameNumber, uint8_t id, float value)
{
    std::array<uint8_t, 4> bytes{};
    platform::StoreF32(bytes.data(), FiniteOrZero(value));
    return DisplayValuePayload(frameNumber, id, std::span<const uint8_t, 4>(bytes));
}

std::array<uint8_t, 1> DisplayModePayload(uint8_t mode)
{
    return {mode};
}

std::array<uint8_t, 1> DisplayPumpPayload(bool on)
{
    return {static_cast<uint8_t>(on ? 1 : 0)};
}
