// The Wits dialog's serial output driven by clicks.

#include "wits_output_fixture.h"

namespace {

using namespace wits_output_test;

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

}  // namespace
