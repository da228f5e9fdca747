#include "platform/file_io.h"

#include "address_space_limit.h"
#include "child_process.h"
#include "file_size_limit.h"
#include "platform/record_log.h"
#include "special_files.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Content(const fs::path& path)
{
    auto bytes = platform::ReadWholeFile(path, 1 << 20);
    return bytes ? *bytes : std::vector<uint8_t>{};
}

}  // namespace

TEST(FileIo, ReadWholeFileAndMissingFile)
{
    const auto dir = testenv::FreshDir("file-io");
    const std::vector<uint8_t> data = {0, 1, 2, 255};
    ASSERT_TRUE(platform::AtomicWriteFile(dir / "a.bin", data));
    EXPECT_EQ(Content(dir / "a.bin"), data);
    EXPECT_TRUE(platform::FileExists(dir / "a.bin"));

    std::string error;
    EXPECT_FALSE(platform::ReadWholeFile(dir / "missing.bin", 1 << 20, &error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos) << error;
    EXPECT_FALSE(platform::FileExists(dir / "missing.bin"));
    EXPECT_TRUE(platform::RemoveFile(dir / "missing.bin"));
    EXPECT_TRUE(platform::RemoveFile(dir / "a.bin"));
    EXPECT_FALSE(platform::FileExists(dir / "a.bin"));
}

// A file is read only when its format can hold it: one byte more, or a 6 GB hole, is refused by its
// size before anything is read, naming the file and the bound. The 6 GB file is read with 64 MB
// of address space to spare, so a read or a reservation of it would end the child.
TEST(FileIo, ReadWholeFileRefusesAFileLargerThanItsBoundBySize)
{
    const auto dir = testenv::FreshDir("file-io-bound");
    const fs::path path = dir / "depth.ini";
    ASSERT_TRUE(platform::AtomicWriteFile(path, std::vector<uint8_t>(81, 7)));
    std::string error;
    EXPECT_EQ(platform::ReadWholeFile(path, 81, &error), std::vector<uint8_t>(81, 7)) << error;
    EXPECT_FALSE(platform::ReadWholeFile(path, 80, &error));
    EXPECT_EQ(error, path.generic_string() + "：文件过大（最多80字节）");

    ASSERT_TRUE(testenv::MakeSparseFile(path, 6ull << 30));
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(64u << 20, [&] {
        std::string refused;
        return !platform::ReadWholeFile(path, 81, &refused) && refused == path.generic_string() + "：文件过大（最多81字节）"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(code, 0);
    fs::remove(path);
}

TEST(FileIo, AtomicWriteReplacesAndKeepsTheMode)
{
    const auto dir = testenv::FreshDir("file-io");
    const auto path = dir / "settings.ini";
    ASSERT_TRUE(platform::AtomicWriteFile(path, std::vector<uint8_t>(100, 7)));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(platform::AtomicWriteFile(path, std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(Content(path), (std::vector<uint8_t>{1, 2}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(testenv::FolderNames(dir), std::vector<std::string>{"settings.ini"});
}

TEST(FileIo, FailedAtomicWriteLeavesOldFileAndNoTemporary)
{
    const auto dir = testenv::FreshDir("file-io");
    const std::vector<uint8_t> data = {9, 9, 9};

    // A folder where the file should be: the rename fails after the temporary file was written.
    fs::create_directory(dir / "target");
    std::ofstream(dir / "target" / "inside") << "kept";
    std::string error;
    EXPECT_FALSE(platform::AtomicWriteFile(dir / "target", data, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(dir / "target"));
    EXPECT_EQ(testenv::FolderNames(dir), std::vector<std::string>{"target"});

    // The folder is gone: nothing is created anywhere.
    error.clear();
    EXPECT_FALSE(platform::AtomicWriteFile(dir / "Save" / "x.ini", data, &error));
    EXPECT_NE(error.find("x.ini"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "Save"));
}

TEST(FileIo, AtomicWriteWithAFillThatWritesByPath)
{
    const auto dir = testenv::FreshDir("file-io");
    const auto path = dir / "book.xlsx";
    ASSERT_TRUE(platform::AtomicWriteFile(path, std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    // The fill opens the temporary file anew, as a library given a file name does.
    fs::path seen;
    std::string error;
    ASSERT_TRUE(platform::AtomicWriteFileWith(
        path,
        [&](const fs::path& temporary, std::string*) {
            seen = temporary;
            EXPECT_EQ(temporary.parent_path(), dir);
            EXPECT_TRUE(fs::is_regular_file(temporary));
            EXPECT_EQ(fs::file_size(temporary), 0u);
            std::ofstream(temporary, std::ios::binary | std::ios::trunc) << "new content";
            return true;
        },
        &error))
        << error;
    EXPECT_EQ(Content(path), (std::vector<uint8_t>{'n', 'e', 'w', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}));
    EXPECT_FALSE(fs::exists(seen));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(testenv::FolderNames(dir), std::vector<std::string>{"book.xlsx"});

    // A fill that fails: its reason is the error, the old file stays, the temporary file goes.
    const auto before = Content(path);
    EXPECT_FALSE(platform::AtomicWriteFileWith(
        path,
        [](const fs::path& temporary, std::string* fillError) {
            std::ofstream(temporary, std::ios::binary) << "half";
            *fillError = "the writer gave up";
            return false;
        },
        &error));
    EXPECT_EQ(error, "the writer gave up");
    EXPECT_EQ(Content(path), before);
    EXPECT_EQ(testenv::FolderNames(dir), std::vector<std::string>{"book.xlsx"});
    EXPECT_FALSE(platform::AtomicWriteFileWith(path, [](const fs::path&, std::string*) { return false; }));
    EXPECT_EQ(Content(path), before);

    // The folder is gone: the fill is never called.
    bool called = false;
    EXPECT_FALSE(platform::AtomicWriteFileWith(
        dir / "Save" / "x.xlsx", [&](const fs::path&, std::string*) { return called = true; }, &error));
    EXPECT_FALSE(called);
    EXPECT_NE(error.find("x.xlsx"), std::string::npos) << error;
}

TEST(FileIo, ErrorTextNamesWhatPathAndReason)
{
    EXPECT_EQ(platform::FileErrorText("cannot open", "/x/y.ini", ENOENT),
              std::string("cannot open /x/y.ini: ") + std::strerror(ENOENT));
}

TEST(FileIo, LockWaitIsBounded)
{
    const auto dir = testenv::FreshDir("file-io");
    const auto path = dir / "locked";
    ASSERT_TRUE(platform::AtomicWriteFile(path, std::vector<uint8_t>{1}));
    const int holderFd = ::open(path.c_str(), O_RDONLY);
    const int otherFd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(holderFd, 0);
    ASSERT_GE(otherFd, 0);

    platform::FileLock holder;
    ASSERT_TRUE(holder.Acquire(holderFd, true));
    platform::FileLock other;
    std::string error;
    EXPECT_FALSE(other.Acquire(otherFd, true, &error, 50));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(other.Acquire(otherFd, false, &error, 50));  // shared waits for exclusive too

    holder.Release();
    EXPECT_TRUE(other.Acquire(otherFd, false, &error, 50));
    platform::FileLock reader;
    EXPECT_TRUE(reader.Acquire(holderFd, false, &error, 50));  // two readers share
    ::close(holderFd);
    ::close(otherFd);
}

TEST(FileIo, StreamedRewriteReplacesOnlyOnCommit)
{
    const auto dir = testenv::FreshDir("file-io");
    const auto path = dir / "export.las";
    ASSERT_TRUE(platform::AtomicWriteFile(path, std::vector<uint8_t>{'o', 'l', 'd'}));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const auto before = Content(path);

    // Small chunks, one chunk larger than any buffer, and more small ones after it.
    std::string expected;
    platform::AtomicFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path, &error)) << error;
    for (int i = 0; i < 20000; ++i) {
        const std::string line = "row " + std::to_string(i) + "\r\n";
        ASSERT_TRUE(writer.Write(line));
        expected += line;
    }
    const std::string big(300000, 'x');
    ASSERT_TRUE(writer.Write(big));
    expected += big;
    const std::vector<uint8_t> tail = {'e', 'n', 'd'};
    ASSERT_TRUE(writer.Write(std::span<const uint8_t>(tail)));
    expected += "end";

    // Until the commit the old file is there, beside the temporary one.
    EXPECT_EQ(Content(path), before);
    EXPECT_EQ(testenv::FolderNames(dir).size(), 2u);
    ASSERT_TRUE(writer.Commit(&error)) << error;
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(Content(path), std::vector<uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(testenv::FolderNames(dir), std::vector<std::string>{"export.las"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Nothing open: nothing to commit.
    EXPECT_FALSE(writer.Commit(&error));
    EXPECT_FALSE(writer.Write("late"));
}

TEST(FileIo, AbandonedStreamedRewriteLeavesTheOldFile)
{
    const auto dir = testenv::FreshDir("file-io");
    const auto path = dir / "export.las";
    ASSERT_TRUE(platform::AtomicWriteFile(path, std::vector<uint8_t>{1, 2, 3}));
    const auto before = Content(path);

    {
        platform::AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write(std::string(100000, 'a')));
        writer.Abandon();
        EXPECT_FALSE(writer.isOpen());
        EXPECT_EQ(testenv::FolderNames(dir), std::vector<std::string>{"export.las"});
        // Open again after abandoning, then let the destructor abandon it.
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write("new"));
    }
    EXPECT_EQ(Content(path), before);
    EXPECT_EQ(testenv::FolderNames(dir), std::vector<std::string>{"export.las"});

    // The folder is gone: nothing is created anywhere.
    platform::AtomicFileWriter writer;
    std::string error;
    EXPECT_FALSE(writer.Open(dir / "Save" / "x.las", &error));
    EXPECT_NE(error.find("x.las"), std::string::npos) << error;
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(fs::exists(dir / "Save"));
}

TEST(FileIo, StreamedRewriteFailingMidwayKeepsTheOldFile)
{
    const auto dir = testenv::FreshDir("file-io");
    const auto path = dir / "export.las";
    ASSERT_TRUE(platform::AtomicWriteFile(path, std::vector<uint8_t>(5000, 'o')));
    const auto before = Content(path);

    // In a child whose files may not grow past 64 kB: the writes past it fail, and so does
    // the commit, with the system's reason.
    const int code = testenv::ExitCodeInChild([&] {
        testenv::ScopedFileSizeLimit limit(64 * 1024);
        platform::AtomicFileWriter writer;
        if (!writer.Open(path))
            return 10;
        bool allWritten = true;
        for (int i = 0; i < 1000; ++i)
            allWritten = writer.Write(std::string(1000, 'n')) && allWritten;
        std::string error;
        if (writer.Commit(&error))
            return 11;
        if (allWritten || error.find(std::strerror(EFBIG)) == std::string::npos || writer.isOpen())
            return 12;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Content(path), before);
    EXPECT_EQ(testenv::FolderNames(dir), std::vector<std::string>{"export.las"});
}

namespace {

// Starts a rewrite of target in a child process, writes to it and has the child killed there,
// between the write and the rename. The child's id, reaped.
pid_t KillMidRewrite(const fs::path& target)
{
    const pid_t child = ::fork();
    if (child == 0) {
        platform::AtomicFileWriter writer;
        if (writer.Open(target) && writer.Write(std::string_view("half of the new content")))
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return child;
}

std::vector<std::string> Temporaries(const fs::path& dir)
{
    std::vector<std::string> names = testenv::FolderNames(dir);
    std::erase_if(names, [](const std::string& n) { return n.find(".tmp-") == std::string::npos; });
    return names;
}

}  // namespace

TEST(FileIo, TheNextRewriteRemovesWhatAKilledRewriteOfTheSameFileLeft)
{
    const auto dir = testenv::FreshDir("file-io");
    const auto path = dir / "gmdepth.log";
    const auto other = dir / "gmdepth.log.bak";
    ASSERT_TRUE(platform::AtomicWriteFile(path, std::vector<uint8_t>{1}));
    for (int i = 0; i < 3; ++i)
        KillMidRewrite(path);
    const pid_t killedOther = KillMidRewrite(other);
    // Each killed rewrite removed what the one before it left: one leftover of each file.
    ASSERT_EQ(Temporaries(dir).size(), 2u);
    // A name of another form is no temporary of ours, whatever its id.
    const std::string foreign = ".gmdepth.log.tmp-" + std::to_string(killedOther) + "-x";
    std::ofstream(dir / foreign) << "not ours";

    ASSERT_TRUE(platform::AtomicWriteFile(path, std::vector<uint8_t>{2}));
    EXPECT_EQ(Content(path), std::vector<uint8_t>{2});
    // The other file's leftover waits for a rewrite of that file.
    const std::vector<std::string> left = Temporaries(dir);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(std::count(left.begin(), left.end(), foreign));
    EXPECT_TRUE(left[0].starts_with(".gmdepth.log.bak.tmp-") || left[1].starts_with(".gmdepth.log.bak.tmp-"));

    // The streamed rewrite cleans up as well.
    platform::AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(other));
    ASSERT_TRUE(writer.Write(std::string_view("b")));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{foreign});
}

TEST(FileIo, ATemporaryOfARunningWriterIsNeverRemoved)
{
    const auto dir = testenv::FreshDir("file-io");
    const auto path = dir / "depth.ini";
    ASSERT_TRUE(platform::AtomicWriteFile(path, std::vector<uint8_t>{1}));

    // A writer in another process, stopped between its write and its rename.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = testenv::StartChildWhenReady([&](const std::function<void()>& ready) {
        platform::AtomicFileWriter writer;
        const bool opened = writer.Open(path) && writer.Write(std::string_view("child"));
        ready();
        char c = 0;
        (void)::read(go[0], &c, 1);
        return opened && writer.Commit() ? 0 : 1;
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(Temporaries(dir).size(), 1u);

    // The temporary of a gone writer whose lock another process still holds (a writer whose id
    // this process cannot see), and one of this running process that holds no lock.
    const pid_t gone = KillMidRewrite(dir / "scratch");
    const std::string lockedName = ".depth.ini.tmp-" + std::to_string(gone) + "-0-1";
    const std::string unlockedName = ".depth.ini.tmp-" + std::to_string(::getpid()) + "-0-2";
    std::ofstream(dir / lockedName) << "locked";
    std::ofstream(dir / unlockedName) << "alive";
    const int lockedFd = ::open((dir / lockedName).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lockedFd, 0);
    ASSERT_EQ(::flock(lockedFd, LOCK_SH), 0);

    ASSERT_TRUE(platform::AtomicWriteFile(path, std::vector<uint8_t>{2}));
    EXPECT_EQ(Temporaries(dir).size(), 4u);  // the child's, the locked one, this process's, scratch's

    // The child's rewrite still completes.
    const char c = 'g';
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Content(path), (std::vector<uint8_t>{'c', 'h', 'i', 'l', 'd'}));
    ::close(lockedFd);
    for (int fd : go)
        ::close(fd);
}

// Whatever the open is for, something that is not a regular file in the file's place is refused
// at once with the same text; a FIFO never holds the caller up waiting for a writer. Each call
// runs in a child, which a hang would get killed, failing the case.
TEST(FileIo, EveryOpenerRefusesWhatIsNotARegularFileAtOnce)
{
    const auto dir = testenv::FreshDir("file-io-special");
    const testenv::ScopedCurrentDir cwd(dir);
    const fs::path path = "kept.log";
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    struct Opener {
        const char* name;
        std::function<std::string()> open;  // the error text
    };
    const platform::RecordLog log(path, 0, 4);
    platform::RecordLog writable(path, 0, 4);
    const std::vector<Opener> openers = {
        {"ReadWholeFile", [&] { std::string e; return platform::ReadWholeFile(path, 1 << 20, &e) ? "read" : e; }},
        {"AppendToFile", [&] { std::string e; return platform::AppendToFile(path, bytes, &e) ? "appended" : e; }},
        {"OpenRegularStream",
         [&] {
             std::string e;
             std::FILE* file = platform::OpenRegularStream(path, &e);
             if (file)
                 std::fclose(file);
             return file ? "opened" : e;
         }},
        {"RecordLog::ReadAllCapped",
         [&] {
             std::string e;
             std::vector<uint8_t> records;
             return log.ReadAllCapped(10, nullptr, &records, nullptr, &e) == platform::RecordLog::CappedRead::Failed
                        ? e
                        : "read";
         }},
        {"RecordLog::CountRecords", [&] { std::string e; return log.CountRecords(&e) ? "counted" : e; }},
        {"RecordLog::Append", [&] { std::string e; return writable.Append(bytes, {}, &e) ? "appended" : e; }},
        {"RecordLog::Rewrite", [&] { std::string e; return writable.Rewrite({}, bytes, &e) ? "rewritten" : e; }},
    };
    for (const testenv::SpecialFile kind : testenv::kSpecialFiles) {
        ASSERT_TRUE(testenv::MakeSpecialFile(path, kind));
        for (const Opener& opener : openers) {
            SCOPED_TRACE(std::string(testenv::SpecialFileName(kind)) + ", " + opener.name);
            const std::optional<std::string> text = testenv::TextFromChild(opener.open);
            ASSERT_TRUE(text) << "did not return";
            EXPECT_EQ(*text, "kept.log is not a regular file");
        }
    }
}
