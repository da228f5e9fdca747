#pragma once
// Window message numbers shared by the programs. WM_USER+508 has two names: each program
// sees only its own.

#include "platform/window_messages.h"

#include <cstdint>

namespace messages {

using platform::WM_USER;

// Wits
constexpr uint32_t WM_SOCKET_EVENT = WM_USER + 100;

// Pelorin and Tessaly
constexpr uint32_t WM_CELL_EDIT_DONE = WM_USER + 401;
constexpr uint32_t WM_CELL_PASTE = WM_USER + 402;
constexpr uint32_t WM_GM_DATA_READY = WM_USER + 505;

// Pelorin
constexpr uint32_t WM_FRAME_STARTUP = WM_USER + 497;
constexpr uint32_t WM_DATA_UPDATE = WM_USER + 498;
constexpr uint32_t WM_WAVE_SAMPLES = WM_USER + 499;
constexpr uint32_t WM_DECODED_RECORD = WM_USER + 500;
constexpr uint32_t WM_GAMMA_RECORD = WM_USER + 501;
constexpr uint32_t WM_PRINT_PREVIEW_REQUEST = WM_USER + 506;
constexpr uint32_t WM_REPLAY_TIME = WM_USER + 507;
constexpr uint32_t WM_WITS_SURVEY_VALUE = WM_USER + 510;
constexpr uint32_t WM_RES_RECORD = WM_USER + 511;
constexpr uint32_t WM_RES_PLOT_READY = WM_USER + 512;
constexpr uint32_t WM_SERIAL_RX = WM_USER + 522;

namespace pelorin {
constexpr uint32_t WM_GAMMA_DEPTH_CORRECTED = WM_USER + 508;
}  // namespace pelorin

namespace tessaly {
constexpr uint32_t WM_RES_DATA_READY = WM_USER + 508;
}  // namespace tessaly

}  // namespace messages
