// What a running process does with a signal, read from /proc: a program that ends cleanly on a
// stop can only be stopped once its handler is in place, and a loaded machine may take seconds
// to get there.
#pragma once

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace testenv {

// Whether signal is in one of the process's signal sets in /proc/<pid>/status ("SigCgt": has a
// handler, "SigIgn": ignored).
inline bool InSignalSet(long long pid, const std::string& set, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string key = set + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return (std::stoull(line.substr(key.size()), nullptr, 16) >> (signal - 1)) & 1u;
    return false;
}

// Whether the process has its own handler for SIGTERM yet.
inline bool CatchesSigterm(long long pid)
{
    return InSignalSet(pid, "SigCgt", SIGTERM);
}

// Waits until the process catches SIGTERM; false when it has not by the bound (or is gone).
inline bool WaitUntilCatchesSigterm(long long pid, std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!CatchesSigterm(pid)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace testenv
