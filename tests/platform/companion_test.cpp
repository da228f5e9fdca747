#include "platform/companion.h"

#include "platform/message_target.h"
#include "platform/window_link_qt.h"
#include "scripted_prompts.h"
#include "test_environment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <unistd.h>

namespace {

using namespace platform;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Record {
    std::string cwd;
    std::vector<std::string> arguments;
};

// Waits (bounded) for the stand-in's record and reads it.
std::optional<Record> AwaitRecord(const fs::path& file)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > end)
            return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
    std::ifstream in(file);
    Record r;
    std::getline(in, r.cwd);
    for (std::string line; std::getline(in, line);)
        r.arguments.push_back(line);
    return r;
}

// Children of this process that have exited and not been reaped.
int OurZombies()
{
    int zombies = 0;
    const std::string me = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        // Entries of /proc that are not processes, and processes gone since the listing, give no
        // line and are passed over.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: comm may hold blanks, so read after the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == me && state == "Z")
            ++zombies;
    }
    return zombies;
}

class CompanionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder whose path holds a blank and a ";": no shell may ever see it.
        m_programs = testenv::FreshDir("companion") / "Program Files; rm -rf x";
        fs::create_directories(m_programs);
        // Each copy writes its record beside itself under its own name, as in Tessaly.record, so a
        // test can tell which program ran.
        fs::copy_file(COMPANION_STANDIN_PATH, m_programs / "Tessaly");
        fs::copy_file(COMPANION_STANDIN_PATH, m_programs / "Wits");
        m_work = testenv::FreshDir("caller cwd");
    }

    fs::path m_programs;
    fs::path m_work;
};

TEST_F(CompanionTest, StartsByAbsolutePathWithItsArgumentsAndOurDirectory)
{
    testenv::ScopedCurrentDir cwd(m_work);
    WindowLink link;
    link.SetProgramFolder(m_programs.string());
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
    };
    // One program takes both switches as a single argument and the other as two, so arguments
    // joined or split on the way would show.
    for (const Case& c : {Case{"Tessaly", {"-L-S"}}, Case{"Wits", {"-L", "-S"}}}) {
        SCOPED_TRACE(c.program);
        std::string error;
        ASSERT_TRUE(link.RaiseOrStart(c.program, c.program, c.arguments, &error)) << error;
        const auto record = AwaitRecord(m_programs / (std::string(c.program) + ".record"));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->arguments, c.arguments);
        EXPECT_EQ(fs::path(record->cwd), fs::canonical(m_work));
    }
    EXPECT_EQ(OurZombies(), 0) << "started programs are not left as our zombies";
}

TEST_F(CompanionTest, OwnFolderComesFromTheExecutableAndEnvironmentIsInherited)
{
    EXPECT_EQ(fs::path(OwnProgramFolder()), fs::canonical(fs::path(COMPANION_STANDIN_PATH).parent_path()));
    const fs::path recordFile = m_work / "standin.record";
    ::setenv("COMPANION_STANDIN_RECORD", recordFile.c_str(), 1);
    std::string error;
    // A started child has its own copy of the environment, so the variable is dropped right after
    // this call, before a failing ASSERT could leave it set for later tests.
    const bool started =
        StartCompanion(fs::path(COMPANION_STANDIN_PATH).filename().string(), {"a b", "c;d", "$HOME"}, &error);
    ::unsetenv("COMPANION_STANDIN_RECORD");
    ASSERT_TRUE(started) << error;
    const auto record = AwaitRecord(recordFile);
    ASSERT_TRUE(record.has_value());
    // The blank, the semicolon and $HOME must come through unchanged, which they would not if a
    // shell split or expanded them.
    EXPECT_EQ(record->arguments, (std::vector<std::string>{"a b", "c;d", "$HOME"}));

    // Only a bare name from our own folder: never a path or a search.
    EXPECT_FALSE(StartCompanion("../companion_standin", {}, &error));
    EXPECT_FALSE(StartCompanion("", {}, &error));
}

TEST_F(CompanionTest, AListeningWindowIsBroughtToFrontAndNothingStarts)
{
    MessageTarget target;
    WindowLinkServer server(&target, nullptr);
    ASSERT_TRUE(server.Listen("LWD数据处理"));
    std::vector<std::vector<uint8_t>> frames;
    // The span only refers to the bytes, so they are copied for the checks after the event loop.
    server.SetFrameObserver([&](std::span<const uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });

    WindowLink link;
    link.SetProgramFolder(m_programs.string());
    std::string error;
    ASSERT_TRUE(link.RaiseOrStart("LWD数据处理", "Tessaly", {"-L-S"}, &error)) << error;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (frames.empty() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The loop ends at the first frame. This pause gives a second frame, or the record of a
    // program started by mistake, time to appear.
    std::this_thread::sleep_for(100ms);
    QCoreApplication::processEvents();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], EncodeBringToFront());
    EXPECT_FALSE(fs::exists(m_programs / "Tessaly.record")) << "nothing was started";
}

TEST_F(CompanionTest, MissingExecutableShowsNothingAndLeavesNoZombie)
{
    testenv::ScopedScriptedPrompts prompts;  // any box would fail the test
    WindowLink link;
    link.SetProgramFolder(m_programs.string());
    std::string error;
    EXPECT_FALSE(link.RaiseOrStart("Nobody listens", "NotThere", {"-L-S"}, &error));
    EXPECT_NE(error.find("NotThere"), std::string::npos) << error;

    // Present but not executable, and a folder in the program's place.
    { std::ofstream(m_programs / "Plain") << "#!/bin/sh\n"; }
    // A folder normally carries execute permission too, so a test of that permission alone would
    // not turn it down.
    fs::create_directory(m_programs / "Folder");
    EXPECT_FALSE(StartProgram((m_programs / "Plain").string(), {}, &error));
    EXPECT_FALSE(StartProgram((m_programs / "Folder").string(), {}, &error));
    EXPECT_FALSE(StartProgram("Wits", {}, &error)) << "a relative path is never searched";
    EXPECT_EQ(OurZombies(), 0);
}

}  // namespace
