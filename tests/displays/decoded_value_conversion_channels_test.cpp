// The conversion of decoded values with several channels, resistivity, corrections, depths,
// invalid coefficients and replays.

#include "displays/decoded_value_conversion.h"

#include "decoded_value_conversion_fixture.h"

using namespace decodedvaluetest;

namespace {

// Traces one record of code 228 through the conversion: seven library calls feed seven rows, seven
// Wits messages and a single resistivity post, and the same code on another tab and in a replay
// then changes only what is listed.
TEST(DecodedValueConversion, MultiChannelCodeGivesOneRowPerChannel)
{
    FakeLwd lwd;
    DecodedValueState state;
    // Each raw byte carries one hex digit, the high digit first, and two digits make one channel's
    // number. So 3, 10 is 0x3A = 58, which the fake divides by 4 to give 14.50, and the last pair
    // 1, 4 is 0x14 = 20, which gives 5.00.
    _uPulseCode record = Value(228, 0.0f, 0.0f, 0, {3, 10, 0, 15, 1, 0, 1, 1, 1, 2, 1, 3, 1, 4});
    auto ctx = Context(kTabDecoded, lwd.Converter());
    const auto out = ConvertDecodedValue(record, ctx, state);

    const auto rows = Rows(out);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], (ListRowTexts{"R1_RT", "14.50", "0x3A", kTime}));
    EXPECT_EQ(rows[1], (ListRowTexts{"R2_RT", "3.75", "0x0F", kTime}));
    EXPECT_EQ(rows[6], (ListRowTexts{"R7_RT", "5.00", "0x14", kTime}));
    // The library is asked once per channel, in row order, and gets the plain hex number with the
    // channel name, so the seventh call carries 0x14 and R7_RT.
    ASSERT_EQ(lwd.calls.size(), 7u);
    EXPECT_EQ(lwd.calls[6], (std::pair<int, std::string>{0x14, "R7_RT"}));

    // Wits: the n-th record under 3649 + n - 1 holds channels 20 .. 19 + n.
    const auto wits = WitsMessages(out);
    ASSERT_EQ(wits.size(), 7u);
    for (std::size_t n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(wits[n - 1].dwData, 3648u + n);
        EXPECT_EQ(wits[n - 1].wParam, kWitsResWParam);
        // The message bytes are decoded again because the claim is about what is sent: each
        // message is a growing snapshot of the channels converted so far, not the finished record
        // repeated.
        const ResDepthRecord sent = ResDepthRecord::Read(wits[n - 1].bytes.data());
        for (std::size_t ch = 0; ch < ResDepthRecord::kChannelCount; ++ch) {
            // With n = 1 only channel 20 is filled, with n = 7 channels 20 to 26. A value of -1
            // marks an unfilled channel, which works as a test here because no raw number in this
            // record converts to -1.
            const bool filled = ch >= 20 && ch < 20 + n;
            EXPECT_EQ(sent.channels[ch] != -1.0f, filled) << ch;
        }
    }
    // One post of the whole record, after the Wits hand-off.
    const auto res = All<ResPostEffect>(out);
    // Seven channels still make one post. A post per channel would hand the receiver the same
    // depth seven times.
    ASSERT_EQ(res.size(), 1u);
    EXPECT_EQ(res[0].lParam, 228);
    EXPECT_EQ(res[0].record.channels[20], 14.5f);
    EXPECT_EQ(res[0].record.channels[26], 5.0f);
    // Channel 27 is the first one past the group of 228, so it shows that the conversion stops
    // after seven channels.
    EXPECT_EQ(res[0].record.channels[27], -1.0f);
    // The bit depth 100 less the LWD resistivity length 10.
    EXPECT_EQ(res[0].record.depth, 90.0f);
    EXPECT_EQ(res[0].record.drillState, DrillStateDrilling);

    // Tab 3: six rows; the first channel is converted but not shown.
    _uPulseCode again = Value(228, 0.0f, 0.0f, 0, {3, 10, 0, 15});
    // Seven channels less the hidden first one leave six rows, so the list opens with the second
    // channel's name.
    const auto rows3 = Rows(ConvertDecodedValue(again, Context(kTabNearBit, lwd.Converter()), state));
    ASSERT_EQ(rows3.size(), 6u);
    EXPECT_EQ(rows3[0].name, "R2_RT");

    // During a replay the channel rows are timed all the same.
    ctx.runMode = kReplayRunMode;
    // Only the first pair is given. Channel rows are an exception to the rule for other rows,
    // whose time stays empty in a replay.
    _uPulseCode replayed = Value(228, 0.0f, 0.0f, 0, {3, 10});
    // Rows returns copies, so the loop can run over them although the outcome they came from is
    // gone by then.
    for (const auto& row : Rows(ConvertDecodedValue(replayed, ctx, state)))
        EXPECT_EQ(row.time, kTime);
}

TEST(DecodedValueConversion, MultiChannelGroupsUseTheirNamesChannelsAndNumbers)
{
    // The name shown in the last row and the name given to the library are kept apart because they
    // can differ, as RIMAG_8 and RIMAG_4_RT do for code 230. The numbers are the expected Wits
    // codes in sending order.
    struct Group { uint8_t code; std::size_t rows; const char* last; const char* conversion; std::size_t firstChannel;
                   std::vector<uint32_t> numbers; };
    // The numbers are listed one by one because they follow no common rule: 229 and 237 count up
    // by one, while 230 sends 3681 twice before it goes on to 3682.
    const Group groups[] = {
        {229, 7, "AR7_RT", "AR7_RT", 27, {3665, 3666, 3667, 3668, 3669, 3670, 3671}},
        {230, 8, "RIMAG_8", "RIMAG_4_RT", 34, {3681, 3681, 3682, 3683, 3684, 3685, 3686, 3687}},
        {237, 8, "GIMAG_8", "GIMAG_RT", 42, {3793, 3794, 3795, 3796, 3797, 3798, 3799, 3800}},
    };
    for (const Group& g : groups) {
        SCOPED_TRACE(int(g.code));
        FakeLwd lwd;
        DecodedValueState state;
        // The first pair is 0x04, which converts to 1.0. The other pairs stay 0 and convert to
        // 0.0, a real reading that must stay distinct from the -1 of an unfilled channel.
        _uPulseCode record = Value(g.code, 0.0f, 0.0f, 0, {0, 4});
        const auto out = ConvertDecodedValue(record, Context(kTabDecoded, lwd.Converter()), state);
        const auto rows = Rows(out);
        ASSERT_EQ(rows.size(), g.rows);
        EXPECT_EQ(rows.back().name, g.last);
        EXPECT_EQ(lwd.calls.back().second, g.conversion);
        std::vector<uint32_t> numbers;
        for (const auto& m : WitsMessages(out))
            numbers.push_back(m.dwData);
        // Comparing whole vectors checks the count, the order and the repeated number at once.
        EXPECT_EQ(numbers, g.numbers);
        const auto res = All<ResPostEffect>(out).at(0).record;
        EXPECT_EQ(res.channels[g.firstChannel], 1.0f);
        EXPECT_EQ(res.channels[g.firstChannel + g.rows - 1], 0.0f);  // raw byte 0
        // The first channel behind the group must stay unfilled. For 229 that is 27 + 7 = 34,
        // which is where the group of 230 begins, so an overrun would write into a neighbouring
        // group.
        EXPECT_EQ(res.channels[g.firstChannel + g.rows], -1.0f);
    }
}

TEST(DecodedValueConversion, ResistivityCodesSetTheirChannelAndDepth)
{
    FakeLwd lwd;
    DecodedValueState state;
    // These three codes carry one channel each: 0x3A gives 14.5 for 213 and 232, and 0x08 gives
    // 2.0 for 227.
    _uPulseCode rs = Value(213, 0.0f, 0.0f, 0, {3, 10});
    _uPulseCode ga = Value(232, 0.0f, 0.0f, 0, {3, 10});
    _uPulseCode rdr = Value(227, 0.0f, 0.0f, 0, {0, 8});
    // The three conversions share one fake, so calls[0] belongs to 213 and calls[1] to 232.
    // Reordering these lines would break the checks on the calls below.
    const auto out213 = ConvertDecodedValue(rs, Context(kTabGamma, lwd.Converter()), state);
    const auto out232 = ConvertDecodedValue(ga, Context(kTabGamma, lwd.Converter()), state);
    const auto out227 = ConvertDecodedValue(rdr, Context(kTabGamma, lwd.Converter()), state);

    const ResDepthRecord r213 = All<ResPostEffect>(out213).at(0).record;
    const ResDepthRecord r232 = All<ResPostEffect>(out232).at(0).record;
    EXPECT_EQ(r213.channels[0], 14.5f);
    EXPECT_EQ(r232.channels[15], 14.5f);
    EXPECT_EQ(All<ResPostEffect>(out227).at(0).record.channels[14], 2.0f);
    EXPECT_EQ(r213.depth, 90.0f);
    // Code 232 is measured 2.18 m deeper than the other resistivity codes. The sum is formed in
    // double and then narrowed, and the test does the same so that the exact comparison holds.
    EXPECT_EQ(r232.depth, static_cast<float>(90.0 + 2.18));
    EXPECT_EQ(r213.drillState, DrillStateDrilling);
    EXPECT_EQ(lwd.calls[0], (std::pair<int, std::string>{0x3A, "RS_RT"}));  // no BCD reading
    EXPECT_EQ(lwd.calls[1].second, "GA_RT");
    // Tab 2 lists 232 but not 213; both go to Wits.
    EXPECT_TRUE(Rows(out213).empty());
    EXPECT_EQ(Rows(out232).at(0), (ListRowTexts{"GA_RT", "14.50", "0x3A", kTime}));
    // Both codes keep their own number as the Wits code, unlike the multi-channel groups with
    // their 3600 and 3700 ranges.
    EXPECT_EQ(WitsMessages(out213).at(0).dwData, 213u);
    EXPECT_EQ(WitsMessages(out232).at(0).dwData, 232u);
}

// Two values handled one after the other: each effect keeps its own copy.
TEST(DecodedValueConversion, EveryPostCarriesItsOwnCopy)
{
    FakeLwd lwd;
    DecodedValueState state;
    _uPulseCode first = Value(50, 25.0f, 1.0f);
    _uPulseCode second = Value(51, 45.0f, 1.0f);
    const auto out1 = ConvertDecodedValue(first, Context(kTabDecoded, lwd.Converter()), state);
    const auto out2 = ConvertDecodedValue(second, Context(kTabDecoded, lwd.Converter()), state);
    // The posts are read only after both conversions have run. A buffer shared by the two outcomes
    // would show the second value here: (25 - 5) / 2 = 10 is expected from the first and (45 - 5)
    // / 2 = 20 from the second.
    const auto g1 = All<GammaPostEffect>(out1).at(0).record;
    const auto g2 = All<GammaPostEffect>(out2).at(0).record;
    EXPECT_EQ(g1.gamma, 10.0f);
    EXPECT_EQ(g1.upGamma, -1.0f);
    EXPECT_EQ(g2.gamma, -1.0f);
    EXPECT_EQ(g2.upGamma, 20.0f);
    // The log and history copies are the record as left after the conversion.
    EXPECT_EQ(All<DecodeLogEffect>(out1).at(0).record, first);
    EXPECT_EQ(All<HistoryEffect>(out1).at(0).record, first);
    // The conversion takes the record by reference and stamps it with the time from the context.
    EXPECT_EQ(first.time, Now());
}

TEST(DecodedValueConversion, CorrectionsAreWrittenBackIntoTheRecord)
{
    FakeLwd lwd;
    DecodedValueState state;
    auto ctx = Context(kTabDecoded, lwd.Converter());

    // The declination 3 is added and the sum wrapped: 359 + 3 = 362 becomes 2. The flag 1 is what
    // sends this survey value to Wits.
    _uPulseCode azimuth = Value(17, 359.0f, 0.1f, 1);
    auto out = ConvertDecodedValue(azimuth, ctx, state);
    EXPECT_FLOAT_EQ(azimuth.value, 2.0f);
    EXPECT_EQ(Rows(out).at(0).value, "2.0");
    // Log, dial and display must all see the corrected value, so the correction has to come before
    // any effect copies the record.
    EXPECT_EQ(All<DecodeLogEffect>(out).at(0).record.value, azimuth.value);
    EXPECT_EQ(All<DialPostEffect>(out).at(0), (DialPostEffect{azimuth.value, 17}));
    EXPECT_EQ(All<DisplayValueEffect>(out).at(0), (DisplayValueEffect{17, azimuth.value}));
    const auto wits = WitsMessages(out);
    // A survey value goes out as a pair, first its depth 100 - 12 = 88 and then the azimuth, each
    // under its own item.
    ASSERT_EQ(wits.size(), 2u);
    EXPECT_EQ(wits[0].value, 88.0f);
    EXPECT_EQ(wits[0].item, kWitsSurveyDepthItem);
    EXPECT_EQ(wits[1].value, azimuth.value);
    EXPECT_EQ(wits[1].item, kWitsAzimuthItem);

    // Switches off: the azimuth stays, the toolface too (still wrapped into [0, 360)).
    ctx.corrections.azimuthDeclination = 0;
    ctx.corrections.toolfaceCorrection = 0;
    _uPulseCode plain = Value(17, 359.0f, 0.1f);
    ConvertDecodedValue(plain, ctx, state);
    EXPECT_EQ(plain.value, 359.0f);
    _uPulseCode toolface = Value(20, 1.0f, 1.4f);
    ConvertDecodedValue(toolface, ctx, state);
    EXPECT_EQ(toolface.value, 1.0f);

    // Toolface correction 3: 1.0 becomes 358.0 and goes to the dial under its code.
    ctx.corrections.toolfaceCorrection = 1;
    // The toolface correction is subtracted, 1 - 3 = -2, and a full turn is added to bring the
    // result back into range.
    _uPulseCode gravity = Value(19, 1.0f, 1.4f);
    out = ConvertDecodedValue(gravity, ctx, state);
    EXPECT_EQ(gravity.value, 358.0f);
    EXPECT_EQ(All<DialPostEffect>(out).at(0), (DialPostEffect{358.0f, 19}));
}

TEST(DecodedValueConversion, DepthsAndTheDepthTestCounter)
{
    FakeLwd lwd;
    DecodedValueState state;
    auto ctx = Context(kTabDecoded, lwd.Converter());

    // The counter stands in for the bit depth and moves on 0.1 m per value.
    ctx.depthTestEnabled = true;
    // With this length at 0 the survey depth equals the bit depth, so the counter can be read
    // directly from the row and the Wits message.
    ctx.gamma.dirZeroLength = 0.0f;
    _uPulseCode a = Value(16, 90.0f, 0.1f, 1);
    _uPulseCode b = Value(16, 90.0f, 0.1f, 1);
    const auto outA = ConvertDecodedValue(a, ctx, state);
    const auto outB = ConvertDecodedValue(b, ctx, state);
    // The first value uses the counter as it stands, and only then does it move on, so 5780.0
    // itself is seen once.
    EXPECT_EQ(outA.depths.bit, 5780.0f);
    EXPECT_EQ(outB.depths.bit, static_cast<float>(5780.0 + 0.1));
    EXPECT_EQ(a.resolution, 5780.0f);  // the survey depth takes the resolution's place
    EXPECT_EQ(Rows(outA).at(0).precision, "5780.00m");
    EXPECT_EQ(WitsMessages(outB).at(0).value, static_cast<float>(5780.0 + 0.1));
    // Off: the counter rests.
    ctx.depthTestEnabled = false;
    _uPulseCode c = Value(22, 40.0f, 1.0f);
    ConvertDecodedValue(c, ctx, state);
    // Two values have moved the counter twice. Each step adds in double and stores a float, so the
    // expected value repeats both roundings instead of adding 0.2 once.
    EXPECT_EQ(state.depthTestCounter, static_cast<float>(static_cast<float>(5780.0 + 0.1) + 0.1));

    // Sensor depths never go below 0; nor does a negative bit depth.
    struct DepthCase { float bit; float gammaZero; float wantGamma; };
    // The subtraction is clamped at 0: 3 - 5 = -2 gives 0, while 8.5 - 5 = 3.5 passes unchanged. A
    // bit depth that is not a number also ends as 0 and does not spread into the records.
    for (const DepthCase& dc : {DepthCase{3.0f, 5.0f, 0.0f}, DepthCase{-2.0f, 0.0f, 0.0f},
                                DepthCase{kNaN, 0.0f, 0.0f}, DepthCase{8.5f, 5.0f, 3.5f}}) {
        auto depthCtx = ctx;
        depthCtx.bitDepth = dc.bit;
        depthCtx.gamma.gammaZeroLength = dc.gammaZero;
        _uPulseCode g = Value(50, 25.0f, 1.0f);
        const auto out = ConvertDecodedValue(g, depthCtx, state);
        EXPECT_EQ(out.depths.gamma, dc.wantGamma) << dc.bit;
        EXPECT_EQ(All<GammaPostEffect>(out).at(0).record.depth, dc.wantGamma) << dc.bit;
    }

    // Survey depth 0: half the resolution, and the resolution kept.
    auto atSurface = ctx;
    // 5 - 12 is below 0, so the survey depth is 0. The row then shows half of 0.8 as the tolerance
    // in place of a depth.
    atSurface.bitDepth = 5.0f;
    atSurface.gamma.dirZeroLength = 12.0f;
    _uPulseCode inc = Value(16, 3.0f, 0.8f);
    const auto out = ConvertDecodedValue(inc, atSurface, state);
    EXPECT_EQ(Rows(out).at(0).precision, "±0.40");
    EXPECT_EQ(inc.resolution, 0.8f);
}

TEST(DecodedValueConversion, InvalidCoefficientLeavesTheValueUnconvertedWithOneBox)
{
    FakeLwd lwd;
    struct Bad { float env; float mud; };
    // Zero, NaN and infinity are bad by themselves. In the last pair both numbers are finite, but
    // (125 + 3e38) / 1e-44 is far beyond a float, so the result has to be judged and not just the
    // coefficient.
    for (const Bad& bad : {Bad{0.0f, 5.0f}, Bad{kNaN, 5.0f}, Bad{kInf, 5.0f}, Bad{1e-44f, -3e38f}}) {
        SCOPED_TRACE(bad.env);
        // The state remembers that the box was shown, so each bad pair needs a new one to start
        // from silence.
        DecodedValueState state;
        auto ctx = Context(kTabDecoded, lwd.Converter());
        ctx.gamma.envCoefficient = bad.env;
        ctx.gamma.mudExtraCounts = bad.mud;
        int boxes = 0;
        for (int i = 0; i < 10; ++i) {
            _uPulseCode record = Value(50, 125.0f, 1.0f);
            const auto out = ConvertDecodedValue(record, ctx, state);
            boxes += static_cast<int>(All<CoefficientBoxEffect>(out).size());
            // The row still appears with its tolerance and time. Only the value cell is empty, so
            // the list shows that something was received.
            EXPECT_EQ(Rows(out).at(0), (ListRowTexts{"Gamma", "", "±0.50", kTime}));
            EXPECT_TRUE(All<GammaPostEffect>(out).empty());
            EXPECT_TRUE(All<ResPostEffect>(out).empty());
            EXPECT_TRUE(All<DatabaseEffect>(out).empty());
            EXPECT_TRUE(All<WitsEffect>(out).empty());
            // Still logged (with the count), kept and sent to the driller's display.
            EXPECT_EQ(All<DecodeLogEffect>(out).at(0).record.value, 125.0f);
            EXPECT_EQ(All<HistoryEffect>(out).size(), 1u);
            EXPECT_EQ(All<DisplayValueEffect>(out).size(), 1u);
        }
        // Ten bad values in a row raise one box, not ten.
        EXPECT_EQ(boxes, 1);
        // A good coefficient in between: the next bad value tells again.
        auto good = ctx;
        good.gamma.envCoefficient = 2.0f;
        good.gamma.mudExtraCounts = 5.0f;
        _uPulseCode ok = Value(50, 125.0f, 1.0f);
        // The conversion (125 - 5) / 2 = 60 succeeds, and that success resets the memory of the
        // box in the shared state.
        EXPECT_EQ(All<GammaPostEffect>(ConvertDecodedValue(ok, good, state)).size(), 1u);
        _uPulseCode bad2 = Value(50, 125.0f, 1.0f);
        EXPECT_EQ(All<CoefficientBoxEffect>(ConvertDecodedValue(bad2, ctx, state)).size(), 1u);
    }
}

TEST(DecodedValueConversion, UnusableLwdResultsCountAsMinusOne)
{
    DecodedValueState state;
    // 1e300 is a finite double but does not fit a float, so it has to be caught before or while
    // narrowing.
    for (double result : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
        SCOPED_TRACE(result);
        auto ctx = Context(kTabDecoded, [result](int, const char*) { return result; });
        _uPulseCode record = Value(213, 0.0f, 0.0f, 0, {3, 10});
        const auto out = ConvertDecodedValue(record, ctx, state);
        EXPECT_EQ(Rows(out).at(0).value, "-1.00");
        EXPECT_EQ(All<ResPostEffect>(out).at(0).record.channels[0], -1.0f);
        // The -1 is treated as a result like others: the row, the post and the Wits message all
        // still go out.
        EXPECT_EQ(WitsMessages(out).size(), 1u);
    }
    // A converter that holds no function stands for a library that could not be used. It gives the
    // same -1.00 and must not be called.
    auto noLibrary = Context(kTabDecoded, LwdConverter{});
    _uPulseCode record = Value(208, 0.0f, 0.0f, 0, {1, 2});
    EXPECT_EQ(Rows(ConvertDecodedValue(record, noLibrary, state)).at(0).value, "-1.00");
}

TEST(DecodedValueConversion, ReplayLeavesTheTimeEmptyAndTheLogAlone)
{
    FakeLwd lwd;
    DecodedValueState state;
    auto ctx = Context(kTabDecoded, lwd.Converter());
    ctx.runMode = kReplayRunMode;
    _uPulseCode record = Value(16, 3.0f, 0.1f, 1);
    const auto out = ConvertDecodedValue(record, ctx, state);
    EXPECT_EQ(Rows(out).at(0).time, "");
    // Against a live value of this code the Wits, log and display effects are missing.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"row", "dial", "history"}));
    EXPECT_EQ(All<HistoryEffect>(out).at(0).record.time, Now());  // the time of receipt
}

TEST(DecodedValueConversion, AReplayedValueIsListedDrawnAndKeptButGoesNowhereLive)
{
    struct Case {
        _uPulseCode record;
        std::vector<std::string> live;
        std::vector<std::string> replayed;
    };
    // The replayed list is the live one less each effect that reaches outside the views. For code
    // 50 the gamma and resistivity posts drop out as well, so only the row and the history remain.
    const Case cases[] = {
        {Value(16, 3.0f, 0.1f, 1), {"row", "dial", "wits", "log", "history", "display"}, {"row", "dial", "history"}},
        {Value(50, 100.0f), {"database", "row", "gamma", "res", "wits", "log", "history", "display"}, {"row", "history"}},
    };
    FakeLwd lwd;
    for (const Case& c : cases) {
        for (const bool replay : {false, true}) {
            DecodedValueState state;
            auto ctx = Context(kTabDecoded, lwd.Converter());
            ctx.runMode = replay ? kReplayRunMode : 3;
            // The conversion writes into its argument, so it gets a copy and the table entry stays
            // fit for the second run.
            _uPulseCode record = c.record;
            EXPECT_EQ(Names(ConvertDecodedValue(record, ctx, state)), replay ? c.replayed : c.live)
                << int(c.record.code) << (replay ? " replayed" : " live");
        }
    }
}

}  // namespace
