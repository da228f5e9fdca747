#pragma once
// Decoded values as the conversion meets them: values built as the decoder hands them on, a
// stand-in for the LWD library logging every call, and the fixed time of the tests.

#include "displays/decoded_value_conversion.h"

#include "platform/byte_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <limits>
#include <string>
#include <vector>

namespace displays {
inline void PrintTo(const ListRowTexts& r, std::ostream* os)
{
    *os << '{' << r.name << " | " << r.value << " | " << r.precision << " | " << r.time << '}';
}
}  // namespace displays

namespace decodedvaluetest {

using namespace displays;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const char kTime[] = "2024-05-06 07:08:09";

inline platform::OleDateTime Now()
{
    return platform::MakeDateTime({2024, 5, 6, 7, 8, 9});
}

// A stand-in for the LWD library: raw byte / 4 plus a tag per channel name, every call logged.
struct FakeLwd {
    std::vector<std::pair<int, std::string>> calls;

    LwdConverter Converter()
    {
        return [this](int raw, const char* channel) {
            calls.emplace_back(raw, channel);
            return raw / 4.0;
        };
    }
};

// Bit depth 100 m: survey depth 88, gamma 95, LWD gamma 97, LWD resistivity 90. Gamma: count
// less 5 over 2. Toolface correction 1 + 2, declination 3.
inline DecodedValueContext Context(int tab, const LwdConverter& convert)
{
    DecodedValueContext c;
    c.tab = tab;
    c.runMode = 3;
    c.bitDepth = 100.0f;
    c.drillState = DrillStateDrilling;
    c.gamma.envCoefficient = 2.0f;
    c.gamma.mudExtraCounts = 5.0f;
    c.gamma.dirZeroLength = 12.0f;
    c.gamma.gammaZeroLength = 5.0f;
    c.gamma.lwdGammaZeroLength = 3.0f;
    c.gamma.lwdResZeroLength = 10.0f;
    c.corrections.imo = 1.0f;
    c.corrections.dao = 2.0f;
    c.corrections.emv = 3.0f;
    c.convert = convert;
    c.now = Now();
    return c;
}

inline _uPulseCode Value(uint8_t code, float value, float resolution = 0.0f, uint8_t flags = 0,
                  const std::vector<uint8_t>& raw = {})
{
    _uPulseCode r;
    r.code = code;
    r.value = value;
    r.resolution = resolution;
    r.flags = flags;
    std::size_t i = 0;
    for (uint8_t s : raw)
        r.raw[i++] = s;
    return r;
}

inline std::vector<std::string> Names(const DecodedValueOutcome& out)
{
    std::vector<std::string> names;
    for (const auto& e : out.effects)
        names.emplace_back(EffectName(e));
    return names;
}

template <class T>
inline std::vector<T> All(const DecodedValueOutcome& out)
{
    std::vector<T> found;
    for (const auto& e : out.effects)
        if (const T* t = std::get_if<T>(&e))
            found.push_back(*t);
    return found;
}

inline std::vector<ListRowTexts> Rows(const DecodedValueOutcome& out)
{
    std::vector<ListRowTexts> rows;
    for (const auto& r : All<ListRowEffect>(out))
        rows.push_back(r.texts);
    return rows;
}

inline std::vector<WitsMessage> WitsMessages(const DecodedValueOutcome& out)
{
    std::vector<WitsMessage> messages;
    for (const auto& w : All<WitsEffect>(out))
        for (auto& m : WitsHandOff(w.input).messages)
            messages.push_back(std::move(m));
    return messages;
}

inline float Spare224(const ResDepthRecord& r)
{
    return platform::LoadF32(r.spare224.data());
}

}  // namespace decodedvaluetest
