// The main frame's shell as a user meets it: start-up and jobs, the gamma coefficients and the
// shutdown.

#include "core/frame/frame_shell.h"

#include "main_frame_shell_fixture.h"

using namespace mainframeshelltest;

namespace {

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
    m_prompts->ExpectBox(BoxResult::Ok);  // why it cannot be resumed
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
