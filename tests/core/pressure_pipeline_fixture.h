// The pressure pipeline with a sink that records what the frame's windows would be sent, for the
// pipeline and replay tests.
#pragma once

#include "core/telemetry/pressure_pipeline.h"

#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "sim/pulse_train_synth.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace fs = std::filesystem;

inline void PrintTo(const PaneText& text, std::ostream* os)
{
    *os << '"' << text.view() << '"';
}

namespace pressure_pipeline_test {


using Entries = std::array<float, SamplePacket::kSamples>;

// Records every call, in order, as the frame's window messages would carry them.
class RecordingSink : public PressureSink {
public:
    struct BlockMax {
        float mpa;
        bool toDepthDialog;
    };
    struct Samples {
        Entries entries;
        int lparam;
    };

    std::vector<_uPulseCode> records;
    std::vector<platform::OleDateTime> replayTimes;
    std::vector<BlockMax> blockMaxima;
    std::vector<Samples> waveSamples;
    bool displayLinked = false;
    std::vector<std::pair<uint8_t, float>> displayValues;
    std::vector<Samples> displayPressures;
    std::vector<bool> displayPump;
    std::vector<DecoderStatus> statuses;
    std::vector<DecoderStatusTexts> statusTexts;
    std::vector<std::string> pumpTexts;
    int resets = 0;
    int boxLinked = 0;
    std::vector<PipelineNotice> notices;

    void DecodedRecord(_uPulseCode record) override { records.push_back(record); }
    void ReplayTime(platform::OleDateTime time) override { replayTimes.push_back(time); }
    void BlockMaximum(float mpa, bool toDepthDialog) override { blockMaxima.push_back({mpa, toDepthDialog}); }
    void WaveSamples(Entries entries, int lparam) override { waveSamples.push_back({entries, lparam}); }
    bool DisplayLinked() const override { return displayLinked; }
    void DisplayValue(uint8_t id, float value) override { displayValues.emplace_back(id, value); }
    void DisplayPressures(Entries entries, int flag) override { displayPressures.push_back({entries, flag}); }
    void DisplayPumpState(bool on) override { displayPump.push_back(on); }
    void DecoderStatusChanged(DecoderStatus status, DecoderStatusTexts texts) override
    {
        statuses.push_back(status);
        statusTexts.push_back(std::move(texts));
    }
    void PumpStatus(bool, std::string text) override { pumpTexts.push_back(std::move(text)); }
    void DecoderReset() override { ++resets; }
    void BoxLinked() override { ++boxLinked; }
    void Notice(PipelineNotice notice, std::string) override { notices.push_back(notice); }

    // Calls that reach a view or the display (everything but status and notices).
    std::size_t ViewCalls() const
    {
        return records.size() + replayTimes.size() + blockMaxima.size() + waveSamples.size() +
               displayValues.size() + displayPressures.size() + displayPump.size() + pumpTexts.size();
    }
};

// Reply-3 payload: head, then (int32 count, uint16 tick) pairs.
inline std::vector<uint8_t> SamplePayload(const std::array<int32_t, 10>& counts, uint16_t firstTick = 0,
                                   std::array<uint8_t, 4> head = {1, 2, 3, 4})
{
    std::vector<uint8_t> payload(64);
    std::copy(head.begin(), head.end(), payload.begin());
    for (std::size_t i = 0; i < 10; ++i) {
        platform::StoreI32(payload.data() + 4 + 6 * i, counts[i]);
        platform::StoreU16(payload.data() + 8 + 6 * i, static_cast<uint16_t>(firstTick + i));
    }
    return payload;
}

inline std::vector<uint8_t> FlatPayload(int32_t count, uint16_t firstTick = 0)
{
    std::array<int32_t, 10> counts;
    counts.fill(count);
    return SamplePayload(counts, firstTick);
}

// 4194304 counts are 2.5 V: 15 MPa with the default calibration.
constexpr int32_t kFifteenMPa = 4194304;
// 2030043 counts are 2.099999189376831 MPa in double; with a correction of -1.5 * 2^-21 the
// conversion lands exactly on the float nearest 2.1, a hair below 2.1 in double.
constexpr int32_t kCountsNear2_1 = 2030043;
constexpr float kCorrectionTo2_1 = -0x1.8p-21f;

class PressurePipelineTest : public ::testing::Test {
protected:
    fs::path m_dir = testenv::FreshDir("pressure_pipeline");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    RecordingSink m_sink;
    PressurePipeline m_pipeline{m_sink};

    void Reply3(const std::vector<uint8_t>& payload, int runMode)
    {
        m_pipeline.OnBoxReply(boxreply::kSamples, payload, runMode);
    }
};

inline PulseModeRecord TableWithWidth(uint8_t width)
{
    PulseModeRecord table = DefaultPulseModeRecord();
    table.pulseWidth = width;
    return table;
}

}  // namespace pressure_pipeline_test
