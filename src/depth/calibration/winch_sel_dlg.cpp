/*
 * Lists the calibration records of one file and lets the user delete one or hand one to the owner.
 * m_mode chooses between winch and hookload for the file, the record type and the tracker index,
 * so it has to be right before DoModal. A table row number is also the record's index in the file:
 * FillList sets this up and OnDelete keeps it so. Delete and OK act on m_selected, which mouse
 * clicks set, and not on the table's own selection.
 */
#include "depth/calibration/winch_sel_dlg.h"

#include "depth/calibration/calibration_dlg_support.h"
#include "depth/tracking/depth_tracker.h"
#include "platform/prompts.h"
#include "platform/qt_text.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Hands record `index` of the file to take; false when the file no longer holds it.
template <class File, class Take>
bool TakeRecord(const File& file, std::size_t index, Take take)
{
    // The record comes from a new read of the file, not from the table's texts. An index past the
    // good records gives false, and OnOK then leaves the dialog open.
    const auto listing = file.List();
    depth::ShowFileError(listing.error);
    if (index >= listing.records.size())
        return false;
    take(listing.records[index]);
    return true;
}

}  // namespace

CWinchSelDlg::CWinchSelDlg(depth::DepthTracker& tracker, Owner& owner, QWidget* parent)
    : QDialog(parent), m_tracker(tracker), m_owner(owner)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTableWidget(this);
    m_list->setObjectName(QStringLiteral("list%1").arg(kList));
    m_list->setColumnCount(3);
    m_list->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("仪器号"), QStringLiteral("标定日期")});
    const int widths[] = {45, 150, 160};
    for (int c = 0; c < 3; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->verticalHeader()->hide();
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setShowGrid(true);
    // An item view gets its mouse events on the viewport, so a filter on the table itself would
    // miss the clicks.
    m_list->viewport()->installEventFilter(this);
    m_list->setMinimumSize(380, 220);
    layout->addWidget(m_list);

    auto* buttons = new QHBoxLayout;
    QPushButton* remove = depth::MakeDialogButton(this, kDelete, "删除", buttons);
    QPushButton* ok = depth::MakeDialogButton(this, kOk, "确定", buttons);
    QPushButton* exit = depth::MakeDialogButton(this, kExit, "退出", buttons);
    layout->addLayout(buttons);
    connect(remove, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

CWinchSelDlg::~CWinchSelDlg() = default;

QPushButton* CWinchSelDlg::Button(int id) const
{
    return findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
}

int CWinchSelDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

const std::filesystem::path& CWinchSelDlg::FilePath() const
{
    return m_mode == kHookloadMode ? m_tracker.Paths().hookload : m_tracker.Paths().winch;
}

int32_t CWinchSelDlg::DepthIndex() const
{
    return m_mode == kHookloadMode ? m_tracker.State().hookloadIndex : m_tracker.State().winchIndex;
}

void CWinchSelDlg::SetDepthIndex(int32_t index)
{
    if (m_mode == kHookloadMode)
        m_tracker.SetHookloadIndex(index);
    else
        m_tracker.SetWinchIndex(index);
}

template <class File>
void CWinchSelDlg::FillList(const File& file)
{
    if (!file.Exists()) {
        platform::MessageBox(kNoFileText);
        return;
    }
    // A damaged file lists the records before the damage.
    const auto listing = file.List();
    depth::ShowFileError(listing.error);
    // Rows are added behind existing ones, so the table must start empty for row and index to
    // agree; OnInitDialog clears it first.
    for (std::size_t i = 0; i < listing.records.size(); ++i) {
        const auto& record = listing.records[i];
        const depth::CalibrationListRow texts = depth::CalibrationListTexts(i, record.crew, record.well, record.saved);
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        int column = 0;
        for (const std::string* text : {&texts.number, &texts.name, &texts.saved}) {
            auto* item = new QTableWidgetItem(platform::QtText(*text));
            item->setTextAlignment(Qt::AlignCenter);
            m_list->setItem(row, column++, item);
        }
    }
}

void CWinchSelDlg::OnInitDialog()
{
    m_list->setRowCount(0);
    if (m_mode == kHookloadMode)
        FillList(depth::HookloadCalibrationFile(FilePath()));
    else
        FillList(depth::WinchCalibrationFile(FilePath()));
    // A selection kept from an earlier opening would point into the old list.
    m_selected = -1;
}

bool CWinchSelDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release on blank space has no model index, so row() is -1 and the selection is
        // dropped.
        OnClickList(m_list->indexAt(mouse->position().toPoint()).row());
    }
    // Passed on rather than swallowed, so that the table still handles the click itself.
    return QDialog::eventFilter(watched, event);
}

void CWinchSelDlg::OnClickList(int row)
{
    m_selected = row;
    if (row < 0)
        m_list->clearSelection();
}

void CWinchSelDlg::OnDelete()
{
    if (m_selected < 0)
        return;
    const auto index = static_cast<std::size_t>(m_selected);
    const depth::NamedRecordFile::WriteResult result = m_mode == kHookloadMode
                                                           ? depth::HookloadCalibrationFile(FilePath()).Delete(index)
                                                           : depth::WinchCalibrationFile(FilePath()).Delete(index);
    // Only a failed read or write stops here. With BadIndex or NoFile the record is not in the
    // file, so its row goes too.
    if (result.status == depth::NamedRecordFile::WriteStatus::Failed) {
        depth::ShowFileError(result.error);
        return;  // the file is as it was, and so is the list
    }
    // m_selected can equal the row count: with rows 0 to 2, deleting 2 leaves it at 2. The test
    // keeps a second press from touching a row that is not there.
    if (m_selected < m_list->rowCount()) {
        m_list->removeRow(m_selected);
        // The rows behind have moved up by one, and the number column must follow: after deleting
        // 1 of 0 to 3, the old rows 2 and 3 become 1 and 2.
        for (int row = m_selected; row < m_list->rowCount(); ++row)
            m_list->item(row, 0)->setText(QString::number(row));
        if (m_selected < m_list->rowCount())
            m_list->selectRow(m_selected);
    }
    // Without a written delete no record has moved, so there is nothing to adjust. After one, a
    // record named by index 3 sits at 2 if record 1 was deleted.
    if (result.status != depth::NamedRecordFile::WriteStatus::Written)
        return;
    // The depth dialog's index must go on naming the record it named, or none.
    const depth::IndexAfterDelete after = depth::AdjustIndexAfterDelete(DepthIndex(), index);
    SetDepthIndex(after.index);
    if (after.inUseDeleted)
        platform::MessageBox(depth::kInUseDeletedText);
}

void CWinchSelDlg::OnOK()
{
    if (m_selected < 0)
        return;
    const auto index = static_cast<std::size_t>(m_selected);
    const bool taken =
        m_mode == kHookloadMode
            ? TakeRecord(depth::HookloadCalibrationFile(FilePath()), index,
                         [this](const depth::HookloadCalibration& r) { m_owner.TakeHookloadRecord(r); })
            : TakeRecord(depth::WinchCalibrationFile(FilePath()), index,
                         [this](const depth::WinchCalibration& r) { m_owner.TakeWinchRecord(r); });
    // The owner has been called while the dialog was still open; it closes only once a record was
    // handed over.
    if (taken)
        accept();
}
