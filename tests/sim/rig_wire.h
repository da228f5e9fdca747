#pragma once
// What every simulated device of the rig shares: the little-endian and BCD writers, the reply
// frame with its XOR byte, the addresses on the line, the seeded mixing of choices, the calendar
// of the devices' clocks and the frame log lines. Written here from the wire formats alone,
// apart from the program's own frame code.

#include "platform/file_io.h"
#include "sim/rig_sim.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace sim::wire {

constexpr std::size_t kPreambleMin = 5;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

void PutU16(std::vector<uint8_t>& out, std::size_t at, uint16_t v);
void PutU32(std::vector<uint8_t>& out, std::size_t at, uint32_t v);
void PutI16(std::vector<uint8_t>& out, std::size_t at, int v);  // clamped to int16
void PutF32(std::vector<uint8_t>& out, std::size_t at, float v);
uint16_t GetU16(std::span<const uint8_t> in, std::size_t at);
uint8_t ToBcd(int v);  // clamped to 0..99
int FromBcd(uint8_t b);
uint8_t Xor(std::span<const uint8_t> bytes);
// One draw for (seed, a, b): the same inputs give the same value whatever happened before.
uint64_t Mix(uint64_t seed, uint64_t a, uint64_t b);

// The device a command frame's address bytes name; empty for no device.
std::optional<Device> CommandDevice(uint8_t a0, uint8_t a1);
// A whole reply frame: the device's preamble, its reply address, code, length, payload, XOR.
std::vector<uint8_t> BuildReply(Device d, uint8_t code, std::span<const uint8_t> payload);

// Calendar (proleptic Gregorian, seconds since 1970-01-01).
platform::DateTimeFields CivilFromSeconds(long long s);
long long SecondsOf(const platform::DateTimeFields& f);
int DayOfWeek(const platform::DateTimeFields& f);  // 1 = Sunday

// One frame log line, flushed; nothing without a file.
void WriteLogLine(std::FILE* file, double time, std::span<const uint8_t> bytes);

}  // namespace sim::wire
