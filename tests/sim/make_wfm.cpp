// Writes a synthesised waveform file with the default coding table and, beside it, the records a
// correct decoder must make of it (one line each, see sim::FormatRecord).
//
//   make_wfm [options] OUT.wfm OUT.expected.txt
//     --width W          pulse width in ticks, also written into the header (default 15)
//     --sequences LIST   comma-separated sequence numbers sent in turn (default 6,4,5)
//     --seed N           values, noise and jitter (default 1)
//     --start-tick N     tick of the first sample (default 0)
//     --noise SIGMA      white noise, MPa (default 0)
//     --jitter SIGMA     pulse-time jitter, ticks (default 0)

#include "core/survey/pulse_mode_record.h"
#include "sim/pulse_train_synth.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: make_wfm [--width W] [--sequences 6,4,5] [--seed N] [--start-tick N] "
                 "[--noise SIGMA] [--jitter SIGMA] OUT.wfm OUT.expected.txt\n");
    return 2;
}

bool ParseNumber(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

bool ParseSequences(const std::string& text, std::vector<int>& out)
{
    out.clear();
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t comma = text.find(',', pos);
        const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (item.size() != 1 || item[0] < '1' || item[0] > '6') return false;
        out.push_back(item[0] - '0');
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return !out.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    sim::SynthOptions options;
    std::vector<int> sequences{6, 4, 5};
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc) return Usage();
            const char* value = argv[++i];
            double number = 0.0;
            if (arg == "--sequences") {
                if (!ParseSequences(value, sequences)) return Usage();
                continue;
            }
            if (!ParseNumber(value, number)) return Usage();
            if (arg == "--width" && number >= 1 && number <= 20 && number == static_cast<int>(number))
                options.pulseWidth = static_cast<int>(number);
            else if (arg == "--seed" && number >= 0)
                options.seed = static_cast<uint64_t>(number);
            else if (arg == "--start-tick" && number >= 0 && number <= 65535)
                options.startTick = static_cast<uint16_t>(number);
            else if (arg == "--noise" && number >= 0)
                options.noiseSigma = number;
            else if (arg == "--jitter" && number >= 0)
                options.jitterSigma = number;
            else
                return Usage();
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) return Usage();

    PulseModeRecord table = DefaultPulseModeRecord();
    table.pulseWidth = static_cast<uint8_t>(options.pulseWidth);
    sim::PulseTrainSynth synth(table, options);
    for (int s : sequences) synth.AddRandomTransmission(s);

    std::string error;
    if (!synth.WriteWfm(paths[0], &error)) {
        std::fprintf(stderr, "make_wfm: %s\n", error.c_str());
        return 1;
    }
    std::ofstream text(paths[1], std::ios::binary | std::ios::trunc);
    text << sim::FormatRecords(synth.Expected());
    text.close();
    if (!text) {
        std::fprintf(stderr, "make_wfm: cannot write %s\n", paths[1].c_str());
        return 1;
    }
    std::printf("%s: %zu blocks; %s: %zu records\n", paths[0].c_str(), synth.PacketCount(), paths[1].c_str(),
                synth.Expected().size());
    return 0;
}
