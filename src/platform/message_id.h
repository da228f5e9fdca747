#pragma once
// A window message's number together with what its messages carry. Each message is declared
// once as a MessageId (src/shared/message_ids.h); sending, posting and mapping by that id take
// the payload type from it, so a sender and a receiver that disagree do not compile.

#include <cstdint>

namespace platform {

// Payload kind: the message carries a T, or nothing at all (for example a repaint request).
template <class T>
struct OrNone;

// Payload void: the message carries only wParam and lParam. The id does not turn into its
// number by itself: code that names a message by its id cannot reach the untyped entry points.
template <class Payload>
struct MessageId {
    using PayloadType = Payload;
    uint32_t number = 0;
};

}  // namespace platform
