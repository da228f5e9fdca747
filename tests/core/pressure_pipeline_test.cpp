/*
 * These tests feed sample blocks into the pressure pipeline as box replies and check what comes
 * out: the packet ring, the wave files, the decoder, the pump state and the calls made on the
 * recording sink. The run mode passed with a block decides its path: acquisition filters, records
 * and feeds the views, the pulse test decodes raw samples without recording, and other modes only
 * fill the current ring slot. Each fixture test has a fresh current directory and a new pipeline.
 * File tests must create the Save folder and start the file first, since the pipeline appends only
 * to files that exist.
 */
#include "pressure_pipeline_fixture.h"

using namespace pressure_pipeline_test;


TEST(PressurePaneTexts, StatusAndPumpTexts)
{
    // The four numbers are sync, pulse count, sequence and decoded value, each count padded to two
    // places, so 3 becomes " 3" and 12 stays as it is.
    EXPECT_EQ(DecoderStatusPaneTexts({1, 3, 4, 12}),
              (DecoderStatusTexts{"数据同步:是", "脉冲计数: 3", "脉冲序列: 4", "脉冲解码:12"}));
    // A value of -1 means that there is none yet and is shown as 无. A count of 0 would be a real
    // value.
    EXPECT_EQ(DecoderStatusPaneTexts({0, -1, -1, -1}),
              (DecoderStatusTexts{"数据同步:否", "脉冲计数:无", "脉冲序列:无", "脉冲解码:无"}));
    EXPECT_EQ(DecoderStatusPaneTexts({1, 0, 255, -1}).sequence, "脉冲序列:255");
    // A text too long for a pane is cut between characters, never inside one.
    EXPECT_EQ(PaneText("数据同步数据同步数据同步数据同步").view(), "数据同步数据同步数据同步数");

    EXPECT_EQ(PumpPaneText(true, 1), "开泵:00:00:01");
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
    EXPECT_EQ(PumpPaneText(false, 3725), "关泵:01:02:05");
    // Hours are not wrapped at a day or cut to two digits: 360000 / 3600 = 100.
    EXPECT_EQ(PumpPaneText(true, 360000), "开泵:100:00:00");
}

TEST_F(PressurePipelineTest, CountsToMPaWithTheDefaultCalibration)
{
    struct Case {
        float count;
        float mpa;
    };
    // The default calibration takes 8388608 counts as 5 V and then computes volts * 10 - 10, so
    // 2.5 V gives 15 MPa. At 0.5 V the result is about -5 MPa and is not clamped to zero.
    const Case cases[] = {
        {4194304.f, 15.0f},  // 2.5 V
        {8388608.f, 40.0f},  // 5 V
        {838861.f, static_cast<float>(838861.0 / 8388608.0 * 5.0 * 10.0f + -10.0f)},  // 0.5 V, below range
        {1.f, 1.f},          // 1 or less passes unchanged
        {0.f, 0.f},
        {-100.f, -100.f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_pipeline.CountsToMPa(c.count), c.mpa) << c.count;
}

TEST_F(PressurePipelineTest, SensorSettingsNeverMakeTheConversionInfiniteOrNaN)
{
    // A valid setting unlike the defaults, so that a refusal which fell back to the defaults would
    // be noticed.
    PressureSensorSettings good;
    good.correction = 0.5f;
    good.rangeHigh = 60.f;
    good.voltageLow = 0.f;
    ASSERT_TRUE(m_pipeline.SetSensorSettings(good));
    // k = 12, b = 0: 2.5 V gives 30 MPa less the correction.
    EXPECT_EQ(m_pipeline.CountsToMPa(4194304.f), 29.5f);

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Builds each refused case from the good settings, so only the change named in the lambda can
    // be the cause of the refusal.
    auto with = [&](auto change) {
        PressureSensorSettings s = good;
        change(s);
        return s;
    };
    // For the slope overflow, 3e38 / 0.5 = 6e38 passes the float limit of about 3.4e38. In the
    // last case the slope is only 2e36, but 2147483647 counts come to about 1280 V and so about
    // 2.6e39.
    const PressureSensorSettings refused[] = {
        with([](auto& s) { s.voltageHigh = s.voltageLow = 2.f; }),  // equal voltages
        with([&](auto& s) { s.rangeHigh = nan; }),
        with([&](auto& s) { s.correction = inf; }),
        with([&](auto& s) { s.voltageLow = -inf; }),
        with([](auto& s) { s.rangeHigh = 3e38f; s.voltageHigh = 0.5f; }),  // slope overflows
        with([](auto& s) { s.rangeHigh = 1e37f; }),  // finite slope, a full-scale count overflows
    };
    for (const PressureSensorSettings& s : refused) {
        std::string why;
        EXPECT_FALSE(m_pipeline.SetSensorSettings(s, &why));
        EXPECT_FALSE(why.empty());
        // A refusal must leave the earlier settings whole, not half replaced.
        EXPECT_EQ(m_pipeline.SensorSettings(), good);
    }
    EXPECT_EQ(m_pipeline.CountsToMPa(4194304.f), 29.5f);
    // The largest count a block can carry must still convert to a finite number under accepted
    // settings.
    EXPECT_TRUE(std::isfinite(m_pipeline.CountsToMPa(2147483647.f)));
}

TEST_F(PressurePipelineTest, SampleBlockParserNeedsSixtyFourBytes)
{
    // Runs from -300000 to 600000, so the parser has to keep the sign of the counts.
    std::array<int32_t, 10> counts{};
    for (std::size_t i = 0; i < 10; ++i)
        counts[i] = static_cast<int32_t>(i) * 100000 - 300000;
    // Ticks are 16 bits wide. Starting at 65530, the tenth is 65539 - 65536 = 3.
    std::vector<uint8_t> payload = SamplePayload(counts, 65530, {0xFF, 0x7F, 0x80, 0x00});
    payload.resize(70, 0xAB);  // bytes past 64 are not read

    const auto block = ParseBoxSampleBlock(payload);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->head, (std::array<uint8_t, 4>{0xFF, 0x7F, 0x80, 0x00}));
    EXPECT_EQ(block->counts, counts);
    EXPECT_EQ(block->ticks[0], 65530);
    EXPECT_EQ(block->ticks[9], 3);  // across the wrap

    // One byte short is enough for refusal; there is no partly filled block.
    EXPECT_FALSE(ParseBoxSampleBlock(std::span(payload).first(63)).has_value());
    EXPECT_FALSE(ParseBoxSampleBlock({}).has_value());
}

TEST_F(PressurePipelineTest, ShortSampleBlockIsDroppedAndCounted)
{
    std::vector<uint8_t> payload = FlatPayload(kFifteenMPa);
    payload.resize(63);
    // A copy taken beforehand, to show that a short block is refused before it writes to the ring
    // slot.
    const SamplePacket before = m_pipeline.CurrentPacket();
    for (int mode : {runmode::kPulseAcquisition, runmode::kProbePulseTest, runmode::kIdle})
        Reply3(payload, mode);

    EXPECT_EQ(m_pipeline.ShortSampleBlocks(), 3u);
    EXPECT_EQ(m_pipeline.BlockCounter(), 0u);
    EXPECT_EQ(m_pipeline.CurrentPacket(), before);
    // ViewCalls() leaves out notices, so the three notices expected below do not count here.
    EXPECT_EQ(m_sink.ViewCalls(), 0u);
    EXPECT_EQ(m_sink.notices, std::vector<PipelineNotice>(3, PipelineNotice::ShortSampleBlock));
}

TEST_F(PressurePipelineTest, OutsideAcquisitionAndPulseTestOnlyTheSlotChanges)
{
    fs::create_directory("Save");
    ASSERT_TRUE(m_pipeline.StartLastReplayFile());
    // Includes 7, which is none of the named modes used here, to show that an unlisted mode takes
    // the same quiet path.
    for (int mode : {runmode::kIdle, runmode::kRealtimeTest, runmode::kReplay, 7}) {
        SCOPED_TRACE(mode);
        // The head and ticks depend on the mode, so each pass can tell its own packet from the one
        // before it. All of them land in slot 0, because the counter does not advance.
        const std::array<int32_t, 10> counts{kFifteenMPa, 1, 0, -100, 5, 6, 7, 8, 9, 10};
        Reply3(SamplePayload(counts, static_cast<uint16_t>(mode * 10), {9, 8, 7, static_cast<uint8_t>(mode)}), mode);

        const SamplePacket& slot = m_pipeline.RingSlot(0);
        EXPECT_EQ(slot.head, (std::array<uint8_t, 4>{9, 8, 7, static_cast<uint8_t>(mode)}));
        EXPECT_EQ(slot.pressure[0], 15.0f);
        EXPECT_EQ(slot.pressure[1], 1.0f);
        EXPECT_EQ(slot.pressure[3], -100.0f);
        EXPECT_EQ(slot.ticks[9], mode * 10 + 9);
    }
    EXPECT_EQ(m_pipeline.BlockCounter(), 0u);
    EXPECT_EQ(m_sink.ViewCalls(), 0u);
    EXPECT_TRUE(m_sink.statuses.empty());
    // 207 bytes is the size of a wave file without blocks; each recorded block adds 76.
    EXPECT_EQ(fs::file_size(m_pipeline.LastReplayPath()), 207u);
}

TEST_F(PressurePipelineTest, PulseAcquisitionRecordsDecodesAndFeedsTheViews)
{
    fs::create_directory("Save");
    const PulseModeRecord job = TableWithWidth(10);
    m_pipeline.SetJobTable(job);
    ASSERT_TRUE(m_pipeline.StartLastReplayFile());
    ASSERT_TRUE(m_pipeline.StartRecording());
    platform::OleDateTime now{45500.5, platform::OleDateTime::Valid};
    // Captures the time by reference, so changing `now` below moves the pipeline's clock.
    m_pipeline.SetClock([&] { return now; });
    m_sink.displayLinked = true;

    // The second count is 5 V, or 40 MPa, and is the maximum of this block. The other values reach
    // below 1 to send unconverted samples down the same path.
    const std::array<int32_t, 10> counts{kFifteenMPa, 8388608, 0, -100, 1, 2000000, 3000000, 4000000, 5000000, 6000000};
    Reply3(SamplePayload(counts, 100), runmode::kPulseAcquisition);
    // Dates are counted in days, so this is one second later.
    now.date += 1.0 / 86400.0;
    Reply3(FlatPayload(kFifteenMPa, 110), runmode::kPulseAcquisition);

    // Both files get one 76-byte block per packet, stamped by the clock.
    for (const fs::path& path : {m_pipeline.LastReplayPath(), m_pipeline.AutoRecordPath()}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(fs::file_size(path), 207u + 2 * 76u);
        WaveBlock first;
        ASSERT_TRUE(ReadWaveBlock(path, 0, first));
        EXPECT_EQ(first.packet, m_pipeline.RingSlot(0));
        EXPECT_EQ(first.time.date, 45500.5);
        EXPECT_EQ(first.packet.pressure[1], 40.0f);
        EXPECT_EQ(first.packet.ticks[0], 100);
    }
    EXPECT_EQ(m_pipeline.BlockCounter(), 2u);
    // The maximum belongs to the latest block alone; the 40 MPa of the first is not carried over.
    EXPECT_EQ(m_pipeline.BlockMaximum(), 15.0f);

    // Filtered: the decoder's newest samples are not the raw pressures.
    EXPECT_NE(m_pipeline.Decoder().SampleWindow()[79], 15.0f);

    ASSERT_EQ(m_sink.blockMaxima.size(), 2u);
    EXPECT_EQ(m_sink.blockMaxima[0].mpa, 40.0f);
    EXPECT_TRUE(m_sink.blockMaxima[0].toDepthDialog);
    ASSERT_EQ(m_sink.waveSamples.size(), 2u);
    // The second argument is 1 in acquisition and 0 in the probe pulse test, here and for the
    // display pressures.
    EXPECT_EQ(m_sink.waveSamples[1].lparam, 1);
    EXPECT_EQ(m_sink.waveSamples[1].entries[0], m_pipeline.Decoder().GetDisplayBuffer()[0]);
    ASSERT_EQ(m_sink.displayValues.size(), 2u);
    // The display gets the block maximum as value 2.
    EXPECT_EQ(m_sink.displayValues[0], (std::pair<uint8_t, float>{2, 40.0f}));
    ASSERT_EQ(m_sink.displayPressures.size(), 2u);
    EXPECT_EQ(m_sink.displayPressures[0].lparam, 1);
    EXPECT_EQ(m_sink.statuses.size(), 2u);
    EXPECT_EQ(m_sink.pumpTexts.size(), 2u);

    // Without the display linked the display gets nothing.
    m_sink.displayLinked = false;
    // The wave views are fed whether or not the display is linked, so their count goes on to 3.
    Reply3(FlatPayload(kFifteenMPa, 120), runmode::kPulseAcquisition);
    EXPECT_EQ(m_sink.displayValues.size(), 2u);
    EXPECT_EQ(m_sink.displayPressures.size(), 2u);
    EXPECT_EQ(m_sink.waveSamples.size(), 3u);

    // After recording stops only LastReplay.wfm grows.
    ASSERT_TRUE(m_pipeline.StopRecording({}));
    Reply3(FlatPayload(kFifteenMPa, 130), runmode::kPulseAcquisition);
    // Four blocks went to this file but only three to the recording, which stopped before the
    // last: 207 + 4 * 76 = 511 bytes against 207 + 3 * 76 = 435.
    EXPECT_EQ(fs::file_size(m_pipeline.LastReplayPath()), 207u + 4 * 76u);
    EXPECT_EQ(fs::file_size(m_pipeline.AutoRecordPath()), 207u + 3 * 76u);
}

TEST_F(PressurePipelineTest, ProbePulseTestDecodesRawAndRecordsNothing)
{
    fs::create_directory("Save");
    ASSERT_TRUE(m_pipeline.StartLastReplayFile());
    m_sink.displayLinked = true;
    std::array<int32_t, 10> counts{};
    // Rising counts make each sample different, so a shifted or reversed copy into the decoder
    // would be seen.
    for (std::size_t i = 0; i < 10; ++i)
        counts[i] = kFifteenMPa + static_cast<int32_t>(i) * 1000;
    Reply3(SamplePayload(counts, 500), runmode::kProbePulseTest);

    // Raw: the newest ten samples of the decoder are the packet's pressures.
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(m_pipeline.Decoder().SampleWindow()[70 + i], m_pipeline.RingSlot(0).pressure[i]);
    EXPECT_EQ(m_pipeline.BlockCounter(), 1u);
    ASSERT_EQ(m_sink.waveSamples.size(), 1u);
    EXPECT_EQ(m_sink.waveSamples[0].lparam, 0);
    ASSERT_EQ(m_sink.displayPressures.size(), 1u);
    EXPECT_EQ(m_sink.displayPressures[0].lparam, 0);
    // Although the display is linked, the pulse test sends it pressures only. Block maxima and
    // pump status belong to acquisition.
    EXPECT_TRUE(m_sink.displayValues.empty());
    EXPECT_TRUE(m_sink.blockMaxima.empty());
    EXPECT_TRUE(m_sink.pumpTexts.empty());
    EXPECT_EQ(m_sink.statuses.size(), 1u);
    // The file was started and is there, so its unchanged size shows that this mode does not
    // write, not that the write was skipped.
    EXPECT_EQ(fs::file_size(m_pipeline.LastReplayPath()), 207u);
}

TEST_F(PressurePipelineTest, RingWrapsAndMissingFilesAreSkippedNotCreated)
{
    // No Save folder at all: every block is skipped and counted, nothing is created.
    for (uint32_t j = 0; j < 257; ++j) {
        std::array<int32_t, 10> counts;
        counts.fill(static_cast<int32_t>(3000000 + j));
        Reply3(SamplePayload(counts, static_cast<uint16_t>(j * 10)), runmode::kPulseAcquisition);
    }
    // The counter keeps the full number of blocks while the slot is the counter modulo 256, so 257
    // blocks leave the next slot at 1.
    EXPECT_EQ(m_pipeline.BlockCounter(), 257u);
    EXPECT_EQ(m_pipeline.CurrentSlot(), 1u);
    // The 257th packet landed in slot 0.
    EXPECT_EQ(m_pipeline.RingSlot(0).ticks[0], static_cast<uint16_t>(256 * 10));
    // The last slot still holds packet 255, since only slot 0 has been overwritten.
    EXPECT_EQ(m_pipeline.RingSlot(255).ticks[0], static_cast<uint16_t>(255 * 10));
    EXPECT_EQ(m_pipeline.SkippedLastReplayBlocks(), 257u);
    EXPECT_EQ(m_sink.notices.front(), PipelineNotice::WaveFileMissing);
    EXPECT_FALSE(fs::exists("Save"));
    // A missing file costs only the recording; each of the blocks still reached the wave views.
    EXPECT_EQ(m_sink.waveSamples.size(), 257u);

    // Recording whose file was removed meanwhile: skipped and counted on its own.
    fs::create_directory("Save");
    ASSERT_TRUE(m_pipeline.StartLastReplayFile());
    ASSERT_TRUE(m_pipeline.StartRecording());
    // Removes only the recording, so that the two skip counters can be told apart: the first stays
    // at 257 while the other goes to 1.
    fs::remove(m_pipeline.AutoRecordPath());
    Reply3(FlatPayload(kFifteenMPa), runmode::kPulseAcquisition);
    EXPECT_EQ(m_pipeline.SkippedLastReplayBlocks(), 257u);
    EXPECT_EQ(m_pipeline.SkippedAutoRecordBlocks(), 1u);
    EXPECT_FALSE(fs::exists(m_pipeline.AutoRecordPath()));
    EXPECT_EQ(fs::file_size(m_pipeline.LastReplayPath()), 207u + 76u);
    // Its copy then fails, and the recording goes on until the user cancels the save.
    EXPECT_EQ(m_pipeline.StopRecording(m_dir / "copy.wfm").error, WaveFileError::Missing);
    // A failed copy must not end the recording. The empty path on the next line stops it without
    // making a copy.
    EXPECT_TRUE(m_pipeline.Recording());
    EXPECT_TRUE(m_pipeline.StopRecording({}));
    EXPECT_FALSE(m_pipeline.Recording());
}

TEST_F(PressurePipelineTest, NegativePressuresGiveABlockMaximumOfZero)
{
    std::array<int32_t, 10> counts;
    // Counts of 1 or less pass unchanged, so these become -1 to -10 MPa. The maximum is then 0 and
    // not the largest sample, -1.
    for (std::size_t i = 0; i < 10; ++i)
        counts[i] = -static_cast<int32_t>(i) - 1;
    Reply3(SamplePayload(counts), runmode::kPulseAcquisition);
    EXPECT_EQ(m_pipeline.BlockMaximum(), 0.0f);
    ASSERT_EQ(m_sink.blockMaxima.size(), 1u);
    EXPECT_EQ(m_sink.blockMaxima[0].mpa, 0.0f);
}

TEST_F(PressurePipelineTest, PumpTurnsOnAtTheSixthBlockAboveTheThreshold)
{
    PressureSensorSettings sensor;
    sensor.correction = kCorrectionTo2_1;
    ASSERT_TRUE(m_pipeline.SetSensorSettings(sensor));
    // The tests of the threshold rest on this exact value, so it is checked before they go on.
    ASSERT_EQ(m_pipeline.CountsToMPa(kCountsNear2_1), 2.1f);
    // The threshold is in kPa, so 2000 is 2.0 MPa and the blocks at 2.1 MPa are above it. With a
    // delay of 5, five such blocks are not enough and the sixth switches the pump on.
    m_pipeline.SetPumpSettings(2000, 5);

    for (int j = 0; j < 30; ++j)  // a long pump-off
        Reply3(FlatPayload(0), runmode::kPulseAcquisition);
    EXPECT_FALSE(m_pipeline.PumpOn());
    // Each block counts as one second of pump time.
    EXPECT_EQ(m_sink.pumpTexts.back(), "关泵:00:00:30");

    for (int j = 1; j <= 6; ++j) {
        Reply3(FlatPayload(kCountsNear2_1), runmode::kPulseAcquisition);
        // True only for the sixth pass, so switching too early fails as well as too late.
        EXPECT_EQ(m_pipeline.PumpOn(), j == 6) << j;
    }
    // The time starts again at the block that switches the state, which itself counts as the first
    // second.
    EXPECT_EQ(m_sink.pumpTexts.back(), "开泵:00:00:01");
    // The pump state is sent only when it changes. The 30 blocks with the pump off sent nothing
    // because it was off from the start, and the ten more below send nothing either.
    EXPECT_EQ(m_sink.displayPump, std::vector<bool>{true});
    for (int j = 0; j < 10; ++j)
        Reply3(FlatPayload(kCountsNear2_1), runmode::kPulseAcquisition);
    EXPECT_EQ(m_sink.displayPump, std::vector<bool>{true});
    EXPECT_EQ(m_sink.pumpTexts.back(), "开泵:00:00:11");
}

TEST_F(PressurePipelineTest, ABlockExactlyAtTheThresholdCountsAsOn)
{
    PressureSensorSettings sensor;
    sensor.correction = kCorrectionTo2_1;
    ASSERT_TRUE(m_pipeline.SetSensorSettings(sensor));
    // 2.1 MPa in single precision is a hair below 2.1 in double: still on at 2100 kPa.
    m_pipeline.SetPumpSettings(2100, 0);
    Reply3(FlatPayload(kCountsNear2_1), runmode::kPulseAcquisition);
    EXPECT_TRUE(m_pipeline.PumpOn());

    // Goes back to the default calibration, where kFifteenMPa converts to exactly 15 MPa and can
    // be set against a threshold of 15000 kPa.
    ASSERT_TRUE(m_pipeline.SetSensorSettings(PressureSensorSettings{}));
    m_pipeline.SetPumpSettings(15000, 0);
    Reply3(FlatPayload(0), runmode::kPulseAcquisition);
    EXPECT_FALSE(m_pipeline.PumpOn());
    Reply3(FlatPayload(kFifteenMPa), runmode::kPulseAcquisition);
    EXPECT_TRUE(m_pipeline.PumpOn());
    // One count less is about 0.000006 MPa lower, which a float near 15 can still tell apart, so
    // the pump goes off. With no delay a single block is enough in either direction.
    Reply3(FlatPayload(kFifteenMPa - 1), runmode::kPulseAcquisition);
    EXPECT_FALSE(m_pipeline.PumpOn());
}

TEST_F(PressurePipelineTest, RepliesOneTwoAndFour)
{
    m_pipeline.SetPumpSettings(2000, 0);
    for (int j = 0; j < 5; ++j)
        Reply3(FlatPayload(kFifteenMPa), runmode::kPulseAcquisition);
    ASSERT_TRUE(m_pipeline.PumpOn());
    ASSERT_EQ(m_pipeline.BlockCounter(), 5u);

    // This reply restarts the block counter but leaves the pump state alone, unlike the
    // acquisition reply below, which clears both.
    m_pipeline.OnBoxReply(boxreply::kPulseTestAck, {}, runmode::kPulseAcquisition);
    EXPECT_EQ(m_pipeline.BlockCounter(), 0u);
    EXPECT_TRUE(m_pipeline.PumpOn());

    // Raises the counter from 0 again, so that the next reset has something to clear.
    Reply3(FlatPayload(kFifteenMPa), runmode::kPulseAcquisition);
    m_pipeline.OnBoxReply(boxreply::kAcquisitionAck, {}, runmode::kPulseAcquisition);
    EXPECT_EQ(m_pipeline.BlockCounter(), 0u);
    EXPECT_FALSE(m_pipeline.PumpOn());
    EXPECT_EQ(m_pipeline.PumpSeconds(), 0);

    EXPECT_EQ(m_sink.boxLinked, 0);
    m_pipeline.OnBoxReply(boxreply::kConnected, {}, runmode::kIdle);
    EXPECT_EQ(m_sink.boxLinked, 1);

    const std::size_t calls = m_sink.ViewCalls();
    // An unknown reply code is ignored even with a full sample payload in acquisition mode: the
    // code decides what happens, not the content.
    m_pipeline.OnBoxReply(5, FlatPayload(kFifteenMPa), runmode::kPulseAcquisition);
    m_pipeline.OnBoxReply(0, {}, runmode::kPulseAcquisition);
    EXPECT_EQ(m_sink.ViewCalls(), calls);
    EXPECT_EQ(m_pipeline.BlockCounter(), 0u);
}

TEST_F(PressurePipelineTest, ResetDecoderClearsCounterAndStatus)
{
    // Three blocks make the counter and the decoder's contents differ from their initial state
    // before the reset.
    for (int j = 0; j < 3; ++j)
        Reply3(FlatPayload(kFifteenMPa), runmode::kProbePulseTest);
    m_pipeline.ResetDecoder();
    EXPECT_EQ(m_pipeline.BlockCounter(), 0u);
    EXPECT_EQ(m_pipeline.Status(), (DecoderStatus{0, -1, -1, -1}));
    // The reset also sends the cleared texts, so the panes do not keep showing old values until
    // the next block arrives.
    EXPECT_EQ(m_sink.statusTexts.back(),
              (DecoderStatusTexts{"数据同步:否", "脉冲计数:无", "脉冲序列:无", "脉冲解码:无"}));
    EXPECT_EQ(m_sink.resets, 1);
    EXPECT_EQ(m_pipeline.Decoder().PulseCount(), 0);
}
