#include "wits/ravonel_dlg.h"

#include "platform/prompts.h"
#include "platform/prompts_qt.h"
#include "platform/window_messages.h"
#include "shared/message_ids.h"
#include "wits/command_line.h"
#include "wits/crlf_edit.h"
#include "wits/port_settings.h"
#include "wits/wits_about_dlg.h"
#include "wits/wits_convert.h"
#include "wits/wits_serial_port.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <unistd.h>

namespace wits {
namespace {

std::optional<bool> g_chineseOverride;

}  // namespace

bool UsesChineseStrings()
{
    if (g_chineseOverride)
        return *g_chineseOverride;
    return QLocale::system().language() == QLocale::Chinese;
}

void SetChineseStrings(std::optional<bool> chinese)
{
    g_chineseOverride = chinese;
}

std::string LoadString(int id)
{
    const bool chinese = UsesChineseStrings();
    switch (id) {
    case IDP_OLE_INIT_FAILED:
        return chinese ? "OLE 初始化失败。  请确保 OLE 库是正确的版本。"
                       : "OLE Failed to initialize. Make sure OLE lib vertion is correct.";
    case IDS_ABOUTBOX:
        return chinese ? "关于 Ravonel(&A)..." : "About Ravonel(&A)...";
    case IDP_SOCKETS_INIT_FAILED:
        return chinese ? "Windows 套接字初始化失败。" : "Failed to initialize sockets.";
    default:
        return {};
    }
}

int MulDiv(int value, int numerator, int denominator)
{
    // Rounded to the nearest, halves away from zero, as the dialog manager does.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    const long long rounded = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    return static_cast<int>(rounded);
}

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogBaseUnits units;
    units.x = std::max(1, (letters / 26 + 1) / 2);
    units.y = std::max(1, fm.height());
    return units;
}

}  // namespace wits

namespace {

constexpr char kFormatErrorText[] = "数据名称或格式不正确, 请检查名称是否正确, 是否最后一行有回车!";
constexpr char kFormatErrorCaption[] = "格式错误";
// Boxes of the serial handlers.
constexpr char kSerialCaption[] = "提示";
// Boxes of the TCP handlers without a caption of their own carry the program's name.
constexpr char kTcpCaption[] = "Wits";
constexpr char kConnectFailedText[] = "未能连接到服务器";
constexpr char kSendFailedText[] = "发送数据失败!";
constexpr char kSendFailedCaption[] = "Socket发送失败";
constexpr char kReceiveFailedText[] = "接收数据失败!";
constexpr char kConnectCaption[] = "连接Socket";
constexpr char kDisconnectCaption[] = "断开Socket";
constexpr int kFailureTimerId = 1;

QFont DialogFont()
{
    // "MS Shell Dlg" 9 is Microsoft Sans Serif, drawn in Liberation Sans; Chinese in Noto CJK.
    QFont font;
    font.setFamilies({QStringLiteral("MS Shell Dlg"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(9);
    return font;
}

QFont LabelFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(10);
    return font;
}

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

}  // namespace

CRavonelDlg::CRavonelDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CRavonelDlg"));
    setWindowTitle(QString::fromUtf8(wits::kWitsWindowTitle));
    setWindowIcon(wits::ProgramIcon(wits::kIdIconMain));
    setFont(DialogFont());
    m_labelFont = LabelFont();
    m_baseUnits = wits::BaseUnitsOf(font());
    setFixedSize(wits::MulDiv(kTemplateWidth, m_baseUnits.x, 4), wits::MulDiv(kTemplateHeight, m_baseUnits.y, 8));
    CreateControls();

    m_target = new platform::MessageTarget(this);
    m_target->MapMessage(messages::WM_WITS_SURVEY_VALUE, [this](const platform::Message& m) {
        return OnSurveyValue(static_cast<uint32_t>(m.wParam), static_cast<int32_t>(m.lParam));
    });
    m_target->MapMessage<platform::CopyDataPayload>(
        platform::WM_COPYDATA, [this](const platform::CopyDataPayload& payload, const platform::Message&) {
            return OnCopyData(payload.dwData, payload.bytes);
        });
    m_linkServer = new platform::WindowLinkServer(m_target, this, this);
    m_linkServer->AcceptMessage(messages::WM_WITS_SURVEY_VALUE);

    // Any change to the receive box but the receive event's own makes the next event set it whole.
    connect(m_receiveEdit->document(), &QTextDocument::contentsChanged, this, [this] {
        if (m_receiveBoxState != ReceiveBoxState::Updating)
            m_receiveBoxState = ReceiveBoxState::Changed;
    });
    m_serial = new wits::WitsSerialPort(this);
    connect(m_serial, &wits::WitsSerialPort::BytesReceived, this, &CRavonelDlg::OnCommEvent);
    connect(m_serial, &wits::WitsSerialPort::LineFailed, this, &CRavonelDlg::UpdateStatusLine);
    m_tcp = new wits::WitsTcpClient(this);
    connect(m_tcp, &wits::WitsTcpClient::StateChanged, this, &CRavonelDlg::OnTcpStateChanged);
    // The box opens from the event loop, not inside the client's own signal.
    connect(m_tcp, &wits::WitsTcpClient::ConnectFailed, this, &CRavonelDlg::ShowConnectFailedBox,
            Qt::QueuedConnection);
    connect(m_tcp, &wits::WitsTcpClient::ConnectionLost, this,
            [this](wits::WitsTcpClient::EndReason reason, const QDateTime&, const QString&) {
                if (reason == wits::WitsTcpClient::EndReason::Lost)
                    m_tcpNote = Utf8(kReceiveFailedText);
                OnSocketEvent();
            });
    m_failureTimer = new QTimer(this);
    m_failureTimer->setInterval(1000);
    connect(m_failureTimer, &QTimer::timeout, this, [this] { OnTimer(kFailureTimerId); });

    // The link counts what it refuses on its own; the line follows it.
    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(250);
    connect(m_statusTimer, &QTimer::timeout, this, &CRavonelDlg::UpdateStatusLine);
    m_statusTimer->start();
    UpdateStatusLine();
}

CRavonelDlg::~CRavonelDlg()
{
    // The link goes first: nothing may be delivered to a half-destroyed window.
    delete m_linkServer;
    m_linkServer = nullptr;
    // The outputs signal as they close: they go while the dialog is whole.
    m_tcp->disconnect(this);
    m_serial->disconnect(this);
    delete m_tcp;
    m_tcp = nullptr;
    delete m_serial;
    m_serial = nullptr;
}

QRect CRavonelDlg::MapDialogRect(int x, int y, int width, int height) const
{
    return QRect(wits::MulDiv(x, m_baseUnits.x, 4), wits::MulDiv(y, m_baseUnits.y, 8),
                 wits::MulDiv(width, m_baseUnits.x, 4), wits::MulDiv(height, m_baseUnits.y, 8));
}

void CRavonelDlg::CreateControls()
{
    auto place = [this](QWidget* w, int id, int x, int y, int width, int height) {
        w->setObjectName(QStringLiteral("id%1").arg(id));
        w->setProperty("controlId", id);
        w->setGeometry(MapDialogRect(x, y, width, height));
    };
    auto label = [this](const char* text, int x, int y, int width, const char* name) {
        auto* l = new QLabel(Utf8(text), this);
        l->setObjectName(QString::fromUtf8(name));
        l->setGeometry(MapDialogRect(x, y, width, 8));
        return l;
    };
    auto button = [this, &place](const char* text, int id, int x, int y, int width) {
        auto* b = new QPushButton(Utf8(text), this);
        // No default button: Enter in a field runs no command.
        b->setAutoDefault(false);
        b->setDefault(false);
        place(b, id, x, y, width, 14);
        return b;
    };
    auto check = [this, &place](const char* text, int id, int x, int y, int width) {
        auto* c = new QCheckBox(Utf8(text), this);
        place(c, id, x, y, width, 10);
        return c;
    };
    auto list = [this, &place](std::initializer_list<const char*> items, int id, int x, int y, int width) {
        auto* c = new QComboBox(this);
        for (const char* item : items)
            c->addItem(Utf8(item));
        c->setMaxVisibleItems(10);
        place(c, id, x, y, width, 12);
        return c;
    };

    // The three boxes, each under its label.
    m_label1024 = new QLabel(Utf8("接收"), this);
    m_label1025 = new QLabel(Utf8("转换"), this);
    m_label1026 = new QLabel(Utf8("发送"), this);
    place(m_label1024, 1024, 7, 6, 60, 10);
    place(m_label1025, 1025, 163, 6, 60, 10);
    place(m_label1026, 1026, 319, 6, 60, 10);
    for (QLabel* l : {m_label1024, m_label1025, m_label1026})
        l->setFont(m_labelFont);

    m_receiveEdit = new CCrlfEdit(this);
    m_convertedEdit = new CCrlfEdit(this);
    m_sendEdit = new CCrlfEdit(this);
    place(m_receiveEdit, 1010, 7, 18, 148, 132);
    place(m_convertedEdit, 1011, 163, 18, 148, 132);
    place(m_sendEdit, 1012, 319, 18, 148, 132);
    m_receiveEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_convertedEdit->SetWantReturn(false);
    m_sendEdit->SetWantReturn(false);
    for (CCrlfEdit* edit : {m_receiveEdit, m_convertedEdit, m_sendEdit}) {
        QPalette palette = edit->palette();
        const QColor colour(kEditColour[0], kEditColour[1], kEditColour[2]);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::Base, colour);
        edit->setPalette(palette);
    }

    // The serial communications control draws nothing; it holds the port.
    m_serialControl = new QWidget(this);
    place(m_serialControl, 1014, 0, 0, 0, 0);
    m_serialControl->setProperty("portOpen", false);
    m_serialControl->hide();

    // Serial port settings.
    label("端口号", 7, 160, 26, "label1013");
    m_portList = list({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10"},
                      1013, 35, 158, 54);
    label("波特率", 99, 160, 26, "label1019");
    m_baudList = list({"4800", "9600", "14400", "19200", "38400", "56000", "57600", "115200"}, 1019, 127, 158, 54);
    label("数据位", 191, 160, 26, "label1020");
    m_dataBitList = list({"5", "6", "7", "8"}, 1020, 219, 158, 54);
    label("校验位", 283, 160, 26, "label1021");
    m_parityList = list({"n", "o", "e"}, 1021, 311, 158, 54);
    label("停止位", 375, 160, 26, "label1022");
    m_stopBitList = list({"1", "1.5", "2"}, 1022, 403, 158, 54);

    m_openPort = button("打开串口", 1006, 7, 177, 52);
    m_closePort = button("关闭串口", 1016, 63, 177, 52);
    m_send = button("发送", 1007, 119, 177, 52);
    m_serialAutoSend = check("自动发送", 1018, 179, 179, 52);
    m_asciiCheck = check("ASCII", 1023, 235, 179, 40);
    m_receiveCheck = check("接收数据", 1031, 279, 179, 52);
    m_naturalGamma = check("自然伽马", 1028, 351, 179, 52);
    m_azimuthGamma = check("方位伽马", 1017, 407, 179, 52);

    m_convert = button("转换", 1015, 7, 197, 52);
    m_clearReceive = button("接收清除", 1008, 63, 197, 52);
    m_clearSend = button("发送清除", 1009, 119, 197, 52);

    // TCP output.
    label("IP", 7, 220, 12, "label1033");
    m_ipEdit = new QLineEdit(this);
    place(m_ipEdit, 1033, 21, 218, 74, 12);
    label("Port", 101, 220, 18, "label1032");
    m_portEdit = new QLineEdit(this);
    place(m_portEdit, 1032, 121, 218, 38, 12);
    m_connectSocket = button("连接Socket", 1030, 165, 217, 58);
    m_socketSend = button("Socket发送", 1029, 227, 217, 58);
    m_socketAutoSend = check("自动发送", 1027, 291, 219, 52);
    m_socketSurveyAutoSend = check("自动发送停泵", 1034, 347, 219, 66);

    m_closeButton = button("关闭", 2, 417, 236, 50);

    // Our addition: what the link does, under the controls.
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_statusLine->setGeometry(MapDialogRect(7, 240, 404, 10));
    m_statusLine->setTextFormat(Qt::PlainText);

    connect(m_convert, &QPushButton::clicked, this, &CRavonelDlg::OnConvert);
    connect(m_send, &QPushButton::clicked, this, &CRavonelDlg::OnSend);
    connect(m_socketSend, &QPushButton::clicked, this, &CRavonelDlg::OnSocketSend);
    connect(m_clearReceive, &QPushButton::clicked, this, &CRavonelDlg::OnClearReceive);
    connect(m_clearSend, &QPushButton::clicked, this, &CRavonelDlg::OnClearSend);
    connect(m_openPort, &QPushButton::clicked, this, &CRavonelDlg::OnOpenPort);
    connect(m_closePort, &QPushButton::clicked, this, &CRavonelDlg::OnClosePort);
    connect(m_serialAutoSend, &QCheckBox::clicked, this, &CRavonelDlg::OnSerialAutoSendCheck);
    connect(m_connectSocket, &QPushButton::clicked, this, &CRavonelDlg::OnConnectSocket);
    connect(m_socketAutoSend, &QCheckBox::clicked, this, &CRavonelDlg::OnSocketAutoSendCheck);
    connect(m_socketSurveyAutoSend, &QCheckBox::clicked, this, &CRavonelDlg::OnSocketAutoSendSurveyCheck);
    connect(m_naturalGamma, &QCheckBox::clicked, this, &CRavonelDlg::OnNaturalGammaCheck);
    connect(m_azimuthGamma, &QCheckBox::clicked, this, &CRavonelDlg::OnAzimuthGammaCheck);
    connect(m_closeButton, &QPushButton::clicked, this, &CRavonelDlg::OnCancel);
}

bool CRavonelDlg::OnInitDialog()
{
    setWindowIcon(wits::ProgramIcon(wits::kIdIconMain));
    show();

    m_openPort->setEnabled(true);
    m_closePort->setEnabled(false);
    m_send->setEnabled(false);

    m_azimuthGamma->setChecked(false);
    m_naturalGamma->setChecked(false);
    m_serialAutoSend->setChecked(false);
    m_asciiCheck->setChecked(true);

    m_portList->setCurrentIndex(0);
    m_baudList->setCurrentIndex(1);
    m_parityList->setCurrentIndex(0);
    m_dataBitList->setCurrentIndex(3);
    m_stopBitList->setCurrentIndex(0);

    m_surveyMark = false;
    m_receiveText.clear();

    m_receiveCheck->setChecked(true);
    m_socketSend->setEnabled(false);
    m_socketAutoSend->setChecked(false);
    m_socketSurveyAutoSend->setChecked(false);

    // Centred on the desktop, each half an integer division.
    if (QScreen* desktop = screen() != nullptr ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = desktop->geometry();
        // The frame's size: the window system knows its margins once the window exists.
        QSize outer = size();
        if (const QWindow* handle = windowHandle()) {
            const QMargins margins = handle->frameMargins();
            outer += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
        }
        const QPoint topLeft(area.x() + area.width() / 2 - outer.width() / 2, area.y() + area.height() / 2 - outer.height() / 2);
        if (QWindow* window = windowHandle())
            window->setFramePosition(topLeft);
        else
            move(topLeft);
    }
    UpdateStatusLine();
    return true;
}

int CRavonelDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CRavonelDlg::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate) {
        m_receiveText = m_receiveEdit->GetWindowText();
        m_convertedText = m_convertedEdit->GetWindowText();
        m_sendText = m_sendEdit->GetWindowText();
    } else {
        m_receiveEdit->SetWindowText(m_receiveText);
        m_convertedEdit->SetWindowText(m_convertedText);
        m_sendEdit->SetWindowText(m_sendText);
    }
}

void CRavonelDlg::SetClock(wits::WitsClock clock)
{
    m_handOff = wits::HandOffText(std::move(clock));
}

void CRavonelDlg::SetFailureBoxTimerInterval(std::chrono::milliseconds interval)
{
    m_failureTimer->setInterval(static_cast<int>(interval.count()));
}

void CRavonelDlg::SetOutputHooks(OutputHook send, OutputHook socketSend)
{
    m_sendHook = std::move(send);
    m_socketSendHook = std::move(socketSend);
}

// ---------------- the link ----------------

CRavonelDlg::LinkState CRavonelDlg::OpenLink(std::string* error)
{
    const std::string& folder = platform::RunLinkFolder();
    std::string why;
    if (folder.empty()) {
        why = platform::CheckLinkFolder(platform::DefaultLinkFolder(), ::geteuid());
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
        text = Utf8("链接未打开");
        break;
    case LinkState::Receiving:
        text = Utf8("正在接收 Pelorin 的数据");
        break;
    case LinkState::OtherInstance:
        text = Utf8("不接收数据：另一个 Wits 正在接收");
        break;
    case LinkState::Failed:
        text = Utf8("不接收数据：") + QString::fromStdString(m_linkError);
        break;
    }
    const RefusedCounts counts = Refused();
    text += Utf8(" · 拒收 %1").arg(counts.Total());
    QStringList parts;
    auto part = [&](uint64_t n, const char* name) {
        if (n != 0)
            parts << QStringLiteral("%1 %2").arg(Utf8(name)).arg(n);
    };
    part(counts.otherUser, "其他用户");
    part(counts.malformed, "格式不符");
    part(counts.notAccepted, "未知消息");
    part(counts.nonFinite, "非有限值");
    if (!parts.isEmpty())
        text += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    if (m_unboxedFormatErrors != 0)
        text += Utf8(" · 未提示的格式错误 %1").arg(m_unboxedFormatErrors);
    if (m_serial != nullptr && m_tcp != nullptr) {
        text += QStringLiteral(" · ") + m_serial->StateText();
        text += QStringLiteral(" · TCP ") + m_tcp->StateText();
        if (!m_tcpNote.isEmpty())
            text += QStringLiteral(" (") + m_tcpNote + QStringLiteral(")");
    }
    const OutputCounts& out = m_outputCounts;
    auto outputPart = [&](const char* name, uint64_t skipped, uint64_t dropped) {
        if (skipped == 0 && dropped == 0)
            return;
        text += Utf8(" · %1自动发送 未发 %2, 丢弃 %3").arg(Utf8(name)).arg(skipped).arg(dropped);
    };
    outputPart("串口", out.serialSkipped, out.serialDropped);
    outputPart("TCP ", out.tcpSkipped, out.tcpDropped);
    if (out.unboxedSendFailures != 0)
        text += Utf8(" · 未提示的发送失败 %1").arg(out.unboxedSendFailures);
    return text;
}

void CRavonelDlg::UpdateStatusLine()
{
    if (m_statusLine == nullptr || m_linkServer == nullptr)
        return;
    const QString text = StatusText();
    if (m_statusLine->text() != text)
        m_statusLine->setText(text);
}

// ---------------- hand-off ----------------

intptr_t CRavonelDlg::OnSurveyValue(uint32_t wParam, int32_t lParam)
{
    if (!m_receiveCheck->isChecked())
        return 0;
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
    RunConversion(m_receiveEdit->GetWindowText(), true);
}

void CRavonelDlg::RunConversion(const std::u16string& receive, bool fromBox)
{
    m_convertedText = wits::kRecordStart;
    m_receiveText = receive;
    const wits::WitsConversion conversion = wits::ConvertWitsText(m_receiveText);
    m_receiveText = conversion.receiveText;
    if (fromBox && conversion.receiveTextChanged)
        m_receiveEdit->SetWindowText(m_receiveText);
    m_convertedText = conversion.record;
    m_convertedEdit->SetWindowText(m_convertedText);
    // The edit only: the stored send text follows at the next update from the window.
    m_sendEdit->SetWindowText(m_asciiCheck->isChecked() ? m_convertedText : wits::TextToHex(m_convertedText));

    const wits::WitsRouting routing =
        wits::RouteWitsRecord(conversion.survey, m_serialAutoSend->isChecked(),
                              m_socketSurveyAutoSend->isChecked(), m_socketAutoSend->isChecked());
    if (routing.serial)
        CallHook(m_sendHook, &CRavonelDlg::OnSend);
    if (routing.socket) {
        const bool previous = std::exchange(m_automaticSocketSend, true);
        CallHook(m_socketSendHook, &CRavonelDlg::OnSocketSend);
        m_automaticSocketSend = previous;
    }
}

void CRavonelDlg::CallHook(const OutputHook& hook, void (CRavonelDlg::*own)())
{
    if (hook) {
        const OutputHook copy = hook;  // the hook may replace itself
        copy();
    } else {
        (this->*own)();
    }
}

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
    m_connectSocket->setText(Utf8(state == wits::WitsTcpClient::State::NotConnected ? kConnectCaption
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

// ---------------- gamma boxes, About, closing ----------------

void CRavonelDlg::OnNaturalGammaCheck()
{
    // Qt has toggled the box already; at most one of the two is checked.
    if (m_naturalGamma->isChecked())
        m_azimuthGamma->setChecked(false);
}

void CRavonelDlg::OnAzimuthGammaCheck()
{
    if (m_azimuthGamma->isChecked())
        m_naturalGamma->setChecked(false);
}

void CRavonelDlg::OnSysCommand(int id)
{
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        wits::CAboutDlg about(this);
        about.DoModal();
    }
}

void CRavonelDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The window manager's menu cannot take our item: the About box is on the context menu.
    const std::string about = wits::LoadString(wits::IDS_ABOUTBOX);
    if (about.empty()) {
        QDialog::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("contextMenu"));
    QAction* item = menu.addAction(QString::fromStdString(about));
    if (menu.exec(event->globalPos()) == item)
        OnSysCommand(IDM_ABOUTBOX);
}

// No automation client can hold this window, so every way of closing ends the dialog and the
// program.
void CRavonelDlg::OnOK()
{
    QDialog::accept();
}

void CRavonelDlg::OnCancel()
{
    QDialog::reject();
}

void CRavonelDlg::accept()
{
    OnOK();
}

void CRavonelDlg::reject()
{
    OnCancel();
}

// ---------------- start-up ----------------

int CRavonelApp::InitInstance(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments)
        if (IsRegistrationSwitch(argument))
            return 0;

    CRavonelDlg dialog;
    // In place of the socket support: the window link endpoint.
    std::string error;
    if (dialog.OpenLink(&error) == CRavonelDlg::LinkState::Failed) {
        platform::MessageBox(wits::LoadString(wits::IDP_SOCKETS_INIT_FAILED), {}, platform::BoxButtons::Ok,
                             platform::BoxIcon::Warning);
        return 1;
    }
    dialog.DoModal();
    return 0;
}
