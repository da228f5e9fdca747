/*
 * Asks the gamma probe for its settings and shows what comes back. A button or timer tick sends a
 * request on the rig line; the answer arrives separately through a route, which parses the payload
 * and calls one of the Show methods. ProbeClockEdits runs the two clock timers on the same
 * m_target as the dialog's live timer, so ticks of all three reach OnTimer(). OnInitDialog() has
 * to run before exec(), since it marks the dialog as shown and opens the clock; done() reverses
 * both.
 */
#include "depth/gamma_probe/gm_set_dlg.h"

#include "core/devices/device_payloads.h"
#include "core/devices/device_replies.h"
#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "shared/dialog_buttons.h"
#include "platform/qt_text.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr char kTimePattern[] = "%Y-%m-%d %H:%M:%S";

}  // namespace

// m_clock is given m_target while it is being constructed. Members are built in the order the
// class declares them, so m_target has to stay declared before m_clock.
CGmSetDlg::CGmSetDlg(CMainFrame& frame, QWidget* parent)
    : QDialog(parent), m_frame(frame), m_target(this), m_clock(frame, m_target, kTimePattern)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    m_target.MapTimer([this](int id) { OnTimer(id); });

    auto* layout = new QVBoxLayout(this);
    auto group = [&](const char* title) {
        auto* box = new QGroupBox(QString::fromUtf8(title), this);
        auto* grid = new QGridLayout(box);
        layout->addWidget(box);
        return grid;
    };
    // A null label leaves column 0 empty. The object name is the key Edit() searches by: id 1149
    // becomes "edit1149", and a change of this format must be made in both places.
    auto edit = [&](QGridLayout* grid, int id, const char* label, int row, bool readOnly = true) {
        if (label)
            grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("edit%1").arg(id));
        e->setReadOnly(readOnly);
        grid->addWidget(e, row, 1);
        return e;
    };
    // AddDialogButton() appends to a box layout, so each button gets a small row of its own, which
    // is then placed in the grid cell.
    auto button = [&](QGridLayout* grid, int id, const char* text, int row, int column) {
        auto* row_ = new QHBoxLayout;
        QPushButton* b = AddDialogButton(this, row_, id, text);
        grid->addLayout(row_, row, column);
        return b;
    };

    QGridLayout* info = group("探管信息");
    edit(info, kNumberEdit, "探管编号", 0);
    edit(info, kCalibrationDateEdit, "标定日期", 1);
    QPushButton* readInfo = button(info, kReadInfoButton, "读取", 0, 2);

    QGridLayout* usage = group("使用时间");
    edit(usage, kUsageEdit, nullptr, 0);
    QPushButton* readUsage = button(usage, kReadUsageButton, "读取", 0, 2);
    button(usage, kClearUsageButton, "清空", 1, 2)->setEnabled(false);

    QGridLayout* clock = group("时钟设置");
    edit(clock, kPcClockEdit, "当前时间", 0);
    edit(clock, kProbeClockEdit, "探管时间", 1);
    QPushButton* setClock = button(clock, kSetClockButton, "校准时间", 0, 2);
    QPushButton* readClock = button(clock, kReadClockButton, "读取", 1, 2);

    QGridLayout* interval = group("采样间隔");
    // The false makes this the one line edit the user can type into. An interval reply overwrites
    // whatever is typed there.
    edit(interval, kIntervalEdit, nullptr, 0, false);
    interval->addWidget(new QLabel(QString::fromUtf8("秒"), this), 0, 2);
    QPushButton* readInterval = button(interval, kReadIntervalButton, "读取", 0, 3);
    button(interval, kSetIntervalButton, "设置", 0, 4)->setEnabled(false);

    auto* liveRow = new QHBoxLayout;
    QPushButton* live = AddDialogButton(this, liveRow, kLiveButton, "实时API");
    m_liveEdit = new QPlainTextEdit(this);
    m_liveEdit->setObjectName(QStringLiteral("edit%1").arg(kLiveEdit));
    m_liveEdit->setReadOnly(true);
    liveRow->addWidget(m_liveEdit);
    layout->addLayout(liveRow);

    // This has to follow the creation of the edits: Edit() looks them up among the children and
    // would return null before they exist.
    m_clock.Attach(Edit(kPcClockEdit), Edit(kProbeClockEdit));

    connect(readInfo, &QPushButton::clicked, this, [this] { OnReadProbeInfo(); });
    connect(readUsage, &QPushButton::clicked, this, [this] { OnReadUsageTime(); });
    connect(setClock, &QPushButton::clicked, this, [this] { OnSetClock(); });
    connect(readClock, &QPushButton::clicked, this, [this] { OnReadClock(); });
    connect(readInterval, &QPushButton::clicked, this, [this] { OnReadInterval(); });
    connect(live, &QPushButton::clicked, this, [this] { OnLiveApi(); });
}

CGmSetDlg::~CGmSetDlg() = default;

// Returns null for an id that has no line edit. The Show methods use the result unchecked, so they
// rely on the ids created in the constructor.
QLineEdit* CGmSetDlg::Edit(int id) const
{
    return findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
}

void CGmSetDlg::OnInitDialog()
{
    // The object is reused between openings, so readings of the last session are wiped before they
    // can pass for fresh ones. The clock opens after this, so nothing it writes is erased.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        e->clear();
    m_liveEdit->clear();
    m_shown = true;
    m_clock.Open();
}

int CGmSetDlg::ShowModal()
{
    OnInitDialog();
    return exec();
}

void CGmSetDlg::OnTimer(int timerId)
{
    // The first two ids come from ProbeClockEdits, and kLiveTimer must differ from them; a clash
    // would not compile, as the case labels would repeat. The probe clock and live ticks just send
    // a request, and the edits change when the reply is routed.
    switch (timerId) {
    case kPcClockTimer: m_clock.ShowPcClock(); break;
    case kProbeClockTimer: m_frame.Line().GammaReadClock(); break;
    case kLiveTimer: m_frame.Line().SendGammaCommand(gammacmd::kRealtimeTest); break;
    default: break;
    }
}

void CGmSetDlg::OnSetClock()
{
    m_frame.Line().GammaSetClock();
}

void CGmSetDlg::OnReadClock()
{
    // Starts a repeated read, not a single one: the ticks come back to OnTimer() as
    // kProbeClockTimer, and each sends a clock request.
    m_clock.StartProbeClockRead();
}

void CGmSetDlg::OnReadInterval()
{
    m_frame.Line().GammaReadInterval();
}

void CGmSetDlg::OnReadProbeInfo()
{
    m_frame.Line().SendGammaCommand(gammacmd::kReadIdentity);
}

void CGmSetDlg::OnReadUsageTime()
{
    m_frame.Line().SendGammaCommand(gammacmd::kReadUsage);
}

void CGmSetDlg::OnLiveApi()
{
    // No command is sent here. OnTimer() sends one at each tick until done() kills the timer.
    m_target.SetTimer(kLiveTimer, kTimerPeriodMs);
}

void CGmSetDlg::ShowProbeTime(const platform::OleDateTime& time)
{
    m_clock.ShowProbeTime(time);
}

void CGmSetDlg::ShowSamplingInterval(uint8_t interval)
{
    // The uint8_t is promoted to int, so a value of 10 appears as the digits "10" and not as a
    // character.
    Edit(kIntervalEdit)->setText(QString::number(interval));
}

void CGmSetDlg::ShowUsageText(const std::string& text)
{
    Edit(kUsageEdit)->setText(platform::QtText(text));
}

void CGmSetDlg::ShowIdentity(const std::string& number, const std::string& date)
{
    Edit(kNumberEdit)->setText(platform::QtText(number));
    Edit(kCalibrationDateEdit)->setText(platform::QtText(date));
}

void CGmSetDlg::ShowLiveText(const std::string& text)
{
    // Replaces the whole text, so the box holds the latest reply and does not grow while the live
    // timer runs.
    m_liveEdit->setPlainText(platform::QtText(text));
}

void CGmSetDlg::done(int result)
{
    // The timers end with the window.
    m_clock.Close();
    // OnLiveApi() starts this timer directly on m_target, outside m_clock, so it is stopped
    // separately. The dialog object lives on after closing, and a timer left running would keep
    // sending commands.
    m_target.KillTimer(kLiveTimer);
    m_shown = false;
    QDialog::done(result);
}

void InstallGammaSettingsCommand(CMainFrame& frame)
{
    // One dialog is built here, owned by the frame, and shown again at each command. The callbacks
    // hold a QPointer because they may still exist when the frame deletes its children.
    QPointer<CGmSetDlg> dialog = new CGmSetDlg(frame, &frame);
    frame.Shell().RegisterCommand(cmd::kGammaSettings, [dialog] {
        if (dialog)
            dialog->ShowModal();
    });
    // Each route refuses a reply while the dialog is closed (or one too short to parse).
    const auto route = [&frame, dialog](DeviceKind kind, uint8_t code, auto show) {
        // The bool each show function returns tells whether the payload parsed. On false the Show
        // method was not called, and the edits keep their text.
        AddShownDialogRoute(frame, kind, code, dialog, show);
    };
    using Payload = std::span<const uint8_t>;
    route(DeviceKind::Gamma, gammareply::kClockRead, [](CGmSetDlg& d, Payload p) {
        const std::optional<ProbeClockReading> clock = ParseGammaClock(p);
        if (clock)
            d.ShowProbeTime(clock->time);
        return clock.has_value();
    });
    // Shared by the gamma and the probe route below, as both kinds of device answer with an
    // interval that the same parser reads.
    const auto interval = [](CGmSetDlg& d, Payload p) {
        const std::optional<uint8_t> value = ParseSamplingInterval(p);
        if (value)
            d.ShowSamplingInterval(*value);
        return value.has_value();
    };
    route(DeviceKind::Gamma, gammareply::kInterval, interval);
    route(DeviceKind::Probe, probereply::kSamplingInterval, interval);
    route(DeviceKind::Gamma, gammareply::kUsageTime, [](CGmSetDlg& d, Payload p) {
        const std::optional<std::string> text = GammaUsageText(p);
        if (text)
            d.ShowUsageText(*text);
        return text.has_value();
    });
    route(DeviceKind::Gamma, gammareply::kIdentity, [](CGmSetDlg& d, Payload p) {
        const std::optional<GammaIdentityTexts> identity = ParseGammaIdentity(p);
        if (identity)
            d.ShowIdentity(identity->number, identity->date);
        return identity.has_value();
    });
    route(DeviceKind::Gamma, gammareply::kRealtime, [](CGmSetDlg& d, Payload p) {
        const std::optional<std::string> text = GammaRealtimeText(p);
        if (text)
            d.ShowLiveText(*text);
        return text.has_value();
    });
    // The probe clock's 6-byte form belongs to this dialog; the long form to the probe clock's.
    AddProbeClockRoutes(frame, dialog, true);
}
