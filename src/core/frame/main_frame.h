#pragma once
// The main frame: owner of the serial line and of every piece of run-time state the device
// traffic uses. Bytes arrive as WM_SERIAL_RX, are framed by the scanner and dispatched through
// the route table; every command leaves through SendRaw. Windows that are built elsewhere bring
// their own routes (AddRoute) and receive the frame's messages through the targets set with
// SetWindowTargets.
//
// Reply handlers never block: their boxes are shown once the current dispatch has returned, so
// the scanner is never re-entered by a box's message loop and no frame waits on a box.
//
// The shell: a menu bar and one toolbar built from the command table (core/command_table.h),
// the ten status panes, and two splitters that hold the four upper panes and the waveform view.
// Panes and windows of the displays and of the depth and probe services are handed over by the
// program (SetDisplayPanes, SetDepthDialogFactory, RegisterCommand, RegisterModelessWindow);
// until then a pane is an empty widget and a command without a handler is not offered.

#include "core/frame/command_table.h"
#include "core/devices/connect_sequence.h"
#include "core/survey/correction_settings.h"
#include "core/devices/device_frame.h"
#include "core/devices/device_payloads.h"
#include "core/devices/device_replies.h"
#include "core/devices/frame_scanner.h"
#include "core/windows/port_sel_dlg.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/devices/probe_transfer.h"
#include "core/survey/pulse_mode_record.h"
#include "core/devices/serial_port.h"
#include "core/survey/survey_computation.h"
#include "platform/message_target.h"
#include "platform/ole_datetime.h"
#include "shared/drill_state.h"

#include <QMainWindow>
#include <QPointer>

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CAboutDlg;
class CBiasSetDlg;
class CCodeSetDlg;
class CQorSplitterWnd;
class CWaveReplayDlg;
class CWaveSetDlg;
class CWaveView;
class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class TarvelDlg;
namespace platform {
class WindowLink;
}

class CMainFrame : public QMainWindow, private PressureSink {
    Q_OBJECT

public:
    // Timers of the frame.
    static constexpr int kRealtimeTimer = 1;       // probe command 25 every 1000 ms
    static constexpr int kReplayTimer = 2;
    static constexpr int kConnectTimer = 4;        // one connect step every 500 ms
    static constexpr int kReplyTimeoutTimer = 10;  // armed by every send, stopped by any data
    static constexpr int kRealtimePeriodMs = 1000;
    static constexpr int kReplyTimeoutMs = 2000;
    static constexpr int kProbeInfoPauseMs = 500;

    // Link flags.
    static constexpr uint8_t kProbeLinked = 0x01;
    static constexpr uint8_t kDisplayLinked = 0x02;
    static constexpr uint8_t kBoxLinked = 0x04;

    // The serial line settings the program always uses.
    static constexpr uint32_t kBaudRate = 38400;
    static constexpr char kParity = 'o';
    static constexpr uint8_t kDataBits = 8;
    static constexpr uint8_t kStopBits = 1;

    // Where the frame's messages go; null: that window does not exist (the message is dropped).
    struct WindowTargets {
        platform::MessageTarget* dialView = nullptr;       // WM_DATA_UPDATE (2, 16..20)
        platform::MessageTarget* waveView = nullptr;       // WM_WAVE_SAMPLES
        platform::MessageTarget* dataListView = nullptr;   // WM_DECODED_RECORD, WM_DATA_UPDATE 0, WM_REPLAY_TIME
        platform::MessageTarget* depthDialog = nullptr;    // WM_DATA_UPDATE (2)
    };

    static constexpr int kCommandUpdateMs = 200;
    static constexpr int kReplayPeriodMs = 200;
    static constexpr int kMenuFontPixels = 18;
    static constexpr const char* kTitle = "TarvelMWD";
    static constexpr const char* kJobFilter = "mwd配置文件(*.ini)|*.ini||";
    static constexpr const char* kWaveFilter = "波形文件 (*.wfm)|*.wfm||";
    // The replay bar's top below the client area's top.
    static constexpr int kReplayBarTop = 40;
    // Screen positions of the modeless windows.
    static constexpr int kWaveSetX = 80, kWaveSetY = 180;
    static constexpr int kDepthDialogX = 100, kDepthDialogY = 100;
    // Save/depth.ini: the seven gamma coefficients from this byte on.
    static constexpr std::size_t kGammaCoefficientOffset = 53;
    static constexpr const char* kDepthIniPath = "Save/depth.ini";
    static constexpr const char* kDatabasePath = "Data/GammaDecodeData.db";
    static constexpr const char* kDisplayClockDone = "司显校时成功";
    static constexpr const char* kDisplayClockPortClosed = "串口未打开，司显校时失败";

    // The depth dialog as the frame uses it (its window comes with the depth services). It is
    // created on the first gamma or resistivity layout, shown again on every resize in those
    // layouts and destroyed first at shutdown, when it saves its settings.
    class DepthDialog {
    public:
        virtual ~DepthDialog() = default;
        virtual QWidget* Window() = 0;
        // Receives WM_DATA_UPDATE item 2 during pulse acquisition.
        virtual platform::MessageTarget* Target() = 0;
        // Reloads Save/depth.ini (its defaults when the file is gone).
        virtual void LoadDepthSettings() = 0;
        virtual float BitDepth() const = 0;
        virtual DrillState GetDrillState() const = 0;
    };
    using DepthDialogFactory = std::function<std::unique_ptr<DepthDialog>(CMainFrame&)>;

    // The panes of the displays, with the few calls the frame makes into them. A null widget
    // leaves the frame's empty pane in place; an empty call is skipped.
    struct DisplayPanes {
        QWidget* dialView = nullptr;
        QWidget* gammaView = nullptr;
        QWidget* resView = nullptr;
        QWidget* dataListView = nullptr;
        platform::MessageTarget* dialTarget = nullptr;
        platform::MessageTarget* dataListTarget = nullptr;
        platform::MessageTarget* gammaTarget = nullptr;  // WM_GAMMA_RECORD, WM_GAMMA_DEPTH_CORRECTED
        platform::MessageTarget* resTarget = nullptr;    // WM_RES_RECORD
        std::function<void(int)> setDisplayMode;  // the list: 0 decoded values, 1 survey list
        std::function<void()> clearGamma;         // the gamma view empties its records
        std::function<void()> clearResistivity;   // the resistivity view empties its list
        std::function<void()> resetDial;          // the dashboard after a decoder reset
    };

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // ---- Shell

    QAction* Action(int commandId) const;
    QMenu* Menu(const std::string& caption) const;
    QToolBar* StandardToolBar() const { return m_toolBar; }
    // A status pane's label by indicator id (objectName "pane<id>") and the text it shows.
    QLabel* Pane(int paneId) const;
    QString PaneText(int paneId) const;
    CQorSplitterWnd* OuterSplitter() const { return m_outer; }
    CQorSplitterWnd* InnerSplitter() const { return m_inner; }
    CWaveView* WaveView() const { return m_waveView; }
    CWaveSetDlg* WaveSetDialog() const;
    CWaveReplayDlg* ReplayBar() const;
    CBiasSetDlg& BiasDialog() { return *m_biasDlg; }
    const CorrectionSettings& JobSettings() const;
    void SetJobSettings(const CorrectionSettings& settings);
    // Client area below the menu bar.
    QSize ClientSize() const;

    // What the command rules look at, and one pass over every command and status pane.
    CommandContext CommandStateContext() const;
    void UpdateCommandStates();
    // Runs a command as its menu item would: refused (false) when it has no handler or its
    // rule disables it.
    bool RunCommand(int commandId);

    // ---- Registration of later windows

    // A command's handler; the command then appears in the menu and on the toolbar.
    void RegisterCommand(int commandId, std::function<void()> handler);
    bool HasCommandHandler(int commandId) const;
    // A modeless window destroyed before the job is saved at shutdown.
    void RegisterModelessWindow(QWidget* window);
    void SetDisplayPanes(const DisplayPanes& panes);
    const DisplayPanes& Panes() const { return m_panes; }
    void SetDepthDialogFactory(DepthDialogFactory factory) { m_depthFactory = std::move(factory); }
    DepthDialog* GetDepthDialog() const { return m_depthDlg.get(); }
    // The depth dialog's bit depth and drilling state; 0 until it exists.
    float BitDepth() const;
    DrillState GetDrillState() const;
    // Companion programs start from this folder (the program's own unless set).
    void SetCompanionFolder(std::string folder);

    // ---- Layouts

    void OnShowDial();
    void OnShowGamma();
    void OnShowResistivity();

    // ---- Start-up and jobs

    void OnStartup();
    void OnNewJobAtStartup();
    void OnFileNew();
    void OnFileOpen();
    void SaveJob();
    void OpenDatabaseAndClearGamma();
    // m_jobPath and the title.
    void SetJobPath(const std::string& path);
    // The start-up step ran, or the program was told to end.
    bool StartupDone() const { return m_startupDone; }
    bool EndRequested() const { return m_endRequested; }
    // Everything the window does when it closes (modeless windows, the job), once.
    void Shutdown();

    // Gamma coefficients: defaults, then Save/depth.ini when it can be read.
    void ResetGammaCoefficients();
    void ReadGammaCoefficients(const std::filesystem::path& file = kDepthIniPath);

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
    void OnRecordWave();
    void OnSaveLast20Minutes();
    void OnWaveReplay();
    void OnGammaDataEdit();
    void OnWitsTransfer();
    // Block counter 0, status cleared, the dashboard and the waveform view reset.
    void ResetDecoder();

    // Message map and timers of the frame's window.
    platform::MessageTarget& Target() { return m_target; }
    void SetWindowTargets(const WindowTargets& targets) { m_windows = targets; }

    // The clock of the commands that carry the local time (display and probe clocks, the gamma
    // clock, connect step 4). Local time by default.
    using Clock = std::function<platform::DateTimeFields()>;
    void SetClock(Clock clock);

    // ---- Send side

    // The one way out: with the port closed it stops timer 1 and sends nothing; otherwise it
    // writes and (re)arms timer 10.
    void SendRaw(const uint8_t* bytes, std::size_t length);
    void SendRaw(std::span<const uint8_t> bytes) { SendRaw(bytes.data(), bytes.size()); }
    // Hex byte pairs separated by blanks, at most 64 bytes.
    void SendHexString(std::u16string_view text);
    // Builders: send and return the frame length, or 0 when the payload (over 53 bytes) is refused.
    int SendProbeCommand(uint8_t code, std::span<const uint8_t> payload = {});
    int SendBoxCommand(uint8_t code, std::span<const uint8_t> payload = {});
    int SendDisplayCommand(uint8_t code, std::span<const uint8_t> payload = {});
    int SendDepthUnitCommand(uint8_t code, std::span<const uint8_t> payload = {});
    int SendGammaCommand(uint8_t code, std::span<const uint8_t> payload = {});
    // LWD requests D1 and D2 (10-byte frames); answered by probe replies 209 and 210.
    void RequestAzimuthalGamma();
    void RequestResistivity();

    // ---- Acquisition box
    void StartPulseTest();
    void StopPulseTest();
    void StartAcquisition();
    void StopAcquisition();

    // ---- Directional probe
    void ClearProbeMemory();               // 2: FF and the clear word of the settings
    void ReadProbeRecordCount();           // 3
    void ReadStorageSettings();            // 4
    void SetProbeClock();                  // 14
    // 17: the read-back request; chunk 0 starts a read-back (its chunk mask starts empty).
    void RequestPulseModeChunk(uint16_t k);
    // 18: chunk k of record; each acknowledgement sends the next chunk of the same record.
    void WritePulseModeChunk(const PulseModeRecord& record, int k);
    void RequestSteeringFrame();           // 24
    void PollRealtimeData();               // 25
    void FlowSwitchTest();                 // 32
    void ReadProbeClock();                 // 33
    void RequestCalibrationBlock();        // 49: the calibration read-out (its chunk mask starts empty)
    void ReadProbeInfo();                  // 50, then 51 after 500 ms

    // ---- Gamma probe
    void GammaClearMemory();               // 2
    void GammaReadRecordCount();           // 3
    void GammaWriteStorage(int32_t delay, int32_t interval);  // 4
    void GammaReadStorage();               // 5
    void GammaSetClock();                  // 14
    void GammaReadClock();                 // 15
    void GammaSetInterval(uint8_t interval);  // 16
    void GammaReadInterval();              // 17

    // ---- Driller's display
    void SendDisplayWaveRange(float upperKPa, float lowerKPa);  // 5
    // 6: refused with a box (nothing sent) when the GBK form exceeds 50 bytes or cannot be had.
    void SendDisplayText(std::string_view utf8);
    void SendDisplayClock();               // 7
    void SendDisplayPressures(std::span<const float, 10> samples, int flag);  // 8
    void SendDisplayMode(uint8_t mode);    // 11
    // 12: only with the port open; the display frame number goes up after each (wrapping).
    void SendDisplayValue(uint8_t id, std::span<const uint8_t, 4> value);
    void SendDisplayValue(uint8_t id, float value);
    void SendDisplayPumpState(bool on);    // 20

    // ---- Depth unit
    void PollDepthUnit();                  // 1
    void ReverseDrawworks();               // 2
    void ResetDepthUnit();                 // 3

    // ---- Receive side

    // WM_SERIAL_RX: reads up to 64 bytes, scans and dispatches. Stops timer 10.
    intptr_t OnSerialData(intptr_t lParam = 0);
    // One verified reply (a copy, out of the receive buffer): through the route table.
    void ProcessDeviceFrame(const DeviceFrame& frame);
    // Routes of other windows (the handler returns false while its window is not open).
    ReplyRouter::RouteId AddRoute(DeviceKind kind, uint8_t code, ReplyRouter::Handler handler);
    void RemoveRoute(ReplyRouter::RouteId id) { m_router.RemoveRoute(id); }
    const ReplyRouter& Router() const { return m_router; }
    const FrameScanner& Scanner() const { return m_scanner; }

    // Told when a coding-table read-back or a calibration read-out ends on its last chunk
    // (the coding-table dialog's refresh, the memory dialog after the calibration).
    std::function<void(const CodingReadOutcome&)> m_onCodingTableRead;
    std::function<void(const CalibrationReadOutcome&)> m_onCalibrationRead;

    // ---- Timers

    void OnTimer(int timerId);
    // The connect command: timer 4 (a running sequence goes on from its step).
    void StartConnectSequence();
    // The real-time test: timer 1.
    void StartRealtimePoll();
    void StopRealtimePoll();

    // ---- Port

    // "通信端口": the port dialog, then the chosen port reopened.
    void OnCommPort();
    CPortSelDlg& PortDialog() { return m_portDlg; }
    // Opens a port with the program's line settings, the frame as owner.
    bool OpenPort(int32_t portNumber);

    // ---- Job and settings

    const PulseModeRecord& JobRecord() const { return m_pipeline.JobTable(); }
    // The job's table; the decoder's W follows it unless a replay is in force.
    void SetJobRecord(const PulseModeRecord& record) { m_pipeline.SetJobTable(record); }
    PressurePipeline& Pipeline() { return m_pipeline; }
    ProbeTransfer& Transfer() { return m_transfer; }
    const ProbeRealtimeRecord& RealtimeRecord() const { return m_realtimeRecord; }
    // Box texts of reply handlers waiting to be shown.
    std::size_t PendingBoxes() const { return m_pendingBoxes; }

    // Members other windows read and write in place.
    CSerialPort m_serialPort;
    uint8_t m_runMode = runmode::kIdle;
    uint8_t m_linkFlags = 0;
    int32_t m_dataFormat = 1;
    uint8_t m_displayFrameNumber = 0;
    std::string m_jobPath;
    ProbeCalibration m_probeCalibration{};
    CalibrationCoefficients m_calibrationCoefficients{};
    int32_t m_layout = 1;
    // Gamma coefficients (Save/depth.ini, from byte 53 in the order env, mud, gamma, dir,
    // near-bit, LWD gamma, LWD resistivity).
    float m_dirZeroLength = 0.f;
    float m_gammaZeroLength = 0.f;
    float m_nearBitZeroLength = 1.f;
    float m_envCoefficient = 1.f;
    float m_mudExtraCounts = 0.f;
    float m_lwdGammaZeroLength = 0.f;
    float m_lwdResZeroLength = 0.f;
    // Switches of the menu.
    uint8_t m_rssEnabled = 0;
    uint8_t m_nearBitEnabled = 0;
    uint8_t m_databaseEnabled = 0;
    int32_t m_depthTestEnabled = 0;
    // Wave settings (kPa) as the wave settings dialog holds them.
    int32_t m_waveUpperKPa = 400;
    int32_t m_waveLowerKPa = -20;
    int32_t m_waveThresholdKPa = 200;
    bool m_waveAutomatic = true;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A mode command: stops its mode when it runs, else starts it.
    void ToggleRunMode(int mode, void (CMainFrame::*start)(), void (CMainFrame::*stop)());
    void CreateShell();
    void CreateMenusAndToolBar();
    void CreateStatusBar();
    void CreateClient();
    void RegisterFrameCommands();
    void UpdatePanes();
    void SetPane(int paneId, const PaneState& state);
    void ApplyLayoutSizes(int layout);
    void ShowDepthDialog();
    void PlaceReplayBar();
    void StopReplayCommand();
    void EndProgram();
    void ApplyJobSettings();
    void SetDisplayMode(int mode);
    void RegisterFrameRoutes();
    void AddFrameRoute(DeviceKind kind, uint8_t code, ReplyRouter::Handler handler);
    // A reply handler's box (OK, program caption), shown after the dispatch.
    void ShowReplyBox(std::string text);
    platform::DateTimeFields Now() const;
    void Post(platform::MessageTarget* target, uint32_t id, uintptr_t wParam, intptr_t lParam, std::any payload);

    bool OnProbeConnect(const DeviceFrame& frame);
    bool OnCodingTableChunk(const DeviceFrame& frame);
    bool OnCodingTableAck(const DeviceFrame& frame);
    bool OnRealtimeRecord(const DeviceFrame& frame);
    bool OnCalibrationChunk(const DeviceFrame& frame);

    // PressureSink
    void DecodedRecord(_uPulseCode record) override;
    void ReplayTime(platform::OleDateTime time) override;
    void BlockMaximum(float mpa, bool toDepthDialog) override;
    void WaveSamples(std::array<float, SamplePacket::kSamples> entries, int lparam) override;
    bool DisplayLinked() const override;
    void DisplayValue(uint8_t id, float value) override;
    void DisplayPressures(std::array<float, SamplePacket::kSamples> entries, int flag) override;
    void DisplayPumpState(bool on) override;
    void DecoderStatusChanged(DecoderStatus status, DecoderStatusTexts texts) override;
    void PumpStatus(bool pumpOn, std::string text) override;
    void DecoderReset() override;
    void BoxLinked() override;
    void Notice(PipelineNotice notice, std::string detail) override;

    // Declared first: the port's watch sends to it until the port is closed.
    platform::MessageTarget m_target;
    WindowTargets m_windows;
    Clock m_clock;

    FrameScanner m_scanner;
    ReplyRouter m_router;
    PressurePipeline m_pipeline;
    ProbeTransfer m_transfer;
    ConnectSequence m_connect;
    ProbeRealtimeRecord m_realtimeRecord{};
    PulseModeRecord m_writingRecord{};
    CPortSelDlg m_portDlg;
    QTimer* m_probeInfoTimer = nullptr;
    std::size_t m_pendingBoxes = 0;

    // Shell.
    std::map<int, QAction*> m_actions;
    std::map<int, std::function<void()>> m_handlers;
    std::map<std::string, QMenu*> m_menus;
    std::map<int, QLabel*> m_paneLabels;
    QToolBar* m_toolBar = nullptr;
    QTimer* m_updateTimer = nullptr;
    CQorSplitterWnd* m_outer = nullptr;
    CQorSplitterWnd* m_inner = nullptr;
    CWaveView* m_waveView = nullptr;
    DisplayPanes m_panes;
    std::unique_ptr<CBiasSetDlg> m_biasDlg;
    std::unique_ptr<CCodeSetDlg> m_codeSetDlg;
    std::unique_ptr<TarvelDlg> m_tarvelDlg;
    // Windows that may be gone (QPointer needs a complete type where it is used).
    QPointer<QWidget> m_waveSetWindow;
    QPointer<QWidget> m_replayWindow;
    std::vector<QPointer<QWidget>> m_modeless;
    DepthDialogFactory m_depthFactory;
    std::unique_ptr<DepthDialog> m_depthDlg;
    std::unique_ptr<platform::WindowLink> m_link;
    bool m_startupPosted = false;
    bool m_startupDone = false;
    bool m_endRequested = false;
    bool m_shutdownDone = false;

public:
    // Status texts (the panes come with the frame's shell).
    DecoderStatusTexts m_decoderStatusTexts;
    std::string m_pumpStatusText;
};
