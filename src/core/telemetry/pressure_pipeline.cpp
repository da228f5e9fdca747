/*
 * Turns sample blocks, live from the box or read back from a waveform file, into decoded records,
 * pressures and status texts for the sink. Both sources write their packet into the ring slot
 * picked by m_blockCounter and then run StepDecoder, the block maximum and the display calls on
 * that slot, so the counter may advance only after the last of them. Live acquisition also records
 * the packet and updates the pump state, which a replay leaves alone. While m_replayActive is set,
 * the file's coding table and pulse width replace the job's, and EndReplay undoes that.
 */
#include "core/telemetry/pressure_pipeline.h"

#include "platform/byte_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace fs = std::filesystem;

std::optional<BoxSampleBlock> ParseBoxSampleBlock(std::span<const uint8_t> payload)
{
    if (payload.size() < BoxSampleBlock::kPayloadSize)
        return std::nullopt;
    BoxSampleBlock block;
    std::copy_n(payload.begin(), block.head.size(), block.head.begin());
    // The pairs are packed 6 bytes apart: the last one (i = 9) has its count at byte 58 and its
    // tick at bytes 62-63, the end of the 64 checked above.
    for (std::size_t i = 0; i < SamplePacket::kSamples; ++i) {
        block.counts[i] = platform::LoadI32(payload.data() + 4 + 6 * i);
        block.ticks[i] = platform::LoadU16(payload.data() + 8 + 6 * i);
    }
    return block;
}

PaneText::PaneText(std::string_view text)
{
    // text[n] is the first byte left out; while it is a continuation byte the cut would split a
    // character. For fourteen 3-byte characters (42 bytes) n starts at 40, byte 40 is a
    // continuation, byte 39 a lead byte, so 13 whole characters stay.
    std::size_t n = std::min(text.size(), kCapacity);
    // Never end inside a UTF-8 sequence.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    std::copy_n(text.begin(), n, m_text.begin());
    m_size = n;
}

namespace {

// A negative value means there is nothing to show and gives the "none" text; zero is a real value.
// Single digits are padded to two places, so 7 appears as " 7".
PaneText StatusPaneText(const char* label, int32_t value)
{
    char text[PaneText::kCapacity + 1];
    if (value < 0)
        std::snprintf(text, sizeof text, "%s无", label);
    else
        std::snprintf(text, sizeof text, "%s%2d", label, static_cast<int>(value));
    return PaneText(text);
}

// Stops at the type's maximum. A wrapped m_equalCount would fall below the settle count, and
// overflowing a signed counter is undefined.
template <typename T>
void SaturatingIncrement(T& value)
{
    if (value < std::numeric_limits<T>::max())
        ++value;
}

}  // namespace

DecoderStatusTexts DecoderStatusPaneTexts(const DecoderStatus& status)
{
    DecoderStatusTexts texts;
    texts.sync = status.sync != 0 ? "数据同步:是" : "数据同步:否";
    texts.count = StatusPaneText("脉冲计数:", status.count);
    texts.sequence = StatusPaneText("脉冲序列:", status.sequence);
    texts.lastSymbol = StatusPaneText("脉冲解码:", status.lastSymbol);
    return texts;
}

std::string PumpPaneText(bool pumpOn, int32_t seconds)
{
    // Negative times show as zero. 3725 s gives 3725 / 3600 = 1, 125 / 60 = 2 and 5, shown as
    // 01:02:05.
    const int32_t s = std::max<int32_t>(0, seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%s:%02d:%02d:%02d", pumpOn ? "开泵" : "关泵", static_cast<int>(s / 3600),
                  static_cast<int>((s % 3600) / 60), static_cast<int>(s % 60));
    return text;
}

PressurePipeline::PressurePipeline(PressureSink& sink, fs::path saveFolder)
    : m_sink(sink),
      m_jobTable(DefaultPulseModeRecord()),
      m_lastReplayPath(saveFolder / "LastReplay.wfm"),
      m_recorder(saveFolder / "autoRecord.wfm"),
      m_clock(platform::CurrentDateTime)
{
    // Gives the decoder the default table's W, so the two agree before the first SetJobTable.
    m_decoder.SetPulseWidth(m_jobTable.pulseWidth);
}

// ---- Coding tables

void PressurePipeline::SetJobTable(const PulseModeRecord& job)
{
    // Stored even during a replay, since EndReplay takes W from here; ActiveTable keeps returning
    // the file's header until then.
    m_jobTable = job;
    // During a replay the file's W stays in force; the job's comes back when the replay ends.
    if (!m_replayActive)
        m_decoder.SetPulseWidth(job.pulseWidth);
}

// ---- Decoding step

int PressurePipeline::StepDecoder(DecodeFilter filter)
{
    // Reads the slot m_blockCounter points at, so the packet must already be there and the counter
    // not yet advanced. The value step runs whatever Decode returned, with the table and W now in
    // force.
    const int32_t r = m_decoder.Decode(m_symbols, CurrentPacket(), filter);
    SendRecords(m_values.Step(r, m_symbols, ActiveTable(), m_decoder.PulseWidth()));
    ShowDecoderStatus();
    return r >= 1 ? 1 : 0;
}

void PressurePipeline::ResetDecoder()
{
    // The next packet goes to slot 0 again; the ring's old contents are not erased.
    m_blockCounter = 0;
    SendRecords(m_values.Reset());
    m_decoder.Reset();
    ShowDecoderStatus();
    m_sink.DecoderReset();
}

void PressurePipeline::ShowDecoderStatus()
{
    // m_shownTexts is empty until the first call, so that call formats the texts even when the
    // status equals the default one. The sink is called each time, changed or not.
    const DecoderStatus status = m_values.Status();
    // Most packets hold no pulse: the texts are formatted again only when a value changed.
    if (!m_shownTexts || !(status == m_shownStatus)) {
        m_shownStatus = status;
        m_shownTexts = DecoderStatusPaneTexts(status);
    }
    m_sink.DecoderStatusChanged(status, *m_shownTexts);
}

void PressurePipeline::SendRecords(const DecodedRecords& records)
{
    for (const _uPulseCode& record : records)
        m_sink.DecodedRecord(record);
}

// ---- Pressure sensor

bool PressurePipeline::SetSensorSettings(const PressureSensorSettings& s, std::string* why)
{
    auto refuse = [why](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    for (float v : {s.correction, s.rangeLow, s.rangeHigh, s.voltageLow, s.voltageHigh})
        if (!std::isfinite(v))
            return refuse("pressure sensor settings must be finite numbers");
    const float span = s.voltageHigh - s.voltageLow;
    if (span == 0.f)
        return refuse("the two output voltages must differ");
    // The line through (voltageLow, rangeLow) and (voltageHigh, rangeHigh). The defaults give k =
    // (40 - 0) / 4 = 10 MPa/V and b = (0 * 5 - 40 * 1) / 4 = -10 MPa.
    const float k = (s.rangeHigh - s.rangeLow) / span;
    const float b = (s.rangeLow * s.voltageHigh - s.rangeHigh * s.voltageLow) / span;
    // The conversion is linear in the count, so checking both ends of the int32 range covers
    // every count a box can send.
    const double maxVolts = 2147483648.0 / kFullScaleCounts * kFullScaleVolts;
    const float atZero = static_cast<float>(double{b} - double{s.correction});
    // maxVolts is 2^31 / 2^23 * 5 = 1280 V, so the default settings give 1280 * 10 - 10 = 12790
    // MPa here.
    const float atMax = static_cast<float>(maxVolts * k + b - s.correction);
    if (!std::isfinite(k) || !std::isfinite(b) || !std::isfinite(atZero) || !std::isfinite(atMax))
        return refuse("these pressure sensor settings overflow the conversion");
    m_sensor = s;
    return true;
}

// Assumes settings that passed SetSensorSettings, which keeps span from being zero. Counts up to 1
// skip the line and the correction; with the default settings they would otherwise come out near
// -10 MPa.
float PressurePipeline::CountsToMPa(float count) const
{
    if (count <= 1.f)
        return count;
    const PressureSensorSettings& s = m_sensor;
    // Slope and offset in single precision, the rest in double, as the box's calibration does.
    const float span = s.voltageHigh - s.voltageLow;
    const float k = (s.rangeHigh - s.rangeLow) / span;
    const float b = (s.rangeLow * s.voltageHigh - s.rangeHigh * s.voltageLow) / span;
    // Half scale, 4194304 counts, is 2.5 V; with the default settings that is 2.5 * 10 - 10 = 15
    // MPa.
    const double volts = count / kFullScaleCounts * kFullScaleVolts;
    return static_cast<float>(volts * k + b - s.correction);
}

// ---- Pump state

void PressurePipeline::SetPumpSettings(int32_t thresholdKPa, int32_t settleCount)
{
    m_pumpThresholdKPa = thresholdKPa;
    m_settleCount = settleCount;
}

// Debounces the block maximum: the state follows only after m_settleCount repeats of the same
// class. With 5, the first block above the threshold sets m_equalCount to 0 and the sixth in a row
// switches the pump on. Call it once per block, after m_blockMax is set.
void PressurePipeline::UpdatePumpState()
{
    // kPa to MPa as a real division, compared in single precision: a block exactly at the
    // threshold counts as on whatever the threshold.
    const int32_t on = m_blockMax >= static_cast<float>(m_pumpThresholdKPa / 1000.0) ? 1 : 0;
    if (on != m_previousClass)
        m_equalCount = 0;
    else
        SaturatingIncrement(m_equalCount);
    if (m_equalCount >= m_settleCount) {
        if (on != m_pumpOn) {
            // The increment below still runs in this call, so the block that switches the state
            // already counts as second 1. The seconds are really blocks counted.
            m_pumpSeconds = 0;
            m_sink.DisplayPumpState(on != 0);
        }
        m_pumpOn = on;
    }
    m_previousClass = on;
    SaturatingIncrement(m_pumpSeconds);
    m_sink.PumpStatus(m_pumpOn != 0, PumpPaneText(m_pumpOn != 0, m_pumpSeconds));
}

// ---- Box replies

void PressurePipeline::OnBoxReply(int code, std::span<const uint8_t> payload, int runMode)
{
    switch (code) {
    case boxreply::kPulseTestAck:
        m_blockCounter = 0;
        break;
    // Clears the shown state and its time but keeps m_previousClass and m_equalCount, so a class
    // that had already settled takes effect again at the next block.
    case boxreply::kAcquisitionAck:
        m_blockCounter = 0;
        m_pumpSeconds = 0;
        m_pumpOn = 0;
        break;
    case boxreply::kSamples:
        OnSampleBlock(payload, runMode);
        break;
    case boxreply::kConnected:
        m_sink.BoxLinked();
        break;
    default:
        break;
    }
}

void PressurePipeline::OnSampleBlock(std::span<const uint8_t> payload, int runMode)
{
    const std::optional<BoxSampleBlock> block = ParseBoxSampleBlock(payload);
    if (!block) {
        // A short block leaves the ring, the counter and the pump state as they were.
        SaturatingIncrement(m_shortBlocks);
        m_sink.Notice(PipelineNotice::ShortSampleBlock,
                      "sample block of " + std::to_string(payload.size()) + " bytes dropped (64 needed)");
        return;
    }

    SamplePacket& packet = m_ring[CurrentSlot()];
    packet.head = block->head;
    for (std::size_t i = 0; i < SamplePacket::kSamples; ++i) {
        packet.pressure[i] = CountsToMPa(static_cast<float>(block->counts[i]));
        packet.ticks[i] = block->ticks[i];
    }

    if (runMode == runmode::kPulseAcquisition) {
        // Recorded after conversion, so a replay gets MPa and does not depend on the sensor
        // settings in force at that time.
        AppendRecorded(WaveBlock{packet, m_clock()});
        StepDecoder(DecodeFilter::LowPass);
        // Must come before UpdatePumpState, which compares m_blockMax with the threshold.
        SetBlockMaximumFromCurrent();
        UpdatePumpState();
        m_sink.BlockMaximum(m_blockMax, true);
        // Taken after StepDecoder, because the entries are copied from the decoder's display
        // buffer and not from the packet.
        const auto entries = DisplayEntries();
        m_sink.WaveSamples(entries, 1);
        if (m_sink.DisplayLinked()) {
            m_sink.DisplayValue(2, m_blockMax);
            m_sink.DisplayPressures(entries, 1);
        }
        // Last, because the decoder step and the maximum above find the packet through this
        // counter.
        ++m_blockCounter;
    } else if (runMode == runmode::kProbePulseTest) {
        StepDecoder(DecodeFilter::Raw);
        const auto entries = DisplayEntries();
        m_sink.WaveSamples(entries, 0);
        if (m_sink.DisplayLinked())
            m_sink.DisplayPressures(entries, 0);
        ++m_blockCounter;
    }
    // Any other mode: the slot is refreshed and the counter stays, so the next packet overwrites it.
}

void PressurePipeline::SetBlockMaximumFromCurrent()
{
    // Starting at 0 drops negative pressures, and a NaN is passed over because std::max keeps its
    // first argument when the comparison is false.
    float highest = 0.f;
    for (float p : CurrentPacket().pressure)
        highest = std::max(highest, p);
    m_blockMax = highest;
}

std::array<float, SamplePacket::kSamples> PressurePipeline::DisplayEntries() const
{
    std::array<float, SamplePacket::kSamples> entries{};
    std::copy_n(m_decoder.GetDisplayBuffer(), entries.size(), entries.begin());
    return entries;
}

void PressurePipeline::AppendRecorded(const WaveBlock& block)
{
    // Each file is tried on its own with its own skip count, so a failure on LastReplay.wfm does
    // not keep the block out of the recording.
    auto append = [&](const fs::path& path, uint64_t& skipped) {
        const WaveFileResult r = AppendWaveBlock(path, block);
        if (r)
            return;
        // Never written anywhere else and never recreated (the folder and files are the
        // working folder's); the block is counted as lost.
        SaturatingIncrement(skipped);
        m_sink.Notice(r.error == WaveFileError::Missing ? PipelineNotice::WaveFileMissing
                                                        : PipelineNotice::WaveAppendFailed,
                      r.detail);
    };
    append(m_lastReplayPath, m_skippedLastReplay);
    if (m_recorder.recording())
        append(m_recorder.path(), m_skippedAutoRecord);
}

// ---- Waveform files

WaveFileResult PressurePipeline::StartLastReplayFile()
{
    return CreateWaveFile(m_lastReplayPath, m_jobTable);
}

WaveFileResult PressurePipeline::StartRecording()
{
    return m_recorder.Start(m_jobTable);
}

WaveFileResult PressurePipeline::StopRecording(const fs::path& destination)
{
    return m_recorder.Stop(destination);
}

WaveFileResult PressurePipeline::StartReplay(const fs::path& path)
{
    // Checked before Open, since m_replayFile holds the header that ActiveTable returns during a
    // replay.
    if (m_replayActive)
        return WaveFileResult::Failure(WaveFileError::CannotOpen, "a replay is already running");
    if (WaveFileResult r = m_replayFile.Open(path); !r)
        return r;
    // Saved before the file's W replaces it; EndReplay may need it. Nothing has been changed up to
    // here, so a failed Open leaves the job's decoding as it was.
    m_pulseWidthBeforeReplay = m_decoder.PulseWidth();
    m_replayActive = true;
    m_decoder.SetPulseWidth(m_replayFile.header().pulseWidth);
    m_blockCounter = 0;
    ResetDecoder();
    return WaveFileResult::Success();
}

ReplayStepResult PressurePipeline::ReplayStep()
{
    ReplayStepResult result;
    if (!m_replayActive)
        return result;

    // Here the counter is also the block's index in the file, which is why a replay starts from 0.
    // Only the ring slot wraps: block 300 goes to slot 300 - 256 = 44.
    WaveReplayFile::Step step = m_replayFile.ReadBlock(m_blockCounter);
    if (step.status == WaveReplayFile::StepStatus::Gone) {
        // Ended before the notice goes out, so a sink that asks for the active table already gets
        // the job's.
        EndReplay();
        result.status = ReplayStepResult::Status::Halted;
        result.detail = step.detail;
        m_sink.Notice(PipelineNotice::ReplayFileGone, step.detail);
        return result;
    }
    if (step.status == WaveReplayFile::StepStatus::End) {
        EndReplay();
        result.status = ReplayStepResult::Status::Ended;
        result.barPosition = 100;
        m_sink.Notice(PipelineNotice::ReplayEnded, {});
        return result;
    }

    m_ring[CurrentSlot()] = step.block.packet;
    result.status = ReplayStepResult::Status::Stepped;
    result.barPosition = step.barPosition;
    result.decoded = StepDecoder(DecodeFilter::LowPass) == 1;
    // Sent after StepDecoder has passed on its records, and only for blocks that gave symbols.
    if (result.decoded)
        m_sink.ReplayTime(step.block.time);
    SetBlockMaximumFromCurrent();
    m_sink.BlockMaximum(m_blockMax, false);
    const auto entries = DisplayEntries();
    m_sink.WaveSamples(entries, 1);
    if (m_sink.DisplayLinked()) {
        m_sink.DisplayValue(2, m_blockMax);
        m_sink.DisplayPressures(entries, 1);
    }
    ++m_blockCounter;
    return result;
}

void PressurePipeline::StopReplay()
{
    // Runs while the file's table is still in force. After a halt or a normal end m_replayActive
    // is already false, and only this reset and the Close below remain to be done.
    ResetDecoder();
    if (m_replayActive)
        EndReplay();
    m_replayFile.Close();
}

void PressurePipeline::EndReplay()
{
    // A field still waiting for its delay belongs to this replay: send it now rather than at the
    // start of whatever runs next.
    if (m_values.Pending()) {
        SendRecords(m_values.Reset());
        ShowDecoderStatus();
    }
    m_replayFile.Close();
    m_replayActive = false;
    // If the decoder refuses the job's W, it returns to the W it had before the replay, so the
    // file's W does not stay in force.
    if (!m_decoder.SetPulseWidth(m_jobTable.pulseWidth))
        m_decoder.SetPulseWidth(m_pulseWidthBeforeReplay);
}
