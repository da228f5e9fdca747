/*
 * Joins the depth window to the depth tracker: the window holds the controls, timers and boxes,
 * the tracker does the reckoning. Typed entries, readings, pressure blocks and ticks go into the
 * tracker, and what comes back (texts by control id, a refusal, file failures) is put on screen by
 * Apply. The tracker in turn asks the window for check marks, the time, the gamma coefficients and
 * the tally. Controls are found by number in m_controls, so they must be built before anything
 * uses them. The timers run only between a press of start and the next press of stop.
 */
#include "depth/tracking/depth_sys_dlg.h"

#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "depth/calibration/hookload_dlg.h"
#include "depth/tracking/pipe_tally_dlg.h"
#include "depth/calibration/winch_dlg.h"
#include "platform/qt_text.h"
#include "platform/prompts.h"
#include "shared/message_ids.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <set>

namespace ctl = depth::control;

namespace {

// One row of a group: a label, the control, and optionally a "←" button with its entry edit.
struct Field {
    int id;
    const char* label;
    // 0 means the row has no "←" button, and entry is then not used.
    int setButton = 0;
    int entry = 0;
};

}  // namespace

CDepthSysDlg::CDepthSysDlg(CMainFrame& frame, depth::DepthPaths paths)
    : QDialog(&frame), m_frame(frame), m_target(this), m_tracker(*this, *this, std::move(paths))
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString());
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    BuildControls();
    m_winch = std::make_unique<CWinchDlg>(m_tracker, this);
    m_hookload = std::make_unique<CHookLoadDlg>(frame, m_tracker, this);
    m_target.MapTimer([this](int id) { OnTimer(id); });
    // The block maximum of the latest pressure block, whatever LPARAM says.
    m_target.MapMessage(messages::WM_DATA_UPDATE, [this](const float& mpa, const platform::Message&) {
        Apply(m_tracker.OnDataUpdate(mpa));
        return intptr_t{1};
    });
    // Must come last: it sets fonts on controls that BuildControls made, and puts the tracker's
    // first texts into them.
    OnInitDialog();
}

// The timers stop before anything else because a failure box runs its own message loop, in which a
// tick could still reach the dialog.
CDepthSysDlg::~CDepthSysDlg()
{
    // OnDestroy: the tally window goes first, then the settings are saved.
    m_target.KillTimer(kPollTimer);
    m_target.KillTimer(kTimeLogTimer);
    m_target.KillTimer(kRateTimer);
    // Not left to Qt's parent clean-up: the tally was built on m_tracker, a member that is gone by
    // the time the base destructor deletes the children.
    if (m_pipeList)
        delete m_pipeList.data();
    if (auto failure = m_tracker.SaveDepthSettings())
        ShowFailures({*failure});
}

// Each control goes into m_controls under its id as it is made. The click connections come at the
// end because they look their buttons up there.
void CDepthSysDlg::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);

    auto addEdit = [this](int id, bool readOnly, QWidget* parent) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("edit%1").arg(id));
        edit->setReadOnly(readOnly);
        m_controls[id] = edit;
        return edit;
    };
    auto addButton = [this](int id, const char* text, QWidget* parent) {
        auto* button = new QPushButton(QString::fromUtf8(text), parent);
        button->setObjectName(QStringLiteral("button%1").arg(id));
        // Push buttons in a QDialog are auto-default, so Enter would press the focused one. With
        // this off, Enter goes to the default button, "应用".
        button->setAutoDefault(false);
        m_controls[id] = button;
        return button;
    };
    auto addCheck = [this](int id, const char* text, QWidget* parent) {
        auto* box = new QCheckBox(QString::fromUtf8(text), parent);
        box->setObjectName(QStringLiteral("check%1").arg(id));
        m_controls[id] = box;
        return box;
    };
    // Only the settings group's edits and the "←" entries take typing; every other edit shows.
    auto addGroup = [&](const char* title, const std::vector<Field>& fields, QBoxLayout* into, bool editable = false) {
        auto* box = new QGroupBox(QString::fromUtf8(title), this);
        auto* grid = new QGridLayout(box);
        int row = 0;
        for (const Field& f : fields) {
            grid->addWidget(new QLabel(QString::fromUtf8(f.label), box), row, 0);
            grid->addWidget(addEdit(f.id, !editable, box), row, 1);
            if (f.setButton) {
                QPushButton* set = addButton(f.setButton, "←", box);
                set->setMaximumWidth(32);
                grid->addWidget(set, row, 2);
                grid->addWidget(addEdit(f.entry, false, box), row, 3);
            }
            ++row;
        }
        into->addWidget(box);
        // The grid goes back to the caller, who may add rows below the fields.
        return std::make_pair(box, grid);
    };

    // "状态": the three large texts and the check boxes.
    auto [stateBox, stateGrid] = addGroup("状态",
                                          {{ctl::kDrillState, "钻进状态"},
                                           {ctl::kPumpPressure, "泵压"},
                                           {ctl::kRateOfPenetration, "钻时"}},
                                          top);
    // The three fields fill rows 0 to 2, so the check boxes begin at row 3. A field added to the
    // group would need these numbers moved.
    stateGrid->addWidget(addCheck(ctl::kForceDrilling, "强制钻进", stateBox), 3, 0);
    stateGrid->addWidget(addCheck(ctl::kForceNotDrilling, "强制非钻进", stateBox), 3, 1);
    stateGrid->addWidget(addCheck(ctl::kRemeasure, "复测", stateBox), 4, 0);

    // "钩载": the encoder count above the loads.
    auto* loads = new QVBoxLayout;
    top->addLayout(loads);
    auto [loadBox, loadGrid] = addGroup("钩载",
                                        {{ctl::kApparentHookload, "视钩载(千牛)"},
                                         {ctl::kTotalHookload, "总钩载(千牛)", kSetTotalHookload,
                                          ctl::kTotalHookloadEntry},
                                         {ctl::kWeightOnBit, "视钻压(千牛)"}},
                                        loads);
    auto* count = new QLabel(loadBox);
    count->setObjectName(QStringLiteral("static%1").arg(ctl::kEncoderCount));
    // A label, not an edit; Apply and ControlText handle both kinds, so the count is updated by id
    // like the rest.
    m_controls[ctl::kEncoderCount] = count;
    loadGrid->addWidget(count, 3, 1);

    addGroup("井深",
             {{ctl::kBlockHeight, "游车高(米)", kSetBlockHeight, ctl::kBlockHeightEntry},
              {ctl::kKellyIn, "方入(米)"},
              {ctl::kBitOffBottom, "钻头距底(米)"},
              {ctl::kBitDepth, "钻头深(米)", kSetBitDepth, ctl::kBitDepthEntry},
              {ctl::kHoleDepth, "井眼深(米)", kSetHoleDepth, ctl::kHoleDepthEntry}},
             top);

    auto* lower = new QHBoxLayout;
    layout->addLayout(lower);
    auto [settingsBox, settingsGrid] = addGroup("设置",
                                                {{ctl::kRecordInterval, "井深数据深度间隔(米)"},
                                                 {ctl::kKellyLength, "方钻杆长(米)"},
                                                 {ctl::kWeightPerMetre, "单根每米重(千牛/米)"},
                                                 {ctl::kSlipsThreshold, "坐卡阈值(千牛)"},
                                                 {ctl::kTimeInterval, "井深数据时间间隔(秒)"}},
                                                lower, /*editable=*/true);
    // Row 3 is the slips threshold, the fourth field. The hint sits beside it in columns 2 and 3,
    // which are free because no settings row has a "←" button.
    settingsGrid->addWidget(new QLabel(QStringLiteral("视钩载小于此值认定为【坐卡】"), settingsBox), 3, 2, 1, 2);

    auto* buttons = new QGridLayout;
    lower->addLayout(buttons);
    m_startStop = addButton(kStartStop, kStartText, this);
    buttons->addWidget(m_startStop, 0, 0);
    buttons->addWidget(addButton(kResetDrawworks, "绞车复位", this), 0, 1);
    buttons->addWidget(addButton(kReverseDrawworks, "绞车反向", this), 1, 0);
    buttons->addWidget(addButton(kPipeList, "钻具表", this), 1, 1);
    buttons->addWidget(addButton(kWinchCalibration, "绞车标定", this), 2, 0);
    buttons->addWidget(addButton(kHookloadCalibration, "钩载标定", this), 2, 1);
    QPushButton* apply = addButton(kApply, "应用", this);
    apply->setDefault(true);
    buttons->addWidget(apply, 3, 0, 1, 2);

    auto clicked = [this](int id, void (CDepthSysDlg::*handler)()) {
        // at() throws for an id that was never added. The cast is unchecked, so the id must belong
        // to a push button or a check box.
        connect(static_cast<QAbstractButton*>(m_controls.at(id)), &QAbstractButton::clicked, this,
                [this, handler] { (this->*handler)(); });
    };
    clicked(kStartStop, &CDepthSysDlg::OnStartStop);
    clicked(kResetDrawworks, &CDepthSysDlg::OnResetDrawworks);
    clicked(kReverseDrawworks, &CDepthSysDlg::OnReverseDrawworks);
    clicked(kSetTotalHookload, &CDepthSysDlg::OnSetTotalHookload);
    clicked(kSetBlockHeight, &CDepthSysDlg::OnSetBlockHeight);
    clicked(kSetBitDepth, &CDepthSysDlg::OnSetBitDepth);
    clicked(kSetHoleDepth, &CDepthSysDlg::OnSetHoleDepth);
    clicked(kApply, &CDepthSysDlg::OnApply);
    clicked(ctl::kForceDrilling, &CDepthSysDlg::OnForceDrilling);
    clicked(ctl::kForceNotDrilling, &CDepthSysDlg::OnForceNotDrilling);
    clicked(kPipeList, &CDepthSysDlg::OnPipeList);
    clicked(kWinchCalibration, &CDepthSysDlg::OnWinchCalibration);
    clicked(kHookloadCalibration, &CDepthSysDlg::OnHookloadCalibration);
}

void CDepthSysDlg::OnInitDialog()
{
    // The state font: "Arial", 28 pixels high, normal weight (mapped by name at start-up).
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(28);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    for (int id : {ctl::kDrillState, ctl::kPumpPressure, ctl::kRateOfPenetration})
        m_controls.at(id)->setFont(font);

    // The result is held until the tally window exists and is applied last, so a failure box opens
    // over a finished dialog.
    depth::DepthResult result = m_tracker.OnInitDialog();
    // The tally window is made now, at the screen's corner, and hidden again.
    OnPipeList();
    m_pipeList->hide();
    Apply(result);
}

// Returns null for an unknown id. Callers pass that straight to qobject_cast, which gives null for
// null, so an id without a control is passed over.
QWidget* CDepthSysDlg::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// An edit gives its content, a label or button its caption, and an unknown id an empty string.
QString CDepthSysDlg::ControlText(int id) const
{
    QWidget* control = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    return {};
}

// UTF-8, just as typed: nothing is trimmed or parsed on the way to the tracker.
std::string CDepthSysDlg::EntryText(int id) const
{
    return ControlText(id).toStdString();
}

// A failure can carry two boxes: boxText first, then the error once that box is closed. Either
// part may be empty and is then left out.
void CDepthSysDlg::ShowFailures(const std::vector<depth::FileFailure>& failures)
{
    // Single-keyed: a failure met every second shows one box, never a stack.
    for (const depth::FileFailure& failure : failures) {
        if (!failure.boxText.empty()) {
            platform::MessageBoxRequest box;
            box.text = failure.boxText;
            box.singleKey = failure.boxText;
            // While its box is still open from an earlier reading, this one is only counted and
            // its error waits behind that box.
            static std::set<std::string> open;
            // insert reports false when the text is already in the set, that is, when an earlier
            // call is still waiting inside MessageBox below this one on the stack.
            const bool alreadyOpen = !open.insert(box.singleKey).second;
            platform::MessageBox(box);
            if (alreadyOpen)
                continue;
            // Reached only by the call that put the key in, after its own box has closed; from
            // then on the same failure may show its error again.
            open.erase(box.singleKey);
        }
        if (!failure.error.empty()) {
            platform::MessageBoxRequest box;
            box.text = failure.error;
            box.icon = platform::BoxIcon::Error;
            // The path is part of the key, so errors of two different files do not count as one
            // box.
            box.singleKey = "depth-file:" + failure.path.string();
            platform::MessageBox(box);
        }
    }
}

// Texts go first, so the controls already show the new values when a box opens. A refusal and file
// failures may come in the same result, and both are then shown.
void CDepthSysDlg::Apply(const depth::DepthResult& result, bool queueBoxes)
{
    for (const auto& [id, text] : result.texts) {
        QWidget* control = Control(id);
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(platform::QtText(text));
        else if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(platform::QtText(text));
    }
    if (result.refused && !result.refusal.empty()) {
        platform::MessageBox(result.refusal, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        // The focus goes to the field the tracker names and its text is selected, so the next
        // typing replaces the refused value.
        if (QWidget* control = Control(result.refusedControl)) {
            control->setFocus();
            if (auto* edit = qobject_cast<QLineEdit*>(control))
                edit->selectAll();
        }
    }
    if (result.failures.empty())
        return;
    // The failures are copied into the callback because result may be gone when it runs. With this
    // as the timer's context, the callback is dropped if the dialog is destroyed first.
    if (queueBoxes) {
        // After the reply's dispatch: a box must not hold the frame's reply handling open.
        QTimer::singleShot(0, this, [failures = result.failures] { ShowFailures(failures); });
    } else {
        ShowFailures(result.failures);
    }
}

// Only the low byte of the stored int32 counts; the states 0 to 3 pass through unchanged.
DrillState CDepthSysDlg::GetDrillState() const
{
    return static_cast<DrillState>(m_tracker.State().drillState & 0xFF);
}

void CDepthSysDlg::LoadDepthSettings()
{
    Apply(m_tracker.LoadDepthSettings());
}

// The texts are updated at once; only the boxes for file failures wait until the reply has been
// dealt with.
void CDepthSysDlg::OnDepthRecord(std::span<const uint8_t, 8> payload)
{
    Apply(m_tracker.OnDepthRecord(payload), true);
}

void CDepthSysDlg::OnDrawworksReset()
{
    Apply(m_tracker.OnDrawworksReset());
}

// The button's caption is itself the running state; there is no separate flag. Changing the
// caption anywhere but in OnStartStop would put it out of step with the timers.
bool CDepthSysDlg::Acquiring() const
{
    return m_startStop->text() == QString::fromUtf8(kStopText);
}

int CDepthSysDlg::TimeLogPeriodMs() const
{
    // The longest a Qt timer waits is INT_MAX ms (about 24.8 days).
    const long long seconds = m_tracker.State().timeInterval;
    // Multiplied as long long, since an int would overflow: 30 s gives 30,000 ms, while 2,147,484
    // s would give 2,147,484,000 and is held at INT_MAX.
    return static_cast<int>(std::min<long long>(seconds * 1000LL, INT_MAX));
}

// Starts or stops all three timers together. The time-log period is read from the tracker at each
// start, so an interval applied while stopped takes effect here.
void CDepthSysDlg::OnStartStop()
{
    if (!Acquiring()) {
        m_target.SetTimer(kPollTimer, kPollMs);
        m_target.SetTimer(kTimeLogTimer, TimeLogPeriodMs());
        m_target.SetTimer(kRateTimer, kRateMs);
        m_startStop->setText(QString::fromUtf8(kStopText));
    } else {
        m_target.KillTimer(kPollTimer);
        m_target.KillTimer(kTimeLogTimer);
        m_target.KillTimer(kRateTimer);
        // The tracker is told only after the timers are off, so no tick follows the end of
        // acquisition.
        m_tracker.OnAcquisitionStopped();
        m_startStop->setText(QString::fromUtf8(kStartText));
    }
}

void CDepthSysDlg::OnTimer(int timerId)
{
    switch (timerId) {
    case kPollTimer:
        // Only sends the request out on the line; a reading enters the tracker through
        // OnDepthRecord.
        m_frame.Line().PollDepthUnit();
        break;
    case kTimeLogTimer:
        if (auto failure = m_tracker.AppendDepthTimeLog())
            ShowFailures({*failure});
        break;
    case kRateTimer:
        Apply(m_tracker.UpdateRateOfPenetration());
        break;
    default:
        break;
    }
}

// Asks first and then only passes the command to the line. The tracker's side of a reset comes in
// through OnDrawworksReset.
void CDepthSysDlg::OnResetDrawworks()
{
    if (platform::MessageBox("是否恢复初始设置?", "请确认", platform::BoxButtons::YesNo, platform::BoxIcon::Warning) ==
        platform::BoxResult::Yes)
        m_frame.Line().ResetDepthUnit();
}

void CDepthSysDlg::OnReverseDrawworks()
{
    if (platform::MessageBox("绞车是否反向?", "请确认", platform::BoxButtons::YesNo, platform::BoxIcon::Warning) ==
        platform::BoxResult::Yes)
        m_frame.Line().ReverseDrawworks();
}

// The four "←" handlers work alike: the entry beside the button goes to the tracker as text, the
// tracker accepts or refuses it, and Apply shows the new values or the refusal.
void CDepthSysDlg::OnSetTotalHookload()
{
    Apply(m_tracker.OnSetTotalHookload(EntryText(ctl::kTotalHookloadEntry)));
}

void CDepthSysDlg::OnSetBlockHeight()
{
    Apply(m_tracker.OnSetBlockHeight(EntryText(ctl::kBlockHeightEntry)));
}

void CDepthSysDlg::OnSetBitDepth()
{
    Apply(m_tracker.OnSetBitDepth(EntryText(ctl::kBitDepthEntry)));
}

void CDepthSysDlg::OnSetHoleDepth()
{
    Apply(m_tracker.OnSetHoleDepth(EntryText(ctl::kHoleDepthEntry)));
}

// All five settings go over in one call, so the tracker judges them together and answers with a
// single result.
void CDepthSysDlg::OnApply()
{
    depth::DepthTracker::SettingsEntries entries;
    entries.recordInterval = EntryText(ctl::kRecordInterval);
    entries.kellyLength = EntryText(ctl::kKellyLength);
    entries.weightPerMetre = EntryText(ctl::kWeightPerMetre);
    entries.slipsThreshold = EntryText(ctl::kSlipsThreshold);
    entries.timeInterval = EntryText(ctl::kTimeInterval);
    const depth::DepthResult result = m_tracker.OnApply(entries);
    Apply(result);
    // A running time log is given the new period, read from the tracker after OnApply has stored
    // it. A refused entry leaves the timer as it is, and while stopped no timer is started.
    if (!result.refused && Acquiring())
        m_target.SetTimer(kTimeLogTimer, TimeLogPeriodMs());
}

void CDepthSysDlg::OnForceDrilling()
{
    m_tracker.OnForceDrilling();
}

void CDepthSysDlg::OnForceNotDrilling()
{
    m_tracker.OnForceNotDrilling();
}

void CDepthSysDlg::OnPipeList()
{
    // The window is made on first use, or again if it has been deleted. Later calls read the tally
    // anew but do not move the window, so it stays where the user put it.
    if (!m_pipeList) {
        m_pipeList = new CPipeListDlg(m_tracker, this, m_tracker.Paths().pipeTally);
        m_pipeList->move(0, 0);
    } else {
        m_pipeList->LoadPipeList();
    }
    m_pipeList->show();
    m_pipeList->raise();
}

void CDepthSysDlg::OnWinchCalibration()
{
    m_winch->DoModal();
}

void CDepthSysDlg::OnHookloadCalibration()
{
    m_hookload->DoModal();
}

// ---- What the tracker asks of the window

GammaCoefficients CDepthSysDlg::Coefficients() const
{
    return m_frame.Job().Coefficients();
}

// A clock set in m_clock takes the place of the system time; when it is empty the current time is
// used.
platform::OleDateTime CDepthSysDlg::Now() const
{
    return m_clock ? m_clock() : platform::CurrentDateTime();
}

// False also when the id has no control or names something other than a check box.
bool CDepthSysDlg::IsChecked(int controlId) const
{
    auto* box = qobject_cast<QCheckBox*>(Control(controlId));
    return box && box->isChecked();
}

// setChecked does not emit clicked, the signal the force handlers are connected to, so a tick set
// from here does not call back into the tracker.
void CDepthSysDlg::SetChecked(int controlId, bool checked)
{
    if (auto* box = qobject_cast<QCheckBox*>(Control(controlId)))
        box->setChecked(checked);
}

// With no gamma target there is nobody to tell, and the correction is not kept for later.
void CDepthSysDlg::GammaDepthCorrected(float correction)
{
    // Direct: the gamma view reloads the stretched log before the reading goes on.
    if (platform::MessageTarget* gamma = m_frame.Shell().Panes().gammaTarget)
        gamma->SendMessage(messages::pelorin::WM_GAMMA_DEPTH_CORRECTED, 0, 0, correction);
}

CPipeListDlg* CDepthSysDlg::PipeList() const
{
    return m_pipeList.data();
}

// Means the tally window: a hidden one counts as existing, one not yet made or already deleted
// does not.
bool CDepthSysDlg::WindowExists() const
{
    return !m_pipeList.isNull();
}

// Without a tally window the answer is false, and neither output is written.
bool CDepthSysDlg::MatchTallyDepth(float* correction, float* holeDepth, float currentHoleDepth)
{
    return m_pipeList && m_pipeList->MatchTallyDepth(correction, holeDepth, currentHoleDepth);
}

void CDepthSysDlg::HighlightCurrentPipe(float)
{
    // The tally reads the hole depth from the tracker, which already holds it.
    if (m_pipeList)
        m_pipeList->HighlightCurrentPipe();
}
