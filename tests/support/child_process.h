#pragma once
// Runs a piece of a test in a forked child, so that what it changes about its process (a
// lowered file-size limit, an ignored signal) never reaches the test itself, or so that it runs
// beside the test as another program would.

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace testenv {

// How body, run in a child process, ended: waitpid's status (WIFEXITED, WTERMSIG...), or -1 when
// the child could not be started. The child leaves by _exit, so nothing of the test's (its
// folder, its buffers) is torn down twice.
inline int WaitStatusInChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(body());
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return status;
}

// The exit code of body run in a child process (body's result, 0-255), or -1 when the child
// could not be started or did not exit normally.
inline int ExitCodeInChild(const std::function<int()>& body)
{
    const int status = WaitStatusInChild(body);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when body, run in a child process, reported success.
inline bool InChild(const std::function<bool()>& body)
{
    return ExitCodeInChild([&] { return body() ? 0 : 1; }) == 0;
}

// The text body returned, run in a child process. A child still running after `guard` (a
// generous bound that only keeps a hanging call from hanging the test, never a measure of speed)
// is killed: nothing then, as when it did not exit normally.
inline std::optional<std::string> TextFromChild(const std::function<std::string()>& body,
                                                std::chrono::seconds guard = std::chrono::seconds(60))
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const std::string text = body();
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(out[1], text.data() + written, text.size() - written);
            if (n <= 0)
                ::_exit(2);
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    if (child < 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + guard;
    std::string text;
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0)
            ended = true;
    }
    ::close(out[0]);
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

// Starts body in a child process that goes on beside the test, and returns once the child has
// called the `ready` it is handed (the test then knows the child is under way). The child exits
// with body's result (0-255). The child's id, or -1 when it could not start or ended without
// calling ready (it is reaped then).
inline pid_t StartChildWhenReady(const std::function<int(const std::function<void()>& ready)>& body)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        const auto signal = [&] {
            if (ready[1] < 0)
                return;
            (void)!::write(ready[1], "x", 1);
            ::close(ready[1]);
            ready[1] = -1;
        };
        ::_exit(body(signal));
    }
    ::close(ready[1]);
    char c = 0;
    const bool started = child > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (child > 0 && !started) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    return started ? child : -1;
}

}  // namespace testenv
