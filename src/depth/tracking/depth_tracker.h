#pragma once
// The logic of the depth dialog CDepthSysDlg: one depth reading turns
// into block height, hookloads, weight on bit, bit and hole depth and the DrillState; the "←"
// settings, the settings file, the depth logs, the stretch after a pipe-tally correction and
// the drilling time per metre. Its state (DepthState) carries the dialog's names.
//
// Every operation returns the texts of the controls it changes (id -> text, numbers through
// platform::FormatC), which the window only copies, and the file failures it met, which the
// window shows after the operation as single-keyed boxes; the tracker itself shows nothing.
// What the window holds is handed in: the frame's gamma coefficients, the clock, the three
// check boxes, the pipe tally and the notice after a tally correction.

#include "depth/tracking/depth_settings.h"
#include "depth/tracking/depth_state.h"
#include "depth/tracking/drum_model.h"
#include "depth/calibration/hookload_calibration.h"
#include "depth/calibration/winch_calibration.h"
#include "platform/ole_datetime.h"
#include "shared/field_texts.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace depth {

// Controls of dialog 311.
namespace control {
inline constexpr int kDrillState = 1157;         // "钻进状态"
inline constexpr int kForceDrilling = 1158;      // check box "强制钻进"
inline constexpr int kForceNotDrilling = 1159;   // check box "强制非钻进"
inline constexpr int kPumpPressure = 1162;       // "泵压"
inline constexpr int kEncoderCount = 1163;
inline constexpr int kApparentHookload = 1164;   // "视钩载(千牛)"
inline constexpr int kTotalHookload = 1165;      // "总钩载(千牛)"
inline constexpr int kWeightOnBit = 1166;        // "视钻压(千牛)"
inline constexpr int kTotalHookloadEntry = 1168;
inline constexpr int kBlockHeight = 1169;        // "游车高(米)"
inline constexpr int kKellyIn = 1170;            // "方入(米)"
inline constexpr int kBlockHeightEntry = 1172;
inline constexpr int kBitOffBottom = 1173;       // "钻头距底(米)"
inline constexpr int kBitDepth = 1174;           // "钻头深(米)"
inline constexpr int kBitDepthEntry = 1176;
inline constexpr int kHoleDepth = 1177;          // "井眼深(米)"
inline constexpr int kHoleDepthEntry = 1179;
inline constexpr int kRecordInterval = 1180;     // "井深数据深度间隔(米)"
inline constexpr int kKellyLength = 1181;        // "方钻杆长(米)"
inline constexpr int kWeightPerMetre = 1182;     // "单根每米重(千牛/米)"
inline constexpr int kTimeInterval = 1183;       // "井深数据时间间隔(秒)"
inline constexpr int kSlipsThreshold = 1184;     // "坐卡阈值(千牛)"
inline constexpr int kRateOfPenetration = 1189;  // "钻时"
inline constexpr int kRemeasure = 1190;          // check box "复测"
}  // namespace control

inline constexpr char kSettingsPath[] = "Save/depth.ini";
// The box of a failed settings rewrite, shown before the writer's error.
inline constexpr char kSettingsFailureText[] = "depthSysDlg 异常";
// The one box of a settings file that is there but could not be read: the file and the reason.
std::string SettingsUnreadText(const std::filesystem::path& path, const std::string& reason);
// The refusals of OnApply (the framework's validation texts).
using ::kNotANumberText;
inline constexpr char kTimeIntervalRangeText[] = "请输入一个在 1 和 2147483647 之间的整数。";
// A "←" entry whose number no float holds (it would put inf into the files).
inline constexpr char kOutOfRangeText[] = "输入的数值超出范围。";

// The files, "Save/..." relative to the current folder unless given.
struct DepthPaths {
    std::filesystem::path settings = kSettingsPath;
    std::filesystem::path depthLog = "Save/depth.log";
    std::filesystem::path depthTimeLog = "Save/depth2.log";
    std::filesystem::path gammaLog = "Save/gmdepth.log";
    std::filesystem::path winch = kWinchPath;
    std::filesystem::path hookload = kHookloadPath;
    std::filesystem::path pipeTally = "Save/pipelist.ini";

    // The same names in another folder (in place of Save/).
    static DepthPaths In(const std::filesystem::path& folder);
};

// Control texts in the order they were set; setting an id again replaces its text.
class ControlTexts {
public:
    void Set(int id, std::string text);
    void Append(const ControlTexts& other);
    // The text for an id, or null when the operation left that control alone.
    const std::string* Find(int id) const;
    std::size_t size() const { return m_texts.size(); }
    bool empty() const { return m_texts.empty(); }
    auto begin() const { return m_texts.begin(); }
    auto end() const { return m_texts.end(); }

private:
    std::vector<std::pair<int, std::string>> m_texts;
};

// A file that could not be read or written. The window shows boxText (when set) and then the
// error, each as a box with its own single key, never stacking one per second.
struct FileFailure {
    std::filesystem::path path;
    std::string boxText;  // "depthSysDlg 异常", a damage text; empty: the error alone
    std::string error;    // file and reason

    bool operator==(const FileFailure&) const = default;
};

struct DepthResult {
    ControlTexts texts;
    std::vector<FileFailure> failures;
    // Nothing was changed: a reading out of range (counted, no box), or an entry refused with
    // refusal shown in a box and the focus on refusedControl.
    bool refused = false;
    std::string refusal;
    int refusedControl = 0;
};

// The pipe tally as the tracker uses it (CPipeListDlg).
class PipeTally {
public:
    virtual ~PipeTally() = default;
    // The tally's window has been created (m_tallyCreated).
    virtual bool WindowExists() const = 0;
    // For the first row whose kelly-down depth v matches currentHoleDepth: *holeDepth = v,
    // *correction = v - currentHoleDepth, true. No match: nothing changed, false.
    virtual bool MatchTallyDepth(float* correction, float* holeDepth, float currentHoleDepth) = 0;
    // Marks the joint being drilled at this hole depth.
    virtual void HighlightCurrentPipe(float holeDepth) = 0;
};

// What the depth dialog's window hands in.
class DepthTrackerHost {
public:
    virtual ~DepthTrackerHost() = default;
    // CMainFrame::m_envCoefficient ... m_lwdResZeroLength as they stand: read at every settings
    // save and, for the gamma zero length, at every gamma-log stretch.
    virtual GammaCoefficients Coefficients() const = 0;
    // Local time, whole seconds.
    virtual platform::OleDateTime Now() const = 0;
    // Check boxes 1158, 1159 and 1190.
    virtual bool IsChecked(int controlId) const = 0;
    virtual void SetChecked(int controlId, bool checked) = 0;
    // After a tally correction, once both logs are stretched: WM_GAMMA_DEPTH_CORRECTED to the
    // gamma view, which reloads "Save/gmdepth.log" before the reading goes on.
    virtual void GammaDepthCorrected(float correction) = 0;
};

class DepthTracker {
public:
    DepthTracker(DepthTrackerHost& host, PipeTally& tally, DepthPaths paths = {});
    virtual ~DepthTracker() = default;
    DepthTracker(const DepthTracker&) = delete;
    DepthTracker& operator=(const DepthTracker&) = delete;

    const DepthPaths& Paths() const { return m_paths; }

    // ---- The dialog's state
    const DepthState& State() const { return m_state; }
    // Puts a whole state in place (a test's or a benchmark's starting point).
    void SetState(const DepthState& state) { m_state = state; }
    // "应用" of the hookload dialog: the fitted line and the record it was saved as.
    void ApplyHookloadFit(int32_t hookloadIndex, float hookScale, float hookOffset);
    // The calibration records in use (-1: none).
    void SetHookloadIndex(int32_t index) { m_state.hookloadIndex = index; }
    void SetWinchIndex(int32_t index) { m_state.winchIndex = index; }
    // The pipe tally's start length and its "自动校正" box.
    void SetTallyStart(float startLength, bool autoCorrect);

    // ---- Operations

    // One reading: the 8 payload bytes of reply 1 (int32 count, two unused bytes, uint16 raw
    // hookload). A count further than 48,000,000 from 10000 is refused: nothing changes, nothing
    // is written, RefusedReadings() counts it.
    DepthResult OnDepthRecord(std::span<const uint8_t, 8> payload);
    // Reply 3, the reset acknowledgement; reply 2 changes nothing.
    DepthResult OnDrawworksReset();
    void OnDrawworksReverse() {}
    // The four "←" buttons with the text of their entry edit (1168, 1172, 1176, 1179): the number
    // the text starts with ("12abc" is 12); a text no number starts (empty, "abc", "nan") and a
    // number no float holds are refused.
    DepthResult OnSetTotalHookload(std::string_view typed);
    DepthResult OnSetBlockHeight(std::string_view typed);
    DepthResult OnSetBitDepth(std::string_view typed);
    DepthResult OnSetHoleDepth(std::string_view typed);

    // "应用": the texts of edits 1180, 1181, 1182, 1184 and 1183. Each must be a number (a float)
    // and the time interval a whole number from 1 to 2147483647, or nothing is applied and the
    // first bad edit is refused with the framework's text. Returns the edits as the exchange
    // back shows them. Timer 2's restart is the window's.
    struct SettingsEntries {
        std::string recordInterval;
        std::string kellyLength;
        std::string weightPerMetre;
        std::string slipsThreshold;
        std::string timeInterval;
    };
    DepthResult OnApply(const SettingsEntries& entries);
    // Check boxes 1158 and 1159 clicked (the host already holds the new state).
    void OnForceDrilling();
    void OnForceNotDrilling();
    // Timer 3, every 5 s: the drilling time per metre from the text of 1174.
    DepthResult UpdateRateOfPenetration();
    // "停止采集": the drilling-time measurement stops.
    void OnAcquisitionStopped() { m_state.ropStarted = 0; }
    // WM_DATA_UPDATE: the pump pressure (MPa) in 1162.
    DepthResult OnDataUpdate(float pumpPressure);
    // OnInitDialog's part: the settings, the slips flags and the first-reading flag reset, the
    // settings edits filled.
    DepthResult OnInitDialog();

    // The settings file and the logs. A file that is there but cannot be read leaves the fields
    // as they are and holds every rewrite of it (the fields never came from it) until a later
    // load reads it, finds it gone, or "应用" takes the settings the user typed; meanwhile
    // SaveDepthSettings writes nothing and reports nothing, so the failure is said once.
    DepthResult LoadDepthSettings();
    std::optional<FileFailure> SaveDepthSettings();
    bool SettingsSaveHeld() const { return m_settingsSaveHeld; }
    // The settings file's reader (platform::ReadWholeFile unless a test puts a failing one in).
    using FileReader =
        std::function<std::optional<std::vector<uint8_t>>(const std::filesystem::path&, std::string* error)>;
    void SetSettingsReader(FileReader reader) { m_readSettings = std::move(reader); }
    std::optional<FileFailure> AppendDepthLog();
    // Nothing before the first reading since OnInitDialog (the bit depth is not known yet).
    std::optional<FileFailure> AppendDepthTimeLog();
    // Called in this order after a tally correction (virtual so tests can watch the order).
    virtual std::optional<FileFailure> CorrectDepthLog(float newHoleDepth, float correction);
    virtual std::optional<FileFailure> CorrectGammaDepthLog(float newHoleDepth, float correction);

    // The settings fields as "Save/depth.ini" holds them (coefficients left at their defaults).
    DepthSettings CurrentSettings() const;
    // Texts of the settings edits 1180 to 1184 as the data exchange shows them.
    ControlTexts SettingsEditTexts() const;
    // 1157: "钻进", "坐卡", "复测", otherwise "- - - -".
    static std::string StateText(int32_t state);

    // ---- The drum

    const DrumModel& Drum() const { return m_drum; }
    // Makes the model live; a model with K = 0 is refused (false) and the old one stays.
    bool SetDrumModel(const DrumModel& model);
    // A stand-in for the drum in tests; null goes back to the drum model.
    void UseTravelModel(const BlockTravelModel* model) { m_travel = model; }
    // CWinchDlg::LoadCalibration: the record found becomes the live drum model.
    WinchCalibrationFile::LoadResult LoadCalibration(int32_t index);
    WinchCalibrationFile& WinchFile() { return m_winchFile; }

    // The clock of the logs, for the calibration records' save times too.
    platform::OleDateTime Now() const { return m_host.Now(); }

    // Readings refused since construction.
    std::size_t RefusedReadings() const { return m_refusedReadings; }
    // The text control 1174 shows (a reading's "%0.2f", or the typed bit depth).
    const std::string& BitDepthText() const { return m_bitDepthText; }

private:
    const BlockTravelModel& Travel() const { return m_travel ? *m_travel : m_drum; }
    void ApplySettings(const DepthSettings& settings);
    void RecomputeHookload();
    void ShowDepths(ControlTexts& texts);

    DepthTrackerHost& m_host;
    PipeTally& m_tally;
    DepthState m_state;
    DepthPaths m_paths;
    DrumModel m_drum;
    const BlockTravelModel* m_travel = nullptr;
    WinchCalibrationFile m_winchFile;
    std::size_t m_refusedReadings = 0;
    std::string m_bitDepthText;
    FileReader m_readSettings;
    bool m_settingsSaveHeld = false;
};

}  // namespace depth
