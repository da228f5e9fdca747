// The frame's Edit-menu exports of the depth logs: the warnings, the proposed names, and what is
// written for each answer of the save dialog.

#include "curves/frame/main_frame.h"
#include "depth_log_bytes.h"
#include "platform/record_log.h"
#include "scripted_prompts.h"
#include "test_environment.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using tessaly::CMainFrame;

namespace {

// Reads the raw bytes into a string, so line ends and trailing tabs are compared exactly as they
// were written.
std::string Text(const fs::path& path)
{
    const std::vector<uint8_t> bytes = testenv::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The writers are public because a test stores pointers to them as &DepthExportFrameTest::name.
// The class generated by TEST_F derives from this one and could not form such pointers to
// protected members.
class DepthExportFrameTest : public ::testing::Test {
public:
    DepthExportFrameTest() : m_dir(testenv::FreshDir("depth-export-frame")), m_cwd(m_dir)
    {
        fs::create_directory("Save");
        m_frame = std::make_unique<CMainFrame>();
        // A fixed clock makes the date in the proposed file names predictable: 20200331.
        m_frame->SetClock([] { return platform::MakeDateTime({2020, 3, 31, 9, 15, 0}); });
    }

    // Writes a log with a single record. The RecordLog is local, so it is gone before an export
    // reads the file. A failed ASSERT here leaves this helper but not the test that called it.
    void WriteDepthLog()
    {
        platform::RecordLog log("Save/depth.log", 8, DepthLogRecord::kSize);
        const DepthLogRecord record{1000.0f, platform::MakeDateTime({2020, 3, 31, 12, 30, 5})};
        ASSERT_TRUE(log.Append(testenv::RecordBytes(record), testenv::HeaderBytes(0, 0.0f)));
    }
    void WriteDepthTimeLog()
    {
        platform::RecordLog log("Save/depth2.log", 8, DepthTimeRecord::kSize);
        const DepthTimeRecord record{platform::MakeDateTime({2020, 3, 31, 8, 0, 0}), 123.456f, 120.004f};
        ASSERT_TRUE(log.Append(testenv::RecordBytes(record), testenv::HeaderBytes(0, 0.0f)));
    }
    // The command runs to its end inside trigger(), so answers for its dialogs must be queued
    // before this call.
    void Run(int command) { m_frame->Command(command)->trigger(); }

protected:
    fs::path m_dir;
    testenv::ScopedCurrentDir m_cwd;
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace

// Each export warns only about its own log, and then shows no dialog.
TEST_F(DepthExportFrameTest, MissingLogOnlyWarns)
{
    // Each case creates the log that the other export needs. A warning then proves that the
    // command looked for its own file and did not settle for the one present.
    const struct {
        int command;
        void (DepthExportFrameTest::*other)();
        const char* text;
    } cases[] = {
        {CMainFrame::kIdExportTimeDepth, &DepthExportFrameTest::WriteDepthLog, "未找到~Savedepth2.log"},
        {CMainFrame::kIdExportDepthTime, &DepthExportFrameTest::WriteDepthTimeLog, "未找到~Savedepth.log"},
    };
    for (const auto& c : cases) {
        // The first case leaves depth.log behind, which is exactly the file the second case needs
        // to be missing.
        fs::remove_all("Save");
        fs::create_directory("Save");
        (this->*c.other)();
        // Boxes pile up over both cases, so the count is compared with the one before this run.
        const std::size_t before = m_prompts->Boxes().size();
        m_prompts->ExpectBox(platform::BoxResult::Ok);
        Run(c.command);
        ASSERT_EQ(m_prompts->Boxes().size(), before + 1);
        const platform::MessageBoxRequest& box = m_prompts->Boxes().back().request;
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, "WARNING");
        EXPECT_EQ(box.icon, platform::BoxIcon::Warning);
        EXPECT_EQ(box.buttons, platform::BoxButtons::Ok);
    }
    EXPECT_TRUE(m_prompts->FileDialogs().empty());
}

TEST_F(DepthExportFrameTest, ProposedNamesAndWrittenFiles)
{
    WriteDepthLog();
    WriteDepthTimeLog();
    // The file starts with "old"; an export that appended or kept old content would fail the exact
    // comparison below.
    const fs::path existing = m_dir / "out.txt";
    testenv::WriteFileBytes(existing, {'o', 'l', 'd'});

    // Cancel writes nothing.
    m_prompts->ExpectFile(std::nullopt);
    Run(CMainFrame::kIdExportTimeDepth);
    // An existing file chosen (the dialog asked before replacing it) is replaced.
    m_prompts->ExpectFile(existing.string());
    Run(CMainFrame::kIdExportDepthTime);
    EXPECT_EQ(Text(existing), "HOLE\tTIME\r\n1000.00\t2020-03-31 12:30:05\r\n");
    m_prompts->ExpectFile((m_dir / "td.txt").string());
    Run(CMainFrame::kIdExportTimeDepth);
    // Values are rounded to two decimals: 123.456 becomes 123.46 and 120.004 becomes 120.00. The
    // data row ends with a tab that the heading row does not have.
    EXPECT_EQ(Text(m_dir / "td.txt"), "TIME\tHOLE\tBIT\r\n2020-03-31 08:00:00\t123.46\t120.00\t\r\n");

    ASSERT_EQ(m_prompts->FileDialogs().size(), 3u);
    const char* names[] = {"时深_20200331", "深时_20200331", "时深_20200331"};
    for (std::size_t i = 0; i < 3; ++i) {
        const platform::FileDialogRequest& request = m_prompts->FileDialogs()[i].request;
        EXPECT_TRUE(request.save);
        EXPECT_EQ(request.fileName, names[i]);
        EXPECT_EQ(request.defaultExtension, "txt");
        EXPECT_TRUE(request.filter.empty());
        EXPECT_TRUE(request.overwritePrompt);
    }
    EXPECT_TRUE(m_prompts->Boxes().empty());  // no message when an export ends
    // The proposed name carries no extension and is only a suggestion: the cancelled run must not
    // have fallen back on it.
    EXPECT_FALSE(fs::exists(m_dir / "时深_20200331.txt"));
}

TEST_F(DepthExportFrameTest, FolderThatDoesNotExist)
{
    WriteDepthLog();
    // The log exists, so the export gets past its first check and fails only when it creates the
    // target file.
    m_prompts->ExpectFile((m_dir / "missing" / "x.txt").string());
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Run(CMainFrame::kIdExportDepthTime);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "文件创建失败");
    EXPECT_EQ(m_prompts->Boxes()[0].request.caption, "WARNING");
    // The export reports the failure and does not create the folder on its own.
    EXPECT_FALSE(fs::exists(m_dir / "missing"));
}
