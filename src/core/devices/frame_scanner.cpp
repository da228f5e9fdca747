#include "core/devices/frame_scanner.h"

#include <algorithm>
#include <cstring>

std::span<uint8_t> FrameScanner::ReadRoom()
{
    const std::size_t room = std::min(kReadSize, kBufferSize - m_count);
    return {m_buffer.data() + m_count, room};
}

void FrameScanner::Commit(std::size_t bytesRead)
{
    m_count += std::min(bytesRead, kBufferSize - m_count);
}

std::size_t FrameScanner::Append(std::span<const uint8_t> bytes)
{
    const std::size_t taken = std::min(bytes.size(), kBufferSize - m_count);
    std::copy_n(bytes.begin(), taken, m_buffer.begin() + static_cast<std::ptrdiff_t>(m_count));
    m_count += taken;
    return taken;
}

void FrameScanner::Clear()
{
    m_buffer.fill(0);
    m_count = 0;
    m_settled = 0;
}

std::size_t FrameScanner::Scan(const FrameSink& sink)
{
    if (m_scanning)
        return 0;
    struct ScanGuard {
        bool& flag;
        explicit ScanGuard(bool& f) : flag(f) { flag = true; }
        ~ScanGuard() { flag = false; }
    } guard(m_scanning);
    std::size_t taken = 0;
    // Positions before m_settled were found to start no frame and can start none later: their
    // verdict depends only on bytes already held (no header, or a complete frame with a bad check
    // byte). Skipping them keeps a long run of garbage from being rescanned at every read.
    std::size_t i = m_settled;
    std::size_t firstOpen = kBufferSize;
    while (i < m_count) {
        const std::span<const uint8_t> rest(m_buffer.data() + i, m_count - i);
        const ReplyLayout* found = nullptr;
        bool open = false;
        for (const ReplyLayout& layout : kReplyLayouts) {
            const ReplyCheck check = CheckReply(layout, rest);
            if (check == ReplyCheck::Good) {
                found = &layout;
                break;
            }
            open = open || check == ReplyCheck::Incomplete;
        }
        if (!found) {
            if (open)
                firstOpen = std::min(firstOpen, i);
            ++i;
            continue;
        }
        // Out of the buffer before anyone sees it: whatever the handlers do, the buffer is
        // already consistent and the copy is theirs.
        const DeviceFrame frame = CopyReply(*found, rest);
        const std::size_t consumed = i + frame.length;
        std::memmove(m_buffer.data(), m_buffer.data() + consumed, m_count - consumed);
        m_count -= consumed;
        m_stats.bytesDropped += i;
        ++m_stats.framesTaken;
        ++taken;
        i = 0;
        firstOpen = kBufferSize;
        m_settled = 0;
        if (sink)
            sink(frame);
    }
    m_settled = std::min(firstOpen, m_count);
    if (m_count > kClearAbove) {
        m_stats.bytesCleared += m_count;
        ++m_stats.clears;
        Clear();
    }
    return taken;
}

ReplyRouter::RouteId ReplyRouter::AddRoute(DeviceKind kind, uint8_t code, std::size_t minPayload, Handler handler)
{
    const RouteId id = m_nextId++;
    m_routes[Slot(kind, code)].push_back(std::make_shared<Route>(Route{id, minPayload, std::move(handler)}));
    return id;
}

void ReplyRouter::RemoveRoute(RouteId id)
{
    for (RouteList& list : m_routes) {
        const auto it = std::find_if(list.begin(), list.end(), [id](const auto& route) { return route->id == id; });
        if (it != list.end()) {
            (*it)->removed = true;
            list.erase(it);
            return;
        }
    }
}

bool ReplyRouter::HasRoute(DeviceKind kind, uint8_t code) const
{
    return !m_routes[Slot(kind, code)].empty();
}

ReplyRouter::Outcome ReplyRouter::Dispatch(const DeviceFrame& frame)
{
    // A snapshot, so that handlers may add or remove routes while they run.
    const RouteList routes = m_routes[Slot(frame.kind, frame.code)];
    if (routes.empty()) {
        ++m_stats.noRoute;
        return Outcome::NoRoute;
    }
    const std::size_t payload = frame.PayloadLength();
    bool longEnough = false;
    bool took = false;
    for (const auto& route : routes) {
        if (route->removed || payload < route->minPayload)
            continue;
        longEnough = true;
        if (route->handler && route->handler(frame))
            took = true;
    }
    if (took) {
        ++m_stats.delivered;
        return Outcome::Delivered;
    }
    if (!longEnough) {
        ++m_stats.tooShort;
        return Outcome::TooShort;
    }
    ++m_stats.refused;
    return Outcome::Refused;
}
