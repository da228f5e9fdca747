#pragma once
// The fake Wits: a process of its own (tests/platform/fake_wits_receiver.cpp) with the program's
// real window-link listener under "Wits", writing every frame it receives raw to a file. Tests
// start it with the receiver's path and read back what Pelorin handed on.

#include "platform/window_link.h"
#include "qt_wait.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testenv {

class FakeWits {
public:
    explicit FakeWits(std::string program) : m_program(std::move(program)) {}
    ~FakeWits() { Stop(); }
    FakeWits(const FakeWits&) = delete;
    FakeWits& operator=(const FakeWits&) = delete;

    // True once it listens (it writes "<file>.ready" then).
    bool Start()
    {
        m_frames = FreshDir("fake-wits") / "frames.bin";
        const std::string file = m_frames.string();
        char* argv[] = {m_program.data(), const_cast<char*>(file.c_str()), nullptr};
        if (::posix_spawn(&m_pid, m_program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            m_pid = -1;
            return false;
        }
        const std::filesystem::path ready = file + ".ready";
        return WaitFor([&] { return std::filesystem::exists(ready) || Exited(); }) && std::filesystem::exists(ready);
    }
    void Signal(int sig) const
    {
        if (m_pid > 0)
            ::kill(m_pid, sig);
    }
    // Ends it the hard way: its socket file stays behind.
    void Kill()
    {
        Signal(SIGKILL);
        Reap();
    }
    void Stop()
    {
        if (m_pid <= 0)
            return;
        Signal(SIGCONT);
        Signal(SIGTERM);
        if (!WaitFor([&] { return Exited(); }))
            Kill();
        Reap();
    }

    std::vector<uint8_t> Bytes() const
    {
        std::ifstream in(m_frames, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::size_t Size() const
    {
        std::error_code ec;
        const auto n = std::filesystem::file_size(m_frames, ec);
        return ec ? 0 : static_cast<std::size_t>(n);
    }
    // The frames received so far; a torn or bad frame is a test failure.
    std::vector<platform::LinkFrame> Frames() const
    {
        const std::vector<uint8_t> bytes = Bytes();
        std::vector<platform::LinkFrame> out;
        std::size_t at = 0;
        while (at < bytes.size()) {
            const auto r = platform::DecodeFrame(std::span(bytes).subspan(at));
            if (r.status != platform::DecodeStatus::Frame) {
                ADD_FAILURE() << "bad frame at byte " << at;
                break;
            }
            out.push_back(r.frame);
            at += r.consumed;
        }
        return out;
    }

private:
    bool Exited()
    {
        if (m_pid <= 0)
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return true;
        }
        return false;
    }
    void Reap()
    {
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    std::string m_program;
    pid_t m_pid = -1;
    std::filesystem::path m_frames;
};

}  // namespace testenv
