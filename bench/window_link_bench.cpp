// Window-link sends on the sender's thread: one survey pair and one 252-byte record per
// iteration, to a peer that reads everything and to one that has stopped reading (every send
// then takes the drop path). Items are messages: the figure is time per message.
// PELORIN_BENCH_SMOKE=1 runs a few iterations only, for the sanitizer build.

#include "bench_support.h"
#include "platform/window_link_qt.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A private 0700 folder with two plain listeners: one drained by a thread, one never read.
class Peers {
public:
    Peers()
        : m_folder("pelorin-bench")
    {
        m_reader = Listen("Reader");
        m_stalled = Listen("Stalled");
        m_drain = std::thread([this] { Drain(); });
    }
    ~Peers()
    {
        m_stop = true;
        m_drain.join();
        ::close(m_reader);
        ::close(m_stalled);
    }
    std::string folder() const { return m_folder.dir().string(); }

private:
    int Listen(const char* title)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = (m_folder.dir() / title).string();
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
            throw std::runtime_error("cannot listen on " + path);
        return fd;
    }
    void Drain()
    {
        int client = -1;
        std::vector<uint8_t> buffer(1 << 16);
        while (!m_stop) {
            pollfd p {client >= 0 ? client : m_reader, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (client < 0) {
                client = ::accept(m_reader, nullptr, nullptr);
                continue;
            }
            if (::recv(client, buffer.data(), buffer.size(), 0) <= 0) {
                ::close(client);
                client = -1;
            }
        }
        if (client >= 0)
            ::close(client);
    }

    benchsupport::TempFolder m_folder;  // removed after the sockets are closed
    int m_reader = -1;
    int m_stalled = -1;
    std::thread m_drain;
    std::atomic<bool> m_stop{false};
};

Peers& SharedPeers()
{
    static Peers peers;
    return peers;
}

constexpr platform::MessageId<void> kSurveyValue{0x0400 + 510};

// One link for every run: the stalled peer never accepts, so its backlog must not fill up with
// a new connection per run.
platform::WindowLink* g_link = nullptr;

void SendValues(benchmark::State& state, const char* title)
{
    platform::WindowLink& link = *g_link;
    const auto window = link.FindWindowIn(SharedPeers().folder(), title);
    if (window == 0) {
        state.SkipWithError("no peer");
        return;
    }
    const std::vector<uint8_t> record(252, 0x42);
    for (auto _ : state) {
        benchmark::DoNotOptimize(link.PostMessage(window, kSurveyValue, std::bit_cast<uint32_t>(88.0f), 15));
        benchmark::DoNotOptimize(link.PostMessage(window, kSurveyValue, std::bit_cast<uint32_t>(3.5f), 16));
        benchmark::DoNotOptimize(link.CopyData(window, 2, 213, record));
    }
    state.SetItemsProcessed(state.iterations() * 3);
    state.counters["dropped_total"] = static_cast<double>(link.DroppedCount());
}

void BM_SendToReadingPeer(benchmark::State& state)
{
    SendValues(state, "Reader");
}

void BM_SendToStalledPeer(benchmark::State& state)
{
    SendValues(state, "Stalled");
}

}  // namespace

int main(int argc, char** argv)
{
    auto* reading = benchmark::RegisterBenchmark("BM_SendToReadingPeer", BM_SendToReadingPeer);
    auto* stalled = benchmark::RegisterBenchmark("BM_SendToStalledPeer", BM_SendToStalledPeer);
    if (benchsupport::Smoke()) {
        reading->Iterations(200);
        stalled->Iterations(2000);  // enough to fill the socket and the queue
    }
    // The sender's socket notifiers need the application.
    return benchsupport::RunBenchmarksWithQt<QCoreApplication>(argc, argv, [] {
        auto link = std::make_unique<platform::WindowLink>();
        g_link = link.get();
        return link;
    });
}
