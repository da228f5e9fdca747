/*
 * Builds the Wits dialog, connects its controls, window link and outputs, and runs the program
 * from its arguments to its exit status. Start-up makes the dialog, opens the link and then runs
 * the modal loop, so messages can be received only once the controls and handlers exist. All
 * geometry comes from template coordinates scaled by the dialog font, so the font is set before
 * anything is measured or placed. Teardown goes the other way: the link stops first, then the TCP
 * and serial outputs, while the members their signals reach are still alive.
 */
#include "wits/ravonel_dlg.h"
#include "platform/qt_text.h"
#include "wits/ravonel_dlg_texts.h"

#include "platform/prompts.h"
#include "platform/prompts_qt.h"
#include "platform/window_messages.h"
#include "shared/message_ids.h"
#include "wits/command_line.h"
#include "wits/crlf_edit.h"
#include "wits/wits_about_dlg.h"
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
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace wits {
namespace {

// Empty means the system locale decides. It is one value for the whole process and is read again
// at each lookup, so a change shows in the next string loaded.
std::optional<bool> g_chineseOverride;

}  // namespace

// Governs only the texts that go through LoadString. The captions CreateControls gives the buttons
// and labels are fixed Chinese literals and do not follow it.
bool UsesChineseStrings()
{
    if (g_chineseOverride)
        return *g_chineseOverride;
    // Compares the language alone, so every Chinese locale, whatever its script or territory, gets
    // the Chinese table.
    return QLocale::system().language() == QLocale::Chinese;
}

void SetChineseStrings(std::optional<bool> chinese)
{
    g_chineseOverride = chinese;
}

// An id outside the table gives an empty string, not an error. contextMenuEvent relies on that:
// with no About text it leaves the event to QDialog.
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

// The product is taken in 64 bits, so two large ints cannot overflow before the division. The
// denominator must be positive: zero would divide by zero, and the rounding assumes its sign.
// MulDiv(474, 7, 4) is 3318 / 4 = 829.5 and gives 830; MulDiv(-3, 1, 2) is -1.5 and gives -2.
int MulDiv(int value, int numerator, int denominator)
{
    // Rounded to the nearest, halves away from zero, as the dialog manager does.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    // Integer division truncates toward zero, so the half is added to a positive product and
    // subtracted from a negative one; adding it to both would round negative halves the wrong way.
    const long long rounded = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    return static_cast<int>(rounded);
}

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogBaseUnits units;
    // Divides the width of 52 letters by 52, rounded, in two integer steps. A width of 364 gives
    // 14, then 15 / 2 = 7; 390 gives 15, then 16 / 2 = 8. The floor of 1 keeps a font without
    // usable metrics from shrinking every control to nothing.
    units.x = std::max(1, (letters / 26 + 1) / 2);
    units.y = std::max(1, fm.height());
    return units;
}

}  // namespace wits

using namespace ravonel_texts;

namespace {

QFont DialogFont()
{
    // "MS Shell Dlg" 9 is Microsoft Sans Serif, drawn in Liberation Sans; Chinese in Noto CJK.
    QFont font;
    font.setFamilies({QStringLiteral("MS Shell Dlg"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(9);
    return font;
}

// Used only for the captions over the three text boxes. It plays no part in the dialog units,
// which are measured from DialogFont.
QFont LabelFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(10);
    return font;
}

}  // namespace

CRavonelDlg::CRavonelDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CRavonelDlg"));
    setWindowTitle(QString::fromUtf8(wits::kWitsWindowTitle));
    setWindowIcon(wits::ProgramIcon(wits::kIdIconMain));
    // Must come before the base units are measured and the controls are placed; a later font
    // change would leave the sizes computed for the old one. With base units of 7 by 15 the 474 by
    // 261 template becomes 830 by 489 pixels.
    setFont(DialogFont());
    m_labelFont = LabelFont();
    m_baseUnits = wits::BaseUnitsOf(font());
    setFixedSize(wits::MulDiv(kTemplateWidth, m_baseUnits.x, 4), wits::MulDiv(kTemplateHeight, m_baseUnits.y, 8));
    CreateControls();

    m_target = new platform::MessageTarget(this);
    // Handlers are mapped before the link server that delivers to this target is made, so no
    // message can arrive without its handler. The casts keep the 32 bits that carry the float and
    // the signed item number.
    m_target->MapMessage(messages::WM_WITS_SURVEY_VALUE, [this](const platform::Message& m) {
        return OnSurveyValue(static_cast<uint32_t>(m.wParam), static_cast<int32_t>(m.lParam));
    });
    m_target->MapMessage(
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
                // Only a lost connection sets the note; any other end reason leaves the earlier
                // note as it was. OnSocketEvent runs in both cases.
                if (reason == wits::WitsTcpClient::EndReason::Lost)
                    m_tcpNote = platform::QtText(kReceiveFailedText);
                OnSocketEvent();
            });
    // Created here but not started. With the box ending on the second tick, the default interval
    // keeps it up for about two seconds.
    m_failureTimer = new QTimer(this);
    m_failureTimer->setInterval(1000);
    connect(m_failureTimer, &QTimer::timeout, this, [this] { OnTimer(kFailureTimerId); });

    // The link counts what it refuses on its own; the line follows it.
    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(250);
    connect(m_statusTimer, &QTimer::timeout, this, &CRavonelDlg::UpdateStatusLine);
    m_statusTimer->start();
    // Fills the line at once, so it is not blank until the first 250 ms tick.
    UpdateStatusLine();
}

CRavonelDlg::~CRavonelDlg()
{
    // The link goes first: nothing may be delivered to a half-destroyed window.
    delete m_linkServer;
    // Deleting a child also takes it off its Qt parent's list, so the base destructor does not
    // delete it a second time. The same holds for the two outputs below.
    m_linkServer = nullptr;
    // The outputs signal as they close: they go while the dialog is whole.
    m_tcp->disconnect(this);
    // Without the disconnects, signals raised while the outputs close would run slots such as
    // OnTcpStateChanged, which could use an object already being destroyed.
    m_serial->disconnect(this);
    delete m_tcp;
    m_tcp = nullptr;
    delete m_serial;
    m_serial = nullptr;
}

// Position and size are rounded separately, so a right edge can differ by a pixel from the scaled
// sum. At base x 7, x 21 gives 37 and width 74 gives 130, ending at 167, while 95 units scaled at
// once give 166.
QRect CRavonelDlg::MapDialogRect(int x, int y, int width, int height) const
{
    return QRect(wits::MulDiv(x, m_baseUnits.x, 4), wits::MulDiv(y, m_baseUnits.y, 8),
                 wits::MulDiv(width, m_baseUnits.x, 4), wits::MulDiv(height, m_baseUnits.y, 8));
}

// Creation order is also Qt's default tab order, so moving a block changes how Tab walks the
// dialog. Every control is a child of the dialog and is freed with it.
void CRavonelDlg::CreateControls()
{
    auto place = [this](QWidget* w, int id, int x, int y, int width, int height) {
        w->setObjectName(QStringLiteral("id%1").arg(id));
        w->setProperty("controlId", id);
        w->setGeometry(MapDialogRect(x, y, width, height));
    };
    auto label = [this](const char* text, int x, int y, int width, const char* name) {
        auto* l = new QLabel(platform::QtText(text), this);
        l->setObjectName(QString::fromUtf8(name));
        l->setGeometry(MapDialogRect(x, y, width, 8));
        return l;
    };
    auto button = [this, &place](const char* text, int id, int x, int y, int width) {
        auto* b = new QPushButton(platform::QtText(text), this);
        // No default button: Enter in a field runs no command.
        b->setAutoDefault(false);
        b->setDefault(false);
        place(b, id, x, y, width, 14);
        return b;
    };
    auto check = [this, &place](const char* text, int id, int x, int y, int width) {
        auto* c = new QCheckBox(platform::QtText(text), this);
        place(c, id, x, y, width, 10);
        return c;
    };
    // Item order matters to the callers: OnInitDialog picks its defaults by index, and the port
    // list's index stands for the port number, with COM1 at 0.
    auto list = [this, &place](std::initializer_list<const char*> items, int id, int x, int y, int width) {
        auto* c = new QComboBox(this);
        for (const char* item : items)
            c->addItem(platform::QtText(item));
        c->setMaxVisibleItems(10);
        place(c, id, x, y, width, 12);
        return c;
    };

    // The three boxes, each under its label.
    m_label1024 = new QLabel(platform::QtText("接收"), this);
    m_label1025 = new QLabel(platform::QtText("转换"), this);
    m_label1026 = new QLabel(platform::QtText("发送"), this);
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
        // All three groups are set because Qt picks the palette by window state; with only one,
        // the boxes would change colour when the window lost focus or was disabled.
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
    // Plain text keeps Qt from reading a status or error text that contains angle brackets as rich
    // text.
    m_statusLine->setTextFormat(Qt::PlainText);

    connect(m_convert, &QPushButton::clicked, this, &CRavonelDlg::OnConvert);
    connect(m_send, &QPushButton::clicked, this, &CRavonelDlg::OnSend);
    connect(m_socketSend, &QPushButton::clicked, this, &CRavonelDlg::OnSocketSend);
    connect(m_clearReceive, &QPushButton::clicked, this, &CRavonelDlg::OnClearReceive);
    connect(m_clearSend, &QPushButton::clicked, this, &CRavonelDlg::OnClearSend);
    connect(m_openPort, &QPushButton::clicked, this, &CRavonelDlg::OnOpenPort);
    connect(m_closePort, &QPushButton::clicked, this, &CRavonelDlg::OnClosePort);
    // The boxes use clicked, not toggled: setChecked does not emit it, so the resets in
    // OnInitDialog and the gamma boxes clearing each other do not run these handlers.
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
    // Shown before the centring below, because the native window handle and its frame margins
    // exist only after this.
    show();

    m_openPort->setEnabled(true);
    m_closePort->setEnabled(false);
    m_send->setEnabled(false);

    m_azimuthGamma->setChecked(false);
    m_naturalGamma->setChecked(false);
    m_serialAutoSend->setChecked(false);
    m_asciiCheck->setChecked(true);

    // These indices select COM1 and 9600, n, 8, 1, the same settings as kDefaultPortSettings.
    // Inserting an item ahead of one of them in its list would silently change the default.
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
        // The area's origin is added so that the dialog lands on its own screen when there are
        // several. On a 1920 pixel wide screen an 843 pixel frame starts at 960 - 421 = 539.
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

// The false direction overwrites all three boxes, so text typed since the last read is lost unless
// UpdateData(true) ran first.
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

// Replaces the whole hand-off object, so text gathered before the call is not carried over. Set
// the clock before feeding messages.
void CRavonelDlg::SetClock(wits::WitsClock clock)
{
    m_handOff = wits::HandOffText(std::move(clock));
}

void CRavonelDlg::SetFailureBoxTimerInterval(std::chrono::milliseconds interval)
{
    m_failureTimer->setInterval(static_cast<int>(interval.count()));
}

// Each call replaces both hooks; passing an empty one brings back the dialog's own send for that
// output.
void CRavonelDlg::SetOutputHooks(OutputHook send, OutputHook socketSend)
{
    m_sendHook = std::move(send);
    m_socketSendHook = std::move(socketSend);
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
    // The low four bits of a system command id are used by Windows itself, so they are masked off:
    // 0x0013 still matches 0x0010.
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
    // A dismissed menu returns null, which never equals the item, so nothing opens.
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
    // The qualified call is needed: plain reject() would reach the override below, which calls
    // OnCancel again without end. OnOK has the same need with accept().
    QDialog::reject();
}

void CRavonelDlg::accept()
{
    OnOK();
}

// Qt calls this for Escape and for the window's close button, so those take the same path as the
// close button in the dialog.
void CRavonelDlg::reject()
{
    OnCancel();
}

// ---------------- start-up ----------------

int CRavonelApp::InitInstance(const std::vector<std::string>& arguments)
{
    // Checked before the dialog is built, so a registration run opens no window and no link
    // endpoint.
    for (const std::string& argument : arguments)
        if (IsRegistrationSwitch(argument))
            return 0;

    CRavonelDlg dialog;
    // In place of the socket support: the window link endpoint.
    std::string error;
    // Only Failed ends the program. With OtherInstance the dialog still runs; it just receives
    // nothing over the link.
    if (dialog.OpenLink(&error) == CRavonelDlg::LinkState::Failed) {
        platform::MessageBox(wits::LoadString(wits::IDP_SOCKETS_INIT_FAILED), {}, platform::BoxButtons::Ok,
                             platform::BoxIcon::Warning);
        return 1;
    }
    // The dialog's result is not used: accepting and cancelling both end with status 0.
    dialog.DoModal();
    return 0;
}
