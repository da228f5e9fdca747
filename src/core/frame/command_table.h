#pragma once
// The main frame's commands as data: where each sits in the menu and on the toolbar, what the
// status bar says about it, and the rule that enables, checks and names it. The rules are pure
// functions of the frame's state, so every one can be checked without a window.

#include "core/telemetry/pulse_code.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cmd {
// File
constexpr int kFileNew = 57600;
constexpr int kFileOpen = 57601;
constexpr int kFileSave = 57603;
constexpr int kFileSaveAs = 57604;
constexpr int kFilePrintSetup = 57606;
constexpr int kFilePrint = 57607;
constexpr int kFilePrintPreview = 57609;
constexpr int kAppExit = 57665;
// Link
constexpr int kCommPort = 32884;
constexpr int kConnect = 32885;
constexpr int kPulseAcquisition = 32829;
constexpr int kWitsTransfer = 32983;
constexpr int kForceConnect = 32996;
constexpr int kDatabase = 33023;
// Settings
constexpr int kSystemSettings = 32820;
constexpr int kWaveSettings = 32818;
constexpr int kPressSensor = 32851;
constexpr int kShowDial = 32785;
constexpr int kShowGamma = 32784;
constexpr int kShowResistivity = 33012;
// Directional probe
constexpr int kProbeInfo = 32856;
constexpr int kProbeClock = 32855;
constexpr int kRealtimeTest = 32827;
constexpr int kCodeSettings = 32819;
constexpr int kProbePulseTest = 32828;
constexpr int kFlowTest = 32861;
constexpr int kHistoryData = 32847;
// Driller's display
constexpr int kDisplayMessage = 32873;
constexpr int kDisplayClock = 32888;
// Records
constexpr int kDecodeRecord = 32846;
constexpr int kSaveLast20Minutes = 32921;
constexpr int kRecordWave = 32841;
constexpr int kWaveReplay = 32830;
// Gamma
constexpr int kGammaSettings = 32917;
constexpr int kGammaCoefficients = 32959;
constexpr int kTrajectory = 32910;
constexpr int kGammaDataEdit = 32924;
constexpr int kGammaHistory = 32918;
constexpr int kImagingGammaTest = 32986;
// Attachments
constexpr int kRssEnable = 32973;
constexpr int kRssData = 32970;
constexpr int kNearBitEnable = 32975;
// Help
constexpr int kAbout = 57664;
constexpr int kDepthTest = 33018;
// Outside the menu: the list cell editor's clipboard commands.
constexpr int kEditCopy = 57634;
constexpr int kEditCut = 57635;
constexpr int kEditPaste = 57637;
}  // namespace cmd

// Status-bar panes by indicator id.
namespace pane {
constexpr int kLink = 59146;
constexpr int kSync = 59142;
constexpr int kSequence = 59144;
constexpr int kCount = 59143;
constexpr int kSymbol = 59145;
constexpr int kPump = 59147;
constexpr int kCaps = 59137;
constexpr int kNum = 59138;
constexpr int kScroll = 59139;
}  // namespace pane

enum class StateRule {
    Always,            // enabled, no check mark
    Disabled,          // always disabled (Save, Save As)
    NoLink,            // enabled only while no link flag is set
    ModeToggle,        // the mode rule of 32827, 32828, 32829
    NeedsBits,         // enabled only while every bit of needBits is set
    Connect,           // always; checked while any link flag is set
    Replay,            // disabled in modes 1..3; "停止波形回放" and checked in mode 4
    Record,            // enabled in mode 3; "停止记录波形" and checked while recording
    AcquisitionOnly,   // enabled in mode 3
    DatabaseSwitch,    // always; checked while the switch is 1
    DepthTestSwitch,
    RssSwitch,         // the R/N rule
    NearBitSwitch,
};

// Who handles a command: the frame itself, or a window built outside the frame that registers
// its handler (until then the command is not offered).
enum class CommandOwner { Frame, Registered };

struct CommandInfo {
    int id = 0;
    const char* menu = "";         // top-level menu caption
    const char* submenu = "";      // "" or the popup inside it
    const char* caption = "";      // menu caption, "\t" and the accelerator's text where it has one
    const char* shortcut = "";     // key sequence in portable form ("Ctrl+N"), or ""
    const char* prompt = "";       // status-bar prompt
    const char* tooltip = "";
    StateRule rule = StateRule::Always;
    CommandOwner owner = CommandOwner::Frame;
    int mode = 0;                  // ModeToggle: the mode the command runs
    uint8_t needBits = 0;          // ModeToggle: any of these; NeedsBits: all of these
    const char* idleText = "";     // texts that the rule switches between (ModeToggle, Replay, Record)
    const char* activeText = "";
    bool separatorBefore = false;  // in the menu
};

// Every command in menu order.
std::span<const CommandInfo> CommandTable();
const CommandInfo* FindCommand(int id);
// Toolbar buttons in order; 0 is a separator.
std::span<const int> ToolbarLayout();

// What the rules look at.
struct CommandContext {
    uint8_t runMode = 0;
    uint8_t linkFlags = 0;
    bool recording = false;
    uint8_t rssEnabled = 0;
    uint8_t nearBitEnabled = 0;
    uint8_t databaseEnabled = 0;
    int32_t depthTestEnabled = 0;
};

struct CommandState {
    bool enabled = true;
    bool checked = false;
    bool checkable = false;   // the rule can show a check mark
    std::string text;         // the caption to show (without the accelerator text)

    bool operator==(const CommandState&) const = default;
};

CommandState EvaluateCommand(const CommandInfo& command, const CommandContext& context);
// The menu caption without the accelerator text after "\t".
std::string_view CaptionText(const CommandInfo& command);

// A status pane: shown text, or empty when its rule disables it.
struct PaneState {
    bool enabled = false;
    std::string text;
};

// Pane 59146 from link bits 0 and 1; empty while no flag is set.
PaneState LinkPaneState(uint8_t linkFlags);
// Panes 59142..59145: a pane shows its text only while its value enables it.
PaneState DecoderPaneState(int paneId, const DecoderStatus& status, std::string_view text);
// Pane 59147: shown only while the pump is on.
PaneState PumpPaneState(bool pumpOn, std::string_view text);

// Texts of the panes at creation.
std::string_view InitialPaneText(int paneId);
