// The three programs start in a working folder, leave it as it was (Pelorin's resistivity view
// makes its channel selection on a first start), and end cleanly.

#include "core/survey/job_file.h"
#include "platform/window_link_qt.h"
#include "signal_state.h"
#include "sparse_file.h"
#include "test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::set<std::string> Listing(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        names.insert(std::filesystem::relative(entry.path(), dir).string() + "@" +
                     std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    return names;
}

std::filesystem::path SetUpWorkDir(const std::string& name)
{
    auto dir = testenv::FreshDir(name);
    QProcess setup;
    setup.start(QStringLiteral("bash"), {QStringLiteral(SETUP_WORKDIR_SCRIPT), QString::fromStdString(dir.string())});
    EXPECT_TRUE(setup.waitForFinished(30000));
    EXPECT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    return dir;
}

struct ProgramCase {
    const char* name;
    const char* path;
    std::vector<const char*> createdAtStart = {};  // "<path>@<size>" of each file the first start writes
};

void PrintTo(const ProgramCase& program, std::ostream* out)
{
    *out << program.name;
}

class ProgramStart : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramStart, RunsInWorkingFolderWithoutTouchingItAndEndsOnSigterm)
{
    const auto dir = SetUpWorkDir(GetParam().name);
    ASSERT_TRUE(std::filesystem::exists(dir / "Data" / "GammaDecodeData.db"));
    const auto before = Listing(dir);

    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(dir.string()));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromUtf8(GetParam().path), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Still running after start-up: the window is up and waiting, and a stop now ends it cleanly.
    ASSERT_TRUE(testenv::WaitUntilCatchesSigterm(program.processId()));
    EXPECT_FALSE(program.waitForFinished(1500));
    ASSERT_EQ(program.state(), QProcess::Running);
    // A write past a file-size limit fails with its error instead of ending the program.
    EXPECT_TRUE(testenv::InSignalSet(program.processId(), "SigIgn", SIGXFSZ));

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    std::set<std::string> expected = before;
    for (const char* created : GetParam().createdAtStart)
        expected.insert(created);
    EXPECT_EQ(Listing(dir), expected);
}

// The peak resident memory of a running process, from /proc.
uint64_t PeakResidentBytes(long long pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// Starts the program with a settings file that `make` puts in place, which it must refuse before
// any window: it names the file on its standard error (why: `why`) and in a box, and ends with
// status 1 once the box is closed or the program is stopped, holding little memory meanwhile.
// The working folder stays as it was. The bounds only keep a hang from hanging the test. The
// settings file's path, for the caller to check what is left there.
std::filesystem::path ExpectSettingsRefusedAtStart(const ProgramCase& program, const std::string& tag,
                                                   const std::function<bool(const std::filesystem::path&)>& make,
                                                   const std::string& why)
{
    const std::string name = program.name;
    const auto dir = SetUpWorkDir(name + tag);
    const auto before = Listing(dir);
    const auto config = testenv::FreshDir(name + tag + "Config");
    const std::filesystem::path conf = config / "pelorin" / "pelorin.conf";
    std::filesystem::create_directories(conf.parent_path());
    EXPECT_TRUE(make(conf));

    QProcess started;
    started.setWorkingDirectory(QString::fromStdString(dir.string()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config.string()));
    started.setProcessEnvironment(env);
    started.setReadChannel(QProcess::StandardError);
    started.start(QString::fromUtf8(program.path), {});
    EXPECT_TRUE(started.waitForStarted(10000));
    const std::string refusal = conf.string() + why + "; the settings cannot be read and " + name + " ends\n";
    std::string said;
    QElapsedTimer waited;
    waited.start();
    while (said.find(refusal) == std::string::npos && started.state() == QProcess::Running &&
           waited.elapsed() < 60000) {
        started.waitForReadyRead(100);
        said += started.readAllStandardError().toStdString();
    }
    EXPECT_NE(said.find(refusal), std::string::npos) << said;
    // Waiting in the box, where a stop ends it.
    EXPECT_TRUE(testenv::WaitUntilCatchesSigterm(started.processId()));
    EXPECT_EQ(started.state(), QProcess::Running);
    EXPECT_LT(PeakResidentBytes(started.processId()), 1ull << 30);
    ::kill(static_cast<pid_t>(started.processId()), SIGTERM);
    EXPECT_TRUE(started.waitForFinished(60000));
    EXPECT_EQ(started.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(started.exitCode(), 1);
    EXPECT_EQ(testenv::FolderNames(conf.parent_path()), std::vector<std::string>{"pelorin.conf"});
    EXPECT_EQ(Listing(dir), before);
    return conf;
}

// A FIFO, whose plain open waits for a writer for ever.
TEST_P(ProgramStart, RefusesASettingsFileThatIsAFifoAndEnds)
{
    const auto conf = ExpectSettingsRefusedAtStart(
        GetParam(), "SettingsFifo", [](const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; },
        " is not a regular file");
    EXPECT_EQ(std::filesystem::symlink_status(conf).type(), std::filesystem::file_type::fifo);
}

// A file far larger than the programs write (a 6 GB hole), which QSettings would read whole.
TEST_P(ProgramStart, RefusesAnOversizedSettingsFileAndEnds)
{
    const auto conf = ExpectSettingsRefusedAtStart(
        GetParam(), "SettingsLarge",
        [](const std::filesystem::path& path) { return static_cast<bool>(testenv::MakeSparseFile(path, 6ull << 30)); },
        "：文件过大（最多1048576字节）");
    EXPECT_EQ(std::filesystem::file_size(conf), 6ull << 30);
    std::filesystem::remove(conf);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramStart,
                         ::testing::Values(ProgramCase{"Pelorin", PELORIN_BIN, {"Save/ResDataSel.ini@136"}},
                                           ProgramCase{"Wits", WITS_BIN},
                                           ProgramCase{"Tessaly", TESSALY_BIN,
                                                       {"Save/displayType.ini@4", "Save/ResDataSel2.ini@136"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop at any moment of Pelorin's start-up (before its clean-quit handler is in place, while it
// asks whether to resume the previous job, or later) ends it with status 0 and leaves the job as
// it was.
//
// The earliest moment is held still: Pelorin's standard error is a pipe of one page, and Qt's
// plugin search (asked for with QT_DEBUG_PLUGINS) writes more than that while the application
// object is built, before the handler is installed. Once the program has said it is searching,
// it is past the first line of main, where a stop used to kill it, and it cannot get to the
// handler before the pipe is read; the stop is sent then. The later moments come by time, with
// the launcher holding the signal across exec (the loader and the sanitizers' start take tens of
// milliseconds, and no code of the program runs before main).
TEST(PelorinStart, SigtermAtAnyMomentOfStartUpEndsWithStatusZeroAndTheJobWhole)
{
    for (const int delayMs : {0, 50, 500}) {
        SCOPED_TRACE(delayMs);
        const auto dir = SetUpWorkDir("PelorinSigterm" + std::to_string(delayMs));
        const std::filesystem::path job = dir / "rig.ini";
        PulseModeRecord record = DefaultPulseModeRecord();
        record.pulseWidth = 10;  // not the new-job default, so a fresh job would show
        ASSERT_TRUE(WriteJobFile(job, record, CorrectionSettings{}));
        ASSERT_TRUE(WritePathDat(job.string(), nullptr, dir / kPathDatFile));
        const std::vector<uint8_t> jobBytes = testenv::ReadFileBytes(job);
        const std::vector<uint8_t> pathDatBytes = testenv::ReadFileBytes(dir / kPathDatFile);
        std::set<std::string> expected = Listing(dir);
        expected.insert("Save/ResDataSel.ini@136");

        QProcess program;
        program.setWorkingDirectory(QString::fromStdString(dir.string()));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        int errPipe[2] = {-1, -1};
        if (delayMs == 0) {
            ASSERT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
            ASSERT_EQ(::fcntl(errPipe[0], F_SETPIPE_SZ, 4096), 4096);
            ASSERT_EQ(::fcntl(errPipe[0], F_SETFL, O_NONBLOCK), 0);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
            program.setProcessEnvironment(env);
            const int writeEnd = errPipe[1];
            program.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDERR_FILENO); });
        } else {
            program.setChildProcessModifier([] {
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, SIGTERM);
                sigaddset(&set, SIGINT);
                ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
            });
        }
        program.start(QStringLiteral(PELORIN_BIN), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        const auto pid = static_cast<pid_t>(program.processId());
        std::string said;
        const auto drain = [&] {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(errPipe[0], buffer, sizeof buffer)) > 0)
                said.append(buffer, static_cast<std::size_t>(n));
        };
        if (delayMs == 0) {
            ::close(errPipe[1]);
            int queued = 0;
            QElapsedTimer waited;
            waited.start();
            while ((::ioctl(errPipe[0], FIONREAD, &queued) != 0 || queued == 0) && waited.elapsed() < 60000 &&
                   program.state() == QProcess::Running)
                QThread::msleep(5);
            ASSERT_GT(queued, 0) << "Pelorin said nothing on its standard error";
            // Held before its handler: the stop lands where it used to end the program.
            ASSERT_FALSE(testenv::CatchesSigterm(pid));
        } else {
            QThread::msleep(static_cast<unsigned long>(delayMs));
        }
        ::kill(pid, SIGTERM);
        if (delayMs == 0) {
            QElapsedTimer waited;
            waited.start();
            while (!program.waitForFinished(20) && waited.elapsed() < 60000)
                drain();
            drain();
            ::close(errPipe[0]);
            EXPECT_NE(said.find("platforms"), std::string::npos);
            ASSERT_EQ(program.state(), QProcess::NotRunning);
        } else {
            ASSERT_TRUE(program.waitForFinished(60000));
        }

        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(testenv::ReadFileBytes(job), jobBytes);
        EXPECT_EQ(testenv::ReadFileBytes(dir / kPathDatFile), pathDatBytes);
        // Nothing else written or left behind; the channel selection may or may not be made yet.
        std::set<std::string> after = Listing(dir);
        after.insert("Save/ResDataSel.ini@136");
        EXPECT_EQ(after, expected);
    }
}

// Every file a program reads at start-up, and the lists it may load, as 6 GB holes: the program
// refuses them by their size, says so and goes on with its defaults, as for missing files. It is
// up and waiting, held well under the files' size, ends on a stop with status 0, and leaves the
// files as they were. The bounds only keep a hang from hanging the test.
TEST(OversizedFilesAtStart, PelorinAndTessalyGoOnWithTheirDefaults)
{
    struct Case {
        const char* name;
        const char* path;
        std::vector<const char*> files;
        std::vector<const char*> rewritten = {};  // "<path>@<size>" of each file every start writes
    };
    const Case cases[] = {
        {"Pelorin",
         PELORIN_BIN,
         {"Save/ResDataSel.ini", "Save/depth.ini", "Save/path.dat", "Save/gmdepth.log", "Save/resDepth.log",
          "Save/decode.log", "Save/depth.log", "Save/trace.trg", "Save/pipelist.ini", "Save/winch.ini",
          "Save/hookload.ini", "Save/IncProbe.log", "Save/sxmsg.log"}},
        {"Tessaly",
         TESSALY_BIN,
         {"Save/ResDataSel2.ini", "Save/displayType.ini", "Save/curveOption.ini", "Save/PrintSet.ini",
          "Save/gmdepth.log", "Save/gmdepth_cz.log", "Save/resDepth.log", "Save/resDepth_cz.log", "Save/trace.trg"},
         {"Save/displayType.ini@4"}},  // the layout every start stores
    };
    constexpr uint64_t kSize = 6ull << 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = SetUpWorkDir(std::string(c.name) + "Oversized");
        for (const char* file : c.files)
            ASSERT_TRUE(testenv::MakeSparseFile(dir / file, kSize)) << file;
        std::set<std::string> expected = Listing(dir);
        for (const char* written : c.rewritten) {
            const std::string path(written, std::strchr(written, '@'));
            expected.erase(path + "@" + std::to_string(kSize));
            expected.insert(written);
        }

        QProcess program;
        program.setWorkingDirectory(QString::fromStdString(dir.string()));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QString::fromUtf8(c.path), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(testenv::WaitUntilCatchesSigterm(program.processId()));
        // Past its start-up reads: the window (or the first box) waits.
        EXPECT_FALSE(program.waitForFinished(3000));
        ASSERT_EQ(program.state(), QProcess::Running);
        EXPECT_LT(PeakResidentBytes(program.processId()), 1ull << 30);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(Listing(dir), expected);
        for (const char* file : c.files)
            std::filesystem::remove(dir / file);
    }
}

TEST(WitsSwitches, RegistrationSwitchesEndAtOnceWithStatusZero)
{
    for (const char* argument : {"/Regserver", "-unregserver", "/RegisterPerUser", "-UNREGISTER"}) {
        QProcess wits;
        wits.start(QStringLiteral(WITS_BIN), {QString::fromUtf8(argument)});
        ASSERT_TRUE(wits.waitForFinished(10000)) << argument;
        EXPECT_EQ(wits.exitStatus(), QProcess::NormalExit) << argument;
        EXPECT_EQ(wits.exitCode(), 0) << argument;
    }
}

TEST(CompanionWindows, ARunningTessalyIsBroughtToTheFrontAndNotStartedAgain)
{
    const auto dir = SetUpWorkDir("TessalyLink");
    QProcess tessaly;
    tessaly.setWorkingDirectory(QString::fromStdString(dir.string()));
    tessaly.setProcessChannelMode(QProcess::ForwardedChannels);
    tessaly.start(QStringLiteral(TESSALY_BIN), {QStringLiteral("-L-S")});
    ASSERT_TRUE(tessaly.waitForStarted(10000));

    const std::string title = "LWD数据处理";
    platform::WindowLink link;
    // Started from an empty folder, so a start attempt would fail instead of running a second copy.
    link.SetProgramFolder(testenv::FreshDir("no-programs").string());
    QElapsedTimer waited;
    waited.start();
    while (link.FindWindow(title) == 0 && waited.elapsed() < 10000)
        QThread::msleep(50);
    ASSERT_NE(link.FindWindow(title), 0u) << "Tessaly never listened under its title";
    EXPECT_TRUE(link.RaiseOrStart(title, "Tessaly", {"-L-S"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(link.DroppedCount(), 0u);

    ::kill(static_cast<pid_t>(tessaly.processId()), SIGTERM);
    ASSERT_TRUE(tessaly.waitForFinished(10000));
    EXPECT_EQ(tessaly.exitCode(), 0);
    // Gone: now the program would have to be started, and the empty folder has none.
    EXPECT_FALSE(link.RaiseOrStart(title, "Tessaly", {"-L-S"}));
}

// The process of a program started by path in a folder (not our child: the start detaches it).
pid_t FindProgram(const std::filesystem::path& program, const std::filesystem::path& folder)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path() / "exe", ignored) == program &&
            std::filesystem::read_symlink(entry.path() / "cwd", ignored) == folder)
            return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
}

TEST(CompanionWindows, PelorinsCallStartsTessalyInItsFolderAndThenOnlyRaisesIt)
{
    const auto dir = std::filesystem::canonical(SetUpWorkDir("TessalyStart"));
    const std::filesystem::path program = std::filesystem::canonical(TESSALY_BIN);
    testenv::ScopedCurrentDir cwd(dir);
    const std::string title = "LWD数据处理";
    platform::WindowLink link;
    link.SetProgramFolder(program.parent_path().string());
    ASSERT_EQ(link.FindWindow(title), 0u);
    // The call behind Pelorin's "伽马数据编辑".
    ASSERT_TRUE(link.RaiseOrStart(title, "Tessaly", {"-L-S"}));
    QElapsedTimer waited;
    waited.start();
    while (link.FindWindow(title) == 0 && waited.elapsed() < 10000)
        QThread::msleep(50);
    ASSERT_NE(link.FindWindow(title), 0u) << "Tessaly never listened under its title";
    const pid_t pid = FindProgram(program, dir);
    ASSERT_NE(pid, 0) << "Tessaly does not run in the working folder";
    const std::vector<uint8_t> gammaLayout = {1, 0, 0, 0};
    EXPECT_EQ(testenv::ReadFileBytes(dir / "Save" / "displayType.ini"), gammaLayout);

    // Again: raised, and nothing started (a start from an empty folder would fail).
    link.SetProgramFolder(testenv::FreshDir("no-programs-2").string());
    EXPECT_TRUE(link.RaiseOrStart(title, "Tessaly", {"-L-S"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(link.DroppedCount(), 0u);

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    waited.restart();
    while (::kill(pid, 0) == 0 && waited.elapsed() < 10000)
        QThread::msleep(50);
    EXPECT_NE(::kill(pid, 0), 0) << "Tessaly did not end on SIGTERM";
    EXPECT_FALSE(link.RaiseOrStart(title, "Tessaly", {"-L-S"}));
}

}  // namespace
