/*
 * Turns one decoded value into an ordered list of effects for the caller to carry out; nothing is
 * posted, written or shown here. ConvertDecodedValue stamps the record, derives the sensor depths,
 * looks up the code's rule in a table built once, and branches on its kind to build row texts,
 * gamma or resistivity records and Wits input. Effects hold copies, so each is added after the
 * fields it copies are final. What carries over between values lives in the state passed in by the
 * caller. A replay drops the live-only effects near the end.
 */
#include "displays/decoded_value_conversion.h"

#include "core/survey/parameter_codes.h"
#include "platform/byte_io.h"
#include "platform/text.h"
#include "shared/utilities.h"

#include <cmath>

namespace displays {

using platform::FormatC;

namespace {

constexpr const char* kTextFormat1 = "%0.1f";
constexpr const char* kLwdValueFormat = "%.2f";
constexpr const char* kLwdRawFormat = "0x%02X";

// Holds one rule per possible code byte. Codes the constructor does not set keep the default: kind
// None, empty name, slot and channel -1.
struct RuleTable {
    std::array<CodeRule, 256> rules{};

    void Set(int code, CodeKind kind, const char* name, const char* conversion = "", int gammaSlot = -1,
             int resChannel = -1)
    {
        rules[static_cast<std::size_t>(code)] = CodeRule{kind, name, conversion, gammaSlot, resChannel};
    }

    RuleTable()
    {
        using namespace param_code;
        Set(kInclination, CodeKind::Inclination, "井斜");
        Set(kAzimuth, CodeKind::Azimuth, "方位");
        const char* toolfaces[] = {"工具面", "重力工具面", "磁性工具面"};
        // Runs of consecutive codes are filled by offset, so the order of the names must follow
        // the codes: i = 0, 1, 2 gives 18, 19, 20.
        for (int i = 0; i < 3; ++i)
            Set(kToolface + i, CodeKind::Toolface, toolfaces[i]);
        const char* plain1[] = {"地磁倾角", "探管温度", "电池电压", "参考值"};
        for (int i = 0; i < 4; ++i)
            Set(kMagneticDip + i, CodeKind::Plain1, plain1[i]);
        const char* plain4[] = {"Gx", "Gy", "Gz", "Mx", "My", "Mz", "GT", "MT"};
        for (int i = 0; i < 8; ++i)
            Set(kGravityX + i, CodeKind::Plain4, plain4[i]);
        const char* gammas[] = {"Gamma", "上Gamma", "下Gamma", "左Gamma", "右Gamma"};
        // Here i is both the offset from the total's code and the gamma slot. Only the total has a
        // resistivity channel; the other four keep -1, which ConvertDecodedValue tests before
        // storing.
        for (int i = 0; i < 5; ++i)
            Set(kGammaTotal + i, CodeKind::Gamma, gammas[i], "", i,
                i == 0 ? static_cast<int>(res_channel::kAziGamma) : -1);
        // LWD gamma: slot and resistivity channel follow the name (U up, R right, D down, L left).
        Set(kLwdGammaAverage, CodeKind::LwdGamma, "AGR_GRA", "AGR_GR1", 0, 50);
        // The AGR_GR numbers run up, right, down, left, but the slots run up, down, left, right.
        // So code 210 (right) converts as AGR_GR2 yet fills slot 4 and channel 54.
        Set(kLwdGammaUp, CodeKind::LwdGamma, "AGR_GR_U", "AGR_GR1", 1, 51);
        Set(kLwdGammaRight, CodeKind::LwdGamma, "AGR_GR_R", "AGR_GR2", 4, 54);
        Set(kLwdGammaDown, CodeKind::LwdGamma, "AGR_GR_D", "AGR_GR3", 2, 52);
        Set(kLwdGammaLeft, CodeKind::LwdGamma, "AGR_GR_L", "AGR_GR4", 3, 53);
        const char* res[] = {"RS_RT", "RSU_RT", "RSD_RT", "RSL_RT", "RSR_RT", "RM_RT", "RMU_RT", "RMD_RT",
                             "RML_RT", "RMR_RT", "RD_RT", "RDU_RT", "RDD_RT", "RDL_RT", "RDR_RT"};
        // Row name and conversion channel are the same text, and i is the resistivity channel:
        // codes 213..227 fill channels 0..14.
        for (int i = 0; i < 15; ++i)
            Set(kLwdResShallow + i, CodeKind::LwdRes, res[i], res[i], -1, i);
        const char* resGamma[] = {"GA_RT", "GU_RT", "GD_RT", "GL_RT", "GR_RT"};
        for (int i = 0; i < 5; ++i)
            Set(kLwdResGammaAverage + i, CodeKind::LwdResGamma, resGamma[i], resGamma[i], -1,
                static_cast<int>(res_channel::kResGamma) + i);
        // Only the kind is set here; the names and channels of these codes come from MultiChannel.
        for (int code : {kLwdResNormal, kLwdResBoundary, kLwdResImage, kLwdGammaImage})
            Set(code, CodeKind::MultiChannel, "");
        Set(kLwdRitStr, CodeKind::RitStr, "RIT_STR");
    }
};

const RuleTable& Rules()
{
    // Built on first use and kept until the program ends, so the references DecodedCodeRule hands
    // out stay valid.
    static const RuleTable table;
    return table;
}

// With no shared conversion name each row converts under its own: k = 2 uses R3_RT and fills
// channel firstChannel + 2.
const MultiChannelRule kNormalRule{7, {"R1_RT", "R2_RT", "R3_RT", "R4_RT", "R5_RT", "R6_RT", "R7_RT"}, nullptr,
                                   res_channel::kNormal};
const MultiChannelRule kBoundaryRule{
    7, {"AR1_RT", "AR2_RT", "AR3_RT", "AR4_RT", "AR5_RT", "AR6_RT", "AR7_RT"}, nullptr, res_channel::kBoundary};
// All eight rows convert under the one name RIMAG_4_RT; the row names serve only as list text.
const MultiChannelRule kResImageRule{
    8, {"RIMAG_1", "RIMAG_2", "RIMAG_3", "RIMAG_4", "RIMAG_5", "RIMAG_6", "RIMAG_7", "RIMAG_8"}, "RIMAG_4_RT",
    res_channel::kResImage};
const MultiChannelRule kGammaImageRule{
    8, {"GIMAG_1", "GIMAG_2", "GIMAG_3", "GIMAG_4", "GIMAG_5", "GIMAG_6", "GIMAG_7", "GIMAG_8"}, "GIMAG_RT",
    res_channel::kGammaImage};
// Zero rows, so a loop bounded by rows never reaches the null row names.
const MultiChannelRule kNoRule{};

// A sensor or bit depth below 0 (or not a number) counts as 0.
float ClampDepth(float depth)
{
    return (std::isfinite(depth) && depth > 0.0f) ? depth : 0.0f;
}

// Every value gets a fresh resistivity record: all channels and the depth -1.0, the spare at
// 224 -1.0, the rest 0.
ResDepthRecord ResTemplate()
{
    ResDepthRecord r;
    r.channels.fill(-1.0f);
    r.depth = -1.0f;
    platform::StoreF32(r.spare224.data(), -1.0f);
    return r;
}

GammaDepthRecord MakeGammaRecord(int slot, float value, float depth, uint8_t drillState,
                                 const platform::OleDateTime& time)
{
    GammaDepthRecord g;  // every slot -1.0, TVD, reserved and spare 0
    // The order matches CodeRule::gammaSlot. The index is not checked, so slot must be 0..4; a
    // rule's default of -1 must not get here.
    float* slots[] = {&g.gamma, &g.upGamma, &g.downGamma, &g.leftGamma, &g.rightGamma};
    *slots[slot] = value;
    g.depth = depth;
    g.drillState = static_cast<DrillState>(drillState);
    g.time = time;
    return g;
}

float LwdValue(const LwdConverter& convert, int raw, const char* channel)
{
    return static_cast<float>(ConvertLwd(convert, raw, channel));
}

WitsHandOffInput WitsInput(const _uPulseCode& record, float surveyDepth)
{
    WitsHandOffInput in;
    in.code = record.code;
    in.flags = record.flags;
    in.value = record.value;
    in.surveyDepth = surveyDepth;
    return in;
}

}  // namespace

double ConvertLwd(const LwdConverter& convert, int raw, const char* channel)
{
    // Calling an empty std::function would throw, so a missing converter is answered first.
    if (!convert)
        return -1.0;
    const double v = convert(raw, channel);
    // Stored as a float everywhere, so a value beyond the float range is as unusable as NaN.
    if (!std::isfinite(v) || !std::isfinite(static_cast<float>(v)))
        return -1.0;
    return v;
}

const CodeRule& DecodedCodeRule(uint8_t code)
{
    // A uint8_t ends at 255, so the index stays inside the 256 rules.
    return Rules().rules[code];
}

const MultiChannelRule& MultiChannel(uint8_t code)
{
    switch (code) {
    case param_code::kLwdResNormal: return kNormalRule;
    case param_code::kLwdResBoundary: return kBoundaryRule;
    case param_code::kLwdResImage: return kResImageRule;
    case param_code::kLwdGammaImage: return kGammaImageRule;
    default: return kNoRule;
    }
}

int RawByte(const _uPulseCode& record, std::size_t k)
{
    const std::size_t at = 2 * k;
    // Both symbols must exist. A channel past the end reads as 0, which the caller cannot tell
    // from a real zero byte.
    if (at + 1 >= record.raw.size())
        return 0;
    // Symbols 3 and 10 give 3 * 16 + 10 = 58, listed as 0x3A.
    return record.raw[at] * 16 + record.raw[at + 1];
}

bool TabSelects(int tab, const _uPulseCode& record)
{
    switch (tab) {
    case kTabDecoded:
        return true;
    case kTabSurvey:
        return record.IsSurvey();
    case kTabGamma: {
        using namespace param_code;
        // The tests below cover 50..54, 208..212 and 232..236 and depend on each group staying
        // consecutive.
        const int c = record.code;
        return (c >= kGammaTotal && c <= kGammaRight) || (c >= kLwdGammaAverage && c <= kLwdGammaLeft) ||
               (c >= kLwdResGammaAverage && c <= kLwdResGammaRight);
    }
    // kTabNearBit ends here too, as does a tab number that is not known.
    default:
        return false;
    }
}

bool ConvertGammaCount(float count, const GammaCoefficients& gamma, float* out)
{
    // Refused before the division. With a count of 120, mud extra counts of 20 and a coefficient
    // of 0.5 the result is 200.
    if (!std::isfinite(gamma.envCoefficient) || gamma.envCoefficient == 0.0f)
        return false;
    const float v = (count - gamma.mudExtraCounts) / gamma.envCoefficient;
    // A count that is not finite, or a very small coefficient, can still give inf or NaN; *out is
    // then left untouched.
    if (!std::isfinite(v))
        return false;
    *out = v;
    return true;
}

const char* EffectName(const DecodedValueEffect& effect)
{
    // Indexed by the variant's alternative, so the names must keep the order of
    // DecodedValueEffect. The assertion below checks only their number, not their order.
    static constexpr const char* kNames[] = {"row",  "dial",    "gamma",   "res", "database",
                                             "wits", "display", "log", "history", "box"};
    static_assert(std::size(kNames) == std::variant_size_v<DecodedValueEffect>);
    return kNames[effect.index()];
}

// Changes both record and state. Passing the same record twice would apply the azimuth or toolface
// correction twice.
DecodedValueOutcome ConvertDecodedValue(_uPulseCode& record, const DecodedValueContext& ctx,
                                        DecodedValueState& state)
{
    DecodedValueOutcome out;
    auto& fx = out.effects;
    const bool replay = ctx.runMode == kReplayRunMode;
    const uint8_t code = record.code;
    const CodeRule& rule = DecodedCodeRule(code);

    record.time = ctx.now;

    // Depths: the depth-test counter stands in for the bit depth and then moves on 0.1 m.
    SensorDepths& d = out.depths;
    if (ctx.depthTestEnabled) {
        // Read before the step, so the first value gets 5780.0 and the next 5780.1. While the test
        // is on the counter moves for every value, listed or not, replayed or live.
        d.bit = state.depthTestCounter;
        state.depthTestCounter = static_cast<float>(static_cast<double>(state.depthTestCounter) + 0.1);
    } else {
        d.bit = ClampDepth(ctx.bitDepth);
    }
    // Each sensor sits its own zero length behind the bit: bit depth 5 with a length of 8 gives
    // -3, which is clamped to 0.
    d.survey = ClampDepth(d.bit - ctx.gamma.dirZeroLength);
    d.gamma = ClampDepth(d.bit - ctx.gamma.gammaZeroLength);
    d.lwdGamma = ClampDepth(d.bit - ctx.gamma.lwdGammaZeroLength);
    d.lwdRes = ClampDepth(d.bit - ctx.gamma.lwdResZeroLength);

    const bool row = TabSelects(ctx.tab, record);
    out.rowAdded = row;

    ResDepthRecord res = ResTemplate();
    // The starting depth is the resistivity sensor's; branches that store a gamma value replace
    // it.
    res.depth = d.lwdRes;
    res.time = record.time;

    const std::string timeText = platform::FormatDateTime(record.time, kListTimeFormat);
    ListRowTexts texts;
    texts.name = rule.name;
    auto halfResolution = [&record] { return FormatC("±%0.2f", static_cast<double>(record.resolution) / 2.0); };
    // Captures texts by reference and copies them when called, so value and precision must be set
    // before the call.
    auto pushRow = [&] {
        if (!row)
            return;
        // During a replay the time waits for the replayed block's time.
        texts.time = replay ? std::string() : timeText;
        fx.emplace_back(ListRowEffect{texts});
    };

    switch (rule.kind) {
    case CodeKind::Inclination:
        texts.value = FormatC("%0.2f", static_cast<double>(record.value));
        // Above 0 the survey depth fills the precision column and replaces the record's
        // resolution, so the log and history copies carry it. At 0 the resolution stays and is
        // listed halved: 0.5 shows as ±0.25.
        if (d.survey > 0.0f) {
            texts.precision = FormatC("%.2fm", static_cast<double>(d.survey));
            record.resolution = d.survey;
        } else {
            texts.precision = halfResolution();
        }
        pushRow();
        fx.emplace_back(DialPostEffect{record.value, param_code::kInclination});
        if (record.IsSurvey())
            fx.emplace_back(WitsEffect{WitsInput(record, d.survey)});
        break;

    case CodeKind::Azimuth:
        // Written back into the record first, so the row, dial, Wits, log and history all get the
        // corrected angle.
        record.value = static_cast<float>(NormalizeAngle360(CorrectedAzimuth(ctx.corrections, record.value)));
        texts.value = FormatC(kTextFormat1, static_cast<double>(record.value));
        texts.precision = halfResolution();
        pushRow();
        fx.emplace_back(DialPostEffect{record.value, param_code::kAzimuth});
        if (record.IsSurvey())
            fx.emplace_back(WitsEffect{WitsInput(record, d.survey)});
        break;

    case CodeKind::Toolface:
        record.value = static_cast<float>(NormalizeAngle360(CorrectedToolface(ctx.corrections, record.value)));
        texts.value = FormatC(kTextFormat1, static_cast<double>(record.value));
        texts.precision = halfResolution();
        pushRow();
        // The post carries the code itself, so the receiver can tell 18, 19 and 20 apart.
        fx.emplace_back(DialPostEffect{record.value, code});
        break;

    case CodeKind::Plain1:
    case CodeKind::Plain4:
        texts.value = FormatC(rule.kind == CodeKind::Plain1 ? kTextFormat1 : "%0.4f",
                              static_cast<double>(record.value));
        texts.precision = halfResolution();
        pushRow();
        break;

    case CodeKind::Gamma: {
        texts.precision = halfResolution();
        float v = 0.0f;
        if (!ConvertGammaCount(record.value, ctx.gamma, &v)) {
            // Not converted: the row without a value, nothing built or handed on, one box.
            pushRow();
            // Ten bad values in a row give one box: the first sets the flag, and only a converted
            // gamma value clears it.
            if (!state.coefficientBoxShown) {
                state.coefficientBoxShown = true;
                fx.emplace_back(CoefficientBoxEffect{kGammaCoefficientText});
            }
            // Leaves the switch, not the function: the steps after it still add the history entry
            // and, for a live value, the log and display effects.
            break;
        }
        state.coefficientBoxShown = false;
        const GammaDepthRecord gamma = MakeGammaRecord(rule.gammaSlot, v, d.gamma, ctx.drillState, record.time);
        // Codes 51..54 have no channel here, so their resistivity record keeps its channels at
        // -1.0 and the resistivity sensor's depth.
        if (rule.resChannel >= 0) {
            res.channels[static_cast<std::size_t>(rule.resChannel)] = v;
            res.depth = d.gamma;
            res.drillState = static_cast<DrillState>(ctx.drillState);
        }
        fx.emplace_back(DatabaseEffect{record.time, d.gamma, v, code});
        texts.value = FormatC(kTextFormat1, static_cast<double>(v));
        pushRow();
        fx.emplace_back(GammaPostEffect{gamma, code});
        // Until the resistivity sensor has a depth above 0 only the gamma post goes out: bit depth
        // 10 with a zero length of 12 sends no resistivity record.
        if (d.lwdRes > 0.0f)
            fx.emplace_back(ResPostEffect{res, code});
        WitsHandOffInput wits = WitsInput(record, d.survey);
        wits.gamma = gamma;
        fx.emplace_back(WitsEffect{wits});
        break;
    }

    case CodeKind::LwdGamma: {
        // Converted and handed on whatever the tab; only the row depends on it.
        const int raw = RawByte(record);
        const float v = LwdValue(ctx.convert, BcdToInt(raw), rule.conversion);
        // The average is stamped at the gamma probe's depth, the four directions at the LWD gamma
        // sensor's.
        const float depth = code == param_code::kLwdGammaAverage ? d.gamma : d.lwdGamma;
        const GammaDepthRecord gamma = MakeGammaRecord(rule.gammaSlot, v, depth, ctx.drillState, record.time);
        res.channels[static_cast<std::size_t>(rule.resChannel)] = v;
        res.depth = depth;
        res.drillState = static_cast<DrillState>(ctx.drillState);
        texts.value = FormatC(kLwdValueFormat, static_cast<double>(v));
        texts.precision = FormatC(kLwdRawFormat, raw);
        pushRow();
        // The views know the LWD average as the gamma probe's total.
        const int32_t lParam = code == param_code::kLwdGammaAverage ? param_code::kGammaTotal : code;
        fx.emplace_back(GammaPostEffect{gamma, lParam});
        if (d.lwdRes > 0.0f)
            fx.emplace_back(ResPostEffect{res, lParam});
        WitsHandOffInput wits = WitsInput(record, d.survey);
        wits.gamma = gamma;
        fx.emplace_back(WitsEffect{wits});
        break;
    }

    case CodeKind::LwdRes:
    case CodeKind::LwdResGamma: {
        const int raw = RawByte(record);
        // The raw byte is converted as it is, without the BcdToInt step of the LWD gamma codes.
        const float v = LwdValue(ctx.convert, raw, rule.conversion);
        res.channels[static_cast<std::size_t>(rule.resChannel)] = v;
        res.drillState = static_cast<DrillState>(ctx.drillState);
        // A resistivity depth of 100 m becomes 102.18 m for these codes; LwdRes keeps the depth
        // set at the start.
        if (rule.kind == CodeKind::LwdResGamma)
            res.depth = static_cast<float>(static_cast<double>(d.lwdRes) + kResGammaDepthOffset);
        texts.value = FormatC(kLwdValueFormat, static_cast<double>(v));
        texts.precision = FormatC(kLwdRawFormat, raw);
        pushRow();
        // Posted at depth 0 as well, unlike the resistivity post of the gamma branches.
        fx.emplace_back(ResPostEffect{res, code});
        WitsHandOffInput wits = WitsInput(record, d.survey);
        wits.res = res;
        fx.emplace_back(WitsEffect{wits});
        break;
    }

    case CodeKind::MultiChannel: {
        const MultiChannelRule& m = MultiChannel(code);
        res.drillState = static_cast<DrillState>(ctx.drillState);
        // One record collects all the channels and is copied into effects only after the loop, so
        // those copies hold every row's value.
        for (std::size_t k = 0; k < m.rows; ++k) {
            const int raw = RawByte(record, k);
            const float v = LwdValue(ctx.convert, raw, m.Conversion(k));
            res.channels[m.firstChannel + k] = v;
            // The first channel shows only in the tab's own row; later ones always get a row,
            // timed even during a replay.
            if (k > 0 || row) {
                fx.emplace_back(ListRowEffect{ListRowTexts{m.rowNames[k], FormatC(kLwdValueFormat, static_cast<double>(v)),
                                                           FormatC(kLwdRawFormat, raw), timeText}});
            }
        }
        // Wits gets channel k's record as filled up to k, before the whole record's one post.
        WitsHandOffInput wits = WitsInput(record, d.survey);
        wits.res = res;
        fx.emplace_back(WitsEffect{wits});
        fx.emplace_back(ResPostEffect{res, code});
        break;
    }

    case CodeKind::RitStr: {
        uint32_t words[2] = {0, 0};
        // Each symbol adds four bits, the earliest ending highest: symbols 1 to 8 make 12345678 in
        // the first word. The index i / 8 has two words to reach, so raw may hold at most 16
        // symbols.
        for (std::size_t i = 0; i < record.raw.size(); ++i)
            words[i / 8] = (words[i / 8] << 4) | (record.raw[i] & 0x0Fu);
        texts.value = FormatC("%08X%08X", words[0], words[1]);
        pushRow();
        break;
    }

    case CodeKind::None:
        pushRow();
        break;
    }

    // Filtering after the switch keeps the branches the same for live and replayed values. List
    // rows, dial posts and the coefficient box pass the filter.
    if (replay) {
        // A replayed value is not live data: it is listed, drawn and kept in the history, but
        // it reaches neither the logs nor the database, Wits or the driller's display.
        std::erase_if(fx, [](const DecodedValueEffect& effect) {
            return std::holds_alternative<GammaPostEffect>(effect) || std::holds_alternative<ResPostEffect>(effect) ||
                   std::holds_alternative<DatabaseEffect>(effect) || std::holds_alternative<WitsEffect>(effect);
        });
        fx.emplace_back(HistoryEffect{record});
        return out;
    }
    // Copied after the switch, so the record holds its new time and corrected value or resolution.
    fx.emplace_back(DecodeLogEffect{record});
    fx.emplace_back(HistoryEffect{record});
    // For gamma codes this is still the count, since the converted value is never written back to
    // the record.
    fx.emplace_back(DisplayValueEffect{code, record.value});
    return out;
}

}  // namespace displays
