#pragma once
// The depth dialog (dialog 311): the rig's depth picture from the depth unit's readings, its
// settings edits, the "←" corrections, acquisition with its three timers, and the pipe tally it
// owns. The window is thin: the DepthTracker does the work and returns the texts to show and
// the file failures to report, which this window only copies and shows.

#include "core/frame/frame_shell.h"
#include "depth/tracking/depth_tracker.h"
#include "platform/message_target.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <span>

class CHookLoadDlg;
class CMainFrame;
class CPipeListDlg;
class CWinchDlg;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDepthSysDlg : public QDialog,
                     public FrameShell::DepthDialog,
                     private depth::DepthTrackerHost,
                     private depth::PipeTally {
    Q_OBJECT

public:
    static constexpr int kDialogId = 311;
    // Buttons.
    static constexpr int kStartStop = 1160;             // "开始采集" / "停止采集"
    static constexpr int kResetDrawworks = 1161;        // "绞车复位"
    static constexpr int kReverseDrawworks = 1113;      // "绞车反向"
    static constexpr int kSetTotalHookload = 1167;      // "←"
    static constexpr int kSetBlockHeight = 1171;
    static constexpr int kSetBitDepth = 1175;
    static constexpr int kSetHoleDepth = 1178;
    static constexpr int kWinchCalibration = 1185;      // "绞车标定"
    static constexpr int kHookloadCalibration = 1186;   // "钩载标定"
    static constexpr int kApply = 1187;                 // "应用"
    static constexpr int kPipeList = 1188;              // "钻具表"
    static constexpr const char* kStartText = "开始采集";
    static constexpr const char* kStopText = "停止采集";
    // Timers on the dialog's target.
    static constexpr int kPollTimer = 1;       // the depth unit, every 1000 ms
    static constexpr int kTimeLogTimer = 2;    // "Save/depth2.log", every timeInterval s
    static constexpr int kRateTimer = 3;       // drilling time per metre, every 5000 ms
    static constexpr int kPollMs = 1000;
    static constexpr int kRateMs = 5000;

    explicit CDepthSysDlg(CMainFrame& frame, depth::DepthPaths paths = {});
    // The window's destruction (OnDestroy): the tally goes, the settings are saved.
    ~CDepthSysDlg() override;

    // ---- FrameShell::DepthDialog
    QWidget* Window() override { return this; }
    platform::MessageTarget* Target() override { return &m_target; }
    void LoadDepthSettings() override;
    float BitDepth() const override { return m_tracker.State().bitDepth; }
    DrillState GetDrillState() const override;

    // ---- Depth-unit replies (routed by the frame while the dialog exists)
    void OnDepthRecord(std::span<const uint8_t, 8> payload);
    void OnDrawworksReverse() { m_tracker.OnDrawworksReverse(); }
    void OnDrawworksReset();

    // ---- Handlers
    void OnStartStop();
    void OnResetDrawworks();
    void OnReverseDrawworks();
    void OnSetTotalHookload();
    void OnSetBlockHeight();
    void OnSetBitDepth();
    void OnSetHoleDepth();
    void OnApply();
    void OnForceDrilling();
    void OnForceNotDrilling();
    void OnPipeList();
    void OnWinchCalibration();
    void OnHookloadCalibration();
    void OnTimer(int timerId);

    // ---- For the member dialogs and tests
    depth::DepthTracker& Tracker() { return m_tracker; }
    CPipeListDlg* PipeList() const;
    CWinchDlg& Winch() const { return *m_winch; }
    CHookLoadDlg& HookLoad() const { return *m_hookload; }
    bool Acquiring() const;
    // Timer 2's period: the time interval in s, at most what a Qt timer takes.
    int TimeLogPeriodMs() const;
    // The clock of the logs and the drilling time (local time, whole seconds).
    void SetClock(std::function<platform::OleDateTime()> clock) { m_clock = std::move(clock); }
    // A control by id ("edit<id>", "static<id>", "check<id>", "button<id>").
    QWidget* Control(int id) const;
    QString ControlText(int id) const;

private:
    void OnInitDialog();
    void BuildControls();
    // Copies the texts into the controls; shows the failures and a refusal (at once, or queued
    // after the reply's dispatch).
    void Apply(const depth::DepthResult& result, bool queueBoxes = false);
    static void ShowFailures(const std::vector<depth::FileFailure>& failures);
    std::string EntryText(int id) const;

    // DepthTrackerHost
    GammaCoefficients Coefficients() const override;
    platform::OleDateTime Now() const override;
    bool IsChecked(int controlId) const override;
    void SetChecked(int controlId, bool checked) override;
    void GammaDepthCorrected(float correction) override;
    // PipeTally: the tally window's rows.
    bool WindowExists() const override;
    bool MatchTallyDepth(float* correction, float* holeDepth, float currentHoleDepth) override;
    void HighlightCurrentPipe(float holeDepth) override;

    CMainFrame& m_frame;
    platform::MessageTarget m_target;
    depth::DepthTracker m_tracker;
    QPointer<CPipeListDlg> m_pipeList;  // m_tallyCreated
    std::map<int, QWidget*> m_controls;
    QPushButton* m_startStop = nullptr;
    std::function<platform::OleDateTime()> m_clock;
    // The calibration dialogs: members, gone before the tracker they work on.
    std::unique_ptr<CWinchDlg> m_winch;
    std::unique_ptr<CHookLoadDlg> m_hookload;
};
