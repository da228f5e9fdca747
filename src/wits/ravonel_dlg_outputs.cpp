#include "wits/ravonel_dlg.h"
#include "platform/qt_text.h"
#include "wits/ravonel_dlg_texts.h"

#include "platform/prompts.h"
#include "platform/prompts_qt.h"
#include "wits/crlf_edit.h"
#include "wits/port_settings.h"
#include "wits/wits_convert.h"
#include "wits/wits_serial_port.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <cstddef>
#include <utility>
#include <vector>

using namespace ravonel_texts;

// ---------------- serial output ----------------

void CRavonelDlg::OnOpenPort()
{
    const std::string settings = wits::BuildPortSettingsText(
        m_baudList->currentText().toStdString(), m_parityList->currentText().toStdString(),
        m_dataBitList->currentText().toStdString(), m_stopBitList->currentText().toStdString());
    const int port = wits::PortNumberFromListIndex(m_portList->currentIndex());
    if (m_serial->IsOpen()) {
        platform::MessageBox("串口已打开", kSerialCaption, platform::BoxButtons::Ok, platform::BoxIcon::Information);
        return;
    }
    // The port throws away the input queued at this moment as it opens.
    const wits::WitsSerialPort::OpenResult result = m_serial->Open(port, settings);
    UpdateStatusLine();
    if (result != wits::WitsSerialPort::OpenResult::Opened) {
        platform::MessageBox("打开失败", kSerialCaption, platform::BoxButtons::Ok, platform::BoxIcon::Error);
        return;
    }
    platform::MessageBox("打开成功", kSerialCaption, platform::BoxButtons::Ok, platform::BoxIcon::Information);
    UpdateData(false);
    m_closePort->setEnabled(true);
    m_openPort->setEnabled(false);
    m_send->setEnabled(false);
    m_serialAutoSend->setChecked(true);
}

void CRavonelDlg::OnClosePort()
{
    // Closing a port never fails here: pending records are dropped with it.
    m_serial->Close();
    UpdateStatusLine();
    platform::MessageBox("关闭成功", kSerialCaption, platform::BoxButtons::Ok, platform::BoxIcon::Information);
    m_closePort->setEnabled(false);
    m_openPort->setEnabled(true);
    m_send->setEnabled(false);
    m_serialAutoSend->setChecked(false);
}

void CRavonelDlg::OnSerialAutoSendCheck()
{
    // Qt has toggled the box already.
    m_send->setEnabled(!m_serialAutoSend->isChecked());
}

void CRavonelDlg::OnSend()
{
    const bool automatic = m_serialAutoSend->isChecked();
    if (!automatic)
        OnConvert();
    UpdateData(true);
    // Automatic serial output carries survey records only.
    if (!m_surveyMark && automatic)
        return;

    using WriteStatus = wits::WitsSerialPort::WriteStatus;
    WriteStatus status;
    if (m_asciiCheck->isChecked()) {
        status = m_serial->WriteText(std::u16string_view(m_sendText));
    } else {
        std::vector<uint8_t> bytes;
        wits::HexTextToBytes(m_sendText, bytes);
        status = m_serial->WriteBytes(std::move(bytes));
    }
    if (status != WriteStatus::Queued) {
        if (automatic) {
            // Never a box for a record nobody asked for by hand: counted instead.
            if (status == WriteStatus::QueueFull)
                ++m_outputCounts.serialDropped;
            else
                ++m_outputCounts.serialSkipped;
            UpdateStatusLine();
            return;
        }
        UpdateStatusLine();
        platform::MessageBox(wits::WitsSerialPort::StatusText(status).toStdString(), kTcpCaption,
                             platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return;
    }
    if (!automatic)
        platform::MessageBox("发送完毕！", kSerialCaption, platform::BoxButtons::Ok, platform::BoxIcon::Information);
}

void CRavonelDlg::OnCommEvent(const QByteArray& bytes)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    const std::size_t before = m_receiveText.size();
    m_receiveText.reserve(before + 3 * static_cast<std::size_t>(bytes.size()));
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        m_receiveText.push_back(kDigits[b >> 4]);
        m_receiveText.push_back(kDigits[b & 0x0F]);
        m_receiveText.push_back(u' ');
    }
    // A talkative peer: keep the newest part, starting at a whole "%02X " group.
    std::size_t cut = 0;
    bool cutHadBreaks = false;
    if (m_receiveText.size() > kMaxReceiveText) {
        const std::size_t excess = m_receiveText.size() - kMaxReceiveText;
        const std::size_t space = m_receiveText.find(u' ', excess - 1);
        cut = space == std::u16string::npos ? m_receiveText.size() : space + 1;
        cutHadBreaks = m_receiveText.find_first_of(u"\r\n") < cut;
        m_receiveText.erase(0, cut);
    }
    RefreshReceiveBox(before, cut, cutHadBreaks);
    UpdateStatusLine();
}

void CRavonelDlg::RefreshReceiveBox(std::size_t appendedFrom, std::size_t cutFront, bool cutHadBreaks)
{
    // The box shows the receive text and one line break. While it still holds what the last
    // event left there, only the cut and the new groups are applied: the cost follows the new
    // text, not the whole box.
    QTextDocument* doc = m_receiveEdit->document();
    const QTextBlock last = doc->lastBlock();
    const bool holds = m_receiveBoxState == ReceiveBoxState::Holds && m_receiveShownSize == appendedFrom && !cutHadBreaks &&
                       cutFront <= appendedFrom && last.length() == 1 && last.position() > 0;
    doc->setUndoRedoEnabled(false);
    m_receiveBoxState = ReceiveBoxState::Updating;
    if (!holds) {
        std::u16string shown = m_receiveText;
        shown += u'\n';
        m_receiveEdit->SetWindowText(shown);
    } else {
        QTextCursor cursor(doc);
        if (cutFront != 0) {
            cursor.setPosition(0);
            cursor.setPosition(static_cast<int>(cutFront), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        const std::size_t keptOld = appendedFrom - cutFront;
        cursor.setPosition(doc->lastBlock().position() - 1);
        cursor.insertText(QString::fromStdU16String(m_receiveText.substr(keptOld)));
    }
    doc->setUndoRedoEnabled(true);
    m_receiveBoxState = ReceiveBoxState::Holds;
    m_receiveShownSize = m_receiveText.size();
}

// ---------------- TCP output ----------------

void CRavonelDlg::OnConnectSocket()
{
    if (m_tcp->GetState() != wits::WitsTcpClient::State::NotConnected) {
        // Disconnects, or cancels an attempt under way.
        m_tcp->Disconnect();
        OnTcpStateChanged();
        return;
    }
    ConnectSocket(m_ipEdit->text(), m_portEdit->text());
    OnTcpStateChanged();
}

bool CRavonelDlg::ConnectSocket(const QString& addressText, const QString& portText)
{
    m_tcpNote.clear();
    switch (m_tcp->Connect(addressText, portText)) {
    case wits::WitsTcpClient::ConnectResult::Started:
        UpdateStatusLine();
        return true;
    case wits::WitsTcpClient::ConnectResult::InvalidPort:
        platform::MessageBox(wits::kInvalidTcpPortText, kTcpCaption);
        return false;
    case wits::WitsTcpClient::ConnectResult::InvalidAddress:
        platform::MessageBox(kConnectFailedText, kTcpCaption);
        return false;
    }
    return false;
}

void CRavonelDlg::ShowConnectFailedBox()
{
    OnTcpStateChanged();
    platform::MessageBox(kConnectFailedText, kTcpCaption);
}

void CRavonelDlg::OnTcpStateChanged()
{
    // From the socket's own state: connecting and connected both offer "断开Socket"; sending by
    // hand only once the server has accepted.
    const wits::WitsTcpClient::State state = m_tcp->GetState();
    m_connectSocket->setText(platform::QtText(state == wits::WitsTcpClient::State::NotConnected ? kConnectCaption
                                                                                      : kDisconnectCaption));
    m_socketSend->setEnabled(state == wits::WitsTcpClient::State::Connected);
    UpdateStatusLine();
}

void CRavonelDlg::OnSocketSend()
{
    // What the box holds, typed or converted, whole; the client adds the 0x00.
    const std::u16string text = m_sendEdit->GetWindowText();
    const wits::WitsTcpClient::SendResult result = m_tcp->Send(std::u16string_view(text));
    if (result == wits::WitsTcpClient::SendResult::Queued)
        return;
    if (m_automaticSocketSend) {
        if (result == wits::WitsTcpClient::SendResult::QueueFull)
            ++m_outputCounts.tcpDropped;
        else
            ++m_outputCounts.tcpSkipped;
        UpdateStatusLine();
        return;
    }
    ShowSendFailureBox();
}

void CRavonelDlg::ShowSendFailureBox()
{
    if (m_failureBoxOpen) {
        ++m_outputCounts.unboxedSendFailures;
        UpdateStatusLine();
        return;
    }
    m_failureBoxOpen = true;
    m_failureTicks = 0;
    m_failureBoxIndex = platform::OpenMessageBoxCount();
    m_failureTimer->start();
    platform::MessageBox(kSendFailedText, kSendFailedCaption, platform::BoxButtons::Ok, platform::BoxIcon::Error);
    m_failureTimer->stop();
    m_failureTicks = 0;
    m_failureBoxIndex = -1;
    m_failureBoxOpen = false;
}

void CRavonelDlg::OnSocketEvent()
{
    // The client reads and drops what the server sends; nothing is left for the dialog but
    // the status line.
    UpdateStatusLine();
}

void CRavonelDlg::OnTimer(int id)
{
    if (id != kFailureTimerId || !m_failureBoxOpen)
        return;
    if (++m_failureTicks < 2)
        return;
    m_failureTicks = 0;
    m_failureTimer->stop();
    platform::EndOpenMessageBox(m_failureBoxIndex, platform::BoxResult::No);
}

void CRavonelDlg::OnSocketAutoSendCheck()
{
    // Qt has toggled the box; the conversion reads it.
}

void CRavonelDlg::OnSocketAutoSendSurveyCheck()
{
    // Qt has toggled the box; the conversion reads it.
}

void CRavonelDlg::OnClearReceive()
{
    m_receiveText.clear();
    m_receiveEdit->SetWindowText({});
    m_handOff.Clear();
}

void CRavonelDlg::OnClearSend()
{
    m_sendText.clear();
    m_sendEdit->SetWindowText({});
}
