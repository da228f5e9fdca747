#pragma once
// The Wits program's one window, CRavonelDlg ("Wits"), and its start-up, CRavonelApp.
// The dialog receives Pelorin's survey values and records over the window link, turns them
// into WITS records (wits_convert.h, value_hand_off.h) and hands each record to the serial and
// TCP outputs through two hooks.

#include "platform/message_target.h"
#include "platform/window_link_qt.h"
#include "wits/value_hand_off.h"
#include "wits/wits_tcp_client.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CCrlfEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace wits {

class WitsSerialPort;

// The string table: Chinese, or English when the system's language is not Chinese.
inline constexpr int IDP_OLE_INIT_FAILED = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDP_SOCKETS_INIT_FAILED = 103;
std::string LoadString(int id);  // UTF-8; empty for an unknown id
bool UsesChineseStrings();
// Tests: force one table (nullopt: follow the system locale again).
void SetChineseStrings(std::optional<bool> chinese);

// The dialog manager's base units of a font: the average width of the 52 Latin letters,
// rounded, and the font's height. A template's x and widths scale by baseX / 4, its y and
// heights by baseY / 8, rounded to the nearest pixel.
struct DialogBaseUnits {
    int x = 1;
    int y = 1;
};
DialogBaseUnits BaseUnitsOf(const QFont& font);
int MulDiv(int value, int numerator, int denominator);

// The title Pelorin addresses its hand-off to.
inline constexpr char kWitsWindowTitle[] = "Wits";

}  // namespace wits

class CRavonelDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 102;
    static constexpr int IDM_ABOUTBOX = 0x0010;
    // Dialog template size in dialog units.
    static constexpr int kTemplateWidth = 474;
    static constexpr int kTemplateHeight = 261;
    static constexpr int kEditColour[3] = {250, 249, 222};

    explicit CRavonelDlg(QWidget* parent = nullptr);
    ~CRavonelDlg() override;

    // ---- the receiving end of the window link ----
    enum class LinkState {
        NotOpen,        // OpenLink not called yet
        Receiving,      // this window holds the endpoint under "Wits"
        OtherInstance,  // another Wits holds it: this one receives nothing
        Failed,         // the endpoint cannot be opened (link folder unfit, system error)
    };
    // Opens the endpoint in the run's link folder.
    LinkState OpenLink(std::string* error = nullptr);
    LinkState GetLinkState() const { return m_linkState; }
    platform::WindowLinkServer& LinkServer() { return *m_linkServer; }
    platform::MessageTarget& Target() { return *m_target; }

    // Messages refused since the start; the status line shows them.
    struct RefusedCounts {
        uint64_t otherUser = 0;     // peers of another uid (or too many peers)
        uint64_t malformed = 0;     // cut frames, wrong sizes, unknown kinds, payloads over 252 bytes
        uint64_t notAccepted = 0;   // well-formed posts of a message number Wits does not take
        uint64_t nonFinite = 0;     // NaN or inf in a survey value or a record field
        uint64_t Total() const { return otherUser + malformed + notAccepted + nonFinite; }
    };
    RefusedCounts Refused() const;
    // Unknown survey items that came while the "格式错误" box was open: counted, not boxed.
    uint64_t UnboxedFormatErrors() const { return m_unboxedFormatErrors; }
    QString StatusText() const;
    void UpdateStatusLine();

    // ---- seams for tests ----
    void SetClock(wits::WitsClock clock);
    // The serial and socket auto-sends after a conversion run these; an empty hook means the
    // dialog's own OnSend or OnSocketSend.
    using OutputHook = std::function<void()>;
    void SetOutputHooks(OutputHook send, OutputHook socketSend);
    // The send-failure box's timer (1 s); it ends the box on its second tick.
    void SetFailureBoxTimerInterval(std::chrono::milliseconds interval);

    // ---- the outputs ----
    wits::WitsSerialPort& SerialPort() { return *m_serial; }
    wits::WitsTcpClient& TcpClient() { return *m_tcp; }
    // Automatic sends that did not go out: skipped (port closed or failed, no connection) or
    // dropped whole (the output's queue was full). The status line shows them.
    struct OutputCounts {
        uint64_t serialSkipped = 0;
        uint64_t serialDropped = 0;
        uint64_t tcpSkipped = 0;
        uint64_t tcpDropped = 0;
        uint64_t unboxedSendFailures = 0;  // failed manual sends while the failure box was open
    };
    OutputCounts GetOutputCounts() const { return m_outputCounts; }
    // The receive text keeps at most this many characters, cut at a whole "%02X " group.
    static constexpr std::size_t kMaxReceiveText = 64 * 1024;

    // ---- the dialog ----
    bool OnInitDialog();
    int DoModal();

    // Data exchange with the three boxes: true reads the boxes into the texts, false shows the
    // texts in the boxes.
    void UpdateData(bool saveAndValidate);

    // WM_WITS_SURVEY_VALUE: wParam the float's bits, lParam the item.
    intptr_t OnSurveyValue(uint32_t wParam, int32_t lParam);
    // WM_COPYDATA: the data code and the listener's copy of the block.
    intptr_t OnCopyData(uint32_t code, std::span<const uint8_t> block);
    // Button 1015 "转换": converts what the receive box shows.
    void OnConvert();
    void OnOpenPort();
    void OnClosePort();
    void OnSerialAutoSendCheck();
    void OnSend();
    // Bytes the serial peer sent (the port's receive event).
    void OnCommEvent(const QByteArray& bytes);
    void OnConnectSocket();
    bool ConnectSocket(const QString& addressText, const QString& portText);
    void OnSocketSend();
    // Everything the server sends is read and dropped by the client; a receive error ends the
    // connection and is noted in the status line.
    void OnSocketEvent();
    // Timer 1: the send-failure box's ticks.
    void OnTimer(int id);
    void OnSocketAutoSendCheck();
    void OnSocketAutoSendSurveyCheck();
    bool FailureBoxOpen() const { return m_failureBoxOpen; }
    void OnClearReceive();
    void OnClearSend();
    void OnNaturalGammaCheck();
    void OnAzimuthGammaCheck();
    void OnSysCommand(int id);
    void OnOK();
    void OnCancel();

    bool SurveyMark() const { return m_surveyMark; }
    const std::u16string& ReceiveText() const { return m_receiveText; }
    const std::u16string& ConvertedText() const { return m_convertedText; }
    const std::u16string& SendText() const { return m_sendText; }
    // The copy of the receive text that only hand-off messages and "接收清除" change.
    const std::u16string& HandOffText() const { return m_handOff.Text(); }

    // Maps a rectangle of the template (dialog units) to pixels of this dialog's font.
    QRect MapDialogRect(int x, int y, int width, int height) const;
    wits::DialogBaseUnits BaseUnits() const { return m_baseUnits; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls();
    void RunConversion(const std::u16string& receive, bool fromBox);
    void ShowFormatErrorBox();
    void CallHook(const OutputHook& hook, void (CRavonelDlg::*own)());
    void ShowSendFailureBox();
    void OnTcpStateChanged();
    void ShowConnectFailedBox();
    void RefreshReceiveBox(std::size_t appendedFrom, std::size_t cutFront, bool cutHadBreaks);

    // Controls, by template id.
    QLabel* m_label1024 = nullptr;
    QLabel* m_label1025 = nullptr;
    QLabel* m_label1026 = nullptr;
    CCrlfEdit* m_receiveEdit = nullptr;    // 1010
    CCrlfEdit* m_convertedEdit = nullptr;  // 1011
    CCrlfEdit* m_sendEdit = nullptr;       // 1012
    QWidget* m_serialControl = nullptr;    // 1014, no picture of its own
    QComboBox* m_portList = nullptr;       // 1013
    QComboBox* m_baudList = nullptr;       // 1019
    QComboBox* m_dataBitList = nullptr;    // 1020
    QComboBox* m_parityList = nullptr;     // 1021
    QComboBox* m_stopBitList = nullptr;    // 1022
    QPushButton* m_openPort = nullptr;     // 1006
    QPushButton* m_closePort = nullptr;    // 1016
    QPushButton* m_send = nullptr;         // 1007
    QPushButton* m_convert = nullptr;      // 1015
    QPushButton* m_clearReceive = nullptr; // 1008
    QPushButton* m_clearSend = nullptr;    // 1009
    QCheckBox* m_receiveCheck = nullptr;   // 1031
    QCheckBox* m_asciiCheck = nullptr;     // 1023
    QCheckBox* m_serialAutoSend = nullptr; // 1018
    QCheckBox* m_naturalGamma = nullptr;   // 1028
    QCheckBox* m_azimuthGamma = nullptr;   // 1017
    QLineEdit* m_ipEdit = nullptr;         // 1033
    QLineEdit* m_portEdit = nullptr;       // 1032
    QPushButton* m_connectSocket = nullptr;      // 1030
    QPushButton* m_socketSend = nullptr;         // 1029
    QCheckBox* m_socketAutoSend = nullptr;       // 1027
    QCheckBox* m_socketSurveyAutoSend = nullptr; // 1034
    QPushButton* m_closeButton = nullptr;        // 2
    QLabel* m_statusLine = nullptr;

    QFont m_labelFont;
    wits::DialogBaseUnits m_baseUnits;

    std::u16string m_receiveText;
    std::u16string m_convertedText;
    std::u16string m_sendText;
    bool m_surveyMark = false;
    wits::HandOffText m_handOff;

    OutputHook m_sendHook;
    OutputHook m_socketSendHook;

    platform::MessageTarget* m_target = nullptr;
    platform::WindowLinkServer* m_linkServer = nullptr;
    QTimer* m_statusTimer = nullptr;
    LinkState m_linkState = LinkState::NotOpen;
    std::string m_linkError;

    uint64_t m_refusedNonFinite = 0;
    uint64_t m_refusedOversize = 0;
    uint64_t m_unboxedFormatErrors = 0;
    bool m_formatBoxOpen = false;

    wits::WitsSerialPort* m_serial = nullptr;
    wits::WitsTcpClient* m_tcp = nullptr;
    OutputCounts m_outputCounts;
    bool m_automaticSocketSend = false;
    QString m_tcpNote;  // "接收数据失败!" after a receive error
    // Whether the receive box still shows what the last receive event set (the receive text of
    // m_receiveShownSize characters and a line break): new bytes are then appended, not reset.
    enum class ReceiveBoxState { Changed, Updating, Holds };
    ReceiveBoxState m_receiveBoxState = ReceiveBoxState::Changed;
    std::size_t m_receiveShownSize = 0;

    QTimer* m_failureTimer = nullptr;  // timer 1
    int m_failureTicks = 0;
    bool m_failureBoxOpen = false;
    int m_failureBoxIndex = -1;
};

// The program's start-up, once the QApplication exists: registration switches end at once;
// the link endpoint is opened (string 103 and the end when it cannot be); the dialog runs; the
// program ends when it closes.
class CRavonelApp {
public:
    // The process's exit status: 0 after the dialog or a registration switch, 1 when the link
    // endpoint could not be opened.
    int InitInstance(const std::vector<std::string>& arguments);
};
