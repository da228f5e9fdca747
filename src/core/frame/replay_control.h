#pragma once
// Waveform replay and recording, owned by the main frame: "波形回放" plays a waveform file
// through the pressure pipeline on timer 2 with the replay bar at the top right; "波形记录" records
// the packets into a file the user names at its end; "保存最近20分钟" copies the last twenty minutes
// of Save/LastReplay.wfm.

#include <QPointer>
#include <QWidget>

class CMainFrame;
class CWaveReplayDlg;

class ReplayControl {
public:
    static constexpr int kReplayTimer = 2;
    static constexpr int kReplayPeriodMs = 200;
    // The replay bar's top below the client area's top.
    static constexpr int kReplayBarTop = 40;
    static constexpr const char* kWaveFilter = "波形文件 (*.wfm)|*.wfm||";

    explicit ReplayControl(CMainFrame& frame);
    ReplayControl(const ReplayControl&) = delete;
    ReplayControl& operator=(const ReplayControl&) = delete;

    void OnRecordWave();
    void OnSaveLast20Minutes();
    // Starts a replay, or stops the one running.
    void OnWaveReplay();
    // Timer 2, the bar and the pipeline's replay stopped; the line idle.
    void StopReplay();
    // One expiry of timer 2.
    void OnTimer();
    // Timer 2 stopped and the bar gone, the run mode left as it is (shutdown).
    void CloseReplayBar();

    CWaveReplayDlg* ReplayBar() const;
    // The bar at the frame's top right, below the menu.
    void PlaceReplayBar();

private:
    CMainFrame& m_frame;
    QPointer<QWidget> m_replayWindow;
};
