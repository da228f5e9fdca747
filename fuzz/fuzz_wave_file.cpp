// Arbitrary bytes as a waveform file: replay start, then every replay step to the end. Afterwards
// the job's table and W must be in force again.

#include "core/telemetry/pressure_pipeline.h"
#include "core/telemetry/wave_file.h"
#include "sim/quiet_pressure_sink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The display counts as linked so the display commands' paths run too.
class QuietSink : public sim::QuietPressureSink {
public:
    bool DisplayLinked() const override { return true; }
};

const std::filesystem::path& InputPath()
{
    static const std::filesystem::path path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::filesystem::path folder = tmp && *tmp ? tmp : "/tmp";
        return folder / ("fuzz_wave_file-" + std::to_string(::getpid()) + ".wfm");
    }();
    return path;
}

bool WriteInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteInput(data, size))
        return 0;

    QuietSink sink;
    PressurePipeline pipeline(sink, std::filesystem::temp_directory_path());
    const PulseModeRecord job = DefaultPulseModeRecord();
    pipeline.SetJobTable(job);
    pipeline.Decoder().SetMinAmplitude(0.2f);

    if (pipeline.StartReplay(InputPath())) {
        for (;;) {
            const ReplayStepResult step = pipeline.ReplayStep();
            if (step.status != ReplayStepResult::Status::Stepped)
                break;
            if (step.barPosition < 0 || step.barPosition > 100)
                std::abort();
        }
        pipeline.StopReplay();
    }
    if (pipeline.ReplayActive() || !(pipeline.ActiveTable() == job) || pipeline.Decoder().PulseWidth() != job.pulseWidth)
        std::abort();
    std::filesystem::remove(InputPath());
    return 0;
}
