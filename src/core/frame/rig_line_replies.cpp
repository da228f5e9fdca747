// The receive side of the rig line: reading and scanning, the route table and the frame's own
// reply handlers, timers 1, 4 and 10, and the port.
#include "core/frame/rig_line.h"

#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/telemetry/pressure_pipeline.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/message_ids.h"

#include <QDebug>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>

#include <utility>

// Returns at once: the queued call runs when control is back in the frame's event loop, after the
// reply handler has finished. Boxes come up in the order they were queued.
void RigLine::ShowReplyBox(std::string text)
{
    ++m_pendingBoxes;
    // The lambda changes a member of this object, so it first checks that the frame, which owns
    // the object, still exists. QPointer turns null when the frame is destroyed.
    QPointer<CMainFrame> frame(&m_frame);
    QMetaObject::invokeMethod(
        &m_frame,
        [this, frame, text = std::move(text)] {
            if (!frame)
                return;
            // Counted down before the box opens, so a box on the screen is no longer pending: with
            // two queued, the count falls from 2 to 1 just before the first is shown.
            --m_pendingBoxes;
            platform::MessageBox(text);
        },
        Qt::QueuedConnection);
}

RigLine::CodingReadHandler RigLine::SetCodingTableReadHandler(CodingReadHandler handler)
{
    return std::exchange(m_onCodingTableRead, std::move(handler));
}

RigLine::CalibrationReadHandler RigLine::SetCalibrationReadHandler(CalibrationReadHandler handler)
{
    return std::exchange(m_onCalibrationRead, std::move(handler));
}

// ---- Receive side

intptr_t RigLine::OnSerialData(intptr_t lParam)
{
    m_frame.Target().KillTimer(kReplyTimeoutTimer);
    if (lParam == platform::SerialNotifier::kHangUp) {
        OnLineLost();
        return 0;
    }
    // The bytes are read straight into the scanner's buffer. ReadRoom gives the space, Read fills
    // part of it, and Commit must be told the count before Scan looks for frames: if the room is
    // 64 bytes and 20 arrive, Commit gets 20.
    const std::span<uint8_t> room = m_scanner.ReadRoom();
    const uint32_t got = m_serialPort.Read(room.data(), static_cast<uint32_t>(room.size()));
    if (got == 0)
        return 0;
    m_scanner.Commit(got);
    m_scanner.Scan([this](const DeviceFrame& frame) { ProcessDeviceFrame(frame); });
    return 0;
}

void RigLine::OnLineLost()
{
    // The device is gone (an unplugged adapter, a closed pseudo-terminal): nothing is linked any
    // more, the line's commands stop, and the port dialog can open the port again.
    qDebug().noquote() << "serial line lost on port" << m_serialPort.GetPortNumber();
    m_frame.Target().KillTimer(kRealtimeTimer);
    m_frame.Target().KillTimer(kConnectTimer);
    m_frame.Target().KillTimer(kProbeInfoTimer);
    // The log line above has to come first, as the port number reads 0 once the port is closed.
    m_serialPort.Close();
    // StartConnectSequence sets the timer and resets nothing, so without this the next connect
    // would go on from the step where the line broke.
    m_connect.Restart();
    m_linkFlags = 0;
    // The mode that read the line is over, as if stopped: the decoder's figures are no longer
    // live. A replay goes on with its own.
    if (m_runMode != runmode::kReplay) {
        m_runMode = runmode::kIdle;
        m_frame.Pipeline().ResetDecoder();
    }
    // Half a frame from the lost line would otherwise be joined to the first bytes received after
    // the port is opened again.
    m_scanner.Clear();
    m_frame.Shell().UpdateCommandStates();
}

void RigLine::ProcessDeviceFrame(const DeviceFrame& frame)
{
    m_router.Dispatch(frame);
}

ReplyRouter::RouteId RigLine::AddRoute(DeviceKind kind, uint8_t code, ReplyRouter::Handler handler)
{
    return m_router.AddRoute(kind, code, ReplyMinimumPayload(kind, code), std::move(handler));
}

void RigLine::AddFrameRoute(DeviceKind kind, uint8_t code, ReplyRouter::Handler handler)
{
    AddRoute(kind, code, std::move(handler));
}

void RigLine::RegisterFrameRoutes()
{
    // Acquisition box: counters, link bit and the sample ring; what a packet does next belongs
    // to the pipeline.
    for (int code : {boxreply::kPulseTestAck, boxreply::kAcquisitionAck, boxreply::kSamples, boxreply::kConnected}) {
        // Sample packets take their minimum length from BoxSampleBlock, the other three codes from
        // ReplyMinimumPayload. That is why these routes go to the router directly: AddFrameRoute
        // would use ReplyMinimumPayload for all four.
        const std::size_t minimum =
            code == boxreply::kSamples ? BoxSampleBlock::kPayloadSize : ReplyMinimumPayload(DeviceKind::Box, uint8_t(code));
        m_router.AddRoute(DeviceKind::Box, static_cast<uint8_t>(code), minimum, [this](const DeviceFrame& frame) {
            m_frame.Pipeline().OnBoxReply(frame.code, frame.Payload(), m_runMode);
            return true;
        });
    }

    // Directional probe.
    AddFrameRoute(DeviceKind::Probe, probereply::kConnect, [this](const DeviceFrame& f) { return OnProbeConnect(f); });
    // Makes a handler that shows one fixed text. It keeps the pointer, not the characters, so the
    // text must outlive the route; the string literals below do.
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
        // Sets its own bit and keeps the others: with the probe already linked, 0x01 | 0x02 gives
        // 0x03.
        m_linkFlags |= kDisplayLinked;
        return true;
    });
}

bool RigLine::OnProbeConnect(const DeviceFrame& frame)
{
    m_linkFlags |= kProbeLinked;
    m_frame.Job().SetDataFormat(DataFormatAfterConnect(frame.Payload(), m_frame.Job().DataFormat()));
    return true;
}

bool RigLine::OnCodingTableChunk(const DeviceFrame& frame)
{
    return OnTransferChunk(
        frame, [this](const TransferChunk& chunk) { return m_transfer.OnCodingTableChunk(chunk, m_frame.Job().JobPath()); },
        [this](const CodingReadOutcome& outcome) {
            // The record in memory is replaced even when the job file could not be written;
            // during a replay the decoder keeps the replayed table's W.
            m_frame.Job().SetJobRecord(outcome.record);
        },
        m_onCodingTableRead);
}

bool RigLine::OnCodingTableAck(const DeviceFrame& frame)
{
    const std::optional<uint16_t> k = ParseChunkAck(frame.Payload());
    if (!k)
        return false;
    // The leading :: picks the free function that decides the next action; without it the name
    // would mean this member.
    const WriteAckAction action = ::OnCodingTableAck(*k);
    switch (action.kind) {
    case WriteAckAction::Kind::SendNext:
        // Chunks go out one at a time, and the acknowledgement of one triggers the next. With
        // action.next equal to 3, chunk 3 of the saved record is sent.
        WritePulseModeChunk(m_writingRecord, action.next);
        return true;
    case WriteAckAction::Kind::Complete:
        // During a replay the decoder works on the replayed data, so the record is not applied
        // again and the decoder is not reset. The box appears in both cases.
        if (!m_frame.Pipeline().ReplayActive()) {
            m_frame.Job().SetJobRecord(m_frame.Job().JobRecord());  // W = byte 200
            m_frame.Pipeline().ResetDecoder();
        }
        ShowReplyBox(kCodingTableWritten);
        return true;
    case WriteAckAction::Kind::Ignored:
        return false;
    }
    return false;
}

bool RigLine::OnRealtimeRecord(const DeviceFrame& frame)
{
    const std::optional<ProbeRealtimeRecord> record = ParseProbeRealtimeRecord(frame.Payload(), m_frame.Job().DataFormat());
    if (!record)
        return false;
    m_realtimeRecord = *record;
    // The list gets its own copy: a newer reply cannot change what it is about to read.
    CMainFrame::Post(m_frame.Windows().dataListView, messages::WM_REALTIME_DATA_UPDATE, 0, 0, m_realtimeRecord);
    return true;
}

bool RigLine::OnCalibrationChunk(const DeviceFrame& frame)
{
    return OnTransferChunk(
        frame, [this](const TransferChunk& chunk) { return m_transfer.OnCalibrationChunk(chunk); },
        [this](const CalibrationReadOutcome& outcome) {
            // Runs for a completed read-out alone, so the job keeps its old calibration while
            // chunks are still coming in and when the read-out fails.
            m_frame.Job().SetCalibration(outcome.calibration, outcome.coefficients);
        },
        m_onCalibrationRead);
}

// Shared by both read-outs: store files the chunk and reports how the transfer stands, and
// complete runs just for Completed. Stored and OutOfRange return early, so the box and the told
// handler belong to a read-out that has ended, whether it completed or failed.
template <class Outcome, class Store, class Complete>
bool RigLine::OnTransferChunk(const DeviceFrame& frame, Store store, Complete complete,
                              const std::function<void(const Outcome&)>& told)
{
    const std::optional<TransferChunk> chunk = ParseTransferChunk(frame.Payload());
    if (!chunk)
        return false;
    const Outcome outcome = store(*chunk);
    switch (outcome.outcome) {
    case ChunkOutcome::Stored:
        return true;
    case ChunkOutcome::OutOfRange:
        return false;
    case ChunkOutcome::Completed:
        complete(outcome);
        break;
    case ChunkOutcome::Failed:
        break;
    }
    // The box is merely queued here, so told runs before the user sees it. An outcome without a
    // message gives no box.
    if (!outcome.message.empty())
        ShowReplyBox(outcome.message);
    if (told)
        told(outcome);
    return true;
}

// ---- Timers

void RigLine::OnTimer(int timerId)
{
    switch (timerId) {
    case kRealtimeTimer:
        PollRealtimeData();
        break;
    case kConnectTimer: {
        const ConnectStep step =
            m_connect.Advance(static_cast<float>(m_frame.Wave().upperKPa), static_cast<float>(m_frame.Wave().lowerKPa));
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
            m_frame.Target().KillTimer(kConnectTimer);
        break;
    }
    case kReplyTimeoutTimer:
        // An unanswered command is neither repeated nor reported.
        m_frame.Target().KillTimer(kReplyTimeoutTimer);
        break;
    case kProbeInfoTimer:
        // Timers on the target repeat until they are killed. This kill makes the pause a single
        // one; without it command 51 would go out every 500 ms.
        m_frame.Target().KillTimer(kProbeInfoTimer);
        SendProbeCommand(probecmd::kReadWorkingTime);
        break;
    default:
        break;
    }
}

void RigLine::StartConnectSequence()
{
    m_frame.Target().SetTimer(kConnectTimer, ConnectSequence::kPeriodMs);
}

void RigLine::StartRealtimePoll()
{
    m_frame.Target().SetTimer(kRealtimeTimer, kRealtimePeriodMs);
}

void RigLine::StopRealtimePoll()
{
    m_frame.Target().KillTimer(kRealtimeTimer);
}

// ---- Port

bool RigLine::OpenPort(int32_t portNumber)
{
    return m_serialPort.Open(&m_frame.Target(), portNumber, kBaudRate, kParity, kDataBits, kStopBits);
}

bool RigLine::OpenPortForConnect()
{
    if (m_serialPort.GetPortNumber() != 0)
        return true;
    const int32_t number = m_portDlg.PortNumber();
    if (OpenPort(number))
        return true;
    platform::MessageBox(CSerialPort::OpenFailureText(number, m_serialPort.LastOpenError()));
    return false;
}

void RigLine::OnCommPort()
{
    if (m_portDlg.DoModal() != QDialog::Accepted)
        return;
    const int32_t chosen = m_portDlg.PortNumber();
    // A closed port reports 0, so after a lost line the same number can be chosen again and is
    // opened. With port 3 open, choosing 3 ends here, while choosing 5 closes 3 and opens 5.
    if (chosen == m_serialPort.GetPortNumber())
        return;
    // The old port is given up before the new one is tried, so after a failed open the line stays
    // closed.
    m_serialPort.Close();
    if (OpenPort(chosen))
        platform::MessageBox(platform::FormatC("串口已切换为%d", chosen));
    else
        platform::MessageBox("串口打开失败");
}

