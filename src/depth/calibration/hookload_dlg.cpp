/*
 * Runs the hookload calibration: points are gathered in a table, fitted to a line, drawn, stored
 * by crew and well, and handed to the tracker. The table cells are the only store of the points,
 * so fitting, saving and plotting each read them afresh through Rows. The crew and well members
 * change only when a record is taken over or a save begins, not while the user types. The fit is a
 * snapshot that FitLine replaces; editing a cell does not renew it. Applying is the step that
 * passes a fit to the tracker.
 */
#include "depth/calibration/hookload_dlg.h"

#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "depth/calibration/calibration_dlg_support.h"
#include "depth/tracking/depth_tracker.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/edit_list_ctrl.h"
#include "shared/typed_cells.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A calibration point: the hookload (kN) and the sensor's sample, both needed.
constexpr TypedColumn kPointColumns[] = {{1, kReadingRange}, {2, kReadingRange}};

}  // namespace

CHookLoadDlg::CHookLoadDlg(CMainFrame& frame, depth::DepthTracker& tracker, QWidget* parent)
    : QDialog(parent), m_frame(frame), m_tracker(tracker), m_target(this)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left);

    auto* names = new QGridLayout;
    // The object name set here, such as "edit1104", is the key by which Edit finds the field
    // again.
    auto addEdit = [&](int id, const char* label, int row) {
        names->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edit%1").arg(id));
        edit->setMaxLength(kMaxNameChars);  // UTF-16 code units, as the file counts them
        names->addWidget(edit, row, 1);
    };
    addEdit(kCrew, "井队号", 0);
    addEdit(kWell, "井号", 1);
    left->addLayout(names);

    m_table = new CEditListCtrl(this);
    m_table->setObjectName(QStringLiteral("list%1").arg(kTable));
    m_table->InsertColumn(0, QStringLiteral("序号"), Qt::AlignCenter, 45);
    m_table->InsertColumn(1, QStringLiteral("钩载(千牛)"), Qt::AlignCenter, 120);
    m_table->InsertColumn(2, QStringLiteral("采样值"), Qt::AlignCenter, 120);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(true);
    m_table->setMinimumWidth(300);
    left->addWidget(m_table);

    auto* buttons = new QGridLayout;
    auto add = [&](int id, const char* text, int row, int column) {
        QPushButton* button = depth::MakeDialogButton(this, id, text);
        buttons->addWidget(button, row, column);
        return button;
    };
    // Kept as a member because its text also records whether sampling runs.
    m_startStop = add(kStartStop, kStartText, 0, 0);
    QPushButton* sample = add(kSample, "采样", 0, 1);
    QPushButton* clear = add(kClearList, "清空列表", 0, 2);
    QPushButton* load = add(kLoad, "载入", 1, 0);
    QPushButton* save = add(kSave, "保存", 1, 1);
    QPushButton* apply = add(kApply, "应用", 1, 2);
    left->addLayout(buttons);

    m_plotArea = MakePlotArea(*this);
    m_plotArea->setObjectName(QStringLiteral("static%1").arg(kPlotArea));
    // RenderPlot takes its bitmap size from this widget; 360 × 260 leaves a frame of 300 × 200
    // after the 60 pixels of margin.
    m_plotArea->setFixedSize(kPlotWidth, kPlotHeight);
    layout->addWidget(m_plotArea, 0, Qt::AlignTop);

    connect(m_startStop, &QPushButton::clicked, this, [this] { OnStartStop(); });
    connect(sample, &QPushButton::clicked, this, [this] { OnSample(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClearList(); });
    connect(load, &QPushButton::clicked, this, [this] { OnLoad(); });
    connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    m_target.MapTimer([this](int id) { OnTimer(id); });

    // The dialog passes itself as the picker's owner, through which a chosen record comes back to
    // TakeHookloadRecord.
    m_picker = new CWinchSelDlg(m_tracker, *this, this);
}

CHookLoadDlg::~CHookLoadDlg()
{
    m_target.KillTimer(kSampleTimer);
}

// Gives null for an id the constructor made no field for; the callers here use the result
// unchecked, so pass only kCrew or kWell.
QLineEdit* CHookLoadDlg::Edit(int id) const
{
    return findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
}

QPushButton* CHookLoadDlg::Button(int id) const
{
    return findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}

int CHookLoadDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CHookLoadDlg::OnInitDialog()
{
    // Also needed on the first opening: the constructor leaves the sample button enabled.
    StopSampling();
    m_table->DeleteAllItems();
    const depth::HookloadCalibrationFile file(m_tracker.Paths().hookload);
    if (!file.Exists()) {
        platform::MessageBox(kNoFileText);
        m_tracker.SetHookloadIndex(-1);
    } else {
        // Ends on the record at the index (the last whole one when the file holds fewer).
        const auto loaded = file.LoadCalibration(m_tracker.State().hookloadIndex);
        depth::ShowFileError(loaded.error);
        if (loaded.record)
            TakeHookloadRecord(*loaded.record);
        // Runs even when no record was read: the empty table then clears a fit left from an
        // earlier opening.
        FitLine();
    }
    // Without a loaded record this puts back the last names taken over, dropping text typed since.
    Edit(kCrew)->setText(QString::fromStdU16String(m_crew));
    Edit(kWell)->setText(QString::fromStdU16String(m_well));
}

// The button text is the state itself, so whatever starts or stops the timer must set the text
// along with it.
bool CHookLoadDlg::Sampling() const
{
    return m_startStop->text() == QString::fromUtf8(kStopText);
}

void CHookLoadDlg::StopSampling()
{
    m_target.KillTimer(kSampleTimer);
    Button(kSample)->setEnabled(false);
    m_startStop->setText(QString::fromUtf8(kStartText));
}

void CHookLoadDlg::OnStartStop()
{
    if (Sampling()) {
        StopSampling();
        return;
    }
    m_target.SetTimer(kSampleTimer, kSampleMs);
    Button(kSample)->setEnabled(true);
    m_startStop->setText(QString::fromUtf8(kStopText));
}

// Only asks for a new reading; no row is added until the user presses the sample button.
void CHookLoadDlg::OnTimer(int timerId)
{
    if (timerId == kSampleTimer)
        m_frame.Line().PollDepthUnit();
}

// QDialog's accept and reject both end here, so neither leaves the timer polling.
void CHookLoadDlg::done(int result)
{
    // Closing ends the sampling.
    StopSampling();
    QDialog::done(result);
}

// Takes the latest stored reading without polling, so two quick presses may add the same sample.
// The load starts at 0 for the user to fill in.
void CHookLoadDlg::OnSample()
{
    AddPoint(0.0f, static_cast<float>(m_tracker.State().hookloadRaw));
}

void CHookLoadDlg::OnClearList()
{
    m_table->DeleteAllItems();
}

void CHookLoadDlg::AddPoint(float load, float sample)
{
    // The count before insertion serves as both position and number, so the first row is numbered
    // 0.
    const int row = m_table->InsertItem(m_table->GetItemCount(), QString::number(m_table->GetItemCount()));
    // Rounding to whole numbers carries on into fitting and saving, since those read the cells: a
    // load of 12.6 becomes 13.
    m_table->SetItemText(row, 1, QString::fromStdString(platform::FormatC("%0.0f", static_cast<double>(load))));
    m_table->SetItemText(row, 2, QString::fromStdString(platform::FormatC("%0.0f", static_cast<double>(sample))));
}

// The lax parse yields a value even for text that is no number, so saving and applying check the
// cells with TypedCellsRead first.
std::vector<depth::HookloadRow> CHookLoadDlg::Rows() const
{
    std::vector<depth::HookloadRow> rows;
    for (int i = 0; i < m_table->GetItemCount(); ++i) {
        depth::HookloadRow row;
        row.load = platform::ParseDoubleLax(m_table->GetItemText(i, 1).toStdU16String());
        row.sample = platform::ParseDoubleLax(m_table->GetItemText(i, 2).toStdU16String());
        rows.push_back(row);
    }
    return rows;
}

// Overwrites the old fit even when no line is defined. Loads 0 and 50 at samples 100 and 600 give
// slope 0.1 and intercept -10.
void CHookLoadDlg::FitLine()
{
    m_fit = depth::FitHookload(Rows());
}

// Searches by the members, not the edit fields, so SaveRecord must have copied the fields first.
// The file is read anew on each call.
int32_t CHookLoadDlg::FindRecordIndex() const
{
    const auto index = depth::HookloadCalibrationFile(m_tracker.Paths().hookload).FindIndex(m_crew, m_well);
    return index ? static_cast<int32_t>(*index) : -1;
}

bool CHookLoadDlg::SaveRecord()
{
    // Copied before the checks, so the members follow the fields even when the save is then
    // refused.
    m_crew = Edit(kCrew)->text().toStdU16String();
    m_well = Edit(kWell)->text().toStdU16String();
    // Only the first gap is reported, in the order crew, well, rows.
    const char* missing = m_crew.empty() ? kNoCrewText
                          : m_well.empty() ? kNoWellText
                          : m_table->GetItemCount() == 0 ? kNoRowsText
                                                         : nullptr;
    if (missing) {
        platform::MessageBox(missing);
        return false;
    }
    if (!TypedCellsRead(*m_table, kPointColumns))
        return false;
    depth::HookloadCalibration record;
    record.crew = m_crew;
    record.well = m_well;
    // The cells are read as doubles and narrowed here, because the file holds 32-bit floats.
    for (const depth::HookloadRow& row : Rows())
        record.points.push_back({static_cast<float>(row.load), static_cast<float>(row.sample)});
    record.saved = m_tracker.Now();
    depth::HookloadCalibrationFile file(m_tracker.Paths().hookload);
    const depth::NamedRecordFile::WriteResult result = file.Save(record);
    if (result.status == depth::NamedRecordFile::WriteStatus::Written)
        return true;
    // Damage has its own text naming the file; other failures show the writer's error, and an
    // empty one shows no box.
    if (result.status == depth::NamedRecordFile::WriteStatus::Damaged)
        platform::MessageBox(depth::CalibrationNotSavedText(file.path()), {}, platform::BoxButtons::Ok,
                             platform::BoxIcon::Error);
    else
        depth::ShowFileError(result.error);
    return false;
}

void CHookLoadDlg::OnSave()
{
    SaveRecord();
}

void CHookLoadDlg::OnApply()
{
    // A point that is no number would bend the line without a word.
    if (!TypedCellsRead(*m_table, kPointColumns))
        return;
    // Fitting comes before saving, so points without a line end here with the file untouched and
    // the tracker's calibration as it was.
    FitLine();
    if (!m_fit) {
        platform::MessageBox(kNoFitText, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        // The fit has just become empty; repainting removes the old line.
        m_plotArea->update();
        return;
    }
    // Must precede the index lookup: it copies the names from the fields and may append the record
    // whose index is then sought.
    SaveRecord();
    m_tracker.ApplyHookloadFit(FindRecordIndex(), m_fit->slope, m_fit->intercept);
    m_plotArea->update();
}

void CHookLoadDlg::OnLoad()
{
    m_picker->SetMode(CWinchSelDlg::kHookloadMode);
    // Cancelling leaves the fit as it was. After acceptance the new line is only drawn; the
    // tracker gets it once the user applies it.
    if (m_picker->DoModal() == QDialog::Accepted) {
        FitLine();
        m_plotArea->update();
    }
}

// Does not refit; opening the dialog and loading through the picker each call FitLine afterwards.
void CHookLoadDlg::TakeHookloadRecord(const depth::HookloadCalibration& record)
{
    m_crew = record.crew;
    m_well = record.well;
    // Emptied first, so the new rows replace the old ones and their numbers start again at 0.
    m_table->DeleteAllItems();
    for (const depth::HookloadPoint& p : record.points)
        AddPoint(p.load, p.sample);
    Edit(kCrew)->setText(QString::fromStdU16String(m_crew));
    Edit(kWell)->setText(QString::fromStdU16String(m_well));
}
