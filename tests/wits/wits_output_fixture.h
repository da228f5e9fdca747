// The Wits dialog and what drives its outputs in the output tests: a pseudo-terminal plays the
// rig's serial receiver, a TCP server on 127.0.0.1 the network one.
#pragma once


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

namespace wits_output_test {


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

}  // namespace wits_output_test
