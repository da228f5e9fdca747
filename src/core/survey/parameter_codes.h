#pragma once
// ParameterCode: the one-byte code of a telemetry parameter, shared by the coding table, the
// decoded values and the hand-off to Wits. Names are UTF-8 and exactly the texts the user sees.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The name of a code; "" for 0 and every code without a name.
std::string ParamCodeToName(uint8_t code);
// The exact inverse (case-sensitive, whole text): "" gives 0, any text that names no code 255.
uint8_t ParamNameToCode(std::string_view name);

// The 52 names the coding-table dialog offers, in its order.
inline constexpr int kOfferedParamCount = 52;
const std::array<std::string_view, kOfferedParamCount>& OfferedParamNames();
// The position of a name in the offered list; 255 for a name that is not offered.
uint8_t ParamNameToComboIndex(std::string_view name);
// The name at a position of the offered list; "" outside 0..51.
std::string ComboIndexToParamName(int index);
