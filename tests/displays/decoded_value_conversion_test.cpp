// The conversion of decoded values into list rows, texts and effects: codes by tab, the gamma
// records and the LWD gamma.

#include "displays/decoded_value_conversion.h"

#include "decoded_value_conversion_fixture.h"

using namespace decodedvaluetest;

namespace {

// ---- Codes x tabs

struct TableCase {
    uint8_t code;
    uint8_t flags;
    float value;
    float resolution;
    std::vector<uint8_t> raw;
    ListRowTexts row;                    // texts of the tab's own row (time added below)
    // For example 0b0101 means tabs 0 and 2. The lowest bit is tab 0.
    unsigned tabsWithRow;                // bit t: tab t adds the row
    std::vector<std::string> effects;    // on tab 0; the first "row" is the tab's own
};

// Builds the expectations for the fixture's context. A blank time is left in each row because the
// test fills in the fixed time itself.
std::vector<TableCase> Cases()
{
    // Each code, even an unknown one, ends with these three effects in this order.
    const std::vector<std::string> tail = {"log", "history", "display"};
    // Takes the leading effects by value so that it can extend and return them. It refers to the
    // local tail, so it must not outlive this function.
    auto with = [&tail](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<std::string> lwdGamma = with({"row", "gamma", "res", "wits"});
    // Differs from the LWD gamma list only in the database call, which comes before the row.
    const std::vector<std::string> gamma = with({"database", "row", "gamma", "res", "wits"});
    // The row texts follow from the context. Code 16 shows the survey depth 100 - 12 = 88, code 18
    // gives 10 - 3 = 7 with half of 1.4 as tolerance, and code 50 gives (125 - 5) / 2 = 60. Code
    // 208 reads 0x12 as decimal 12 and gives 3.00, while 213 reads 0x3A as 58 and gives 14.50.
    // Code 99 is unknown and gets a blank row.
    return {
        {16, 1, 45.5f, 0.1f, {}, {"井斜", "45.50", "88.00m", ""}, 0b0011, with({"row", "dial", "wits"})},
        {16, 0, 45.5f, 0.1f, {}, {"井斜", "45.50", "88.00m", ""}, 0b0001, with({"row", "dial"})},
        {17, 1, 359.0f, 0.1f, {}, {"方位", "2.0", "±0.05", ""}, 0b0011, with({"row", "dial", "wits"})},
        {18, 0, 10.0f, 1.4f, {}, {"工具面", "7.0", "±0.70", ""}, 0b0001, with({"row", "dial"})},
        {50, 0, 125.0f, 1.0f, {}, {"Gamma", "60.0", "±0.50", ""}, 0b0101, gamma},
        {50, 1, 125.0f, 1.0f, {}, {"Gamma", "60.0", "±0.50", ""}, 0b0111, gamma},
        {51, 0, 25.0f, 1.0f, {}, {"上Gamma", "10.0", "±0.50", ""}, 0b0101, gamma},
        {208, 0, 0.0f, 0.0f, {1, 2}, {"AGR_GRA", "3.00", "0x12", ""}, 0b0101, lwdGamma},
        {209, 0, 0.0f, 0.0f, {4, 0}, {"AGR_GR_U", "10.00", "0x40", ""}, 0b0101, lwdGamma},
        {213, 0, 0.0f, 0.0f, {3, 10}, {"RS_RT", "14.50", "0x3A", ""}, 0b0001, with({"row", "res", "wits"})},
        {228, 0, 0.0f, 0.0f, {3, 10, 0, 15}, {"R1_RT", "14.50", "0x3A", ""}, 0b0001,
         with({"row", "row", "row", "row", "row", "row", "row", "wits", "res"})},
        {231, 0, 0.0f, 0.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         {"RIT_STR", "0123456789ABCDEF", "", ""}, 0b0001, with({"row"})},
        {99, 0, 7.0f, 0.0f, {}, {"", "", "", ""}, 0b0001, with({"row"})},
    };
}

TEST(DecodedValueConversion, CodesByTabGiveRowsTextsAndOrderedEffects)
{
    for (const TableCase& c : Cases()) {
        for (int tab = 0; tab <= 3; ++tab) {
            SCOPED_TRACE("code " + std::to_string(c.code) + " flags " + std::to_string(c.flags) + " tab " +
                         std::to_string(tab));
            // A new fake and state for each pair of code and tab keep one case from influencing
            // the next.
            FakeLwd lwd;
            DecodedValueState state;
            _uPulseCode record = Value(c.code, c.value, c.resolution, c.flags, c.raw);
            const DecodedValueOutcome out = ConvertDecodedValue(record, Context(tab, lwd.Converter()), state);

            // With 0b0101 and tab 2 the shift leaves 0b01, so a row is expected.
            const bool ownRow = ((c.tabsWithRow >> tab) & 1u) != 0;
            EXPECT_EQ(out.rowAdded, ownRow);
            std::vector<std::string> expected = c.effects;
            // Only the first row is taken out. Code 228 therefore keeps its six other channel rows
            // on tabs 1 to 3 although rowAdded is false. The erase needs a match, so each effects
            // list in the table must contain a row.
            if (!ownRow)
                expected.erase(std::find(expected.begin(), expected.end(), "row"));
            EXPECT_EQ(Names(out), expected);

            const auto rows = Rows(out);
            if (ownRow) {
                ASSERT_FALSE(rows.empty());
                ListRowTexts want = c.row;
                want.time = kTime;
                // Only the tab's own row is compared in full. The further rows of 228 are counted
                // through the effect names above.
                EXPECT_EQ(rows.front(), want);
            }
        }
    }
}

TEST(DecodedValueConversion, GammaCodesBuildOneSlotRecordsAndTheDatabaseCall)
{
    FakeLwd lwd;
    DecodedValueState state;
    _uPulseCode record = Value(50, 125.0f, 1.0f);
    const auto out = ConvertDecodedValue(record, Context(kTabDecoded, lwd.Converter()), state);

    const auto db = All<DatabaseEffect>(out);
    ASSERT_EQ(db.size(), 1u);
    // The database gets the converted value 60 at the gamma depth 100 - 5 = 95, not the raw count.
    EXPECT_EQ(db[0], (DatabaseEffect{Now(), 95.0f, 60.0f, 50}));

    const auto gamma = All<GammaPostEffect>(out);
    ASSERT_EQ(gamma.size(), 1u);
    // A new record has its gamma slots at -1, so setting one slot and comparing whole records also
    // proves that the other four were left alone.
    GammaDepthRecord want;
    want.gamma = 60.0f;
    want.depth = 95.0f;
    want.drillState = DrillStateDrilling;
    want.time = Now();
    // The second member is the code under which the views receive the record.
    EXPECT_EQ(gamma[0], (GammaPostEffect{want, 50}));

    const auto res = All<ResPostEffect>(out);
    ASSERT_EQ(res.size(), 1u);
    EXPECT_EQ(res[0].lParam, 50);
    EXPECT_EQ(res[0].record.channels[50], 60.0f);
    EXPECT_EQ(res[0].record.depth, 95.0f);  // the gamma depth, not the resistivity one
    EXPECT_EQ(res[0].record.drillState, DrillStateDrilling);
    // The spare bytes are read back as a float because they carry the same -1 as an unfilled
    // channel.
    EXPECT_EQ(Spare224(res[0].record), -1.0f);
    EXPECT_EQ(res[0].record.time, Now());

    // The record keeps the count; Wits gets the gamma record under the code.
    EXPECT_EQ(record.value, 125.0f);
    // The received count stays in the record, unlike a corrected azimuth or toolface, which is
    // written back.
    const auto wits = WitsMessages(out);
    ASSERT_EQ(wits.size(), 1u);
    EXPECT_EQ(wits[0].dwData, 50u);
    EXPECT_EQ(wits[0].bytes.size(), GammaDepthRecord::kSize);

    // 51: up slot, and a resistivity record without channel and state 0.
    _uPulseCode up = Value(51, 25.0f, 1.0f);
    // The count gives (25 - 5) / 2 = 10.
    const auto out51 = ConvertDecodedValue(up, Context(kTabDecoded, lwd.Converter()), state);
    const auto gamma51 = All<GammaPostEffect>(out51);
    ASSERT_EQ(gamma51.size(), 1u);
    EXPECT_EQ(gamma51[0].record.upGamma, 10.0f);
    EXPECT_EQ(gamma51[0].record.gamma, -1.0f);
    const auto res51 = All<ResPostEffect>(out51);
    ASSERT_EQ(res51.size(), 1u);
    for (float ch : res51[0].record.channels)
        EXPECT_EQ(ch, -1.0f);
    EXPECT_EQ(res51[0].record.drillState, DrillStateNone);
    // Here the depth is the resistivity one, 100 - 10 = 90, whereas code 50 stamps its resistivity
    // record with the gamma depth 95.
    EXPECT_EQ(res51[0].record.depth, 90.0f);

    // No resistivity post while the LWD resistivity sensor is at 0.
    auto shallow = Context(kTabDecoded, lwd.Converter());
    // 100 - 150 is below 0 and is clamped to 0, and that depth suppresses the post.
    shallow.gamma.lwdResZeroLength = 150.0f;
    _uPulseCode again = Value(50, 125.0f, 1.0f);
    EXPECT_TRUE(All<ResPostEffect>(ConvertDecodedValue(again, shallow, state)).empty());
}

TEST(DecodedValueConversion, LwdGammaIsHandedOnWhateverTheTab)
{
    FakeLwd lwd;
    DecodedValueState state;
    // 209 on tab 3: no row, yet up gamma and channel 51 go out under 209, to Wits too.
    _uPulseCode record = Value(209, 0.0f, 0.0f, 0, {4, 0});
    const auto out = ConvertDecodedValue(record, Context(kTabNearBit, lwd.Converter()), state);
    EXPECT_TRUE(Rows(out).empty());
    // The value is converted once even though the tab shows no row, because the posts need it.
    ASSERT_EQ(lwd.calls.size(), 1u);
    EXPECT_EQ(lwd.calls[0], (std::pair<int, std::string>{40, "AGR_GR1"}));  // BcdToInt(0x40)

    const auto gamma = All<GammaPostEffect>(out);
    ASSERT_EQ(gamma.size(), 1u);
    EXPECT_EQ(gamma[0].lParam, 209);
    EXPECT_EQ(gamma[0].record.upGamma, 10.0f);
    EXPECT_EQ(gamma[0].record.gamma, -1.0f);
    // 100 - 3 = 97, the depth of the LWD gamma sensor.
    EXPECT_EQ(gamma[0].record.depth, 97.0f);  // LWD gamma sensor
    const auto res = All<ResPostEffect>(out);
    ASSERT_EQ(res.size(), 1u);
    EXPECT_EQ(res[0].lParam, 209);
    EXPECT_EQ(res[0].record.channels[51], 10.0f);
    EXPECT_EQ(res[0].record.depth, 97.0f);
    const auto wits = WitsMessages(out);
    ASSERT_EQ(wits.size(), 1u);
    EXPECT_EQ(wits[0].dwData, 209u);

    // 208 goes to the views and to Wits as 50, stamped with the gamma probe's depth.
    _uPulseCode average = Value(208, 0.0f, 0.0f, 0, {1, 2});
    // The digits 1 and 2 read as decimal 12 and give 3.0. Only this LWD code changes its number on
    // the way out, so receivers handle it like code 50 and it must carry that code's depth 95
    // instead of 97.
    const auto out208 = ConvertDecodedValue(average, Context(kTabNearBit, lwd.Converter()), state);
    ASSERT_EQ(All<GammaPostEffect>(out208).size(), 1u);
    EXPECT_EQ(All<GammaPostEffect>(out208)[0].lParam, 50);
    EXPECT_EQ(All<GammaPostEffect>(out208)[0].record.gamma, 3.0f);
    EXPECT_EQ(All<GammaPostEffect>(out208)[0].record.depth, 95.0f);
    EXPECT_EQ(All<ResPostEffect>(out208)[0].record.channels[50], 3.0f);
    EXPECT_EQ(WitsMessages(out208).at(0).dwData, 50u);
    // The renaming does not extend to the database: only a value received as 50 or 51 is stored
    // there.
    EXPECT_TRUE(All<DatabaseEffect>(out208).empty());

    // Slots and channels of 210..212 follow their names (right, down, left).
    struct Slot { uint8_t code; float GammaDepthRecord::*slot; std::size_t channel; const char* conversion; };
    // Neither the channels nor the slots run in code order: 210 fills channel 54, 211 fills 52 and
    // 212 fills 53. The member pointer lets one loop check a different slot for each code.
    for (const Slot& s : {Slot{210, &GammaDepthRecord::rightGamma, 54, "AGR_GR2"},
                          Slot{211, &GammaDepthRecord::downGamma, 52, "AGR_GR3"},
                          Slot{212, &GammaDepthRecord::leftGamma, 53, "AGR_GR4"}}) {
        // A fake of its own makes calls.at(0) the call for this code.
        FakeLwd one;
        _uPulseCode r = Value(s.code, 0.0f, 0.0f, 0, {0, 8});
        const auto o = ConvertDecodedValue(r, Context(kTabDecoded, one.Converter()), state);
        EXPECT_EQ(All<GammaPostEffect>(o).at(0).record.*s.slot, 2.0f) << int(s.code);
        EXPECT_EQ(All<ResPostEffect>(o).at(0).record.channels[s.channel], 2.0f) << int(s.code);
        EXPECT_EQ(one.calls.at(0).second, s.conversion);
    }
}

}  // namespace
