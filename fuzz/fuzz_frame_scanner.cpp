// Arbitrary bytes as the serial line delivers them: byte 0 seeds the read sizes (1..64 bytes, as
// the free room allows), the rest is the stream. Every verified reply goes through the full route
// table, each route with its parser, into a sink that only records. Checked on the way:
//  - every dispatched frame is a complete reply with a good check byte, exactly as it stood in the
//    stream, and the frames come in stream order with only dropped or cleared bytes between them;
//  - the buffer never holds more than 1024 bytes, nor more than 1000 after a scan;
//  - dropped, cleared, taken and held bytes account for every byte fed;
//  - after every read the frames taken and the bytes held equal those of a plain rescan from
//    position 0, as the line protocol describes it (the scanner skips positions it has settled).

#include "core/devices/device_frame.h"
#include "core/devices/device_replies.h"
#include "core/devices/frame_scanner.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/devices/probe_transfer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// What the parsers gave; only counted, so that nothing is optimised away.
struct RecordingSink {
    std::size_t values = 0;
    std::size_t textBytes = 0;
    std::size_t failedParses = 0;

    template <typename T>
    bool Take(const std::optional<T>& parsed)
    {
        if (!parsed) {
            ++failedParses;
            return false;
        }
        ++values;
        if constexpr (std::is_same_v<T, std::string>)
            textBytes += parsed->size();
        return true;
    }
};

double StandInConversion(int value, const char* channel)
{
    return value * 0.5 + static_cast<double>(std::strlen(channel));
}

constexpr const char* kTestKey = "80417qmvzt";

struct Rig {
    RecordingSink sink;
    ReplyRouter router;
    ProbeTransfer transfer;
    int dataFormat = 1;

    void Route(DeviceKind kind, uint8_t code, std::function<bool(std::span<const uint8_t>)> handle)
    {
        router.AddRoute(kind, code, ReplyMinimumPayload(kind, code),
                        [handle = std::move(handle)](const DeviceFrame& frame) { return handle(frame.Payload()); });
    }

    Rig()
    {
        using P = std::span<const uint8_t>;
        const auto nothing = [](P) { return true; };
        const ChannelConverter convert = StandInConversion;

        // Acquisition box.
        for (uint8_t code : {boxreply::kPulseTestAck, boxreply::kAcquisitionAck, boxreply::kConnected})
            Route(DeviceKind::Box, code, nothing);
        Route(DeviceKind::Box, boxreply::kSamples, [this](P p) { return sink.Take(ParseBoxSampleBlock(p)); });

        // Directional probe.
        Route(DeviceKind::Probe, probereply::kConnect, [this](P p) {
            dataFormat = DataFormatAfterConnect(p, dataFormat);
            return true;
        });
        for (uint8_t code : {probereply::kMemoryCleared, probereply::kStorageWritten, probereply::kSet})
            Route(DeviceKind::Probe, code, nothing);
        Route(DeviceKind::Probe, probereply::kStored,
              [this](P p) { return sink.Take(ParseProbeStoredReply(p, dataFormat)); });
        Route(DeviceKind::Probe, probereply::kStorageSettings,
              [this](P p) { return sink.Take(ParseProbeStorageSettings(p)); });
        Route(DeviceKind::Probe, probereply::kSamplingInterval,
              [this](P p) { return sink.Take(ParseSamplingInterval(p)); });
        for (uint8_t code : {probereply::kClockSet, probereply::kClockRead})
            Route(DeviceKind::Probe, code, [this](P p) { return sink.Take(ParseProbeClock(p)); });
        Route(DeviceKind::Probe, probereply::kCodingChunk, [this](P p) {
            const std::optional<TransferChunk> chunk = ParseTransferChunk(p);
            // No job path: a complete read-back reports a failed write and touches no file.
            return sink.Take(chunk) && transfer.OnCodingTableChunk(*chunk, {}).outcome != ChunkOutcome::OutOfRange;
        });
        Route(DeviceKind::Probe, probereply::kCodingAck, [this](P p) {
            const std::optional<uint16_t> k = ParseChunkAck(p);
            return sink.Take(k) && OnCodingTableAck(*k).kind != WriteAckAction::Kind::Ignored;
        });
        Route(DeviceKind::Probe, probereply::kSteering, nothing);
        Route(DeviceKind::Probe, probereply::kRealtime,
              [this](P p) { return sink.Take(ParseProbeRealtimeRecord(p, dataFormat, kTestKey)); });
        Route(DeviceKind::Probe, probereply::kFlowState, [this](P p) { return sink.Take(ParseFlowState(p)); });
        Route(DeviceKind::Probe, probereply::kCalibrationChunk, [this](P p) {
            const std::optional<TransferChunk> chunk = ParseTransferChunk(p);
            return sink.Take(chunk) && transfer.OnCalibrationChunk(*chunk).outcome != ChunkOutcome::OutOfRange;
        });
        Route(DeviceKind::Probe, probereply::kProbeInfo, [this](P p) { return sink.Take(ParseProbeInfo(p)); });
        Route(DeviceKind::Probe, probereply::kWorkingTime, [this](P p) { return sink.Take(ParseWorkingTime(p)); });
        Route(DeviceKind::Probe, probereply::kAzimuthalGamma,
              [this, convert](P p) { return sink.Take(AzimuthalGammaText(p, convert)); });
        Route(DeviceKind::Probe, probereply::kResistivity,
              [this, convert](P p) { return sink.Take(ResistivityText(p, convert)); });

        // Gamma probe.
        for (uint8_t code : {gammareply::kMemoryCleared, gammareply::kStorageWritten, gammareply::kIntervalSet,
                             gammareply::kSet20, gammareply::kClockSet, gammareply::kUsageCleared})
            Route(DeviceKind::Gamma, code, nothing);
        Route(DeviceKind::Gamma, gammareply::kStored, [this](P p) { return sink.Take(ParseGammaStoredReply(p)); });
        Route(DeviceKind::Gamma, gammareply::kStorageSettings,
              [this](P p) { return sink.Take(ParseGammaStorageSettings(p)); });
        Route(DeviceKind::Gamma, gammareply::kClockRead, [this](P p) { return sink.Take(ParseGammaClock(p)); });
        Route(DeviceKind::Gamma, gammareply::kInterval, [this](P p) { return sink.Take(ParseSamplingInterval(p)); });
        Route(DeviceKind::Gamma, gammareply::kUsageTime, [this](P p) { return sink.Take(GammaUsageText(p)); });
        Route(DeviceKind::Gamma, gammareply::kIdentity, [this](P p) { return sink.Take(ParseGammaIdentity(p)); });
        Route(DeviceKind::Gamma, gammareply::kRealtime, [this](P p) { return sink.Take(GammaRealtimeText(p)); });

        // Driller's display and depth unit.
        for (uint8_t code : {displayreply::kConnect, displayreply::kTextShown})
            Route(DeviceKind::Display, code, nothing);
        Route(DeviceKind::DepthUnit, depthreply::kReading, [this](P p) { return sink.Take(ParseDepthReading(p)); });
        for (uint8_t code : {depthreply::kReverse, depthreply::kReset})
            Route(DeviceKind::DepthUnit, code, nothing);
    }
};

// The receive algorithm in its plainest form: every position from 0 at every read.
struct PlainScanner {
    std::vector<uint8_t> held;
    std::vector<std::vector<uint8_t>> taken;

    void Read(const uint8_t* bytes, std::size_t n)
    {
        held.insert(held.end(), bytes, bytes + n);
        for (std::size_t i = 0; i < held.size();) {
            const std::span<const uint8_t> rest(held.data() + i, held.size() - i);
            bool found = false;
            for (const ReplyLayout& layout : kReplyLayouts) {
                if (CheckReply(layout, rest) != ReplyCheck::Good)
                    continue;
                const std::size_t length = layout.FrameLength(rest[layout.LengthAt()]);
                taken.emplace_back(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
                held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(i + length));
                found = true;
                break;
            }
            i = found ? 0 : i + 1;
        }
        if (held.size() > FrameScanner::kClearAbove)
            held.clear();
    }
};

uint32_t NextRandom(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    uint32_t state = 0x9E3779B9u ^ (static_cast<uint32_t>(data[0]) * 0x01000193u);
    const uint8_t* stream = data + 1;
    const std::size_t streamSize = size - 1;

    Rig rig;
    FrameScanner scanner;
    std::size_t fed = 0;
    std::size_t accounted = 0;  // stream bytes before the buffer's first byte
    std::size_t droppedSeen = 0;
    std::size_t clearedSeen = 0;
    PlainScanner plain;
    std::size_t plainChecked = 0;

    const FrameScanner::FrameSink sink = [&](const DeviceFrame& frame) {
        const std::size_t dropped = scanner.Statistics().bytesDropped - droppedSeen;
        droppedSeen = scanner.Statistics().bytesDropped;
        const std::size_t at = accounted + dropped;
        const ReplyLayout& layout = ReplyLayoutOf(frame.kind);
        if (frame.length == 0 || at + frame.length > fed ||
            std::memcmp(stream + at, frame.bytes.data(), frame.length) != 0 ||
            CheckReply(layout, frame.Frame()) != ReplyCheck::Good || frame.payloadOffset != layout.PayloadAt() ||
            frame.code != frame.bytes[layout.CodeAt()])
            std::abort();
        accounted = at + frame.length;
        if (plainChecked >= plain.taken.size() ||
            !std::equal(plain.taken[plainChecked].begin(), plain.taken[plainChecked].end(), frame.Frame().begin(),
                        frame.Frame().end()))
            std::abort();
        ++plainChecked;
        rig.router.Dispatch(frame);
    };

    while (fed < streamSize) {
        const std::span<uint8_t> room = scanner.ReadRoom();
        if (room.empty())
            std::abort();
        std::size_t n = 1 + NextRandom(state) % FrameScanner::kReadSize;
        n = std::min({n, room.size(), streamSize - fed});
        std::memcpy(room.data(), stream + fed, n);
        scanner.Commit(n);
        plain.Read(stream + fed, n);
        fed += n;
        scanner.Scan(sink);
        if (plainChecked != plain.taken.size() ||
            !std::equal(plain.held.begin(), plain.held.end(), scanner.Buffered().begin(), scanner.Buffered().end()))
            std::abort();
        if (scanner.Count() > FrameScanner::kClearAbove)
            std::abort();
        accounted += scanner.Statistics().bytesCleared - clearedSeen;
        clearedSeen = scanner.Statistics().bytesCleared;
        if (accounted + scanner.Count() != fed)
            std::abort();
    }
    const ReplyRouter::Stats& routed = rig.router.Statistics();
    if (routed.delivered + routed.Dropped() != scanner.Statistics().framesTaken)
        std::abort();
    return 0;
}
