// pelorin-sim: the simulated rig on a pseudo-terminal. The first line of stdout is the slave's
// path, for SerialPorts/COM<n>; the program then plays the five devices until SIGTERM or SIGINT,
// "quit" on stdin, or the end of --duration.
//
// Options:
//   --seed N               every random choice (default 1)
//   --speed F              sim seconds per wall second (default 1)
//   --scenario PATH        transmissions the probe sends while the box streams
//   --pulse-width W        synthesiser pulse width in ticks (default: from the probe's table)
//   --format 0|1           the probe's data format (default 1)
//   --garbage RATE         chance of 1..--garbage-max bytes (never FF) before a reply
//   --garbage-max N        (default 8)
//   --split RATE           chance of a reply going out in 2..4 writes
//   --split-pause-ms MS    wall pause between those writes (default 5)
//   --bad-check RATE       chance of a reply's check byte being wrong
//   --drop-chunk K         coding-table chunk K is never sent
//   --drop-cal-chunk K     calibration chunk K is never sent
//   --silent DEVICE        probe, box, display, depth or gamma answers nothing (repeatable)
//   --reply-delay-ms MS    sim time from a command to its reply (default 5)
//   --record PATH          every received frame, "<sim seconds> <hex bytes>" a line
//   --sent-log PATH        every reply as intended (before any corruption), same form
//   --depth-readings PATH  "count hookload" lines the depth unit plays, one per command 1
//   --probe-table PATH     a job file: the probe holds its coding table from the start
//   --duration S           stop after S sim seconds (default: run until told)
// Commands on stdin, one a line: "raw <hex bytes>" writes them on the line as they are;
// "silent DEVICE" / "speak DEVICE"; "drop-chunk K" / "drop-cal-chunk K" (-1: none);
// "format 0|1"; "quit".

#include "core/survey/job_file.h"
#include "sim/rig_sim.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_signalled = 0;

void OnSignal(int)
{
    g_signalled = 1;
}

bool ParseDouble(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

bool ParseLong(const char* text, long long& out)
{
    char* end = nullptr;
    out = std::strtoll(text, &end, 0);
    return end != text && *end == '\0';
}

int Usage(const std::string& why)
{
    std::fprintf(stderr, "pelorin-sim: %s\n", why.c_str());
    return 2;
}

void HandleCommand(sim::PtyRig& rig, const std::string& line, bool& quit)
{
    std::istringstream words(line);
    std::string command;
    if (!(words >> command)) return;
    if (command == "quit") {
        quit = true;
    } else if (command == "raw") {
        std::vector<uint8_t> bytes;
        for (std::string w; words >> w;) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(w.c_str(), &end, 16);
            if (!end || *end != '\0' || v > 0xFF) {
                std::fprintf(stderr, "pelorin-sim: bad byte '%s'\n", w.c_str());
                return;
            }
            bytes.push_back(static_cast<uint8_t>(v));
        }
        rig.InjectRaw(bytes);
    } else if (command == "silent" || command == "speak") {
        std::string name;
        words >> name;
        const auto device = sim::DeviceFromName(name);
        if (!device) {
            std::fprintf(stderr, "pelorin-sim: unknown device '%s'\n", name.c_str());
            return;
        }
        rig.With([&](sim::RigSim& s) { s.SetSilent(*device, command == "silent"); });
    } else if (command == "drop-chunk" || command == "drop-cal-chunk") {
        int k = -1;
        words >> k;
        rig.With([&](sim::RigSim& s) {
            if (command == "drop-chunk") s.MutableOptions().dropCodingChunk = k;
            else s.MutableOptions().dropCalibrationChunk = k;
        });
    } else if (command == "format") {
        int f = 1;
        words >> f;
        rig.With([&](sim::RigSim& s) { s.SetProbeDataFormat(f == 0 ? 0 : 1); });
    } else {
        std::fprintf(stderr, "pelorin-sim: unknown command '%s'\n", command.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    sim::RigOptions options;
    // Nothing here reads the frames back (--record and --sent-log log them): a demo runs for hours.
    options.keepHistory = false;
    std::string recordPath, sentPath;
    double duration = 0.0;
    std::optional<PulseModeRecord> probeTable;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        double d = 0.0;
        long long n = 0;
        if (arg == "--seed") {
            if (!(v = value()) || !ParseLong(v, n)) return Usage("--seed needs a number");
            options.seed = static_cast<uint64_t>(n);
        } else if (arg == "--speed") {
            if (!(v = value()) || !ParseDouble(v, d) || !(d > 0.0)) return Usage("--speed needs a factor above 0");
            options.speed = d;
        } else if (arg == "--scenario") {
            if (!(v = value())) return Usage("--scenario needs a path");
            std::string error;
            if (!sim::LoadScenario(v, options.scenario, &error)) return Usage(error);
        } else if (arg == "--pulse-width") {
            if (!(v = value()) || !ParseLong(v, n) || n < 1 || n > 200) return Usage("--pulse-width needs 1..200");
            options.pulseWidth = static_cast<int>(n);
        } else if (arg == "--format") {
            if (!(v = value()) || !ParseLong(v, n) || (n != 0 && n != 1)) return Usage("--format needs 0 or 1");
            options.probeDataFormat = static_cast<int>(n);
        } else if (arg == "--garbage" || arg == "--split" || arg == "--bad-check") {
            if (!(v = value()) || !ParseDouble(v, d) || d < 0.0 || d > 1.0) return Usage(arg + " needs a rate 0..1");
            (arg == "--garbage" ? options.garbageRate : arg == "--split" ? options.splitRate : options.badCheckRate) = d;
        } else if (arg == "--garbage-max") {
            if (!(v = value()) || !ParseLong(v, n) || n < 1 || n > 1000) return Usage("--garbage-max needs 1..1000");
            options.garbageMax = static_cast<int>(n);
        } else if (arg == "--split-pause-ms") {
            if (!(v = value()) || !ParseDouble(v, d) || d < 0.0) return Usage("--split-pause-ms needs 0 or more");
            options.splitPauseMs = d;
        } else if (arg == "--reply-delay-ms") {
            if (!(v = value()) || !ParseDouble(v, d) || d < 0.0) return Usage("--reply-delay-ms needs 0 or more");
            options.replyDelay = d / 1000.0;
        } else if (arg == "--drop-chunk" || arg == "--drop-cal-chunk") {
            if (!(v = value()) || !ParseLong(v, n)) return Usage(arg + " needs a chunk index");
            (arg == "--drop-chunk" ? options.dropCodingChunk : options.dropCalibrationChunk) = static_cast<int>(n);
        } else if (arg == "--silent") {
            const auto device = (v = value()) ? sim::DeviceFromName(v) : std::nullopt;
            if (!device) return Usage("--silent needs probe, box, display, depth or gamma");
            options.silent[static_cast<std::size_t>(*device)] = true;
        } else if (arg == "--record") {
            if (!(v = value())) return Usage("--record needs a path");
            recordPath = v;
        } else if (arg == "--sent-log") {
            if (!(v = value())) return Usage("--sent-log needs a path");
            sentPath = v;
        } else if (arg == "--depth-readings") {
            std::string error;
            if (!(v = value())) return Usage("--depth-readings needs a path");
            if (!sim::LoadDepthReadings(v, options.depthReadings, &error)) return Usage("--depth-readings: " + error);
        } else if (arg == "--probe-table") {
            if (!(v = value())) return Usage("--probe-table needs a path");
            PulseModeRecord table;
            CorrectionSettings unused;
            std::string error;
            if (!ReadJobFile(v, table, unused, &error)) return Usage("--probe-table: " + error);
            probeTable = table;
        } else if (arg == "--duration") {
            if (!(v = value()) || !ParseDouble(v, d) || d < 0.0) return Usage("--duration needs seconds");
            duration = d;
        } else {
            return Usage("unknown option " + arg);
        }
    }

    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        sim::PtyRig rig(options);
        std::string error;
        bool logsOk = rig.With([&](sim::RigSim& s) {
            if (probeTable)
                s.SetProbeTable(*probeTable);
            return s.SetReceivedLog(recordPath, &error) && s.SetSentLog(sentPath, &error);
        });
        if (!logsOk) {
            std::fprintf(stderr, "pelorin-sim: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", rig.SlavePath().c_str());
        std::fflush(stdout);

        rig.Start();
        bool quit = false;
        bool stdinOpen = true;
        std::string line;
        while (!quit && !g_signalled) {
            if (duration > 0.0 && rig.SimNow() >= duration) break;
            pollfd fd{STDIN_FILENO, POLLIN, 0};
            const int ready = ::poll(&fd, stdinOpen ? 1 : 0, 50);
            if (ready <= 0 || !stdinOpen) continue;
            char buffer[1024];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                stdinOpen = false;  // no more commands; run on until told to stop
                continue;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\n') {
                    line += buffer[i];
                    continue;
                }
                HandleCommand(rig, line, quit);
                line.clear();
            }
        }
        rig.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelorin-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
