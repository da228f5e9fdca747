#pragma once
// What the decoded-value list does with one decoded value, as data: the time stamp, depths and
// corrections, the per-code conversion, the row texts and the ordered hand-ons (posts to the
// dashboard and the record views, the database writer, Wits, the driller's display, the decode
// record file and the history). The view carries the effects out in order and nothing else, so
// every rule here is tested without a window.

#include "core/survey/correction_settings.h"
#include "core/telemetry/pulse_code.h"
#include "displays/wits_hand_off.h"
#include "platform/ole_datetime.h"
#include "shared/gamma_coefficients.h"
#include "shared/gamma_depth_record.h"
#include "shared/res_depth_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace displays {

// Tabs of the list's tab strip.
inline constexpr int kTabDecoded = 0;  // "解码数据"
inline constexpr int kTabSurvey = 1;   // "测斜数据"
inline constexpr int kTabGamma = 2;    // "Gamma"
inline constexpr int kTabNearBit = 3;  // "近钻头"

inline constexpr char kListTimeFormat[] = "%Y-%m-%d %H:%M:%S";
// The depth-test counter's value when the program starts, metres.
inline constexpr float kDepthTestStart = 5780.0f;
// Codes 232..236 are stamped this far beyond the LWD resistivity sensor.
inline constexpr double kResGammaDepthOffset = 2.18;
inline constexpr uint8_t kReplayRunMode = 4;

// The LWD library's conversion: CalVAR(raw byte, channel name). Results that are not finite
// (and an empty converter) count as -1.0, the missing library's value.
using LwdConverter = std::function<double(int, const char*)>;
double ConvertLwd(const LwdConverter& convert, int raw, const char* channel);

// The four columns of one row of the decoded-value list.
struct ListRowTexts {
    std::string name;       // "参数"
    std::string value;      // "解码值"
    std::string precision;  // "解码精度"
    std::string time;       // "时间"

    bool operator==(const ListRowTexts&) const = default;
};

// What each parameter code is, for the live rows and the rebuild alike.
enum class CodeKind : uint8_t {
    None,          // no rule: empty texts
    Inclination,   // 16
    Azimuth,       // 17
    Toolface,      // 18..20
    Plain1,        // 21..24, one decimal
    Plain4,        // 25..32, four decimals
    Gamma,         // 50..54
    LwdGamma,      // 208..212
    LwdRes,        // 213..227
    LwdResGamma,   // 232..236
    MultiChannel,  // 228, 229, 230, 237
    RitStr,        // 231
};

struct CodeRule {
    CodeKind kind = CodeKind::None;
    const char* name = "";        // name column (live rows and rebuilt rows)
    const char* conversion = "";  // CalVAR channel of single-channel LWD codes
    int gammaSlot = -1;           // 0 average, 1 up, 2 down, 3 left, 4 right
    int resChannel = -1;          // ResDepthRecord channel
};
const CodeRule& DecodedCodeRule(uint8_t code);

// Rows of a multi-channel code: the row names, the CalVAR channel of each row and the first
// resistivity channel (the Wits channel numbers are WitsChannels()).
struct MultiChannelRule {
    std::size_t rows = 0;
    std::array<const char*, 8> rowNames{};
    const char* conversion = nullptr;  // nullptr: each row converts under its own name
    std::size_t firstChannel = 0;

    const char* Conversion(std::size_t k) const { return conversion ? conversion : rowNames[k]; }
};
const MultiChannelRule& MultiChannel(uint8_t code);

// The raw byte of a single-channel raw code (k = 0) or of channel k of a multi-channel code:
// symbol 2k times 16 plus symbol 2k+1.
int RawByte(const _uPulseCode& record, std::size_t k = 0);

// Whether a tab lists a value: 0 all, 1 the survey sequence, 2 gamma codes, 3 none.
bool TabSelects(int tab, const _uPulseCode& record);

// The main frame's seven gamma coefficients ("Save/depth.ini").
using GammaCoefficients = ::GammaCoefficients;

// (count - mud extra counts) / environment coefficient in single precision; false when the
// coefficient is 0 or not finite or the result is not finite.
bool ConvertGammaCount(float count, const GammaCoefficients& gamma, float* out);

// Everything the list reads of the rest of the program for one value.
struct DecodedValueContext {
    int tab = kTabDecoded;              // selected at this moment
    uint8_t runMode = 0;                // kReplayRunMode: listed, drawn and kept in the history only
    float bitDepth = 0.0f;              // the depth dialog's reading
    uint8_t drillState = 0;             // its DrillState byte
    GammaCoefficients gamma;
    CorrectionSettings corrections;
    bool depthTestEnabled = false;      // "开启井深测试"
    LwdConverter convert;               // TarvelDlg::CalVAR
    platform::OleDateTime now;          // the time stamp (local time, whole seconds)
};

// What lives as long as the program: the depth-test counter and whether the invalid-coefficient
// box has been shown since the last converted gamma value.
struct DecodedValueState {
    float depthTestCounter = kDepthTestStart;
    bool coefficientBoxShown = false;
};

// Sensor depths of one value, metres, never below 0.
struct SensorDepths {
    float bit = 0.0f;
    float survey = 0.0f;    // directional probe
    float gamma = 0.0f;
    float lwdGamma = 0.0f;
    float lwdRes = 0.0f;
};

// ---- Effects, in the order the view carries them out

// Append one row to the list with these texts, and scroll it into view.
struct ListRowEffect {
    ListRowTexts texts;
    bool operator==(const ListRowEffect&) const = default;
};
// WM_DATA_UPDATE to the dashboard: the value (a copy), lParam 16..20.
struct DialPostEffect {
    float value = 0.0f;
    int32_t lParam = 0;
    bool operator==(const DialPostEffect&) const = default;
};
// WM_GAMMA_RECORD to the gamma view with a copy of the record.
struct GammaPostEffect {
    GammaDepthRecord record;
    int32_t lParam = 0;
    bool operator==(const GammaPostEffect&) const = default;
};
// WM_RES_RECORD to the resistivity view with a copy of the record.
struct ResPostEffect {
    ResDepthRecord record;
    int32_t lParam = 0;
    bool operator==(const ResPostEffect&) const = default;
};
// WriteDatabase(switch, time, depth, value, code); the view adds the database switch.
struct DatabaseEffect {
    platform::OleDateTime time;
    float depth = 0.0f;
    float value = 0.0f;
    uint8_t code = 0;
    bool operator==(const DatabaseEffect&) const = default;
};
// WitsHandOff(input) to the window titled "Wits" (all channels of a multi-channel code).
struct WitsEffect {
    WitsHandOffInput input;
};
// CMainFrame::SendDisplayValue(id, value).
struct DisplayValueEffect {
    uint8_t id = 0;
    float value = 0.0f;
    bool operator==(const DisplayValueEffect&) const = default;
};
// Append the record to "Save/decode.log".
struct DecodeLogEffect {
    _uPulseCode record;
    bool operator==(const DecodeLogEffect&) const = default;
};
// Append a copy of the record to the history.
struct HistoryEffect {
    _uPulseCode record;
    bool operator==(const HistoryEffect&) const = default;
};
// One warning box with kGammaCoefficientBoxKey as its single key.
struct CoefficientBoxEffect {
    std::string text;
    bool operator==(const CoefficientBoxEffect&) const = default;
};

inline constexpr char kGammaCoefficientBoxKey[] = "gamma-coefficient";
inline constexpr char kGammaCoefficientText[] = "伽马环境系数无效（为0或不是数字），伽马值未换算，也未记录和发送。";

using DecodedValueEffect =
    std::variant<ListRowEffect, DialPostEffect, GammaPostEffect, ResPostEffect, DatabaseEffect, WitsEffect,
                 DisplayValueEffect, DecodeLogEffect, HistoryEffect, CoefficientBoxEffect>;

// A short name of the effect ("row", "dial", "gamma", "res", "database", "wits", "display",
// "log", "history", "box"), for tests and traces.
const char* EffectName(const DecodedValueEffect& effect);

struct DecodedValueOutcome {
    bool rowAdded = false;  // the tab gave the value its own row (multi-channel extras aside)
    SensorDepths depths;
    std::vector<DecodedValueEffect> effects;
};

// Handles one decoded value: stamps the record with ctx.now, corrects its value (17..20) and
// resolution (16) in place as the sender's record keeps them, advances the depth-test counter
// when the switch is on, and returns the effects in order.
DecodedValueOutcome ConvertDecodedValue(_uPulseCode& record, const DecodedValueContext& ctx,
                                        DecodedValueState& state);

}  // namespace displays
