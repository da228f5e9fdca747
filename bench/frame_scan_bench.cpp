// Receive-side speed: the frame scanner and the route table (every reply routed, handlers that do
// nothing), fed in reads of 64 bytes as the serial side delivers them.
//
//   BM_ScanStream    a rig-like stream (box sample blocks, real-time records, gamma, display and
//                    depth-unit replies) with 10 % of its bytes garbage between frames
//   BM_ScanNoFrames  1000 bytes of FF that never form a frame (the worst rescan: every read scans
//                    the whole held buffer again)
//
// Bytes/s is the figure; the line brings 3840 bytes/s and the target is at least 100 times that.
// PELORIN_BENCH_SMOKE=1 shrinks the stream for a quick run under the sanitizers.

#include "bench_support.h"
#include "core/devices/device_frame.h"
#include "core/devices/device_replies.h"
#include "core/devices/frame_scanner.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RigStream(std::size_t frames)
{
    std::mt19937 random(20240630);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto payload = [&](std::size_t n) {
        Bytes p(n);
        for (uint8_t& b : p)
            b = static_cast<uint8_t>(byte(random));
        return p;
    };
    Bytes stream;
    std::size_t garbage = 0;
    for (std::size_t k = 0; k < frames; ++k) {
        Bytes frame;
        switch (k % 10) {
        case 3: frame = BuildReplyFrame(DeviceKind::Probe, probereply::kRealtime, payload(97)); break;
        case 5: frame = BuildReplyFrame(DeviceKind::Gamma, gammareply::kRealtime, payload(9)); break;
        case 7: frame = BuildReplyFrame(DeviceKind::DepthUnit, depthreply::kReading, payload(8)); break;
        case 9: frame = BuildReplyFrame(DeviceKind::Display, displayreply::kTextShown, {}); break;
        default: frame = BuildReplyFrame(DeviceKind::Box, 3, payload(64)); break;
        }
        stream.insert(stream.end(), frame.begin(), frame.end());
        // Garbage keeps to a tenth of the stream.
        while (garbage * 9 < stream.size() - garbage) {
            stream.push_back(static_cast<uint8_t>(byte(random)));
            ++garbage;
        }
    }
    return stream;
}

void RouteEverything(ReplyRouter& router)
{
    for (int kind = 0; kind < kDeviceKindCount; ++kind) {
        for (int code = 0; code < 256; ++code) {
            const auto k = static_cast<DeviceKind>(kind);
            const auto c = static_cast<uint8_t>(code);
            router.AddRoute(k, c, ReplyMinimumPayload(k, c), [](const DeviceFrame& frame) {
                benchmark::DoNotOptimize(frame.code);
                return true;
            });
        }
    }
}

void Feed(benchmark::State& state, const Bytes& stream)
{
    ReplyRouter router;
    RouteEverything(router);
    std::size_t frames = 0;
    for (auto _ : state) {
        FrameScanner scanner;
        std::size_t at = 0;
        while (at < stream.size()) {
            const std::span<uint8_t> room = scanner.ReadRoom();
            const std::size_t n = std::min(room.size(), stream.size() - at);
            std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n, room.begin());
            scanner.Commit(n);
            at += n;
            frames += scanner.Scan([&router](const DeviceFrame& frame) { router.Dispatch(frame); });
        }
        benchmark::DoNotOptimize(scanner.Count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["frames_per_pass"] =
        benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
}

void BM_ScanStream(benchmark::State& state)
{
    static const Bytes stream = RigStream(benchsupport::SmokeOr<std::size_t>(40, 4000));
    Feed(state, stream);
}
BENCHMARK(BM_ScanStream);

void BM_ScanNoFrames(benchmark::State& state)
{
    static const Bytes stream(1000, 0xFF);
    Feed(state, stream);
}
BENCHMARK(BM_ScanNoFrames);

}  // namespace

BENCHMARK_MAIN();
