// The main frame's shell on screen: the layouts, the command states in the menu and the panes,
// the replay and the companions.

#include "core/frame/frame_shell.h"

#include "main_frame_shell_fixture.h"

using namespace mainframeshelltest;

namespace {

// ---- Layouts

TEST_F(MainFrameShellTest, LayoutsSetTheSplittersAndNoBarCanBeDragged)
{
    // Built but not shown until the layouts have been checked, so start-up and its job prompt come
    // later.
    m_frame = std::make_unique<CMainFrame>();
    CMainFrame& frame = *m_frame;
    frame.resize(1001, 700);
    const QSize client = frame.Shell().ClientSize();
    ASSERT_EQ(client.width(), 1001);
    const int h = client.height();
    CQorSplitterWnd* inner = frame.Shell().InnerSplitter();
    CQorSplitterWnd* outer = frame.Shell().OuterSplitter();

    struct Case {
        int layout;
        int columns[4];
    };
    // The widths are 0.65, 0.4, 0.35 and 0.25 of the 1001 pixel client width, cut to whole pixels:
    // 650.65 gives 650 and 350.35 gives 350. A column with 0 is not part of that layout.
    const Case cases[] = {{1, {650, 0, 0, 350}}, {2, {400, 350, 0, 250}}, {3, {400, 0, 350, 250}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        if (c.layout == 1)
            frame.Shell().OnShowDial();
        else if (c.layout == 2)
            frame.Shell().OnShowGamma();
        else
            frame.Shell().OnShowResistivity();
        EXPECT_EQ(frame.Shell().Layout(), c.layout);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(inner->IdealSize(i), c.columns[i]) << i;
        // Both shares are cut separately, so they can add up to one pixel less than the height:
        // 655 gives 458 and 196.
        EXPECT_EQ(outer->IdealSize(0), static_cast<int>(0.7 * h));
        EXPECT_EQ(outer->IdealSize(1), static_cast<int>(0.3 * h));
    }
    EXPECT_EQ(inner->handleWidth(), 1);
    EXPECT_EQ(outer->handleWidth(), 7);

    // Back to the dial layout, since the loop ended in the resistivity one. The file answer below
    // is for the job prompt, as this folder has no job to resume.
    frame.Shell().OnShowDial();
    m_prompts->ExpectFile((m_dir / "job.ini").string());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_TRUE(WaitFor([&] { return frame.Job().StartupDone(); }));
    const QList<int> before = inner->sizes();
    const QList<int> outerBefore = outer->sizes();
    // In a QSplitter handle(i) lies before widget i, so this is the bar to the left of the last
    // column. The mouse positions are relative to the handle, which makes the drag 200 pixels to
    // the left.
    QSplitterHandle* handle = inner->handle(3);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(0, 5));
    QTest::mouseMove(handle, QPoint(-200, 5));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-200, 5));
    QSplitterHandle* rowHandle = outer->handle(1);
    QTest::mousePress(rowHandle, Qt::LeftButton, {}, QPoint(5, 2));
    QTest::mouseMove(rowHandle, QPoint(5, -150));
    QTest::mouseRelease(rowHandle, Qt::LeftButton, {}, QPoint(5, -150));
    // Compared with the sizes taken just before the drags, not with the ideal sizes, so only the
    // mouse can have made a difference.
    EXPECT_EQ(inner->sizes(), before);
    EXPECT_EQ(outer->sizes(), outerBefore);
}

TEST_F(MainFrameShellTest, ResizingInTheGammaLayoutShowsTheDepthDialogAgain)
{
    // The window and the target are members of the dialog, so the raw `window` pointer kept by the
    // test is good for as long as the shell holds the dialog.
    struct FakeDepth : FrameShell::DepthDialog {
        QWidget window;
        platform::MessageTarget target;
        QWidget* Window() override { return &window; }
        platform::MessageTarget* Target() override { return &target; }
        void LoadDepthSettings() override {}
        float BitDepth() const override { return 123.5f; }
        DrillState GetDrillState() const override { return DrillStateDrilling; }
    };
    int created = 0;
    QWidget* window = nullptr;
    m_prompts->ExpectFile((m_dir / "job.ini").string());
    ShowFrame();
    m_frame->Shell().SetDepthDialogFactory([&](CMainFrame&) {
        ++created;
        auto dialog = std::make_unique<FakeDepth>();
        window = &dialog->window;
        return dialog;
    });
    // No dialog has been made yet, and the depth then reads 0. The factory runs when the gamma
    // layout is first shown, after which the fake's 123.5 comes through.
    EXPECT_EQ(m_frame->Shell().BitDepth(), 0.f);
    m_frame->Shell().OnShowGamma();
    ASSERT_EQ(created, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), QPoint(100, 100));
    EXPECT_EQ(m_frame->Shell().BitDepth(), 123.5f);
    // Hidden by hand first, so that being visible again can only come from the resize.
    window->hide();
    m_frame->resize(900, 650);
    ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }));
    EXPECT_EQ(m_frame->Shell().Layout(), 2);
    m_frame->Shell().OnShowResistivity();
    // Still 1: neither the resize nor the change of layout made a second dialog.
    EXPECT_EQ(created, 1);
}

TEST_F(MainFrameShellTest, ClosingWithoutAJobWritesNoJobFileAndNoPathDat)
{
    // No file chosen, which stands for cancelling the job prompt. ShowFrame then returns through
    // EndRequested.
    m_prompts->ExpectFile(std::nullopt);
    ShowFrame();
    m_frame->close();
    m_frame.reset();
    EXPECT_FALSE(fs::exists("Save/path.dat"));
    // Checked after the frame is destroyed, so anything written by closing or by the destructor
    // would show. An empty folder also rules out a replay file begun at start-up.
    EXPECT_TRUE(fs::is_empty(m_dir / "Save"));
}

// ---- Commands in the shell

TEST_F(MainFrameShellTest, MenusToolbarAndPanesFollowTheStateRules)
{
    // The frame is never shown here, so start-up does not run and no prompt needs an answer.
    m_frame = std::make_unique<CMainFrame>();
    CMainFrame& frame = *m_frame;
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("TarvelMWD"));
    EXPECT_EQ(frame.menuBar()->font().pixelSize(), 18);
    QToolBar* bar = frame.Shell().StandardToolBar();
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("标准"));
    EXPECT_FALSE(bar->isMovable());

    // Panes: texts of the start; the link and decoder panes show nothing while disabled.
    EXPECT_EQ(frame.Shell().PaneText(pane::kLink), QString());
    EXPECT_EQ(frame.Shell().PaneText(pane::kSync), QString());
    // The flags are set directly, without a port. 4 is the box alone, which leaves probe and
    // display shown as not linked. The pane and the actions follow at the next
    // UpdateCommandStates.
    frame.Line().SetLinkFlags(4);
    frame.Shell().UpdateCommandStates();
    EXPECT_EQ(frame.Shell().PaneText(pane::kLink), QStringLiteral("探管-未连接  司显-未连接 "));
    // Plain numbers instead of the cmd names, so a renumbered command fails here.
    for (int id : {32827, 32828, 32829, 57600, 57601})
        EXPECT_FALSE(frame.Shell().Action(id)->isEnabled()) << id;
    EXPECT_TRUE(frame.Shell().Action(32885)->isChecked());
    EXPECT_FALSE(frame.Shell().RunCommand(57600));  // disabled: nothing asked

    // Force connect: 4 -> 0 -> 3; then acquisition starts without any device.
    EXPECT_TRUE(frame.Shell().RunCommand(cmd::kForceConnect));
    EXPECT_EQ(frame.Line().LinkFlags(), 0);
    // There is no UpdateCommandStates call between the command and this check: after RunCommand
    // the pane and the actions are expected to be current already.
    EXPECT_EQ(frame.Shell().PaneText(pane::kLink), QString());
    EXPECT_TRUE(frame.Shell().RunCommand(cmd::kForceConnect));
    EXPECT_EQ(frame.Line().LinkFlags(), 3);
    EXPECT_TRUE(frame.Shell().RunCommand(cmd::kPulseAcquisition));
    EXPECT_EQ(frame.Line().RunMode(), 3);
    EXPECT_EQ(frame.Shell().Action(32829)->text(), QStringLiteral("停止脉冲采样"));
    EXPECT_TRUE(frame.Shell().Action(32829)->isChecked());
    EXPECT_FALSE(frame.Shell().Action(32827)->isEnabled());
    EXPECT_FALSE(frame.Shell().Action(32830)->isEnabled());
    EXPECT_TRUE(frame.Shell().Action(32841)->isEnabled());
    EXPECT_EQ(frame.Shell().Action(32841)->text(), QStringLiteral("开始记录波形"));
    // With flags 3 set the connect command works as a disconnect, and it ends the running
    // acquisition as well as clearing the flags.
    EXPECT_TRUE(frame.Shell().RunCommand(cmd::kConnect));  // disconnect
    EXPECT_EQ(frame.Line().RunMode(), 0);
    EXPECT_EQ(frame.Line().LinkFlags(), 0);

    // Commands of later windows appear with their handlers.
    EXPECT_FALSE(frame.Shell().Action(32918)->isVisible());
    // False because no handler is registered yet; the action stays hidden until then.
    EXPECT_FALSE(frame.Shell().RunCommand(32918));
    int opened = 0;
    frame.Shell().RegisterCommand(32918, [&] { ++opened; });
    EXPECT_TRUE(frame.Shell().Action(32918)->isVisible());
    // Goes through the action itself rather than RunCommand, to show that the menu entry reaches
    // the registered handler.
    frame.Shell().Action(32918)->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(frame.Shell().Action(57603)->isVisible());
    // Visible but disabled, unlike 32918 before its registration, which was hidden.
    EXPECT_FALSE(frame.Shell().Action(57603)->isEnabled());

    // Switches.
    EXPECT_TRUE(frame.Shell().RunCommand(cmd::kRssEnable));
    // Turning on one switch locks the other; the action is read without a separate refresh.
    EXPECT_FALSE(frame.Shell().Action(cmd::kNearBitEnable)->isEnabled());
    EXPECT_TRUE(frame.Shell().RunCommand(cmd::kDatabase));
    EXPECT_EQ(frame.Shell().DatabaseEnabled(), 1);
    EXPECT_TRUE(frame.Shell().Action(cmd::kDatabase)->isChecked());
}

TEST_F(MainFrameShellTest, TheDisplayClockWithThePortClosedSaysItFailed)
{
    m_frame = std::make_unique<CMainFrame>();
    // The display flag makes the command available while the port was never opened, so the handler
    // runs and meets the closed port.
    m_frame->Line().SetLinkFlags(RigLine::kDisplayLinked);
    m_prompts->ExpectBox(BoxResult::Ok);
    // True says that the handler ran, not that the clock was set; the failure is reported in the
    // box.
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kDisplayClock));
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "串口未打开，司显校时失败");
}

TEST_F(MainFrameShellTest, PrintPreviewRequestsArePassedOnToTheDialView)
{
    m_frame = std::make_unique<CMainFrame>();
    platform::MessageTarget dial;
    std::vector<std::pair<uintptr_t, intptr_t>> got;
    dial.MapMessage(messages::WM_PRINT_PREVIEW_REQUEST, [&](const QPointer<QWidget>*, const platform::Message& m) {
        got.emplace_back(m.wParam, m.lParam);
        return intptr_t(0);
    });
    FrameShell::DisplayPanes panes;
    panes.dialTarget = &dial;
    m_frame->Shell().SetDisplayPanes(panes);
    // The 1 is the frame's own answer, as the dial's handler returns 0. The message may reach the
    // dial after SendMessage has returned, hence the wait.
    EXPECT_EQ(m_frame->Target().SendMessage(messages::WM_PRINT_PREVIEW_REQUEST, 11, 22), 1);
    ASSERT_TRUE(WaitFor([&] { return !got.empty(); }));
    EXPECT_EQ(got[0], (std::pair<uintptr_t, intptr_t>(11, 22)));
}

// ---- Replay

TEST_F(MainFrameShellTest, AReplayRunsItsBlocksWithTheFilesWidthAndEndsBackOnTheJob)
{
    // Three widths could be confused here, so they are kept apart: the file's is 10 and the job's
    // is set to 7. The decoder must show 10 during the replay and 7 afterwards.
    PulseModeRecord header = DefaultPulseModeRecord();
    header.pulseWidth = 10;
    ASSERT_TRUE(CreateWaveFile("three.wfm", header));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(AppendWaveBlock("three.wfm", WaveBlock{}));
    m_frame = std::make_unique<CMainFrame>();
    m_frame->Job().SetJobRecord(OtherRecord());  // W 7
    // The width matters for the check that the replay bar ends at the frame's right edge.
    m_frame->resize(800, 600);

    std::vector<int> positions;
    m_prompts->ExpectFile(std::string("three.wfm"));
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kWaveReplay));
    ASSERT_EQ(m_prompts->FileDialogs().size(), 1u);
    EXPECT_EQ(m_prompts->FileDialogs()[0].request.filter, "波形文件 (*.wfm)|*.wfm||");
    CWaveReplayDlg* bar = m_frame->Replay().ReplayBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->x() + bar->width(), m_frame->width());
    EXPECT_EQ(m_frame->Line().RunMode(), 4);
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 10);
    EXPECT_EQ(m_frame->Shell().Action(cmd::kWaveReplay)->text(), QStringLiteral("停止波形回放"));
    // valueChanged fires when the value differs from the last one, so three entries mean that each
    // of the three blocks moved the slider to a new place.
    QObject::connect(bar->Slider(), &QSlider::valueChanged, [&](int v) { positions.push_back(v); });
    // The replay runs on its real timer while this waits. Once the bar is gone, `bar` must not be
    // used any more.
    ASSERT_TRUE(WaitFor([&] { return m_frame->Replay().ReplayBar() == nullptr; }, 10000));
    EXPECT_EQ(positions.size(), 3u);
    // The -1 avoids calling back() on an empty list, since the EXPECT above does not stop the
    // test.
    EXPECT_EQ(positions.empty() ? -1 : positions.back(), 100);
    EXPECT_EQ(m_frame->Line().RunMode(), 0);
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 7);
    // The whole record is compared: the replayed header must not have replaced the job's table.
    EXPECT_EQ(m_frame->Job().JobRecord(), OtherRecord());

    // A file too short for its header is refused and nothing changes.
    testenv::WriteFileBytes("short.wfm", Bytes(100, 0));
    m_prompts->ExpectFile(std::string("short.wfm"));
    m_prompts->ExpectBox(BoxResult::Ok);
    // True even though the file is refused, because the command did run. The refusal shows in the
    // box, the missing bar and the idle mode.
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kWaveReplay));
    EXPECT_EQ(m_prompts->Boxes().back().request.text, "未找到波形记录文件");
    EXPECT_EQ(m_frame->Replay().ReplayBar(), nullptr);
    EXPECT_EQ(m_frame->Line().RunMode(), 0);

    // Disconnect during a replay ends it.
    m_frame->Line().SetLinkFlags(3);
    m_prompts->ExpectFile(std::string("three.wfm"));
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kWaveReplay));
    ASSERT_NE(m_frame->Replay().ReplayBar(), nullptr);
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kConnect));
    EXPECT_EQ(m_frame->Replay().ReplayBar(), nullptr);
    EXPECT_EQ(m_frame->Line().RunMode(), 0);
    // Checked on its own, as the mode and the bar would not reveal a timer left running.
    EXPECT_FALSE(m_frame->Target().IsTimerActive(ReplayControl::kReplayTimer));
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 7);
}

// ---- Companions

TEST_F(MainFrameShellTest, CompanionsAreRaisedWhenTheyListenAndStartedFromTheProgramFolderOtherwise)
{
    const fs::path folder = m_dir / "programs";
    fs::create_directory(folder);
    for (const char* name : {"Wits", "Tessaly"}) {
        const fs::path script = folder / name;
        // Each script writes its arguments one per line to a file named after it in the test
        // folder, then adds its working directory. The temporary stream closes at the end of the
        // statement, so the script is complete before it is made executable and run.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (m_dir / name).string()
                              << ".args\"\npwd >> \"" << (m_dir / name).string() << ".args\"\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    m_frame = std::make_unique<CMainFrame>();
    m_frame->SetCompanionFolder(folder.string());

    {
        // A window listening as "Wits" is brought to the front; nothing starts.
        platform::MessageTarget target;
        platform::WindowLinkServer server(&target, nullptr);
        ASSERT_TRUE(server.Listen("Wits"));
        // Read before the command, so that the wait below sees a new frame rather than an earlier
        // one.
        const uint64_t before = server.DeliveredFrames();
        EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kWitsTransfer));
        ASSERT_TRUE(WaitFor([&] { return server.DeliveredFrames() > before; }));
        // Leaves time for a wrongly started script to write its file; without the pause the check
        // could pass too early.
        QTest::qWait(200);
        EXPECT_FALSE(fs::exists(m_dir / "Wits.args"));
    }

    // A file that does not exist yet gives an empty list, so the waits below can poll before the
    // script has written anything.
    const auto lines = [](const fs::path& file) {
        std::vector<std::string> out;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    };
    // The server went out of scope with the block above, so nothing listens as "Wits" now and the
    // program is started instead.
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kWitsTransfer));
    ASSERT_TRUE(WaitFor([&] { return lines(m_dir / "Wits.args").size() == 3; }));
    // Three lines: two separate arguments and the working directory, which is the test folder and
    // not the one holding the programs. The path is made canonical because pwd may print it with
    // links resolved.
    EXPECT_EQ(lines(m_dir / "Wits.args"), (std::vector<std::string>{"-L", "-S", fs::canonical(m_dir).string()}));
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kGammaDataEdit));
    ASSERT_TRUE(WaitFor([&] { return lines(m_dir / "Tessaly.args").size() == 2; }));
    // Here the switches arrive joined as one argument, so two lines are expected instead of three.
    EXPECT_EQ(lines(m_dir / "Tessaly.args"), (std::vector<std::string>{"-L-S", fs::canonical(m_dir).string()}));

    // A failed start shows nothing.
    m_frame->SetCompanionFolder((m_dir / "nothing-here").string());
    // The command counts as run although there is no program in that folder to start.
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kGammaDataEdit));
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

}  // namespace
