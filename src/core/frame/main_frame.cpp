#include "core/frame/main_frame.h"

#include "core/windows/about_dlg.h"
#include "core/windows/bias_set_dlg.h"
#include "core/windows/code_set_dlg.h"
#include "core/survey/job_file.h"
#include "core/windows/press_sensor_dlg.h"
#include "core/windows/tarvel_dlg.h"
#include "core/telemetry/wave_file.h"
#include "core/windows/wave_replay_dlg.h"
#include "core/windows/wave_set_dlg.h"
#include "core/windows/wave_view.h"
#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "platform/prompts.h"
#include "platform/sqlite_database.h"
#include "platform/text.h"
#include "platform/window_link_qt.h"
#include "shared/message_ids.h"
#include "shared/qor_splitter_wnd.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <cstring>
#include <system_error>
#include <utility>

namespace {

QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The toolbar's pictures, drawn here: a rounded tile in the colour of the command's group with
// the first character of its tooltip.
QIcon CommandIcon(const CommandInfo& command)
{
    QColor colour(70, 110, 160);
    const std::string_view menu = command.menu;
    if (menu == "文件(&F)")
        colour = QColor(110, 110, 110);
    else if (menu == "通信")
        colour = QColor(40, 130, 70);
    else if (menu == "设置")
        colour = QColor(150, 100, 30);
    else if (menu == "定向探管" || menu == "司显")
        colour = QColor(40, 90, 170);
    else if (menu == "数据记录")
        colour = QColor(160, 50, 50);
    else if (menu == "伽马(GAMMA)")
        colour = QColor(120, 60, 150);
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(1.5, 1.5, 21, 21), 4, 4);
    painter.fillPath(tile, colour);
    painter.setPen(QPen(colour.darker(140), 1));
    painter.drawPath(tile);
    QString glyph = Q(command.tooltip).left(1);
    if (glyph.isEmpty())
        glyph = Q(CaptionText(command)).left(1);
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, glyph);
    painter.end();
    return QIcon(pixmap);
}

constexpr int kPaneOrder[] = {pane::kLink, pane::kSync,  pane::kSequence, pane::kCount, pane::kSymbol,
                              pane::kPump, pane::kCaps, pane::kNum,      pane::kScroll};

}  // namespace

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent), m_pipeline(*this), m_connect([this] { return Now(); })
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QString::fromUtf8(kTitle));

    m_target.MapMessage(messages::WM_SERIAL_RX,
                        [this](const platform::Message& m) { return OnSerialData(m.lParam); });
    m_target.MapMessage(messages::WM_FRAME_STARTUP, [this](const platform::Message&) {
        OnStartup();
        return intptr_t(0);
    });
    m_target.MapMessage(messages::WM_PRINT_PREVIEW_REQUEST, [this](const platform::Message& m) {
        Post(m_panes.dialTarget, messages::WM_PRINT_PREVIEW_REQUEST, m.wParam, m.lParam, m.payload);
        return intptr_t(1);
    });
    m_target.MapTimer([this](int id) { OnTimer(id); });

    m_biasDlg = std::make_unique<CBiasSetDlg>(this);
    m_link = std::make_unique<platform::WindowLink>(this);
    ReadGammaCoefficients();
    CreateShell();

    // Command 51 follows command 50 after a pause that must not hold up the UI thread.
    m_probeInfoTimer = new QTimer(this);
    m_probeInfoTimer->setSingleShot(true);
    m_probeInfoTimer->setInterval(kProbeInfoPauseMs);
    connect(m_probeInfoTimer, &QTimer::timeout, this, [this] { SendProbeCommand(probecmd::kReadWorkingTime); });

    RegisterFrameRoutes();
    RegisterFrameCommands();
    UpdateCommandStates();
}

CMainFrame::~CMainFrame()
{
    m_updateTimer->stop();
    m_target.KillTimer(kReplayTimer);
    m_serialPort.Close();
    m_codeSetDlg.reset();
    m_tarvelDlg.reset();
    m_depthDlg.reset();
}

void CMainFrame::SetClock(Clock clock)
{
    m_clock = std::move(clock);
}

platform::DateTimeFields CMainFrame::Now() const
{
    return m_clock ? m_clock() : LocalTimeFields();
}

void CMainFrame::Post(platform::MessageTarget* target, uint32_t id, uintptr_t wParam, intptr_t lParam,
                      std::any payload)
{
    if (target)
        target->PostMessage(id, wParam, lParam, std::move(payload));
}

void CMainFrame::ShowReplyBox(std::string text)
{
    ++m_pendingBoxes;
    QPointer<CMainFrame> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, text = std::move(text)] {
            if (!self)
                return;
            --self->m_pendingBoxes;
            platform::MessageBox(text);
        },
        Qt::QueuedConnection);
}

// ---- Send side

void CMainFrame::SendRaw(const uint8_t* bytes, std::size_t length)
{
    if (m_serialPort.GetPortNumber() == 0) {
        m_target.KillTimer(kRealtimeTimer);
        return;
    }
    if (bytes == nullptr || length == 0)
        return;
    m_serialPort.Write(bytes, static_cast<uint32_t>(length));
    m_target.SetTimer(kReplyTimeoutTimer, kReplyTimeoutMs);
}

void CMainFrame::SendHexString(std::u16string_view text)
{
    const CommandFrame frame = HexCommandFrame(text);
    SendRaw(frame.Bytes());
}

namespace {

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
    SendProbeCommand(probecmd::kSetClock, ProbeClockPayload(Now()));
}

void CMainFrame::RequestPulseModeChunk(uint16_t k)
{
    if (k == 0)
        m_transfer.BeginCodingTableRead();
    SendProbeCommand(probecmd::kRequestChunk, ChunkRequestPayload(k));
}

void CMainFrame::WritePulseModeChunk(const PulseModeRecord& record, int k)
{
    const auto payload = PulseModeChunkPayload(record, k);
    if (!payload)
        return;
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
    m_transfer.BeginCalibrationRead();
    SendProbeCommand(probecmd::kReadCalibration);
}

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
    m_target.KillTimer(kReplyTimeoutTimer);
    if (lParam == platform::SerialNotifier::kHangUp)
        return 0;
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
        const std::size_t minimum =
            code == boxreply::kSamples ? BoxSampleBlock::kPayloadSize : ReplyMinimumPayload(DeviceKind::Box, uint8_t(code));
        m_router.AddRoute(DeviceKind::Box, static_cast<uint8_t>(code), minimum, [this](const DeviceFrame& frame) {
            m_pipeline.OnBoxReply(frame.code, frame.Payload(), m_runMode);
            return true;
        });
    }

    // Directional probe.
    AddFrameRoute(DeviceKind::Probe, probereply::kConnect, [this](const DeviceFrame& f) { return OnProbeConnect(f); });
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
    m_dataFormat = DataFormatAfterConnect(frame.Payload(), m_dataFormat);
    return true;
}

bool CMainFrame::OnCodingTableChunk(const DeviceFrame& frame)
{
    const std::optional<TransferChunk> chunk = ParseTransferChunk(frame.Payload());
    if (!chunk)
        return false;
    const CodingReadOutcome outcome = m_transfer.OnCodingTableChunk(*chunk, m_jobPath);
    switch (outcome.outcome) {
    case ChunkOutcome::Stored:
        return true;
    case ChunkOutcome::OutOfRange:
        return false;
    case ChunkOutcome::Completed:
        // The record in memory is replaced even when the job file could not be written; during
        // a replay the decoder keeps the replayed table's W.
        SetJobRecord(outcome.record);
        break;
    case ChunkOutcome::Failed:
        break;
    }
    if (!outcome.message.empty())
        ShowReplyBox(outcome.message);
    if (m_onCodingTableRead)
        m_onCodingTableRead(outcome);
    return true;
}

bool CMainFrame::OnCodingTableAck(const DeviceFrame& frame)
{
    const std::optional<uint16_t> k = ParseChunkAck(frame.Payload());
    if (!k)
        return false;
    const WriteAckAction action = ::OnCodingTableAck(*k);
    switch (action.kind) {
    case WriteAckAction::Kind::SendNext:
        WritePulseModeChunk(m_writingRecord, action.next);
        return true;
    case WriteAckAction::Kind::Complete:
        if (!m_pipeline.ReplayActive()) {
            SetJobRecord(JobRecord());  // W = byte 200
            m_pipeline.ResetDecoder();
        }
        ShowReplyBox(kCodingTableWritten);
        return true;
    case WriteAckAction::Kind::Ignored:
        return false;
    }
    return false;
}

bool CMainFrame::OnRealtimeRecord(const DeviceFrame& frame)
{
    const std::optional<ProbeRealtimeRecord> record = ParseProbeRealtimeRecord(frame.Payload(), m_dataFormat);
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
        if (step.stopTimer)
            m_target.KillTimer(kConnectTimer);
        break;
    }
    case kReplayTimer: {
        const ReplayStepResult step = m_pipeline.ReplayStep();
        switch (step.status) {
        case ReplayStepResult::Status::Stepped:
            if (ReplayBar())
                ReplayBar()->SetPosition(step.barPosition);
            break;
        case ReplayStepResult::Status::Ended:
            m_target.KillTimer(kReplayTimer);
            if (ReplayBar()) {
                delete ReplayBar();
                m_runMode = runmode::kIdle;
            }
            UpdateCommandStates();
            break;
        case ReplayStepResult::Status::Halted:
            // Mode 4 and the bar stay until the replay command is given again.
            m_target.KillTimer(kReplayTimer);
            qDebug().noquote() << "replay halted:" << Q(step.detail);
            ShowReplyBox(wavefile::kReplayFileNotFoundText);
            break;
        case ReplayStepResult::Status::NotRunning:
            m_target.KillTimer(kReplayTimer);
            break;
        }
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
    if (chosen == m_serialPort.GetPortNumber())
        return;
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

void CMainFrame::BlockMaximum(float mpa, bool toDepthDialog)
{
    Post(m_windows.dialView, messages::WM_DATA_UPDATE, 0, 2, mpa);
    if (toDepthDialog)
        Post(m_windows.depthDialog, messages::WM_DATA_UPDATE, 0, 2, mpa);
}

void CMainFrame::WaveSamples(std::array<float, SamplePacket::kSamples> entries, int lparam)
{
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
    SendDisplayPressures(std::span<const float, 10>(entries), flag);
}

void CMainFrame::DisplayPumpState(bool on)
{
    SendDisplayPumpState(on);
}

void CMainFrame::DecoderStatusChanged(DecoderStatus, DecoderStatusTexts texts)
{
    m_decoderStatusTexts = texts;
    UpdatePanes();
}

void CMainFrame::PumpStatus(bool, std::string text)
{
    m_pumpStatusText = std::move(text);
    UpdatePanes();
}

void CMainFrame::DecoderReset()
{
    if (m_panes.resetDial)
        m_panes.resetDial();
    if (m_waveView)
        m_waveView->ClearWave();
}

void CMainFrame::BoxLinked()
{
    m_linkFlags |= kBoxLinked;
}

void CMainFrame::Notice(PipelineNotice, std::string detail)
{
    if (!detail.empty())
        qDebug().noquote() << "pipeline:" << QString::fromStdString(detail);
}

// ---- Shell

void CMainFrame::CreateShell()
{
    CreateMenusAndToolBar();
    CreateStatusBar();
    CreateClient();

    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(kCommandUpdateMs);
    connect(m_updateTimer, &QTimer::timeout, this, [this] { UpdateCommandStates(); });
    m_updateTimer->start();
}

void CMainFrame::CreateMenusAndToolBar()
{
    QFont menuFont = font();
    menuFont.setPixelSize(kMenuFontPixels);
    menuFont.setWeight(QFont::Normal);
    menuFont.setStyleStrategy(QFont::PreferAntialias);
    QMenuBar* bar = menuBar();
    bar->setFont(menuFont);

    std::map<std::string, QMenu*> submenus;
    for (const CommandInfo& command : CommandTable()) {
        auto* action = new QAction(Q(CaptionText(command)), this);
        action->setObjectName(QStringLiteral("command%1").arg(command.id));
        action->setData(command.id);
        if (*command.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(command.shortcut)));
        action->setStatusTip(Q(command.prompt));
        action->setToolTip(Q(*command.tooltip ? command.tooltip : std::string(CaptionText(command)).c_str()));
        action->setIcon(CommandIcon(command));
        action->setIconVisibleInMenu(false);
        const int id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        m_actions[id] = action;

        if (!*command.menu) {
            addAction(action);  // keys only
            continue;
        }
        QMenu*& menu = m_menus[command.menu];
        if (!menu) {
            menu = bar->addMenu(Q(command.menu));
            menu->setFont(menuFont);
            connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
        }
        QMenu* target = menu;
        if (*command.submenu) {
            QMenu*& sub = submenus[std::string(command.menu) + "/" + command.submenu];
            if (!sub) {
                sub = menu->addMenu(Q(command.submenu));
                sub->setFont(menuFont);
                connect(sub, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
            }
            target = sub;
        }
        if (command.separatorBefore)
            target->addSeparator();
        target->addAction(action);
    }

    m_toolBar = addToolBar(QStringLiteral("标准"));
    m_toolBar->setObjectName(QStringLiteral("toolBarStandard"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    for (int id : ToolbarLayout()) {
        if (id == 0)
            m_toolBar->addSeparator();
        else if (QAction* action = Action(id))
            m_toolBar->addAction(action);
    }
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    for (int id : kPaneOrder) {
        auto* label = new QLabel(Q(InitialPaneText(id)), bar);
        label->setObjectName(QStringLiteral("pane%1").arg(id));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(label->sizeHint().width());
        bar->addPermanentWidget(label);
        m_paneLabels[id] = label;
    }
    // Caps, Num and Scroll Lock are not tracked: those panes stay empty.
    for (int id : {pane::kCaps, pane::kNum, pane::kScroll})
        m_paneLabels[id]->clear();
}

void CMainFrame::CreateClient()
{
    const QSize client = ClientSize();
    m_outer = new CQorSplitterWnd(Qt::Vertical, this);
    m_outer->setObjectName(QStringLiteral("splitterOuter"));
    m_inner = new CQorSplitterWnd(Qt::Horizontal, m_outer);
    m_inner->setObjectName(QStringLiteral("splitterInner"));
    m_outer->addWidget(m_inner);
    const char* names[] = {"paneDialView", "paneGammaView", "paneResView", "paneDataListView"};
    for (const char* name : names) {
        auto* empty = new QWidget(m_inner);
        empty->setObjectName(QString::fromLatin1(name));
        m_inner->addWidget(empty);
    }
    m_waveView = new CWaveView(m_outer);
    m_outer->addWidget(m_waveView);
    m_windows.waveView = &m_waveView->Target();
    setCentralWidget(m_outer);
    m_outer->resize(client);
    OnShowDial();
}

CWaveSetDlg* CMainFrame::WaveSetDialog() const
{
    return static_cast<CWaveSetDlg*>(m_waveSetWindow.data());
}

CWaveReplayDlg* CMainFrame::ReplayBar() const
{
    return static_cast<CWaveReplayDlg*>(m_replayWindow.data());
}

QAction* CMainFrame::Action(int commandId) const
{
    const auto it = m_actions.find(commandId);
    return it == m_actions.end() ? nullptr : it->second;
}

QMenu* CMainFrame::Menu(const std::string& caption) const
{
    const auto it = m_menus.find(caption);
    return it == m_menus.end() ? nullptr : it->second;
}

QLabel* CMainFrame::Pane(int paneId) const
{
    const auto it = m_paneLabels.find(paneId);
    return it == m_paneLabels.end() ? nullptr : it->second;
}

QString CMainFrame::PaneText(int paneId) const
{
    QLabel* label = Pane(paneId);
    return label ? label->text() : QString();
}

QSize CMainFrame::ClientSize() const
{
    const int top = menuBar() ? menuBar()->height() : 0;
    return QSize(width(), std::max(0, height() - top));
}

const CorrectionSettings& CMainFrame::JobSettings() const
{
    return m_biasDlg->Settings();
}

void CMainFrame::SetJobSettings(const CorrectionSettings& settings)
{
    m_biasDlg->SetSettings(settings);
    ApplyJobSettings();
}

void CMainFrame::ApplyJobSettings()
{
    const CorrectionSettings& settings = m_biasDlg->Settings();
    m_pipeline.SetPumpSettings(settings.pumpThreshold, settings.settleTime);
}

CommandContext CMainFrame::CommandStateContext() const
{
    CommandContext context;
    context.runMode = m_runMode;
    context.linkFlags = m_linkFlags;
    context.recording = m_pipeline.Recording();
    context.rssEnabled = m_rssEnabled;
    context.nearBitEnabled = m_nearBitEnabled;
    context.databaseEnabled = m_databaseEnabled;
    context.depthTestEnabled = m_depthTestEnabled;
    return context;
}

void CMainFrame::UpdateCommandStates()
{
    const CommandContext context = CommandStateContext();
    for (const CommandInfo& command : CommandTable()) {
        QAction* action = Action(command.id);
        if (!action)
            continue;
        const bool offered = command.owner == CommandOwner::Frame || HasCommandHandler(command.id);
        action->setVisible(offered);
        const CommandState state = EvaluateCommand(command, context);
        action->setEnabled(state.enabled);
        action->setCheckable(state.checkable);
        action->setChecked(state.checked);
        const QString text = Q(state.text);
        if (action->text() != text)
            action->setText(text);
    }
    UpdatePanes();
}

void CMainFrame::SetPane(int paneId, const PaneState& state)
{
    QLabel* label = Pane(paneId);
    if (!label)
        return;
    const QString text = state.enabled ? Q(state.text) : QString();
    if (label->text() != text)
        label->setText(text);
}

void CMainFrame::UpdatePanes()
{
    const DecoderStatus& status = m_pipeline.Status();
    SetPane(pane::kLink, LinkPaneState(m_linkFlags));
    SetPane(pane::kSync, DecoderPaneState(pane::kSync, status, m_decoderStatusTexts.sync.view()));
    SetPane(pane::kCount, DecoderPaneState(pane::kCount, status, m_decoderStatusTexts.count.view()));
    SetPane(pane::kSequence, DecoderPaneState(pane::kSequence, status, m_decoderStatusTexts.sequence.view()));
    SetPane(pane::kSymbol, DecoderPaneState(pane::kSymbol, status, m_decoderStatusTexts.lastSymbol.view()));
    SetPane(pane::kPump, PumpPaneState(m_pipeline.PumpOn(), m_pumpStatusText));
}

bool CMainFrame::RunCommand(int commandId)
{
    const auto handler = m_handlers.find(commandId);
    const CommandInfo* command = FindCommand(commandId);
    if (handler == m_handlers.end() || !handler->second)
        return false;
    if (command && !EvaluateCommand(*command, CommandStateContext()).enabled)
        return false;
    // A copy: the handler may register or replace handlers.
    const std::function<void()> run = handler->second;
    run();
    UpdateCommandStates();
    return true;
}

void CMainFrame::RegisterCommand(int commandId, std::function<void()> handler)
{
    if (handler)
        m_handlers[commandId] = std::move(handler);
    else
        m_handlers.erase(commandId);
    UpdateCommandStates();
}

bool CMainFrame::HasCommandHandler(int commandId) const
{
    const auto it = m_handlers.find(commandId);
    return it != m_handlers.end() && it->second;
}

void CMainFrame::RegisterModelessWindow(QWidget* window)
{
    if (window)
        m_modeless.emplace_back(window);
}

void CMainFrame::SetDisplayPanes(const DisplayPanes& panes)
{
    m_panes = panes;
    QWidget* widgets[] = {panes.dialView, panes.gammaView, panes.resView, panes.dataListView};
    for (int i = 0; i < 4; ++i) {
        if (!widgets[i] || m_inner->widget(i) == widgets[i])
            continue;
        QWidget* old = m_inner->replaceWidget(i, widgets[i]);
        if (old)
            old->deleteLater();
    }
    m_windows.dialView = panes.dialTarget;
    m_windows.dataListView = panes.dataListTarget;
    switch (m_layout) {
    case 2:
        ApplyLayoutSizes(2);
        break;
    case 3:
        ApplyLayoutSizes(3);
        break;
    default:
        ApplyLayoutSizes(1);
        break;
    }
}

float CMainFrame::BitDepth() const
{
    return m_depthDlg ? m_depthDlg->BitDepth() : 0.f;
}

DrillState CMainFrame::GetDrillState() const
{
    return m_depthDlg ? m_depthDlg->GetDrillState() : DrillStateNone;
}

void CMainFrame::SetCompanionFolder(std::string folder)
{
    m_link->SetProgramFolder(std::move(folder));
}

void CMainFrame::SetDisplayMode(int mode)
{
    if (m_panes.setDisplayMode)
        m_panes.setDisplayMode(mode);
}

// ---- Layouts

void CMainFrame::ApplyLayoutSizes(int layout)
{
    const QSize client = ClientSize();
    const double w = client.width();
    const double h = client.height();
    m_outer->SetIdealSize(0, static_cast<int>(0.7 * h));
    m_outer->SetIdealSize(1, static_cast<int>(0.3 * h));
    double columns[4] = {0.65, 0.0, 0.0, 0.35};
    if (layout == 2) {
        columns[0] = 0.4;
        columns[1] = 0.35;
        columns[3] = 0.25;
    } else if (layout == 3) {
        columns[0] = 0.4;
        columns[2] = 0.35;
        columns[3] = 0.25;
    }
    for (int i = 0; i < 4; ++i)
        m_inner->SetIdealSize(i, static_cast<int>(columns[i] * w));
    m_inner->HideBars();
    m_outer->RecalcLayout();
    m_inner->RecalcLayout();
}

void CMainFrame::OnShowDial()
{
    ApplyLayoutSizes(1);
    m_layout = 1;
}

void CMainFrame::OnShowGamma()
{
    OnShowDial();
    ApplyLayoutSizes(2);
    m_layout = 2;
    ShowDepthDialog();
}

void CMainFrame::OnShowResistivity()
{
    OnShowDial();
    ApplyLayoutSizes(3);
    m_layout = 3;
    ShowDepthDialog();
}

void CMainFrame::ShowDepthDialog()
{
    if (!m_depthDlg) {
        if (!m_depthFactory)
            return;
        m_depthDlg = m_depthFactory(*this);
        if (!m_depthDlg)
            return;
        m_windows.depthDialog = m_depthDlg->Target();
        if (QWidget* window = m_depthDlg->Window())
            window->move(kDepthDialogX, kDepthDialogY);
    }
    if (QWidget* window = m_depthDlg->Window())
        window->show();
}

void CMainFrame::PlaceReplayBar()
{
    if (!ReplayBar())
        return;
    const int top = menuBar() ? menuBar()->height() : 0;
    ReplayBar()->move(width() - ReplayBar()->width(), top + kReplayBarTop);
    ReplayBar()->raise();
    ReplayBar()->show();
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
    switch (m_layout) {
    case 2:
        OnShowGamma();
        break;
    case 3:
        OnShowResistivity();
        break;
    default:
        OnShowDial();
        break;
    }
    PlaceReplayBar();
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
    m_shutdownDone = true;
    m_updateTimer->stop();
    // The modeless windows go first: the depth dialog saves its settings as it goes.
    if (WaveSetDialog())
        delete WaveSetDialog();
    if (ReplayBar()) {
        m_target.KillTimer(kReplayTimer);
        delete ReplayBar();
    }
    for (QPointer<QWidget>& window : m_modeless)
        if (window)
            delete window.data();
    m_modeless.clear();
    if (m_depthDlg) {
        m_windows.depthDialog = nullptr;
        m_depthDlg.reset();
    }
    if (!m_jobPath.empty())
        SaveJob();
}

// ---- Gamma coefficients

void CMainFrame::ResetGammaCoefficients()
{
    m_envCoefficient = 1.f;
    m_mudExtraCounts = 0.f;
    m_gammaZeroLength = 0.f;
    m_dirZeroLength = 0.f;
    m_nearBitZeroLength = 1.f;
    m_lwdGammaZeroLength = 0.f;
    m_lwdResZeroLength = 0.f;
}

void CMainFrame::ReadGammaCoefficients(const std::filesystem::path& file)
{
    ResetGammaCoefficients();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return;
    const std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(file);
    if (!bytes)
        return;  // unreadable: the defaults stand
    float* fields[] = {&m_envCoefficient,    &m_mudExtraCounts,     &m_gammaZeroLength, &m_dirZeroLength,
                       &m_nearBitZeroLength, &m_lwdGammaZeroLength, &m_lwdResZeroLength};
    std::size_t offset = kGammaCoefficientOffset;
    for (float* field : fields) {
        // A value the file's end cuts keeps its default.
        if (offset + 4 > bytes->size())
            break;
        *field = platform::LoadF32(bytes->data() + offset);
        offset += 4;
    }
}

// ---- Start-up and jobs

void CMainFrame::SetJobPath(const std::string& path)
{
    m_jobPath = path;
    setWindowTitle(Q(path) + QStringLiteral(" - ") + QString::fromUtf8(kTitle));
}

void CMainFrame::EndProgram()
{
    m_endRequested = true;
    close();
}

void CMainFrame::OnStartup()
{
    if (m_startupDone || m_endRequested)
        return;
    m_startupDone = true;

    bool resumed = false;
    if (const std::optional<std::string> previous = ReadPathDat()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(*previous, ec)) {
            const platform::BoxResult answer = platform::MessageBox(
                "是否要继续以前的工作？", "继续？", platform::BoxButtons::YesNo, platform::BoxIcon::Question);
            if (answer == platform::BoxResult::Yes) {
                PulseModeRecord record = JobRecord();
                CorrectionSettings settings = JobSettings();
                std::string error;
                if (ReadJobFile(*previous, record, settings, &error)) {
                    SetJobRecord(record);
                    SetJobSettings(settings);
                    SetJobPath(*previous);
                    resumed = true;
                } else {
                    qDebug().noquote() << "previous job not resumed:" << Q(error);
                }
            }
        }
    }
    if (!resumed) {
        OnNewJobAtStartup();
        if (m_endRequested)
            return;
    }

    // The run state of a fresh start.
    m_layout = 1;
    m_runMode = runmode::kIdle;
    m_pipeline.OnBoxReply(boxreply::kAcquisitionAck, {}, runmode::kIdle);  // counter, pump state
    m_pipeline.ResetDecoder();
    m_displayFrameNumber = 0;
    m_linkFlags = 0;
    m_dataFormat = 1;
    m_rssEnabled = 0;
    m_nearBitEnabled = 0;
    m_databaseEnabled = 0;
    SetJobRecord(JobRecord());  // W = byte 200
    Post(m_windows.dialView, messages::WM_DATA_UPDATE, 0, 0, {});
    m_scanner.Clear();
    OpenPort(m_portDlg.PortNumber());
    const WaveFileResult replayFile = m_pipeline.StartLastReplayFile();
    if (!replayFile)
        qDebug().noquote() << "Save/LastReplay.wfm not started:" << Q(replayFile.detail);
    m_depthTestEnabled = 0;
    UpdateCommandStates();
}

namespace {

platform::FileDialogRequest JobFileDialog(bool save)
{
    platform::FileDialogRequest request;
    request.save = save;
    request.filter = CMainFrame::kJobFilter;
    request.defaultExtension = "ini";
    request.overwritePrompt = true;
    return request;
}

platform::FileDialogRequest WaveFileDialog(bool save)
{
    platform::FileDialogRequest request;
    request.save = save;
    request.filter = CMainFrame::kWaveFilter;
    request.defaultExtension = "wfm";
    request.overwritePrompt = true;
    return request;
}

}  // namespace

void CMainFrame::OnNewJobAtStartup()
{
    const std::optional<std::string> chosen = platform::FileDialog(JobFileDialog(true));
    if (!chosen || chosen->empty()) {
        EndProgram();
        return;
    }
    SetJobRecord(DefaultPulseModeRecord());
    SetJobSettings(CorrectionSettings{});
    SetJobPath(*chosen);
    SaveJob();

    for (const char* log : {"Save/depth.log", "Save/depth2.log", "Save/gmdepth.log", "Save/resDepth.log",
                            "Save/decode.log", "Save/pipelist.ini", "Save/sxmsg.log"}) {
        std::string error;
        if (!platform::RemoveFile(log, &error))
            qDebug().noquote() << "not deleted:" << Q(error);
    }
    std::error_code ec;
    if (std::filesystem::exists(kDepthIniPath, ec)) {
        std::string error;
        if (!platform::RemoveFile(kDepthIniPath, &error))
            qDebug().noquote() << "not deleted:" << Q(error);
        if (m_depthDlg)
            m_depthDlg->LoadDepthSettings();
        ResetGammaCoefficients();
    }
    if (m_panes.clearGamma)
        m_panes.clearGamma();
    if (m_panes.clearResistivity)
        m_panes.clearResistivity();
    OpenDatabaseAndClearGamma();
}

void CMainFrame::OnFileNew()
{
    const std::optional<std::string> chosen = platform::FileDialog(JobFileDialog(true));
    if (!chosen || chosen->empty())
        return;
    SetJobRecord(DefaultPulseModeRecord());
    SetJobSettings(CorrectionSettings{});
    SetJobPath(*chosen);
    SaveJob();
}

void CMainFrame::OnFileOpen()
{
    const std::optional<std::string> chosen = platform::FileDialog(JobFileDialog(false));
    if (!chosen || chosen->empty())
        return;
    PulseModeRecord record = JobRecord();
    CorrectionSettings settings = JobSettings();
    std::string error;
    if (!ReadJobFile(*chosen, record, settings, &error)) {
        platform::MessageBox(error, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return;
    }
    SetJobRecord(record);
    SetJobSettings(settings);
    SetJobPath(*chosen);
}

void CMainFrame::SaveJob()
{
    // The job stays in memory whatever the files did; a failure is shown and the step goes on.
    std::string error;
    if (!WriteJobFile(m_jobPath, JobRecord(), JobSettings(), &error))
        platform::MessageBox(error, {}, platform::BoxButtons::Ok, platform::BoxIcon::Error);
    error.clear();
    if (!WritePathDat(m_jobPath, &error))
        platform::MessageBox(error, {}, platform::BoxButtons::Ok, platform::BoxIcon::Error);
}

void CMainFrame::OpenDatabaseAndClearGamma()
{
    std::error_code ec;
    if (!std::filesystem::exists(kDatabasePath, ec))
        return;
    std::string error;
    {
        platform::SqliteDatabase db;
        if (!db.OpenExisting(kDatabasePath, &error)) {
            db.Close();
            platform::MessageBox("数据库连接失败.\n错误信息：" + error, "       添加失败       ",
                                 platform::BoxButtons::Ok, platform::BoxIcon::Warning);
            return;
        }
        platform::SqliteStatement statement = db.Prepare("DELETE FROM Gamma", &error);
        const bool done = statement.IsValid() && statement.Run();
        if (!done && statement.IsValid())
            error = statement.Error();
        statement.Finalize();
        db.Close();
        if (done)
            return;
    }
    // Shown once the database is closed.
    platform::MessageBox(error, "       初始化失败       ", platform::BoxButtons::Ok, platform::BoxIcon::Warning);
}

// ---- Commands

void CMainFrame::RegisterFrameCommands()
{
    const auto reg = [this](int id, std::function<void()> handler) { m_handlers[id] = std::move(handler); };
    reg(cmd::kFileNew, [this] { OnFileNew(); });
    reg(cmd::kFileOpen, [this] { OnFileOpen(); });
    reg(cmd::kAppExit, [this] { close(); });
    reg(cmd::kCommPort, [this] { OnCommPort(); });
    reg(cmd::kConnect, [this] { OnConnectDevices(); });
    reg(cmd::kPulseAcquisition, [this] { OnPulseAcquisition(); });
    reg(cmd::kWitsTransfer, [this] { OnWitsTransfer(); });
    reg(cmd::kForceConnect, [this] { OnForceConnect(); });
    reg(cmd::kDatabase, [this] { m_databaseEnabled = m_databaseEnabled ? 0 : 1; });
    reg(cmd::kSystemSettings, [this] { OnSystemSettings(); });
    reg(cmd::kWaveSettings, [this] { OnWaveSettings(); });
    reg(cmd::kPressSensor, [this] { OnPressSensor(); });
    reg(cmd::kShowDial, [this] { OnShowDial(); });
    reg(cmd::kShowGamma, [this] { OnShowGamma(); });
    reg(cmd::kShowResistivity, [this] { OnShowResistivity(); });
    reg(cmd::kRealtimeTest, [this] { OnRealtimeTest(); });
    reg(cmd::kCodeSettings, [this] { OnCodeSettings(); });
    reg(cmd::kProbePulseTest, [this] { OnProbePulseTest(); });
    reg(cmd::kDisplayClock, [this] { OnDisplaySettings(); });
    reg(cmd::kSaveLast20Minutes, [this] { OnSaveLast20Minutes(); });
    reg(cmd::kRecordWave, [this] { OnRecordWave(); });
    reg(cmd::kWaveReplay, [this] { OnWaveReplay(); });
    reg(cmd::kGammaDataEdit, [this] { OnGammaDataEdit(); });
    reg(cmd::kImagingGammaTest, [this] { OnImagingGammaTest(); });
    reg(cmd::kRssEnable, [this] { m_rssEnabled = m_rssEnabled ? 0 : 1; });
    reg(cmd::kNearBitEnable, [this] { m_nearBitEnabled = m_nearBitEnabled ? 0 : 1; });
    reg(cmd::kAbout, [this] { OnAbout(); });
    reg(cmd::kDepthTest, [this] { m_depthTestEnabled = m_depthTestEnabled ? 0 : 1; });
}

void CMainFrame::ResetDecoder()
{
    m_pipeline.ResetDecoder();
}

void CMainFrame::ToggleRunMode(int mode, void (CMainFrame::*start)(), void (CMainFrame::*stop)())
{
    if (m_runMode == mode) {
        (this->*stop)();
        m_runMode = runmode::kIdle;
    } else {
        (this->*start)();
        m_runMode = static_cast<decltype(m_runMode)>(mode);
    }
}

void CMainFrame::OnRealtimeTest()
{
    SetDisplayMode(1);
    ResetDecoder();
    ToggleRunMode(runmode::kRealtimeTest, &CMainFrame::StartRealtimePoll, &CMainFrame::StopRealtimePoll);
}

void CMainFrame::OnProbePulseTest()
{
    m_displayFrameNumber = 0;
    SetDisplayMode(0);
    ResetDecoder();
    ToggleRunMode(runmode::kProbePulseTest, &CMainFrame::StartPulseTest, &CMainFrame::StopPulseTest);
}

void CMainFrame::OnPulseAcquisition()
{
    m_displayFrameNumber = 0;
    SetDisplayMode(0);
    ResetDecoder();
    ToggleRunMode(runmode::kPulseAcquisition, &CMainFrame::StartAcquisition, &CMainFrame::StopAcquisition);
}

void CMainFrame::OnConnectDevices()
{
    if (m_linkFlags == 0) {
        StartConnectSequence();
        return;
    }
    switch (m_runMode) {
    case runmode::kRealtimeTest:
        StopRealtimePoll();
        break;
    case runmode::kProbePulseTest:
        StopPulseTest();
        break;
    case runmode::kPulseAcquisition:
        StopAcquisition();
        break;
    case runmode::kReplay:
        // A replay left running would feed the ring and the decoder beside a later acquisition.
        StopReplayCommand();
        break;
    default:
        break;
    }
    m_runMode = runmode::kIdle;
    m_linkFlags = 0;
}

void CMainFrame::OnForceConnect()
{
    m_linkFlags = m_linkFlags == 0 ? (kProbeLinked | kDisplayLinked) : 0;
}

void CMainFrame::OnDisplaySettings()
{
    if (m_serialPort.GetPortNumber() == 0) {
        platform::MessageBox(kDisplayClockPortClosed, " ");
        return;
    }
    SendDisplayClock();
    platform::MessageBox(kDisplayClockDone, " ");
}

void CMainFrame::OnWaveSettings()
{
    if (!WaveSetDialog()) {
        auto* dialog = new CWaveSetDlg(this, m_waveView, this);
        dialog->setModal(false);
        dialog->move(kWaveSetX, kWaveSetY);
        m_waveSetWindow = dialog;
    }
    WaveSetDialog()->show();
    WaveSetDialog()->raise();
}

void CMainFrame::OnSystemSettings()
{
    m_biasDlg->SetJobRecord(&JobRecord());
    m_biasDlg->DoModal(m_jobPath);
    ApplyJobSettings();
    Post(m_windows.dialView, messages::WM_DATA_UPDATE, 0, 0, {});
}

void CMainFrame::OnCodeSettings()
{
    if (!m_codeSetDlg)
        m_codeSetDlg = std::make_unique<CCodeSetDlg>(*this, this);
    m_codeSetDlg->DoModal();
}

void CMainFrame::OnPressSensor()
{
    CPressSensorDlg dialog(&m_pipeline, this);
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

void CMainFrame::OnRecordWave()
{
    if (!m_pipeline.Recording()) {
        const WaveFileResult started = m_pipeline.StartRecording();
        if (!started)
            platform::MessageBox(started.detail, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return;
    }
    const std::optional<std::string> chosen = platform::FileDialog(WaveFileDialog(true));
    const bool copy = chosen && !chosen->empty();
    const WaveFileResult stopped = m_pipeline.StopRecording(copy ? std::filesystem::path(*chosen) : std::filesystem::path());
    if (copy)
        platform::MessageBox(stopped ? wavefile::kSaveSucceededText : wavefile::kSaveFailedText);
    if (copy && !stopped)
        qDebug().noquote() << "recording not copied:" << Q(stopped.detail);
}

void CMainFrame::OnSaveLast20Minutes()
{
    const std::optional<std::string> chosen = platform::FileDialog(WaveFileDialog(true));
    if (!chosen || chosen->empty())
        return;
    const WaveFileResult saved = SaveLast20Minutes(m_pipeline.LastReplayPath(), *chosen);
    if (!saved) {
        qDebug().noquote() << "last 20 minutes not saved:" << Q(saved.detail);
        platform::MessageBox(wavefile::kSaveFailedText);
    }
}

void CMainFrame::OnWaveReplay()
{
    if (ReplayBar()) {
        StopReplayCommand();
        return;
    }
    if (m_runMode != runmode::kIdle)
        return;
    const std::optional<std::string> chosen = platform::FileDialog(WaveFileDialog(false));
    if (!chosen || chosen->empty())
        return;
    const WaveFileResult started = m_pipeline.StartReplay(*chosen);
    if (!started) {
        qDebug().noquote() << "replay refused:" << Q(started.detail);
        platform::MessageBox(wavefile::kReplayFileNotFoundText);
        return;
    }
    auto* bar = new CWaveReplayDlg(this);
    bar->setObjectName(QStringLiteral("CWaveReplayDlg"));
    bar->SetPosition(0);
    m_replayWindow = bar;
    PlaceReplayBar();
    SetDisplayMode(0);
    m_target.SetTimer(kReplayTimer, kReplayPeriodMs);
    m_runMode = runmode::kReplay;
}

void CMainFrame::StopReplayCommand()
{
    m_target.KillTimer(kReplayTimer);
    m_pipeline.StopReplay();
    if (ReplayBar())
        delete ReplayBar();
    m_runMode = runmode::kIdle;
}

void CMainFrame::OnGammaDataEdit()
{
    std::string error;
    if (!m_link->RaiseOrStart("LWD数据处理", "Tessaly", {"-L-S"}, &error))
        qDebug().noquote() << "Tessaly not started:" << Q(error);
}

void CMainFrame::OnWitsTransfer()
{
    std::string error;
    if (!m_link->RaiseOrStart("Wits", "Wits", {"-L", "-S"}, &error))
        qDebug().noquote() << "Wits not started:" << Q(error);
}
