/*
 * Builds the frame's parts, routes window messages and timers to them, and turns pressure pipeline
 * events into messages and calls. Decoded records, replay times and block maxima are posted to
 * panes; display values, status texts and link changes go straight to the line or the shell. The
 * sink and the pipeline are made before the line and the shell and outlive both, so the sink's
 * direct calls test for them first. A first show posts the start-up step. Closing runs Shutdown
 * once, and the destructor then takes the parts down in a fixed order.
 */
#include "core/frame/main_frame.h"

#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/replay_control.h"
#include "core/frame/rig_line.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/windows/code_set_dlg.h"
#include "core/windows/tarvel_dlg.h"
#include "core/windows/wave_set_dlg.h"
#include "core/windows/wave_view.h"
#include "platform/window_link_qt.h"
#include "shared/message_ids.h"

#include <QCloseEvent>
#include <QDebug>

#include <optional>
#include <utility>

// Everything that leaves the pressure pipeline: messages to the panes, the driller's display
// commands through the line, and the status panes of the shell.
class CMainFrame::PipelineSink : public PressureSink {
public:
    explicit PipelineSink(CMainFrame& frame) : m_frame(frame) {}

    void DecodedRecord(_uPulseCode record) override
    {
        // WPARAM 1: decoded from a replay. The list handles the message later, when the replay
        // may have ended, so the record carries where it came from.
        const uintptr_t replayed = m_frame.m_pipeline->ReplayActive() ? 1 : 0;
        Post(m_frame.m_windows.dataListView, messages::WM_DECODED_RECORD, replayed, 0, record);
    }
    void ReplayTime(platform::OleDateTime time) override
    {
        Post(m_frame.m_windows.dataListView, messages::WM_REPLAY_TIME, 0, 0, time);
    }
    // Every block maximum reaches the dial pane, while the depth dialog gets it only when the
    // pipeline asks. LPARAM 2 tells the receiver which value of WM_DATA_UPDATE this is.
    void BlockMaximum(float mpa, bool toDepthDialog) override
    {
        Post(m_frame.m_windows.dialView, messages::WM_DATA_UPDATE, 0, 2, mpa);
        if (toDepthDialog)
            Post(m_frame.m_windows.depthDialog, messages::WM_DATA_UPDATE, 0, 2, mpa);
    }
    void WaveSamples(std::array<float, SamplePacket::kSamples> entries, int lparam) override
    {
        if (m_frame.m_windows.waveView)
            m_frame.m_windows.waveView->SendMessage(messages::WM_WAVE_SAMPLES, 0, lparam, entries);
    }
    // Tests one bit of the link flags, so other linked devices do not count. Without a line the
    // display counts as not linked.
    bool DisplayLinked() const override
    {
        return m_frame.m_line && (m_frame.m_line->LinkFlags() & RigLine::kDisplayLinked) != 0;
    }
    void DisplayValue(uint8_t id, float value) override
    {
        if (m_frame.m_line)
            m_frame.m_line->SendDisplayValue(id, value);
    }
    void DisplayPressures(std::array<float, SamplePacket::kSamples> entries, int flag) override
    {
        // The span has a fixed extent of 10, so this compiles only while SamplePacket::kSamples is
        // 10.
        if (m_frame.m_line)
            m_frame.m_line->SendDisplayPressures(std::span<const float, 10>(entries), flag);
    }
    void DisplayPumpState(bool on) override
    {
        if (m_frame.m_line)
            m_frame.m_line->SendDisplayPumpState(on);
    }
    void DecoderStatusChanged(DecoderStatus, DecoderStatusTexts texts) override
    {
        if (m_frame.m_shell)
            m_frame.m_shell->SetDecoderStatusTexts(texts);
    }
    void PumpStatus(bool, std::string text) override
    {
        if (m_frame.m_shell)
            m_frame.m_shell->SetPumpStatusText(std::move(text));
    }
    // Both resets are optional: the dial's callback may be unset and the waveform view may not
    // exist, and neither hinders the other.
    void DecoderReset() override
    {
        if (!m_frame.m_shell)
            return;
        if (m_frame.m_shell->Panes().resetDial)
            m_frame.m_shell->Panes().resetDial();
        if (CWaveView* wave = m_frame.m_shell->WaveView())
            wave->ClearWave();
    }
    void BoxLinked() override
    {
        // The box's bit is added to the flags already set, so the probe and display links survive.
        if (m_frame.m_line)
            m_frame.m_line->SetLinkFlags(m_frame.m_line->LinkFlags() | RigLine::kBoxLinked);
    }
    void Notice(PipelineNotice, std::string detail) override
    {
        if (!detail.empty())
            qDebug().noquote() << "pipeline:" << QString::fromStdString(detail);
    }

private:
    CMainFrame& m_frame;
};

// The pipeline takes a reference to the sink, so m_sink must stay declared before m_pipeline in
// the header. That order also destroys the pipeline before its sink.
CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent),
      m_sink(std::make_unique<PipelineSink>(*this)),
      m_pipeline(std::make_unique<PressurePipeline>(*m_sink))
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QString::fromUtf8(kTitle));
    // The decoder detects pulses at the threshold the waveform view draws, from the start.
    m_pipeline->Decoder().SetMinAmplitude(static_cast<float>(static_cast<double>(m_wave.thresholdKPa) / 1000.0));

    // All parts must exist before the handlers and commands below are registered, because those
    // reach them without null tests.
    m_job = std::make_unique<JobSession>(*this);
    m_line = std::make_unique<RigLine>(*this);
    m_shell = std::make_unique<FrameShell>(*this);
    m_replay = std::make_unique<ReplayControl>(*this);
    m_link = std::make_unique<platform::WindowLink>(this);

    m_target.MapMessage(messages::WM_SERIAL_RX,
                        [this](const platform::Message& m) { return m_line->OnSerialData(m.lParam); });
    m_target.MapMessage(messages::WM_FRAME_STARTUP, [this](const platform::Message&) {
        m_job->OnStartup();
        return intptr_t(0);
    });
    // The request is passed on to the dial pane with its owner, or with no owner when the message
    // carried none. The answer is 1 even when there is no dial target and Post drops the request.
    m_target.MapMessage(messages::WM_PRINT_PREVIEW_REQUEST,
                        [this](const QPointer<QWidget>* owner, const platform::Message& m) {
                            Post(m_shell->Panes().dialTarget, messages::WM_PRINT_PREVIEW_REQUEST, m.wParam,
                                 m.lParam, owner ? std::optional(*owner) : std::nullopt);
                            return intptr_t(1);
                        });
    m_target.MapTimer([this](int id) { OnTimer(id); });

    RegisterFrameCommands();
    m_shell->UpdateCommandStates();
}

// Updates, the replay timer and the port stop first, so nothing calls into parts that are going.
// The two dialogs hold a reference to the frame and go before the parts. Resetting m_shell and
// m_line leaves them null, which the sink tests for while the pipeline still lives.
CMainFrame::~CMainFrame()
{
    m_shell->StopUpdates();
    m_target.KillTimer(ReplayControl::kReplayTimer);
    m_line->Port().Close();
    m_codeSetDlg.reset();
    m_tarvelDlg.reset();
    m_replay.reset();
    m_shell.reset();
    m_line.reset();
}

void CMainFrame::OnTimer(int timerId)
{
    // Timer 2 belongs to the replay; every other id goes to the line.
    if (timerId == ReplayControl::kReplayTimer)
        m_replay->OnTimer();
    else
        m_line->OnTimer(timerId);
}

void CMainFrame::SetCompanionFolder(std::string folder)
{
    m_link->SetProgramFolder(std::move(folder));
}

void CMainFrame::SetDisplayMode(int mode)
{
    if (m_shell->Panes().setDisplayMode)
        m_shell->Panes().setDisplayMode(mode);
}

CWaveSetDlg* CMainFrame::WaveSetDialog() const
{
    // The cast relies on OnWaveSettings storing a CWaveSetDlg here. The QPointer turns null when
    // that window is deleted, so callers must test the result.
    return static_cast<CWaveSetDlg*>(m_waveSetWindow.data());
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_startupPosted) {
        // The start-up step runs once the window is up and the message loop reaches it.
        m_startupPosted = true;
        m_target.PostMessage(messages::WM_FRAME_STARTUP);
    }
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    m_shell->Relayout();
    // The bar is placed from the frame's new width, so it keeps to the right edge.
    m_replay->PlaceReplayBar();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    Shutdown();
    event->accept();
}

void CMainFrame::Shutdown()
{
    if (m_shutdownDone)
        return;
    // Set before the work starts, so a second call made while windows are closing returns at once.
    m_shutdownDone = true;
    m_shell->StopUpdates();
    // The modeless windows go first: the depth dialog saves its settings as it goes.
    if (WaveSetDialog())
        delete WaveSetDialog();
    m_replay->CloseReplayBar();
    m_shell->CloseModelessWindows();
    // The job is written last, after the windows have gone, and only when a job file has been
    // chosen.
    if (!m_job->JobPath().empty())
        m_job->SaveJob();
}
