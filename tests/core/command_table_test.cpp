// The command table and its state rules, without a window.

#include "core/frame/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Evaluates one command with the given flags, mode and recording state, the context's other fields
// keeping their defaults. An unknown id is recorded as a failure and yields a default state, so
// the calling test can carry on without touching a null pointer.
CommandState State(int id, uint8_t flags, uint8_t mode, bool recording = false)
{
    const CommandInfo* command = FindCommand(id);
    EXPECT_NE(command, nullptr) << id;
    CommandContext context;
    context.linkFlags = flags;
    context.runMode = mode;
    context.recording = recording;
    return command ? EvaluateCommand(*command, context) : CommandState{};
}

TEST(CommandTable, IdsAreUniqueAndTheToolbarNamesOnlyCommandsOfTheTable)
{
    std::set<int> ids;
    for (const CommandInfo& c : CommandTable())
        EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    const std::vector<int> toolbar(ToolbarLayout().begin(), ToolbarLayout().end());
    // The whole layout is compared, order included. The zeros are not command ids, and the lookup
    // below skips them.
    const std::vector<int> expected = {57600, 57601, 57603, 0,     32885, 32827, 32819, 32828, 32861, 32829,
                                       32818, 32820, 32855, 32873, 0,     32846, 32847, 32841, 32921, 32830,
                                       0,     32785, 32784, 33012, 32910, 32924, 32918, 57607, 32983};
    EXPECT_EQ(toolbar, expected);
    for (int id : toolbar) {
        if (id != 0) {
            EXPECT_NE(FindCommand(id), nullptr) << id;
        }
    }
}

// Pins who handles each command. Moving one between the frame and the registered handlers means
// moving its id between these two lists.
TEST(CommandTable, CommandsOfLaterWindowsWaitForTheirHandlers)
{
    for (int id : {32847, 32855, 32856, 32861, 32873, 32910, 32917, 32918, 32959, 32846, 32970, 57606, 57607, 57609,
                   57634, 57635, 57637}) {
        const CommandInfo* c = FindCommand(id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(c->owner, CommandOwner::Registered) << id;
    }
    for (int id : {57600, 57601, 57603, 57604, 57665, 32884, 32885, 32829, 32983, 32996, 33023, 32820, 32818, 32851,
                   32785, 32784, 33012, 32827, 32819, 32828, 32888, 32921, 32841, 32830, 32924, 32986, 32973, 32975,
                   57664, 33018})
        EXPECT_EQ(FindCommand(id)->owner, CommandOwner::Frame) << id;
}

TEST(CommandTable, CaptionsCarryTheAcceleratorAfterATab)
{
    EXPECT_STREQ(FindCommand(57600)->caption, "新建(&N)\tCtrl+N");
    // The caption is one string with the accelerator behind a tab, and CaptionText() returns the
    // part before it: "新建(&N)\tCtrl+N" becomes "新建(&N)".
    EXPECT_EQ(CaptionText(*FindCommand(57600)), "新建(&N)");
    EXPECT_STREQ(FindCommand(57601)->shortcut, "Ctrl+O");
    EXPECT_STREQ(FindCommand(32829)->prompt, "采集压力传感器数据");
    EXPECT_STREQ(FindCommand(32829)->tooltip, "脉冲采集");
    EXPECT_STREQ(FindCommand(32973)->submenu, "旋转导向");
    EXPECT_STREQ(FindCommand(32975)->submenu, "近钻头1");
}

// Every (flags, mode) of the table: the enabled and checked states, written out per command.
TEST(CommandTable, StatesOverFlagsAndModes)
{
    // Bit 1 is the probe, bit 2 the display and bit 4 the box. With the five modes this gives 30
    // combinations; flags 5 and 6 are not among them.
    for (uint8_t flags : {0, 1, 2, 3, 4, 7}) {
        for (uint8_t mode = 0; mode <= 4; ++mode) {
            SCOPED_TRACE("flags " + std::to_string(flags) + " mode " + std::to_string(mode));
            const bool probe = flags & 1;
            const bool display = flags & 2;

            const CommandState realtime = State(32827, flags, mode);
            // A mode command is usable when idle, to start, and in its own mode, to stop. With
            // flags 1, mode 0 enables it, mode 1 also checks it and shows the stop text, and mode
            // 2 disables it.
            EXPECT_EQ(realtime.enabled, probe && (mode == 0 || mode == 1));
            EXPECT_EQ(realtime.checked, probe && mode == 1);
            EXPECT_EQ(realtime.text, probe && mode == 1 ? "停止实时数据测试" : "实时数据测试");

            const CommandState pulseTest = State(32828, flags, mode);
            EXPECT_EQ(pulseTest.enabled, probe && (mode == 0 || mode == 2));
            EXPECT_EQ(pulseTest.checked, probe && mode == 2);
            EXPECT_EQ(pulseTest.text, probe && mode == 2 ? "停止探管脉冲测试" : "探管脉冲测试");

            const CommandState acquisition = State(32829, flags, mode);
            // Unlike the two probe tests, acquisition is content with either the probe or the
            // display, so flags 2 alone will do.
            EXPECT_EQ(acquisition.enabled, (probe || display) && (mode == 0 || mode == 3));
            EXPECT_EQ(acquisition.checked, (probe || display) && mode == 3);
            EXPECT_EQ(acquisition.text, (probe || display) && mode == 3 ? "停止脉冲采样" : "脉冲采样");

            const CommandState replay = State(32830, flags, mode);
            // Replay reads a file, so the link flags play no part; only the mode counts.
            EXPECT_EQ(replay.enabled, mode == 0 || mode == 4);
            EXPECT_EQ(replay.checked, mode == 4);
            EXPECT_EQ(replay.text, mode == 4 ? "停止波形回放" : "波形回放");

            for (bool recording : {false, true}) {
                const CommandState record = State(32841, flags, mode, recording);
                EXPECT_EQ(record.enabled, mode == 3);
                // The check mark follows the recording flag alone, so outside mode 3 the item can
                // be checked and disabled at once.
                EXPECT_EQ(record.checked, recording);
                EXPECT_EQ(record.text, recording ? "停止记录波形" : "开始记录波形");
            }
            EXPECT_EQ(State(32921, flags, mode).enabled, mode == 3);

            // Any link blocks these two, even the box alone (flags 4), while the mode makes no
            // difference.
            EXPECT_EQ(State(57600, flags, mode).enabled, flags == 0);
            EXPECT_EQ(State(57601, flags, mode).enabled, flags == 0);
            EXPECT_FALSE(State(57603, flags, mode).enabled);
            EXPECT_FALSE(State(57604, flags, mode).enabled);

            const CommandState connect = State(32885, flags, mode);
            EXPECT_TRUE(connect.enabled);
            // Any set flag checks the connect item, and its text stays the same in both states,
            // unlike that of the mode commands.
            EXPECT_EQ(connect.checked, flags != 0);
            EXPECT_EQ(connect.text, "连接设备");

            EXPECT_EQ(State(32888, flags, mode).enabled, display);
            EXPECT_EQ(State(32855, flags, mode).enabled, probe);
            EXPECT_EQ(State(32861, flags, mode).enabled, probe);
            EXPECT_EQ(State(32873, flags, mode).enabled, display);
            EXPECT_TRUE(State(32996, flags, mode).enabled);
        }
    }
}

TEST(CommandTable, OnlyTheBoxLinkedDisablesTheModesAndTheJobCommands)
{
    // Flags 4 sets neither the probe nor the display bit, so the three modes lack their link; the
    // two job commands are off because the flags are not zero.
    for (int id : {32827, 32828, 32829, 57600, 57601})
        EXPECT_FALSE(State(id, 4, 0).enabled) << id;
    EXPECT_TRUE(State(32885, 4, 0).checked);
    // In acquisition the other two modes and the replay are disabled, the stop text shows.
    EXPECT_FALSE(State(32827, 7, 3).enabled);
    // Flags 7 gives every link, so the mode alone is what disables these items.
    EXPECT_FALSE(State(32828, 7, 3).enabled);
    EXPECT_FALSE(State(32830, 7, 3).enabled);
    EXPECT_EQ(State(32829, 7, 3).text, "停止脉冲采样");
    // Links cleared while a mode runs: its item is disabled and shows the idle text.
    const CommandState orphan = State(32829, 0, 3);
    EXPECT_FALSE(orphan.enabled);
    EXPECT_FALSE(orphan.checked);
    EXPECT_EQ(orphan.text, "脉冲采样");
}

TEST(CommandTable, AttachmentSwitchesExcludeEachOther)
{
    struct Case {
        uint8_t r, n;
        bool rssEnabled, rssChecked, nearEnabled, nearChecked;
    };
    // Switching one attachment on disables the other but leaves its own item enabled, so it can be
    // switched off again: with r = 1 and n = 0, 32973 is enabled and checked while 32975 is
    // neither.
    const Case cases[] = {
        {0, 0, true, false, true, false},
        {1, 0, true, true, false, false},
        {0, 1, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r) + std::to_string(c.n));
        CommandContext context;
        context.rssEnabled = c.r;
        context.nearBitEnabled = c.n;
        const CommandState rss = EvaluateCommand(*FindCommand(32973), context);
        const CommandState near = EvaluateCommand(*FindCommand(32975), context);
        EXPECT_EQ(rss.enabled, c.rssEnabled);
        EXPECT_EQ(rss.checked, c.rssChecked);
        EXPECT_EQ(near.enabled, c.nearEnabled);
        EXPECT_EQ(near.checked, c.nearChecked);
    }
    CommandContext context;
    // These two switches are set together and each is checked by its own field; the default
    // context below shows that neither is checked without it.
    context.databaseEnabled = 1;
    context.depthTestEnabled = 1;
    EXPECT_TRUE(EvaluateCommand(*FindCommand(33023), context).checked);
    EXPECT_TRUE(EvaluateCommand(*FindCommand(33018), context).checked);
    EXPECT_FALSE(EvaluateCommand(*FindCommand(33023), CommandContext{}).checked);
}

TEST(CommandTable, LinkPaneShowsProbeAndDisplayOnlyWhileAFlagIsSet)
{
    EXPECT_FALSE(LinkPaneState(0).enabled);
    EXPECT_EQ(LinkPaneState(0).text, "");
    // With only the box linked the pane is enabled yet reports both devices as unconnected. The
    // double space in the middle and the space at the end belong to the expected text.
    EXPECT_EQ(LinkPaneState(4).text, "探管-未连接  司显-未连接 ");
    EXPECT_EQ(LinkPaneState(1).text, "探管-已连接  司显-未连接 ");
    EXPECT_EQ(LinkPaneState(2).text, "探管-未连接  司显-已连接 ");
    EXPECT_EQ(LinkPaneState(7).text, "探管-已连接  司显-已连接 ");
}

TEST(CommandTable, DecoderPanesShowTheirTextOnlyWhileTheirValueEnablesThem)
{
    // The starting values decide what "nothing yet" means: sync is off at 0, while the other three
    // are off at -1.
    DecoderStatus status;  // sync 0, the others -1
    for (int id : {pane::kSync, pane::kCount, pane::kSequence, pane::kSymbol})
        EXPECT_FALSE(DecoderPaneState(id, status, "x").enabled) << id;
    status.sync = 1;
    // Zero is a valid count and must enable its pane; a test for non-zero would hide it.
    status.count = 0;
    EXPECT_EQ(DecoderPaneState(pane::kSync, status, "数据同步:是").text, "数据同步:是");
    EXPECT_TRUE(DecoderPaneState(pane::kCount, status, "c").enabled);
    // Each pane looks at its own value, so the sequence pane stays off at -1 although the sync and
    // count panes are already on.
    EXPECT_FALSE(DecoderPaneState(pane::kSequence, status, "s").enabled);
    status.sequence = 0;
    status.lastSymbol = 0;
    EXPECT_TRUE(DecoderPaneState(pane::kSequence, status, "s").enabled);
    EXPECT_TRUE(DecoderPaneState(pane::kSymbol, status, "l").enabled);
    // The pump pane is governed by the flag passed in and not by the decoder's status, so a text
    // alone does not enable it.
    EXPECT_FALSE(PumpPaneState(false, "关泵:00:00:01").enabled);
    EXPECT_EQ(PumpPaneState(true, "开泵:00:00:01").text, "开泵:00:00:01");
    // Initial texts are looked up by pane id alone, without any decoder status.
    EXPECT_EQ(InitialPaneText(pane::kCount), "脉冲计数:无  ");
    EXPECT_EQ(InitialPaneText(pane::kPump), "状态:----:----:----");
}

}  // namespace
