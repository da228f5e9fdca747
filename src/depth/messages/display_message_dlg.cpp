/*
 * Sends texts to the display device, logs them, and sets whether the display shows the message or
 * the dial. A new text goes to the device first, then to the log file, then to the list, which is
 * filled from that file at each opening. Two timers on m_target repeat the mode commands, and the
 * three mode handlers start and stop them. One dialog object serves all openings, so m_messageText
 * and m_modeChoice carry over and OnInitDialog() puts them back into the controls.
 */
#include "depth/messages/display_message_dlg.h"

#include "core/devices/device_replies.h"
#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "shared/dialog_buttons.h"
#include "platform/prompts.h"
#include "platform/qt_text.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The position in this array is the radio's index everywhere: in radioTexts, in m_radios and in
// m_modeChoice, where 0 is message, 1 dial and 2 automatic. Reorder them together.
constexpr int kRadioIds[3] = {CMsgSdDlg::kShowMessageRadio, CMsgSdDlg::kShowDialRadio, CMsgSdDlg::kAutoDisplayRadio};

void ErrorBox(const std::string& text)
{
    platform::MessageBox(text, {}, platform::BoxButtons::Ok, platform::BoxIcon::Error);
}

}  // namespace

CMsgSdDlg::CMsgSdDlg(CMainFrame& frame, QWidget* parent, std::filesystem::path logPath)
    : QDialog(parent), m_frame(frame), m_log(std::move(logPath)), m_target(this)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    m_target.MapTimer([this](int id) { OnTimer(id); });

    auto* layout = new QVBoxLayout(this);
    auto* sendRow = new QHBoxLayout;
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edit%1").arg(kMessageEdit));
    sendRow->addWidget(m_edit, 1);
    QPushButton* send = AddDialogButton(this, sendRow, kSendButton, "发送");
    layout->addLayout(sendRow);

    auto* radioRow = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    const char* radioTexts[3] = {"显示消息", "显示度盘", "自动显示"};
    for (int i = 0; i < 3; ++i) {
        m_radios[i] = new QRadioButton(QString::fromUtf8(radioTexts[i]), this);
        m_radios[i]->setObjectName(QStringLiteral("radio%1").arg(kRadioIds[i]));
        group->addButton(m_radios[i], i);
        radioRow->addWidget(m_radios[i]);
    }
    layout->addLayout(radioRow);

    m_history = new QListWidget(this);
    m_history->setObjectName(QStringLiteral("list%1").arg(kHistoryList));
    layout->addWidget(m_history, 1);
    QPushButton* clear = AddDialogButton(this, layout, kClearLogButton, "清空记录");

    connect(send, &QPushButton::clicked, this, [this] { OnSend(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClearLog(); });
    connect(m_radios[0], &QRadioButton::clicked, this, [this] { OnShowMessage(); });
    connect(m_radios[1], &QRadioButton::clicked, this, [this] { OnShowDial(); });
    connect(m_radios[2], &QRadioButton::clicked, this, [this] { OnAutoDisplay(); });
    connect(m_history, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OnSelectMessage(m_history->row(item)); });
    resize(420, 320);
}

CMsgSdDlg::~CMsgSdDlg() = default;

QRadioButton* CMsgSdDlg::Radio(int id) const
{
    for (int i = 0; i < 3; ++i)
        if (kRadioIds[i] == id)
            return m_radios[i];
    return nullptr;
}

void CMsgSdDlg::ShowModeChoice()
{
    // A choice outside 0 to 2 leaves the radios alone. setChecked() does not emit clicked, so
    // restoring the radio runs no mode handler and sends nothing.
    if (m_modeChoice >= 0 && m_modeChoice < 3)
        m_radios[m_modeChoice]->setChecked(true);
}

void CMsgSdDlg::OnInitDialog()
{
    m_history->clear();
    const depth::DisplayMessageLog::ReadResult read = m_log.Read();
    if (!read.ok)
        ErrorBox(read.error);
    // A damaged entry ends the history: the texts before it are listed, and the user is told
    // that what follows will go when the next text is logged.
    if (read.damaged)
        ErrorBox(depth::DamagedDisplayMessageLogText(m_log.Path(), read.texts.size()));
    for (const std::string& text : read.texts)
        m_history->addItem(platform::QtText(text));
    // A text that was refused, already listed or picked from the history is still in m_messageText
    // and returns here. Typing alone does not store it.
    m_edit->setText(m_messageText);
    ShowModeChoice();
}

int CMsgSdDlg::ShowModal()
{
    OnInitDialog();
    return exec();
}

void CMsgSdDlg::OnSend()
{
    m_messageText = m_edit->text();
    const std::string utf8 = m_messageText.toStdString();
    // A text the display command cannot carry is refused with its box: not sent, not logged.
    if (!m_frame.Line().SendDisplayText(utf8))
        return;
    // The text has already been sent; this decides whether it is logged. An entry counts as a
    // match when it begins with the new text, ignoring case: with "Pump off" listed, "pump" is not
    // logged, but with "pump" listed, "Pump off" is. On a match the edit keeps its text and the
    // mode stays as it was.
    for (int i = 0; i < m_history->count(); ++i)
        if (m_history->item(i)->text().startsWith(m_messageText, Qt::CaseInsensitive))
            return;
    std::string error;
    // The file is written before the list, so a failed write does not leave a line on screen that
    // the log lacks.
    if (!m_log.Append(utf8, &error)) {
        ErrorBox(error);
        return;
    }
    m_history->addItem(m_messageText);
    m_messageText.clear();
    OnAutoDisplay();
    m_edit->setFocus();
    m_edit->setText(m_messageText);
}

void CMsgSdDlg::OnShowMessage()
{
    m_modeChoice = 0;
    m_frame.Line().SendDisplayMode(kModeMessage);
    // The command above takes effect without waiting for a tick; the timer then repeats it every
    // kMessagePeriodMs.
    m_target.SetTimer(kMessageTimer, kMessagePeriodMs);
}

void CMsgSdDlg::OnShowDial()
{
    m_modeChoice = 1;
    m_frame.Line().SendDisplayMode(kModeDial);
    // Without this the next message tick would switch the display back from the dial.
    m_target.KillTimer(kMessageTimer);
}

void CMsgSdDlg::OnAutoDisplay()
{
    // Reached from the radio and also from OnSend(), where no radio was clicked, hence the call
    // that checks it. No mode is sent here; the dial command follows at the kDialTimer tick.
    m_modeChoice = 2;
    ShowModeChoice();
    m_target.SetTimer(kDialTimer, kDialPeriodMs);
    m_target.KillTimer(kMessageTimer);
}

void CMsgSdDlg::OnClearLog()
{
    m_history->clear();
    std::string error;
    if (!m_log.Clear(&error))
        ErrorBox(error);
}

void CMsgSdDlg::OnSelectMessage(int line)
{
    if (line < 0 || line >= m_history->count())
        return;
    // Picking an entry just fills the edit; the user still has to press send.
    m_messageText = m_history->item(line)->text();
    m_edit->setText(m_messageText);
}

void CMsgSdDlg::OnTimer(int timerId)
{
    if (timerId == kDialTimer)
        m_frame.Line().SendDisplayMode(kModeDial);
    else if (timerId == kMessageTimer)
        m_frame.Line().SendDisplayMode(kModeMessage);
}

void CMsgSdDlg::ShowSendResult()
{
    m_frame.Line().ShowReplyBox(kSentText);
}

void CMsgSdDlg::done(int result)
{
    // The object outlives its window, so timers left running would go on sending mode commands
    // after it closes.
    m_target.KillTimer(kDialTimer);
    m_target.KillTimer(kMessageTimer);
    QDialog::done(result);
}

void InstallDisplayMessageCommand(CMainFrame& frame)
{
    // The frame owns this single dialog. Both callbacks test the QPointer, as they may be called
    // after the dialog is gone.
    QPointer<CMsgSdDlg> dialog = new CMsgSdDlg(frame, &frame);
    frame.Shell().RegisterCommand(cmd::kDisplayMessage, [dialog] {
        if (dialog)
            dialog->ShowModal();
    });
    // The acknowledgement is shown whether or not the dialog is open.
    frame.Line().AddRoute(DeviceKind::Display, displayreply::kTextShown, [dialog](const DeviceFrame&) {
        if (!dialog)
            return false;
        dialog->ShowSendResult();
        return true;
    });
}
