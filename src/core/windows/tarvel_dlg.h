#pragma once
// "LWD测试": polls the LWD tool's azimuthal gamma (GIT) or resistivity (RIT) once a second and
// shows the text of each reply. Its conversion CalVAR uses nothing of the dialog, so the
// decoded-value list, the decode record dialog and the frame's reply handling reach it through
// a dialog that is never shown (constructed without a frame).
//
// A dialog built on a frame registers the routes of probe replies 209 and 210 on the frame's
// router for its whole life; the frame must outlive it (the frame holds it as a member).

#include "core/devices/device_replies.h"
#include "core/devices/frame_scanner.h"
#include "platform/message_target.h"

#include <QDialog>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

class CMainFrame;
class QPlainTextEdit;
class QPushButton;

class TarvelDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 390;
    // Controls; each control's objectName is given beside it.
    static constexpr int IDC_AZIMUTHAL_GAMMA_TEXT = 1202;  // "edit1202" (group "GIT")
    static constexpr int IDC_RESISTIVITY_TEXT = 1203;      // "edit1203" (group "RIT")
    static constexpr int IDC_START_GIT = 1208;             // "button1208" "开始"
    static constexpr int IDC_START_RIT = 1209;             // "button1209" "开始"
    // Timers: 1 polls gamma, 2 resistivity, both every second.
    static constexpr int kGammaTimer = 1;
    static constexpr int kResistivityTimer = 2;
    static constexpr int kPollPeriodMs = 1000;

    // Only the conversion bridge: no routes, no frame.
    explicit TarvelDlg(QWidget* parent = nullptr);
    // The test dialog of the frame: routes 209 and 210 go to its edits while it is shown.
    explicit TarvelDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~TarvelDlg() override;

    // One raw channel byte to its engineering value through the outside conversion library;
    // -1.0 (and one box at a time) when the library or its export cannot be had.
    static double CalVAR(int value, const char* channel);

    // Shows the dialog modally; both edits start empty.
    int DoModal();

    platform::MessageTarget& Timers() { return m_timers; }

public slots:
    void OnStartGit();
    void OnStartRit();
    void OnTimer(int timerId);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    bool OnAzimuthalGammaReply(const DeviceFrame& frame);
    bool OnResistivityReply(const DeviceFrame& frame);
    // A reply's text, converted after the dispatch, into one of the two text fields.
    using ReplyText = std::optional<std::string> (*)(std::span<const uint8_t>, const ChannelConverter&);
    bool ShowConvertedReply(const DeviceFrame& frame, QPlainTextEdit* TarvelDlg::*field, ReplyText convert);
    void StopPolling();

    CMainFrame* m_frame = nullptr;
    platform::MessageTarget m_timers;
    ReplyRouter::RouteId m_gammaRoute = 0;
    ReplyRouter::RouteId m_resistivityRoute = 0;

    QPlainTextEdit* m_gammaText = nullptr;
    QPlainTextEdit* m_resistivityText = nullptr;
    QPushButton* m_startGit = nullptr;
    QPushButton* m_startRit = nullptr;
};
