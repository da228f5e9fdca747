#pragma once
// The main frame: Pelorin's one top-level window and the owner of its parts, each in files of its
// own, each reached through the frame:
//   Line()    rig_line.h       the serial line to the devices: sends, replies and their routes,
//                              the connect sequence, timers 1, 4 and 10, the run mode and links
//   Job()     job_session.h    start-up, the job file, correction settings, probe calibration and
//                              data format, the gamma coefficients
//   Replay()  replay_control.h waveform replay (timer 2) and recording
//   Shell()   frame_shell.h    menus and toolbar, status panes, splitters and layouts, and the
//                              registration of the panes and windows of later services
//   Variables() program_variables.h
//                              the trajectory stations and the gamma print's header and points,
//                              which windows of several services share
// The frame itself routes its window messages and timers to them, turns the pressure pipeline's
// events into messages for the panes, and carries out the menu commands that span the parts
// (main_frame_commands.cpp).

#include "core/frame/program_variables.h"
#include "platform/message_target.h"

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class CCodeSetDlg;
class CWaveSetDlg;
class FrameShell;
class JobSession;
class PressurePipeline;
class ReplayControl;
class RigLine;
class TarvelDlg;
namespace platform {
class WindowLink;
}

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    static constexpr const char* kTitle = "TarvelMWD";
    static constexpr const char* kDisplayClockDone = "司显校时成功";
    static constexpr const char* kDisplayClockPortClosed = "串口未打开，司显校时失败";
    // Screen position of the wave settings window.
    static constexpr int kWaveSetX = 80, kWaveSetY = 180;

    // Where the frame's messages go; null: that window does not exist (the message is dropped).
    struct WindowTargets {
        platform::MessageTarget* dialView = nullptr;       // WM_DATA_UPDATE (2, 16..20)
        platform::MessageTarget* waveView = nullptr;       // WM_WAVE_SAMPLES
        platform::MessageTarget* dataListView = nullptr;   // WM_DECODED_RECORD (WPARAM 1: replayed), WM_REALTIME_DATA_UPDATE, WM_REPLAY_TIME
        platform::MessageTarget* depthDialog = nullptr;    // WM_DATA_UPDATE (2)
    };

    // Wave settings (kPa) as the wave settings dialog holds them; the line sends the range to the
    // driller's display.
    struct WaveSettings {
        int32_t upperKPa = 400;
        int32_t lowerKPa = -20;
        int32_t thresholdKPa = 200;
        bool automatic = true;
    };

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    RigLine& Line() { return *m_line; }
    const RigLine& Line() const { return *m_line; }
    JobSession& Job() { return *m_job; }
    const JobSession& Job() const { return *m_job; }
    ReplayControl& Replay() { return *m_replay; }
    FrameShell& Shell() { return *m_shell; }
    const FrameShell& Shell() const { return *m_shell; }
    PressurePipeline& Pipeline() { return *m_pipeline; }
    const PressurePipeline& Pipeline() const { return *m_pipeline; }
    ProgramVariables& Variables() { return m_variables; }
    const ProgramVariables& Variables() const { return m_variables; }

    // Message map and timers of the frame's window.
    platform::MessageTarget& Target() { return m_target; }
    WindowTargets& Windows() { return m_windows; }
    void SetWindowTargets(const WindowTargets& targets) { m_windows = targets; }
    WaveSettings& Wave() { return m_wave; }
    const WaveSettings& Wave() const { return m_wave; }
    // A posted copy to a window that may not exist.
    template <class P, class... V>
    static void Post(platform::MessageTarget* target, platform::MessageId<P> id, uintptr_t wParam, intptr_t lParam,
                     V&&... payload)
    {
        if (target)
            target->PostMessage(id, wParam, lParam, std::forward<V>(payload)...);
    }

    // Companion programs start from this folder (the program's own unless set).
    void SetCompanionFolder(std::string folder);
    // Everything the window does when it closes (modeless windows, the job), once.
    void Shutdown();
    void OnTimer(int timerId);

    // ---- Commands

    void OnRealtimeTest();
    void OnProbePulseTest();
    void OnPulseAcquisition();
    void OnConnectDevices();
    void OnForceConnect();
    void OnDisplaySettings();
    void OnWaveSettings();
    void OnSystemSettings();
    void OnCodeSettings();
    void OnPressSensor();
    void OnImagingGammaTest();
    void OnAbout();
    void OnGammaDataEdit();
    void OnWitsTransfer();
    // Block counter 0, status cleared, the dashboard and the waveform view reset.
    void ResetDecoder();
    // The list pane's mode: 0 decoded values, 1 survey list.
    void SetDisplayMode(int mode);
    CWaveSetDlg* WaveSetDialog() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class PipelineSink;

    void RegisterFrameCommands();
    // A mode command: stops its mode when it runs, else starts it.
    void ToggleRunMode(int mode, void (RigLine::*start)(), void (RigLine::*stop)());

    // Declared first: the port's watch sends to it until the line is closed.
    platform::MessageTarget m_target;
    WindowTargets m_windows;
    WaveSettings m_wave;
    ProgramVariables m_variables;
    std::unique_ptr<PipelineSink> m_sink;
    std::unique_ptr<PressurePipeline> m_pipeline;
    std::unique_ptr<JobSession> m_job;
    std::unique_ptr<RigLine> m_line;
    std::unique_ptr<FrameShell> m_shell;
    std::unique_ptr<ReplayControl> m_replay;
    std::unique_ptr<CCodeSetDlg> m_codeSetDlg;
    std::unique_ptr<TarvelDlg> m_tarvelDlg;
    QPointer<QWidget> m_waveSetWindow;
    std::unique_ptr<platform::WindowLink> m_link;
    bool m_startupPosted = false;
    bool m_shutdownDone = false;
};
