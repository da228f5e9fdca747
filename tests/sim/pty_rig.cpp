// The simulated rig on a pseudo-terminal, moving bytes and time on a thread of its own.

#include "sim/rig_sim.h"
#include "sim/rig_wire.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace sim {

using namespace wire;

// The speed is read back from m_sim because options has been moved from by then, so m_sim must be
// initialised before m_speed. The floor of 1e-6 keeps Loop's divisions by the speed finite.
PtyRig::PtyRig(RigOptions options) : m_sim(std::move(options)), m_speed(std::max(m_sim.Options().speed, 1e-6))
{
    // A constructor that throws gets no destructor call, so the descriptors opened so far are
    // closed here. The message is built first because close may change errno.
    auto fail = [this](const std::string& what) {
        const std::string text = what + ": " + std::strerror(errno);
        if (m_slave >= 0) ::close(m_slave);
        if (m_master >= 0) ::close(m_master);
        for (int& fd : m_wakePipe)
            if (fd >= 0) ::close(fd);
        throw std::runtime_error(text);
    };
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) fail("posix_openpt");
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) fail("unlockpt");
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) fail("ptsname");
    m_slavePath = name;
    // The slave stays open for the rig's lifetime, so a client that closes its end does not hang
    // up the master.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) fail("open " + m_slavePath);
    // Without raw mode the terminal layer would echo the rig's replies back to it as input and
    // alter control bytes within binary frames.
    termios tio{};
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    // Non-blocking at both ends: Loop drains the pipe until a read fails, and Wake must not stall
    // on a full one.
    if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) fail("pipe");
    const int flags = ::fcntl(m_master, F_GETFL);
    ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    // Loop calls m_sim with m_mutex held, so the hook must not lock it again; it just rouses
    // WaitForReceived.
    m_sim.SetReceivedHook([this](const ReceivedFrame&) { m_receivedCv.notify_all(); });
}

PtyRig::~PtyRig()
{
    Stop();
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
    for (int fd : m_wakePipe)
        if (fd >= 0) ::close(fd);
}

// Wall time since the start times the speed: at speed 20, half a second of wall time is 10 sim
// seconds.
double PtyRig::SimNow() const
{
    if (!m_started) return 0.0;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - m_start;
    return wall.count() * m_speed;
}

// Does nothing while a thread exists. The clock is set before the thread starts, as Loop reads it
// at once; a start after Stop counts from zero again.
void PtyRig::Start()
{
    if (m_thread.joinable()) return;
    m_stop = false;
    m_start = std::chrono::steady_clock::now();
    m_started = true;
    m_thread = std::thread([this] { Loop(m_stop, 0.0); });
}

void PtyRig::Stop()
{
    if (!m_thread.joinable()) return;
    // Set before Wake, so that the loop finds it when poll returns.
    m_stop = true;
    Wake();
    m_thread.join();
}

// Runs the loop on the caller's thread. A stop set without Wake is noticed within about 50 ms, the
// longest poll.
void PtyRig::Run(const std::atomic<bool>& stop, double maxSimSeconds)
{
    m_start = std::chrono::steady_clock::now();
    m_started = true;
    Loop(stop, maxSimSeconds);
}

void PtyRig::Wake()
{
    const uint8_t b = 1;
    // A failed write on a full pipe loses nothing: the pipe is already readable, which is enough
    // to end the poll.
    [[maybe_unused]] ssize_t n = ::write(m_wakePipe[1], &b, 1);
}

std::vector<ReceivedFrame> PtyRig::Received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sim.Received();
}

std::vector<SentFrame> PtyRig::Sent()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sim.Sent();
}

// count is the total of frames held, not of those arriving after the call. Returns false if the
// timeout passes first.
bool PtyRig::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_receivedCv.wait_for(lock, timeout, [&] { return m_sim.Received().size() >= count; });
}

void PtyRig::InjectRaw(std::span<const uint8_t> bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sim.InjectRaw(bytes, SimNow());
    }
    // Loop may be asleep on a deadline worked out before these bytes were queued. The lock is
    // released first so that the woken thread can take it.
    Wake();
}

void PtyRig::Loop(const std::atomic<bool>& stop, double maxSimSeconds)
{
    const double speed = m_speed;
    std::vector<uint8_t> pending;  // bytes the master could not take yet
    uint8_t buffer[4096];
    while (!stop.load()) {
        const double now = SimNow();
        if (maxSimSeconds > 0.0 && now >= maxSimSeconds) break;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (LineWrite& w : m_sim.TakeDueWrites(now)) pending.insert(pending.end(), w.bytes.begin(), w.bytes.end());
        }
        while (!pending.empty()) {
            const ssize_t n = ::write(m_master, pending.data(), pending.size());
            if (n <= 0) break;  // full: try again when the master can take more
            pending.erase(pending.begin(), pending.begin() + n);
        }
        double next;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            next = m_sim.NextDue();
        }
        int timeoutMs = 50;
        // Poll does not watch for room to write, hence the short retry. Otherwise sleep until the
        // next write is due: 0.4 sim seconds away at speed 20 gives 20 ms. Rounding up avoids
        // waking just before it.
        if (!pending.empty()) timeoutMs = 2;
        else if (next < kInfinity) timeoutMs = std::clamp(static_cast<int>(std::ceil((next - SimNow()) / speed * 1000.0)), 0, 50);
        if (maxSimSeconds > 0.0)
            timeoutMs = std::min(timeoutMs, std::max(0, static_cast<int>(std::ceil((maxSimSeconds - SimNow()) / speed * 1000.0))));
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents & POLLIN)
            while (::read(m_wakePipe[0], buffer, sizeof buffer) > 0) {
            }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The time is read afresh, since poll may have slept long after now was taken.
                m_sim.Receive(std::span<const uint8_t>(buffer, static_cast<std::size_t>(n)), SimNow());
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Cannot happen while the slave is held open; never spin if it does.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

}  // namespace sim
