// The curve editor's frame: its panes' geometry in both layouts, the layout file, menu 128 and
// its accelerators, the About box, and a start without the "Save" folder.

#include "curves/printing/gamma_log_print_view.h"
#include "curves/tracks/depth_track.h"
#include "curves/tracks/title_view.h"
#include "curves/frame/main_frame.h"
#include "curves/tables/res_curve_list_view.h"
#include "curves/tables/tessaly_list_view.h"
#include "curves/frame/tessaly_about_dlg.h"
#include "platform/prompts.h"
#include "scripted_prompts.h"
#include "screenshot.h"
#include "shared/message_ids.h"
#include "shared/qor_splitter_wnd.h"
#include "test_environment.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using tessaly::CMainFrame;

namespace {

// The members' order matters: the fresh current folder comes first, then the scripted prompts, and
// the frame last. Destruction runs backwards, so the frame goes while its folder and the prompts
// still exist.
class MainFrameTest : public ::testing::Test {
protected:
    // "Save" is a relative path, so it is created only after m_cwd has switched to the fresh
    // folder. A derived fixture passes false to start the frame without it.
    explicit MainFrameTest(bool withSave = true) : m_cwd(testenv::FreshDir("frame"))
    {
        if (withSave)
            fs::create_directory("Save");
    }

    // Builds and shows a frame, then waits until the window is exposed so that sizes and focus can
    // be tested. The new frame is built before the old one is released, so a test that restarts
    // must reset m_frame first.
    CMainFrame& Open()
    {
        m_frame = std::make_unique<CMainFrame>();
        m_frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        return *m_frame;
    }

    // The frame resized so that its client area (below the menu bar) is 1000 x 800.
    void SizeClient(int width, int height)
    {
        // The extra is what the frame needs around its central widget. With a menu bar 22 pixels
        // high, a client area of 1000 x 800 takes a frame of 1000 x 822.
        const QSize extra = m_frame->size() - m_frame->centralWidget()->size();
        m_frame->resize(width + extra.width(), height + extra.height());
        QApplication::processEvents();
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(m_frame->centralWidget()->size(), QSize(width, height));
    }

    // The layout file is a four-byte little-endian integer, so layout 2 is 02 00 00 00. Values
    // above 255 do not fit this helper.
    static std::vector<uint8_t> LayoutBytes(uint8_t value) { return {value, 0, 0, 0}; }

    testenv::ScopedCurrentDir m_cwd;
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
};

// Two pixels of slack absorb rounding and the splitters' one-pixel handles; 598 to 602 all pass
// for 600.
void ExpectNear(int actual, int expected, const char* what)
{
    EXPECT_LE(std::abs(actual - expected), 2) << what << ": " << actual << " for " << expected;
}

}  // namespace

TEST_F(MainFrameTest, FirstStartShowsTheGammaLayoutAndStoresIt)
{
    CMainFrame& frame = Open();
    EXPECT_EQ(frame.windowTitle(), QString::fromUtf8("LWD数据处理"));
    EXPECT_FALSE(frame.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(frame.windowFlags() & Qt::WindowMaximizeButtonHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Both products are cut, not rounded: a screen 1366 wide gives 1092.8 and so a frame of 1092.
    EXPECT_EQ(frame.size(), QSize(static_cast<int>(0.8 * screen.width()), static_cast<int>(0.8 * screen.height())));
    EXPECT_EQ(frame.DisplayType(), 1);
    // The file did not exist before Open, so the start itself stores the layout, without any
    // layout command.
    EXPECT_EQ(testenv::ReadFileBytes(curves::kDisplayTypePath), LayoutBytes(1));
    EXPECT_TRUE(m_prompts->Boxes().empty());
    // The printing view gave the print settings their start values.
    const GammaPrintSettingsRecord& settings = frame.Variables().GammaPrintSettings;
    EXPECT_EQ(settings.range, 300.0f);
    EXPECT_EQ(settings.scale, 500.0f);
    EXPECT_EQ(settings.xAxis, 0);
    EXPECT_EQ(settings.yAxis, 0);
    // No slot is drawn without the plot options file.
    for (int slot = 0; slot < curves::kCurveSlotCount; ++slot)
        EXPECT_FALSE(frame.CurveOptions().IsDrawable(slot));
}

TEST_F(MainFrameTest, PaneGeometryOfBothLayouts)
{
    struct Case {
        const char* name;
        int command;  // 0: as started
        int gmTable;
        int resTable;
    };
    // The cases run in order on one frame. The last returns from the resistivity layout, which
    // shows that the gamma table gets its width back after being hidden.
    const Case cases[] = {
        {"gamma", 0, 400, 0},
        {"resistivity", CMainFrame::kIdResLayout, 0, 400},
        {"gamma_again", CMainFrame::kIdGmLayout, 400, 0},
    };
    CMainFrame& frame = Open();
    SizeClient(1000, 800);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.command)
            frame.Command(c.command)->trigger();
        QApplication::processEvents();
        // The widths add up to the client's 1000: 600 for the title and 400 for the top-right
        // view.
        ExpectNear(frame.TitlePane()->width(), 600, "title width");
        ExpectNear(frame.TitlePane()->height(), 56, "title height");
        ExpectNear(frame.TopRightView()->width(), 400, "top-right width");
        for (QWidget* track : {static_cast<QWidget*>(frame.Track1()), static_cast<QWidget*>(frame.Track2()),
                               static_cast<QWidget*>(frame.Track3())}) {
            // The three tracks share the title's 600, which gives 200 each. Their height is what
            // remains below the title: 800 - 56 - 1 for the handle = 743.
            ExpectNear(track->width(), 200, "track width");
            ExpectNear(track->height(), 743, "track height");
        }
        // A hidden widget can still report its last width, so a table that is not visible counts
        // as 0.
        ExpectNear(frame.GmTable()->isVisible() ? frame.GmTable()->width() : 0, c.gmTable, "gamma table");
        ExpectNear(frame.ResTable()->isVisible() ? frame.ResTable()->width() : 0, c.resTable, "resistivity table");
        for (CQorSplitterWnd* splitter : {frame.OuterSplitter(), frame.TopSplitter(), frame.BottomSplitter()})
            EXPECT_EQ(splitter->handleWidth(), 1);
        testenv::SaveScreenshot(frame, std::string("tessaly_frame_") + c.name);
    }
    // The resistivity case stored 2 on the way, so the 1 here comes from the last gamma command.
    EXPECT_EQ(testenv::ReadFileBytes(curves::kDisplayTypePath), LayoutBytes(1));
}

TEST_F(MainFrameTest, TheResistivityLayoutIsTheNextStartsAndResizesLeaveTheFileAlone)
{
    Open().Command(CMainFrame::kIdResLayout)->trigger();
    // The command stores the layout at once; the frame is still open here.
    EXPECT_EQ(testenv::ReadFileBytes(curves::kDisplayTypePath), LayoutBytes(2));
    // The first frame must be gone before Open builds the second, as it would be in a real
    // restart.
    m_frame.reset();

    CMainFrame& frame = Open();
    EXPECT_EQ(frame.DisplayType(), 2);
    SizeClient(1000, 800);
    ExpectNear(frame.ResTable()->width(), 400, "resistivity table");
    struct stat before {};
    ASSERT_EQ(::stat(curves::kDisplayTypePath, &before), 0);
    for (int i = 0; i < 10; ++i) {
        // The sizes run from 900 x 700 to 990 x 745, and events are processed after each so that
        // the panes really are laid out again.
        frame.resize(900 + 10 * i, 700 + 5 * i);
        QApplication::processEvents();
    }
    struct stat after {};
    ASSERT_EQ(::stat(curves::kDisplayTypePath, &after), 0);
    // The bytes alone would not show a rewrite of the same value. The inode number also changes
    // when the file is replaced by a new one.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(testenv::ReadFileBytes(curves::kDisplayTypePath), LayoutBytes(2));
}

TEST_F(MainFrameTest, AnUnknownLayoutKeepsTheTablesCreationWidthsUntilALayoutCommand)
{
    // Written before Open, because the frame reads its layout at the start. 7 is neither the gamma
    // layout (1) nor the resistivity layout (2).
    testenv::WriteFileBytes(curves::kDisplayTypePath, LayoutBytes(7));
    // The creation sizes come from the frame's size at that time: a screen of 1250 x 1000 gives
    // a frame of 1000 x 800.
    CMainFrame& frame = Open();
    EXPECT_EQ(frame.DisplayType(), 7);
    const int w = frame.width();
    // Panes 3 and 4 of the bottom splitter are the two tables. For a frame 1000 wide they get 300
    // and 400, whatever the unknown layout value is.
    ExpectNear(frame.BottomSplitter()->IdealSize(3), static_cast<int>(0.3 * w), "gamma table");
    ExpectNear(frame.BottomSplitter()->IdealSize(4), static_cast<int>(0.4 * w), "resistivity table");
    // The start leaves the unknown value in the file; it is replaced only by the command below.
    EXPECT_EQ(testenv::ReadFileBytes(curves::kDisplayTypePath), LayoutBytes(7));

    frame.Command(CMainFrame::kIdGmLayout)->trigger();
    EXPECT_EQ(frame.DisplayType(), 1);
    EXPECT_EQ(testenv::ReadFileBytes(curves::kDisplayTypePath), LayoutBytes(1));
    // The gamma command takes the resistivity table's width away, so the creation width of 0.4 no
    // longer counts.
    EXPECT_EQ(frame.BottomSplitter()->IdealSize(4), 0);
}

TEST_F(MainFrameTest, MenuCaptionsIdsShortcutsAndGreyedItems)
{
    CMainFrame& frame = Open();
    // The caption holds the tab and the key text as part of the action's text, so both must match
    // the separate key list. An empty list means that the action must have no shortcut.
    const struct {
        int id;
        const char* caption;
        std::vector<QKeySequence> keys;
        bool enabled;
    } items[] = {
        {57600, "新建(&N)\tCtrl+N", {QKeySequence("Ctrl+N")}, false},
        {57601, "打开(&O)...\tCtrl+O", {QKeySequence("Ctrl+O")}, false},
        {57603, "保存(&S)\tCtrl+S", {QKeySequence("Ctrl+S")}, false},
        {57604, "另存为(&A)...", {}, false},
        {57607, "打印(&P)...\tCtrl+P", {QKeySequence("Ctrl+P")}, true},
        {57609, "打印预览(&D)...\tCtrl+D", {QKeySequence("Ctrl+D")}, true},
        {57606, "打印设置(&R)...", {}, true},
        {57665, "退出(&X)", {}, true},
        {32788, "打印信息设置", {}, false},
        {57643, "撤消(&U)\tCtrl+Z", {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}, false},
        {57635, "剪切(&T)\tCtrl+X", {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")}, false},
        {57634, "复制(&C)\tCtrl+C", {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}, false},
        {57637, "粘贴(&P)\tCtrl+V", {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}, false},
        {32838, "导出时-深数据", {}, true},
        {32839, "导出深-时数据", {}, true},
        {32831, "GM界面", {}, true},
        {32833, "RES界面", {}, true},
        {59392, "工具栏(&T)", {}, false},
        {59393, "状态栏(&S)", {}, false},
        {57664, "关于 Tessaly(&A)...", {}, true},
    };
    for (const auto& item : items) {
        QAction* action = frame.Command(item.id);
        // Stops at an unknown id, since the checks below dereference the action.
        ASSERT_NE(action, nullptr) << item.id;
        EXPECT_EQ(action->text(), QString::fromUtf8(item.caption)) << item.id;
        // The order of the keys counts: QAction treats the first as the primary shortcut, so
        // Ctrl+Z has to come before Alt+Backspace.
        EXPECT_EQ(action->shortcuts(), QList<QKeySequence>(item.keys.begin(), item.keys.end())) << item.id;
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.id;
    }
    QStringList popups;
    for (QAction* popup : frame.menuBar()->actions())
        popups << popup->text();
    EXPECT_EQ(popups, QStringList({QString::fromUtf8("文件(&F)"), QString::fromUtf8("编辑(&E)"),
                                   QString::fromUtf8("视图(&V)"), QString::fromUtf8("帮助(&H)")}));
    EXPECT_EQ(frame.Command(CMainFrame::kIdNextPane)->shortcut(), QKeySequence(Qt::Key_F6));
    EXPECT_EQ(frame.Command(CMainFrame::kIdPrevPane)->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F6));
}

TEST_F(MainFrameTest, PrintKeysReachThePrintingViewFromAnyPaneAndF6MovesTheFocus)
{
    CMainFrame& frame = Open();
    frame.activateWindow();
    // Qt runs a window's shortcuts only while that window is active, so the keys below would be
    // lost without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.GmTable()->setFocus();
    // The answers are queued before the keys are sent, because the print and preview commands run
    // inside keyClick.
    m_prompts->ExpectPrint(false);
    m_prompts->ExpectPreview(false);
    QTest::keyClick(frame.GmTable(), Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(frame.GmTable(), Qt::Key_D, Qt::ControlModifier);
    // The keys went to the gamma table, yet the top-right view counts the requests, one of each
    // kind.
    EXPECT_EQ(frame.TopRightView()->PrintRequests(), 1);
    EXPECT_EQ(frame.TopRightView()->PreviewRequests(), 1);

    // Gamma layout: title, top-right, three tracks, gamma table; the hidden table is skipped.
    frame.TitlePane()->setFocus();
    // The list starts with the pane after the title and ends with the title, so it also covers the
    // step from the last pane back to the first.
    const QWidget* order[] = {frame.TopRightView(), frame.Track1(), frame.Track2(),
                              frame.Track3(),       frame.GmTable(), frame.TitlePane()};
    for (const QWidget* expected : order) {
        // Each key goes to the widget that has the focus now, as a user's key would, so every step
        // starts where the previous one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
    // From the title, Shift+F6 wraps backwards to the gamma table and again passes over the hidden
    // resistivity table.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), frame.GmTable());
}

TEST_F(MainFrameTest, PlotDataGoesToTheThreeTracksThenTheTitleStrip)
{
    CMainFrame& frame = Open();
    const auto vector = std::make_shared<const std::vector<GmPlotRecord>>(3);
    frame.SendPlotData(messages::WM_GM_DATA_READY, vector);
    for (tessaly::CPlotPane* pane : std::initializer_list<tessaly::CPlotPane*>{
             frame.Track1(), frame.Track2(), frame.Track3(), frame.TitlePane()}) {
        // Comparing shared pointers compares addresses: each pane must hold the very vector that
        // was sent, not an equal copy.
        EXPECT_EQ(pane->PlotVector(), vector);
        EXPECT_EQ(pane->PlotMessage(), messages::WM_GM_DATA_READY.number);
        EXPECT_EQ(pane->PlotMessageCount(), 1);
        // CPlotPane is reached here without its widget side, so the cast goes across to the
        // QWidget base of the same object.
        EXPECT_EQ(tessaly::ParentFrame(dynamic_cast<QWidget*>(pane)), &frame);
    }
}

TEST_F(MainFrameTest, AboutBoxAndTheCaptionOfBoxesWithoutOne)
{
    CMainFrame& frame = Open();
    QString title;
    QStringList texts;
    // trigger() does not return while the modal box is open. The timer fires inside the box's own
    // event loop, reads the box there and closes it.
    QTimer::singleShot(0, [&] {
        QWidget* about = QApplication::activeModalWidget();
        ASSERT_NE(about, nullptr);
        // The title and texts are copied out, so that the checks after trigger() do not need the
        // dialog any more.
        title = about->windowTitle();
        for (QLabel* label : about->findChildren<QLabel*>())
            texts << label->text();
        testenv::SaveScreenshot(*about, "tessaly_about");
        qobject_cast<QDialog*>(about)->accept();
    });
    frame.Command(CMainFrame::kIdAppAbout)->trigger();
    EXPECT_EQ(title, QString::fromUtf8("关于 Tessaly"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Tessaly V1.3.0")));

    // What the program start sets; here as main() does it.
    platform::SetProgramName("Tessalis");
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    // No caption is passed, so the box takes the program name set above.
    platform::MessageBox("x");
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.caption, "Tessalis");
}

TEST_F(MainFrameTest, PrintSetupOpensThePageSetupOfThePrintingViewsPrinter)
{
    CMainFrame& frame = Open();
    m_prompts->ExpectPrint(false);
    frame.Command(CMainFrame::kIdFilePrintSetup)->trigger();
    ASSERT_EQ(m_prompts->PrintDialogs().size(), 1u);
    // The setup command uses the same scripted print dialog as printing; the kind tells the two
    // apart.
    EXPECT_EQ(m_prompts->PrintDialogs()[0].request.kind, platform::PrintDialogKind::Setup);
}

class MainFrameWithoutSave : public MainFrameTest {
protected:
    MainFrameWithoutSave() : MainFrameTest(false) {}
};

TEST_F(MainFrameWithoutSave, OneWarningTheWindowWorksAndNothingIsCreated)
{
    // Queued before the frame exists, so that the warning finds its answer whenever it is raised.
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    CMainFrame& frame = Open();
    frame.ShowStartupWarnings();
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "未找到Save文件夹，设置和数据将无法读写。");
    EXPECT_EQ(m_prompts->Boxes()[0].request.caption, "Tessalis");
    EXPECT_EQ(m_prompts->Boxes()[0].request.icon, platform::BoxIcon::Warning);
    frame.Command(CMainFrame::kIdResLayout)->trigger();
    frame.resize(800, 600);
    QApplication::processEvents();
    // The layout changes in memory although it cannot be stored.
    EXPECT_EQ(frame.DisplayType(), 2);
    // Neither the "Save" folder nor a file beside it may appear, even after a layout command and a
    // resize.
    EXPECT_TRUE(fs::is_empty("."));
    // The command that could not store the layout raised no second box.
    EXPECT_EQ(m_prompts->Boxes().size(), 1u);
}
