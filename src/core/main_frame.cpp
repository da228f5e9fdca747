/*
 * Runs the main window's side of the serial link and passes the pressure pipeline's results on to
 * other windows and to the driller's display. Requests become device frames that leave through
 * SendRaw, which also arms the reply time-out. Received bytes come in as messages on m_target, go
 * through the scanner and reach handlers by way of the route table, where they update link flags,
 * the job record, the calibration or the latest real-time record. Timers on the same target drive
 * the connect sequence and the poll. Reply handlers queue their boxes instead of opening them, so
 * a dispatch is not held up.
 */
#include "core/main_frame.h"

#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/message_ids.h"

#include <QDebug>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <cstring>
#include <utility>

// The pipeline is given this frame and calls back into the methods at the end of the file. The
// connect sequence reads the time through Now(), so a clock set later is used there as well.
CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent), m_pipeline(*this), m_connect([this] { return Now(); })
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QStringLiteral("TarvelMWD"));

    // OpenPort names m_target as the port's owner, so received data is announced there. The
    // mapping is in place before a port can be opened.
    m_target.MapMessage(messages::WM_SERIAL_RX,
                        [this](const platform::Message& m) { return OnSerialData(m.lParam); });
    m_target.MapTimer([this](int id) { OnTimer(id); });

    // Command 51 follows command 50 after a pause that must not hold up the UI thread.
    m_probeInfoTimer = new QTimer(this);
    // Single shot: one start gives one command 51. A repeating timer would go on sending it after
    // each pause.
    m_probeInfoTimer->setSingleShot(true);
    m_probeInfoTimer->setInterval(kProbeInfoPauseMs);
    // With the frame as context object, Qt ends the connection together with the frame. If the
    // port has closed during the pause, SendRaw drops the command.
    connect(m_probeInfoTimer, &QTimer::timeout, this, [this] { SendProbeCommand(probecmd::kReadWorkingTime); });

    RegisterFrameRoutes();
}

// The port is closed while the members still exist, among them m_target, which was handed to the
// port as its owner.
CMainFrame::~CMainFrame()
{
    m_serialPort.Close();
}

void CMainFrame::SetClock(Clock clock)
{
    m_clock = std::move(clock);
}

platform::DateTimeFields CMainFrame::Now() const
{
    // Without a clock of its own the frame uses local time; an empty Clock passed to SetClock has
    // the same effect.
    return m_clock ? m_clock() : LocalTimeFields();
}

// A window that is not there is no error: with a null target the message and its payload are
// dropped. The payload travels as std::any, so a receiver has to ask for the exact type that was
// posted; a float cannot be taken out as a double.
void CMainFrame::Post(platform::MessageTarget* target, uint32_t id, uintptr_t wParam, intptr_t lParam,
                      std::any payload)
{
    if (target)
        target->PostMessage(id, wParam, lParam, std::move(payload));
}

// The box is queued to the frame's event loop, so a handler that calls this while the scanner is
// still at work returns without waiting for the user.
void CMainFrame::ShowReplyBox(std::string text)
{
    ++m_pendingBoxes;
    QPointer<CMainFrame> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, text = std::move(text)] {
            if (!self)
                return;
            // Lowered before the box opens, so the count holds the boxes still waiting, not the
            // one being shown.
            --self->m_pendingBoxes;
            platform::MessageBox(text);
        },
        Qt::QueuedConnection);
}

// ---- Send side

void CMainFrame::SendRaw(const uint8_t* bytes, std::size_t length)
{
    // A closed port also ends the real-time poll, so a running poll stops at its next tick. No
    // other timer is touched here: a connect sequence keeps ticking and its steps are dropped.
    if (m_serialPort.GetPortNumber() == 0) {
        m_target.KillTimer(kRealtimeTimer);
        return;
    }
    if (bytes == nullptr || length == 0)
        return;
    m_serialPort.Write(bytes, static_cast<uint32_t>(length));
    // Armed again by each send, so the wait runs from the latest command. OnSerialData stops it as
    // soon as the port reports anything.
    m_target.SetTimer(kReplyTimeoutTimer, kReplyTimeoutMs);
}

void CMainFrame::SendHexString(std::u16string_view text)
{
    const CommandFrame frame = HexCommandFrame(text);
    SendRaw(frame.Bytes());
}

namespace {

// Returns 0 for a payload the builder refused, otherwise the frame length. The length does not
// prove that bytes went out, since SendRaw returns nothing and drops the frame on a closed port.
int SendBuilt(CMainFrame& frame, const CommandFrame& built)
{
    if (built.Empty())
        return 0;
    frame.SendRaw(built.Bytes());
    return static_cast<int>(built.length);
}

}  // namespace

int CMainFrame::SendProbeCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return SendBuilt(*this, BuildProbeCommand(code, payload));
}

int CMainFrame::SendBoxCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return SendBuilt(*this, BuildBoxCommand(code, payload));
}

int CMainFrame::SendDisplayCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return SendBuilt(*this, BuildDisplayCommand(code, payload));
}

int CMainFrame::SendDepthUnitCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return SendBuilt(*this, BuildDepthUnitCommand(code, payload));
}

int CMainFrame::SendGammaCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return SendBuilt(*this, BuildGammaCommand(code, payload));
}

void CMainFrame::RequestAzimuthalGamma()
{
    SendBuilt(*this, BuildLwdRequest(kLwdAzimuthalGammaCode));
}

void CMainFrame::RequestResistivity()
{
    SendBuilt(*this, BuildLwdRequest(kLwdResistivityCode));
}

// ---- Acquisition box

void CMainFrame::StartPulseTest()
{
    SendBoxCommand(boxcmd::kPulseTest);
}

void CMainFrame::StopPulseTest()
{
    // The zero byte is what makes this a stop: the same code without a payload starts the test.
    // Acquisition below follows the same pattern.
    SendBoxCommand(boxcmd::kPulseTest, kZeroBytePayload);
}

void CMainFrame::StartAcquisition()
{
    SendBoxCommand(boxcmd::kAcquisition);
}

void CMainFrame::StopAcquisition()
{
    SendBoxCommand(boxcmd::kAcquisition, kZeroBytePayload);
}

// ---- Directional probe

void CMainFrame::ClearProbeMemory()
{
    std::string error;
    const auto payload = ClearMemoryPayload(&error);
    // Nothing is sent without a usable payload, and no box appears; the reason goes to the log.
    if (!payload) {
        // The word is a secret: only why it is unusable is logged.
        qDebug().noquote() << "probe memory clear not sent:" << QString::fromStdString(error);
        return;
    }
    SendProbeCommand(probecmd::kClearMemory, *payload);
}

void CMainFrame::ReadProbeRecordCount()
{
    SendProbeCommand(probecmd::kReadRecordCount);
}

void CMainFrame::ReadStorageSettings()
{
    SendProbeCommand(probecmd::kReadStorage);
}

void CMainFrame::SetProbeClock()
{
    // The time is taken when the command is built, so the probe is set to the moment of sending.
    SendProbeCommand(probecmd::kSetClock, ProbeClockPayload(Now()));
}

void CMainFrame::RequestPulseModeChunk(uint16_t k)
{
    // Chunk 0 opens a new read-back and drops what an earlier one had collected. Later chunks must
    // leave that state alone, or the read-back could not complete.
    if (k == 0)
        m_transfer.BeginCodingTableRead();
    SendProbeCommand(probecmd::kRequestChunk, ChunkRequestPayload(k));
}

void CMainFrame::WritePulseModeChunk(const PulseModeRecord& record, int k)
{
    const auto payload = PulseModeChunkPayload(record, k);
    // A chunk number that gives no payload sends nothing and leaves m_writingRecord untouched.
    if (!payload)
        return;
    // Kept for OnCodingTableAck, which learns just the chunk number from the probe. When that
    // handler calls with m_writingRecord itself, this assigns the record to itself and changes
    // nothing.
    m_writingRecord = record;
    SendProbeCommand(probecmd::kWriteChunk, *payload);
}

void CMainFrame::RequestSteeringFrame()
{
    SendProbeCommand(probecmd::kSteeringTest);
}

void CMainFrame::PollRealtimeData()
{
    SendProbeCommand(probecmd::kPollRealtime);
}

void CMainFrame::FlowSwitchTest()
{
    SendProbeCommand(probecmd::kFlowSwitchTest, kZeroBytePayload);
}

void CMainFrame::ReadProbeClock()
{
    SendProbeCommand(probecmd::kReadClock, kZeroBytePayload);
}

void CMainFrame::RequestCalibrationBlock()
{
    // Must come before the request: chunks left from an earlier read-out would otherwise count
    // towards this one.
    m_transfer.BeginCalibrationRead();
    SendProbeCommand(probecmd::kReadCalibration);
}

// Starting a timer that is already running restarts it, so two calls in quick succession send
// command 50 twice but command 51 once, after the second pause.
void CMainFrame::ReadProbeInfo()
{
    SendProbeCommand(probecmd::kReadInfo);
    m_probeInfoTimer->start();
}

// ---- Gamma probe

void CMainFrame::GammaClearMemory()
{
    SendGammaCommand(gammacmd::kClearMemory, kGammaClearMemoryPayload);
}

void CMainFrame::GammaReadRecordCount()
{
    SendGammaCommand(gammacmd::kReadRecordCount);
}

void CMainFrame::GammaWriteStorage(int32_t delay, int32_t interval)
{
    SendGammaCommand(gammacmd::kWriteStorage, GammaStoragePayload(delay, interval));
}

void CMainFrame::GammaReadStorage()
{
    SendGammaCommand(gammacmd::kReadStorage);
}

void CMainFrame::GammaSetClock()
{
    SendGammaCommand(gammacmd::kSetClock, GammaClockPayload(Now()));
}

void CMainFrame::GammaReadClock()
{
    SendGammaCommand(gammacmd::kReadClock, kGammaReadClockPayload);
}

void CMainFrame::GammaSetInterval(uint8_t interval)
{
    SendGammaCommand(gammacmd::kSetInterval, GammaIntervalPayload(interval));
}

void CMainFrame::GammaReadInterval()
{
    SendGammaCommand(gammacmd::kReadInterval);
}

// ---- Driller's display

void CMainFrame::SendDisplayWaveRange(float upperKPa, float lowerKPa)
{
    SendDisplayCommand(displaycmd::kWaveRange, DisplayWaveRangePayload(upperKPa, lowerKPa));
}

void CMainFrame::SendDisplayText(std::string_view utf8)
{
    const DisplayTextPayload text = BuildDisplayTextPayload(utf8);
    // Refused text is reported to the user on the spot and no part of it is sent.
    if (text.Refused()) {
        platform::MessageBox(text.refusal);
        return;
    }
    SendDisplayCommand(displaycmd::kText, text.payload);
}

void CMainFrame::SendDisplayClock()
{
    SendDisplayCommand(displaycmd::kClock, DisplayClockPayload(Now()));
}

void CMainFrame::SendDisplayPressures(std::span<const float, 10> samples, int flag)
{
    SendDisplayCommand(displaycmd::kPressures,
                       DisplayPressuresPayload(samples, flag, static_cast<float>(m_waveUpperKPa)));
}

void CMainFrame::SendDisplayMode(uint8_t mode)
{
    SendDisplayCommand(displaycmd::kMode, DisplayModePayload(mode));
}

void CMainFrame::SendDisplayValue(uint8_t id, std::span<const uint8_t, 4> value)
{
    // Needed for the counter, not for the send: without it the frame number would move on for
    // values that SendRaw drops.
    if (m_serialPort.GetPortNumber() == 0)
        return;
    SendDisplayCommand(displaycmd::kValue, DisplayValuePayload(m_displayFrameNumber, id, value));
    ++m_displayFrameNumber;  // uint8: 255 wraps to 0
}

void CMainFrame::SendDisplayValue(uint8_t id, float value)
{
    if (m_serialPort.GetPortNumber() == 0)
        return;
    SendDisplayCommand(displaycmd::kValue, DisplayValuePayload(m_displayFrameNumber, id, value));
    // One counter serves both overloads, so the numbers run on when raw and float values are
    // mixed.
    ++m_displayFrameNumber;
}

void CMainFrame::SendDisplayPumpState(bool on)
{
    SendDisplayCommand(displaycmd::kPump, DisplayPumpPayload(on));
}

// ---- Depth unit

void CMainFrame::PollDepthUnit()
{
    SendDepthUnitCommand(depthcmd::kPoll);
}

void CMainFrame::ReverseDrawworks()
{
    SendDepthUnitCommand(depthcmd::kReverse);
}

void CMainFrame::ResetDepthUnit()
{
    SendDepthUnitCommand(depthcmd::kReset);
}

// ---- Receive side

intptr_t CMainFrame::OnSerialData(intptr_t lParam)
{
    // Comes first, so a hang-up and an empty read stop the time-out as well.
    m_target.KillTimer(kReplyTimeoutTimer);
    if (lParam == platform::SerialNotifier::kHangUp)
        return 0;
    // The scanner owns the buffer. Commit has to tell it how many of the offered bytes were filled
    // before Scan runs; without that step the new bytes would not be taken into account.
    const std::span<uint8_t> room = m_scanner.ReadRoom();
    const uint32_t got = m_serialPort.Read(room.data(), static_cast<uint32_t>(room.size()));
    if (got == 0)
        return 0;
    m_scanner.Commit(got);
    m_scanner.Scan([this](const DeviceFrame& frame) { ProcessDeviceFrame(frame); });
    return 0;
}

void CMainFrame::ProcessDeviceFrame(const DeviceFrame& frame)
{
    m_router.Dispatch(frame);
}

ReplyRouter::RouteId CMainFrame::AddRoute(DeviceKind kind, uint8_t code, ReplyRouter::Handler handler)
{
    // The minimum payload length for this device and code is registered with the handler, so a
    // caller of AddRoute need not supply it.
    return m_router.AddRoute(kind, code, ReplyMinimumPayload(kind, code), std::move(handler));
}

void CMainFrame::AddFrameRoute(DeviceKind kind, uint8_t code, ReplyRouter::Handler handler)
{
    AddRoute(kind, code, std::move(handler));
}

void CMainFrame::RegisterFrameRoutes()
{
    // Acquisition box: counters, link bit and the sample ring; what a packet does next belongs
    // to the pipeline.
    for (int code : {boxreply::kPulseTestAck, boxreply::kAcquisitionAck, boxreply::kSamples, boxreply::kConnected}) {
        // The sample packet is the one code here with a minimum of its own, so these routes go to
        // the router directly and not through AddFrameRoute.
        const std::size_t minimum =
            code == boxreply::kSamples ? BoxSampleBlock::kPayloadSize : ReplyMinimumPayload(DeviceKind::Box, uint8_t(code));
        m_router.AddRoute(DeviceKind::Box, static_cast<uint8_t>(code), minimum, [this](const DeviceFrame& frame) {
            // The run mode is read when the reply arrives, not when the route is made, so a change
            // of mode takes effect with the next packet.
            m_pipeline.OnBoxReply(frame.code, frame.Payload(), m_runMode);
            return true;
        });
    }

    // Directional probe.
    AddFrameRoute(DeviceKind::Probe, probereply::kConnect, [this](const DeviceFrame& f) { return OnProbeConnect(f); });
    // The returned handler stores the bare pointer. That works for string literals, which last as
    // long as the program; text from a temporary string would be gone when the reply comes.
    const auto box = [this](const char* text) {
        return [this, text](const DeviceFrame&) {
            ShowReplyBox(text);
            return true;
        };
    };
    AddFrameRoute(DeviceKind::Probe, probereply::kMemoryCleared, box("数据已清空！"));
    AddFrameRoute(DeviceKind::Probe, probereply::kStorageWritten, box("设置成功！"));
    AddFrameRoute(DeviceKind::Probe, probereply::kSet, box("设置成功！"));
    AddFrameRoute(DeviceKind::Probe, probereply::kCodingChunk, [this](const DeviceFrame& f) { return OnCodingTableChunk(f); });
    AddFrameRoute(DeviceKind::Probe, probereply::kCodingAck, [this](const DeviceFrame& f) { return OnCodingTableAck(f); });
    AddFrameRoute(DeviceKind::Probe, probereply::kRealtime, [this](const DeviceFrame& f) { return OnRealtimeRecord(f); });
    AddFrameRoute(DeviceKind::Probe, probereply::kCalibrationChunk,
                  [this](const DeviceFrame& f) { return OnCalibrationChunk(f); });

    // Gamma probe messages.
    AddFrameRoute(DeviceKind::Gamma, gammareply::kMemoryCleared, box("数据已清空"));
    AddFrameRoute(DeviceKind::Gamma, gammareply::kStorageWritten, box("设置成功"));
    AddFrameRoute(DeviceKind::Gamma, gammareply::kIntervalSet, box("设置成功"));
    AddFrameRoute(DeviceKind::Gamma, gammareply::kSet20, box("设置成功"));
    AddFrameRoute(DeviceKind::Gamma, gammareply::kClockSet, box("校时成功"));
    AddFrameRoute(DeviceKind::Gamma, gammareply::kUsageCleared, box("使用时间已清零"));

    // Driller's display link.
    AddFrameRoute(DeviceKind::Display, displayreply::kConnect, [this](const DeviceFrame&) {
        m_linkFlags |= kDisplayLinked;
        return true;
    });
}

bool CMainFrame::OnProbeConnect(const DeviceFrame& frame)
{
    m_linkFlags |= kProbeLinked;
    // The format set here decides how OnRealtimeRecord parses later records. The current format
    // goes in as an argument, as the result may depend on it.
    m_dataFormat = DataFormatAfterConnect(frame.Payload(), m_dataFormat);
    return true;
}

bool CMainFrame::OnCodingTableChunk(const DeviceFrame& frame)
{
    const std::optional<TransferChunk> chunk = ParseTransferChunk(frame.Payload());
    // False tells the router that this handler did not take the reply; nothing has been stored at
    // this point.
    if (!chunk)
        return false;
    const CodingReadOutcome outcome = m_transfer.OnCodingTableChunk(*chunk, m_jobPath);
    switch (outcome.outcome) {
    case ChunkOutcome::Stored:
        // More chunks are still to come, so there is no box and no call to the handler yet.
        return true;
    case ChunkOutcome::OutOfRange:
        return false;
    case ChunkOutcome::Completed:
        // The record in memory is replaced even when the job file could not be written; during
        // a replay the decoder keeps the replayed table's W.
        SetJobRecord(outcome.record);
        break;
    // A failed read-back leaves the job record as it was, but goes on below like a completed one,
    // so the user and the registered handler learn of it.
    case ChunkOutcome::Failed:
        break;
    }
    if (!outcome.message.empty())
        ShowReplyBox(outcome.message);
    // Runs before the box is seen, because ShowReplyBox merely queues it. The handler gets failed
    // outcomes too and has to look at outcome.outcome.
    if (m_onCodingTableRead)
        m_onCodingTableRead(outcome);
    return true;
}

bool CMainFrame::OnCodingTableAck(const DeviceFrame& frame)
{
    const std::optional<uint16_t> k = ParseChunkAck(frame.Payload());
    if (!k)
        return false;
    // The :: is needed: inside this class the plain name finds the member, which takes a frame and
    // not a chunk number.
    const WriteAckAction action = ::OnCodingTableAck(*k);
    switch (action.kind) {
    case WriteAckAction::Kind::SendNext:
        // This call keeps the write going: it sends chunk action.next, whose acknowledgement leads
        // back here until the action is Complete.
        WritePulseModeChunk(m_writingRecord, action.next);
        return true;
    case WriteAckAction::Kind::Complete:
        // A replay has its own table in the decoder, so the finished write must not disturb it.
        // The message below is shown either way.
        if (!m_pipeline.ReplayActive()) {
            SetJobRecord(JobRecord());  // W = byte 200
            m_pipeline.ResetDecoder();
        }
        ShowReplyBox(kCodingTableWritten);
        return true;
    case WriteAckAction::Kind::Ignored:
        return false;
    }
    // Reached just when kind holds none of the three values above; the reply then counts as not
    // handled.
    return false;
}

bool CMainFrame::OnRealtimeRecord(const DeviceFrame& frame)
{
    const std::optional<ProbeRealtimeRecord> record = ParseProbeRealtimeRecord(frame.Payload(), m_dataFormat);
    // An unreadable record is refused before the assignment, so m_realtimeRecord keeps the last
    // good one and the list is not told.
    if (!record)
        return false;
    m_realtimeRecord = *record;
    // The list gets its own copy: a newer reply cannot change what it is about to read.
    Post(m_windows.dataListView, messages::WM_DATA_UPDATE, 0, 0, m_realtimeRecord);
    return true;
}

bool CMainFrame::OnCalibrationChunk(const DeviceFrame& frame)
{
    const std::optional<TransferChunk> chunk = ParseTransferChunk(frame.Payload());
    if (!chunk)
        return false;
    const CalibrationReadOutcome outcome = m_transfer.OnCalibrationChunk(*chunk);
    switch (outcome.outcome) {
    case ChunkOutcome::Stored:
        return true;
    case ChunkOutcome::OutOfRange:
        return false;
    case ChunkOutcome::Completed:
        // Calibration and coefficients come from the same outcome and are replaced together, once
        // the read-out is complete. Until then the old pair stays in use.
        m_probeCalibration = outcome.calibration;
        m_calibrationCoefficients = outcome.coefficients;
        break;
    case ChunkOutcome::Failed:
        break;
    }
    if (!outcome.message.empty())
        ShowReplyBox(outcome.message);
    if (m_onCalibrationRead)
        m_onCalibrationRead(outcome);
    return true;
}

// ---- Timers

void CMainFrame::OnTimer(int timerId)
{
    switch (timerId) {
    case kRealtimeTimer:
        PollRealtimeData();
        break;
    case kConnectTimer: {
        // One tick carries out one step. The wave limits are read afresh each time, so a change
        // made while the sequence runs reaches the steps that follow.
        const ConnectStep step =
            m_connect.Advance(static_cast<float>(m_waveUpperKPa), static_cast<float>(m_waveLowerKPa));
        switch (step.kind) {
        case ConnectStep::Kind::HexText:
            SendHexString(step.hexText);
            break;
        case ConnectStep::Kind::ProbeConnect:
            SendProbeCommand(probecmd::kConnect);
            break;
        case ConnectStep::Kind::DisplayCommand:
            SendDisplayCommand(step.code, step.payload);
            break;
        }
        // Tested after the switch, so the step that ends the sequence is still sent.
        if (step.stopTimer)
            m_target.KillTimer(kConnectTimer);
        break;
    }
    case kReplyTimeoutTimer:
        // An unanswered command is neither repeated nor reported.
        m_target.KillTimer(kReplyTimeoutTimer);
        break;
    default:
        break;
    }
}

void CMainFrame::StartConnectSequence()
{
    // Sets the timer and nothing else: the first step goes out at the first tick, and m_connect is
    // not reset here.
    m_target.SetTimer(kConnectTimer, ConnectSequence::kPeriodMs);
}

void CMainFrame::StartRealtimePoll()
{
    m_target.SetTimer(kRealtimeTimer, kRealtimePeriodMs);
}

void CMainFrame::StopRealtimePoll()
{
    m_target.KillTimer(kRealtimeTimer);
}

// ---- Port

bool CMainFrame::OpenPort(int32_t portNumber)
{
    return m_serialPort.Open(&m_target, portNumber, kBaudRate, kParity, kDataBits, kStopBits);
}

void CMainFrame::OnCommPort()
{
    if (m_portDlg.DoModal() != QDialog::Accepted)
        return;
    const int32_t chosen = m_portDlg.PortNumber();
    // Choosing the port that is already open changes nothing and shows no box. A closed port
    // reports 0, so the chosen one is then opened.
    if (chosen == m_serialPort.GetPortNumber())
        return;
    // Comes before the open, so a failure leaves no port open, and sends are dropped until another
    // is chosen.
    m_serialPort.Close();
    if (OpenPort(chosen))
        platform::MessageBox(platform::FormatC("串口已切换为%d", chosen));
    else
        platform::MessageBox("串口打开失败");
}

// ---- Pressure pipeline

void CMainFrame::DecodedRecord(_uPulseCode record)
{
    Post(m_windows.dataListView, messages::WM_DECODED_RECORD, 0, 0, record);
}

void CMainFrame::ReplayTime(platform::OleDateTime time)
{
    Post(m_windows.dataListView, messages::WM_REPLAY_TIME, 0, 0, time);
}

// The float goes out under WM_DATA_UPDATE with lParam 2, while OnRealtimeRecord posts the same id
// with lParam 0 and a record. A receiver must know which payload belongs to which.
void CMainFrame::BlockMaximum(float mpa, bool toDepthDialog)
{
    Post(m_windows.dialView, messages::WM_DATA_UPDATE, 0, 2, mpa);
    if (toDepthDialog)
        Post(m_windows.depthDialog, messages::WM_DATA_UPDATE, 0, 2, mpa);
}

void CMainFrame::WaveSamples(std::array<float, SamplePacket::kSamples> entries, int lparam)
{
    // This is a SendMessage on the view itself, so Post's null test does not cover it and the
    // check is made here.
    if (m_windows.waveView)
        m_windows.waveView->SendMessage(messages::WM_WAVE_SAMPLES, 0, lparam, entries);
}

bool CMainFrame::DisplayLinked() const
{
    return (m_linkFlags & kDisplayLinked) != 0;
}

void CMainFrame::DisplayValue(uint8_t id, float value)
{
    SendDisplayValue(id, value);
}

void CMainFrame::DisplayPressures(std::array<float, SamplePacket::kSamples> entries, int flag)
{
    // A span of fixed size 10 accepts an array of exactly 10 floats, so a different
    // SamplePacket::kSamples would fail to compile here instead of sending a wrong length.
    SendDisplayPressures(std::span<const float, 10>(entries), flag);
}

void CMainFrame::DisplayPumpState(bool on)
{
    SendDisplayPumpState(on);
}

// Only the texts are kept; the status value itself is ignored.
void CMainFrame::DecoderStatusChanged(DecoderStatus, DecoderStatusTexts texts)
{
    m_decoderStatusTexts = texts;
}

void CMainFrame::PumpStatus(bool, std::string text)
{
    m_pumpStatusText = std::move(text);
}

void CMainFrame::DecoderReset()
{
    // The dashboard and the waveform view reset themselves when they come with the frame's shell.
}

void CMainFrame::BoxLinked()
{
    // The bit is added with OR, so the probe and display links stay as they are.
    m_linkFlags |= kBoxLinked;
}

void CMainFrame::Notice(PipelineNotice, std::string detail)
{
    // A notice without detail leaves no trace, and the kind of notice is not logged.
    if (!detail.empty())
        qDebug().noquote() << "pipeline:" << QString::fromStdString(detail);
}
