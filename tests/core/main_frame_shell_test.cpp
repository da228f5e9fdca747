// The main frame's shell as a user meets it: start-up and jobs, the gamma coefficients, the
// layouts, the command states in the menu and the panes, the companions and the shutdown.

#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/replay_control.h"
#include "core/frame/rig_line.h"
#include "core/telemetry/pressure_pipeline.h"
#include "qt_wait.h"

#include "core/survey/job_file.h"
#include "core/telemetry/wave_file.h"
#include "core/windows/wave_replay_dlg.h"
#include "core/windows/wave_set_dlg.h"
#include "core/windows/wave_view.h"
#include "platform/byte_io.h"
#include "platform/settings.h"
#include "platform/window_link_qt.h"
#include "scripted_prompts.h"
#include "shared/message_ids.h"
#include "shared/qor_splitter_wnd.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QSlider>
#include <QSplitterHandle>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using platform::BoxResult;

using testenv::WaitFor;

PulseModeRecord OtherRecord()
{
    PulseModeRecord record = DefaultPulseModeRecord();
    record.pulseWidth = 7;  // W
    record.roleA = 3;
    return record;
}

CorrectionSettings OtherSettings()
{
    CorrectionSettings s;
    s.imo = 1.5f;
    s.pumpThreshold = 3000;
    s.settleTime = 3;
    s.toolfaceCorrection = 0;
    return s;
}

Bytes FloatsFile(std::size_t size, const std::vector<float>& values)
{
    Bytes bytes(size, 0xEE);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (53 + 4 * i + 4 <= size)
            platform::StoreF32(bytes.data() + 53 + 4 * i, values[i]);
    }
    return bytes;
}

class MainFrameShellTest : public ::testing::Test {
protected:
    MainFrameShellTest()
    {
        fs::create_directory(m_dir / "Save");
        fs::create_directory(m_dir / "Data");
    }
    ~MainFrameShellTest() override { platform::Settings().Remove("SerialPorts/COM1"); }

    // A frame shown as the program shows it; waits until the start-up step ran or ended it.
    CMainFrame& ShowFrame()
    {
        m_frame = std::make_unique<CMainFrame>();
        m_frame->resize(1001, 700);
        m_frame->show();
        EXPECT_TRUE(WaitFor([&] { return m_frame->Job().StartupDone() || m_frame->Job().EndRequested(); }));
        return *m_frame;
    }

    void WriteJob(const fs::path& path, const PulseModeRecord& record, const CorrectionSettings& settings)
    {
        ASSERT_TRUE(WriteJobFile(path, record, settings));
    }

    fs::path m_dir = testenv::FreshDir("main_frame_shell");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
};

// ---- Start-up

TEST_F(MainFrameShellTest, WithoutAPreviousJobTheSaveDialogComesAtOnceAndCancelEndsWithNothingWritten)
{
    struct Case {
        const char* name;
        bool pathDat;  // naming a file that is gone
    };
    for (const Case c : {Case{"no path.dat", false}, Case{"path.dat of a deleted job", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all("Save");
        fs::create_directory("Save");
        if (c.pathDat) {
            ASSERT_TRUE(WritePathDat((m_dir / "gone.ini").string()));
        }
        const Bytes pathDat = testenv::ReadFileBytes("Save/path.dat");
        m_prompts->ExpectFile(std::nullopt);
        CMainFrame& frame = ShowFrame();
        EXPECT_TRUE(frame.Job().EndRequested());
        EXPECT_FALSE(frame.isVisible());
        EXPECT_TRUE(m_prompts->Boxes().empty());  // no question
        ASSERT_EQ(m_prompts->FileDialogs().size(), 1u);
        EXPECT_TRUE(m_prompts->FileDialogs()[0].request.save);
        EXPECT_EQ(m_prompts->FileDialogs()[0].request.filter, "mwd配置文件(*.ini)|*.ini||");
        EXPECT_EQ(m_prompts->FileDialogs()[0].request.defaultExtension, "ini");
        EXPECT_FALSE(fs::exists("Save/LastReplay.wfm"));
        EXPECT_EQ(testenv::ReadFileBytes("Save/path.dat"), pathDat);
        EXPECT_EQ(frame.Line().Port().GetPortNumber(), 0);
        m_frame.reset();
        EXPECT_EQ(testenv::ReadFileBytes("Save/path.dat"), pathDat);
        *m_prompts = testenv::ScriptedPrompts();
    }
}

TEST_F(MainFrameShellTest, ResumingTakesTheJobOpensThePortAndStartsLastReplay)
{
    sim::PtyRig rig;
    rig.Start();
    platform::Settings().SetValue("SerialPorts/COM1", rig.SlavePath());
    const fs::path job = m_dir / "job1.ini";
    WriteJob(job, OtherRecord(), OtherSettings());
    ASSERT_TRUE(WritePathDat(job.string()));

    m_prompts->ExpectBox([](const platform::MessageBoxRequest& r) {
        EXPECT_EQ(r.text, "是否要继续以前的工作？");
        EXPECT_EQ(r.caption, "继续？");
        EXPECT_EQ(r.buttons, platform::BoxButtons::YesNo);
        EXPECT_EQ(r.icon, platform::BoxIcon::Question);
        return BoxResult::Yes;
    });
    CMainFrame& frame = ShowFrame();
    ASSERT_TRUE(frame.Job().StartupDone());
    EXPECT_EQ(frame.windowTitle().toStdString(), job.string() + " - TarvelMWD");
    EXPECT_EQ(frame.Job().JobPath(), job.string());
    EXPECT_EQ(frame.Job().JobRecord(), OtherRecord());
    EXPECT_EQ(frame.Job().JobSettings(), OtherSettings());
    EXPECT_EQ(frame.Pipeline().Decoder().PulseWidth(), 7);
    EXPECT_EQ(frame.Line().Port().GetPortNumber(), 1);
    const Bytes header = testenv::ReadFileBytes("Save/LastReplay.wfm");
    ASSERT_EQ(header.size(), 207u);
    const auto expectedHeader = PulseModeRecordBytes(OtherRecord());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), expectedHeader.begin()));
    m_frame.reset();
    rig.Stop();
}

TEST_F(MainFrameShellTest, NoThenCancelEndsAndLeavesTheOldJobAsItWas)
{
    const fs::path job = m_dir / "old.ini";
    WriteJob(job, OtherRecord(), OtherSettings());
    ASSERT_TRUE(WritePathDat(job.string()));
    const Bytes jobBytes = testenv::ReadFileBytes(job);
    const Bytes pathBytes = testenv::ReadFileBytes("Save/path.dat");
    m_prompts->ExpectBox(BoxResult::No);
    m_prompts->ExpectFile(std::nullopt);
    CMainFrame& frame = ShowFrame();
    EXPECT_TRUE(frame.Job().EndRequested());
    EXPECT_EQ(frame.Line().Port().GetPortNumber(), 0);
    m_frame.reset();
    EXPECT_EQ(testenv::ReadFileBytes(job), jobBytes);
    EXPECT_EQ(testenv::ReadFileBytes("Save/path.dat"), pathBytes);
    EXPECT_FALSE(fs::exists("Save/LastReplay.wfm"));
}

TEST_F(MainFrameShellTest, AShortJobFileAtResumeRunsTheNewJobFlow)
{
    const fs::path job = m_dir / "short.ini";
    testenv::WriteFileBytes(job, Bytes(120, 1));
    ASSERT_TRUE(WritePathDat(job.string()));
    m_prompts->ExpectBox(BoxResult::Yes);
    m_prompts->ExpectFile((m_dir / "fresh.ini").string());
    CMainFrame& frame = ShowFrame();
    ASSERT_TRUE(frame.Job().StartupDone());
    EXPECT_EQ(frame.Job().JobPath(), (m_dir / "fresh.ini").string());
    EXPECT_EQ(testenv::ReadFileBytes(job), Bytes(120, 1));
    EXPECT_EQ(fs::file_size(m_dir / "fresh.ini"), 235u);
}

// ---- New job

TEST_F(MainFrameShellTest, ANewJobDeletesThePreviousLogsResetsTheCoefficientsAndEmptiesTableGamma)
{
    const char* deleted[] = {"depth.log", "depth2.log", "gmdepth.log", "resDepth.log", "decode.log", "pipelist.ini",
                             "sxmsg.log"};
    const char* kept[] = {"gmdepth_cz.log", "resDepth_cz.log", "trace.trg", "ResDataSel.ini"};
    for (const char* name : deleted)
        testenv::WriteFileBytes(fs::path("Save") / name, Bytes(12, 3));
    for (const char* name : kept)
        testenv::WriteFileBytes(fs::path("Save") / name, Bytes(12, 4));
    testenv::WriteFileBytes("Save/depth.ini", FloatsFile(81, {2, 3, 4, 5, 6, 7, 8}));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("Data/GammaDecodeData.db", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE Gamma(Time TEXT, Depth REAL, API REAL, Validate INTEGER);"
                           "INSERT INTO Gamma VALUES('x', 1, 2, 1);INSERT INTO Gamma VALUES('y', 3, 4, 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    bool gammaCleared = false;
    bool resCleared = false;
    m_frame = std::make_unique<CMainFrame>();
    EXPECT_EQ(m_frame->Job().Coefficients().envCoefficient, 2.f);
    FrameShell::DisplayPanes panes;
    panes.clearGamma = [&] { gammaCleared = true; };
    panes.clearResistivity = [&] { resCleared = true; };
    m_frame->Shell().SetDisplayPanes(panes);
    m_prompts->ExpectFile((m_dir / "new.ini").string());
    m_frame->Job().OnNewJobAtStartup();

    for (const char* name : deleted)
        EXPECT_FALSE(fs::exists(fs::path("Save") / name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(fs::path("Save") / name)) << name;
    EXPECT_FALSE(fs::exists("Save/depth.ini"));
    const float expected[] = {1, 0, 0, 0, 1, 0, 0};
    const float got[] = {m_frame->Job().Coefficients().envCoefficient,  m_frame->Job().Coefficients().mudExtraCounts,    m_frame->Job().Coefficients().gammaZeroLength,
                         m_frame->Job().Coefficients().dirZeroLength,   m_frame->Job().Coefficients().nearBitZeroLength, m_frame->Job().Coefficients().lwdGammaZeroLength,
                         m_frame->Job().Coefficients().lwdResZeroLength};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
    EXPECT_TRUE(gammaCleared);
    EXPECT_TRUE(resCleared);
    EXPECT_TRUE(m_prompts->Boxes().empty());

    ASSERT_EQ(sqlite3_open("Data/GammaDecodeData.db", &db), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Gamma", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 0);
    sqlite3_finalize(count);
    sqlite3_close(db);

    // The job: defaults in a 235-byte file, named by path.dat.
    EXPECT_EQ(m_frame->Job().JobRecord(), DefaultPulseModeRecord());
    EXPECT_EQ(fs::file_size("new.ini"), 235u);
    EXPECT_EQ(ReadPathDat(), (m_dir / "new.ini").string());
}

TEST_F(MainFrameShellTest, ANewJobWithoutDatabaseShowsNothingAndPathDatHoldsUtf16)
{
    m_frame = std::make_unique<CMainFrame>();
    m_prompts->ExpectFile(std::string("abcd.ini"));
    m_frame->Job().OnFileNew();
    EXPECT_TRUE(m_prompts->Boxes().empty());
    const Bytes pathDat = testenv::ReadFileBytes("Save/path.dat");
    ASSERT_EQ(pathDat.size(), 20u);
    EXPECT_EQ(platform::LoadI32(pathDat.data()), 8);
    EXPECT_EQ(pathDat[4], 'a');
    EXPECT_EQ(pathDat[5], 0);
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("abcd.ini - TarvelMWD"));
}

TEST_F(MainFrameShellTest, FileOpenTakesTheJobAndItsWidthAndRefusesAShortFile)
{
    const fs::path job = m_dir / "other.ini";
    WriteJob(job, OtherRecord(), OtherSettings());
    testenv::WriteFileBytes("short.ini", Bytes(100, 9));
    m_frame = std::make_unique<CMainFrame>();
    m_prompts->ExpectFile(job.string());
    m_frame->Job().OnFileOpen();
    EXPECT_EQ(m_frame->Job().JobRecord(), OtherRecord());
    EXPECT_EQ(m_frame->Job().JobSettings(), OtherSettings());
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 7);
    EXPECT_EQ(m_frame->Job().JobPath(), job.string());

    m_prompts->ExpectFile(std::string("short.ini"));
    m_prompts->ExpectBox(BoxResult::Ok);
    m_frame->Job().OnFileOpen();
    EXPECT_EQ(m_frame->Job().JobRecord(), OtherRecord());
    EXPECT_EQ(m_frame->Job().JobPath(), job.string());
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_NE(m_prompts->Boxes()[0].request.text.find("short.ini"), std::string::npos);
}

// ---- Coefficients

TEST_F(MainFrameShellTest, GammaCoefficientsComeFromDepthIniAsFarAsTheFileReaches)
{
    struct Case {
        const char* name;
        int size;  // -1: no file
        std::vector<float> expected;  // env, mud, gamma, dir, near-bit, LWD gamma, LWD res
    };
    const Case cases[] = {
        {"none", -1, {1, 0, 0, 0, 1, 0, 0}},
        {"61 bytes", 61, {11, 12, 0, 0, 1, 0, 0}},
        {"81 bytes", 81, {11, 12, 13, 14, 15, 16, 17}},
        {"59 bytes", 59, {11, 0, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("Save/depth.ini");
        if (c.size >= 0)
            testenv::WriteFileBytes("Save/depth.ini", FloatsFile(c.size, {11, 12, 13, 14, 15, 16, 17}));
        CMainFrame frame;
        const std::vector<float> got = {frame.Job().Coefficients().envCoefficient,    frame.Job().Coefficients().mudExtraCounts,
                                        frame.Job().Coefficients().gammaZeroLength,   frame.Job().Coefficients().dirZeroLength,
                                        frame.Job().Coefficients().nearBitZeroLength, frame.Job().Coefficients().lwdGammaZeroLength,
                                        frame.Job().Coefficients().lwdResZeroLength};
        EXPECT_EQ(got, c.expected);
    }
}

// ---- Layouts

TEST_F(MainFrameShellTest, LayoutsSetTheSplittersAndNoBarCanBeDragged)
{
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
        EXPECT_EQ(outer->IdealSize(0), static_cast<int>(0.7 * h));
        EXPECT_EQ(outer->IdealSize(1), static_cast<int>(0.3 * h));
    }
    EXPECT_EQ(inner->handleWidth(), 1);
    EXPECT_EQ(outer->handleWidth(), 7);

    frame.Shell().OnShowDial();
    m_prompts->ExpectFile((m_dir / "job.ini").string());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_TRUE(WaitFor([&] { return frame.Job().StartupDone(); }));
    const QList<int> before = inner->sizes();
    const QList<int> outerBefore = outer->sizes();
    QSplitterHandle* handle = inner->handle(3);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(0, 5));
    QTest::mouseMove(handle, QPoint(-200, 5));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-200, 5));
    QSplitterHandle* rowHandle = outer->handle(1);
    QTest::mousePress(rowHandle, Qt::LeftButton, {}, QPoint(5, 2));
    QTest::mouseMove(rowHandle, QPoint(5, -150));
    QTest::mouseRelease(rowHandle, Qt::LeftButton, {}, QPoint(5, -150));
    EXPECT_EQ(inner->sizes(), before);
    EXPECT_EQ(outer->sizes(), outerBefore);
}

TEST_F(MainFrameShellTest, ResizingInTheGammaLayoutShowsTheDepthDialogAgain)
{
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
    EXPECT_EQ(m_frame->Shell().BitDepth(), 0.f);
    m_frame->Shell().OnShowGamma();
    ASSERT_EQ(created, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), QPoint(100, 100));
    EXPECT_EQ(m_frame->Shell().BitDepth(), 123.5f);
    window->hide();
    m_frame->resize(900, 650);
    ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }));
    EXPECT_EQ(m_frame->Shell().Layout(), 2);
    m_frame->Shell().OnShowResistivity();
    EXPECT_EQ(created, 1);
}

TEST_F(MainFrameShellTest, ClosingWithoutAJobWritesNoJobFileAndNoPathDat)
{
    m_prompts->ExpectFile(std::nullopt);
    ShowFrame();
    m_frame->close();
    m_frame.reset();
    EXPECT_FALSE(fs::exists("Save/path.dat"));
    EXPECT_TRUE(fs::is_empty(m_dir / "Save"));
}

// ---- Commands in the shell

TEST_F(MainFrameShellTest, MenusToolbarAndPanesFollowTheStateRules)
{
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
    frame.Line().SetLinkFlags(4);
    frame.Shell().UpdateCommandStates();
    EXPECT_EQ(frame.Shell().PaneText(pane::kLink), QStringLiteral("探管-未连接  司显-未连接 "));
    for (int id : {32827, 32828, 32829, 57600, 57601})
        EXPECT_FALSE(frame.Shell().Action(id)->isEnabled()) << id;
    EXPECT_TRUE(frame.Shell().Action(32885)->isChecked());
    EXPECT_FALSE(frame.Shell().RunCommand(57600));  // disabled: nothing asked

    // Force connect: 4 -> 0 -> 3; then acquisition starts without any device.
    EXPECT_TRUE(frame.Shell().RunCommand(cmd::kForceConnect));
    EXPECT_EQ(frame.Line().LinkFlags(), 0);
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
    EXPECT_TRUE(frame.Shell().RunCommand(cmd::kConnect));  // disconnect
    EXPECT_EQ(frame.Line().RunMode(), 0);
    EXPECT_EQ(frame.Line().LinkFlags(), 0);

    // Commands of later windows appear with their handlers.
    EXPECT_FALSE(frame.Shell().Action(32918)->isVisible());
    EXPECT_FALSE(frame.Shell().RunCommand(32918));
    int opened = 0;
    frame.Shell().RegisterCommand(32918, [&] { ++opened; });
    EXPECT_TRUE(frame.Shell().Action(32918)->isVisible());
    frame.Shell().Action(32918)->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(frame.Shell().Action(57603)->isVisible());
    EXPECT_FALSE(frame.Shell().Action(57603)->isEnabled());

    // Switches.
    EXPECT_TRUE(frame.Shell().RunCommand(cmd::kRssEnable));
    EXPECT_FALSE(frame.Shell().Action(cmd::kNearBitEnable)->isEnabled());
    EXPECT_TRUE(frame.Shell().RunCommand(cmd::kDatabase));
    EXPECT_EQ(frame.Shell().DatabaseEnabled(), 1);
    EXPECT_TRUE(frame.Shell().Action(cmd::kDatabase)->isChecked());
}

TEST_F(MainFrameShellTest, TheDisplayClockWithThePortClosedSaysItFailed)
{
    m_frame = std::make_unique<CMainFrame>();
    m_frame->Line().SetLinkFlags(RigLine::kDisplayLinked);
    m_prompts->ExpectBox(BoxResult::Ok);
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
    EXPECT_EQ(m_frame->Target().SendMessage(messages::WM_PRINT_PREVIEW_REQUEST, 11, 22), 1);
    ASSERT_TRUE(WaitFor([&] { return !got.empty(); }));
    EXPECT_EQ(got[0], (std::pair<uintptr_t, intptr_t>(11, 22)));
}

// ---- Replay

TEST_F(MainFrameShellTest, AReplayRunsItsBlocksWithTheFilesWidthAndEndsBackOnTheJob)
{
    PulseModeRecord header = DefaultPulseModeRecord();
    header.pulseWidth = 10;
    ASSERT_TRUE(CreateWaveFile("three.wfm", header));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(AppendWaveBlock("three.wfm", WaveBlock{}));
    m_frame = std::make_unique<CMainFrame>();
    m_frame->Job().SetJobRecord(OtherRecord());  // W 7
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
    QObject::connect(bar->Slider(), &QSlider::valueChanged, [&](int v) { positions.push_back(v); });
    ASSERT_TRUE(WaitFor([&] { return m_frame->Replay().ReplayBar() == nullptr; }, 10000));
    EXPECT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions.empty() ? -1 : positions.back(), 100);
    EXPECT_EQ(m_frame->Line().RunMode(), 0);
    EXPECT_EQ(m_frame->Pipeline().Decoder().PulseWidth(), 7);
    EXPECT_EQ(m_frame->Job().JobRecord(), OtherRecord());

    // A file too short for its header is refused and nothing changes.
    testenv::WriteFileBytes("short.wfm", Bytes(100, 0));
    m_prompts->ExpectFile(std::string("short.wfm"));
    m_prompts->ExpectBox(BoxResult::Ok);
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
        const uint64_t before = server.DeliveredFrames();
        EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kWitsTransfer));
        ASSERT_TRUE(WaitFor([&] { return server.DeliveredFrames() > before; }));
        QTest::qWait(200);
        EXPECT_FALSE(fs::exists(m_dir / "Wits.args"));
    }

    const auto lines = [](const fs::path& file) {
        std::vector<std::string> out;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    };
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kWitsTransfer));
    ASSERT_TRUE(WaitFor([&] { return lines(m_dir / "Wits.args").size() == 3; }));
    EXPECT_EQ(lines(m_dir / "Wits.args"), (std::vector<std::string>{"-L", "-S", fs::canonical(m_dir).string()}));
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kGammaDataEdit));
    ASSERT_TRUE(WaitFor([&] { return lines(m_dir / "Tessaly.args").size() == 2; }));
    EXPECT_EQ(lines(m_dir / "Tessaly.args"), (std::vector<std::string>{"-L-S", fs::canonical(m_dir).string()}));

    // A failed start shows nothing.
    m_frame->SetCompanionFolder((m_dir / "nothing-here").string());
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kGammaDataEdit));
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

// ---- Shutdown

TEST_F(MainFrameShellTest, ShutdownDestroysTheModelessWindowsThenSavesTheJob)
{
    const fs::path job = m_dir / "job.ini";
    m_frame = std::make_unique<CMainFrame>();
    m_frame->Job().SetJobPath(job.string());
    m_frame->Job().SetJobRecord(OtherRecord());
    m_frame->Job().SetJobSettings(OtherSettings());
    auto* modeless = new QWidget(m_frame.get(), Qt::Window);
    bool jobExistedWhenDestroyed = true;
    QObject::connect(modeless, &QObject::destroyed, [&] { jobExistedWhenDestroyed = fs::exists(job); });
    m_frame->Shell().RegisterModelessWindow(modeless);
    m_frame->OnWaveSettings();
    ASSERT_NE(m_frame->WaveSetDialog(), nullptr);
    EXPECT_EQ(m_frame->WaveSetDialog()->pos(), QPoint(80, 180));
    m_frame->close();
    EXPECT_FALSE(jobExistedWhenDestroyed);
    EXPECT_EQ(m_frame->WaveSetDialog(), nullptr);
    const Bytes bytes = testenv::ReadFileBytes(job);
    ASSERT_EQ(bytes.size(), 235u);
    const auto record = PulseModeRecordBytes(OtherRecord());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 207, record.begin()));
    EXPECT_EQ(ReadPathDat(), job.string());
}

}  // namespace
