// Waveform replay through the pressure pipeline.

#include "pressure_pipeline_fixture.h"

using namespace pressure_pipeline_test;

namespace {

// The image is a 207-byte header followed by 76 bytes per block. Pressure is constant inside a
// block and one higher in each following block, so a test can tell from a value which block was
// played: 3 blocks from 12 hold 12, 13 and 14. With zero blocks only the header remains.
std::vector<uint8_t> FlatWaveFile(const PulseModeRecord& header, std::size_t blocks, float pressure)
{
    std::vector<uint8_t> bytes(207 + 76 * blocks);
    WritePulseModeRecord(header, bytes.data());
    for (std::size_t k = 0; k < blocks; ++k) {
        WaveBlock block;
        block.packet.pressure.fill(pressure + static_cast<float>(k));
        // Ticks run on across block borders: block 0 holds 0 to 9, block 2 holds 20 to 29.
        for (std::size_t i = 0; i < 10; ++i)
            block.packet.ticks[i] = static_cast<uint16_t>(k * 10 + i);
        block.time.date = 45000.0 + static_cast<double>(k);
        block.Write(bytes.data() + 207 + 76 * k);
    }
    return bytes;
}

}  // namespace

// Each test starts with a job table of width 15 in force and plays files whose headers carry
// another width. The decoder's width therefore shows at any moment whether the file's table or the
// job's is being used.
class PressureReplayTest : public PressurePipelineTest {
protected:
    PulseModeRecord m_job = TableWithWidth(15);

    void SetUp() override
    {
        // Sets a byte other than the width, so the whole-table comparisons cover more than the
        // field the decoder uses.
        m_job.unused197 = 0x33;
        m_pipeline.SetJobTable(m_job);
    }

    // Checks the replay flag, both tables and the decoder, because the decoder holds its own width
    // and could disagree with the active table. The literal 15 ties this helper to the table from
    // SetUp, so a test that installs another job table has to make its own checks.
    void ExpectJobInForce()
    {
        EXPECT_FALSE(m_pipeline.ReplayActive());
        EXPECT_EQ(m_pipeline.ActiveTable(), m_job);
        EXPECT_EQ(m_pipeline.JobTable(), m_job);
        EXPECT_EQ(m_pipeline.Decoder().PulseWidth(), 15);
    }

    fs::path WriteFile(const char* name, const std::vector<uint8_t>& bytes)
    {
        const fs::path path = m_dir / name;
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. An
        // existing file of the same name is replaced.
        EXPECT_TRUE(platform::AtomicWriteFile(path, bytes));
        return path;
    }
};

TEST_F(PressureReplayTest, ThreeBlocksRunThreeStepsAndEndAtTheFourth)
{
    const PulseModeRecord header = TableWithWidth(10);
    const fs::path path = WriteFile("three.wfm", FlatWaveFile(header, 3, 12.0f));
    m_sink.displayLinked = true;
    Reply3(FlatPayload(kFifteenMPa), runmode::kPulseAcquisition);  // counter 1 before the replay

    ASSERT_TRUE(m_pipeline.StartReplay(path));
    EXPECT_TRUE(m_pipeline.ReplayActive());
    EXPECT_EQ(m_pipeline.ActiveTable(), header);
    EXPECT_EQ(m_pipeline.JobTable(), m_job);
    EXPECT_EQ(m_pipeline.Decoder().PulseWidth(), 10);
    // The acquisition packet had brought the counter to 1, so 0 shows that starting a replay
    // begins the count afresh.
    EXPECT_EQ(m_pipeline.BlockCounter(), 0u);
    EXPECT_EQ(m_sink.resets, 1);
    // Emptied so that the counts below cover the three replayed blocks alone. The pump texts are
    // kept, which is why one is still expected there.
    m_sink.blockMaxima.clear();
    m_sink.displayValues.clear();

    const int length = 207 + 3 * 76;
    for (int k = 0; k < 3; ++k) {
        const ReplayStepResult step = m_pipeline.ReplayStep();
        ASSERT_EQ(step.status, ReplayStepResult::Status::Stepped);
        // The bar gives the bytes played, header included, as a whole percentage rounded down. Of
        // 435 bytes the steps reach 283, 359 and 435, giving 65, 82 and 100, so the bar is already
        // full while the last block still reports Stepped.
        EXPECT_EQ(step.barPosition, (207 + 76 * (k + 1)) * 100 / length);
        EXPECT_EQ(m_pipeline.RingSlot(static_cast<std::size_t>(k)).pressure[0], 12.0f + static_cast<float>(k));
    }
    EXPECT_EQ(m_sink.blockMaxima.back().mpa, 14.0f);
    EXPECT_FALSE(m_sink.blockMaxima.back().toDepthDialog);  // dashboard only
    EXPECT_EQ(m_sink.displayValues.size(), 3u);
    EXPECT_EQ(m_sink.waveSamples.back().lparam, 1);
    EXPECT_TRUE(m_sink.pumpTexts.size() == 1u);  // only the acquisition packet's
    EXPECT_TRUE(m_sink.replayTimes.empty());     // flat pressure decodes nothing

    // The end is reported by a call of its own, after the last block. That call also puts the job
    // back, without StopReplay.
    const ReplayStepResult end = m_pipeline.ReplayStep();
    EXPECT_EQ(end.status, ReplayStepResult::Status::Ended);
    EXPECT_EQ(end.barPosition, 100);
    ExpectJobInForce();
    EXPECT_EQ(m_pipeline.ReplayStep().status, ReplayStepResult::Status::NotRunning);
}

TEST_F(PressureReplayTest, StoppingRightAfterStartingRestoresTheJob)
{
    const fs::path path = WriteFile("w20.wfm", FlatWaveFile(TableWithWidth(20), 5, 1.0f));
    ASSERT_TRUE(m_pipeline.StartReplay(path));
    EXPECT_EQ(m_pipeline.Decoder().PulseWidth(), 20);
    m_pipeline.StopReplay();
    ExpectJobInForce();
    // One reset comes from starting and one from stopping, even though no block was played in
    // between.
    EXPECT_EQ(m_sink.resets, 2);
    EXPECT_EQ(m_pipeline.ReplayStep().status, ReplayStepResult::Status::NotRunning);
}

TEST_F(PressureReplayTest, UnusableFilesAreRefusedAndNothingChanges)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        WaveFileError error;
    };
    // The first case is shorter than the 207-byte header. The other two have a full header and
    // three blocks, so the width is the only reason to refuse them.
    const Case cases[] = {
        {"100 bytes", std::vector<uint8_t>(100, 5), WaveFileError::ShortHeader},
        {"W 0", FlatWaveFile(TableWithWidth(0), 3, 1.0f), WaveFileError::BadPulseWidth},
        {"W 255", FlatWaveFile(TableWithWidth(255), 3, 1.0f), WaveFileError::BadPulseWidth},
    };
    // Moves the block counter to 4, so that a refused start which cleared it would be noticed
    // below.
    for (int j = 0; j < 4; ++j)
        Reply3(FlatPayload(kFifteenMPa), runmode::kProbePulseTest);
    const std::size_t statusCalls = m_sink.statuses.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = WriteFile("bad.wfm", c.bytes);
        EXPECT_EQ(m_pipeline.StartReplay(path).error, c.error);
        ExpectJobInForce();
    }
    EXPECT_EQ(m_pipeline.StartReplay(m_dir / "missing.wfm").error, WaveFileError::Missing);
    ExpectJobInForce();
    EXPECT_EQ(m_pipeline.BlockCounter(), 4u);
    EXPECT_EQ(m_sink.resets, 0);
    EXPECT_EQ(m_sink.statuses.size(), statusCalls);
    EXPECT_EQ(m_pipeline.ReplayStep().status, ReplayStepResult::Status::NotRunning);
}

TEST_F(PressureReplayTest, RemovingTheFileHaltsWithTheJobBack)
{
    const fs::path path = WriteFile("gone.wfm", FlatWaveFile(TableWithWidth(10), 5, 1.0f));
    ASSERT_TRUE(m_pipeline.StartReplay(path));
    // One block is played before the file goes, so the four further steps below account for all
    // five.
    ASSERT_EQ(m_pipeline.ReplayStep().status, ReplayStepResult::Status::Stepped);
    fs::remove(path);

    // The blocks already read play on; the next read of the file finds it gone.
    for (int k = 1; k < 5; ++k)
        ASSERT_EQ(m_pipeline.ReplayStep().status, ReplayStepResult::Status::Stepped) << k;
    const ReplayStepResult halted = m_pipeline.ReplayStep();
    EXPECT_EQ(halted.status, ReplayStepResult::Status::Halted);
    EXPECT_FALSE(halted.detail.empty());
    EXPECT_EQ(m_sink.notices.back(), PipelineNotice::ReplayFileGone);
    ExpectJobInForce();

    // The command given again stops it for good.
    m_pipeline.StopReplay();
    // StopReplay after a halt finds the job already restored and must leave it that way.
    ExpectJobInForce();
}

TEST_F(PressureReplayTest, ChangingTheJobTableDuringAReplayTakesEffectAfterIt)
{
    const fs::path path = WriteFile("w10.wfm", FlatWaveFile(TableWithWidth(10), 2, 1.0f));
    ASSERT_TRUE(m_pipeline.StartReplay(path));
    // The fixture's copy changes too, because the comparison after the replay uses it.
    m_job = TableWithWidth(20);
    m_pipeline.SetJobTable(m_job);
    EXPECT_EQ(m_pipeline.Decoder().PulseWidth(), 10);
    EXPECT_EQ(m_pipeline.ActiveTable().pulseWidth, 10);
    // The condition does the stepping. Two calls play the two blocks and the third ends the
    // replay, which brings in the new job table.
    while (m_pipeline.ReplayStep().status == ReplayStepResult::Status::Stepped) {
    }
    EXPECT_EQ(m_pipeline.ActiveTable(), m_job);
    EXPECT_EQ(m_pipeline.Decoder().PulseWidth(), 20);

    // A job table whose W the decoder refuses leaves the W from before the replay.
    PulseModeRecord odd = TableWithWidth(0);
    m_pipeline.SetJobTable(odd);
    EXPECT_EQ(m_pipeline.Decoder().PulseWidth(), 20);
    // The replay switches the decoder to 10, and stopping must return it to 20. That 20 cannot be
    // taken from the active table, whose width is 0 by now, so the earlier decoder width has to be
    // remembered.
    ASSERT_TRUE(m_pipeline.StartReplay(path));
    m_pipeline.StopReplay();
    EXPECT_EQ(m_pipeline.Decoder().PulseWidth(), 20);
    EXPECT_EQ(m_pipeline.ActiveTable(), odd);
}

TEST_F(PressureReplayTest, AFileWithAnotherWidthDecodesWithItAndSendsReplayTimes)
{
    // W 10 in the file, W 15 in the job: the file decodes only with its own width.
    sim::SynthOptions options;
    options.pulseWidth = 10;
    const PulseModeRecord header = TableWithWidth(10);
    sim::PulseTrainSynth synth(header, options);
    for (int sequence : {6, 4, 5, 4})
        synth.AddRandomTransmission(sequence);
    const fs::path path = m_dir / "synth.wfm";
    std::string error;
    ASSERT_TRUE(synth.WriteWfm(path, &error)) << error;
    ASSERT_FALSE(synth.Expected().empty());

    m_pipeline.Decoder().SetMinAmplitude(0.2f);
    ASSERT_TRUE(m_pipeline.StartReplay(path));
    std::vector<platform::OleDateTime> decodedTimes;
    std::size_t block = 0;
    for (;;) {
        const ReplayStepResult step = m_pipeline.ReplayStep();
        if (step.status != ReplayStepResult::Status::Stepped)
            break;
        // The index still names the block just played, since it is raised only afterwards. Raising
        // it first would pair a decoded value with the time of the next block.
        if (step.decoded)
            decodedTimes.push_back(synth.TimeAt(block));
        ++block;
    }
    // Equal counts show that each step consumed one packet and that the loop did not break off
    // early on a halt.
    EXPECT_EQ(block, synth.PacketCount());
    ExpectJobInForce();

    // Every step whose decoder result was 1 or more sent its block's time, and only those.
    EXPECT_FALSE(decodedTimes.empty());
    EXPECT_EQ(m_sink.replayTimes, decodedTimes);
    EXPECT_EQ(m_sink.records, synth.Expected());
}
