// Wits on the window link: Pelorin's own hand-off sender as a fake Pelorin, raw frames that the
// link must refuse, a peer of another user, an unfit link folder, a second instance and the
// program's command line.

#include "wits/ravonel_dlg.h"

#include "displays/wits_hand_off.h"
#include "displays/wits_sender.h"
#include "platform/prompts.h"
#include "platform/window_link.h"
#include "platform/window_link_qt.h"
#include "platform/window_messages.h"
#include "scripted_prompts.h"
#include "shared/gamma_depth_record.h"
#include "shared/message_ids.h"
#include "loosened_folders.h"
#include "test_environment.h"
#include "wits/crlf_edit.h"

#include "record_bytes.h"
#include "raw_socket.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using testenv::GammaBlock;
using testenv::RawConnect;

constexpr uid_t kNobody = 65534;
const wits::LocalDateTime kClock{2024, 3, 5, 7, 8, 9};

std::string Golden(const char* name)
{
    const auto bytes = testenv::ReadFileBytes(testenv::DataDir() / "wits" / name);
    return std::string(bytes.begin(), bytes.end());
}

displays::WitsMessage Survey(int32_t item, float value)
{
    displays::WitsMessage m;
    m.kind = displays::WitsMessage::Kind::SurveyValue;
    m.item = item;
    m.value = value;
    return m;
}

displays::WitsMessage Gamma(uint32_t code, float depth, float gamma)
{
    displays::WitsMessage m;
    m.kind = displays::WitsMessage::Kind::CopyData;
    m.wParam = displays::kWitsGammaWParam;
    m.dwData = code;
    m.bytes = GammaBlock(depth, gamma);
    return m;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A frame of our own making: length, then the body as given.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> frame(4 + body.size());
    const auto length = static_cast<uint32_t>(body.size());
    // The length counts the body only, without these four bytes, and goes out lowest byte first.
    // It matches the body given, so a frame built here is wrong only in its contents.
    for (std::size_t i = 0; i < 4; ++i)
        frame[i] = static_cast<uint8_t>(length >> (8 * i));
    std::copy(body.begin(), body.end(), frame.begin() + 4);
    return frame;
}

void RawSend(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Each call uses a connection of its own and closes it after the bytes, so a partial frame is
    // followed by a hang-up. An ASSERT in here leaves only this function; the calling test goes
    // on.
    const int fd = RawConnect(path);
    ASSERT_GE(fd, 0);
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would end the test
    // program.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// True once the program has its SIGTERM handler (it quits cleanly from then on), read from
// /proc: a SIGTERM that comes earlier ends a slow start-up by the default action.
bool CatchesSigterm(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            // SigCgt is a hexadecimal mask in which bit n - 1 stands for signal n. SIGTERM is 15,
            // so bit 14 is tested, 0x4000. stoull skips the white space left after the colon.
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask & (1ull << (SIGTERM - 1))) != 0;
        }
    }
    // Also reached when the process is gone and its status file cannot be read.
    return false;
}

void TerminateCleanly(QProcess& program)
{
    // The handler must be there before the signal is sent, or the exit would count as a crash and
    // fail the checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CatchesSigterm(program.processId()); }, 20000));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// A running Wits dialog listening under "Wits", with both socket auto-sends on so that every
// record reaches the recorder.
class WitsLinkTest : public ::testing::Test {
protected:
    // The English string table: the status line, the program's own addition, stays Chinese.
    void SetUp() override
    {
        wits::SetChineseStrings(false);
        m_dlg = std::make_unique<CRavonelDlg>();
        m_dlg->SetClock([] { return kClock; });
        // The first hook stands for the serial output and the second for the socket. Each takes a
        // copy of the converted text at the moment of sending, so a later message cannot change
        // what was recorded.
        m_dlg->SetOutputHooks([this] { m_serial.push_back(Converted()); },
                              [this] { m_records.push_back(Converted()); });
        m_dlg->OnInitDialog();
        m_dlg->findChild<QCheckBox*>(QStringLiteral("id1027"))->setChecked(true);
        m_dlg->findChild<QCheckBox*>(QStringLiteral("id1034"))->setChecked(true);
        // Comes last, because messages can arrive once the link is open, and the clock, hooks and
        // check boxes must be in place by then.
        ASSERT_EQ(m_dlg->OpenLink(), CRavonelDlg::LinkState::Receiving);
    }
    // Drops the forced language, which is global and would otherwise carry over into the next
    // test.
    void TearDown() override { wits::SetChineseStrings(std::nullopt); }

    std::string Converted() const { return QString::fromStdU16String(m_dlg->ConvertedText()).toStdString(); }
    std::string ReceiveBox() const
    {
        auto* box = m_dlg->findChild<CCrlfEdit*>(QStringLiteral("id1010"));
        return QString::fromStdU16String(box->GetWindowText()).toStdString();
    }
    // The dialog lives in this thread, so its link is served only while the event loop runs.
    // qWaitFor runs it; a plain sleep would not.
    bool WaitForRecords(std::size_t n)
    {
        return QTest::qWaitFor([&] { return m_records.size() >= n; }, 10000);
    }

    std::unique_ptr<CRavonelDlg> m_dlg;
    std::vector<std::string> m_records;
    std::vector<std::string> m_serial;
};

TEST_F(WitsLinkTest, FakePelorinHandsOffSurveyAndGammaInOrder)
{
    platform::WindowLink link;
    displays::WitsSender pelorin(link);
    // Three messages are sent but two records come out: the survey depth only starts a text, the
    // inclination completes it, and the gamma block makes a record by itself.
    EXPECT_EQ(pelorin.Send({Survey(15, 88.0f), Survey(16, 2.35f), Gamma(50, 123.4f, 56.78f)}), 3);
    ASSERT_TRUE(WaitForRecords(2));
    EXPECT_EQ(m_records[0], Golden("survey_15_16.wits"));
    EXPECT_EQ(m_records[1], Golden("code_050.wits"));
    EXPECT_EQ(m_records[0], "&&\r\n0705240305\r\n0706070809\r\n070888.00\r\n07132.35\r\n!!\r\n");
    EXPECT_EQ(m_records[1], "&&\r\n0805240305\r\n0806070809\r\n0821123.40\r\n082356.8\r\n!!\r\n");
    EXPECT_TRUE(m_serial.empty());
    EXPECT_EQ(m_dlg->Refused().Total(), 0u);
    EXPECT_NE(m_dlg->StatusText().toStdString().find("正在接收 Pelorin 的数据 · 拒收 0"), std::string::npos);
}

// Each of these is refused whole: nothing shown, converted or sent, one count; a good message
// right after it is handled as usual.
TEST_F(WitsLinkTest, MalformedAndNonFiniteMessagesAreRefusedWhole)
{
    using namespace platform::link_wire;
    auto body = [](std::initializer_list<uint32_t> words, std::size_t extraBytes = 0) {
        std::vector<uint8_t> b;
        for (uint32_t w : words)
            PutU32(b, w);
        b.insert(b.end(), extraBytes, 0x11);
        return b;
    };
    const uint32_t survey = messages::WM_WITS_SURVEY_VALUE.number;
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        // A pointer to the counter the row should raise, so one loop can check different counters.
        uint64_t CRavonelDlg::RefusedCounts::*counter;
    };
    // A posted message has four words: kind, message number, value and item. Three or five words
    // make it malformed although the frame length fits. The 253-byte row states its true size as
    // well, so just the size limit of the block is broken. The last three rows are well formed and
    // are refused for the message number or the float.
    const std::vector<Row> rows = {
        {"copy data of 253 bytes", Frame(body({kKindCopyData, 0, 50, 253}, 253)), &CRavonelDlg::RefusedCounts::malformed},
        {"frame cut short", Frame(body({kKindPost, survey, std::bit_cast<uint32_t>(2.35f)})),
         &CRavonelDlg::RefusedCounts::malformed},
        {"unknown kind", Frame(body({9, survey, 0, 16})), &CRavonelDlg::RefusedCounts::malformed},
        {"survey message of the wrong size", Frame(body({kKindPost, survey, std::bit_cast<uint32_t>(2.35f), 16, 0})),
         &CRavonelDlg::RefusedCounts::malformed},
        {"message Wits does not take", platform::EncodePost(messages::WM_RES_RECORD.number, 0, 16),
         &CRavonelDlg::RefusedCounts::notAccepted},
        {"NaN survey value",
         platform::EncodePost(survey, std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN()), 16),
         &CRavonelDlg::RefusedCounts::nonFinite},
        {"infinite gamma value",
         platform::EncodeCopyData(0, 50, GammaBlock(123.4f, std::numeric_limits<float>::infinity())),
         &CRavonelDlg::RefusedCounts::nonFinite},
    };
    const std::string path = m_dlg->LinkServer().SocketPath();
    uint64_t total = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The state to compare with is what the previous row's good message left, so the box has
        // content from the second row on and an unwanted clearing would show.
        const std::string shown = ReceiveBox();
        const std::string converted = Converted();
        const std::size_t records = m_records.size();
        const uint64_t before = m_dlg->Refused().*row.counter;

        RawSend(path, row.bytes);
        // Waits for the row's own counter; the total checked below then shows that no other
        // counter moved with it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_dlg->Refused().*row.counter == before + 1; }, 10000));
        // Gives the event loop a little more time, so that a wrong late change would happen before
        // the checks.
        QTest::qWait(20);
        ++total;
        EXPECT_EQ(m_dlg->Refused().Total(), total);
        EXPECT_EQ(ReceiveBox(), shown);
        EXPECT_EQ(Converted(), converted);
        EXPECT_EQ(m_records.size(), records);
        EXPECT_TRUE(m_serial.empty());
        m_dlg->UpdateStatusLine();
        auto* status = m_dlg->findChild<QLabel*>(QStringLiteral("statusLine"));
        EXPECT_NE(status->text().toStdString().find("拒收 " + std::to_string(total)), std::string::npos)
            << status->text().toStdString();

        // A new connection with a good block. The data code replaces the text, so the record
        // equals the golden one whatever the box held.
        RawSend(path, platform::EncodeCopyData(0, 50, GammaBlock(123.4f, 56.78f)));
        ASSERT_TRUE(WaitForRecords(records + 1));
        EXPECT_EQ(m_records.back(), Golden("code_050.wits"));
    }
}

TEST_F(WitsLinkTest, RaiseRequestShowsTheWindowNormally)
{
    m_dlg->showMinimized();
    // Waits until the window is really minimized; otherwise the final check could pass before the
    // raise request did anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dlg->isMinimized(); }, 10000));
    platform::WindowLink link;
    const auto window = link.FindWindow(wits::kWitsWindowTitle);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(link.BringToFront(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_dlg->isMinimized() && m_dlg->isVisible(); }, 10000));
}

TEST_F(WitsLinkTest, HangUpInsideAFrameDeliversNothingOfIt)
{
    const std::string path = m_dlg->LinkServer().SocketPath();
    const auto whole = platform::EncodeCopyData(0, 50, GammaBlock(123.4f, 56.78f));
    // Stops after 40 bytes, and RawSend then closes the connection, so the length at the front
    // promises more than arrives.
    RawSend(path, std::vector<uint8_t>(whole.begin(), whole.begin() + 40));
    // Nothing happening cannot be waited for as a condition, so a fixed time lets the event loop
    // take in the part and the hang-up.
    QTest::qWait(200);
    EXPECT_TRUE(m_records.empty());
    EXPECT_TRUE(ReceiveBox().empty());
    RawSend(path, platform::EncodeCopyData(0, 50, GammaBlock(123.4f, 56.78f)));
    ASSERT_TRUE(WaitForRecords(1));
    EXPECT_EQ(m_records[0], Golden("code_050.wits"));
}

TEST_F(WitsLinkTest, PeerOfAnotherUserIsRefusedAndCounted)
{
    // Changing to another uid needs root, so a run by an ordinary user skips the test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user (uid 65534)";
    const std::string path = m_dlg->LinkServer().SocketPath();
    // The folder and socket are opened up on purpose: if file permissions already stopped the
    // connect, the check of the peer's user would not be reached.
    testenv::LoosenedFolders open(platform::RunLinkFolder(), 0711);
    ::chmod(path.c_str(), 0666);

    // The child reports through _exit codes and not the test macros, so it does not run the exit
    // handlers copied from the parent; the parent reads the outcome from the exit status.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first, since after setuid the process may no longer change its group.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(100);
        const int fd = RawConnect(path);
        if (fd < 0)
            ::_exit(1);  // could not even reach it: the loosening failed
        // Both messages are valid, so the sender's user is the only reason left to refuse them.
        std::vector<uint8_t> bytes = platform::EncodePost(messages::WM_WITS_SURVEY_VALUE.number, std::bit_cast<uint32_t>(88.0f), 15);
        const auto gamma = platform::EncodeCopyData(0, 50, GammaBlock(123.4f, 56.78f));
        bytes.insert(bytes.end(), gamma.begin(), gamma.end());
        [[maybe_unused]] ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            ::_exit(3);  // never closed
        // recv gives 0 at end of stream and -1 on a reset; both mean closed. A byte received
        // instead ends the child with code 4.
        uint8_t b;
        ::_exit(::recv(fd, &b, 1, 0) <= 0 ? 0 : 4);
    }
    int status = -1;
    // WNOHANG inside qWaitFor keeps the event loop running while the child waits. A blocking
    // waitpid would stop the dialog from closing the connection, and the child would time out with
    // code 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    QTest::qWait(50);
    // Two messages were sent but the count is 1: the connection is refused as a whole.
    EXPECT_EQ(m_dlg->Refused().otherUser, 1u);
    EXPECT_TRUE(m_records.empty());
    EXPECT_TRUE(ReceiveBox().empty());
    EXPECT_TRUE(m_dlg->ConvertedText().empty());
    m_dlg->UpdateStatusLine();
    EXPECT_NE(m_dlg->StatusText().toStdString().find("(其他用户 1)"), std::string::npos)
        << m_dlg->StatusText().toStdString();
}

TEST_F(WitsLinkTest, SecondInstanceReceivesNothingAndSaysSo)
{
    CRavonelDlg second;
    second.SetOutputHooks([] { ADD_FAILURE() << "second instance sent"; },
                          [] { ADD_FAILURE() << "second instance sent"; });
    second.OnInitDialog();
    EXPECT_EQ(second.OpenLink(), CRavonelDlg::LinkState::OtherInstance);
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(second.windowTitle(), QStringLiteral("Wits"));
    EXPECT_NE(second.StatusText().toStdString().find("不接收数据：另一个 Wits 正在接收"), std::string::npos)
        << second.StatusText().toStdString();

    // The program as a second instance: it shows its window and keeps running.
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(WITS_BIN), {QStringLiteral("-L"), QStringLiteral("-S")});
    ASSERT_TRUE(program.waitForStarted(10000));
    EXPECT_FALSE(program.waitForFinished(1500)) << "ended as a second instance";

    platform::WindowLink link;
    displays::WitsSender pelorin(link);
    pelorin.Send({Survey(15, 88.0f), Survey(16, 2.35f)});
    ASSERT_TRUE(WaitForRecords(1));
    EXPECT_EQ(m_records[0], Golden("survey_15_16.wits"));
    EXPECT_TRUE(second.ConvertedText().empty());

    TerminateCleanly(program);
    // Its going changes nothing for the first.
    pelorin.Send({Gamma(50, 123.4f, 56.78f)});
    ASSERT_TRUE(WaitForRecords(2));
    EXPECT_EQ(m_records[1], Golden("code_050.wits"));
}

TEST(WitsLinkStart, SocketOfAKilledInstanceIsTakenOver)
{
    const std::string socket = platform::LinkSocketPath(platform::RunLinkFolder(), "Wits");
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(WITS_BIN), {QStringLiteral("-L"), QStringLiteral("-S")});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The socket file shows that the program has got as far as its link; killing it earlier could
    // leave nothing to take over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(socket); }, 10000));
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10000));
    ASSERT_TRUE(fs::exists(socket)) << "a killed listener leaves its socket";

    CRavonelDlg dlg;
    EXPECT_EQ(dlg.OpenLink(), CRavonelDlg::LinkState::Receiving);
}

// An unfit link folder at start-up: string 103, the end, no window.
TEST(WitsLinkStart, UnfitLinkFolderShowsString103AndEnds)
{
    // Kept for the end of the test. The variable must be set, since a std::string cannot be made
    // from a null pointer.
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    platform::SetProgramName("Wits");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // The chmod after creating sets the exact mode, because the mode at creation depends on the
    // umask.
    std::vector<Case> cases = {
        {"mode 0755", [](const fs::path& folder) { fs::create_directory(folder); ::chmod(folder.c_str(), 0755); }},
    };
    if (::geteuid() == 0)
        cases.push_back({"owned by another user", [](const fs::path& folder) {
                             fs::create_directory(folder);
                             ::chmod(folder.c_str(), 0700);
                             [[maybe_unused]] int rc = ::chown(folder.c_str(), kNobody, kNobody);
                         }});
    for (bool chinese : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            wits::SetChineseStrings(chinese);
            const fs::path runtime = testenv::FreshDir("unfit-runtime");
            c.make(runtime / "pelorin");
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            // Comes after each change of XDG_RUNTIME_DIR, here and at the end, so the link folder
            // is worked out from the new value.
            platform::ResetRunLinkFolder();

            testenv::ScopedScriptedPrompts prompts;
            prompts->ExpectBox(platform::BoxResult::Ok);
            CRavonelApp app;
            EXPECT_EQ(app.InitInstance({"-L", "-S"}), 1);
            ASSERT_EQ(prompts->Boxes().size(), 1u);
            EXPECT_EQ(prompts->Boxes()[0].request.text, wits::LoadString(103));
            EXPECT_EQ(prompts->Boxes()[0].request.caption, "Wits");
            for (QWidget* w : QApplication::topLevelWidgets())
                EXPECT_FALSE(qobject_cast<CRavonelDlg*>(w) != nullptr && w->isVisible());
            // The start must end before a socket is made in the unfit folder.
            EXPECT_FALSE(fs::exists(runtime / "pelorin" / "Wits"));
        }
    }
    wits::SetChineseStrings(std::nullopt);
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    platform::ResetRunLinkFolder();
}

TEST(WitsCommandLine, RegistrationSwitchesEndAtOnceOthersStartNormally)
{
    struct Row {
        QStringList arguments;
        bool endsAtOnce;
    };
    // The registration switches are tried with - and / and in differing case.
    const std::vector<Row> rows = {
        {{"-Regserver"}, true},
        {{"/unregserver"}, true},
        {{"-RegServerPerUser"}, true},
        {{"-L", "-S"}, false},
        {{"-Embedding"}, false},
        {{"/Automation"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(WITS_BIN), row.arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
        if (row.endsAtOnce) {
            ASSERT_TRUE(program.waitForFinished(10000));
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0);
            continue;
        }
        EXPECT_FALSE(program.waitForFinished(1500)) << "should be showing its window";
        // Ends the program so that the next row does not start beside a running instance.
        TerminateCleanly(program);
    }
}

}  // namespace
