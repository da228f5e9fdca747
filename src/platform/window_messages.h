#pragma once
// Window message numbers as the programs know them: WM_USER + n.

#include <cstdint>

namespace platform {

constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_COPYDATA = 0x004A;

}  // namespace platform
