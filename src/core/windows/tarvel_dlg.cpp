/*
 * Polls the probe for azimuthal gamma or resistivity and shows each kind of reply as text in its
 * own read-only box. A start button arms one timer and stops the other, OnTimer sends the matching
 * request over the frame's line, and the reply comes back through a route registered in the
 * constructor. Handlers only queue a copy of the payload; conversion and display follow from the
 * event loop. Hiding the dialog stops the polling. A frame passed in must outlive the dialog,
 * whose destructor removes the routes through it.
 */
#include "core/windows/tarvel_dlg.h"

#include "core/devices/device_replies.h"
#include "core/devices/lwd_bridge.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"

#include <QFontMetricsF>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <span>
#include <vector>

namespace {

// The reply texts end their lines with "\r\n"; the edit wants plain line breaks.
QString EditText(const std::string& text)
{
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

QPlainTextEdit* MakeReplyEdit(QWidget* parent, int id)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QStringLiteral("edit%1").arg(id));
    edit->setProperty("controlId", id);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab stops of eight average characters, as the labels and values of the texts expect.
    edit->setTabStopDistance(QFontMetricsF(edit->font()).averageCharWidth() * 8);
    return edit;
}

QPushButton* MakeStartButton(QWidget* parent, int id)
{
    auto* button = new QPushButton(QString::fromUtf8("开始"), parent);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setProperty("controlId", id);
    // Push buttons in a QDialog are auto-default, so Enter could press one; with this off, Enter
    // does not start a poll.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TarvelDlg::TarvelDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TarvelDlg"));
    BuildControls();
}

// The delegated constructor builds the controls first, so both edits exist before a route can
// deliver a reply.
TarvelDlg::TarvelDlg(CMainFrame& frame, QWidget* parent) : TarvelDlg(parent)
{
    m_frame = &frame;
    m_gammaRoute = frame.Line().AddRoute(DeviceKind::Probe, probereply::kAzimuthalGamma,
                                  [this](const DeviceFrame& f) { return OnAzimuthalGammaReply(f); });
    m_resistivityRoute = frame.Line().AddRoute(DeviceKind::Probe, probereply::kResistivity,
                                        [this](const DeviceFrame& f) { return OnResistivityReply(f); });
}

TarvelDlg::~TarvelDlg()
{
    // Needed here as well as in hideEvent: once this destructor is done, a hide from the base
    // class no longer reaches this class's override.
    StopPolling();
    if (m_frame) {
        // The handlers capture this, so they must leave the line before the object is gone.
        m_frame->Line().RemoveRoute(m_gammaRoute);
        m_frame->Line().RemoveRoute(m_resistivityRoute);
    }
}

void TarvelDlg::BuildControls()
{
    setWindowTitle(QString::fromUtf8("LWD测试"));
    setModal(true);

    m_gammaText = MakeReplyEdit(this, IDC_AZIMUTHAL_GAMMA_TEXT);
    m_resistivityText = MakeReplyEdit(this, IDC_RESISTIVITY_TEXT);
    m_startGit = MakeStartButton(this, IDC_START_GIT);
    m_startRit = MakeStartButton(this, IDC_START_RIT);

    auto group = [this](const char* title, QPlainTextEdit* edit, QPushButton* start) {
        auto* box = new QGroupBox(QString::fromLatin1(title), this);
        box->setObjectName(QStringLiteral("group%1").arg(QString::fromLatin1(title)));
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(edit, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(start);
        layout->addLayout(buttons);
        return box;
    };
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group("GIT", m_gammaText, m_startGit), 1);
    layout->addWidget(group("RIT", m_resistivityText, m_startRit), 1);

    // The resistivity text has 28 lines: both edits show all of it without scrolling.
    const QFontMetricsF metrics(m_gammaText->font());
    // 29 lines leave one spare beyond the 28 of text. With a line spacing of 16 and a frame of 1,
    // the height is 29 * 16 + 2 * 1 + 8 = 474.
    const int height = static_cast<int>(metrics.lineSpacing() * 29 + 2 * m_gammaText->frameWidth() + 8);
    m_gammaText->setMinimumSize(static_cast<int>(metrics.averageCharWidth() * 34), height);
    m_resistivityText->setMinimumSize(static_cast<int>(metrics.averageCharWidth() * 56), height);

    connect(m_startGit, &QPushButton::clicked, this, &TarvelDlg::OnStartGit);
    connect(m_startRit, &QPushButton::clicked, this, &TarvelDlg::OnStartRit);
    m_timers.MapTimer([this](int id) { OnTimer(id); });
}

double TarvelDlg::CalVAR(int value, const char* channel)
{
    return LwdBridge::Instance().CalVAR(value, channel);
}

int TarvelDlg::DoModal()
{
    return exec();
}

void TarvelDlg::OnStartGit()
{
    // Setting a running timer again restarts it: pressing twice keeps one poll a second.
    m_timers.SetTimer(kGammaTimer, kPollPeriodMs);
    // One kind of request runs at a time. The other box keeps its text, and a late reply of that
    // kind is still shown, as only visibility is checked.
    m_timers.KillTimer(kResistivityTimer);
}

void TarvelDlg::OnStartRit()
{
    m_timers.SetTimer(kResistivityTimer, kPollPeriodMs);
    m_timers.KillTimer(kGammaTimer);
}

void TarvelDlg::OnTimer(int timerId)
{
    // Without a frame there is no line to send on, so the timers run without effect.
    if (!m_frame)
        return;
    if (timerId == kGammaTimer)
        m_frame->Line().RequestAzimuthalGamma();
    else if (timerId == kResistivityTimer)
        m_frame->Line().RequestResistivity();
}

void TarvelDlg::StopPolling()
{
    m_timers.KillTimer(kGammaTimer);
    m_timers.KillTimer(kResistivityTimer);
}

void TarvelDlg::showEvent(QShowEvent* event)
{
    // The dialog keeps nothing between showings.
    m_gammaText->clear();
    m_resistivityText->clear();
    QDialog::showEvent(event);
}

void TarvelDlg::hideEvent(QHideEvent* event)
{
    // Every way of closing (button of the caption, Esc, the frame) ends up here.
    StopPolling();
    QDialog::hideEvent(event);
}

// The conversion may open the library's box, whose message loop must not run inside the
// frame's dispatch: the payload is copied and converted once the dispatch has returned.
bool TarvelDlg::ShowConvertedReply(const DeviceFrame& frame, QPlainTextEdit* TarvelDlg::*field, ReplyText convert)
{
    if (!isVisible())
        return false;
    // The span only refers to the frame's bytes, so the lambda below takes its own copy for use
    // after this handler has returned.
    const std::span<const uint8_t> payload = frame.Payload();
    // Becomes null if the dialog is destroyed, which the queued call tests before it touches a
    // member.
    QPointer<TarvelDlg> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, field, convert, bytes = std::vector<uint8_t>(payload.begin(), payload.end())] {
            if (!self || !self->isVisible())
                return;
            // Visibility was tested again above because the dialog may close between queuing and
            // this call.
            const std::optional<std::string> text = convert(bytes, &TarvelDlg::CalVAR);
            // A box opened by the conversion runs its own message loop, in which the dialog can be
            // destroyed, hence the second test of self. When the conversion gives no text, the
            // previous reply stays on screen.
            if (self && text)
                (self->*field)->setPlainText(EditText(*text));
        },
        Qt::QueuedConnection);
    return true;
}

bool TarvelDlg::OnAzimuthalGammaReply(const DeviceFrame& frame)
{
    return ShowConvertedReply(frame, &TarvelDlg::m_gammaText, &AzimuthalGammaText);
}

bool TarvelDlg::OnResistivityReply(const DeviceFrame& frame)
{
    return ShowConvertedReply(frame, &TarvelDlg::m_resistivityText, &ResistivityText);
}
