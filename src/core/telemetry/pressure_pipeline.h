#pragma once
// The pump-pressure pipeline of the main frame: box replies in, the ring of sample packets, the
// conversion of converter counts to MPa, the pump on/off state, the decoding step with its status
// panes, recording and replay of waveform files, and the coding table in force.
//
// The frame owns one PressurePipeline, forwards the routed box replies, its commands and the
// replay timer to it, and implements PressureSink to turn what comes out into window messages,
// display commands and status texts. Every sink call carries a copy of what it is about, so the
// receiver never reads a value the pipeline has changed since.
//
// Coding tables: the job's table is the frame's; while a replay runs the replayed file's header
// is in force instead (the decoder's W follows it), and every ending of the replay puts the job's
// table and W back. A replay never writes into the job's table.

#include "core/telemetry/pulse_code.h"
#include "core/telemetry/pulse_decoder.h"
#include "core/survey/pulse_mode_record.h"
#include "core/telemetry/sample_packet.h"
#include "core/telemetry/wave_file.h"
#include "platform/ole_datetime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The frame's run modes (m_runMode) as far as the pipeline cares.
namespace runmode {
constexpr int kIdle = 0;
constexpr int kRealtimeTest = 1;
constexpr int kProbePulseTest = 2;
constexpr int kPulseAcquisition = 3;
constexpr int kReplay = 4;
}  // namespace runmode

// Acquisition box reply codes.
namespace boxreply {
constexpr int kPulseTestAck = 1;    // block counter 0
constexpr int kAcquisitionAck = 2;  // block counter 0 and pump state cleared
constexpr int kSamples = 3;         // a block of ten samples
constexpr int kConnected = 4;       // link flags bit 2
}  // namespace boxreply

// The calibration of the pump-pressure transducer, as dialog 339 holds it for the whole run of
// the program (no file keeps it).
struct PressureSensorSettings {
    float correction = 0.f;   // "泵压校正值", MPa, taken off every pressure
    float rangeLow = 0.f;     // "传感器量程", MPa
    float rangeHigh = 40.f;
    float voltageLow = 1.f;   // "输出电压", V
    float voltageHigh = 5.f;

    bool operator==(const PressureSensorSettings&) const = default;
};

// Payload of box reply 3: head, then ten (int32 count, uint16 tick) pairs at 4 + 6i.
struct BoxSampleBlock {
    static constexpr std::size_t kPayloadSize = 64;

    std::array<uint8_t, 4> head{};
    std::array<int32_t, SamplePacket::kSamples> counts{};
    std::array<uint16_t, SamplePacket::kSamples> ticks{};
};
static_assert(BoxSampleBlock::kPayloadSize == 4 + 6 * SamplePacket::kSamples);

// Empty when the payload is shorter than 64 bytes; nothing beyond byte 63 is read.
std::optional<BoxSampleBlock> ParseBoxSampleBlock(std::span<const uint8_t> payload);

// A status-pane text held in place: the panes are written for every packet, and that must not
// allocate. Longer texts are cut at a character boundary.
class PaneText {
public:
    static constexpr std::size_t kCapacity = 40;

    PaneText() = default;
    PaneText(std::string_view text);
    PaneText(const char* text) : PaneText(std::string_view(text)) {}

    std::string_view view() const { return {m_text.data(), m_size}; }
    std::string str() const { return std::string(view()); }
    bool operator==(const PaneText& other) const { return view() == other.view(); }

private:
    std::array<char, kCapacity> m_text{};
    std::size_t m_size = 0;
};

// Texts of the status panes 59142 (sync), 59143 (count), 59144 (sequence), 59145 (last symbol).
struct DecoderStatusTexts {
    PaneText sync;
    PaneText count;
    PaneText sequence;
    PaneText lastSymbol;

    bool operator==(const DecoderStatusTexts&) const = default;
};
DecoderStatusTexts DecoderStatusPaneTexts(const DecoderStatus& status);

// Text of pane 59147: "开泵:hh:mm:ss" or "关泵:hh:mm:ss" of the seconds since the last change.
// 15 bytes up to 99 hours, so it fits a string's own storage and showing it allocates nothing.
std::string PumpPaneText(bool pumpOn, int32_t seconds);

// Things the frame may want to know about; none of them is shown to the user by the pipeline.
enum class PipelineNotice {
    ShortSampleBlock,     // reply 3 with less than 64 bytes of payload, dropped
    WaveFileMissing,      // Save/LastReplay.wfm or Save/autoRecord.wfm missing: block skipped
    WaveAppendFailed,     // the file is there but the block could not be written
    ReplayFileGone,       // the replay halted: "未找到波形记录文件"
    ReplayEnded,          // the last block has been replayed
};

// Everything that leaves the pipeline.
class PressureSink {
public:
    virtual ~PressureSink() = default;

    // WM_DECODED_RECORD to the decoded-value list.
    virtual void DecodedRecord(_uPulseCode record) = 0;
    // WM_REPLAY_TIME to the decoded-value list: the time of the replayed block that just gave
    // symbols.
    virtual void ReplayTime(platform::OleDateTime time) = 0;
    // WM_DATA_UPDATE, item 2: the block maximum (MPa) to the dashboard, and to the depth dialog
    // as well when toDepthDialog (pulse acquisition; a replay feeds the dashboard only).
    virtual void BlockMaximum(float mpa, bool toDepthDialog) = 0;
    // WM_WAVE_SAMPLES to the waveform view: the decoder's display entries 0..9; lparam 1 in
    // pulse acquisition and replay, 0 in the probe pulse test.
    virtual void WaveSamples(std::array<float, SamplePacket::kSamples> entries, int lparam) = 0;

    // Link flags bit 1: the driller's display is linked. The pressure commands below are only
    // given while it is.
    virtual bool DisplayLinked() const = 0;
    // The driller's display value command (id 2: the block maximum, MPa).
    virtual void DisplayValue(uint8_t id, float value) = 0;
    // The driller's display pressure command with the display entries and flag 1 or 0.
    virtual void DisplayPressures(std::array<float, SamplePacket::kSamples> entries, int flag) = 0;
    // The driller's display pump command, on a change of the pump state.
    virtual void DisplayPumpState(bool on) = 0;

    // The four decoder status values and the texts of panes 59142-59145.
    virtual void DecoderStatusChanged(DecoderStatus status, DecoderStatusTexts texts) = 0;
    // Pane 59147 (shown while the pump is on).
    virtual void PumpStatus(bool pumpOn, std::string text) = 0;
    // The decoder was reset: the dashboard resets and the waveform view clears its trace.
    virtual void DecoderReset() = 0;
    // Box reply 4: set link flags bit 2.
    virtual void BoxLinked() = 0;

    virtual void Notice(PipelineNotice notice, std::string detail) = 0;
};

// Result of one replay step (timer 2).
struct ReplayStepResult {
    enum class Status {
        Stepped,     // one block replayed; the bar shows barPosition
        Ended,       // no block left: the job's table is back; the frame removes the bar and
                     // sets run mode 0
        Halted,      // the file is gone: the job's table is back; run mode 4 and the bar stay
                     // until the replay command is given again; show "未找到波形记录文件"
        NotRunning,  // no replay in progress
    };
    Status status = Status::NotRunning;
    int barPosition = 0;     // 0..100
    bool decoded = false;    // StepDecoder returned 1 (the replay time was sent)
    std::string detail;      // why a replay halted
};

class PressurePipeline {
public:
    static constexpr std::size_t kRingSize = 256;
    // 2^23 counts are 5 V at the box's 24-bit converter.
    static constexpr double kFullScaleCounts = 8388608.0;
    static constexpr double kFullScaleVolts = 5.0;

    // saveFolder holds LastReplay.wfm and autoRecord.wfm ("Save" relative to the current
    // directory in the program; never created here).
    explicit PressurePipeline(PressureSink& sink, std::filesystem::path saveFolder = "Save");

    // ---- Coding tables (the job's own, and the one a replay decodes with)

    // The job's table; W follows it unless a replay is in force.
    void SetJobTable(const PulseModeRecord& job);
    const PulseModeRecord& JobTable() const { return m_jobTable; }
    // The table the decoding step and its readers use: the replayed header while a replay is in
    // force, the job's otherwise.
    const PulseModeRecord& ActiveTable() const { return m_replayActive ? m_replayFile.header() : m_jobTable; }

    CPulseDecoder& Decoder() { return m_decoder; }
    const CPulseDecoder& Decoder() const { return m_decoder; }

    // ---- Decoding step

    // One step on the current ring slot: decode, status, decoded values (sent to the sink),
    // status panes. Returns 1 when the decoder returned 1 or more, else 0.
    int StepDecoder(DecodeFilter filter);
    // Block counter 0, status cleared, decoder reset, panes shown, views reset. A field waiting
    // for its send delay is sent now.
    void ResetDecoder();
    const DecoderStatus& Status() const { return m_values.Status(); }
    const SymbolBuffer& Symbols() const { return m_symbols; }

    // ---- Pressure sensor

    // Taken only when the voltages differ and every value (and the slope and offset they give)
    // is finite, so no count ever converts to inf or NaN; otherwise the previous settings stay.
    bool SetSensorSettings(const PressureSensorSettings& settings, std::string* why = nullptr);
    const PressureSensorSettings& SensorSettings() const { return m_sensor; }
    // Raw converter count to MPa; counts of 1 or less pass unchanged.
    float CountsToMPa(float count) const;

    // ---- Pump state

    // From the job's correction settings: threshold in kPa, settle count in blocks.
    void SetPumpSettings(int32_t thresholdKPa, int32_t settleCount);
    void UpdatePumpState();
    bool PumpOn() const { return m_pumpOn != 0; }
    int32_t PumpSeconds() const { return m_pumpSeconds; }

    // ---- Box replies, already routed by code

    // Replies 1 to 4; any other code does nothing. runMode is the frame's m_runMode.
    void OnBoxReply(int code, std::span<const uint8_t> payload, int runMode);
    // Reply 3.
    void OnSampleBlock(std::span<const uint8_t> payload, int runMode);

    // ---- Ring

    uint32_t BlockCounter() const { return m_blockCounter; }
    std::size_t CurrentSlot() const { return m_blockCounter % kRingSize; }
    const SamplePacket& RingSlot(std::size_t slot) const { return m_ring[slot % kRingSize]; }
    const SamplePacket& CurrentPacket() const { return m_ring[CurrentSlot()]; }
    // The highest pressure of the last packet, not below 0.
    float BlockMaximum() const { return m_blockMax; }

    // ---- Waveform files

    // Program start: empties Save/LastReplay.wfm and gives it the job's header.
    WaveFileResult StartLastReplayFile();
    const std::filesystem::path& LastReplayPath() const { return m_lastReplayPath; }
    const std::filesystem::path& AutoRecordPath() const { return m_recorder.path(); }

    // Command 32841: Start empties Save/autoRecord.wfm with the job's header; Stop copies it to
    // destination (empty: cancelled) and ends recording whatever the copy did.
    WaveFileResult StartRecording();
    WaveFileResult StopRecording(const std::filesystem::path& destination);
    bool Recording() const { return m_recorder.recording(); }

    // Command 32830 in run mode 0: refused (nothing changes) when the file cannot be opened, its
    // header is short or its W is outside 1..20. On success the file's header is in force, W
    // follows it, the decoder is reset; the frame shows the bar, starts timer 2 and sets mode 4.
    WaveFileResult StartReplay(const std::filesystem::path& path);
    // Timer 2.
    ReplayStepResult ReplayStep();
    // Command 32830 while the bar is shown (also after a halt): decoder reset, job's table and W
    // back, file closed.
    void StopReplay();
    // The replayed file's table is in force (from a successful start until any ending).
    bool ReplayActive() const { return m_replayActive; }
    const std::filesystem::path& ReplayPath() const { return m_replayFile.path(); }

    // ---- Counters

    uint64_t ShortSampleBlocks() const { return m_shortBlocks; }
    uint64_t SkippedLastReplayBlocks() const { return m_skippedLastReplay; }
    uint64_t SkippedAutoRecordBlocks() const { return m_skippedAutoRecord; }

    // The clock that stamps recorded blocks (whole seconds of local time by default).
    void SetClock(std::function<platform::OleDateTime()> clock) { m_clock = std::move(clock); }

private:
    void ShowDecoderStatus();
    void SendRecords(const DecodedRecords& records);
    void SetBlockMaximumFromCurrent();
    std::array<float, SamplePacket::kSamples> DisplayEntries() const;
    void AppendRecorded(const WaveBlock& block);
    // Every ending of a replay: a waiting field goes out, the file closes, the job's table and W
    // are back.
    void EndReplay();

    PressureSink& m_sink;
    CPulseDecoder m_decoder;
    DecodedValueStep m_values;
    SymbolBuffer m_symbols{};
    DecoderStatus m_shownStatus;
    std::optional<DecoderStatusTexts> m_shownTexts;

    std::array<SamplePacket, kRingSize> m_ring{};
    uint32_t m_blockCounter = 0;
    float m_blockMax = 0.f;

    PressureSensorSettings m_sensor;

    int32_t m_pumpThresholdKPa = 2000;
    int32_t m_settleCount = 5;
    int32_t m_pumpSeconds = 0;
    int32_t m_pumpOn = 0;
    int32_t m_previousClass = 0;
    int32_t m_equalCount = 0;

    PulseModeRecord m_jobTable{};
    std::filesystem::path m_lastReplayPath;
    WaveRecorder m_recorder;
    WaveReplayFile m_replayFile;
    bool m_replayActive = false;
    // W before the replay, for a job table whose W the decoder does not take.
    int m_pulseWidthBeforeReplay = CPulseDecoder::kDefaultPulseWidth;

    uint64_t m_shortBlocks = 0;
    uint64_t m_skippedLastReplay = 0;
    uint64_t m_skippedAutoRecord = 0;

    std::function<platform::OleDateTime()> m_clock;
};
