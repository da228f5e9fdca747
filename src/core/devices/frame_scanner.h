#pragma once
// The receive side of the serial line: the 1024-byte receive buffer with its scanner, and the
// route table that hands each verified reply to whoever asked for it.
//
// Scanning: from position 0, at each position the five reply headers are tried in the order of
// kReplyLayouts. A complete frame with a good check byte is taken: it and every byte before it
// leave the buffer, the rest moves to the front, and only then is the copy dispatched; the scan
// goes on from the front. A header whose frame is incomplete, or whose check byte is wrong, is
// passed over and its bytes stay (a partial frame waits for the next read; bad bytes go when a
// later frame is taken). When a scan ends with more than 1000 bytes held, the buffer is emptied.

#include "core/devices/device_frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class FrameScanner {
public:
    static constexpr std::size_t kBufferSize = 1024;
    static constexpr std::size_t kClearAbove = 1000;
    static constexpr std::size_t kReadSize = 64;  // one serial read

    struct Stats {
        std::size_t framesTaken = 0;
        std::size_t bytesDropped = 0;   // bytes before taken frames
        std::size_t clears = 0;         // scans that ended above 1000 bytes
        std::size_t bytesCleared = 0;   // bytes thrown away by those clears
        std::size_t DroppedTotal() const { return bytesDropped + bytesCleared; }
    };

    using FrameSink = std::function<void(const DeviceFrame&)>;

    // Where the next read goes: at most 64 bytes and never more than the free room. Fill it, then
    // Commit the number of bytes read.
    std::span<uint8_t> ReadRoom();
    void Commit(std::size_t bytesRead);
    // ReadRoom + copy + Commit; returns the number of bytes taken (the rest did not fit).
    std::size_t Append(std::span<const uint8_t> bytes);

    // Takes every complete, verified frame in order and hands a copy of each to sink, after it has
    // left the buffer. Bytes appended by the sink are scanned in the same call. A Scan called from
    // inside the sink returns 0 at once (the outer scan picks up what arrived). Returns the number
    // of frames taken.
    std::size_t Scan(const FrameSink& sink);

    std::size_t Count() const { return m_count; }
    std::span<const uint8_t> Buffered() const { return {m_buffer.data(), m_count}; }
    const Stats& Statistics() const { return m_stats; }
    // Empties the buffer; the statistics stay.
    void Clear();

private:
    std::array<uint8_t, kBufferSize> m_buffer{};
    std::size_t m_count = 0;
    std::size_t m_settled = 0;  // leading positions known to start no frame
    bool m_scanning = false;
    Stats m_stats;
};

// (device kind, reply code) -> routes. Each route declares the smallest payload its handler reads;
// a shorter reply never reaches that handler, so no field is read past the frame and none is
// taken as 0. A handler returns whether it took the reply (false: its window is not open, the
// reply's chunk index is out of range, ...). A reply that no handler took is dropped and counted.
class ReplyRouter {
public:
    using Handler = std::function<bool(const DeviceFrame&)>;
    using RouteId = std::size_t;

    enum class Outcome {
        Delivered,  // at least one handler took it
        NoRoute,    // nobody routes this kind and code
        TooShort,   // every route's minimum is above the payload
        Refused,    // long enough for some route, but no handler took it
    };

    struct Stats {
        std::size_t delivered = 0;
        std::size_t noRoute = 0;
        std::size_t tooShort = 0;
        std::size_t refused = 0;
        std::size_t Dropped() const { return noRoute + tooShort + refused; }
    };

    // Handlers of one kind and code run in the order they were added. Ids are never reused.
    RouteId AddRoute(DeviceKind kind, uint8_t code, std::size_t minPayload, Handler handler);
    // Unknown or already removed ids are ignored. Safe from inside a handler: a route removed
    // during a dispatch is not called again in it.
    void RemoveRoute(RouteId id);
    bool HasRoute(DeviceKind kind, uint8_t code) const;

    Outcome Dispatch(const DeviceFrame& frame);

    const Stats& Statistics() const { return m_stats; }

private:
    struct Route {
        RouteId id;
        std::size_t minPayload;
        Handler handler;
        bool removed = false;
    };
    using RouteList = std::vector<std::shared_ptr<Route>>;
    static std::size_t Slot(DeviceKind kind, uint8_t code) { return static_cast<std::size_t>(kind) * 256 + code; }

    std::array<RouteList, kDeviceKindCount * 256> m_routes;
    RouteId m_nextId = 1;
    Stats m_stats;
};
