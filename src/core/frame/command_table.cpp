/*
 * Defines the frame's menu commands and toolbar order as compile-time tables and works out how
 * each command and status pane should look for a given state. Small builder functions nest around
 * Cmd to fill in one table entry each. EvaluateCommand then takes such an entry with a snapshot of
 * the frame's state and switches on the entry's rule. Nothing here keeps mutable state, so results
 * depend on the arguments alone and must be computed again whenever the frame's state changes.
 */
#include "core/frame/command_table.h"

#include <array>

namespace {

using R = StateRule;
constexpr CommandOwner kReg = CommandOwner::Registered;

constexpr const char* kFile = "文件(&F)";
constexpr const char* kLink = "通信";
constexpr const char* kRemote = "远传设置";
constexpr const char* kSettings = "设置";
constexpr const char* kProbe = "定向探管";
constexpr const char* kDisplay = "司显";
constexpr const char* kRecords = "数据记录";
constexpr const char* kGamma = "伽马(GAMMA)";
constexpr const char* kAttach = "配接";
constexpr const char* kHelp = "帮助(&H)";

// Innermost builder of every entry. Fields it does not set keep their CommandInfo defaults: owned
// by the frame, no submenu, no shortcut, no separator.
constexpr CommandInfo Cmd(int id, const char* menu, const char* caption, const char* prompt, const char* tooltip,
                          StateRule rule = R::Always)
{
    CommandInfo c;
    c.id = id;
    c.menu = menu;
    c.caption = caption;
    c.prompt = prompt;
    c.tooltip = tooltip;
    c.rule = rule;
    return c;
}

// Like the other wrappers below, takes the entry by value and returns the changed copy, which lets
// them nest in any order that does not set the same field twice.
constexpr CommandInfo Shortcut(CommandInfo c, const char* keys)
{
    c.shortcut = keys;
    return c;
}

constexpr CommandInfo Sub(CommandInfo c, const char* submenu)
{
    c.submenu = submenu;
    return c;
}

constexpr CommandInfo Registered(CommandInfo c)
{
    c.owner = kReg;
    return c;
}

constexpr CommandInfo Separated(CommandInfo c)
{
    c.separatorBefore = true;
    return c;
}

// Replaces the rule given to Cmd. The bits are an any-of mask here, while Needs stores an all-of
// mask in the same field.
constexpr CommandInfo Toggle(CommandInfo c, int mode, uint8_t bits, const char* idle, const char* stop)
{
    c.rule = R::ModeToggle;
    c.mode = mode;
    c.needBits = bits;
    c.idleText = idle;
    c.activeText = stop;
    return c;
}

constexpr CommandInfo Needs(CommandInfo c, uint8_t bits)
{
    c.rule = R::NeedsBits;
    c.needBits = bits;
    return c;
}

// Sets only the two texts and leaves the rule alone, so it suits entries whose Record or Replay
// rule was already passed to Cmd.
constexpr CommandInfo Texts(CommandInfo c, const char* idle, const char* active)
{
    c.idleText = idle;
    c.activeText = active;
    return c;
}

// Array order is menu order, so moving an entry moves its menu item. An accelerator is written
// twice, after the tab in the caption for display and in Shortcut as the key sequence, and both
// must be changed together.
constexpr std::array kCommands = {
    Shortcut(Cmd(cmd::kFileNew, kFile, "新建(&N)\tCtrl+N", "创建新任务", "新建", R::NoLink), "Ctrl+N"),
    Shortcut(Cmd(cmd::kFileOpen, kFile, "打开(&O)...\tCtrl+O", "打开现有文档", "打开", R::NoLink), "Ctrl+O"),
    Shortcut(Cmd(cmd::kFileSave, kFile, "保存(&S)\tCtrl+S", "保存活动文档", "保存", R::Disabled), "Ctrl+S"),
    Cmd(cmd::kFileSaveAs, kFile, "另存为(&A)...", "用新名称保存活动文档", "另存为", R::Disabled),
    Separated(Registered(Shortcut(Cmd(cmd::kFilePrint, kFile, "打印(&P)...\tCtrl+P", "打印活动文档", "打印"), "Ctrl+P"))),
    Registered(Cmd(cmd::kFilePrintPreview, kFile, "打印预览(&V)", "显示整页", "打印预览")),
    Registered(Cmd(cmd::kFilePrintSetup, kFile, "打印设置(&R)...", "更改打印机选项和打印选项", "打印设置")),
    Separated(Cmd(cmd::kAppExit, kFile, "退出(&X)", "退出应用程序", "退出")),

    Cmd(cmd::kCommPort, kLink, "通信端口", "选择通信端口", "通信端口"),
    Cmd(cmd::kConnect, kLink, "连接设备", "建立设备连接", "连接设备", R::Connect),
    Toggle(Cmd(cmd::kPulseAcquisition, kLink, "脉冲采集", "采集压力传感器数据", "脉冲采集"), 3, 0x03, "脉冲采样",
           "停止脉冲采样"),
    Cmd(cmd::kWitsTransfer, kLink, "WITS传输", "", ""),
    Cmd(cmd::kForceConnect, kLink, "强制连接", "", ""),

    Cmd(cmd::kDatabase, kRemote, "开启数据库", "", "", R::DatabaseSwitch),

    Cmd(cmd::kSystemSettings, kSettings, "系统设置", "设置工具面偏值、磁偏角等", "系统设置"),
    Cmd(cmd::kWaveSettings, kSettings, "波形显示设置", "设置信号幅度、阈值", "波形设置"),
    Cmd(cmd::kPressSensor, kSettings, "压力传感器标定", "调整压力计算参数使其与硬件一致", "压力传感器标定"),
    Separated(Cmd(cmd::kShowDial, kSettings, "显示定向度盘", "显示定向度盘界面", "定向度盘")),
    Cmd(cmd::kShowGamma, kSettings, "显示伽马数据", "显示伽马数据界面", "伽马数据"),
    Cmd(cmd::kShowResistivity, kSettings, "显示电阻率数据", "", ""),

    Registered(Cmd(cmd::kProbeInfo, kProbe, "探管信息读取", "显示探管编号、工作时间等", "探管信息")),
    Registered(Needs(Cmd(cmd::kProbeClock, kProbe, "探管时钟校准", "调整探管时钟与计算机一致", "时钟校准"), 0x01)),
    Toggle(Cmd(cmd::kRealtimeTest, kProbe, "实时数据测试", "实时数据测试", "实时数据测试"), 1, 0x01, "实时数据测试",
           "停止实时数据测试"),
    Cmd(cmd::kCodeSettings, kProbe, "探管模式设置", "脉冲编码设置", "编码设置"),
    Toggle(Cmd(cmd::kProbePulseTest, kProbe, "探管脉冲测试", "脉冲解码测试", "探管脉冲测试"), 2, 0x01, "探管脉冲测试",
           "停止探管脉冲测试"),
    Registered(Needs(Cmd(cmd::kFlowTest, kProbe, "流量开关测试", "测试流量开关是否工作正常", "流量开关测试"), 0x01)),
    Registered(Cmd(cmd::kHistoryData, kProbe, "历史数据管理", "探管数据记录", "数据记录")),

    Registered(Needs(Cmd(cmd::kDisplayMessage, kDisplay, "发送消息", "向司显发送消息", "发送消息"), 0x02)),
    Needs(Cmd(cmd::kDisplayClock, kDisplay, "司显设置", "", ""), 0x02),

    Registered(Cmd(cmd::kDecodeRecord, kRecords, "解码数据记录", "脉冲解码记录", "解码记录")),
    Cmd(cmd::kSaveLast20Minutes, kRecords, "保存最近20分钟波形", "保存最近20分钟波形", "保存波形", R::AcquisitionOnly),
    Texts(Cmd(cmd::kRecordWave, kRecords, "记录波形", "记录波形", "记录波形", R::Record), "开始记录波形", "停止记录波形"),
    Texts(Cmd(cmd::kWaveReplay, kRecords, "重放波形", "波形记录回放", "波形回放", R::Replay), "波形回放", "停止波形回放"),

    Registered(Cmd(cmd::kGammaSettings, kGamma, "伽马探管设置", "", "")),
    Registered(Cmd(cmd::kGammaCoefficients, kGamma, "伽马补偿系数", "", "")),
    Registered(Cmd(cmd::kTrajectory, kGamma, "井眼轨迹计算", "", "")),
    Cmd(cmd::kGammaDataEdit, kGamma, "伽马数据编辑", "", ""),
    Registered(Cmd(cmd::kGammaHistory, kGamma, "伽马历史数据", "", "")),
    Cmd(cmd::kImagingGammaTest, kGamma, "成像伽马测试", "", ""),

    Sub(Cmd(cmd::kRssEnable, kAttach, "启用", "", "", R::RssSwitch), "旋转导向"),
    Registered(Sub(Cmd(cmd::kRssData, kAttach, "数据查看", "", ""), "旋转导向")),
    Sub(Cmd(cmd::kNearBitEnable, kAttach, "启用", "", "", R::NearBitSwitch), "近钻头1"),

    Cmd(cmd::kAbout, kHelp, "关于(&A)...", "显示程序信息、版本号和版权信息", "关于"),
    Cmd(cmd::kDepthTest, kHelp, "开启井深测试", "", "", R::DepthTestSwitch),

    // Outside the menu: the list cell editor's clipboard keys.
    Registered(Shortcut(Cmd(cmd::kEditCopy, "", "复制", "", ""), "Ctrl+C")),
    Registered(Shortcut(Cmd(cmd::kEditCut, "", "剪切", "", ""), "Ctrl+X")),
    Registered(Shortcut(Cmd(cmd::kEditPaste, "", "粘贴", "", ""), "Ctrl+V")),
};

// Each nonzero id also has an entry in kCommands, so FindCommand can resolve it. Zero is free to
// mark a separator because no command uses it.
constexpr std::array kToolbar = {
    cmd::kFileNew,       cmd::kFileOpen,        cmd::kFileSave,      0,
    cmd::kConnect,       cmd::kRealtimeTest,    cmd::kCodeSettings,  cmd::kProbePulseTest,
    cmd::kFlowTest,      cmd::kPulseAcquisition, cmd::kWaveSettings, cmd::kSystemSettings,
    cmd::kProbeClock,    cmd::kDisplayMessage,  0,                   cmd::kDecodeRecord,
    cmd::kHistoryData,   cmd::kRecordWave,      cmd::kSaveLast20Minutes, cmd::kWaveReplay,
    0,                   cmd::kShowDial,        cmd::kShowGamma,     cmd::kShowResistivity,
    cmd::kTrajectory,    cmd::kGammaDataEdit,   cmd::kGammaHistory,  cmd::kFilePrint,
    cmd::kWitsTransfer,
};

}  // namespace

// The span views a constexpr array with static storage, so it and pointers into it stay valid for
// the whole run.
std::span<const CommandInfo> CommandTable()
{
    return kCommands;
}

// Linear search returning the first match, or null for an unknown id, including the toolbar's
// separator 0.
const CommandInfo* FindCommand(int id)
{
    for (const CommandInfo& c : kCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}

std::span<const int> ToolbarLayout()
{
    return kToolbar;
}

// Returns a view into the entry's own caption, without copying. "新建(&N)\tCtrl+N" gives "新建(&N)":
// the mnemonic mark stays, and a caption without a tab comes back whole.
std::string_view CaptionText(const CommandInfo& command)
{
    std::string_view caption = command.caption;
    const std::size_t tab = caption.find('\t');
    return tab == std::string_view::npos ? caption : caption.substr(0, tab);
}

// Starts from enabled, unchecked and the plain caption, and each rule changes only what differs. A
// rule that does not touch the text therefore shows the caption.
CommandState EvaluateCommand(const CommandInfo& command, const CommandContext& context)
{
    CommandState state;
    state.text = std::string(CaptionText(command));
    const uint8_t flags = context.linkFlags;
    const int mode = context.runMode;
    switch (command.rule) {
    case StateRule::Always:
        break;
    case StateRule::Disabled:
        state.enabled = false;
        break;
    case StateRule::NoLink:
        state.enabled = flags == 0;
        break;
    // Pulse acquisition has mode 3 and bits 0x03. With flags 0x02 and mode 0 it is enabled as
    // "脉冲采样"; in mode 3 it is checked and reads "停止脉冲采样"; in mode 1 it is disabled with the idle
    // text.
    case StateRule::ModeToggle: {
        state.checkable = true;
        state.text = command.idleText;
        // One matching bit is enough. With none, the item is disabled, unchecked and shows its
        // idle text even while its own mode is running.
        if ((flags & command.needBits) == 0) {
            state.enabled = false;
            break;
        }
        state.enabled = mode == 0 || mode == command.mode;
        state.checked = mode == command.mode;
        if (state.checked)
            state.text = command.activeText;
        break;
    }
    case StateRule::NeedsBits:
        // Comparing with the mask demands every bit; other set flags do not matter, so 0x03
        // satisfies a need for 0x01.
        state.enabled = (flags & command.needBits) == command.needBits;
        break;
    case StateRule::Connect:
        state.checkable = true;
        state.checked = flags != 0;
        break;
    case StateRule::Replay:
        state.checkable = true;
        // Mode 4 stays enabled so that the same item can stop the replay it started.
        state.enabled = mode == 0 || mode == 4;
        state.checked = mode == 4;
        state.text = state.checked ? command.activeText : command.idleText;
        break;
    case StateRule::Record:
        state.checkable = true;
        state.enabled = mode == 3;
        // The check follows the recording flag, not the mode, so an item disabled outside mode 3
        // can still be checked with the stop text.
        state.checked = context.recording;
        state.text = state.checked ? command.activeText : command.idleText;
        break;
    case StateRule::AcquisitionOnly:
        state.enabled = mode == 3;
        break;
    case StateRule::DatabaseSwitch:
        state.checkable = true;
        // Only the value 1 checks the item, unlike the attachment rules below, which accept any
        // nonzero value.
        state.checked = context.databaseEnabled == 1;
        break;
    case StateRule::DepthTestSwitch:
        state.checkable = true;
        state.checked = context.depthTestEnabled == 1;
        break;
    case StateRule::RssSwitch:
        // The two attachments exclude each other: an item is disabled while the other one is on.
        state.checkable = true;
        // The second condition keeps an attachment that is on enabled, so it can always be
        // switched off, even if both flags happen to be set.
        state.enabled = context.nearBitEnabled == 0 || context.rssEnabled != 0;
        state.checked = context.rssEnabled != 0;
        break;
    case StateRule::NearBitSwitch:
        state.checkable = true;
        state.enabled = context.rssEnabled == 0 || context.nearBitEnabled != 0;
        state.checked = context.nearBitEnabled != 0;
        break;
    }
    return state;
}

// Only bits 0 and 1 choose the words, but any nonzero value shows the pane: 0x04 would display
// both devices as not connected.
PaneState LinkPaneState(uint8_t linkFlags)
{
    if (linkFlags == 0)
        return {};
    const bool probe = (linkFlags & 0x01) != 0;
    const bool display = (linkFlags & 0x02) != 0;
    std::string text = probe ? "探管-已连接  " : "探管-未连接  ";
    text += display ? "司显-已连接 " : "司显-未连接 ";
    return {true, std::move(text)};
}

// The caller supplies the finished text; this only decides whether it is shown. An id that is not
// one of the four decoder panes gives an empty, disabled pane.
PaneState DecoderPaneState(int paneId, const DecoderStatus& status, std::string_view text)
{
    bool enabled = false;
    switch (paneId) {
    case pane::kSync:
        enabled = status.sync != 0;
        break;
    case pane::kCount:
        // Zero is a real value for count, sequence and symbol, so only negatives hide those panes,
        // whereas sync is a flag and zero hides it.
        enabled = status.count >= 0;
        break;
    case pane::kSequence:
        enabled = status.sequence >= 0;
        break;
    case pane::kSymbol:
        enabled = status.lastSymbol >= 0;
        break;
    default:
        break;
    }
    if (!enabled)
        return {};
    return {true, std::string(text)};
}

PaneState PumpPaneState(bool pumpOn, std::string_view text)
{
    if (!pumpOn)
        return {};
    return {true, std::string(text)};
}

// The views refer to string literals and never expire. The link text equals what LinkPaneState
// builds when neither device bit is set, trailing spaces included, so keep the two in step.
// Unknown ids give an empty text.
std::string_view InitialPaneText(int paneId)
{
    switch (paneId) {
    case pane::kLink:
        return "探管-未连接  司显-未连接 ";
    case pane::kSync:
        return "数据同步:否";
    case pane::kSequence:
        return "脉冲序列:无";
    case pane::kCount:
        return "脉冲计数:无  ";
    case pane::kSymbol:
        return "脉冲解码:无  ";
    case pane::kPump:
        return "状态:----:----:----";
    case pane::kCaps:
        return "CAP";
    case pane::kNum:
        return "NUM";
    case pane::kScroll:
        return "SCRL";
    default:
        return "";
    }
}
