/*
 * Runs the modal survey table, where the table widget holds the working copy of the rows.
 * Calculating, saving and station building each read the cells back through Rows(), and SetRows()
 * puts loaded or calculated rows in. A showing empties the table, then loads the file. Calculate()
 * needs a validated table, and Save() checks cell length and then cell content before it writes.
 * After a load, a calculation or a successful save the frame's surveyStations is rebuilt from the
 * cells, so it matches the table at that moment.
 */
#include "depth/trajectory/trace_dlg.h"

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "shared/dialog_buttons.h"
#include "platform/file_io.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/edit_list_ctrl.h"
#include "shared/typed_cells.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct Column {
    const char* heading;
    int width;
};
// The position here is also the cell index in a TraceRow, because Rows() and SetRows() use one
// number for both. Moving a heading without moving the data would mislabel the column.
constexpr Column kColumns[kTraceColumns] = {
    {"序号", 45},     {"测深(米)", 80},   {"井斜(°)", 80},    {"方位(°)", 80},
    {"垂深(米)", 80}, {"东坐标(米)", 80}, {"北坐标(米)", 80}, {"狗腿度(°/30米)", 80},
};

void Box(const std::string& text, const std::string& caption = {}, platform::BoxIcon icon = platform::BoxIcon::None)
{
    platform::MessageBox(text, caption, platform::BoxButtons::Ok, icon);
}

}  // namespace

CTraceDlg::CTraceDlg(CMainFrame& frame, QWidget* parent, std::filesystem::path path)
    : QDialog(parent), m_frame(frame), m_path(std::move(path))
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_table = new CEditListCtrl(this);
    m_table->setObjectName(QStringLiteral("list%1").arg(kTable));
    m_table->setShowGrid(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The file keeps at most 63 code units a cell.
    m_table->SetCellTextLimit(static_cast<int>(kTraceCellMaxUnits));
    for (std::size_t c = 0; c < kTraceColumns; ++c)
        m_table->InsertColumn(static_cast<int>(c), QString::fromUtf8(kColumns[c].heading), Qt::AlignCenter,
                              kColumns[c].width);
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    auto button = [&](int id, const char* text) { return AddDialogButton(this, buttons, id, text); };
    connect(button(kCalculateButton, "计算"), &QPushButton::clicked, this, [this] { Calculate(); });
    connect(button(kSaveButton, "保存"), &QPushButton::clicked, this, [this] { SaveTrace(); });
    connect(button(kClearButton, "清空"), &QPushButton::clicked, this, [this] { ClearTrace(); });
    buttons->addStretch(1);
    connect(button(kOkButton, "确定"), &QPushButton::clicked, this, [this] { OnOK(); });
    // Closing this way writes no file. surveyStations keeps what the last load, calculation or
    // save put there.
    connect(button(kCancelButton, "取消"), &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    resize(680, 420);
}

CTraceDlg::~CTraceDlg() = default;

void CTraceDlg::OnInitDialog()
{
    m_table->DeleteAllItems();
    LoadTrace();
}

int CTraceDlg::ShowModal()
{
    // The file is loaded before the modal loop starts, so a box about a damaged file comes up
    // ahead of the dialog.
    OnInitDialog();
    return exec();
}

TraceTable CTraceDlg::Rows() const
{
    // Sized from the item count, so an empty table gives an empty result, which ValidateTable()
    // and Save() both test for.
    TraceTable rows(static_cast<std::size_t>(m_table->GetItemCount()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < kTraceColumns; ++c)
            rows[r][c] = m_table->GetItemText(static_cast<int>(r), static_cast<int>(c)).toStdU16String();
    return rows;
}

void CTraceDlg::SetRows(const TraceTable& rows)
{
    m_table->DeleteAllItems();
    for (const TraceRow& row : rows) {
        // Inserting at the current count appends, which keeps the given order. The first cell goes
        // in with the row itself, so the loop below starts at column 1.
        const int r = m_table->InsertItem(m_table->GetItemCount(), QString::fromStdU16String(row[0]));
        for (std::size_t c = 1; c < kTraceColumns; ++c)
            m_table->SetItemText(r, static_cast<int>(c), QString::fromStdU16String(row[c]));
    }
}

bool CTraceDlg::ValidateTable()
{
    const TraceTable rows = Rows();
    if (rows.empty()) {
        Box(depth::kTraceEmptyText);
        return false;
    }
    // Just the first offending cell is shown; the user meets the next one on the following
    // attempt.
    if (const auto cell = depth::FirstUntypedTraceCell(rows, depth::TraceUse::Calculate)) {
        ShowUntypedCell(*m_table, *cell);
        return false;
    }
    return true;
}

void CTraceDlg::Calculate()
{
    // ValidateTable() has already told the user why, so no second box is needed.
    if (!ValidateTable())
        return;
    const depth::TraceCalculation result = depth::CalculateTrace(Rows());
    // The results must be in the table before the stations are built, because BuildStationVector()
    // reads the cells and not this result. The file stays unchanged until a save.
    SetRows(result.rows);
    BuildStationVector();
    Box(kCalculatedText, kCaption, platform::BoxIcon::Information);
}

void CTraceDlg::BuildStationVector()
{
    m_frame.Variables().surveyStations = BuildStations(Rows());
}

void CTraceDlg::LoadTrace()
{
    const TraceReadResult read = ReadTraceTable(m_path);
    // The table stays as OnInitDialog() left it, empty, and surveyStations is not rebuilt.
    if (read.fileMissing)
        return;
    // A damaged file gives the rows read in full, and its stations, with one box saying why.
    SetRows(read.rows);
    if (!read.ok)
        Box(read.error, {}, platform::BoxIcon::Error);
    BuildStationVector();
}

CTraceDlg::SaveOutcome CTraceDlg::Save()
{
    // One snapshot serves the checks and the write, so the rows written are the rows checked.
    const TraceTable rows = Rows();
    if (rows.empty()) {
        Box(depth::kTraceEmptyText);
        return SaveOutcome::EmptyTable;
    }
    if (const auto cell = depth::FirstTooLongCell(rows)) {
        // The message names the row by the number in its first cell, not by its position: a third
        // row whose first cell reads 12 is reported as 12.
        const int shownRow = platform::ParseIntLax(std::u16string_view(rows[cell->row][0]));
        Box(depth::TraceTooLongText(shownRow, static_cast<int>(cell->column)), {}, platform::BoxIcon::Warning);
        return SaveOutcome::NotWritten;
    }
    if (const auto cell = depth::FirstUntypedTraceCell(rows, depth::TraceUse::Save)) {
        ShowUntypedCell(*m_table, *cell);
        return SaveOutcome::NotWritten;
    }
    std::string error;
    if (!WriteTraceTable(m_path, rows, &error)) {
        Box(error, {}, platform::BoxIcon::Error);
        return SaveOutcome::NotWritten;
    }
    // Reached only after the file was written, so a failed save leaves the frame's stations as
    // they were.
    BuildStationVector();
    Box(kSavedText, kSavedCaption, platform::BoxIcon::Information);
    return SaveOutcome::Written;
}

bool CTraceDlg::SaveTrace()
{
    // An empty table answers false here too, although OnOK() lets the dialog close on it.
    return Save() == SaveOutcome::Written;
}

void CTraceDlg::OnOK()
{
    // An empty table still closes; a table that could not be written keeps the dialog open.
    if (Save() == SaveOutcome::NotWritten)
        return;
    accept();
}

void CTraceDlg::ClearTrace()
{
    platform::MessageBoxRequest question;
    question.text = kClearQuestion;
    question.caption = kClearCaption;
    question.buttons = platform::BoxButtons::YesNo;
    question.icon = platform::BoxIcon::Question;
    question.defaultButton = platform::BoxResult::No;
    // Any answer other than Yes keeps both the table and the file.
    if (platform::MessageBox(question) != platform::BoxResult::Yes)
        return;
    m_table->DeleteAllItems();
    std::string error;
    if (!platform::RemoveFile(m_path, &error))
        Box(error, {}, platform::BoxIcon::Error);
}

void InstallTrajectoryCommand(CMainFrame& frame)
{
    // A long-lived member of the frame: made once, its table filled from the file at each showing.
    QPointer<CTraceDlg> dialog = new CTraceDlg(frame, &frame);
    // The frame is the dialog's parent and deletes it. The captured QPointer turns null at that
    // point, so a late command does nothing instead of using a dead dialog.
    frame.Shell().RegisterCommand(cmd::kTrajectory, [dialog] {
        if (dialog)
            dialog->ShowModal();
    });
}
