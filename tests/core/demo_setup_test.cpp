// The demo of the run script, tried offscreen: the script's folder, job, path.dat and settings,
// the simulated rig stopping with Pelorin, and then the frame in that folder as a new user
// drives it ("是", "连接设备", "脉冲采集") until the status panes show the link, the decoder's
// synchronisation, a first decoded value and a gamma value.

#include "core/devices/device_frame.h"
#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/survey/correction_settings.h"
#include "core/survey/job_file.h"
#include "core/survey/pulse_mode_record.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/telemetry/pulse_code.h"
#include "core/windows/wave_view.h"
#include "platform/byte_io.h"
#include "platform/message_target.h"
#include "platform/prompts.h"
#include "platform/settings.h"
#include "platform/settings_qt.h"
#include "scripted_prompts.h"
#include "shared/message_ids.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include "decode_fixtures.h"
#include "qt_wait.h"
#include "signal_state.h"

#include <QAction>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testenv::WaitFor;

bool ProcessGone(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The job the demo must write: the new-job table with gamma (3 symbols) as sequence 3 and 1.0 s
// pulses; the rig's probe is given the same table.
std::vector<uint8_t> ExpectedDemoJob()
{
    PulseModeRecord record = DefaultPulseModeRecord();
    record.pulseWidth = 10;
    record.Sequence(3)[0].code = 50;
    record.Sequence(3)[0].SetCounts(3, 1);
    return JobFileBytes(record, CorrectionSettings{});
}

// scripts/demo.sh as a process; its "demo: <key> <value>" lines are collected as they come.
class DemoScript {
public:
    DemoScript(const fs::path& folder, bool hold, double speed)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELORIN_BIN"), QStringLiteral(PELORIN_BIN));
        env.insert(QStringLiteral("PELORIN_SIM"), QStringLiteral(PELORIN_SIM_PATH));
        env.insert(QStringLiteral("PELORIN_DEMO_SPEED"), QString::number(speed));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setReadChannel(QProcess::StandardOutput);
        QStringList args{QStringLiteral(DEMO_SCRIPT)};
        if (hold)
            args << QStringLiteral("--hold");
        args << QString::fromStdString(folder.string());
        m_process.start(QStringLiteral("bash"), args);
    }

    ~DemoScript()
    {
        // A failed test still leaves nothing behind.
        for (const char* key : {"Pelorin pid", "sim pid"})
            if (const qint64 pid = Pid(key); pid > 0 && !ProcessGone(pid))
                ::kill(static_cast<pid_t>(pid), SIGTERM);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits for a line "demo: <key>" or "demo: <key> <value>"; its value, or nothing.
    std::optional<std::string> WaitForLine(const std::string& key, int timeoutMs)
    {
        const auto found = [&]() -> std::optional<std::string> {
            const auto it = m_lines.find(key);
            if (it == m_lines.end())
                return std::nullopt;
            return it->second;
        };
        const bool ok = WaitFor(
            [&] {
                ReadLines();
                return found().has_value() || m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        ReadLines();
        if (!ok)
            return std::nullopt;
        return found();
    }

    qint64 Pid(const std::string& key) const
    {
        const auto it = m_lines.find(key);
        return it == m_lines.end() ? 0 : std::stoll(it->second);
    }

    QProcess& Process() { return m_process; }
    std::string Stderr() { return m_process.readAllStandardError().toStdString(); }

private:
    void ReadLines()
    {
        while (m_process.canReadLine()) {
            std::string line = m_process.readLine().trimmed().toStdString();
            if (line.rfind("demo: ", 0) != 0)
                continue;
            line.erase(0, 6);
            // Keys are words before the value; the known keys end at a word that names them.
            for (const char* key : {"folder", "line", "sim pid", "Pelorin pid", "ready"}) {
                const std::string k = key;
                if (line == k)
                    m_lines[k] = "";
                else if (line.rfind(k + " ", 0) == 0)
                    m_lines[k] = line.substr(k.size() + 1);
            }
        }
    }

    QProcess m_process;
    std::map<std::string, std::string> m_lines;
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the script must have left in the folder: the job, path.dat naming it and the demo's
// own settings naming the rig's line as COM1 (owner only).
void ExpectDemoFolder(const fs::path& folder, const std::string& line)
{
    EXPECT_TRUE(fs::is_directory(folder / "Save"));
    EXPECT_TRUE(fs::exists(folder / "Data" / "GammaDecodeData.db"));
    EXPECT_EQ(testenv::ReadFileBytes(folder / "demo.ini"), ExpectedDemoJob());
    EXPECT_EQ(ReadPathDat(folder / "Save" / "path.dat"), std::optional<std::string>((folder / "demo.ini").string()));
    const fs::path conf = folder / ".config" / "pelorin" / "pelorin.conf";
    EXPECT_EQ(platform::QtSettingsStore(conf.string()).Value("SerialPorts/COM1"), std::optional<std::string>(line));
    EXPECT_EQ(fs::status(conf).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_TRUE(fs::exists(line)) << line;
    // The depth unit's drilling and the depth settings that make the block's hookload readable.
    std::vector<sim::DepthReadingStep> readings;
    std::string error;
    EXPECT_TRUE(sim::LoadDepthReadings((folder / "demo-depth.txt").string(), readings, &error)) << error;
    ASSERT_GT(readings.size(), 660u);
    EXPECT_EQ(readings[0], (sim::DepthReadingStep{10000, 5000}));
    EXPECT_EQ(readings[620].hookload, 3000);      // the first connection, in the slips
    EXPECT_EQ(readings[660], (sim::DepthReadingStep{11680, 5000}));
    const std::vector<uint8_t> settings = testenv::ReadFileBytes(folder / "Save" / "depth.ini");
    ASSERT_EQ(settings.size(), 81u);
    EXPECT_EQ(platform::LoadF32(settings.data() + 8), 0.05f);     // kN a count
    EXPECT_EQ(platform::LoadF32(settings.data() + 44), 1000.0f);  // hole depth
}

// The private settings file of this test process: the demo must not create or change it.
fs::path UserSettingsFile()
{
    return platform::QtSettingsStore::DefaultPath();
}

TEST(DemoScript, SetsUpItsFolderStartsPelorinAndStopsTheRigWhenPelorinEnds)
{
    const fs::path folder = testenv::FreshDir("demo-full") / "demo folder";
    const bool userSettingsBefore = fs::exists(UserSettingsFile());
    const std::string userSettingsText = userSettingsBefore ? ReadText(UserSettingsFile()) : "";

    DemoScript demo(folder, /*hold=*/false, 1.0);
    const auto pelorin = demo.WaitForLine("Pelorin pid", 60000);
    ASSERT_TRUE(pelorin) << demo.Stderr();
    const auto line = demo.WaitForLine("line", 0);
    ASSERT_TRUE(line);
    ExpectDemoFolder(folder, *line);
    EXPECT_EQ(fs::exists(UserSettingsFile()), userSettingsBefore);
    if (userSettingsBefore) {
        EXPECT_EQ(ReadText(UserSettingsFile()), userSettingsText);
    }

    // Pelorin is up (waiting on its first question) and the rig with it.
    EXPECT_FALSE(demo.Process().waitForFinished(1500));
    const qint64 pelorinPid = demo.Pid("Pelorin pid");
    const qint64 simPid = demo.Pid("sim pid");
    ASSERT_FALSE(ProcessGone(pelorinPid));
    ASSERT_FALSE(ProcessGone(simPid));
    // Its window links (and its companions') live in the demo's own folder, apart from any other
    // Pelorin's.
    const std::string environment = ReadText("/proc/" + std::to_string(pelorinPid) + "/environ");
    EXPECT_NE(environment.find("XDG_RUNTIME_DIR=" + (folder / ".runtime").string() + '\0'), std::string::npos);
    EXPECT_TRUE(fs::is_directory(folder / ".runtime"));

    // Pelorin ends: the script stops the rig and ends with Pelorin's status.
    ASSERT_TRUE(testenv::WaitUntilCatchesSigterm(pelorinPid));
    ::kill(static_cast<pid_t>(pelorinPid), SIGTERM);
    ASSERT_TRUE(demo.Process().waitForFinished(20000));
    EXPECT_EQ(demo.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.Process().exitCode(), 0) << demo.Stderr();
    EXPECT_TRUE(ProcessGone(pelorinPid));
    // The rig held the line's master side: with it gone the line is gone. (Its /dev/pts number
    // may already serve another test's pseudo-terminal, so the path itself proves nothing.)
    EXPECT_TRUE(ProcessGone(simPid));
}

// A later start: the rig's drawworks count begins again at 10000 (block height 0), so the saved
// settings put the bit on bottom at the saved hole depth (reference = hole, block zero 0) and
// keep every other byte; the demo then drills on from there instead of jumping ahead.
TEST(DemoScript, ALaterStartPutsTheBitOnBottomAtTheSavedHoleDepth)
{
    const fs::path folder = testenv::FreshDir("demo-again");
    fs::create_directories(folder / "Save");
    std::vector<uint8_t> saved(81);
    for (std::size_t i = 0; i < saved.size(); ++i)
        saved[i] = static_cast<uint8_t>(0x80 + i);
    platform::StoreF32(saved.data() + 32, 1010.5f);  // reference depth
    platform::StoreF32(saved.data() + 40, 0.7f);     // block zero
    platform::StoreF32(saved.data() + 44, 1003.18f); // hole depth
    testenv::WriteFileBytes(folder / "Save" / "depth.ini", saved);

    DemoScript demo(folder, /*hold=*/true, 1.0);
    ASSERT_TRUE(demo.WaitForLine("ready", 60000)) << demo.Stderr();
    std::vector<uint8_t> expected = saved;
    platform::StoreF32(expected.data() + 32, 1003.18f);
    platform::StoreF32(expected.data() + 40, 0.0f);
    EXPECT_EQ(testenv::ReadFileBytes(folder / "Save" / "depth.ini"), expected);
    demo.Process().closeWriteChannel();
    ASSERT_TRUE(demo.Process().waitForFinished(20000));
}

TEST(DemoScript, SignalToTheScriptEndsPelorinAndTheRig)
{
    const fs::path folder = testenv::FreshDir("demo-signal");
    DemoScript demo(folder, /*hold=*/false, 1.0);
    ASSERT_TRUE(demo.WaitForLine("Pelorin pid", 60000)) << demo.Stderr();
    const qint64 pelorinPid = demo.Pid("Pelorin pid");
    const qint64 simPid = demo.Pid("sim pid");
    QTest::qWait(500);

    demo.Process().terminate();  // SIGTERM to the script, as a closed terminal would send
    ASSERT_TRUE(demo.Process().waitForFinished(20000));
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(pelorinPid) && ProcessGone(simPid); }, 10000));
}

TEST(DemoScript, MissingRigProgramIsReportedAndLeavesNothingRunning)
{
    const fs::path folder = testenv::FreshDir("demo-no-sim");
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELORIN_SIM"), QString::fromStdString((folder / "no-such-sim").string()));
    env.insert(QStringLiteral("PELORIN_BIN"), QStringLiteral(PELORIN_BIN));
    script.setProcessEnvironment(env);
    script.start(QStringLiteral("bash"), {QStringLiteral(DEMO_SCRIPT), QString::fromStdString((folder / "w").string())});
    ASSERT_TRUE(script.waitForFinished(30000));
    EXPECT_NE(script.exitCode(), 0);
    EXPECT_NE(script.readAllStandardError().toStdString().find("no simulated rig"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "w"));
}

// ---- The frame in the demo's folder, driven as a new user would

// The settings of the demo folder as the process-wide store, for the scope.
class ScopedSettingsFile {
public:
    explicit ScopedSettingsFile(const fs::path& file)
        : m_previous(platform::InstallSettingsStore(std::make_unique<platform::QtSettingsStore>(file.string())))
    {
    }
    ~ScopedSettingsFile() { platform::InstallSettingsStore(std::move(m_previous)); }
    ScopedSettingsFile(const ScopedSettingsFile&) = delete;
    ScopedSettingsFile& operator=(const ScopedSettingsFile&) = delete;

private:
    std::unique_ptr<platform::SettingsStore> m_previous;
};

// A toolbar click on a command's button, else its menu item.
void Click(CMainFrame& frame, int commandId)
{
    QAction* action = frame.Shell().Action(commandId);
    ASSERT_NE(action, nullptr) << commandId;
    ASSERT_TRUE(action->isEnabled()) << commandId;
    QWidget* button = frame.Shell().StandardToolBar() ? frame.Shell().StandardToolBar()->widgetForAction(action) : nullptr;
    if (button && button->isVisible())
        QTest::mouseClick(button, Qt::LeftButton);
    else
        action->trigger();
}

TEST(DemoSetUp, NewUserSeesTheLinkTheTraceTheSyncAndAFirstDecodedValue)
{
    const fs::path folder = testenv::FreshDir("demo-frame");
    // A faster rig keeps the test short; the decoder counts ticks, not wall time.
    constexpr int kSpeed = 8;
    DemoScript demo(folder, /*hold=*/true, kSpeed);
    ASSERT_TRUE(demo.WaitForLine("ready", 60000)) << demo.Stderr();
    ASSERT_TRUE(demo.WaitForLine("line", 0));
    const qint64 simPid = demo.Pid("sim pid");

    {
        testenv::ScopedCurrentDir cwd(folder);
        ScopedSettingsFile settings(folder / ".config" / "pelorin" / "pelorin.conf");
        testenv::ScopedScriptedPrompts prompts;
        prompts->ExpectBox([](const platform::MessageBoxRequest& box) {
            EXPECT_EQ(box.text, "是否要继续以前的工作？");
            return platform::BoxResult::Yes;
        });

        testenv::DecodedRecordList list;
        const std::vector<_uPulseCode>& decoded = list.records;

        CMainFrame frame;
        // Rig time as the frame sees it: one box packet a second of the rig's.
        std::size_t packets = 0;
        std::size_t packetsAtFirstValue = 0;
        frame.Line().AddRoute(DeviceKind::Box, boxreply::kSamples, [&](const DeviceFrame&) {
            ++packets;
            if (decoded.empty())
                packetsAtFirstValue = packets;
            return true;
        });
        FrameShell::DisplayPanes panes;
        panes.dataListTarget = &list.target;
        frame.Shell().SetDisplayPanes(panes);
        frame.resize(1024, 768);
        frame.show();
        ASSERT_TRUE(WaitFor([&] { return frame.Job().StartupDone(); }, 10000));
        EXPECT_EQ(frame.windowTitle().toStdString(), (folder / "demo.ini").string() + " - TarvelMWD");
        EXPECT_EQ(frame.Job().JobRecord().pulseWidth, 10);
        ASSERT_EQ(frame.Line().Port().GetPortNumber(), 1);

        Click(frame, cmd::kConnect);
        EXPECT_TRUE(WaitFor([&] { return frame.Shell().PaneText(pane::kLink) == QStringLiteral("探管-已连接  司显-已连接 "); }, 10000))
            << frame.Shell().PaneText(pane::kLink).toStdString();

        Click(frame, cmd::kPulseAcquisition);
        EXPECT_EQ(frame.Line().RunMode(), runmode::kPulseAcquisition);
        // The trace: blocks reach the waveform pane.
        ASSERT_NE(frame.Shell().WaveView(), nullptr);
        EXPECT_TRUE(WaitFor([&] { return frame.Shell().WaveView()->ShownBlocks() >= 3; }, 10000));
        EXPECT_TRUE(WaitFor([&] { return frame.Shell().PaneText(pane::kSync) == QStringLiteral("数据同步:是"); }, 60000))
            << frame.Shell().PaneText(pane::kSync).toStdString();
        // A first value of the rig's table within two minutes of rig time.
        ASSERT_TRUE(WaitFor([&] { return !decoded.empty(); }, 60000));
        EXPECT_LE(packetsAtFirstValue, 120u);
        EXPECT_TRUE(decoded.front().code == 16 || decoded.front().code == 19 || decoded.front().code == 20)
            << int(decoded.front().code);
        // Then the probe's gamma sequence: values the gamma views log against the depth.
        EXPECT_TRUE(WaitFor(
            [&] { return std::any_of(decoded.begin(), decoded.end(), [](const _uPulseCode& r) { return r.code == 50; }); },
            120000));

        Click(frame, cmd::kPulseAcquisition);
        EXPECT_EQ(frame.Line().RunMode(), runmode::kIdle);
        frame.close();
    }

    // The rig goes when the holder's stdin closes.
    demo.Process().closeWriteChannel();
    ASSERT_TRUE(demo.Process().waitForFinished(20000));
    EXPECT_EQ(demo.Process().exitCode(), 0) << demo.Stderr();
    EXPECT_TRUE(ProcessGone(simPid));
}

}  // namespace
