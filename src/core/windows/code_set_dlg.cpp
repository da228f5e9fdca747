/*
 * Edits the pulse mode record that the job session holds, with the job file and the probe as its
 * other two copies. Opening reads the file into the session's record, and FillControls copies that
 * record into the controls. Saving goes the other way: the controls are laid over a copy of the
 * record, the copy goes back to the session, and from there to the file and, if linked, to the
 * probe. A table read back from the probe arrives through a handler on the rig line, which the
 * dialog holds for its whole life and hands back when destroyed.
 */
#include "core/windows/code_set_dlg.h"
#include "core/windows/code_set_dlg_cells.h"

#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/survey/job_file.h"
#include "core/survey/parameter_codes.h"
#include "core/telemetry/pressure_pipeline.h"
#include "platform/prompts.h"
#include "platform/text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using namespace code_set_cells;

namespace {

// Record values in tenths of a second, in the same order as the texts below: index 3 is 15 and
// "1.5秒". FillControls and OnOK convert by position, so both arrays must change together.
constexpr std::array<int, 5> kPulseWidths{5, 7, 10, 15, 20};
constexpr const char* kPulseWidthTexts[5] = {"0.5秒", "0.7秒", "1.0秒", "1.5秒", "2.0秒"};

const char* const kSavedToComputer = "参数已保存至电脑！";
const char* const kProbeNotLinked = "参数写入探管失败，请正确连接探管！";

// QSpinBox clamps to its range, so a record byte outside it is shown, and later saved, as the
// nearest limit: a pump wait of 3 becomes 7. Limits must stay within 0 to 255, since OnOK narrows
// the value to a byte.
QSpinBox* MakeSpin(QWidget* parent, int editId, int spinId, int minimum, int maximum)
{
    auto* spin = new QSpinBox(parent);
    Name(spin, QStringLiteral("edit%1").arg(editId), editId);
    spin->setProperty("spinId", spinId);
    spin->setRange(minimum, maximum);
    spin->setAlignment(Qt::AlignRight);
    return spin;
}

QComboBox* MakeList(QWidget* parent, int id, std::initializer_list<QString> items)
{
    auto* combo = new QComboBox(parent);
    Name(combo, QStringLiteral("combo%1").arg(id), id);
    for (const QString& item : items)
        combo->addItem(item);
    return combo;
}

}  // namespace

CCodeSetDlg::CCodeSetDlg(CMainFrame& frame, QWidget* parent) : QDialog(parent), m_frame(frame)
{
    setObjectName(QStringLiteral("CCodeSetDlg"));
    setWindowTitle(platform::QtText("脉冲模式设定"));
    setModal(true);
    BuildControls();
    m_timers.MapTimer([this](int id) { OnTimer(id); });

    // Setting the handler returns the one installed before. It is kept so that OnCodingTableRead
    // can pass results on and the destructor can put it back.
    m_previousReadHandler = m_frame.Line().SetCodingTableReadHandler(
        [this](const CodingReadOutcome& outcome) { OnCodingTableRead(outcome); });
}

CCodeSetDlg::~CCodeSetDlg()
{
    // The installed lambda captures this, so it must be replaced before the dialog is gone. The
    // frame and its line must therefore outlive the dialog.
    m_frame.Line().SetCodingTableReadHandler(std::move(m_previousReadHandler));
}

void CCodeSetDlg::BuildControls()
{
    // Sequence tabs over the list of the chosen sequence.
    m_tabs = new QTabBar(this);
    Name(m_tabs, QStringLiteral("tab1028"), IDC_TAB);
    for (int n = 1; n <= PulseModeRecord::kSequenceCount; ++n)
        m_tabs->addTab(platform::QtText("序列") + QString::number(n));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);

    m_list = new QTableWidget(0, 5, this);
    Name(m_list, QStringLiteral("list1026"), IDC_LIST);
    m_list->setHorizontalHeaderLabels({platform::QtText("序号"), platform::QtText("参数名称"), platform::QtText("精度"), platform::QtText("重复次数"), platform::QtText("校验")});
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Stops Qt's own cell editor from opening; a double click goes to OnListItemActivate instead.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->setWordWrap(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->horizontalHeader()->setHighlightSections(false);
    // Fixed widths adding up to 345 pixels; the list's minimum width is that sum plus the scroll
    // bar and 4 pixels, so no column needs horizontal scrolling.
    const int widths[5] = {45, 80, 70, 80, 70};
    int listWidth = 0;
    for (int c = 0; c < 5; ++c) {
        m_list->setColumnWidth(c, widths[c]);
        listWidth += widths[c];
    }
    const int rowHeight = m_list->fontMetrics().height() + 8;
    m_list->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_list->verticalHeader()->setMinimumSectionSize(rowHeight);
    // Room for the 16 rows a sequence can hold and a vertical scroll bar.
    m_list->setMinimumSize(listWidth + m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4,
                           rowHeight * PulseModeRecord::kEntryCount + m_list->horizontalHeader()->sizeHint().height() + 4);
    // Both objects are watched because a scroll area receives mouse events on its viewport but key
    // events on the widget itself.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);

    m_menu = new QMenu(this);
    Name(m_menu, QStringLiteral("menu313"), IDM_SEQUENCE_MENU);
    m_menu->setTitle(platform::QtText("序列编码设置"));
    QAction* edit = m_menu->addAction(platform::QtText("编辑"));
    edit->setObjectName(QStringLiteral("actionEditCell"));
    QAction* add = m_menu->addAction(platform::QtText("添加新参数"));
    add->setObjectName(QStringLiteral("actionAddParam"));
    QAction* remove = m_menu->addAction(platform::QtText("删除该参数"));
    remove->setObjectName(QStringLiteral("actionDeleteParam"));

    // Settings beside the list.
    m_pulseWidth = MakeList(this, IDC_PULSE_WIDTH, {});
    for (const char* text : kPulseWidthTexts)
        m_pulseWidth->addItem(platform::QtText(text));
    // Index 0 to 4 stands for sequence roles A to E, here and in the arrays of FillControls and
    // OnOK; the three must keep the same order.
    const int roleIds[5] = {IDC_ROLE_A, IDC_ROLE_B, IDC_ROLE_C, IDC_ROLE_D, IDC_ROLE_E};
    for (int r = 0; r < 5; ++r)
        m_roles[r] = MakeList(this, roleIds[r], {platform::QtText("1#"), platform::QtText("2#"), platform::QtText("3#"), platform::QtText("4#"), platform::QtText("5#"), platform::QtText("6#")});
    m_countA = MakeSpin(this, IDC_COUNT_A, 1004, 1, 16);
    m_countB = MakeSpin(this, IDC_COUNT_B, 1005, 1, 16);
    m_pumpOnWait = MakeSpin(this, IDC_PUMP_ON_WAIT, 1007, 7, 200);
    m_pumpOffWait = MakeSpin(this, IDC_PUMP_OFF_WAIT, 1009, 7, 200);
    m_threshold = MakeSpin(this, IDC_TF_THRESHOLD, 1011, 0, 180);
    m_band = MakeSpin(this, IDC_TF_BAND, 1013, 0, 180);
    m_flowSwitch = new QCheckBox(platform::QtText("流量开关"), this);
    Name(m_flowSwitch, QStringLiteral("check1014"), IDC_FLOW_SWITCH);
    m_gyro = new QCheckBox(platform::QtText("旋转陀螺"), this);
    Name(m_gyro, QStringLiteral("check1017"), IDC_GYRO);

    m_save = new QPushButton(platform::QtText("保存并写入探管"), this);
    Name(m_save, QStringLiteral("buttonOk"), 1);
    m_readBack = new QPushButton(platform::QtText("读取解码设置"), this);
    Name(m_readBack, QStringLiteral("button1029"), IDC_READ_BACK);
    m_exit = new QPushButton(platform::QtText("退出"), this);
    Name(m_exit, QStringLiteral("buttonExit"), 2);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a spin box
    // would then press one, possibly starting a save.
    for (QPushButton* button : {m_save, m_readBack, m_exit})
        button->setAutoDefault(false);

    auto* settings = new QGridLayout;
    int row = 0;
    // Places one captioned field and moves on to the next row. Rows built by hand below share the
    // same counter and must advance it themselves, or the next field lands on top of them.
    auto labelled = [&](const char* label, QWidget* field) {
        settings->addWidget(new QLabel(platform::QtText(label), this), row, 0);
        settings->addWidget(field, row, 1, 1, 3);
        ++row;
    };
    labelled("脉冲宽度", m_pulseWidth);
    labelled("定向序列A", m_roles[0]);
    labelled("定向序列B", m_roles[1]);
    labelled("停泵序列C", m_roles[2]);
    labelled("导向序列D", m_roles[3]);
    labelled("复合序列E", m_roles[4]);
    settings->addWidget(new QLabel(platform::QtText("序列A/B次数比"), this), row, 0);
    auto* ratio = new QHBoxLayout;
    ratio->addWidget(new QLabel(platform::QtText("A"), this));
    ratio->addWidget(m_countA, 1);
    ratio->addWidget(new QLabel(platform::QtText(":B"), this));
    ratio->addWidget(m_countB, 1);
    settings->addLayout(ratio, row, 1, 1, 3);
    ++row;
    labelled("开泵等待", m_pumpOnWait);
    labelled("关泵等待", m_pumpOffWait);

    auto* toolface = new QGroupBox(platform::QtText("工具面转换阈值"), this);
    auto* toolfaceLayout = new QHBoxLayout(toolface);
    toolfaceLayout->addWidget(m_threshold, 1);
    toolfaceLayout->addWidget(new QLabel(platform::QtText("±"), toolface));
    toolfaceLayout->addWidget(m_band, 1);
    settings->addWidget(toolface, row, 0, 1, 4);
    ++row;
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_flowSwitch);
    checks->addWidget(m_gyro);
    checks->addStretch(1);
    settings->addLayout(checks, row, 0, 1, 4);
    ++row;
    // An empty last row takes the spare height, so the fields stay together at the top.
    settings->setRowStretch(row, 1);
    settings->setColumnStretch(1, 1);

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(m_tabs);
    left->addWidget(m_list, 1);

    auto* body = new QHBoxLayout;
    body->addLayout(left, 0);
    body->addSpacing(12);
    body->addLayout(settings, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_readBack);
    buttons->addWidget(m_exit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    // Connected after all controls exist: adding the first tab already emits currentChanged, which
    // would otherwise reach OnTabChanged before the list is created.
    connect(m_tabs, &QTabBar::currentChanged, this, &CCodeSetDlg::OnTabChanged);
    connect(m_list, &QTableWidget::cellClicked, this, &CCodeSetDlg::OnListClick);
    connect(m_list, &QTableWidget::cellDoubleClicked, this, &CCodeSetDlg::OnListItemActivate);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CCodeSetDlg::OnListRightClick);
    connect(edit, &QAction::triggered, this, &CCodeSetDlg::OnEditCell);
    connect(add, &QAction::triggered, this, &CCodeSetDlg::OnAddParam);
    connect(remove, &QAction::triggered, this, &CCodeSetDlg::OnDeleteParam);
    // The clicked signal comes from the user, not from setChecked. FillControls can therefore tick
    // the boxes without marking the mode as chosen, and the two handlers can set each other's box
    // without calling each other.
    connect(m_flowSwitch, &QCheckBox::clicked, this, &CCodeSetDlg::OnFlowSwitchClicked);
    connect(m_gyro, &QCheckBox::clicked, this, &CCodeSetDlg::OnGyroClicked);
    // Not wired to accept(), so the dialog stays open after a save.
    connect(m_save, &QPushButton::clicked, this, &CCodeSetDlg::OnOK);
    connect(m_readBack, &QPushButton::clicked, this, &CCodeSetDlg::OnReadFromProbe);
    connect(m_exit, &QPushButton::clicked, this, &CCodeSetDlg::reject);
}

// ---- Opening and loading

void CCodeSetDlg::OnInitDialog()
{
    DropInplaceCombo();
    // -1 means no cell or row; positions from an earlier opening must not carry over to a list
    // that is about to be refilled.
    m_rightClickRow = m_rightClickColumn = -1;
    m_lastClickedRow = -1;
    {
        // Without the blocker, selecting the tab could run OnTabChanged while the dialog is still
        // being reset.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(3);
    }
    // Sequences count from 1 and tabs from 0, so tab index 3 is sequence 4. The two must agree
    // before the list is filled.
    m_shownSequence = 4;
    LoadFromJobFile();
    // W = byte 200 (a running replay keeps the file's W).
    m_frame.Job().SetJobRecord(m_frame.Job().JobRecord());
    // A timer left running from an earlier opening would enable the button whatever the run mode,
    // so it is stopped before the mode decides.
    m_timers.KillTimer(kSaveTimer);
    m_save->setEnabled(m_frame.Line().RunMode() != runmode::kPulseAcquisition);
}

int CCodeSetDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CCodeSetDlg::LoadFromJobFile()
{
    DropInplaceCombo();
    // Starts from the record in memory. If the read fails, the session is not touched and the
    // controls show what it already held.
    PulseModeRecord record = m_frame.Job().JobRecord();
    CorrectionSettings unused;
    std::string error;
    if (ReadJobFile(m_frame.Job().JobPath(), record, unused, &error))
        m_frame.Job().SetJobRecord(record);
    // Filled before the error box opens, so the values in force are already in the controls when
    // the user reads the message.
    FillControls();
    if (!error.empty())
        platform::MessageBox(error, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
}

void CCodeSetDlg::FillControls()
{
    const PulseModeRecord& record = m_frame.Job().JobRecord();
    // Roles are stored as 1 to 6 and listed from 0: a role of 4 selects "4#" at index 3. Anything
    // else, such as 0 or 7, gives index -1, an empty box, and OnOK then keeps the stored byte.
    const uint8_t roles[5] = {record.roleA, record.roleB, record.roleC, record.roleD, record.roleE};
    for (int r = 0; r < 5; ++r)
        m_roles[r]->setCurrentIndex(roles[r] >= 1 && roles[r] <= 6 ? roles[r] - 1 : -1);

    // A width missing from the table, such as 12, also leaves the box empty and survives a save
    // unless the user picks another.
    const auto width = std::find(kPulseWidths.begin(), kPulseWidths.end(), record.pulseWidth);
    m_pulseWidth->setCurrentIndex(width == kPulseWidths.end() ? -1 : static_cast<int>(width - kPulseWidths.begin()));

    // A byte the boxes cannot show leaves both unticked and is kept until one is clicked.
    m_flowModeShown = record.flowGyroMode <= 2;
    m_flowSwitch->setChecked(record.flowGyroMode == 1 || record.flowGyroMode == 2);
    m_gyro->setChecked(record.flowGyroMode == 1);

    m_countA->setValue(record.countA);
    m_countB->setValue(record.countB);
    m_pumpOnWait->setValue(record.pumpOnWait);
    m_pumpOffWait->setValue(record.pumpOffWait);
    m_threshold->setValue(record.toolfaceThreshold);
    m_band->setValue(record.toolfaceBand);

    FillList();
}

// ---- Flow switch and gyro: the gyro is never on without the flow switch.

void CCodeSetDlg::OnFlowSwitchClicked()
{
    // A click makes the boxes the user's choice, so OnOK will now replace even a byte they could
    // not show.
    m_flowModeShown = true;
    if (!m_flowSwitch->isChecked())
        m_gyro->setChecked(false);
}

void CCodeSetDlg::OnGyroClicked()
{
    m_flowModeShown = true;
    if (!m_flowSwitch->isChecked())
        m_flowSwitch->setChecked(true);
}

// ---- Save, read-back, timer

void CCodeSetDlg::OnOK()
{
    // Works on a copy of the whole record, so bytes without a control here, and those whose list
    // is empty, keep their values.
    PulseModeRecord record = m_frame.Job().JobRecord();
    if (const int width = m_pulseWidth->currentIndex(); width >= 0)
        record.pulseWidth = static_cast<uint8_t>(kPulseWidths[static_cast<std::size_t>(width)]);
    record.pumpOnWait = static_cast<uint8_t>(m_pumpOnWait->value());
    record.pumpOffWait = static_cast<uint8_t>(m_pumpOffWait->value());
    record.countA = static_cast<uint8_t>(m_countA->value());
    record.countB = static_cast<uint8_t>(m_countB->value());
    record.toolfaceThreshold = static_cast<uint8_t>(m_threshold->value());
    record.toolfaceBand = static_cast<uint8_t>(m_band->value());
    // Both boxes ticked give 1, the flow switch alone 2, neither 0. A loaded byte of 7 leaves the
    // flag false and stays 7 until a box is clicked.
    if (m_flowModeShown)
        record.flowGyroMode = m_flowSwitch->isChecked() ? (m_gyro->isChecked() ? 1 : 2) : 0;
    uint8_t* roles[5] = {&record.roleA, &record.roleB, &record.roleC, &record.roleD, &record.roleE};
    for (int r = 0; r < 5; ++r)
        if (const int chosen = m_roles[r]->currentIndex(); chosen >= 0)
            *roles[r] = static_cast<uint8_t>(chosen + 1);
    record.byte206 = 0;
    // The decoder's W follows byte 200 (not while a replay runs).
    m_frame.Job().SetJobRecord(record);
    // From here on the session's record is read afresh for the file and the probe. The local copy
    // was taken before this call and must not be used for them.
    CommitEdit();

    // Blocks a second save until OnTimer enables the button again after kSaveTimerMs, whether or
    // not the writes below succeed.
    m_save->setEnabled(false);
    m_timers.SetTimer(kSaveTimer, kSaveTimerMs);

    std::string error;
    if (WriteJobRecord(m_frame.Job().JobPath(), m_frame.Job().JobRecord(), &error))
        platform::MessageBox(kSavedToComputer);
    else
        platform::MessageBox("参数未能保存至电脑：\n" + error, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);

    // The record in memory is whole, so the probe gets it even when the file could not be written.
    if (m_frame.Line().LinkFlags() & RigLine::kProbeLinked)
        m_frame.Line().WritePulseModeChunk(m_frame.Job().JobRecord(), 0);
    else
        platform::MessageBox(kProbeNotLinked);
}

void CCodeSetDlg::OnReadFromProbe()
{
    // Sent whether or not the probe is linked; without an answer nothing further happens.
    m_frame.Line().RequestPulseModeChunk(0);
}

void CCodeSetDlg::OnTimer(int timerId)
{
    if (timerId != kSaveTimer)
        return;
    // Stopping the timer at its first tick makes the wait a single one; OnOK starts it anew for
    // the next save.
    m_timers.KillTimer(kSaveTimer);
    m_save->setEnabled(true);
}

void CCodeSetDlg::OnCodingTableRead(const CodingReadOutcome& outcome)
{
    // The earlier handler gets each outcome, failures included, and runs before the dialog's own
    // handling.
    if (m_previousReadHandler)
        m_previousReadHandler(outcome);
    if (outcome.outcome != ChunkOutcome::Completed)
        return;
    // Refreshed once the frame's dispatch has returned: a reader's box must not open inside it.
    const bool fromFile = outcome.jobFileWritten;
    // The queued call runs later, when the dialog may be destroyed or closed. The pointer then
    // reads null or the visibility test fails, and nothing is refreshed; a later opening loads the
    // job file anyway. The flag is copied because outcome is just a reference, which may no longer
    // be valid by then.
    QPointer<CCodeSetDlg> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, fromFile] {
            if (!self || !self->isVisible())
                return;
            // When the job file could not be written, the probe's table is in memory only.
            if (fromFile)
                self->LoadFromJobFile();
            else
                self->FillControls();
        },
        Qt::QueuedConnection);
}
