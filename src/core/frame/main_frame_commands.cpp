// The frame's menu commands that span its parts: run modes, connecting, settings and the
// frame's dialogs, and the companion programs.
#include "core/frame/main_frame.h"

#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/replay_control.h"
#include "core/frame/rig_line.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/windows/about_dlg.h"
#include "core/windows/bias_set_dlg.h"
#include "core/windows/code_set_dlg.h"
#include "core/windows/press_sensor_dlg.h"
#include "core/windows/tarvel_dlg.h"
#include "core/windows/wave_set_dlg.h"
#include "platform/qt_text.h"
#include "platform/prompts.h"
#include "platform/window_link_qt.h"
#include "shared/message_ids.h"

#include <QDebug>
#include <QDialog>

// Connects each menu command to the part or frame method that carries it out. It dereferences four
// parts, so the constructor calls it after making them. Capturing the local references by
// reference is valid after the return: the lambdas refer to the parts themselves, which must
// therefore outlive the shell's use of the commands.
void CMainFrame::RegisterFrameCommands()
{
    FrameShell& shell = *m_shell;
    JobSession& job = *m_job;
    RigLine& line = *m_line;
    ReplayControl& replay = *m_replay;
    shell.AddFrameCommand(cmd::kFileNew, [&job] { job.OnFileNew(); });
    shell.AddFrameCommand(cmd::kFileOpen, [&job] { job.OnFileOpen(); });
    shell.AddFrameCommand(cmd::kAppExit, [this] { close(); });
    shell.AddFrameCommand(cmd::kCommPort, [&line] { line.OnCommPort(); });
    shell.AddFrameCommand(cmd::kConnect, [this] { OnConnectDevices(); });
    shell.AddFrameCommand(cmd::kPulseAcquisition, [this] { OnPulseAcquisition(); });
    shell.AddFrameCommand(cmd::kWitsTransfer, [this] { OnWitsTransfer(); });
    shell.AddFrameCommand(cmd::kForceConnect, [this] { OnForceConnect(); });
    shell.AddFrameCommand(cmd::kSystemSettings, [this] { OnSystemSettings(); });
    shell.AddFrameCommand(cmd::kWaveSettings, [this] { OnWaveSettings(); });
    shell.AddFrameCommand(cmd::kPressSensor, [this] { OnPressSensor(); });
    shell.AddFrameCommand(cmd::kRealtimeTest, [this] { OnRealtimeTest(); });
    shell.AddFrameCommand(cmd::kCodeSettings, [this] { OnCodeSettings(); });
    shell.AddFrameCommand(cmd::kProbePulseTest, [this] { OnProbePulseTest(); });
    shell.AddFrameCommand(cmd::kDisplayClock, [this] { OnDisplaySettings(); });
    shell.AddFrameCommand(cmd::kSaveLast20Minutes, [&replay] { replay.OnSaveLast20Minutes(); });
    shell.AddFrameCommand(cmd::kRecordWave, [&replay] { replay.OnRecordWave(); });
    shell.AddFrameCommand(cmd::kWaveReplay, [&replay] { replay.OnWaveReplay(); });
    shell.AddFrameCommand(cmd::kGammaDataEdit, [this] { OnGammaDataEdit(); });
    shell.AddFrameCommand(cmd::kImagingGammaTest, [this] { OnImagingGammaTest(); });
    shell.AddFrameCommand(cmd::kAbout, [this] { OnAbout(); });
}

void CMainFrame::ResetDecoder()
{
    m_pipeline->ResetDecoder();
}

// The start or stop step runs before the run mode changes, so code in it still sees the previous
// mode. For example, with the mode at runmode::kRealtimeTest the same command calls stop and sets
// kIdle; from kIdle it calls start and then sets the mode.
void CMainFrame::ToggleRunMode(int mode, void (RigLine::*start)(), void (RigLine::*stop)())
{
    if (m_line->RunMode() == mode) {
        (m_line.get()->*stop)();
        m_line->SetRunMode(runmode::kIdle);
    } else {
        (m_line.get()->*start)();
        m_line->SetRunMode(static_cast<uint8_t>(mode));
    }
}

void CMainFrame::OnRealtimeTest()
{
    SetDisplayMode(1);
    // The decoder is reset on starting and on stopping alike, since this runs before the toggle
    // decides which it is.
    ResetDecoder();
    ToggleRunMode(runmode::kRealtimeTest, &RigLine::StartRealtimePoll, &RigLine::StopRealtimePoll);
}

void CMainFrame::OnProbePulseTest()
{
    m_line->SetDisplayFrameNumber(0);
    SetDisplayMode(0);
    ResetDecoder();
    ToggleRunMode(runmode::kProbePulseTest, &RigLine::StartPulseTest, &RigLine::StopPulseTest);
}

void CMainFrame::OnPulseAcquisition()
{
    // Read before the toggle, which sets the mode to idle when it stops acquisition; read
    // afterwards, it would be false in exactly the case that needs the history.
    const bool stopping = m_line->RunMode() == runmode::kPulseAcquisition;
    m_line->SetDisplayFrameNumber(0);
    SetDisplayMode(0);
    ResetDecoder();
    ToggleRunMode(runmode::kPulseAcquisition, &RigLine::StartAcquisition, &RigLine::StopAcquisition);
    // Once acquisition stops the list shows what it decoded (the survey tab included), not an
    // empty page until a tab is clicked.
    if (stopping && m_shell->Panes().showHistory)
        m_shell->Panes().showHistory();
}

// Connects when no link flag is set, otherwise disconnects. A single flag, such as the box's
// alone, is enough to take the disconnect path. Disconnecting stops the mode that is running
// before the mode and the flags are cleared.
void CMainFrame::OnConnectDevices()
{
    if (m_line->LinkFlags() == 0) {
        // The connect sequence starts only once the port is open; a failed opening leaves the mode
        // and the flags as they were.
        if (m_line->OpenPortForConnect())
            m_line->StartConnectSequence();
        return;
    }
    switch (m_line->RunMode()) {
    case runmode::kRealtimeTest:
        m_line->StopRealtimePoll();
        break;
    case runmode::kProbePulseTest:
        m_line->StopPulseTest();
        break;
    case runmode::kPulseAcquisition:
        m_line->StopAcquisition();
        break;
    case runmode::kReplay:
        // A replay left running would feed the ring and the decoder beside a later acquisition.
        m_replay->StopReplay();
        break;
    default:
        break;
    }
    m_line->SetRunMode(runmode::kIdle);
    m_line->SetLinkFlags(0);
}

void CMainFrame::OnForceConnect()
{
    // Sets the flags by hand, without any exchange with the devices. From 0 the probe and display
    // count as linked, but not the box; from any other value, even the box's flag alone, all are
    // cleared.
    m_line->SetLinkFlags(m_line->LinkFlags() == 0 ? (RigLine::kProbeLinked | RigLine::kDisplayLinked) : 0);
}

void CMainFrame::OnDisplaySettings()
{
    // Port number 0 stands for no open port, and nothing is sent then.
    if (m_line->PortNumber() == 0) {
        platform::MessageBox(kDisplayClockPortClosed, " ");
        return;
    }
    m_line->SendDisplayClock();
    platform::MessageBox(kDisplayClockDone, " ");
}

void CMainFrame::OnWaveSettings()
{
    // The window is made on first use and reused while it exists. Its position is set only then,
    // so a later command raises it where the user left it. Once it is deleted the pointer is null
    // and the next command makes a new one.
    if (!WaveSetDialog()) {
        auto* dialog = new CWaveSetDlg(this, m_shell->WaveView(), this);
        dialog->setModal(false);
        dialog->move(kWaveSetX, kWaveSetY);
        m_waveSetWindow = dialog;
    }
    WaveSetDialog()->show();
    WaveSetDialog()->raise();
}

void CMainFrame::OnSystemSettings()
{
    // The dialog gets a pointer to the record, not a copy, so it must be set before the dialog
    // opens. The dialog's result is not tested: the settings are applied and the dial pane is
    // notified however it was closed.
    m_job->BiasDialog().SetJobRecord(&m_job->JobRecord());
    m_job->BiasDialog().DoModal(m_job->JobPath());
    m_job->ApplyJobSettings();
    Post(m_windows.dialView, messages::WM_DATA_UPDATE, 0, 0);
}

void CMainFrame::OnCodeSettings()
{
    // Made on first use and kept, so the same dialog object serves each later command until the
    // frame's destructor resets it.
    if (!m_codeSetDlg)
        m_codeSetDlg = std::make_unique<CCodeSetDlg>(*this, this);
    m_codeSetDlg->DoModal();
}

void CMainFrame::OnPressSensor()
{
    // Built anew for each command and gone on return, unlike the code settings dialog, so the
    // object keeps nothing between openings.
    CPressSensorDlg dialog(m_pipeline.get(), this);
    dialog.DoModal();
}

void CMainFrame::OnImagingGammaTest()
{
    if (!m_tarvelDlg)
        m_tarvelDlg = std::make_unique<TarvelDlg>(*this, this);
    m_tarvelDlg->DoModal();
}

void CMainFrame::OnAbout()
{
    CAboutDlg about(this);
    about.DoModal();
}

void CMainFrame::OnGammaDataEdit()
{
    std::string error;
    // A failure to raise or start the program goes to the debug log only; the user sees no box.
    // The WITS command below works the same way.
    if (!m_link->RaiseOrStart("LWD数据处理", "Tessaly", {"-L-S"}, &error))
        qDebug().noquote() << "Tessaly not started:" << platform::QtText(error);
}

void CMainFrame::OnWitsTransfer()
{
    std::string error;
    if (!m_link->RaiseOrStart("Wits", "Wits", {"-L", "-S"}, &error))
        qDebug().noquote() << "Wits not started:" << platform::QtText(error);
}
