// The Wits dialog's TCP output driven by clicks.

#include "wits_output_fixture.h"

namespace {

using namespace wits_output_test;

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
        // Only a whole port: no more connecting to 1000 for "1e3" or to 80 for "80abc".
        {"127.0.0.1", "1,5", "端口号无效"}, {"127.0.0.1", "1e39", "端口号无效"},
        {"127.0.0.1", "1e400", "端口号无效"}, {"127.0.0.1", "nan", "端口号无效"},
        {"127.0.0.1", "1e3", "端口号无效"}, {"127.0.0.1", "80abc", "端口号无效"},
        {"127.0.0.1", "80.9", "端口号无效"},
    };
    for (const Case& c : cases) {
        Control<QLineEdit>(1033)->setText(QString::fromUtf8(c.address));
        Control<QLineEdit>(1032)->setText(QString::fromUtf8(c.port));
        EXPECT_EQ(ClickExpectingBox(1030), c.box) << c.address << " " << c.port;
        EXPECT_EQ(m_prompts->Boxes().back().request.caption, "Wits");
        EXPECT_EQ(m_dlg->TcpClient().GetState(), wits::WitsTcpClient::State::NotConnected);
        EXPECT_EQ(Caption(1030), "连接Socket");
    }
    // A press while connecting cancels without a box.
    Control<QLineEdit>(1033)->setText(QStringLiteral("127.0.0.1"));
    Control<QLineEdit>(1032)->setText(QStringLiteral(" 80 "));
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

}  // namespace
