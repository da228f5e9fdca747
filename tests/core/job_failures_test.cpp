// Jobs whose files fail, as a user meets them: a new job that cannot be written is never taken and
// deletes nothing, a resume that fails says why before the new-job dialog, and a file that is not
// a job is refused and never written over.

#include "core/frame/command_table.h"
#include "core/windows/bias_set_dlg.h"
#include "file_size_limit.h"
#include "main_frame_shell_fixture.h"
#include "sparse_file.h"

#include <QLineEdit>

#include <unistd.h>

using namespace mainframeshelltest;

namespace {

// Each literal 8 compared with LogsLeft below is the length of this list, so a name added or
// removed here changes those checks too.
const char* const kLogs[] = {"depth.log",    "depth2.log", "gmdepth.log", "resDepth.log",
                             "decode.log",   "pipelist.ini", "sxmsg.log", "depth.ini"};

class JobFailuresTest : public MainFrameShellTest {
protected:
    void WriteLogs()
    {
        // 81 bytes is the most depth.ini may hold (the last test shows 82 refused), so this
        // filling raises no box about its size at start-up.
        for (const char* name : kLogs)
            testenv::WriteFileBytes(fs::path("Save") / name, Bytes(81, 3));
    }
    int LogsLeft() const
    {
        int left = 0;
        for (const char* name : kLogs)
            left += fs::exists(fs::path("Save") / name) ? 1 : 0;
        return left;
    }
    // A box that names the file and says why, in Chinese; the text is kept.
    void ExpectFailureBox(std::string* text, const std::string& file, const std::string& reason)
    {
        // The handler runs later, when the box appears, so file and reason are captured by value.
        // The text goes through a pointer, so the caller's string has to outlive the frame that
        // may show the box.
        m_prompts->ExpectBox([text, file, reason](const platform::MessageBoxRequest& r) {
            *text = r.text;
            EXPECT_NE(r.text.find(file), std::string::npos) << r.text;
            EXPECT_NE(r.text.find(reason), std::string::npos) << r.text;
            return BoxResult::Ok;
        });
    }
};

// ---- A new job that cannot be written

TEST_F(JobFailuresTest, ANewJobAtStartUpThatCannotBeWrittenDeletesNothingAndAsksAgain)
{
    struct Case {
        const char* name;
        std::optional<std::string> second;  // the answer to the dialog shown again
    };
    const fs::path good = m_dir / "good.ini";
    for (const Case& c : {Case{"then cancel", std::nullopt}, Case{"then a name that works", good.string()}}) {
        SCOPED_TRACE(c.name);
        WriteLogs();
        // Without path.dat there is no previous job to offer, so start-up goes straight to the
        // new-job dialog and the script needs no Yes for a resume.
        fs::remove("Save/path.dat");
        const fs::path nowhere = m_dir / "nodir" / "job.ini";
        m_prompts->ExpectFile(nowhere.string());
        std::string box;
        ExpectFailureBox(&box, nowhere.string(), "文件或文件夹不存在");
        m_prompts->ExpectFile(c.second);
        CMainFrame& frame = ShowFrame();
        // rfind with position 0 matches only at the start of the text, so this checks that the box
        // opens with these words.
        EXPECT_EQ(box.rfind("作业文件未能保存：\n无法写入 ", 0), 0u) << box;
        EXPECT_FALSE(fs::exists(nowhere.parent_path()));
        if (!c.second) {
            // Nothing deleted, no job named anywhere, and no box again at exit.
            EXPECT_TRUE(frame.Job().EndRequested());
            EXPECT_EQ(LogsLeft(), 8);
            EXPECT_FALSE(fs::exists("Save/path.dat"));
            EXPECT_EQ(frame.Job().JobPath(), "");
            EXPECT_EQ(frame.windowTitle().toStdString().find("job.ini"), std::string::npos);
        } else {
            EXPECT_TRUE(frame.Job().StartupDone());
            // The logs go only once the new job is on disk. The first case ends with all eight,
            // this one with none.
            EXPECT_EQ(LogsLeft(), 0);
            EXPECT_EQ(frame.Job().JobPath(), good.string());
            EXPECT_EQ(ReadPathDat(), good.string());
            // 207 bytes of record and 28 of settings.
            EXPECT_EQ(fs::file_size(good), 235u);
        }
        m_frame.reset();
        // Counted after the frame is gone, so a box raised during exit would make it 2.
        EXPECT_EQ(m_prompts->Boxes().size(), 1u);
        *m_prompts = testenv::ScriptedPrompts();
    }
}

TEST_F(JobFailuresTest, FileNewThatCannotBeWrittenKeepsTheCurrentJob)
{
    const fs::path job = m_dir / "job.ini";
    // The record and settings go into the file as a pair that the checks at the end look for
    // again, in memory and on disk.
    WriteJob(job, OtherRecord(), OtherSettings());
    ASSERT_TRUE(WritePathDat(job.string()));
    WriteLogs();
    // Yes to the question whether to resume the job that path.dat names.
    m_prompts->ExpectBox(BoxResult::Yes);
    CMainFrame& frame = ShowFrame();
    ASSERT_EQ(frame.Job().JobPath(), job.string());
    const QString title = frame.windowTitle();
    // Read after start-up, so only a change made by the failed commands can show up in the
    // comparison below.
    const Bytes pathDat = testenv::ReadFileBytes("Save/path.dat");

    // A missing folder, and a write that fails part-way (a full disk; root passes permissions).
    const fs::path nowhere = m_dir / "nodir" / "new.ini";
    const fs::path big = m_dir / "big.ini";
    std::string box;
    m_prompts->ExpectFile(nowhere.string());
    ExpectFailureBox(&box, nowhere.string(), "文件或文件夹不存在");
    EXPECT_TRUE(frame.Shell().RunCommand(cmd::kFileNew));
    m_prompts->ExpectFile(big.string());
    ExpectFailureBox(&box, big.string(), "文件过大");
    {
        // 100 bytes is less than the 235 of a job, so the write breaks off. The inner block lifts
        // the limit before the later writes, which have to succeed.
        testenv::ScopedFileSizeLimit limit(100);
        // RunCommand gives true although no job was written, so its result does not tell whether
        // the new job succeeded.
        EXPECT_TRUE(frame.Shell().RunCommand(cmd::kFileNew));
    }
    EXPECT_FALSE(fs::exists(big));
    // A folder without write permission, for a user who is not root (root writes there anyway).
    std::size_t failures = 2;
    if (::geteuid() != 0) {
        const fs::path locked = m_dir / "locked";
        fs::create_directory(locked);
        // The folder can still be listed and entered, but no file can be created in it.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        m_prompts->ExpectFile((locked / "new.ini").string());
        ExpectFailureBox(&box, (locked / "new.ini").string(), "没有访问权限");
        EXPECT_TRUE(frame.Shell().RunCommand(cmd::kFileNew));
        fs::permissions(locked, fs::perms::owner_all);
        // Neither new.ini nor a temporary file may stay behind.
        EXPECT_TRUE(fs::is_empty(locked));
        ++failures;
    }
    EXPECT_EQ(frame.Job().JobPath(), job.string());
    EXPECT_EQ(frame.windowTitle(), title);
    EXPECT_EQ(frame.Job().JobRecord(), OtherRecord());
    EXPECT_EQ(frame.Job().JobSettings(), OtherSettings());
    EXPECT_EQ(testenv::ReadFileBytes("Save/path.dat"), pathDat);
    EXPECT_EQ(LogsLeft(), 8);

    // Exit writes the job that stayed, without a box.
    m_frame.reset();
    // 1 + 2 = 3 boxes for root, 1 + 3 = 4 for another user.
    EXPECT_EQ(m_prompts->Boxes().size(), 1 + failures);  // the question, then each failure
    EXPECT_EQ(testenv::ReadFileBytes(job), JobFileBytes(OtherRecord(), OtherSettings()));
    EXPECT_EQ(ReadPathDat(), job.string());
}

// ---- A resume that fails

TEST_F(JobFailuresTest, AResumeThatFailsSaysWhyBeforeTheNewJobDialog)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& job)> make;  // the job file path.dat names
        std::string named;                              // the file the box names
        std::string reason;
    };
    const fs::path job = m_dir / "old.ini";
    // 100 bytes is under the 207 of a record, 6112 is over 235, and 6 << 30 is the 6442450944 in
    // the third text. The 65538 of the last case is a 4-byte count and 32767 units of 2 bytes.
    const Case cases[] = {
        {"100 bytes", [](const fs::path& p) { testenv::WriteFileBytes(p, Bytes(100, 1)); }, job.string(),
         "不是mwd配置文件（文件有100字节，配置文件为207至235字节）"},
        {"a workbook renamed", [](const fs::path& p) { testenv::WriteFileBytes(p, Bytes(6112, 0x50)); },
         job.string(), "文件有6112字节"},
        {"6 GB sparse", [](const fs::path& p) { ASSERT_TRUE(testenv::MakeSparseFile(p, 6ull << 30)); }, job.string(),
         "文件有6442450944字节"},
        {"path.dat too long",
         [](const fs::path&) { ASSERT_TRUE(testenv::MakeSparseFile("Save/path.dat", 6ull << 30)); },
         "Save/path.dat", "文件过大（最多65538字节）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLogs();
        ASSERT_TRUE(WritePathDat(job.string()));
        // Runs after WritePathDat, because the last case puts its oversized path.dat over the good
        // one.
        c.make(job);
        // The last case makes no job file. It measures the one left by the case before, and
        // file_size throws when there is none, so that case cannot come first.
        const uintmax_t jobSize = fs::file_size(job);
        // A path.dat that cannot be read gives no job name, so there is no question about resuming
        // and the failure box comes at once.
        const bool asked = c.named != "Save/path.dat";
        if (asked)
            m_prompts->ExpectBox(BoxResult::Yes);
        std::string box;
        ExpectFailureBox(&box, c.named, c.reason);
        m_prompts->ExpectFile(std::nullopt);  // comes after the box
        CMainFrame& frame = ShowFrame();
        EXPECT_EQ(box.rfind("以前的工作无法继续：\n", 0), 0u) << box;
        EXPECT_NE(box.find("接下来将新建作业"), std::string::npos) << box;
        EXPECT_TRUE(frame.Job().EndRequested());
        // The frame goes before the sizes are compared, so that a write during exit would be
        // noticed as well.
        m_frame.reset();
        EXPECT_EQ(fs::file_size(job), jobSize);
        EXPECT_EQ(LogsLeft(), 8);
        EXPECT_EQ(m_prompts->FileDialogs().size(), 1u);
        *m_prompts = testenv::ScriptedPrompts();
    }
}

// ---- A file that is not a job

TEST_F(JobFailuresTest, FileOpenRefusesAFileThatIsNotAJobAndNeverWritesOverIt)
{
    const fs::path job = m_dir / "job.ini";
    m_frame = std::make_unique<CMainFrame>();
    // The job has a name in memory only; no job.ini is on disk until the frame closes.
    m_frame->Job().SetJobPath(job.string());
    m_frame->Job().SetJobRecord(OtherRecord());
    const Bytes workbook(6112, 0x50);
    testenv::WriteFileBytes("x.ini", workbook);
    ASSERT_TRUE(testenv::MakeSparseFile("big.ini", 6ull << 30));
    std::string box;
    for (const char* name : {"x.ini", "big.ini"}) {
        m_prompts->ExpectFile(std::string(name));
        ExpectFailureBox(&box, name, "不是mwd配置文件");
        EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kFileOpen));
        // A refused file must change neither the path nor the record, otherwise the next save
        // would go to the wrong file.
        EXPECT_EQ(m_frame->Job().JobPath(), job.string());
        EXPECT_EQ(m_frame->Job().JobRecord(), OtherRecord());
    }
    // The exact sizes of a job open: its coding table alone and the whole job.
    for (const std::size_t size : {std::size_t{207}, std::size_t{235}}) {
        Bytes bytes = JobFileBytes(DefaultPulseModeRecord(), CorrectionSettings{});
        // At 207 the cut drops the 28 settings bytes and leaves the record whole; at 235 nothing
        // is cut.
        bytes.resize(size);
        testenv::WriteFileBytes("ok.ini", bytes);
        m_prompts->ExpectFile(std::string("ok.ini"));
        EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kFileOpen));
        EXPECT_EQ(m_frame->Job().JobPath(), "ok.ini");
        EXPECT_EQ(m_frame->Job().JobRecord(), DefaultPulseModeRecord());
        // Puts the name back so that closing the frame writes job.ini and not ok.ini.
        m_frame->Job().SetJobPath(job.string());
    }
    m_frame->close();
    EXPECT_EQ(testenv::ReadFileBytes("x.ini"), workbook);
    EXPECT_EQ(fs::file_size("big.ini"), 6ull << 30);
    // The test never wrote this file itself, so its 235 bytes come from the save on closing.
    EXPECT_EQ(fs::file_size(job), 235u);
}

TEST_F(JobFailuresTest, TheSettingsDialogShowsTheJobInMemoryForAFileLongerThanAJob)
{
    m_frame = std::make_unique<CMainFrame>();
    m_frame->Job().SetJobSettings(OtherSettings());
    ASSERT_TRUE(testenv::MakeSparseFile("big.ini", 6ull << 30));
    CBiasSetDlg& dialog = m_frame->Job().BiasDialog();
    dialog.OnInitDialog("big.ini");
    // The holes of a sparse file read as zeros, so 1.5 can only come from the settings in memory.
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("editImo"))->text(), QStringLiteral("1.5"));
    EXPECT_EQ(dialog.Settings(), OtherSettings());
}

TEST_F(JobFailuresTest, ADepthIniLongerThanItsSettingsIsRefusedAtStartUpWithTheDefaults)
{
    // One byte over the 81 allowed, filled with numbers that are easy to tell from the defaults.
    testenv::WriteFileBytes("Save/depth.ini", FloatsFile(82, {2, 3, 4, 5, 6, 7, 8}));
    std::string box;
    ExpectFailureBox(&box, "Save/depth.ini", "文件过大（最多81字节）");
    m_prompts->ExpectFile(std::nullopt);
    CMainFrame& frame = ShowFrame();
    // 1 and 0 are not among the numbers 2 to 8 in the file, so a value taken from it would show
    // here.
    EXPECT_EQ(frame.Job().Coefficients().envCoefficient, 1.f);
    EXPECT_EQ(frame.Job().Coefficients().mudExtraCounts, 0.f);
    // Still 82 bytes: the refused file is not replaced by one with the defaults.
    EXPECT_EQ(fs::file_size("Save/depth.ini"), 82u);
}

}  // namespace
