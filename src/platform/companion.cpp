/*
 * Launches another program detached from this one and tells the caller whether its exec worked.
 * StartCompanion joins a bare name to OwnProgramFolder and hands the path to StartProgram, which
 * checks the file, builds the argument vector and forks twice. The parent reaps the intermediate
 * child, then reads the pipe, so the call blocks until the grandchild's exec has succeeded or
 * failed.
 */
#include "platform/companion.h"

#include "platform/file_io.h"

#include <cerrno>
#include <climits>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// Returns false so a caller can set the text and leave in one statement; a null error drops the
// text.
bool Fail(std::string* error, std::string text)
{
    if (error != nullptr)
        *error = std::move(text);
    return false;
}

// Reads exactly one int from the pipe, or nothing at all at end of file.
ssize_t ReadFully(int fd, void* buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(buffer) + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error ends the loop just as end of file does, so the caller compares the count
        // with the full size and does not look for a negative result.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

std::string OwnProgramFolder()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating zero; the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // "/opt/app/tool" gives "/opt/app". "/tool" gives "/", since an empty result means failure.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool StartProgram(const std::string& path, const std::vector<std::string>& arguments, std::string* error)
{
    if (path.empty() || path.front() != '/')
        return Fail(error, "program path \"" + path + "\" is not absolute");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return Fail(error, FileErrorText("cannot start", path, errno));
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return Fail(error, "cannot start " + path + ": not an executable file");

    // Everything the children need is built before fork: after it only async-signal-safe calls.
    std::vector<std::string> argvStrings;
    argvStrings.reserve(arguments.size() + 1);
    argvStrings.push_back(path);
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into argvStrings, which must stay unchanged from here until the exec.
    for (auto& s : argvStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return Fail(error, FileErrorText("cannot start", path, errno));

    const pid_t child = ::fork();
    if (child < 0) {
        // Saved first, since close may overwrite errno.
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return Fail(error, FileErrorText("cannot start", path, err));
    }
    if (child == 0) {
        // Intermediate: a new session, then a grandchild that init adopts when we exit, so the
        // program neither becomes our zombie nor dies with our terminal.
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        // The signal mask passes through exec: without this reset, the SIGTERM and SIGINT that
        // SetupProcessSignals blocks would stay blocked in the new program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(path.c_str(), argv.data());
        const int err = errno;
        [[maybe_unused]] ssize_t w = ::write(report[1], &err, sizeof err);
        ::_exit(127);
    }

    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    // End of file comes only when every write end is closed: ours above, the intermediate's at its
    // exit, the grandchild's at exec or exit. A full int therefore means exec failed, and nothing
    // read means it succeeded.
    const ssize_t n = ReadFully(report[0], &execError, sizeof execError);
    ::close(report[0]);
    // Tested before the pipe's result, because a failed second fork also leaves the pipe empty,
    // just as a success does.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Fail(error, "cannot start " + path + ": the process could not be made");
    if (n == static_cast<ssize_t>(sizeof execError))
        return Fail(error, FileErrorText("cannot start", path, execError));
    return true;
}

bool StartCompanion(const std::string& program, const std::vector<std::string>& arguments,
                    std::string* error)
{
    if (program.empty() || program.find('/') != std::string::npos)
        return Fail(error, "companion program name \"" + program + "\" is not a bare file name");
    const std::string folder = OwnProgramFolder();
    if (folder.empty())
        return Fail(error, "the program's own folder cannot be read from /proc/self/exe");
    // The root folder already ends in a slash, so it is not joined with a second one.
    return StartProgram(folder == "/" ? "/" + program : folder + "/" + program, arguments, error);
}

}  // namespace platform
