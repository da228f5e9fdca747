/*
 * Prepares a disposable working folder with a job in it, optionally starts a simulated rig, and
 * shows a main frame that resumes the job. A test calls SetUpFolder first, StartRig if it wants a
 * line, then StartFrame, and Connect once commands need linked devices. Commands go in through
 * Run, and their effect is read back from what the rig received, from the decoded values the list
 * target collects, or from the files in the folder. The current directory and the COM1 setting
 * belong to the whole process, so TearDown puts them back for the next test.
 */
#pragma once
// The main frame against the simulated rig on a pseudo-terminal: a working folder with a job, the
// rig as COM1, scripted prompts and the frame after its start-up, and the frames the rig expects.

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/replay_control.h"
#include "core/frame/rig_line.h"
#include "core/survey/correction_settings.h"
#include "core/survey/job_file.h"
#include "core/survey/pulse_mode_record.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/telemetry/pulse_code.h"
#include "core/telemetry/wave_file.h"
#include "core/windows/wave_replay_dlg.h"
#include "core/windows/wave_set_dlg.h"
#include "core/windows/wave_view.h"
#include "platform/message_target.h"
#include "platform/prompts.h"
#include "platform/settings.h"
#include "qt_wait.h"
#include "scripted_prompts.h"
#include "shared/message_ids.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace roadtest {

using testenv::WaitFor;

using Bytes = std::vector<uint8_t>;
const Bytes kAcquisitionStart{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x02, 0x00, 0xE2};
const Bytes kAcquisitionStop{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x02, 0x01, 0x00, 0xE3};
const Bytes kPulseTestStop{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x01, 0x01, 0x00, 0xE0};
const Bytes kRealtimePoll{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x46, 0x19, 0x00, 0x5E};
// Compared with the whole pane text, so the double space in the middle and the single one at the
// end matter.
const QString kBothLinked = QStringLiteral("探管-已连接  司显-已连接 ");

// The defaults with one field replaced, so comparing a record with JobTable(15) checks the other
// fields too. The cast keeps the low eight bits: 256 would become 0.
inline PulseModeRecord JobTable(int pulseWidth)
{
    PulseModeRecord record = DefaultPulseModeRecord();
    record.pulseWidth = static_cast<uint8_t>(pulseWidth);
    return record;
}

// A waveform file: the header, then `blocks` blocks whose first pressure is the block's index.
inline void WriteWaveFixture(const fs::path& path, const PulseModeRecord& header, std::size_t blocks)
{
    const auto head = PulseModeRecordBytes(header);
    std::vector<uint8_t> bytes(head.begin(), head.end());
    for (std::size_t i = 0; i < blocks; ++i) {
        WaveBlock block{};
        block.packet.pressure.fill(10.0f);
        // The index marks the block, so a test can tell which blocks a copy kept: the last 1200 of
        // 3000 begin with the value 1800.
        block.packet.pressure[0] = static_cast<float>(i);
        uint8_t out[WaveBlock::kSize];
        block.Write(out);
        bytes.insert(bytes.end(), out, out + WaveBlock::kSize);
    }
    testenv::WriteFileBytes(path, bytes);
}

// A working folder with a job (W 10 unless told) that the start-up resumes, the rig (when
// wanted) as COM1, scripted prompts and the frame after its start-up.
class RoadTest : public ::testing::Test {
protected:
    // The frame goes first, while the rig still answers and the folder is still current, because
    // closing saves the job and may still use the line. Restoring the directory earlier would send
    // relative paths such as Save/ elsewhere.
    void TearDown() override
    {
        // Null when a test ended before StartFrame built the frame.
        if (m_frame) {
            m_frame->close();
            m_frame.reset();
        }
        if (m_rig)
            m_rig->Stop();
        platform::Settings().Remove("SerialPorts/COM1");
        m_cwd.reset();
    }

    // A failed ASSERT here leaves this helper but not the test that called it.
    void SetUpFolder(const std::string& name, int pulseWidth = 10)
    {
        m_dir = testenv::FreshDir(name);
        fs::create_directory(m_dir / "Save");
        m_jobPath = m_dir / "job.ini";
        // Must come before WritePathDat, which is told the job's path but not where to put its own
        // file.
        m_cwd = std::make_unique<testenv::ScopedCurrentDir>(m_dir);
        ASSERT_TRUE(WriteJobFile(m_jobPath, JobTable(pulseWidth), CorrectionSettings{}));
        ASSERT_TRUE(WritePathDat(m_jobPath.string()));
    }

    // Has to run before StartFrame, which looks at m_rig to decide what COM1 points to. The slave
    // path is asked for once the rig has started.
    void StartRig(const sim::RigOptions& options)
    {
        m_rig = std::make_unique<sim::PtyRig>(options);
        m_rig->Start();
        platform::Settings().SetValue("SerialPorts/COM1", m_rig->SlavePath());
    }

    // The frame shown and its start-up answered "是"; the port opened when a rig is there.
    void StartFrame()
    {
        // Without a rig COM1 names a path that does not exist, so start-up cannot open a real port
        // or one left in the settings.
        if (!m_rig)
            platform::Settings().SetValue("SerialPorts/COM1", (m_dir / "no-such-line").string());
        // Queued before the frame exists, since start-up asks its question while WaitFor below is
        // running.
        m_prompts->ExpectBox(platform::BoxResult::Yes);
        m_list.MapMessage(messages::WM_DECODED_RECORD, [this](const _uPulseCode& record, const platform::Message&) {
            m_decoded.push_back(record);
            return intptr_t{0};
        });
        m_frame = std::make_unique<CMainFrame>();
        FrameShell::DisplayPanes panes;
        panes.dataListTarget = &m_list;
        panes.setDisplayMode = [this](int mode) { m_displayModes.push_back(mode); };
        // Set before show(), so the list target is in place when start-up runs.
        m_frame->Shell().SetDisplayPanes(panes);
        m_frame->resize(1024, 768);
        m_frame->show();
        ASSERT_TRUE(WaitFor([&] { return m_frame->Job().StartupDone(); }, 10000));
        // Shows that start-up resumed the prepared job rather than another one.
        ASSERT_EQ(m_frame->Job().JobPath(), m_jobPath.string());
        if (m_rig) {
            ASSERT_EQ(m_frame->Line().Port().GetPortNumber(), 1);
        }
    }

    // States are refreshed first because RunCommand refuses a disabled command and returns false.
    // Link flags or a run mode changed since the last refresh would otherwise be judged by old
    // states.
    bool Run(int commandId)
    {
        m_frame->Shell().UpdateCommandStates();
        return m_frame->Shell().RunCommand(commandId);
    }

    // Call it while unlinked, as the same command disconnects once linked. The awaited 7 is the
    // box's 4 plus 3 for probe and display. The second refresh is needed because the links come up
    // after the one in Run.
    void Connect()
    {
        ASSERT_TRUE(Run(cmd::kConnect));
        ASSERT_TRUE(WaitFor([&] { return m_frame->Line().LinkFlags() == 7; }, 10000)) << int(m_frame->Line().LinkFlags());
        m_frame->Shell().UpdateCommandStates();
    }

    // Frames the rig took from the line since `from`.
    std::vector<Bytes> LineSince(std::size_t from)
    {
        std::vector<Bytes> out;
        // One copy serves both the size and the elements, so frames arriving meanwhile do not
        // disturb the loop. A `from` past the end gives an empty result.
        const auto received = m_rig->Received();
        for (std::size_t i = from; i < received.size(); ++i)
            out.push_back(received[i].bytes);
        return out;
    }
    // Take this before a command and pass it to LineSince or LineGets, so that earlier frames are
    // not counted.
    std::size_t LineCount() { return m_rig->Received().size(); }
    std::size_t BoxProbeCommands()
    {
        std::size_t n = 0;
        // The conditional applies to the whole `||` expression, so a frame from either device adds
        // 1 and display frames add 0.
        for (const auto& f : m_rig->Received())
            n += f.device == sim::Device::Box || f.device == sim::Device::Probe ? 1 : 0;
        return n;
    }
    // Looks for an exact match anywhere after `from`, with other frames allowed before or after
    // it. False means the time ran out.
    bool LineGets(std::size_t from, const Bytes& frame, int timeoutMs = 3000)
    {
        return WaitFor(
            [&] {
                for (const Bytes& b : LineSince(from))
                    if (b == frame)
                        return true;
                return false;
            },
            timeoutMs);
    }

    fs::path m_dir;
    fs::path m_jobPath;
    std::unique_ptr<testenv::ScopedCurrentDir> m_cwd;
    testenv::ScopedScriptedPrompts m_prompts;
    // Null means the test runs without a rig; StartFrame and TearDown both branch on it.
    std::unique_ptr<sim::PtyRig> m_rig;
    platform::MessageTarget m_list;
    std::vector<_uPulseCode> m_decoded;
    std::vector<int> m_displayModes;
    // Declared last and so destroyed first, before the prompts and the list target it uses.
    std::unique_ptr<CMainFrame> m_frame;
};

// ---- Run modes on the line

}  // namespace roadtest
