// Whole road of a recorded transmission: synthesised pump pressure -> .wfm file -> replay steps ->
// decoder -> decoded values, compared with what the transmitter sent.

#include "core/telemetry/pressure_pipeline.h"
#include "core/telemetry/pulse_code.h"
#include "core/telemetry/pulse_decoder.h"
#include "core/survey/pulse_mode_record.h"
#include "sim/quiet_pressure_sink.h"
#include "sim/pulse_train_synth.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The wave settings' default threshold, 200 kPa.
constexpr float kMinAmplitude = 200 / 1000.0f;
// Delay of the decoder's 67-tap linear-phase filter, in samples.
constexpr double kFilterDelay = 33.0;

class RecordingSink : public sim::QuietPressureSink {
public:
    std::vector<_uPulseCode> records;
    std::vector<platform::OleDateTime> replayTimes;

    void DecodedRecord(_uPulseCode record) override { records.push_back(record); }
    void ReplayTime(platform::OleDateTime time) override { replayTimes.push_back(time); }
};

// The job's table differs from every replayed header in W, so a W left behind by the replay shows.
PulseModeRecord JobTable()
{
    PulseModeRecord job = DefaultPulseModeRecord();
    job.pulseWidth = 7;
    job.pumpOnWait = 55;
    return job;
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Empty when the records are the same, field for field; otherwise where they first part, so a
// failure names the record instead of printing hundreds.
std::string FirstDifference(const std::vector<_uPulseCode>& got, const std::vector<_uPulseCode>& expected)
{
    const std::size_t n = std::min(got.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!(got[i] == expected[i]))
            return "record " + std::to_string(i) + ": got \"" + sim::FormatRecord(got[i]) + "\", expected \"" +
                   sim::FormatRecord(expected[i]) + "\"";
    }
    if (got.size() != expected.size())
        return std::to_string(got.size()) + " records, expected " + std::to_string(expected.size());
    return std::string();
}

// The survey table placed in each sequence in turn. Sequence 1 is not heard: its number's pulse
// lies 2.5 W behind the last sync pulse, so the last two sync pulses and it pass for a newer sync
// (the newest sync wins) and the transmission is read from the wrong reference.
class DecodeEachSequence : public ::testing::TestWithParam<int> {};

TEST_P(DecodeEachSequence, TheSurveyTableDecodesUnderItsNumber)
{
    const int n = GetParam();
    PulseModeRecord table = DefaultPulseModeRecord();
    table.pulseWidth = 10;
    for (auto& seq : table.sequences)
        seq.fill(CodingEntry{});
    table.Sequence(n)[0].code = 16;
    table.Sequence(n)[0].SetCounts(4, 1);
    table.Sequence(n)[1].code = 17;
    table.Sequence(n)[1].SetCounts(4, 1);
    table.roleC = static_cast<uint8_t>(n);

    sim::SynthOptions options;
    options.pulseWidth = 10;
    options.pulseHeight = 1.0;
    options.basePressure = 10.0;
    sim::PulseTrainSynth synth(table, options);
    synth.AddPause(100);
    const sim::FieldValue values[] = {sim::FieldValue::Value(90.0), sim::FieldValue::Value(90.0)};
    synth.AddTransmission(n, values);
    synth.AddPause(600);

    const std::filesystem::path dir = testenv::FreshDir("decode_sequence_" + std::to_string(n));
    std::string error;
    ASSERT_TRUE(synth.WriteWfm(dir / "synth.wfm", &error)) << error;
    RecordingSink sink;
    PressurePipeline pipeline(sink, dir);
    pipeline.SetJobTable(table);
    pipeline.Decoder().SetMinAmplitude(kMinAmplitude);
    ASSERT_TRUE(pipeline.StartReplay(dir / "synth.wfm").ok());
    while (pipeline.ReplayStep().status == ReplayStepResult::Status::Stepped) {
    }
    EXPECT_EQ(synth.Transmissions()[0].symbols.front(), n);
    if (n == 1)
        EXPECT_TRUE(sink.records.empty());
    else
        EXPECT_EQ(FirstDifference(sink.records, synth.Expected()), "");
}

INSTANTIATE_TEST_SUITE_P(Numbers, DecodeEachSequence, ::testing::Range(1, 7));

}  // namespace

// The transmitter's rules as the synthesiser must follow them; the end-to-end cases below rely
// on them.
TEST(RigSim, TheProbesTableReportsTheWidthItsPulsesHave)
{
    sim::RigOptions options;
    options.pulseWidth = 10;
    EXPECT_EQ(sim::RigSim(options).ProbeTable().pulseWidth, 10);
    EXPECT_EQ(sim::RigSim(sim::RigOptions{}).ProbeTable().pulseWidth, DefaultPulseModeRecord().pulseWidth);
}

TEST(PulseTrainSynth, LaysOutTheTransmitterTiming)
{
    PulseModeRecord table = DefaultPulseModeRecord();
    sim::SynthOptions options;
    options.pulseWidth = 10;
    options.startTick = 65530;
    sim::PulseTrainSynth synth(table, options);
    // Sequence 4: six toolfaces of 2 symbols. 90 degrees gravity is 32 steps of 2.8125 (digits 0, 2);
    // 2.8125 magnetic is digits 1, 8.
    std::vector<sim::FieldValue> values(6, sim::FieldValue::Toolface(90.0, sim::ToolfaceKind::Gravity));
    values[1] = sim::FieldValue::Toolface(2.8125, sim::ToolfaceKind::Magnetic);
    synth.AddTransmission(4, values);

    ASSERT_EQ(synth.Transmissions().size(), 1u);
    const sim::SynthTransmission& t = synth.Transmissions()[0];
    EXPECT_EQ(t.symbols, (std::vector<uint8_t>{4, 0, 2, 1, 8, 0, 2, 0, 2, 0, 2, 0, 2}));
    EXPECT_EQ(t.syncCentres[1] - t.syncCentres[0], 20.0);
    EXPECT_EQ(t.syncCentres[2] - t.syncCentres[1], 20.0);
    EXPECT_EQ(t.slotZero, t.syncCentres[0] + 10.0 + 50.0);
    for (std::size_t k = 0; k < t.symbols.size(); ++k)
        EXPECT_EQ(t.symbolCentres[k], t.slotZero + 95.0 * static_cast<double>(k) + 5.0 * t.symbols[k]) << k;

    ASSERT_EQ(synth.Expected().size(), 6u);
    EXPECT_EQ(synth.Expected()[0].code, 19);
    EXPECT_EQ(synth.Expected()[0].value, 90.0f);
    EXPECT_EQ(synth.Expected()[1].code, 20);
    EXPECT_EQ(synth.Expected()[1].value, 2.8125f);
    EXPECT_EQ(synth.Expected()[1].resolution, 2.8125f);
    EXPECT_FALSE(synth.Expected()[1].IsSurvey());  // role C is sequence 6

    // A clean pulse top lies on its centre: base 10 MPa plus the full height.
    EXPECT_FLOAT_EQ(synth.SampleAt(static_cast<std::size_t>(t.syncCentres[0])), 11.0f);
    EXPECT_FLOAT_EQ(synth.SampleAt(static_cast<std::size_t>(t.syncCentres[0] + 10.0)), 10.0f);
    // Ticks wrap; packets are one whole second apart.
    EXPECT_EQ(synth.TickAt(5), 65535);
    EXPECT_EQ(synth.TickAt(6), 0);
    EXPECT_EQ(synth.TimeAt(0), platform::MakeDateTime({2024, 3, 1, 8, 0, 0}));
    EXPECT_EQ(synth.TimeAt(3661), platform::MakeDateTime({2024, 3, 1, 9, 1, 1}));
    EXPECT_EQ(synth.TimeAt(16 * 3600), platform::MakeDateTime({2024, 3, 2, 0, 0, 0}));

    // Same seed, same stream, noise and jitter included.
    options.noiseSigma = 0.1;
    options.jitterSigma = 1.0;
    sim::PulseTrainSynth a(table, options), b(table, options);
    a.AddRandomTransmission(6);
    b.AddRandomTransmission(6);
    EXPECT_EQ(a.Packets(), b.Packets());
    EXPECT_EQ(sim::FormatRecords(a.Expected()), sim::FormatRecords(b.Expected()));
}

class DecodeEndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(DecodeEndToEnd, ReplayYieldsExactlyWhatWasSent)
{
    const int w = GetParam();
    PulseModeRecord header = DefaultPulseModeRecord();
    header.pulseWidth = static_cast<uint8_t>(w);

    sim::SynthOptions options;
    options.pulseWidth = w;
    options.pulseHeight = 1.0;
    options.basePressure = 10.0;
    options.seed = 1000 + static_cast<uint64_t>(w);
    sim::PulseTrainSynth synth(header, options);
    for (int cycle = 0; cycle < 11; ++cycle)
        for (int sequence : {6, 4, 5}) synth.AddRandomTransmission(sequence);
    ASSERT_GE(synth.Transmissions().size(), 30u);

    // The wrap from 65535 to 0 falls between the first two pulses of one sync, as the decoder
    // sees them behind its filter.
    const sim::SynthTransmission& wrapped = synth.Transmissions()[16];
    synth.SetStartTick(sim::PulseTrainSynth::StartTickStraddling(wrapped.syncCentres[0], wrapped.syncCentres[1],
                                                                 kFilterDelay));
    const auto seen = [&](double centre) { return synth.TickAt(static_cast<std::size_t>(std::lround(centre + kFilterDelay))); };
    ASSERT_GT(seen(wrapped.syncCentres[0]), 65536 - 2 * w);
    ASSERT_LT(seen(wrapped.syncCentres[1]), 2 * w);

    const std::filesystem::path dir = testenv::FreshDir("decode_end_to_end_w" + std::to_string(w));
    const std::filesystem::path file = dir / "synth.wfm";
    std::string error;
    ASSERT_TRUE(synth.WriteWfm(file, &error)) << error;

    RecordingSink sink;
    PressurePipeline pipeline(sink, dir);
    const PulseModeRecord job = JobTable();
    pipeline.SetJobTable(job);
    pipeline.Decoder().SetMinAmplitude(kMinAmplitude);
    ASSERT_TRUE(pipeline.StartReplay(file).ok());
    EXPECT_EQ(pipeline.Decoder().PulseWidth(), w);

    // A decoder of our own beside the pipeline's, fed the same packets, says which steps had a
    // result of 1 or more.
    CPulseDecoder witness;
    ASSERT_TRUE(witness.SetPulseWidth(w));
    witness.SetMinAmplitude(kMinAmplitude);
    SymbolBuffer witnessSymbols{};

    const std::size_t packets = synth.PacketCount();
    std::size_t steps = 0, decodedSteps = 0;
    ReplayStepResult step;
    for (;;) {
        const std::size_t timesBefore = sink.replayTimes.size();
        step = pipeline.ReplayStep();
        if (step.status != ReplayStepResult::Status::Stepped) break;
        ASSERT_LT(steps, packets);
        const bool decoded = witness.Decode(witnessSymbols, synth.PacketAt(steps), DecodeFilter::LowPass) >= 1;
        EXPECT_EQ(step.decoded, decoded) << "step " << steps;
        if (decoded) {
            ++decodedSteps;
            ASSERT_EQ(sink.replayTimes.size(), timesBefore + 1) << "step " << steps;
            EXPECT_EQ(sink.replayTimes.back(), synth.TimeAt(steps)) << "step " << steps;
        } else {
            EXPECT_EQ(sink.replayTimes.size(), timesBefore) << "step " << steps;
        }
        ++steps;
    }
    EXPECT_EQ(step.status, ReplayStepResult::Status::Ended);
    EXPECT_EQ(steps, packets);
    EXPECT_GT(decodedSteps, 30u * 12u);

    EXPECT_EQ(FirstDifference(sink.records, synth.Expected()), "");

    EXPECT_FALSE(pipeline.ReplayActive());
    EXPECT_EQ(PulseModeRecordBytes(pipeline.JobTable()), PulseModeRecordBytes(job));
    EXPECT_EQ(PulseModeRecordBytes(pipeline.ActiveTable()), PulseModeRecordBytes(job));
    EXPECT_EQ(pipeline.Decoder().PulseWidth(), job.pulseWidth);
}

INSTANTIATE_TEST_SUITE_P(Widths, DecodeEndToEnd, ::testing::Values(10, 15, 20),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = "W";
                             name += std::to_string(info.param);
                             return name;
                         });

// The checked-in file (see tests/data/README.md) decodes to its golden text.
TEST(DecodeEndToEnd, FixtureDecodesToItsGoldenText)
{
    const std::filesystem::path wfm = testenv::DataDir() / "synth_w15.wfm";
    const std::string golden = ReadText(testenv::DataDir() / "synth_w15.expected.txt");
    ASSERT_FALSE(golden.empty());

    RecordingSink sink;
    PressurePipeline pipeline(sink, testenv::FreshDir("decode_fixture"));
    pipeline.SetJobTable(DefaultPulseModeRecord());
    pipeline.Decoder().SetMinAmplitude(kMinAmplitude);
    ASSERT_TRUE(pipeline.StartReplay(wfm).ok());
    ReplayStepResult step;
    do step = pipeline.ReplayStep();
    while (step.status == ReplayStepResult::Status::Stepped);
    EXPECT_EQ(step.status, ReplayStepResult::Status::Ended);

    EXPECT_EQ(sim::FormatRecords(sink.records), golden);
}
