// The main program's hand-off sender runs in a child process (this binary again, as the sender);
// the dialog sends what it receives, and a WITS level-0 reader of the test's own reads it.

#include "wits_output_fixture.h"

namespace {

using namespace wits_output_test;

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
