// The receive buffer's scanner and the reply route table.

#include "core/devices/frame_scanner.h"

#include "core/devices/device_replies.h"
#include "core/devices/probe_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Head and Tail with the same n split a frame into two pieces that join up again without loss; n
// must not exceed the size.
Bytes Head(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)); }
Bytes Tail(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end()); }

Bytes Reply(DeviceKind kind, uint8_t code, Bytes payload = {}) { return BuildReplyFrame(kind, code, payload); }

// Damages the last byte alone, leaving header and length intact, so a rejection can come from
// nothing but the check byte. XOR with a nonzero value is certain to change it.
Bytes WithBadCheck(Bytes frame)
{
    frame.back() ^= 0x5A;
    return frame;
}

// Cuts bytes into reads of at most 64, as the serial side delivers them.
std::vector<Bytes> Reads64(const Bytes& bytes)
{
    // The last read is shorter when the size is no multiple of 64: 1001 bytes give fifteen reads
    // of 64 and one of 41.
    std::vector<Bytes> reads;
    for (std::size_t at = 0; at < bytes.size(); at += 64)
        reads.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + 64)));
    return reads;
}

// The seed shifts every byte, so payloads made from different small seeds differ at each position
// and frames cannot be mistaken for one another.
Bytes SamplePayload(uint8_t seed)
{
    Bytes payload(64);
    for (std::size_t k = 0; k < payload.size(); ++k)
        payload[k] = static_cast<uint8_t>(seed + k * 7);
    return payload;
}

// The rows account for all input: the bytes of the reads equal those of the taken frames plus
// held, dropped and cleared. A new row should keep this balance.
struct ScanRow {
    std::string name;
    std::vector<Bytes> reads;
    std::vector<Bytes> frames;          // dispatched, in order
    // One entry per read, including zeros for reads that complete no frame.
    std::vector<std::size_t> takenPerRead;
    Bytes held;                         // left in the buffer at the end
    std::size_t dropped = 0;            // bytes before taken frames
    std::size_t cleared = 0;            // bytes thrown away by clears
};

std::vector<ScanRow> ScanRows()
{
    const Bytes box1 = Reply(DeviceKind::Box, 3, SamplePayload(1));
    const Bytes box2 = Reply(DeviceKind::Box, 3, SamplePayload(2));
    const Bytes probe = Reply(DeviceKind::Probe, 25, Bytes(97, 0x11));
    const Bytes connect = Reply(DeviceKind::Probe, 0, {0x00, 0x01});
    const Bytes display = Reply(DeviceKind::Display, 0);
    const Bytes depth = Reply(DeviceKind::DepthUnit, 1, Bytes(8, 0x22));
    const Bytes gamma = Reply(DeviceKind::Gamma, 19, {0x8D, 0x0E, 0x00, 0x00});
    const Bytes garbage = {0x01, 0x02, 0x03};
    // The two fillers lie on either side of the clearing limit, and 0xFF alone never completes a
    // header.
    const Bytes ff1000(1000, 0xFF);
    const Bytes ff1001(1001, 0xFF);

    std::vector<ScanRow> rows;
    rows.push_back({"two box frames in one read are both taken, in order", {Cat({box1, box2})}, {box1, box2}, {2}, {}, 0, 0});
    // Garbage is dropped when a frame behind it is taken. The two trailing bytes may be the start
    // of another frame and have to stay.
    rows.push_back({"garbage before a probe reply goes with it; a partial tail stays",
                    {Cat({garbage, probe, {0xFF, 0xFF}})}, {probe}, {1}, {0xFF, 0xFF}, 3, 0});
    rows.push_back({"a frame split over two reads is taken on the second",
                    {Head(probe, 40), Tail(probe, 40)}, {probe}, {0, 1}, {}, 0, 0});
    rows.push_back({"a frame split inside its header", {Head(box1, 6), Tail(box1, 6)}, {box1}, {0, 1}, {}, 0, 0});
    // The damaged frame is not thrown away when its check fails; it leaves the buffer with the
    // next good frame and then counts as dropped, hence connect.size().
    rows.push_back({"a bad check byte stays until a good frame is taken after it",
                    {WithBadCheck(connect), connect}, {connect}, {0, 1}, {}, connect.size(), 0});
    rows.push_back({"a bad frame after a good one stays", {Cat({connect, WithBadCheck(connect)})}, {connect}, {1},
                    WithBadCheck(connect), 0, 0});
    // The scanner does not wait for the unfinished frame. Its 20 bytes go as soon as the display
    // reply behind them is taken.
    rows.push_back({"an incomplete frame does not hold back a complete one behind it",
                    {Cat({Head(probe, 20), display})}, {display}, {1}, {}, 20, 0});
    // Three runs of three garbage bytes precede a frame and are dropped, which makes 9; the fourth
    // has no frame after it and is held.
    rows.push_back({"frames of every device, garbage between, in start order",
                    {Cat({garbage, probe, garbage, box1, display, garbage, depth, gamma, garbage})},
                    {probe, box1, display, depth, gamma}, {5}, garbage, 9, 0});
    rows.push_back({"extra preamble bytes before a box frame are dropped",
                    {Cat({{0xFF, 0xFF}, box2})}, {box2}, {1}, {}, 2, 0});
    // Fifteen reads bring the count to 960 and the sixteenth to 1001, which is above the limit, so
    // the whole buffer is emptied in one clear.
    rows.push_back({"1001 bytes without a header empty the buffer", Reads64(ff1001), {},
                    std::vector<std::size_t>(Reads64(ff1001).size(), 0), {}, 0, 1001});
    // Exactly 1000 is still allowed; clearing starts above it.
    rows.push_back({"1000 bytes without a header are kept", Reads64(ff1000), {},
                    std::vector<std::size_t>(Reads64(ff1000).size(), 0), ff1000, 0, 0});
    return rows;
}

// Every row gets a fresh scanner, so buffer and statistics start from zero. A scan follows each
// append, as the counts per read require.
TEST(FrameScanner, Table)
{
    for (const ScanRow& row : ScanRows()) {
        SCOPED_TRACE(row.name);
        FrameScanner scanner;
        std::vector<Bytes> frames;
        std::vector<std::size_t> takenPerRead;
        for (const Bytes& read : row.reads) {
            // Append returns how many bytes it took; a smaller number would mean the buffer was
            // full and the row no longer tests what it says.
            ASSERT_EQ(scanner.Append(read), read.size());
            takenPerRead.push_back(scanner.Scan([&](const DeviceFrame& f) {
                frames.emplace_back(f.Frame().begin(), f.Frame().end());
            }));
        }
        EXPECT_EQ(frames, row.frames);
        EXPECT_EQ(takenPerRead, row.takenPerRead);
        EXPECT_EQ(Bytes(scanner.Buffered().begin(), scanner.Buffered().end()), row.held);
        EXPECT_EQ(scanner.Statistics().framesTaken, row.frames.size());
        EXPECT_EQ(scanner.Statistics().bytesDropped, row.dropped);
        EXPECT_EQ(scanner.Statistics().bytesCleared, row.cleared);
        // No row clears more than once, so any cleared bytes mean exactly one clear.
        EXPECT_EQ(scanner.Statistics().clears, row.cleared ? 1u : 0u);
    }
}

// The room offered is 64 bytes or whatever is left of 1024, whichever is smaller: after 1000 bytes
// it is 24.
TEST(FrameScanner, ReadRoomIsAt64AndNeverBeyondTheBuffer)
{
    FrameScanner scanner;
    EXPECT_EQ(scanner.ReadRoom().size(), 64u);
    const Bytes ff(1000, 0xFF);
    ASSERT_EQ(scanner.Append(ff), 1000u);
    ASSERT_EQ(scanner.ReadRoom().size(), 24u);
    // Filling the room does not change the count; the bytes become part of the buffer with Commit.
    // Until then repeated ReadRoom calls must return the same area, since begin and end come from
    // separate calls here.
    std::fill(scanner.ReadRoom().begin(), scanner.ReadRoom().end(), 0x00);
    scanner.Commit(24);
    EXPECT_EQ(scanner.Count(), 1024u);
    EXPECT_TRUE(scanner.ReadRoom().empty());
    EXPECT_EQ(scanner.Append(Bytes(5, 0x00)), 0u);  // no room: nothing taken
    // An empty sink is enough because no frame is in the buffer. 1024 bytes without a header
    // exceed the limit, so the scan clears them and the full read room returns.
    scanner.Scan({});
    EXPECT_EQ(scanner.Count(), 0u);
    EXPECT_EQ(scanner.ReadRoom().size(), 64u);
}

TEST(FrameScanner, HandlersGetACopyTakenOutOfTheBufferFirst)
{
    // A handler that reads more, clears the buffer or scans again (a box opened while the reply
    // is handled lets the next arrival through) must neither corrupt its own frame nor lose or
    // repeat any other.
    std::vector<Bytes> incoming;
    for (uint8_t k = 0; k < 6; ++k)
        incoming.push_back(Reply(DeviceKind::Box, 3, SamplePayload(k)));

    FrameScanner scanner;
    // Frame 0 is appended by hand below, so the handler continues with number 1.
    std::size_t next = 1;
    std::vector<Bytes> seen;
    const FrameScanner::FrameSink sink = [&](const DeviceFrame& frame) {
        const Bytes before(frame.Frame().begin(), frame.Frame().end());
        // The sixth call finds next at 6 and appends nothing, which lets the outer scan run dry
        // and end.
        if (next < incoming.size())
            scanner.Append(incoming[next++]);  // the next frame arrives while this one is handled
        // A complete frame has just been appended, yet a scan inside a handler must take none and
        // return 0. The outer scan picks it up afterwards, which keeps the order and prevents
        // recursion.
        EXPECT_EQ(scanner.Scan([&](const DeviceFrame&) { ADD_FAILURE() << "nested dispatch"; }), 0u);
        // Compared after the append and the nested scan, both of which work on the buffer, so a
        // frame that merely pointed into it could change here.
        EXPECT_EQ(Bytes(frame.Frame().begin(), frame.Frame().end()), before);
        seen.push_back(before);
    };
    scanner.Append(incoming[0]);
    // The outer scan also counts the frames that arrived while it was running: one was there at
    // the start, six are taken.
    EXPECT_EQ(scanner.Scan(sink), incoming.size());
    EXPECT_EQ(seen, incoming);
    EXPECT_EQ(scanner.Count(), 0u);
}

TEST(FrameScanner, BufferHoldsOnlyWhatFollowsTheFrameWhenItsHandlerRuns)
{
    const Bytes first = Reply(DeviceKind::Display, 0);
    const Bytes second = Reply(DeviceKind::Display, 6);
    FrameScanner scanner;
    scanner.Append(Cat({{0x01, 0x02}, first, second, {0x09}}));
    std::vector<std::size_t> heldAtDispatch;
    scanner.Scan([&](const DeviceFrame&) { heldAtDispatch.push_back(scanner.Count()); });
    // At the first call the two garbage bytes and the first frame are already gone, leaving the
    // second frame and the last byte; at the second call one byte is left.
    EXPECT_EQ(heldAtDispatch, (std::vector<std::size_t>{second.size() + 1, 1}));
}

// ---- Route table

DeviceFrame Taken(const Bytes& frame)
{
    // Tries the layouts in turn and copies the frame with the first one whose check is good, which
    // gives the router tests a DeviceFrame without a scanner.
    for (const ReplyLayout& layout : kReplyLayouts) {
        if (CheckReply(layout, frame) == ReplyCheck::Good)
            return CopyReply(layout, frame);
    }
    // ADD_FAILURE is used because the ASSERT macros cannot return from a function that has a
    // result; the empty frame merely lets the caller go on.
    ADD_FAILURE() << "not a reply";
    return {};
}

// A frame goes to all routes of its kind and code whose minimum it meets, in the order they were
// added. It is too short when routes exist but none accepts the length, and refused when the
// handler that ran returns false.
TEST(ReplyRouter, MinimumsHandlersAndDrops)
{
    ReplyRouter router;
    std::vector<std::string> calls;
    router.AddRoute(DeviceKind::Box, 3, 64, [&](const DeviceFrame&) { calls.push_back("samples"); return true; });
    // Two windows on one reply, each with its own shortest form (probe reply 4: the 4-byte gamma
    // form and the 25-byte storage form).
    router.AddRoute(DeviceKind::Probe, 4, 4, [&](const DeviceFrame&) { calls.push_back("short form"); return true; });
    router.AddRoute(DeviceKind::Probe, 4, 25, [&](const DeviceFrame&) { calls.push_back("long form"); return true; });
    // Stays false throughout, so the display handler does run but declines the reply.
    bool dialogOpen = false;
    router.AddRoute(DeviceKind::Display, 6, 0, [&](const DeviceFrame&) {
        calls.push_back("display");
        return dialogOpen;
    });

    struct Case {
        const char* name;
        Bytes frame;
        ReplyRouter::Outcome outcome;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"box block of 64", Reply(DeviceKind::Box, 3, Bytes(64)), ReplyRouter::Outcome::Delivered, {"samples"}},
        {"box block of 63", Reply(DeviceKind::Box, 3, Bytes(63)), ReplyRouter::Outcome::TooShort, {}},
        {"no route for the code", Reply(DeviceKind::Box, 9), ReplyRouter::Outcome::NoRoute, {}},
        {"same code, other kind", Reply(DeviceKind::Gamma, 3, Bytes(64)), ReplyRouter::Outcome::NoRoute, {}},
        {"4-byte form", Reply(DeviceKind::Probe, 4, Bytes(4)), ReplyRouter::Outcome::Delivered, {"short form"}},
        {"long form", Reply(DeviceKind::Probe, 4, Bytes(25)), ReplyRouter::Outcome::Delivered,
         {"short form", "long form"}},
        {"under both forms", Reply(DeviceKind::Probe, 4, Bytes(3)), ReplyRouter::Outcome::TooShort, {}},
        {"window not open", Reply(DeviceKind::Display, 6), ReplyRouter::Outcome::Refused, {"display"}},
    };
    std::size_t dropped = 0;
    for (const Case& c : cases) {
        // The handlers share this list, so it has to be emptied for each case; the router's
        // statistics, in contrast, add up over all of them.
        calls.clear();
        EXPECT_EQ(router.Dispatch(Taken(c.frame)), c.outcome) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
        dropped += c.outcome == ReplyRouter::Outcome::Delivered ? 0 : 1;
    }
    EXPECT_EQ(router.Statistics().Dropped(), dropped);
    EXPECT_EQ(router.Statistics().tooShort, 2u);
    EXPECT_EQ(router.Statistics().noRoute, 2u);
    EXPECT_EQ(router.Statistics().refused, 1u);
    // Counted per frame, not per handler: the 25-byte reply reaches two handlers but is one
    // delivery.
    EXPECT_EQ(router.Statistics().delivered, 3u);
}

TEST(ReplyRouter, RoutesComeAndGoEvenFromInsideAHandler)
{
    ReplyRouter router;
    std::vector<int> calls;
    // Declared before the first route because that handler captures it by reference; it gets its
    // real value before Dispatch runs.
    ReplyRouter::RouteId second = 0;
    const ReplyRouter::RouteId first = router.AddRoute(DeviceKind::Probe, 209, 7, [&](const DeviceFrame&) {
        calls.push_back(1);
        // The second route was registered when the dispatch began, yet it must not be called once
        // removed, since its owner may already be gone.
        router.RemoveRoute(second);  // the dialog closes while the reply is handled
        return true;
    });
    second = router.AddRoute(DeviceKind::Probe, 209, 7, [&](const DeviceFrame&) {
        calls.push_back(2);
        return true;
    });
    EXPECT_NE(first, second);
    const DeviceFrame frame = Taken(Reply(DeviceKind::Probe, 209, Bytes(7)));
    EXPECT_EQ(router.Dispatch(frame), ReplyRouter::Outcome::Delivered);
    EXPECT_EQ(calls, std::vector<int>{1});

    // The second route was removed inside the handler, so this takes away the last one and the
    // same frame now finds no route.
    router.RemoveRoute(first);
    router.RemoveRoute(first);    // twice: ignored
    router.RemoveRoute(424242);   // never given: ignored
    EXPECT_FALSE(router.HasRoute(DeviceKind::Probe, 209));
    EXPECT_EQ(router.Dispatch(frame), ReplyRouter::Outcome::NoRoute);
}

TEST(ReplyRouter, ChunkIndexOutOfRangeIsDroppedAndCounted)
{
    // Coding-table chunks are 0..6 and calibration chunks 0..31; a reply with another index is not
    // stored anywhere, and both the transfer and the route table count it.
    ProbeTransfer transfer;
    // Both transfers are started first, so what happens to a chunk depends on its index.
    transfer.BeginCodingTableRead();
    transfer.BeginCalibrationRead();
    ReplyRouter router;
    router.AddRoute(DeviceKind::Probe, probereply::kCodingChunk,
                    ReplyMinimumPayload(DeviceKind::Probe, probereply::kCodingChunk), [&](const DeviceFrame& f) {
                        const std::optional<TransferChunk> chunk = ParseTransferChunk(f.Payload());
                        // An out-of-range index becomes false, which the router reports as
                        // Refused. Testing chunk first keeps an empty optional from being
                        // dereferenced.
                        return chunk && transfer.OnCodingTableChunk(*chunk, {}).outcome != ChunkOutcome::OutOfRange;
                    });
    router.AddRoute(DeviceKind::Probe, probereply::kCalibrationChunk,
                    ReplyMinimumPayload(DeviceKind::Probe, probereply::kCalibrationChunk), [&](const DeviceFrame& f) {
                        const std::optional<TransferChunk> chunk = ParseTransferChunk(f.Payload());
                        return chunk && transfer.OnCalibrationChunk(*chunk).outcome != ChunkOutcome::OutOfRange;
                    });

    // Writes the index low byte first, as ParseTransferChunk reads it; the size can be overridden
    // to make a payload that is too short.
    const auto chunk = [](uint8_t code, uint16_t index, std::size_t size = TransferChunk::kPayloadSize) {
        Bytes payload(size, 0xAB);
        payload[0] = static_cast<uint8_t>(index);
        payload[1] = static_cast<uint8_t>(index >> 8);
        return Reply(DeviceKind::Probe, code, payload);
    };
    FrameScanner scanner;
    // Indices 7 and 32 lie just past the two ranges. 0x0100 has a low byte of 0 and would pass as
    // chunk 0 if the high byte were ignored. The last payload is one byte under the minimum of 34.
    scanner.Append(Cat({chunk(17, 2), chunk(17, 7), chunk(49, 31), chunk(49, 32), chunk(17, 0x0100), chunk(17, 3, 33)}));
    std::vector<ReplyRouter::Outcome> outcomes;
    scanner.Scan([&](const DeviceFrame& f) { outcomes.push_back(router.Dispatch(f)); });

    using O = ReplyRouter::Outcome;
    EXPECT_EQ(outcomes, (std::vector<O>{O::Delivered, O::Refused, O::Delivered, O::Refused, O::Refused, O::TooShort}));
    // Bit 2 stands for chunk 2, the one coding chunk accepted.
    EXPECT_EQ(transfer.CodingMask(), 1u << 2);
    // The 33-byte reply is missing from this count because the router stops it before any handler
    // runs; it appears under tooShort instead.
    EXPECT_EQ(transfer.IgnoredChunks(), 3u);
    EXPECT_EQ(router.Statistics().refused, 3u);
    EXPECT_EQ(router.Statistics().tooShort, 1u);
}

}  // namespace
