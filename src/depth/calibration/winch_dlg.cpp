/*
 * Edits the live drum model and the crew and well names, and stores them as a winch record. The
 * edits are only a view: UpdateFields moves them into the tracker's drum model and into m_crew and
 * m_well, and ShowFields brings those values back. Saving takes the drum from the tracker, so
 * UpdateFields has to succeed first. The change is live from that moment, and neither a failed
 * save nor Cancel takes it back.
 */
#include "depth/calibration/winch_dlg.h"

#include "depth/calibration/calibration_dlg_support.h"
#include "depth/tracking/depth_tracker.h"
#include "platform/prompts.h"
#include "platform/qt_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace {

// The integer edits in the exchange's order.
constexpr std::array<int, 5> kDrumEdits = {CWinchDlg::kD, CWinchDlg::kN1, CWinchDlg::kN, CWinchDlg::kL1, CWinchDlg::kK};


}  // namespace

CWinchDlg::CWinchDlg(depth::DepthTracker& tracker, QWidget* parent) : QDialog(parent), m_tracker(tracker)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    struct Row {
        int id;
        const char* label;
        const char* unit;
    };
    // Must list the ids in kDrumEdits as well as kCrew and kWell, since ShowFields and
    // UpdateFields use m_edits.at, which throws on a missing id.
    const Row rows[] = {{kCrew, "井队号", ""},          {kWell, "井号", ""},           {kD, "钢丝绳直径d", "mm"},
                        {kN1, "外层匝数N1", ""},        {kN, "每层总匝数N", ""},      {kL1, "外层周长L1", "mm"},
                        {kK, "有效绳数K", ""}};
    int r = 0;
    for (const Row& row : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(row.label), this), r, 0);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edit%1").arg(row.id));
        if (row.id == kCrew || row.id == kWell)
            edit->setMaxLength(kMaxNameChars);  // UTF-16 code units, as the file counts them
        grid->addWidget(edit, r, 1);
        if (*row.unit)
            grid->addWidget(new QLabel(QString::fromUtf8(row.unit), this), r, 2);
        m_edits[row.id] = edit;
        ++r;
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    QPushButton* load = depth::MakeDialogButton(this, kLoad, "载入", buttons);
    QPushButton* save = depth::MakeDialogButton(this, kSave, "保存", buttons);
    QPushButton* apply = depth::MakeDialogButton(this, kApply, "应用", buttons);
    // Return pressed in an edit acts as this button.
    apply->setDefault(true);
    layout->addLayout(buttons);
    connect(load, &QPushButton::clicked, this, [this] { OnLoad(); });
    connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });

    // This dialog is both the owner, which gets the chosen record back, and the Qt parent, which
    // deletes the picker. The one picker is used again for each load.
    m_picker = new CWinchSelDlg(m_tracker, *this, this);
}

CWinchDlg::~CWinchDlg() = default;

QLineEdit* CWinchDlg::Edit(int id) const
{
    const auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}

QPushButton* CWinchDlg::Button(int id) const
{
    return findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}

int CWinchDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

std::optional<float> CWinchDlg::CountsToTravel(int32_t count) const
{
    return m_tracker.Drum().CountsToTravel(count);
}

bool CWinchDlg::LoadCalibration(int32_t index)
{
    const depth::WinchCalibrationFile::LoadResult loaded = m_tracker.LoadCalibration(index);
    depth::ShowFileError(loaded.error);
    if (loaded.record) {
        m_crew = loaded.record->crew;
        m_well = loaded.record->well;
    }
    // True says only that the file is there, not that a record was found. Without a record the
    // names keep their old values.
    return loaded.exists;
}

void CWinchDlg::OnInitDialog()
{
    if (!LoadCalibration(m_tracker.State().winchIndex))
        platform::MessageBox(kNoFileText);
    ShowFields();
}

void CWinchDlg::ShowFields()
{
    const depth::DrumModel& drum = m_tracker.Drum();
    const int32_t values[] = {drum.d, drum.N1, drum.N, drum.L1, drum.K};
    for (std::size_t i = 0; i < kDrumEdits.size(); ++i)
        m_edits.at(kDrumEdits[i])->setText(QString::number(values[i]));
    m_edits.at(kCrew)->setText(QString::fromStdU16String(m_crew));
    m_edits.at(kWell)->setText(QString::fromStdU16String(m_well));
}

bool CWinchDlg::UpdateFields()
{
    std::array<std::u16string, 5> texts;
    for (std::size_t i = 0; i < kDrumEdits.size(); ++i)
        texts[i] = m_edits.at(kDrumEdits[i])->text().toStdU16String();
    const depth::DrumEntries entries = depth::ParseDrumEntries(texts);
    if (!entries.drum) {
        platform::MessageBox(entries.refusal, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        // refusedField counts in the order of kDrumEdits, so that array and ParseDrumEntries must
        // agree: 4 leads to the K edit.
        QLineEdit* edit = m_edits.at(kDrumEdits[static_cast<std::size_t>(entries.refusedField)]);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    m_tracker.SetDrumModel(*entries.drum);
    m_crew = m_edits.at(kCrew)->text().toStdU16String();
    m_well = m_edits.at(kWell)->text().toStdU16String();
    return true;
}

void CWinchDlg::OnSave()
{
    if (UpdateFields())
        SaveRecord();
}

void CWinchDlg::SaveRecord()
{
    // The names are tested here and not in UpdateFields, so the new drum model is already live
    // when an empty name stops the save.
    if (m_crew.empty()) {
        platform::MessageBox(kNoCrewText);
        return;
    }
    if (m_well.empty()) {
        platform::MessageBox(kNoWellText);
        return;
    }
    depth::WinchCalibration record;
    record.crew = m_crew;
    record.well = m_well;
    record.drum = m_tracker.Drum();
    record.saved = m_tracker.Now();
    depth::WinchCalibrationFile file(m_tracker.Paths().winch);
    const depth::NamedRecordFile::WriteResult result = file.Save(record);
    if (result.status == depth::NamedRecordFile::WriteStatus::Damaged)
        platform::MessageBox(depth::CalibrationNotSavedText(file.path()), {}, platform::BoxButtons::Ok,
                             platform::BoxIcon::Error);
    else if (result.status != depth::NamedRecordFile::WriteStatus::Written)
        depth::ShowFileError(result.error);
}

void CWinchDlg::OnApply()
{
    if (!UpdateFields())
        return;  // refused: the dialog stays open and nothing changed
    // The outcome is not asked for: the index is looked up in the file as it stands afterwards. A
    // missing file gives -1, and a pair that is not found leaves the index as it was.
    SaveRecord();
    depth::WinchCalibrationFile file(m_tracker.Paths().winch);
    if (!file.Exists())
        m_tracker.SetWinchIndex(-1);
    else if (const auto index = file.FindIndex(m_crew, m_well))
        m_tracker.SetWinchIndex(static_cast<int32_t>(*index));
    // Only closes the window; the tracker has had the drum model since UpdateFields.
    reject();
}

void CWinchDlg::OnLoad()
{
    // Set at each opening because the picker chooses its file, record type and tracker index by
    // the mode.
    m_picker->SetMode(CWinchSelDlg::kWinchMode);
    m_picker->DoModal();
}

void CWinchDlg::TakeWinchRecord(const depth::WinchCalibration& record)
{
    m_crew = record.crew;
    m_well = record.well;
    // Must come before ShowFields, which reads the numbers from the tracker and not from the
    // record.
    m_tracker.SetDrumModel(record.drum);
    ShowFields();
}
