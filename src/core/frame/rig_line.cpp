/*
 * Builds the commands for the five devices on the shared serial port and sends them. A named
 * request picks a command code and payload, a builder for that device turns them into a frame, and
 * SendBuilt passes the frame to SendRaw, the single exit to the port. The closed-port check and
 * the reply time-out sit there, so they apply to all commands. Transfers in several chunks also
 * leave state for the reply handlers: the chunk mask in m_transfer and the record in
 * m_writingRecord.
 */
#include "core/frame/rig_line.h"

#include "core/frame/main_frame.h"
#include "core/telemetry/pressure_pipeline.h"
#include "platform/prompts.h"
#include "platform/text.h"

#include <QDebug>

#include <utility>

// The connect sequence gets a callable that goes through Now(), so a clock set later with SetClock
// reaches it too. The routes registered here touch m_frame when a reply is dispatched, not during
// construction.
RigLine::RigLine(CMainFrame& frame) : m_frame(frame), m_connect([this] { return Now(); })
{
    RegisterFrameRoutes();
}

// The body runs before the members are destroyed, so the scanner and the router still exist while
// the port shuts down.
RigLine::~RigLine()
{
    m_serialPort.Close();
}

void RigLine::SetClock(Clock clock)
{
    m_clock = std::move(clock);
}

platform::DateTimeFields RigLine::Now() const
{
    // An empty std::function tests false, so SetClock with an empty Clock brings local time back.
    return m_clock ? m_clock() : LocalTimeFields();
}

// Leaves the port, the timers and a transfer in progress alone; a caller that wants the line quiet
// has to stop the timers itself.
void RigLine::ResetRunState()
{
    m_runMode = runmode::kIdle;
    m_displayFrameNumber = 0;
    m_linkFlags = 0;
    m_scanner.Clear();
}

// ---- Send side

void RigLine::SendRaw(const uint8_t* bytes, std::size_t length)
{
    // Tested before the arguments, so even an empty send on a closed port ends the real-time poll.
    // Timer 1 thus stops itself: its next tick calls PollRealtimeData, which lands here.
    if (m_serialPort.GetPortNumber() == 0) {
        m_frame.Target().KillTimer(kRealtimeTimer);
        return;
    }
    if (bytes == nullptr || length == 0)
        return;
    m_serialPort.Write(bytes, static_cast<uint32_t>(length));
    // Each send starts the wait afresh. With the poll sending every 1000 ms and a time-out of 2000
    // ms, timer 10 does not run out while the poll goes on.
    m_frame.Target().SetTimer(kReplyTimeoutTimer, kReplyTimeoutMs);
}

void RigLine::SendHexString(std::u16string_view text)
{
    const CommandFrame frame = HexCommandFrame(text);
    SendRaw(frame.Bytes());
}

int RigLine::SendBuilt(const CommandFrame& built)
{
    // A refused payload gives an empty frame and 0. A non-zero result means the frame was built:
    // on a closed port SendRaw drops it and the length is returned all the same.
    if (built.Empty())
        return 0;
    SendRaw(built.Bytes());
    return static_cast<int>(built.length);
}

int RigLine::SendProbeCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return SendBuilt(BuildProbeCommand(code, payload));
}

int RigLine::SendBoxCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return SendBuilt(BuildBoxCommand(code, payload));
}

int RigLine::SendDisplayCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return SendBuilt(BuildDisplayCommand(code, payload));
}

int RigLine::SendDepthUnitCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return SendBuilt(BuildDepthUnitCommand(code, payload));
}

int RigLine::SendGammaCommand(uint8_t code, std::span<const uint8_t> payload)
{
    return SendBuilt(BuildGammaCommand(code, payload));
}

void RigLine::RequestAzimuthalGamma()
{
    SendBuilt(BuildLwdRequest(kLwdAzimuthalGammaCode));
}

void RigLine::RequestResistivity()
{
    SendBuilt(BuildLwdRequest(kLwdResistivityCode));
}

// ---- Acquisition box

void RigLine::StartPulseTest()
{
    SendBoxCommand(boxcmd::kPulseTest);
}

void RigLine::StopPulseTest()
{
    // Start and stop share one command code: no payload starts the test, a zero byte stops it.
    // StartAcquisition and StopAcquisition work the same way.
    SendBoxCommand(boxcmd::kPulseTest, kZeroBytePayload);
}

void RigLine::StartAcquisition()
{
    SendBoxCommand(boxcmd::kAcquisition);
}

void RigLine::StopAcquisition()
{
    SendBoxCommand(boxcmd::kAcquisition, kZeroBytePayload);
}

// ---- Directional probe

void RigLine::ClearProbeMemory()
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

void RigLine::ReadProbeRecordCount()
{
    SendProbeCommand(probecmd::kReadRecordCount);
}

void RigLine::ReadStorageSettings()
{
    SendProbeCommand(probecmd::kReadStorage);
}

void RigLine::SetProbeClock()
{
    SendProbeCommand(probecmd::kSetClock, ProbeClockPayload(Now()));
}

void RigLine::RequestPulseModeChunk(uint16_t k)
{
    // Only chunk 0 resets the read-back. Doing it for a later chunk would forget the ones already
    // received.
    if (k == 0)
        m_transfer.BeginCodingTableRead();
    SendProbeCommand(probecmd::kRequestChunk, ChunkRequestPayload(k));
}

void RigLine::WritePulseModeChunk(const PulseModeRecord& record, int k)
{
    const auto payload = PulseModeChunkPayload(record, k);
    if (!payload)
        return;
    // The acknowledgement brings a chunk number, not the record, so the handler needs this copy to
    // cut the next chunk. A refused chunk has returned above and leaves the old copy in place.
    m_writingRecord = record;
    SendProbeCommand(probecmd::kWriteChunk, *payload);
}

void RigLine::RequestSteeringFrame()
{
    SendProbeCommand(probecmd::kSteeringTest);
}

void RigLine::PollRealtimeData()
{
    SendProbeCommand(probecmd::kPollRealtime);
}

void RigLine::FlowSwitchTest()
{
    SendProbeCommand(probecmd::kFlowSwitchTest, kZeroBytePayload);
}

void RigLine::ReadProbeClock()
{
    SendProbeCommand(probecmd::kReadClock, kZeroBytePayload);
}

void RigLine::RequestCalibrationBlock()
{
    // Reset before the request goes out, so the first chunk of the answer meets an empty mask.
    m_transfer.BeginCalibrationRead();
    SendProbeCommand(probecmd::kReadCalibration);
}

void RigLine::ReadProbeInfo()
{
    SendProbeCommand(probecmd::kReadInfo);
    // Command 51 follows after a pause that must not hold up the UI thread (timer 11).
    m_frame.Target().SetTimer(kProbeInfoTimer, kProbeInfoPauseMs);
}

// ---- Gamma probe

void RigLine::GammaClearMemory()
{
    SendGammaCommand(gammacmd::kClearMemory, kGammaClearMemoryPayload);
}

void RigLine::GammaReadRecordCount()
{
    SendGammaCommand(gammacmd::kReadRecordCount);
}

void RigLine::GammaWriteStorage(int32_t delay, int32_t interval)
{
    SendGammaCommand(gammacmd::kWriteStorage, GammaStoragePayload(delay, interval));
}

void RigLine::GammaReadStorage()
{
    SendGammaCommand(gammacmd::kReadStorage);
}

void RigLine::GammaSetClock()
{
    SendGammaCommand(gammacmd::kSetClock, GammaClockPayload(Now()));
}

void RigLine::GammaReadClock()
{
    SendGammaCommand(gammacmd::kReadClock, kGammaReadClockPayload);
}

void RigLine::GammaSetInterval(uint8_t interval)
{
    SendGammaCommand(gammacmd::kSetInterval, GammaIntervalPayload(interval));
}

void RigLine::GammaReadInterval()
{
    SendGammaCommand(gammacmd::kReadInterval);
}

// ---- Driller's display

void RigLine::SendDisplayWaveRange(float upperKPa, float lowerKPa)
{
    SendDisplayCommand(displaycmd::kWaveRange, DisplayWaveRangePayload(upperKPa, lowerKPa));
}

bool RigLine::SendDisplayText(std::string_view utf8)
{
    const DisplayTextPayload text = BuildDisplayTextPayload(utf8);
    if (text.Refused()) {
        platform::MessageBox(text.refusal);
        return false;
    }
    SendDisplayCommand(displaycmd::kText, text.payload);
    return true;
}

void RigLine::SendDisplayClock()
{
    SendDisplayCommand(displaycmd::kClock, DisplayClockPayload(Now()));
}

void RigLine::SendDisplayPressures(std::span<const float, 10> samples, int flag)
{
    SendDisplayCommand(displaycmd::kPressures,
                       DisplayPressuresPayload(samples, flag, static_cast<float>(m_frame.Wave().upperKPa)));
}

void RigLine::SendDisplayMode(uint8_t mode)
{
    SendDisplayCommand(displaycmd::kMode, DisplayModePayload(mode));
}

void RigLine::SendDisplayValue(uint8_t id, std::span<const uint8_t, 4> value)
{
    // SendRaw would drop the frame anyway, but the counter below would still move. This check
    // keeps it in step with the frames handed to the port.
    if (m_serialPort.GetPortNumber() == 0)
        return;
    SendDisplayCommand(displaycmd::kValue, DisplayValuePayload(m_displayFrameNumber, id, value));
    ++m_displayFrameNumber;  // uint8: 255 wraps to 0
}

void RigLine::SendDisplayValue(uint8_t id, float value)
{
    if (m_serialPort.GetPortNumber() == 0)
        return;
    SendDisplayCommand(displaycmd::kValue, DisplayValuePayload(m_displayFrameNumber, id, value));
    // Both overloads share the counter: a value sent with number 7 leaves 8 for the next one,
    // whichever overload sends it.
    ++m_displayFrameNumber;
}

void RigLine::SendDisplayPumpState(bool on)
{
    SendDisplayCommand(displaycmd::kPump, DisplayPumpPayload(on));
}

// ---- Depth unit

void RigLine::PollDepthUnit()
{
    SendDepthUnitCommand(depthcmd::kPoll);
}

void RigLine::ReverseDrawworks()
{
    SendDepthUnitCommand(depthcmd::kReverse);
}

void RigLine::ResetDepthUnit()
{
    SendDepthUnitCommand(depthcmd::kReset);
}

