/*
 * Connects the dialog to the local window link: opens it, turns arriving survey values and data
 * blocks into receive text, converts that text and passes the record on to the serial and TCP
 * senders. A message goes through m_handOff, whose action decides which boxes change; Convert
 * leads to RunConversion, which fills the converted and send boxes before it calls the output
 * hooks. Refusals are counted on the way, and StatusText builds the status line from those counts
 * and the link state. Further messages can arrive while a message box is open, so the flags here
 * are written with nested calls in mind.
 */
#include "wits/ravonel_dlg.h"
#include "platform/qt_text.h"
#include "wits/ravonel_dlg_texts.h"

#include "platform/prompts.h"
#include "platform/window_messages.h"
#include "wits/crlf_edit.h"
#include "wits/wits_convert.h"
#include "wits/wits_serial_port.h"

#include <QCheckBox>
#include <QLabel>

#include <bit>
#include <span>
#include <utility>

#include <unistd.h>

using namespace ravonel_texts;

// ---------------- the link ----------------

CRavonelDlg::LinkState CRavonelDlg::OpenLink(std::string* error)
{
    const std::string& folder = platform::RunLinkFolder();
    std::string why;
    if (folder.empty()) {
        why = platform::CheckLinkFolder(platform::DefaultLinkFolder(), ::geteuid());
        // The folder check can come back without a complaint even though no run folder is set; a
        // general reason then keeps the failure text from ending empty.
        if (why.empty())
            why = "窗口链接未启用";
        m_linkState = LinkState::Failed;
    } else if (m_linkServer->Listen(folder, wits::kWitsWindowTitle, &why)) {
        m_linkState = LinkState::Receiving;
        why.clear();
    } else {
        // A live listener under the title is another Wits; anything else is a failure.
        platform::WindowLink probe;
        m_linkState = probe.FindWindowIn(folder, wits::kWitsWindowTitle) != 0 ? LinkState::OtherInstance
                                                                              : LinkState::Failed;
    }
    // The reason from Listen is stored for OtherInstance too, but StatusText prints it for Failed
    // alone.
    m_linkError = why;
    if (error != nullptr)
        *error = why;
    UpdateStatusLine();
    return m_linkState;
}

CRavonelDlg::RefusedCounts CRavonelDlg::Refused() const
{
    RefusedCounts counts;
    counts.otherUser = m_linkServer->RefusedPeers();
    // The server does not see the dialog's own size refusals, so they are added here: 2 bad frames
    // and 1 oversized block give 3.
    counts.malformed = m_linkServer->BadFrames() + m_refusedOversize;
    counts.notAccepted = m_linkServer->RefusedMessages();
    counts.nonFinite = m_refusedNonFinite;
    return counts;
}

QString CRavonelDlg::StatusText() const
{
    // The status line is this program's own addition: always Chinese, whatever the string table.
    QString text;
    switch (m_linkState) {
    case LinkState::NotOpen:
        text = platform::QtText("链接未打开");
        break;
    case LinkState::Receiving:
        text = platform::QtText("正在接收 Pelorin 的数据");
        break;
    case LinkState::OtherInstance:
        text = platform::QtText("不接收数据：另一个 Wits 正在接收");
        break;
    case LinkState::Failed:
        text = platform::QtText("不接收数据：") + QString::fromStdString(m_linkError);
        break;
    }
    const RefusedCounts counts = Refused();
    text += platform::QtText(" · 拒收 %1").arg(counts.Total());
    QStringList parts;
    // Zero counts are left out: 2 malformed and 1 non-finite give "格式不符 2, 非有限值 1" in the
    // brackets.
    auto part = [&](uint64_t n, const char* name) {
        if (n != 0)
            parts << QStringLiteral("%1 %2").arg(platform::QtText(name)).arg(n);
    };
    part(counts.otherUser, "其他用户");
    part(counts.malformed, "格式不符");
    part(counts.notAccepted, "未知消息");
    part(counts.nonFinite, "非有限值");
    if (!parts.isEmpty())
        text += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    if (m_unboxedFormatErrors != 0)
        text += platform::QtText(" · 未提示的格式错误 %1").arg(m_unboxedFormatErrors);
    if (m_serial != nullptr && m_tcp != nullptr) {
        text += QStringLiteral(" · ") + m_serial->StateText();
        text += QStringLiteral(" · TCP ") + m_tcp->StateText();
        if (!m_tcpNote.isEmpty())
            text += QStringLiteral(" (") + m_tcpNote + QStringLiteral(")");
    }
    const OutputCounts& out = m_outputCounts;
    auto outputPart = [&](const char* name, uint64_t skipped, uint64_t dropped) {
        // One nonzero count is enough to show both numbers: nothing skipped and 3 dropped on TCP
        // gives "TCP 自动发送 未发 0, 丢弃 3".
        if (skipped == 0 && dropped == 0)
            return;
        text += platform::QtText(" · %1自动发送 未发 %2, 丢弃 %3").arg(platform::QtText(name)).arg(skipped).arg(dropped);
    };
    outputPart("串口", out.serialSkipped, out.serialDropped);
    outputPart("TCP ", out.tcpSkipped, out.tcpDropped);
    if (out.unboxedSendFailures != 0)
        text += platform::QtText(" · 未提示的发送失败 %1").arg(out.unboxedSendFailures);
    return text;
}

void CRavonelDlg::UpdateStatusLine()
{
    // StatusText reaches the link server through Refused, so both pointers must be set before the
    // text is built.
    if (m_statusLine == nullptr || m_linkServer == nullptr)
        return;
    const QString text = StatusText();
    if (m_statusLine->text() != text)
        m_statusLine->setText(text);
}

// ---------------- hand-off ----------------

intptr_t CRavonelDlg::OnSurveyValue(uint32_t wParam, int32_t lParam)
{
    // With receiving switched off the message is dropped before m_handOff sees it, so the stored
    // hand-off text stays as it was and no refusal is counted.
    if (!m_receiveCheck->isChecked())
        return 0;
    // The integer carries the float's bit pattern: 0x41200000 becomes 10.0, where a numeric cast
    // would give 1092616192.
    const float value = std::bit_cast<float>(wParam);
    const wits::HandOffResult result = m_handOff.SurveyValue(lParam, value);
    switch (result.action) {
    case wits::HandOffAction::Start:
        m_receiveText = result.text;
        m_receiveEdit->SetWindowText(m_receiveText);
        // The stored converted and send texts keep their contents.
        m_convertedEdit->SetWindowText({});
        m_sendEdit->SetWindowText({});
        break;
    case wits::HandOffAction::Convert: {
        m_receiveText = result.text;
        m_receiveEdit->SetWindowText(m_receiveText);
        // Restored, not just cleared: a box of the outputs may run a nested hand-off.
        const bool previous = std::exchange(m_surveyMark, result.surveyMark);
        // The mark must be set during this call, because OnSend in automatic mode returns without
        // writing when it is missing. The text passed is the local result's copy, which a nested
        // hand-off cannot change.
        RunConversion(result.text, false);
        m_surveyMark = previous;
        break;
    }
    case wits::HandOffAction::UnknownItem:
        ShowFormatErrorBox();
        break;
    case wits::HandOffAction::Ignored:
        break;
    case wits::HandOffAction::Refused:
        ++m_refusedNonFinite;
        break;
    }
    UpdateStatusLine();
    return 0;
}

intptr_t CRavonelDlg::OnCopyData(uint32_t code, std::span<const uint8_t> block)
{
    if (!m_receiveCheck->isChecked())
        return 0;
    const wits::HandOffResult result = m_handOff.CopyData(code, block);
    switch (result.action) {
    case wits::HandOffAction::Convert:
    case wits::HandOffAction::Start:
        m_receiveText = result.text;
        m_receiveEdit->SetWindowText(m_receiveText);
        RunConversion(result.text, false);
        break;
    case wits::HandOffAction::Ignored:
        // The box keeps showing its previous contents until its next refresh.
        m_receiveText.clear();
        break;
    case wits::HandOffAction::UnknownItem:
        break;
    case wits::HandOffAction::Refused:
        // Refused covers both causes, so the size is tested again against the limit HandOffText
        // uses: 253 bytes counts as oversized, 252 or fewer as non-finite.
        if (block.size() > wits::kWitsBlockSize)
            ++m_refusedOversize;
        else
            ++m_refusedNonFinite;
        break;
    }
    UpdateStatusLine();
    return 0;
}

void CRavonelDlg::ShowFormatErrorBox()
{
    // One box at a time: each box's loop would otherwise open the next one inside it.
    if (m_formatBoxOpen) {
        // If four more unknown items arrive while the first one's box is open, this count rises by
        // 4 and no further box appears.
        ++m_unboxedFormatErrors;
        UpdateStatusLine();
        return;
    }
    m_formatBoxOpen = true;
    platform::MessageBox(kFormatErrorText, kFormatErrorCaption, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
    m_formatBoxOpen = false;
}

// ---------------- conversion ----------------

void CRavonelDlg::OnConvert()
{
    // A manual run takes what the box holds, including typed text; hand-offs pass the text kept by
    // m_handOff instead.
    RunConversion(m_receiveEdit->GetWindowText(), true);
}

// Converts, shows, then routes. The order matters because OnSocketSend reads the send box itself,
// so the box must hold the new record before the hooks run.
void CRavonelDlg::RunConversion(const std::u16string& receive, bool fromBox)
{
    m_convertedText = wits::kRecordStart;
    m_receiveText = receive;
    const wits::WitsConversion conversion = wits::ConvertWitsText(m_receiveText);
    m_receiveText = conversion.receiveText;
    // Conversion may alter the receive text. After a hand-off the box still shows the text as
    // handed over, while m_receiveText holds the altered one.
    if (fromBox && conversion.receiveTextChanged)
        m_receiveEdit->SetWindowText(m_receiveText);
    m_convertedText = conversion.record;
    m_convertedEdit->SetWindowText(m_convertedText);
    // The edit only: the stored send text follows at the next update from the window.
    m_sendEdit->SetWindowText(m_asciiCheck->isChecked() ? m_convertedText : wits::TextToHex(m_convertedText));

    // The auto-send boxes are read at this point, after the conversion, and serial and socket
    // output are decided separately.
    const wits::WitsRouting routing =
        wits::RouteWitsRecord(conversion.survey, m_serialAutoSend->isChecked(),
                              m_socketSurveyAutoSend->isChecked(), m_socketAutoSend->isChecked());
    if (routing.serial)
        CallHook(m_sendHook, &CRavonelDlg::OnSend);
    if (routing.socket) {
        // Tells OnSocketSend to count a failure rather than open a box. The earlier value is put
        // back afterwards, so a nested run does not clear the flag for the outer one.
        const bool previous = std::exchange(m_automaticSocketSend, true);
        CallHook(m_socketSendHook, &CRavonelDlg::OnSocketSend);
        m_automaticSocketSend = previous;
    }
}

// Runs the installed hook, or the dialog's own handler when none is set. The local copy stays
// alive until the call returns, even if the member is overwritten meanwhile.
void CRavonelDlg::CallHook(const OutputHook& hook, void (CRavonelDlg::*own)())
{
    if (hook) {
        const OutputHook copy = hook;  // the hook may replace itself
        copy();
    } else {
        (this->*own)();
    }
}
