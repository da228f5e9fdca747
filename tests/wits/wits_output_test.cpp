// The Wits dialog's serial and TCP outputs driven by clicks: a pseudo-terminal plays the rig's
// serial receiver, a TCP server on 127.0.0.1 the network one. The end-to-end test runs the
// main program's hand-off sender in a child process (this binary again, as the sender) and
// reads what arrives with a WITS level-0 reader of its own.

#include "wits/ravonel_dlg.h"

#include "displays/wits_hand_off.h"
#include "displays/wits_sender.h"
#include "platform/prompts.h"
#include "platform/serial_device.h"
#include "platform/settings.h"
#include "platform/window_link.h"
#include "platform/window_link_qt.h"
#include "scripted_prompts.h"
#include "shared/gamma_depth_record.h"
#include "shared/res_depth_record.h"
#include "test_environment.h"
#include "wits/crlf_edit.h"
#include "wits/value_hand_off.h"
#include "wits/wits_convert.h"
#include "wits/wits_serial_port.h"
#include "wits/wits_tcp_client.h"

#include "record_bytes.h"

#include "refusing_port.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include "pty_pair.h"
#include "qt_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

using testenv::Utf8;
using testenv::GammaBlock;

using namespace std::chrono_literals;
using platform::BoxResult;

constexpr int kBurstWaitMs = 90000;
const wits::LocalDateTime kClock{2024, 3, 5, 7, 8, 9};
constexpr std::string_view kSurveyRecord = "&&\r\n0705240305\r\n0706070809\r\n070888.00\r\n07132.35\r\n!!\r\n";

// The slave plays COM1, the master the rig's WITS receiver.
class Pty : public testenv::PtyPair {
public:
    // The bounds are only there so a broken port ends the test: a loaded sanitizer build needs
    // most of them for a 200 KiB burst.
    void Send(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(WriteAll(bytes, testenv::EventLoopIdle(kBurstWaitMs))); }

    // Reads until count bytes came or the bounded wait ran out; the UI thread keeps running.
    std::string Receive(std::size_t count, int waitMs = 10000)
    {
        const std::vector<uint8_t> got = ReadUntil(count, testenv::EventLoopIdle(waitMs));
        return {got.begin(), got.end()};
    }
};

// The network receiver: one accepted connection, read on demand.
class Server {
public:
    Server() { m_server.listen(QHostAddress::LocalHost); }
    QString Port() const { return QString::number(m_server.serverPort()); }
    QTcpSocket* Accept()
    {
        if (m_peer == nullptr && QTest::qWaitFor([&] { return m_server.hasPendingConnections(); }, 10000))
            m_peer = m_server.nextPendingConnection();
        return m_peer;
    }
    // Reads until count bytes came (or the wait ran out).
    std::string Receive(std::size_t count, int waitMs = 10000)
    {
        QTcpSocket* peer = Accept();
        if (peer == nullptr)
            return {};
        (void)QTest::qWaitFor([&] { return static_cast<std::size_t>(peer->bytesAvailable()) >= count; }, waitMs);
        return peer->readAll().toStdString();
    }
    QTcpServer m_server;
    QTcpSocket* m_peer = nullptr;
};

class WitsOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pty.ok());
        wits::SetChineseStrings(true);
        platform::Settings().SetValue("SerialPorts/COM1", m_pty.SlavePath());
        m_dlg = std::make_unique<CRavonelDlg>();
        m_dlg->SetClock([] { return kClock; });
        m_dlg->OnInitDialog();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }
    void TearDown() override
    {
        m_dlg.reset();
        platform::Settings().Remove("SerialPorts/COM1");
        wits::SetChineseStrings(std::nullopt);
    }

    template <class T>
    T* Control(int id) const
    {
        auto* w = m_dlg->findChild<T*>(QStringLiteral("id%1").arg(id));
        EXPECT_NE(w, nullptr) << "control " << id;
        return w;
    }
    void Click(int id) const { QTest::mouseClick(Control<QAbstractButton>(id), Qt::LeftButton); }
    bool Enabled(int id) const { return Control<QWidget>(id)->isEnabled(); }
    bool Checked(int id) const { return Control<QCheckBox>(id)->isChecked(); }
    std::string BoxText(int id) const { return Utf8(Control<CCrlfEdit>(id)->GetWindowText()); }
    std::string Caption(int id) const { return Control<QPushButton>(id)->text().toStdString(); }

    // Clicks a button expecting one box; returns its text.
    std::string ClickExpectingBox(int id, BoxResult answer = BoxResult::Ok)
    {
        const std::size_t before = m_prompts->Boxes().size();
        m_prompts->ExpectBox(answer);
        Click(id);
        if (m_prompts->Boxes().size() != before + 1)
            return "(no box)";
        return m_prompts->Boxes().back().request.text;
    }
    void OpenPort() { ASSERT_EQ(ClickExpectingBox(1006), "打开成功"); }
    void Survey(int32_t item, float value) { m_dlg->OnSurveyValue(std::bit_cast<uint32_t>(value), item); }
    void SurveyRecord(float depth, float inclination)
    {
        Survey(15, depth);
        Survey(16, inclination);
    }
    void Connect(Server& server)
    {
        Control<QLineEdit>(1033)->setText(QStringLiteral("127.0.0.1"));
        Control<QLineEdit>(1032)->setText(server.Port());
        Click(1030);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Enabled(1029); }, 10000));
        ASSERT_NE(server.Accept(), nullptr);
    }

    testenv::ScopedScriptedPrompts m_prompts;
    Pty m_pty;
    std::unique_ptr<CRavonelDlg> m_dlg;
};

// ---- serial ----

TEST_F(WitsOutputTest, SerialStatesSurveyBytesAndManualSends)
{
    struct States {
        bool open, close, send, autoSend;
    };
    auto expectStates = [&](States s, const char* moment) {
        EXPECT_EQ(Enabled(1006), s.open) << moment;
        EXPECT_EQ(Enabled(1016), s.close) << moment;
        EXPECT_EQ(Enabled(1007), s.send) << moment;
        EXPECT_EQ(Checked(1018), s.autoSend) << moment;
    };
    expectStates({true, false, false, false}, "start-up");
    OpenPort();
    expectStates({false, true, false, true}, "opened");
    EXPECT_EQ(m_prompts->Boxes().back().request.caption, "提示");
    EXPECT_EQ(m_prompts->Boxes().back().request.icon, platform::BoxIcon::Information);
    EXPECT_EQ(m_dlg->SerialPort().SettingsText(), "9600,n,8,1");
    EXPECT_NE(m_dlg->StatusText().toStdString().find("COM1 9600,n,8,1"), std::string::npos);
    // A second opening cannot happen from the buttons; the handler still says so.
    m_prompts->ExpectBox(BoxResult::Ok);
    m_dlg->OnOpenPort();
    EXPECT_EQ(m_prompts->Boxes().back().request.text, "串口已打开");

    SurveyRecord(88.0f, 2.35f);
    EXPECT_EQ(m_pty.Receive(53), kSurveyRecord);

    // Gamma with 1018 checked: converted and shown, not written.
    const auto gamma = GammaBlock(123.4f, 56.78f);
    m_dlg->OnCopyData(50, gamma);
    EXPECT_EQ(Utf8(m_dlg->ConvertedText()), "&&\r\n0805240305\r\n0806070809\r\n0821123.40\r\n082356.8\r\n!!\r\n");
    EXPECT_EQ(m_pty.Receive(1, 300), "");

    Click(1018);
    expectStates({false, true, true, false}, "1018 unchecked");
    // A manual send converts the receive box again and writes the record.
    EXPECT_EQ(ClickExpectingBox(1007), "发送完毕！");
    const std::string gammaRecord = Utf8(m_dlg->ConvertedText());
    EXPECT_EQ(m_pty.Receive(gammaRecord.size()), gammaRecord);
    // ASCII unchecked: the hex rendering read back gives the same bytes.
    Click(1023);
    EXPECT_EQ(ClickExpectingBox(1007), "发送完毕！");
    EXPECT_EQ(BoxText(1012).substr(0, 12), "26 26 0D 0A ");
    EXPECT_EQ(m_pty.Receive(gammaRecord.size()), gammaRecord);
    Click(1018);
    expectStates({false, true, false, true}, "1018 checked");

    EXPECT_EQ(ClickExpectingBox(1016), "关闭成功");
    expectStates({true, false, false, false}, "closed");
    EXPECT_FALSE(m_dlg->SerialPort().IsOpen());
    EXPECT_EQ(m_prompts->UnexpectedCount(), 0);
}

TEST_F(WitsOutputTest, ListsMakeTheSettingsText)
{
    Control<QComboBox>(1019)->setCurrentIndex(3);  // 19200
    Control<QComboBox>(1021)->setCurrentIndex(2);  // e
    OpenPort();
    EXPECT_EQ(m_dlg->SerialPort().SettingsText(), "19200,e,8,1");
    EXPECT_EQ(ClickExpectingBox(1016), "关闭成功");
    // 1.5 stop bits with 8 data bits is refused: the buttons stay as they were.
    Control<QComboBox>(1022)->setCurrentIndex(1);
    EXPECT_EQ(ClickExpectingBox(1006), "打开失败");
    EXPECT_EQ(m_prompts->Boxes().back().request.icon, platform::BoxIcon::Error);
    EXPECT_TRUE(Enabled(1006));
    EXPECT_FALSE(Enabled(1016));
}

TEST_F(WitsOutputTest, ReceivedBytesShowAsHexBoundedAndClearable)
{
    OpenPort();
    m_pty.Send({0x41, 0x0D});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dlg->ReceiveText() == u"41 0D "; }, 10000));
    EXPECT_EQ(BoxText(1010), "41 0D \r\n");

    Click(1008);
    m_pty.Send({0x42});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dlg->ReceiveText() == u"42 "; }, 10000));
    EXPECT_EQ(BoxText(1010), "42 \r\n");

    // A 200 KiB burst between items 15 and 16: the survey record stays clean, the text bounded.
    Survey(15, 88.0f);
    std::vector<uint8_t> burst(200 * 1024);
    for (std::size_t i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<uint8_t>(i * 7);
    m_pty.Send(burst);
    const uint64_t expected = 3 + burst.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dlg->SerialPort().GetCounters().bytesReceived >= expected; }, kBurstWaitMs));
    const std::u16string& text = m_dlg->ReceiveText();
    EXPECT_LE(text.size(), CRavonelDlg::kMaxReceiveText);
    EXPECT_GE(text.size(), CRavonelDlg::kMaxReceiveText - 3);
    ASSERT_EQ(text.size() % 3, 0u);
    // Whole groups, ending with the burst's last byte.
    char last[4];
    std::snprintf(last, sizeof last, "%02X ", burst.back());
    EXPECT_EQ(Utf8(text.substr(text.size() - 3)), last);
    for (std::size_t i = 0; i < text.size(); i += 3)
        ASSERT_EQ(text[i + 2], u' ') << i;
    // The box, refreshed piece by piece, shows the same text.
    EXPECT_EQ(BoxText(1010), Utf8(text) + "\r\n");

    Survey(16, 2.35f);
    EXPECT_EQ(m_pty.Receive(53), kSurveyRecord);
}

TEST_F(WitsOutputTest, ClosedAndBusyPorts)
{
    // 1018 checked with the port closed: a survey hand-off writes nothing and opens no box.
    Click(1018);
    SurveyRecord(88.0f, 2.35f);
    EXPECT_EQ(m_dlg->GetOutputCounts().serialSkipped, 1u);
    EXPECT_NE(m_dlg->StatusText().toStdString().find("未发 1"), std::string::npos);
    EXPECT_TRUE(m_prompts->Boxes().empty());

    // A manual send while closed: the layer's description, and no "发送完毕！".
    Click(1018);
    ASSERT_TRUE(Enabled(1007));
    EXPECT_EQ(ClickExpectingBox(1007), "串口未打开");
    EXPECT_EQ(m_prompts->Boxes().back().request.caption, "Wits");
    EXPECT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_pty.Receive(1, 200), "");

    // A port the test holds.
    platform::SerialDevice holder;
    std::string error;
    ASSERT_TRUE(holder.Open(m_pty.SlavePath(), &error)) << error;
    EXPECT_EQ(ClickExpectingBox(1006), "打开失败");
    EXPECT_TRUE(Enabled(1006));
}

TEST_F(WitsOutputTest, SlowSerialReaderNeverBlocksTheDialog)
{
    OpenPort();
    // The peer reads nothing while the records come: each hand-off comes back at once, its
    // record queued or dropped whole, never waiting for the peer.
    constexpr int kRecords = 2000;
    std::size_t maxQueued = 0;
    for (int i = 0; i < kRecords; ++i) {
        SurveyRecord(1000.0f + static_cast<float>(i), 1.0f);
        maxQueued = std::max(maxQueued, m_dlg->SerialPort().GetCounters().queuedBytes);
        // Each hand-off is one message of its own: the loop runs between them.
        QCoreApplication::processEvents();
    }
    EXPECT_LE(maxQueued, 64u * 1024u);

    // Reading again: whole records in order; the drops make up the difference.
    std::string got;
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 20000) {
        const std::string more = m_pty.Receive(1 << 20, 300);
        if (more.empty() && m_dlg->SerialPort().GetCounters().queuedBytes == 0)
            break;
        got += more;
    }
    std::vector<int> depths;
    std::size_t at = 0;
    while (at < got.size()) {
        const std::size_t end = got.find("!!\r\n", at);
        ASSERT_NE(end, std::string::npos) << "cut record at " << at;
        const std::string record = got.substr(at, end + 4 - at);
        ASSERT_EQ(record.rfind("&&\r\n", 0), 0u);
        const std::size_t line = record.find("\r\n0708");
        ASSERT_NE(line, std::string::npos);
        depths.push_back(std::atoi(record.c_str() + line + 6));
        at = end + 4;
    }
    EXPECT_TRUE(std::is_sorted(depths.begin(), depths.end()));
    EXPECT_EQ(std::adjacent_find(depths.begin(), depths.end()), depths.end());
    const auto counts = m_dlg->GetOutputCounts();
    EXPECT_EQ(depths.size() + counts.serialDropped, static_cast<std::size_t>(kRecords));
    EXPECT_GT(counts.serialDropped, 0u);  // dropped, not waited for
}

// ---- TCP ----

TEST_F(WitsOutputTest, TcpHappyPath)
{
    Server server;
    ASSERT_TRUE(server.m_server.isListening());
    EXPECT_EQ(Caption(1030), "连接Socket");
    EXPECT_FALSE(Enabled(1029));
    Control<QLineEdit>(1033)->setText(QStringLiteral("127.0.0.1"));
    Control<QLineEdit>(1032)->setText(server.Port());
    Click(1030);
    EXPECT_EQ(Caption(1030), "断开Socket");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Enabled(1029); }, 10000));
    EXPECT_NE(m_dlg->StatusText().toStdString().find("已连接 127.0.0.1:" + server.Port().toStdString()),
              std::string::npos);
    ASSERT_NE(server.Accept(), nullptr);

    // "Socket发送": the box's text and one 0x00.
    Control<CCrlfEdit>(1012)->SetWindowText(u"A\r\n");
    Click(1029);
    EXPECT_EQ(server.Receive(4), std::string("A\r\n\0", 4));

    // Automatic sends follow 1034 for survey records and 1027 for the others.
    Click(1034);
    SurveyRecord(88.0f, 2.35f);
    EXPECT_EQ(server.Receive(54), std::string(kSurveyRecord) + '\0');
    m_dlg->OnCopyData(50, GammaBlock(123.4f, 56.78f));
    EXPECT_EQ(server.Receive(1, 300), "");
    Click(1027);
    m_dlg->OnCopyData(50, GammaBlock(123.4f, 56.78f));
    const std::string gamma = Utf8(m_dlg->ConvertedText());
    EXPECT_EQ(server.Receive(gamma.size() + 1), gamma + '\0');

    // A typed 120-byte record and a hex text go whole.
    const std::string typed(120, 'x');
    Control<CCrlfEdit>(1012)->SetWindowText(QString::fromStdString(typed).toStdU16String());
    Click(1029);
    EXPECT_EQ(server.Receive(121), typed + '\0');
    Click(1023);  // ASCII off
    m_dlg->OnCopyData(50, GammaBlock(123.4f, 56.78f));
    const std::string hex = Utf8(wits::TextToHex(m_dlg->ConvertedText()));
    EXPECT_EQ(server.Receive(hex.size() + 1), hex + '\0');

    // What the server sends is dropped; nothing shows.
    const std::u16string receive = m_dlg->ReceiveText();
    server.m_peer->write("hello from the rig");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dlg->TcpClient().GetCounters().bytesDropped == 18; }, 10000));
    EXPECT_EQ(m_dlg->ReceiveText(), receive);

    Click(1030);
    EXPECT_EQ(Caption(1030), "连接Socket");
    EXPECT_FALSE(Enabled(1029));
    EXPECT_EQ(m_prompts->UnexpectedCount(), 0);
    EXPECT_EQ(m_dlg->GetOutputCounts().tcpSkipped, 0u);
}

TEST_F(WitsOutputTest, AddressAndPortTexts)
{
    struct Case {
        const char* address;
        const char* port;
        const char* box;  // nullptr: the attempt starts
    };
    const Case cases[] = {
        {"127.0.0.1", "abc", "端口号无效"}, {"127.0.0.1", "", "端口号无效"},
        {"127.0.0.1", "0", "端口号无效"},   {"127.0.0.1", "70000", "端口号无效"},
        {"abc.def", "8080", "未能连接到服务器"},
    };
    for (const Case& c : cases) {
        Control<QLineEdit>(1033)->setText(QString::fromUtf8(c.address));
        Control<QLineEdit>(1032)->setText(QString::fromUtf8(c.port));
        EXPECT_EQ(ClickExpectingBox(1030), c.box) << c.address << " " << c.port;
        EXPECT_EQ(m_prompts->Boxes().back().request.caption, "Wits");
        EXPECT_EQ(m_dlg->TcpClient().GetState(), wits::WitsTcpClient::State::NotConnected);
        EXPECT_EQ(Caption(1030), "连接Socket");
    }
    // "80.9" is port 80; a press while connecting cancels without a box.
    Control<QLineEdit>(1033)->setText(QStringLiteral("127.0.0.1"));
    Control<QLineEdit>(1032)->setText(QStringLiteral("80.9"));
    m_dlg->TcpClient().SetConnectTimeout(60s);
    Click(1030);
    EXPECT_EQ(m_dlg->TcpClient().PeerText(), QStringLiteral("127.0.0.1:80"));
    if (m_dlg->TcpClient().GetState() == wits::WitsTcpClient::State::Connecting) {
        EXPECT_EQ(Caption(1030), "断开Socket");
        EXPECT_FALSE(Enabled(1029));
        Click(1030);
    }
    EXPECT_EQ(Caption(1030), "连接Socket");
    QTest::qWait(50);
}

TEST_F(WitsOutputTest, TcpFailuresEndInNotConnected)
{
    // Refused: a port bound for the whole test that nobody listens on.
    testenv::RefusingPort refusing;
    ASSERT_TRUE(refusing.ok());
    const QString port = QString::number(refusing.Port());
    Control<QLineEdit>(1033)->setText(QStringLiteral("127.0.0.1"));
    Control<QLineEdit>(1032)->setText(port);
    m_prompts->ExpectBox(BoxResult::Ok);
    Click(1030);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_prompts->Boxes().size() == 1; }, 10000));
    EXPECT_EQ(m_prompts->Boxes().back().request.text, "未能连接到服务器");
    EXPECT_EQ(Caption(1030), "连接Socket");
    EXPECT_FALSE(Enabled(1029));

    // The server closes mid-stream: not connected, the time shown, later sends counted.
    Server server;
    Connect(server);
    Click(1027);
    Click(1034);
    SurveyRecord(88.0f, 2.35f);
    EXPECT_EQ(server.Receive(54).size(), 54u);
    server.m_peer->close();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_dlg->TcpClient().GetState() == wits::WitsTcpClient::State::NotConnected; }, 5000));
    EXPECT_EQ(Caption(1030), "连接Socket");
    EXPECT_NE(m_dlg->StatusText().toStdString().find("关闭连接"), std::string::npos) << m_dlg->StatusText().toStdString();
    SurveyRecord(88.0f, 2.35f);
    m_dlg->OnCopyData(50, GammaBlock(123.4f, 56.78f));
    EXPECT_EQ(m_dlg->GetOutputCounts().tcpSkipped, 2u);
    EXPECT_EQ(m_prompts->Boxes().size(), 1u);
}

// A manual send whose record finds the queue full opens the failure box; the box ends itself
// with "No" on the second tick of its timer, and a second failure meanwhile opens none.
TEST_F(WitsOutputTest, SendFailureBoxClosesItselfOnTheSecondTick)
{
    Server server;
    Connect(server);
    m_dlg->SetFailureBoxTimerInterval(1h);  // ticks come from the test
    // The server reads nothing; large records fill the 1 MiB the client keeps.
    const std::u16string big(256 * 1024, u'y');
    Control<CCrlfEdit>(1012)->SetWindowText(big);
    bool secondOpenedNone = false;
    bool endedAfterOneTick = true;
    m_prompts->ExpectBox([&](const platform::MessageBoxRequest& request) {
        EXPECT_EQ(request.text, "发送数据失败!");
        EXPECT_EQ(request.caption, "Socket发送失败");
        EXPECT_EQ(request.icon, platform::BoxIcon::Error);
        const std::size_t boxes = m_prompts->Boxes().size();
        m_dlg->OnSocketSend();
        secondOpenedNone = m_prompts->Boxes().size() == boxes;
        m_dlg->OnTimer(1);
        endedAfterOneTick = m_prompts->InnermostBoxEnded();
        m_dlg->OnTimer(1);
        EXPECT_TRUE(m_prompts->InnermostBoxEnded());
        return BoxResult::Ok;
    });
    int sends = 0;
    while (m_prompts->Boxes().empty() && sends < 200) {
        Click(1029);
        ++sends;
    }
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].endedWith, BoxResult::No);
    EXPECT_TRUE(secondOpenedNone);
    EXPECT_FALSE(endedAfterOneTick);
    EXPECT_EQ(m_dlg->GetOutputCounts().unboxedSendFailures, 1u);
    EXPECT_FALSE(m_dlg->FailureBoxOpen());
    EXPECT_LE(m_dlg->TcpClient().GetCounters().pendingBytes, wits::WitsTcpClient::kMaxPendingBytes);

    // Its own timer ends the next one.
    m_dlg->SetFailureBoxTimerInterval(20ms);
    m_prompts->ExpectBox([&](const platform::MessageBoxRequest&) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_prompts->InnermostBoxEnded(); }, 10000));
        return BoxResult::Ok;
    });
    Click(1029);
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    EXPECT_EQ(m_prompts->Boxes()[1].endedWith, BoxResult::No);

    // When the server reads again, the records that went arrive whole, each with its 0x00.
    QTcpSocket* peer = server.m_peer;
    std::string got;
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 20000 && m_dlg->TcpClient().GetCounters().pendingBytes > 0) {
        QTest::qWait(5);
        got += peer->readAll().toStdString();
    }
    QTest::qWait(50);
    got += peer->readAll().toStdString();
    const std::string record = std::string(big.size(), 'y') + '\0';
    ASSERT_EQ(got.size() % record.size(), 0u);
    EXPECT_EQ(got.find_first_not_of(std::string("y\0", 2)), std::string::npos);
    EXPECT_EQ(got.size() / record.size() + m_dlg->TcpClient().GetCounters().queueFull,
              static_cast<std::size_t>(sends + 2));
}

// ---- end to end ----

constexpr char kSenderEnv[] = "WITS_E2E_SENDER_RUNTIME";

// The hand-off script: survey pairs, gamma codes 50-54, 208 and 209-212, resistivity codes 213,
// 218 and 223-227, and the ignored codes 214 and 3649.
std::vector<displays::WitsHandOffInput> Script()
{
    std::vector<displays::WitsHandOffInput> script;
    auto add = [&](int code, float value, bool survey = false) {
        displays::WitsHandOffInput in;
        in.code = code;
        in.flags = survey ? 1 : 0;
        in.value = value;
        in.surveyDepth = 1234.5f;
        in.gamma.depth = 1234.5f;
        in.gamma.gamma = value;
        in.res.depth = 1234.5f;
        for (float& channel : in.res.channels)
            channel = value;
        script.push_back(in);
    };
    float v = 10.0f;
    for (int code : {50, 51, 52, 53, 54, 208, 209, 210, 211, 212, 213, 218, 223, 224, 225, 226, 227, 214, 3649})
        add(code, v += 1.25f);
    return script;
}

// The sender's side, run in the child process only.
TEST(WitsEndToEndSender, SendsTheScript)
{
    const char* runtime = std::getenv(kSenderEnv);
    if (runtime == nullptr)
        GTEST_SKIP() << "runs as the child of WitsEndToEnd only";
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    platform::ResetRunLinkFolder();
    platform::WindowLink link;
    displays::WitsSender sender(link);
    ASSERT_NE(link.FindWindow(displays::kWitsTitle), 0);
    std::vector<displays::WitsMessage> messages;
    auto survey = [&](int32_t item, float value) {
        displays::WitsMessage m;
        m.item = item;
        m.value = value;
        sender.Send(std::vector<displays::WitsMessage>{m});
    };
    survey(15, 1234.5f);
    survey(16, 3.25f);
    survey(15, 1240.0f);
    survey(17, 123.4f);
    for (const auto& in : Script())
        sender.Send(in);
    EXPECT_EQ(sender.DroppedCount(), 0u);
    // Give the link time to hand over what it queued before the process ends.
    std::this_thread::sleep_for(300ms);
}

// A WITS level-0 record read from the framing rules alone: "&&", lines of a four-digit item
// and a non-empty value, "!!", every line ended by CR LF.
struct Level0Record {
    std::vector<std::pair<std::string, std::string>> items;
};
std::optional<Level0Record> ReadLevel0(const std::string& text, std::string* why)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            *why = "line without CR LF";
            return std::nullopt;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    if (lines.size() < 2 || lines.front() != "&&" || lines.back() != "!!") {
        *why = "no && ... !! frame";
        return std::nullopt;
    }
    Level0Record record;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() < 5 || !std::all_of(line.begin(), line.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })) {
            *why = "bad line " + line;
            return std::nullopt;
        }
        record.items.emplace_back(line.substr(0, 4), line.substr(4));
    }
    return record;
}

TEST_F(WitsOutputTest, EndToEndFromTheHandOffSender)
{
    // Set up as a new user would: COM1 opened, the server connected, both TCP auto-sends on.
    m_dlg->SetClock(wits::SystemLocalTime);
    ASSERT_EQ(m_dlg->OpenLink(), CRavonelDlg::LinkState::Receiving);
    OpenPort();
    Server server;
    Connect(server);
    Click(1027);
    Click(1034);

    // The oracle: the same messages through the hand-off texts on their own.
    std::vector<std::string> expected;
    {
        wits::HandOffText oracle;
        std::vector<displays::WitsMessage> messages;
        for (auto [item, value] : {std::pair{15, 1234.5f}, {16, 3.25f}, {15, 1240.0f}, {17, 123.4f}}) {
            displays::WitsMessage m;
            m.item = item;
            m.value = value;
            messages.push_back(m);
        }
        for (const auto& in : Script())
            for (const auto& m : displays::WitsHandOff(in).messages)
                messages.push_back(m);
        for (const auto& m : messages) {
            const wits::HandOffResult r = m.kind == displays::WitsMessage::Kind::SurveyValue
                                              ? oracle.SurveyValue(m.item, m.value)
                                              : oracle.CopyData(m.dwData, m.bytes);
            const bool converts = r.action == wits::HandOffAction::Convert ||
                                  (r.action == wits::HandOffAction::Start && m.kind == displays::WitsMessage::Kind::CopyData);
            if (converts)
                expected.push_back(Utf8(wits::ConvertWitsText(r.text).record));
        }
    }
    ASSERT_EQ(expected.size(), 2u + 17u) << "one record per value not ignored";

    const std::time_t started = std::time(nullptr);
    QProcess sender;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSenderEnv), QString::fromLocal8Bit(std::getenv("XDG_RUNTIME_DIR")));
    sender.setProcessEnvironment(env);
    sender.setProcessChannelMode(QProcess::ForwardedChannels);
    sender.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=WitsEndToEndSender.SendsTheScript")});
    ASSERT_TRUE(sender.waitForStarted(10000));
    std::string stream;
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 30000 &&
           (sender.state() != QProcess::NotRunning ||
            static_cast<std::size_t>(std::count(stream.begin(), stream.end(), '\0')) < expected.size())) {
        QTest::qWait(10);
        stream += server.m_peer->readAll().toStdString();
    }
    stream += server.m_peer->readAll().toStdString();
    ASSERT_EQ(sender.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sender.exitCode(), 0);

    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t zero = stream.find('\0', at);
        ASSERT_NE(zero, std::string::npos) << "a piece without its 0x00";
        pieces.push_back(stream.substr(at, zero - at));
        at = zero + 1;
    }
    ASSERT_EQ(pieces.size(), expected.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string why;
        const auto record = ReadLevel0(pieces[i], &why);
        ASSERT_TRUE(record) << i << ": " << why;
        // One record number; the date and time within 2 s of the send.
        const std::string number = record->items.front().first.substr(0, 2);
        for (const auto& [item, value] : record->items)
            EXPECT_EQ(item.substr(0, 2), number) << i;
        ASSERT_GE(record->items.size(), 2u);
        EXPECT_EQ(record->items[0].first.substr(2), "05");
        EXPECT_EQ(record->items[1].first.substr(2), "06");
        std::tm when {};
        ASSERT_EQ(record->items[0].second.size(), 6u);
        ASSERT_EQ(record->items[1].second.size(), 6u);
        when.tm_year = 100 + std::stoi(record->items[0].second.substr(0, 2));
        when.tm_mon = std::stoi(record->items[0].second.substr(2, 2)) - 1;
        when.tm_mday = std::stoi(record->items[0].second.substr(4, 2));
        when.tm_hour = std::stoi(record->items[1].second.substr(0, 2));
        when.tm_min = std::stoi(record->items[1].second.substr(2, 2));
        when.tm_sec = std::stoi(record->items[1].second.substr(4, 2));
        when.tm_isdst = -1;
        const std::time_t stamped = std::mktime(&when);
        EXPECT_GE(stamped, started - 2) << i;
        EXPECT_LE(stamped, std::time(nullptr) + 2) << i;
        // Items and values as sent: everything but the stamp equals the oracle's record.
        const auto oracle = ReadLevel0(expected[i], &why);
        ASSERT_TRUE(oracle);
        ASSERT_EQ(record->items.size(), oracle->items.size()) << i;
        for (std::size_t k = 2; k < record->items.size(); ++k)
            EXPECT_EQ(record->items[k], oracle->items[k]) << i << " line " << k;
    }
    // The survey records by their values.
    EXPECT_NE(pieces[0].find("\r\n07081234.50\r\n07133.25\r\n"), std::string::npos) << pieces[0];
    EXPECT_NE(pieces[1].find("\r\n07081240.00\r\n0715123.4\r\n"), std::string::npos) << pieces[1];

    // The pty peer gets exactly the survey records.
    const std::string serial = m_pty.Receive(pieces[0].size() + pieces[1].size());
    EXPECT_EQ(serial, pieces[0] + pieces[1]);
    EXPECT_EQ(m_pty.Receive(1, 300), "");
}

}  // namespace
