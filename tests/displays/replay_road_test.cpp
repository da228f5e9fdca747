// A waveform replay in the whole program: the file's survey, gamma and resistivity values are
// listed and kept in the history, while Wits, the logs and the database, all on and fed by a
// drilling rig, get nothing of them.

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/replay_control.h"
#include "core/frame/rig_line.h"
#include "core/survey/job_file.h"
#include "core/survey/pulse_mode_record.h"
#include "displays/data_list_view.h"
#include "displays/display_panes.h"
#include "displays/wits_sender.h"
#include "platform/window_link_qt.h"
#include "shared/message_ids.h"
#include "sim/pulse_train_synth.h"
#include "test_environment.h"

#include "decode_fixtures.h"
#include "fake_wits.h"
#include "qt_wait.h"
#include "schema_database.h"
#include "scripted_prompts.h"
#include "standin_depth_dialog.h"

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testenv::WaitFor;

// Every file of the working folder's Save/ and Data/ with its bytes.
std::map<std::string, std::vector<uint8_t>> Files(const fs::path& dir)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const char* sub : {"Save", "Data"})
        for (const auto& entry : fs::recursive_directory_iterator(dir / sub))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), dir).string()] = testenv::ReadFileBytes(entry.path());
    return files;
}

std::vector<std::string> Names(const std::map<std::string, std::vector<uint8_t>>& files)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files)
        names.push_back(name);
    return names;
}

TEST(ReplayRoad, ReplayedValuesAreListedButNeverReachWitsTheLogsOrTheDatabase)
{
    const fs::path dir = testenv::FreshDir("replay_road");
    fs::create_directory(dir / "Save");
    fs::create_directory(dir / "Data");
    testenv::ScopedCurrentDir cwd(dir);
    std::string why;
    ASSERT_TRUE(testenv::CreateDatabaseFromSchema("Data/GammaDecodeData.db", DATABASE_SCHEMA_SQL, &why)) << why;
    ASSERT_TRUE(WriteJobFile(dir / "job.ini", DefaultPulseModeRecord(), CorrectionSettings{}));
    ASSERT_TRUE(WritePathDat((dir / "job.ini").string()));

    // A recorded transmission: the survey, then gamma 125 and a resistivity channel.
    const PulseModeRecord table = testenv::SurveyAndGammaTable();
    sim::SynthOptions options;
    options.pulseWidth = table.pulseWidth;
    sim::PulseTrainSynth synth(table, options);
    synth.AddPause(100);
    const sim::FieldValue survey[] = {sim::FieldValue::Value(90.0), sim::FieldValue::Value(90.0)};
    synth.AddTransmission(3, survey);
    synth.AddPause(100);
    const sim::FieldValue gamma[] = {sim::FieldValue::Value(125.0), sim::FieldValue::Raw({3, 10})};
    synth.AddTransmission(2, gamma);
    synth.AddPause(300);
    ASSERT_TRUE(synth.WriteWfm(dir / "recorded.wfm", &why)) << why;
    ASSERT_EQ(synth.Expected().size(), 4u);

    testenv::FakeWits wits(FAKE_WITS_RECEIVER_PATH);
    ASSERT_TRUE(wits.Start());

    testenv::ScopedScriptedPrompts prompts;
    prompts->ExpectBox(platform::BoxResult::Yes);  // resume the job
    CMainFrame frame;
    frame.Shell().SetDepthDialogFactory(
        [](CMainFrame&) { return std::make_unique<testenv::StandInDepthDialog>(1000.0f, DrillStateDrilling); });
    const PelorinDisplays panes = InstallDisplays(frame);
    panes.list->SetLwdConverter([](int raw, const char*) { return raw * 0.5; });
    frame.resize(1024, 768);
    frame.show();
    ASSERT_TRUE(WaitFor([&] { return frame.Job().StartupDone(); }));
    auto run = [&](int id) {
        frame.Shell().UpdateCommandStates();
        return frame.Shell().RunCommand(id);
    };
    // Drilling at 1000 m with the database on: live values would be logged and stored.
    frame.Shell().OnShowGamma();
    frame.Shell().OnShowDial();
    ASSERT_EQ(frame.Shell().GetDrillState(), DrillStateDrilling);
    ASSERT_EQ(frame.Shell().BitDepth(), 1000.0f);
    ASSERT_TRUE(run(cmd::kDatabase));
    ASSERT_EQ(frame.Shell().DatabaseEnabled(), 1);
    const auto before = Files(dir);
    ASSERT_EQ(before.count("Data/GammaDecodeData.db"), 1u);

    prompts->ExpectFile((dir / "recorded.wfm").string());
    ASSERT_TRUE(run(cmd::kWaveReplay));
    ASSERT_EQ(frame.Line().RunMode(), runmode::kReplay);
    const std::size_t blocks = synth.PacketCount();
    for (std::size_t step = 0; frame.Line().RunMode() == runmode::kReplay && step <= blocks + 1; ++step)
        frame.OnTimer(ReplayControl::kReplayTimer);
    ASSERT_EQ(frame.Line().RunMode(), runmode::kIdle);

    // Listed and kept in the history, as decoded.
    ASSERT_TRUE(WaitFor([&] { return panes.list->History().size() >= 4; }))
        << panes.list->History().size() << " values";
    const std::vector<_uPulseCode> history = panes.list->History();
    ASSERT_EQ(history.size(), 4u);
    for (std::size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(history[i].code, synth.Expected()[i].code) << i;
        EXPECT_EQ(history[i].value, synth.Expected()[i].value) << i;
    }
    const auto rows = panes.list->DecodedModel().Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "井斜");
    EXPECT_EQ(rows[0].value, "90.00");
    EXPECT_EQ(rows[1].name, "方位");
    EXPECT_EQ(rows[2].name, "Gamma");
    EXPECT_EQ(rows[2].value, "125.0");
    EXPECT_EQ(rows[3].name, "RS_RT");

    // Nothing reached Wits, although it listens: a value sent to it now arrives alone.
    testenv::Pump(300ms);
    EXPECT_EQ(wits.Size(), 0u);
    platform::WindowLink link;
    displays::WitsSender sender(link);
    displays::WitsMessage live;
    live.item = 16;
    live.value = 4.75f;
    ASSERT_EQ(sender.Send(std::vector{live}), 1);
    ASSERT_TRUE(WaitFor([&] { return !wits.Frames().empty(); }));
    ASSERT_EQ(wits.Frames().size(), 1u);
    EXPECT_EQ(wits.Frames()[0].lParam, 16);

    // The logs and the database are as they were, byte for byte.
    const auto after = Files(dir);
    EXPECT_EQ(Names(after), Names(before));
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(after.count(name) == 1 && after.at(name) == bytes) << name << " changed";
    EXPECT_EQ(after.count("Save/gmdepth.log"), before.count("Save/gmdepth.log"));
    frame.close();
}

}  // namespace
