/*
 * Gives each test a fresh current directory with empty Save and Data folders, and a frame that the
 * test builds itself or gets from ShowFrame. Start-up runs when the frame is shown, so a test that
 * shows it must queue its prompt answers beforehand. The helpers supply a job record and settings
 * with known values, and raw files with floats at a fixed offset.
 */
#pragma once
// The main frame's shell in a private working folder, with the prompts scripted and the job files
// as the program leaves them.

#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/replay_control.h"
#include "core/frame/rig_line.h"
#include "core/telemetry/pressure_pipeline.h"
#include "qt_wait.h"

#include "core/survey/job_file.h"
#include "core/telemetry/wave_file.h"
#include "core/windows/wave_replay_dlg.h"
#include "core/windows/wave_set_dlg.h"
#include "core/windows/wave_view.h"
#include "platform/byte_io.h"
#include "platform/settings.h"
#include "platform/window_link_qt.h"
#include "scripted_prompts.h"
#include "shared/message_ids.h"
#include "shared/qor_splitter_wnd.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QSlider>
#include <QSplitterHandle>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace mainframeshelltest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using platform::BoxResult;

using testenv::WaitFor;

// The width 7 lets a replay test tell the job's table from a wave file's width 10.
inline PulseModeRecord OtherRecord()
{
    PulseModeRecord record = DefaultPulseModeRecord();
    record.pulseWidth = 7;  // W
    record.roleA = 3;
    return record;
}

inline CorrectionSettings OtherSettings()
{
    CorrectionSettings s;
    s.imo = 1.5f;
    s.pumpThreshold = 3000;
    s.settleTime = 3;
    s.toolfaceCorrection = 0;
    return s;
}

// Value i goes to offset 53 + 4 * i, and one that would not fit is dropped: with size 60 value 0
// ends at 57 and is stored, value 1 would end at 61 and is not. Bytes not written stay 0xEE.
inline Bytes FloatsFile(std::size_t size, const std::vector<float>& values)
{
    Bytes bytes(size, 0xEE);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (53 + 4 * i + 4 <= size)
            platform::StoreF32(bytes.data() + 53 + 4 * i, values[i]);
    }
    return bytes;
}

class MainFrameShellTest : public ::testing::Test {
protected:
    MainFrameShellTest()
    {
        fs::create_directory(m_dir / "Save");
        fs::create_directory(m_dir / "Data");
    }
    ~MainFrameShellTest() override { platform::Settings().Remove("SerialPorts/COM1"); }

    // A frame shown as the program shows it; waits until the start-up step ran or ended it.
    CMainFrame& ShowFrame()
    {
        m_frame = std::make_unique<CMainFrame>();
        m_frame->resize(1001, 700);
        m_frame->show();
        // EXPECT, because ASSERT cannot be used in a function that returns a value. EndRequested
        // ends the wait when the job prompt was cancelled.
        EXPECT_TRUE(WaitFor([&] { return m_frame->Job().StartupDone() || m_frame->Job().EndRequested(); }));
        return *m_frame;
    }

    void WriteJob(const fs::path& path, const PulseModeRecord& record, const CorrectionSettings& settings)
    {
        ASSERT_TRUE(WriteJobFile(path, record, settings));
    }

    // Must stay above m_cwd, which is initialised from it.
    fs::path m_dir = testenv::FreshDir("main_frame_shell");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace mainframeshelltest
