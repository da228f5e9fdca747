// The Wits dialog's TCP output: hand-off messages of the main program -> WITS records -> a TCP
// server on loopback, the dialog offscreen. Reports records per second and the rise of the
// resident set over the run (a rig makes fewer than 10 records a second); a second case has a
// server that stops reading, where the client keeps at most 1 MiB waiting.
// PELORIN_BENCH_SMOKE=1 runs a few records only.

#include "bench_support.h"
#include "displays/wits_hand_off.h"
#include "wits/ravonel_dlg.h"
#include "wits/wits_tcp_client.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

namespace {

using benchsupport::ResidentKb;

// Runs the event loop until done() or the wait runs out.
template <class Done>
bool WaitFor(Done done, int waitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > waitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The messages of one gamma value (code 50) and one survey pair, as the main program sends them.
std::vector<displays::WitsMessage> Messages(int i)
{
    displays::WitsHandOffInput gamma;
    gamma.code = 50;
    gamma.value = 40.0f + static_cast<float>(i % 100);
    gamma.gamma.depth = 1000.0f + static_cast<float>(i) * 0.1f;
    gamma.gamma.gamma = gamma.value;
    std::vector<displays::WitsMessage> messages = displays::WitsHandOff(gamma).messages;
    displays::WitsMessage depth;
    depth.item = 15;
    depth.value = gamma.gamma.depth;
    displays::WitsMessage inclination;
    inclination.item = 16;
    inclination.value = 2.35f;
    messages.push_back(depth);
    messages.push_back(inclination);
    return messages;
}

void Deliver(CRavonelDlg& dlg, const displays::WitsMessage& m)
{
    if (m.kind == displays::WitsMessage::Kind::SurveyValue)
        dlg.OnSurveyValue(std::bit_cast<uint32_t>(m.value), m.item);
    else
        dlg.OnCopyData(m.dwData, m.bytes);
}

struct Rig {
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    std::unique_ptr<CRavonelDlg> dlg;
    qint64 received = 0;

    explicit Rig(bool serverReads)
    {
        server.listen(QHostAddress::LocalHost);
        dlg = std::make_unique<CRavonelDlg>();
        dlg->OnInitDialog();
        dlg->findChild<QLineEdit*>(QStringLiteral("id1033"))->setText(QStringLiteral("127.0.0.1"));
        dlg->findChild<QLineEdit*>(QStringLiteral("id1032"))->setText(QString::number(server.serverPort()));
        dlg->findChild<QPushButton*>(QStringLiteral("id1030"))->click();
        (void)WaitFor([&] { return server.hasPendingConnections(); }, 5000);
        peer = server.nextPendingConnection();
        (void)WaitFor(
            [&] { return dlg->TcpClient().GetState() == wits::WitsTcpClient::State::Connected; }, 5000);
        // A server that stops reading: the socket takes no more than its small buffer.
        if (!serverReads && peer != nullptr)
            peer->setReadBufferSize(4096);
        if (serverReads && peer != nullptr)
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { received += peer->readAll().size(); });
        dlg->findChild<QCheckBox*>(QStringLiteral("id1027"))->setChecked(true);
        dlg->findChild<QCheckBox*>(QStringLiteral("id1034"))->setChecked(true);
    }
    bool Ready() const { return peer != nullptr && dlg->TcpClient().GetState() == wits::WitsTcpClient::State::Connected; }
};

void BM_HandOffsToTcpServer(benchmark::State& state)
{
    const bool serverReads = state.range(0) != 0;
    Rig rig(serverReads);
    if (!rig.Ready()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    const int values = benchsupport::SmokeOr(200, 50000);  // two records each: 100,000 records
    std::vector<std::vector<displays::WitsMessage>> script;
    for (int i = 0; i < 100; ++i)
        script.push_back(Messages(i));
    uint64_t records = 0;
    long startKb = 0;
    long peakKb = 0;
    for (auto _ : state) {
        startKb = ResidentKb();
        peakKb = startKb;
        for (int i = 0; i < values; ++i) {
            for (const auto& m : script[static_cast<std::size_t>(i % 100)])
                Deliver(*rig.dlg, m);
            records += 2;
            if (i % 50 == 0) {
                QCoreApplication::processEvents();
                peakKb = std::max(peakKb, ResidentKb());
            }
        }
        if (serverReads)
            (void)WaitFor([&] { return rig.dlg->TcpClient().GetCounters().pendingBytes == 0; }, 10000);
        peakKb = std::max(peakKb, ResidentKb());
    }
    const auto counters = rig.dlg->TcpClient().GetCounters();
    state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
    state.counters["rss_growth_kb"] = static_cast<double>(peakKb - startKb);
    state.counters["pending_kb"] = static_cast<double>(counters.pendingBytes) / 1024.0;
    state.counters["dropped"] = static_cast<double>(rig.dlg->GetOutputCounts().tcpDropped);
}
BENCHMARK(BM_HandOffsToTcpServer)->Arg(1)->Arg(0)->ArgName("server_reads")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv);
}
