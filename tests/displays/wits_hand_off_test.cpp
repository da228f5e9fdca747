/*
 * Checks which messages one decoded value produces for Wits, without any connection. WitsHandOff
 * takes a code with its flags, value, survey depth and prepared records, and returns the messages
 * in sending order with a count of those refused. Survey angles travel as a pair, depth first;
 * gamma and resistivity travel as serialized records. The tests build the expected bytes through
 * the records' own Write, so they check selection, numbering and order rather than the byte
 * layout. The last test covers values that are not finite.
 */
#include "displays/wits_hand_off.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace displays;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Write fills a buffer it is given, so the vector must have the full kSize before the call.
std::vector<uint8_t> Bytes(const GammaDepthRecord& r)
{
    std::vector<uint8_t> out(GammaDepthRecord::kSize);
    r.Write(out.data());
    return out;
}

std::vector<uint8_t> Bytes(const ResDepthRecord& r)
{
    std::vector<uint8_t> out(ResDepthRecord::kSize);
    r.Write(out.data());
    return out;
}

// The members a survey message does not use must be zero or empty, since messages are compared
// whole.
WitsMessage Survey(float value, int32_t item)
{
    return {WitsMessage::Kind::SurveyValue, value, item, 0, 0, {}};
}

// The first number tells the record type, 0 for gamma and 2 for resistivity; the second is the
// number the value is sent under.
WitsMessage Copy(uint32_t wParam, uint32_t dwData, std::vector<uint8_t> bytes)
{
    return {WitsMessage::Kind::CopyData, 0.0f, 0, wParam, dwData, std::move(bytes)};
}

// A gamma record as the decoded-value list builds it: one slot set, the others -1.0.
GammaDepthRecord GammaWith(std::size_t slot, float v)
{
    GammaDepthRecord r;
    // The slot order is that of codes 50 to 54, so code - 50 is the index. The LWD codes have
    // another order and need the lwdSlots table below.
    float* slots[] = {&r.gamma, &r.upGamma, &r.downGamma, &r.leftGamma, &r.rightGamma};
    *slots[slot] = v;
    r.depth = 1234.5f;
    r.drillState = DrillStateDrilling;
    r.time = {45052.29733796296, 0};
    return r;
}

// The resistivity template: every channel -1.0, spare after the depth -1.0.
ResDepthRecord ResTemplate()
{
    ResDepthRecord r;
    r.channels.fill(-1.0f);
    r.depth = 2000.25f;
    const float minusOne = -1.0f;
    // The spare is raw bytes, so the float goes in by its bit pattern.
    std::memcpy(r.spare224.data(), &minusOne, 4);
    r.drillState = DrillStateRemeasure;
    r.time = {45052.5, 0};
    return r;
}

TEST(WitsHandOff, EachCodeGivesItsMessagesInOrder)
{
    WitsHandOffInput base;
    base.surveyDepth = std::max(0.0f, 100.0f - 12.0f);  // bit depth less the directional zero length

    struct Case {
        const char* name;
        WitsHandOffInput input;
        std::vector<WitsMessage> expected;
    };
    std::vector<Case> cases;
    // The edit runs before add returns, so the lambdas below may capture loop variables by
    // reference.
    auto add = [&](const char* name, auto edit, std::vector<WitsMessage> expected) {
        WitsHandOffInput in = base;
        edit(in);
        cases.push_back({name, in, std::move(expected)});
    };

    // Bit 0 of the flags marks the survey sequence: 1 and 0x03 send the pair, 0x02 and 0 send
    // nothing. The depth, item 15, must come before the angle it belongs to.
    add("inclination of the survey sequence", [](auto& in) { in.code = 16; in.flags = 1; in.value = 3.25f; },
        {Survey(88.0f, 15), Survey(3.25f, 16)});
    add("azimuth of the survey sequence", [](auto& in) { in.code = 17; in.flags = 0x03; in.value = 359.5f; },
        {Survey(88.0f, 15), Survey(359.5f, 17)});
    // Depth 0 is a valid depth and is sent like any other.
    add("survey depth 0", [](auto& in) { in.code = 16; in.flags = 1; in.value = 1.0f; in.surveyDepth = 0.0f; },
        {Survey(0.0f, 15), Survey(1.0f, 16)});
    add("inclination outside the survey sequence", [](auto& in) { in.code = 16; in.flags = 0x02; in.value = 3.0f; }, {});
    add("azimuth outside the survey sequence", [](auto& in) { in.code = 17; in.value = 3.0f; }, {});
    for (int code : {0, 18, 19, 20, 22, 49, 55, 207, 231, 238, 255})
        add("a code Wits never gets", [code](auto& in) { in.code = code; in.flags = 1; }, {});

    for (int code = 50; code <= 54; ++code) {
        const auto record = GammaWith(static_cast<std::size_t>(code - 50), 56.5f);
        add("gamma", [&](auto& in) { in.code = code; in.gamma = record; },
            {Copy(0, static_cast<uint32_t>(code), Bytes(record))});
    }
    // 208 goes as 50, its value in the average slot; whatever list tab is selected.
    const auto agr = GammaWith(0, 77.25f);
    // 208 is the one LWD gamma code that is renumbered; 209 to 212 keep their own numbers.
    add("LWD average gamma", [&](auto& in) { in.code = 208; in.gamma = agr; }, {Copy(0, 50, Bytes(agr))});
    const std::size_t lwdSlots[] = {1, 4, 2, 3};  // 209 up, 210 right, 211 down, 212 left
    for (int code = 209; code <= 212; ++code) {
        const auto record = GammaWith(lwdSlots[code - 209], 12.0f);
        add("LWD gamma", [&](auto& in) { in.code = code; in.gamma = record; },
            {Copy(0, static_cast<uint32_t>(code), Bytes(record))});
    }
    for (int code : {213, 220, 227, 232, 236}) {
        ResDepthRecord record = ResTemplate();
        // Codes 213 to 227 fill channels 0 to 14 and 232 to 236 continue with 15 to 19: 220 is
        // channel 7 and 236 is channel 19. The multi-channel codes lie between the two runs, hence
        // the jump.
        record.channels[code <= 227 ? code - 213 : code - 232 + 15] = 8.5f;
        add("single resistivity channel", [&](auto& in) { in.code = code; in.res = record; },
            {Copy(2, static_cast<uint32_t>(code), Bytes(record))});
    }

    for (const auto& c : cases) {
        const WitsHandOffResult out = WitsHandOff(c.input);
        EXPECT_EQ(out.messages, c.expected) << c.name << ", code " << c.input.code;
        EXPECT_EQ(out.refused, 0) << c.name;
    }
}

// Each message repeats the channels already sent and adds one more; later channels stay at -1.0.
// The first number is code x 16 + 1, so 229 starts at 3665. Code 230 uses 3681 twice, which leaves
// its eighth channel at 3687 and not 3688.
TEST(WitsHandOff, MultiChannelCodesSendOneGrowingRecordPerChannel)
{
    struct Case {
        int code;
        std::size_t first;
        std::vector<uint32_t> numbers;
    };
    const std::vector<Case> cases = {
        {228, 20, {3649, 3650, 3651, 3652, 3653, 3654, 3655}},
        {229, 27, {3665, 3666, 3667, 3668, 3669, 3670, 3671}},
        {230, 34, {3681, 3681, 3682, 3683, 3684, 3685, 3686, 3687}},  // "RIMAG_2" as 3681
        {237, 42, {3793, 3794, 3795, 3796, 3797, 3798, 3799, 3800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        WitsHandOffInput in;
        in.code = c.code;
        in.res = ResTemplate();
        // Each channel gets its own value, so a swapped or skipped channel shows up in the bytes.
        for (std::size_t k = 0; k < c.numbers.size(); ++k)
            in.res.channels[c.first + k] = 10.0f + static_cast<float>(k);

        const WitsHandOffResult out = WitsHandOff(in);
        ASSERT_EQ(out.messages.size(), c.numbers.size());
        for (std::size_t k = 0; k < c.numbers.size(); ++k) {
            // Record k: the template with channels 1..k of the value.
            ResDepthRecord expected = ResTemplate();
            for (std::size_t j = 0; j <= k; ++j)
                expected.channels[c.first + j] = 10.0f + static_cast<float>(j);
            EXPECT_EQ(out.messages[k], Copy(2, c.numbers[k], Bytes(expected))) << "channel " << k + 1;
        }
    }
    // Code 229's seventh record holds channels 27 to 33 and nothing else.
    WitsHandOffInput in;
    in.code = 229;
    in.res = ResTemplate();
    for (std::size_t ch = 27; ch <= 33; ++ch)
        in.res.channels[ch] = static_cast<float>(ch);
    // The result is a temporary that dies with this statement, so the record has to be read out of
    // it by value. The call to at throws if there are fewer than seven messages.
    const auto seventh = ResDepthRecord::Read(WitsHandOff(in).messages.at(6).bytes.data());
    for (std::size_t ch = 0; ch < ResDepthRecord::kChannelCount; ++ch)
        EXPECT_EQ(seventh.channels[ch], ch >= 27 && ch <= 33 ? static_cast<float>(ch) : -1.0f) << ch;
}

// One bad float holds back the whole message, and the refused count rises once per message or
// survey pair that is held back.
TEST(WitsHandOff, NonFiniteValuesAndRecordsAreNotSent)
{
    struct Case {
        const char* name;
        WitsHandOffInput input;
        std::size_t sent;
        int refused;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto edit, std::size_t sent, int refused) {
        WitsHandOffInput in;
        in.res = ResTemplate();
        in.gamma = GammaWith(0, 1.0f);
        edit(in);
        cases.push_back({name, in, sent, refused});
    };
    add("NaN inclination", [](auto& in) { in.code = 16; in.flags = 1; in.value = kNaN; in.surveyDepth = 10.f; }, 0, 1);
    // Either half of the pair being bad stops both, counted once: an angle without its depth, or a
    // depth without its angle, must not go out.
    add("infinite survey depth", [](auto& in) { in.code = 17; in.flags = 1; in.value = 1.f; in.surveyDepth = kInf; }, 0, 1);
    // The sequence flag is decisive before the finite check, so a value that would not be sent
    // anyway does not count as refused.
    add("NaN outside the survey sequence: nothing to refuse", [](auto& in) { in.code = 16; in.value = kNaN; }, 0, 0);
    add("gamma value NaN", [](auto& in) { in.code = 50; in.gamma.gamma = kNaN; }, 0, 1);
    add("gamma depth infinite", [](auto& in) { in.code = 208; in.gamma.depth = -kInf; }, 0, 1);
    // Read as a little-endian float these bytes are 0x7FC00000, a NaN. The spare is checked like a
    // real field because its bytes go out with the record.
    add("gamma spare holding NaN bits", [](auto& in) { in.code = 51; in.gamma.spare = {0x00, 0x00, 0xC0, 0x7F}; }, 0, 1);
    add("gamma date NaN", [](auto& in) { in.code = 52; in.gamma.time.date = std::nan(""); }, 0, 1);
    add("resistivity channel infinite", [](auto& in) { in.code = 215; in.res.channels[2] = kInf; }, 0, 1);
    add("resistivity tvd NaN", [](auto& in) { in.code = 233; in.res.tvd = kNaN; }, 0, 1);
    // Code 213 sets channel 0, yet the NaN in channel 40 refuses the record: the check covers
    // everything sent, not just the channel of the code.
    add("a NaN in another channel of the record", [](auto& in) { in.code = 213; in.res.channels[40] = kNaN; }, 0, 1);
    // Records 1 and 2 hold only good channels; from the third on the NaN is in every record.
    add("multi-channel, third channel NaN", [](auto& in) {
        in.code = 229;
        for (std::size_t ch = 27; ch <= 33; ++ch)
            in.res.channels[ch] = 1.0f;
        // Channel 29 is the third of 27 to 33. Records 1 and 2 still hold -1.0 there and go out;
        // records 3 to 7 contain the NaN, giving 2 sent and 5 refused.
        in.res.channels[29] = kNaN;
    }, 2, 5);
    for (const auto& c : cases) {
        const WitsHandOffResult out = WitsHandOff(c.input);
        EXPECT_EQ(out.messages.size(), c.sent) << c.name;
        EXPECT_EQ(out.refused, c.refused) << c.name;
        for (const auto& m : out.messages)
            EXPECT_TRUE(std::isfinite(m.value)) << c.name;
    }
}

}  // namespace
