// Speed of the main frame's line, both ways. One box packet along the whole receive road in
// pulse acquisition (run mode 3): the reply frame's bytes into the receive buffer, the scanner, the route table, the
// counts into the ring, the decoder step, the append to Save/LastReplay.wfm and the messages to
// the panes (stand-in windows that take them off the queue). A packet arrives once a second and
// a replay feeds five, so the target is under 50 us a packet.
//
//   BM_PacketRoad   one iteration is one packet (Time is a packet's time) of a synthesised W 10
//                   stream of survey and toolface sequences; the posted messages are delivered
//                   every 16 packets inside the timed loop (the event loop's share belongs to
//                   the road)
//
//   BM_SendFrame/0  one iteration is one real-time poll (11 bytes) sent by the frame on a
//                   pseudo-terminal whose far end a thread keeps reading: the time the window's
//                   thread spends on a send (building, handing the frame to the port's write
//                   queue, arming the reply time-out); the target is under 20 us
//   BM_SendFrame/1  the same with a far end that reads nothing: the line and then the queue
//                   fill and later frames are dropped, and a send must cost no more
//
// The wave file grows 76 bytes a packet; it lives in a temporary folder removed at the end.
// PELORIN_BENCH_SMOKE=1 shortens the stream for a quick run under the sanitizers.

#include "bench_support.h"
#include "core/devices/device_frame.h"
#include "core/devices/frame_scanner.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/survey/pulse_mode_record.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/telemetry/wave_file.h"
#include "platform/message_target.h"
#include "platform/serial_device.h"
#include "platform/settings.h"
#include "platform/window_messages.h"
#include "sim/pulse_train_synth.h"
#include "sim/rig_sim.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {

constexpr int kPulseWidth = 10;

PulseModeRecord Table()
{
    PulseModeRecord table = DefaultPulseModeRecord();
    table.pulseWidth = kPulseWidth;
    return table;
}

// Box reply 3 frames of a stream of sequences 6, 4 and 5 in turn, `seconds` packets long.
std::vector<std::vector<uint8_t>> MakeFrames(std::size_t seconds)
{
    sim::SynthOptions options;
    options.pulseWidth = kPulseWidth;
    options.seed = 11;
    options.startTick = 500;
    options.tailTicks = 0.0;
    sim::PulseTrainSynth synth(Table(), options);
    const double samples = static_cast<double>(seconds * SamplePacket::kSamples);
    constexpr int kSequences[] = {6, 4, 5};
    for (int i = 0; synth.Cursor() < samples - 3000.0; ++i) synth.AddRandomTransmission(kSequences[i % 3]);
    synth.AddPause(samples - synth.Cursor());

    std::vector<std::vector<uint8_t>> frames;
    for (const SamplePacket& p : synth.Packets()) {
        std::vector<uint8_t> payload(BoxSampleBlock::kPayloadSize, 0);
        for (std::size_t i = 0; i < SamplePacket::kSamples; ++i) {
            const auto u = static_cast<uint32_t>(sim::PressureToCounts(static_cast<double>(p.pressure[i])));
            uint8_t* at = payload.data() + 4 + 6 * i;
            for (int b = 0; b < 4; ++b) at[b] = static_cast<uint8_t>(u >> (8 * b));
            at[4] = static_cast<uint8_t>(p.ticks[i]);
            at[5] = static_cast<uint8_t>(p.ticks[i] >> 8);
        }
        frames.push_back(BuildReplyFrame(DeviceKind::Box, boxreply::kSamples, payload));
    }
    return frames;
}

void BM_PacketRoad(benchmark::State& state)
{
    const std::vector<std::vector<uint8_t>> frames = MakeFrames(benchsupport::SmokeOr<std::size_t>(300, 3600));
    benchsupport::ScopedWorkFolder folder("pelorin-road-bench");  // Save/LastReplay.wfm grows in it
    if (!CreateWaveFile("Save/LastReplay.wfm", Table())) {
        state.SkipWithError("cannot create Save/LastReplay.wfm");
        return;
    }

    // Stand-ins for the panes: they take every message and count it.
    uint64_t delivered = 0;
    platform::MessageTarget dial, wave, list, depth;
    for (platform::MessageTarget* target : {&dial, &wave, &list, &depth})
        for (uint32_t id = platform::WM_USER; id < platform::WM_USER + 1024; ++id)
            target->MapMessage(id, [&delivered](const platform::Message&) {
                ++delivered;
                return intptr_t{0};
            });

    CMainFrame frame;
    frame.Job().SetJobRecord(Table());
    frame.SetWindowTargets({&dial, &wave, &list, &depth});
    frame.Line().SetRunMode(runmode::kPulseAcquisition);

    FrameScanner scanner;  // the receive buffer as the port's reads fill it
    std::size_t next = 0;
    uint64_t packets = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& bytes = frames[next];
        next = next + 1 == frames.size() ? 0 : next + 1;
        scanner.Append(bytes);
        scanner.Scan([&frame](const DeviceFrame& f) { frame.Line().ProcessDeviceFrame(f); });
        if (++packets % 16 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    state.SetItemsProcessed(static_cast<int64_t>(packets));
    state.counters["messages_per_packet"] = packets ? static_cast<double>(delivered) / static_cast<double>(packets) : 0.0;
    state.counters["blocks"] = static_cast<double>(frame.Pipeline().BlockCounter());
}
BENCHMARK(BM_PacketRoad)->Unit(benchmark::kMicrosecond);

// Sends with the port on a pseudo-terminal; the far end is read by a thread unless `stalled`.
void BM_SendFrame(benchmark::State& state)
{
    const bool stalled = state.range(0) != 0;
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    ::close(slave);
    std::atomic<bool> stop{false};
    std::thread reader;
    platform::Settings().SetValue("SerialPorts/COM1", name);
    {
        CMainFrame frame;
        if (!frame.Line().OpenPort(1)) {
            state.SkipWithError("cannot open the pseudo-terminal");
        } else {
            // Started once the port holds the slave: before that the master only reports a
            // hang-up.
            if (!stalled)
                reader = std::thread([&] {
                    uint8_t buf[4096];
                    while (!stop.load()) {
                        pollfd p{master, POLLIN, 0};
                        if (::poll(&p, 1, 20) > 0 && ::read(master, buf, sizeof buf) < 0)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                });
            uint64_t sent = 0;
            for (auto _ : state) {
                frame.Line().PollRealtimeData();
                if (++sent % 64 != 0)
                    continue;
                // A reading far end gets the time to take the frames (untimed), as the line's
                // pace is far below the sends of this loop.
                state.PauseTiming();
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                bool stuck = false;
                while (!stalled && !stuck && frame.Line().Port().WriteStats().queuedRecords != 0) {
                    stuck = std::chrono::steady_clock::now() > giveUp;
                    std::this_thread::yield();
                }
                QCoreApplication::processEvents();
                state.ResumeTiming();
                if (stuck) {
                    state.SkipWithError("the far end stopped taking frames");
                    break;
                }
            }
            const platform::WriteQueueStats stats = frame.Line().Port().WriteStats();
            state.SetItemsProcessed(static_cast<int64_t>(sent));
            state.counters["written"] = static_cast<double>(stats.writtenRecords);
            state.counters["dropped"] = static_cast<double>(stats.droppedRecords + stats.expiredRecords);
        }
        // Closing gives what is still queued a moment to go out; a stalled line drops it.
        frame.Line().Port().Close();
        stop.store(true);
        if (reader.joinable())
            reader.join();
    }
    ::close(master);
    platform::Settings().Remove("SerialPorts/COM1");
}
BENCHMARK(BM_SendFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
