#pragma once
// Window message numbers as the programs know them: WM_USER + n.

#include "platform/message_id.h"

#include <cstdint>

namespace platform {

struct CopyDataPayload;

constexpr uint32_t WM_USER = 0x0400;
// A record from another program (window_link.h).
constexpr MessageId<CopyDataPayload> WM_COPYDATA{0x004A};

}  // namespace platform
