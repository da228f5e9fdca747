#pragma once
// A second process standing in for the main program: one of the log appenders built beside the
// tests, run with the first record number and a record count.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testenv {

// Starts `program first count`; its process id.
inline pid_t StartAppender(const char* program, int first, int count)
{
    const std::string from = std::to_string(first);
    const std::string n = std::to_string(count);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(program, program, from.c_str(), n.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

// Its exit status once it has ended (-1 when it did not exit).
inline int WaitAppender(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testenv
