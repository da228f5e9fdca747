/*
 * Turns values into the bytes the simulated devices send, and back. The little-endian and BCD
 * helpers work on a payload at given offsets, and BuildReply then wraps the finished payload in
 * preamble, address, code, length and check byte. The calendar functions convert between date
 * fields and seconds, so clocks can be moved by plain addition. Apart from the log file, nothing
 * here keeps state between calls.
 */
#include "sim/rig_wire.h"

#include <algorithm>
#include <cstring>

namespace sim::wire {

// ---- Little-endian writers of our own

void PutU16(std::vector<uint8_t>& out, std::size_t at, uint16_t v)
{
    // The Put functions write into bytes that already exist and never grow the vector, so the
    // caller sizes it first.
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& out, std::size_t at, uint32_t v)
{
    for (int b = 0; b < 4; ++b) out[at + static_cast<std::size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
}

void PutI16(std::vector<uint8_t>& out, std::size_t at, int v)
{
    // Clamping comes before the cast so that a large value sticks at the limit instead of
    // wrapping: 40000 is sent as 32767.
    PutU16(out, at, static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768, 32767))));
}

void PutF32(std::vector<uint8_t>& out, std::size_t at, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(out, at, bits);
}

uint16_t GetU16(std::span<const uint8_t> in, std::size_t at)
{
    return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

uint8_t ToBcd(int v)
{
    // 47 becomes 0x47; 105 is held at 99, since two digits are all a byte can carry.
    v = std::clamp(v, 0, 99);
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

int FromBcd(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

uint8_t Xor(std::span<const uint8_t> bytes)
{
    uint8_t x = 0;
    for (uint8_t b : bytes) x ^= b;
    return x;
}

uint64_t Mix(uint64_t seed, uint64_t a, uint64_t b)
{
    // Different multipliers for a and b keep swapped arguments, such as (1, 2) and (2, 1), from
    // starting at the same state.
    SplitMix64 m(seed ^ (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full + 0x165667B19E3779F9ull));
    return m.Next();
}

// ---- Addresses

namespace {

struct Address {
    uint8_t a0, a1;
};

Address ReplyAddress(Device d)
{
    switch (d) {
    case Device::Probe: return {0xC6, 0x01};
    case Device::Box: return {0xE1, 0x00};
    case Device::Display: return {0xC6, 0x40};
    case Device::DepthUnit: return {0xC6, 0x41};
    case Device::Gamma: return {0x47, 0x4E};
    }
    return {0, 0};
}

}  // namespace

std::optional<Device> CommandDevice(uint8_t a0, uint8_t a1)
{
    if (a0 == 0x01 && a1 == 0x46) return Device::Probe;
    if (a0 == 0xE0 && a1 == 0x00) return Device::Box;
    if (a0 == 0x40 && a1 == 0x46) return Device::Display;
    if (a0 == 0x41 && a1 == 0x46) return Device::DepthUnit;
    if (a0 == 0x47 && a1 == 0x4D) return Device::Gamma;
    return std::nullopt;
}

std::vector<uint8_t> BuildReply(Device d, uint8_t code, std::span<const uint8_t> payload)
{
    const std::size_t preamble = d == Device::Box ? 11 : 5;
    const Address addr = ReplyAddress(d);
    std::vector<uint8_t> f(preamble, 0xFF);
    f.push_back(addr.a0);
    f.push_back(addr.a1);
    f.push_back(code);
    // The length is a single byte, so a payload may hold at most 255 bytes.
    f.push_back(static_cast<uint8_t>(payload.size()));
    f.insert(f.end(), payload.begin(), payload.end());
    // The check byte covers everything after the preamble. An empty probe reply with code 0x02
    // gives C6 ^ 01 ^ 02 ^ 00 = C5.
    f.push_back(Xor(std::span<const uint8_t>(f).subspan(preamble)));
    return f;
}

// ---- Calendar (proleptic Gregorian, days since 1970-01-01)

namespace {

long long DaysFromCivil(int y, int m, int d)
{
    // Counting years from March puts the leap day at the end. 1970-01-01 becomes day 306 of year
    // 1969, and the final subtraction brings it to 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

platform::DateTimeFields CivilFromSeconds(long long s)
{
    // Rounds down for negative times too: -1 gives day -1 with 86399 seconds left, which is
    // 23:59:59 on 1969-12-31.
    long long days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    long long rem = s - days * 86400;
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
    platform::DateTimeFields f;
    f.year = y;
    f.month = m;
    f.day = d;
    f.hour = static_cast<int>(rem / 3600);
    f.minute = static_cast<int>(rem % 3600 / 60);
    f.second = static_cast<int>(rem % 60);
    return f;
}

long long SecondsOf(const platform::DateTimeFields& f)
{
    return DaysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600LL + f.minute * 60LL + f.second;
}

int DayOfWeek(const platform::DateTimeFields& f)
{
    const long long days = DaysFromCivil(f.year, f.month, f.day);  // 1970-01-01 was a Thursday
    // The second + 7 keeps days before 1970 in range: day -5 gives 6, then 7, a Saturday.
    return static_cast<int>(((days + 4) % 7 + 7) % 7) + 1;
}

// ---- Frame log

void WriteLogLine(std::FILE* file, double time, std::span<const uint8_t> bytes)
{
    if (!file) return;
    const std::string line = FormatFrameLogLine(time, bytes);
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    // Flushing each line keeps it in the file even if the run crashes later.
    std::fflush(file);
}

}  // namespace sim::wire
