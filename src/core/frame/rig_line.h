#pragma once
// The rig line: the one serial port to the five devices, owned by the main frame. Bytes arrive as
// WM_SERIAL_RX on the frame's message target, are framed by the scanner and dispatched through
// the route table; every command leaves through SendRaw. Windows built elsewhere bring their own
// routes (AddRoute). Timers 1 (real-time poll), 4 (connect sequence), 10 (reply time-out) and 11
// (the pause of the probe information read) run on the frame's target and come here.
//
// Reply handlers never block: their boxes are shown once the current dispatch has returned, so
// the scanner is never re-entered by a box's message loop and no frame waits on a box.

#include "core/devices/connect_sequence.h"
#include "core/devices/device_frame.h"
#include "core/devices/device_payloads.h"
#include "core/devices/device_replies.h"
#include "core/devices/frame_scanner.h"
#include "core/devices/probe_transfer.h"
#include "core/devices/serial_port.h"
#include "core/survey/pulse_mode_record.h"
#include "core/windows/port_sel_dlg.h"
#include "platform/ole_datetime.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class CMainFrame;

class RigLine {
public:
    // Timers of the line (on the frame's message target).
    static constexpr int kRealtimeTimer = 1;       // probe command 25 every 1000 ms
    static constexpr int kConnectTimer = 4;        // one connect step every 500 ms
    static constexpr int kReplyTimeoutTimer = 10;  // armed by every send, stopped by any data
    static constexpr int kProbeInfoTimer = 11;     // once: probe command 51 after command 50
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

    // The clock of the commands that carry the local time (display and probe clocks, the gamma
    // clock, connect step 4). Local time by default.
    using Clock = std::function<platform::DateTimeFields()>;

    explicit RigLine(CMainFrame& frame);
    ~RigLine();  // closes the port
    RigLine(const RigLine&) = delete;
    RigLine& operator=(const RigLine&) = delete;

    void SetClock(Clock clock);
    platform::DateTimeFields Now() const;

    // ---- Send side

    // The one way out: with the port closed it stops timer 1 and sends nothing; otherwise it
    // queues the frame for the port's watch thread (never waiting for the line) and (re)arms
    // timer 10.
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
    // 6: refused with a box (nothing sent, false) when the GBK form exceeds 50 bytes or cannot
    // be had.
    bool SendDisplayText(std::string_view utf8);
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

    // WM_SERIAL_RX: reads up to 64 bytes, scans and dispatches. Stops timer 10. A hang-up
    // closes the port: the links clear and the run mode goes idle (a replay goes on).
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
    // Each setter returns the handler it replaces.
    using CodingReadHandler = std::function<void(const CodingReadOutcome&)>;
    using CalibrationReadHandler = std::function<void(const CalibrationReadOutcome&)>;
    CodingReadHandler SetCodingTableReadHandler(CodingReadHandler handler);
    CalibrationReadHandler SetCalibrationReadHandler(CalibrationReadHandler handler);
    const ProbeRealtimeRecord& RealtimeRecord() const { return m_realtimeRecord; }
    ProbeTransfer& Transfer() { return m_transfer; }

    // A reply handler's box (OK, program caption), shown after the dispatch.
    void ShowReplyBox(std::string text);
    // Box texts of reply handlers waiting to be shown.
    std::size_t PendingBoxes() const { return m_pendingBoxes; }

    // ---- Timers 1, 4, 10 and 11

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
    // Opens a port with the program's line settings, the frame's target as owner.
    bool OpenPort(int32_t portNumber);
    // Before a connect: a closed port (lost line, or never opened) is opened again on the port
    // dialog's number; when that fails a box names the port, its device and the reason. True
    // when the port is open.
    bool OpenPortForConnect();
    CSerialPort& Port() { return m_serialPort; }
    // The open port's number, 0 while closed.
    int32_t PortNumber() const { return m_serialPort.GetPortNumber(); }

    // ---- Run state

    uint8_t RunMode() const { return m_runMode; }
    void SetRunMode(uint8_t mode) { m_runMode = mode; }
    uint8_t LinkFlags() const { return m_linkFlags; }
    void SetLinkFlags(uint8_t flags) { m_linkFlags = flags; }
    uint8_t DisplayFrameNumber() const { return m_displayFrameNumber; }
    void SetDisplayFrameNumber(uint8_t number) { m_displayFrameNumber = number; }
    // The run state of a fresh start: idle, nothing linked, display frame 0, receive buffer empty.
    void ResetRunState();

private:
    void RegisterFrameRoutes();
    void OnLineLost();
    void AddFrameRoute(DeviceKind kind, uint8_t code, ReplyRouter::Handler handler);
    bool OnProbeConnect(const DeviceFrame& frame);
    bool OnCodingTableChunk(const DeviceFrame& frame);
    bool OnCodingTableAck(const DeviceFrame& frame);
    bool OnRealtimeRecord(const DeviceFrame& frame);
    bool OnCalibrationChunk(const DeviceFrame& frame);
    // One chunk of a read-out: stored, or the last one (complete, then the box and the handler).
    template <class Outcome, class Store, class Complete>
    bool OnTransferChunk(const DeviceFrame& frame, Store store, Complete complete,
                         const std::function<void(const Outcome&)>& told);
    int SendBuilt(const CommandFrame& built);

    CMainFrame& m_frame;
    Clock m_clock;
    CSerialPort m_serialPort;
    FrameScanner m_scanner;
    ReplyRouter m_router;
    ProbeTransfer m_transfer;
    ConnectSequence m_connect;
    ProbeRealtimeRecord m_realtimeRecord{};
    PulseModeRecord m_writingRecord{};
    CPortSelDlg m_portDlg;
    std::size_t m_pendingBoxes = 0;
    CodingReadHandler m_onCodingTableRead;
    CalibrationReadHandler m_onCalibrationRead;
    uint8_t m_runMode = 0;  // runmode::kIdle
    uint8_t m_linkFlags = 0;
    uint8_t m_displayFrameNumber = 0;
};
