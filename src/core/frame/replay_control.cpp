/*
 * Runs waveform replay, recording and the twenty-minute copy on top of the pressure pipeline,
 * which does the file work. A replay starts from a chosen file, and each expiry of timer 2 then
 * advances the pipeline one step and moves the bar. The bar's existence, not the run mode, marks a
 * replay that the command can stop. Timer, bar, pipeline replay and run mode form one state, so a
 * change to one way of ending must consider all four.
 */
#include "core/frame/replay_control.h"

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/telemetry/wave_file.h"
#include "core/windows/wave_replay_dlg.h"
#include "platform/qt_text.h"
#include "platform/prompts.h"

#include <QDebug>
#include <QMenuBar>

#include <filesystem>
#include <optional>
#include <string>

namespace {

platform::FileDialogRequest WaveFileDialog(bool save)
{
    return platform::FileDialogFor(save, ReplayControl::kWaveFilter, "wfm");
}

}  // namespace

ReplayControl::ReplayControl(CMainFrame& frame) : m_frame(frame) {}

// One command serves both ends of a recording: the first call starts it, the next asks for a file
// name and stops it. A cancelled dialog still calls StopRecording, with an empty path, and shows
// no result.
void ReplayControl::OnRecordWave()
{
    PressurePipeline& pipeline = m_frame.Pipeline();
    if (!pipeline.Recording()) {
        const WaveFileResult started = pipeline.StartRecording();
        if (!started)
            platform::MessageBox(started.detail, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return;
    }
    const std::optional<std::string> chosen = platform::FileDialog(WaveFileDialog(true));
    const bool copy = chosen && !chosen->empty();
    const WaveFileResult stopped = pipeline.StopRecording(copy ? std::filesystem::path(*chosen) : std::filesystem::path());
    if (!copy)
        return;
    if (stopped)
        platform::MessageBox(wavefile::kSaveSucceededText);
    else
        platform::MessageBox(std::string(wavefile::kSaveFailedText) + "\n" + stopped.detail + "\n" +
                             wavefile::kStillRecordingText);
}

void ReplayControl::OnSaveLast20Minutes()
{
    PressurePipeline& pipeline = m_frame.Pipeline();
    const std::optional<std::string> chosen = platform::FileDialog(WaveFileDialog(true));
    if (!chosen || chosen->empty())
        return;
    // The source is the pipeline's last replay file, so no recording has to be running. Success is
    // silent; only a failure is shown.
    const WaveFileResult saved = SaveLast20Minutes(pipeline.LastReplayPath(), *chosen);
    if (!saved) {
        platform::MessageBox(std::string(wavefile::kSaveFailedText) + "\n" + saved.detail);
    }
}

void ReplayControl::OnWaveReplay()
{
    PressurePipeline& pipeline = m_frame.Pipeline();
    // This test must come before the one for idle: a running replay has its own run mode, so the
    // command would otherwise be refused and could never stop it.
    if (ReplayBar()) {
        StopReplay();
        return;
    }
    if (m_frame.Line().RunMode() != runmode::kIdle)
        return;
    const std::optional<std::string> chosen = platform::FileDialog(WaveFileDialog(false));
    if (!chosen || chosen->empty())
        return;
    // The pipeline starts first; if it refuses the file there is no bar, timer or mode to undo.
    const WaveFileResult started = pipeline.StartReplay(*chosen);
    if (!started) {
        qDebug().noquote() << "replay refused:" << platform::QtText(started.detail);
        platform::MessageBox(wavefile::kReplayFileNotFoundText);
        return;
    }
    auto* bar = new CWaveReplayDlg(&m_frame);
    bar->setObjectName(QStringLiteral("CWaveReplayDlg"));
    bar->SetPosition(0);
    // Stored before PlaceReplayBar, which finds the bar through this pointer.
    m_replayWindow = bar;
    PlaceReplayBar();
    m_frame.SetDisplayMode(0);
    // At 200 ms a period the replay advances five steps a second.
    m_frame.Target().SetTimer(kReplayTimer, kReplayPeriodMs);
    m_frame.Line().SetRunMode(runmode::kReplay);
}

// Also called when the devices are disconnected during a replay. The timer is stopped first, so no
// further step is asked of a replay that is ending.
void ReplayControl::StopReplay()
{
    m_frame.Target().KillTimer(kReplayTimer);
    m_frame.Pipeline().StopReplay();
    if (ReplayBar())
        delete ReplayBar();
    m_frame.Line().SetRunMode(runmode::kIdle);
}

void ReplayControl::OnTimer()
{
    platform::MessageTarget& target = m_frame.Target();
    const ReplayStepResult step = m_frame.Pipeline().ReplayStep();
    switch (step.status) {
    case ReplayStepResult::Status::Stepped:
        if (ReplayBar())
            ReplayBar()->SetPosition(step.barPosition);
        break;
    case ReplayStepResult::Status::Ended:
        target.KillTimer(kReplayTimer);
        // The run mode returns to idle only together with the bar; without a bar it is left alone.
        if (ReplayBar()) {
            delete ReplayBar();
            m_frame.Line().SetRunMode(runmode::kIdle);
        }
        m_frame.Shell().UpdateCommandStates();
        break;
    case ReplayStepResult::Status::Halted:
        // Mode 4 and the bar stay until the replay command is given again.
        target.KillTimer(kReplayTimer);
        qDebug().noquote() << "replay halted:" << platform::QtText(step.detail);
        m_frame.Line().ShowReplyBox(wavefile::kReplayFileNotFoundText);
        break;
    // An expiry that finds no replay just stops the timer.
    case ReplayStepResult::Status::NotRunning:
        target.KillTimer(kReplayTimer);
        break;
    }
}

// Leaves the pipeline's replay alone as well as the run mode; without a bar it does nothing at
// all.
void ReplayControl::CloseReplayBar()
{
    if (!ReplayBar())
        return;
    m_frame.Target().KillTimer(kReplayTimer);
    delete ReplayBar();
}

CWaveReplayDlg* ReplayControl::ReplayBar() const
{
    return static_cast<CWaveReplayDlg*>(m_replayWindow.data());
}

void ReplayControl::PlaceReplayBar()
{
    CWaveReplayDlg* bar = ReplayBar();
    if (!bar)
        return;
    const int top = m_frame.menuBar() ? m_frame.menuBar()->height() : 0;
    // Puts the bar's right edge on the frame's. With a frame 1000 wide, a bar 300 wide and a menu
    // 25 high, it goes to x = 700, y = 65.
    bar->move(m_frame.width() - bar->width(), top + kReplayBarTop);
    bar->raise();
    bar->show();
}
