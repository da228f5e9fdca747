// Pulse acquisition straight after start-up, with the wave settings never applied: the decoder
// detects pulses at the threshold the waveform view draws, so a clean 1 MPa train at W 15 from
// the simulated rig decodes exactly, without the extra pulses a lower threshold finds in the
// filter's ringing.

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/survey/job_file.h"
#include "core/survey/pulse_mode_record.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/windows/wave_view.h"
#include "platform/settings.h"
#include "shared/message_ids.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include "decode_fixtures.h"
#include "qt_wait.h"
#include "scripted_prompts.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testenv::WaitFor;

TEST(DecodeFromStart, ACleanOneMegapascalTrainDecodesWithoutApplyingTheWaveSettings)
{
    const fs::path dir = testenv::FreshDir("decode_from_start");
    fs::create_directory(dir / "Save");
    fs::create_directory(dir / "Data");
    testenv::ScopedCurrentDir cwd(dir);
    const PulseModeRecord table = testenv::SurveyAndGammaTable(15);
    ASSERT_TRUE(WriteJobFile(dir / "job.ini", table, CorrectionSettings{}));
    ASSERT_TRUE(WritePathDat((dir / "job.ini").string()));

    sim::RigOptions options;
    options.speed = 20.0;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario("base 10\nheight 1.0\nnoise 0\npause 10\nseq 3 *\npause 10\nseq 2 *\npause 10\n"
                                   "seq 3 *\npause 900\n",
                                   options.scenario, &error))
        << error;
    sim::PtyRig rig(options);
    rig.With([&](sim::RigSim& s) {
        s.SetProbeTable(table);
        return 0;
    });
    rig.Start();
    platform::Settings().SetValue("SerialPorts/COM1", rig.SlavePath());

    testenv::DecodedRecordList list;
    const std::vector<_uPulseCode>& decoded = list.records;

    {
        testenv::ScopedScriptedPrompts prompts;
        prompts->ExpectBox(platform::BoxResult::Yes);  // resume the job
        CMainFrame frame;
        FrameShell::DisplayPanes panes;
        panes.dataListTarget = &list.target;
        frame.Shell().SetDisplayPanes(panes);
        frame.resize(1024, 768);
        frame.show();
        ASSERT_TRUE(WaitFor([&] { return frame.Job().StartupDone(); }));
        ASSERT_EQ(frame.Job().JobRecord().pulseWidth, 15);

        // The threshold drawn and the one in force are the same from the start.
        ASSERT_NE(frame.Shell().WaveView(), nullptr);
        const int32_t drawn = frame.Shell().WaveView()->Limits().thresholdKPa;
        EXPECT_EQ(drawn, frame.Wave().thresholdKPa);
        EXPECT_EQ(frame.Pipeline().Decoder().MinAmplitude(), static_cast<float>(drawn / 1000.0));
        EXPECT_EQ(frame.WaveSetDialog(), nullptr);

        auto run = [&](int id) {
            frame.Shell().UpdateCommandStates();
            return frame.Shell().RunCommand(id);
        };
        ASSERT_TRUE(run(cmd::kConnect));
        ASSERT_TRUE(WaitFor([&] { return frame.Line().LinkFlags() == 7; }));
        ASSERT_TRUE(run(cmd::kPulseAcquisition));
        ASSERT_EQ(frame.Line().RunMode(), runmode::kPulseAcquisition);

        // The three transmissions: 2 + 2 + 2 fields. The rig runs on through the long pause, in
        // which nothing more may be decoded.
        constexpr std::size_t kFields = 6;
        const bool done = WaitFor([&] { return decoded.size() >= kFields; }, 180000);
        ASSERT_TRUE(done) << decoded.size() << " values decoded";
        // A minute of the stream's quiet pump base after the last transmission (one packet a
        // second, ten samples each) has reached the line.
        const auto quietEnd = rig.With([](sim::RigSim& s) {
            return static_cast<std::size_t>(s.Synth()->Transmissions().at(2).end / 10.0) + 60;
        });
        ASSERT_TRUE(WaitFor([&] { return rig.With([](sim::RigSim& s) { return s.StreamPackets(); }) > quietEnd; },
                            60000));
        testenv::Pump(std::chrono::milliseconds(200));
        ASSERT_TRUE(run(cmd::kPulseAcquisition));

        const std::vector<_uPulseCode> expected = rig.With([](sim::RigSim& s) { return s.Synth()->Expected(); });
        ASSERT_GE(expected.size(), kFields);
        ASSERT_EQ(decoded.size(), kFields);
        for (std::size_t i = 0; i < kFields; ++i)
            EXPECT_EQ(sim::FormatRecord(decoded[i]), sim::FormatRecord(expected[i])) << i;
        frame.close();
    }
    rig.Stop();
    platform::Settings().Remove("SerialPorts/COM1");
}

}  // namespace
