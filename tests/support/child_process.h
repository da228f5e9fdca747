#pragma once
// Runs a piece of a test in a forked child, so that what it changes about its process (a
// lowered file-size limit, an ignored signal) never reaches the test itself.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testenv {

// The exit code of body run in a child process (body's result, 0-255), or -1 when the child
// could not be started or did not exit normally.
inline int ExitCodeInChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(body());
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testenv
