#pragma once
// A pseudo-terminal for serial-line tests: the slave path plays the serial device, the master
// plays the far end of the line (the rig, a WITS receiver). Non-blocking on the master side;
// waiting is left to an idle step of the caller's choice, so Qt tests keep their event loop
// turning and plain tests simply sleep.

#include <pty.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testenv {

class PtyPair {
public:
    // One pause while the line does not move; false: stop waiting.
    using Idle = std::function<bool()>;

    PtyPair()
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0) {
            m_master = -1;
            return;
        }
        ::close(slave);
        m_slavePath = name;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return m_master >= 0; }
    const std::string& SlavePath() const { return m_slavePath; }

    // Writes everything, pausing while the line is full; false when it gave up.
    bool WriteAll(const std::vector<uint8_t>& bytes, const Idle& idle)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN)
                return false;
            else if (!idle())
                return false;
        }
        return true;
    }

    // Whatever is there, without waiting.
    std::vector<uint8_t> ReadNow()
    {
        std::vector<uint8_t> got;
        uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                return got;
            got.insert(got.end(), buf, buf + n);
        }
    }

    // Reads until count bytes came or the idle step gave up.
    std::vector<uint8_t> ReadUntil(std::size_t count, const Idle& idle)
    {
        std::vector<uint8_t> got;
        while (got.size() < count) {
            const std::vector<uint8_t> more = ReadNow();
            got.insert(got.end(), more.begin(), more.end());
            if (more.empty() && !idle())
                break;
        }
        return got;
    }

    void CloseMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    std::string m_slavePath;
};

// An idle step that sleeps a little at a time until `total` has passed.
inline PtyPair::Idle SleepingIdle(std::chrono::milliseconds total)
{
    const auto end = std::chrono::steady_clock::now() + total;
    return [end] {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    };
}

}  // namespace testenv
