/*
 * Shows the decode log as a table and lets the user correct two of its columns, clear the file or
 * export it. A showing reads the whole log once, turns each record into ready-made texts and hands
 * them to the model, so row numbers equal record numbers in the file. A double click opens the
 * shared cell editor, whose finished text comes back as a message through m_target and is written
 * to the file before the list changes. m_editRow and m_editColumn name the cell being edited, and
 * -1 means none. Closing the dialog commits an open edit and then drops the rows.
 */
#include "displays/code_log_dlg.h"

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/windows/tarvel_dlg.h"
#include "displays/decode_log.h"
#include "platform/file_io.h"
#include "platform/prompts.h"
#include "platform/record_log.h"
#include "shared/excel.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"

#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHideEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

namespace cl = displays::code_log;

namespace {

constexpr char kDialogCaption[] = "解码记录";
constexpr char kDialogFontFace[] = "Microsoft Sans Serif";
constexpr int kDialogFontPoints = 10;
// Byte offsets of the two editable fields of a record.
constexpr std::size_t kValueOffset = 0;
constexpr std::size_t kResolutionOffset = 4;

void ErrorBox(const std::string& text)
{
    platform::MessageBox(text, {}, platform::BoxButtons::Ok, platform::BoxIcon::Error);
}

// A decode log that could not be read (an error) or is too big to read (a warning, as every
// such refusal).
void ReadFailedBox(const WholeLogRead& read)
{
    platform::MessageBox(read.error, {}, platform::BoxButtons::Ok,
                         read.status == WholeLogStatus::TooLarge ? platform::BoxIcon::Warning
                                                                 : platform::BoxIcon::Error);
}

void PlainBox(const std::string& text)
{
    platform::MessageBox(text, {}, platform::BoxButtons::Ok, platform::BoxIcon::None);
}

platform::RecordLog RecordFile(const std::filesystem::path& path)
{
    return platform::RecordLog(path, 0, _uPulseCode::kSize);
}

}  // namespace

// ---- CCodeLogModel

int CCodeLogModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children, so Qt must be told 0
    // for it.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CCodeLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(cl::kColumnCount);
}

QVariant CCodeLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(Text(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

QVariant CCodeLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(cl::kHeadings[static_cast<std::size_t>(section)]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

void CCodeLogModel::SetRows(std::vector<cl::RowTexts> rows)
{
    // The rows may change only between the begin and end calls; attached views then discard their
    // old indexes and sizes.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CCodeLogModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    // clear() alone keeps the capacity. The dialog outlives its showings, so this asks for the
    // memory of a long log to be given back.
    m_rows.shrink_to_fit();
    endResetModel();
}

std::string CCodeLogModel::Text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void CCodeLogModel::SetText(int row, int column, std::string text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::move(text);
    const QModelIndex cell = index(row, column);
    // Announcing one cell lets the view repaint just that cell and keep its scroll position and
    // selection, which a reset would lose.
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

// ---- CCodeLogDlg

CCodeLogDlg::CCodeLogDlg(QWidget* parent)
    : QDialog(parent), m_convert(&TarvelDlg::CalVAR), m_logPath(displays::kDecodeLogPath)
{
    setObjectName(QStringLiteral("dialog%1").arg(IDD));
    setWindowTitle(QString::fromUtf8(kDialogCaption));
    setFont(QFont(QString::fromUtf8(kDialogFontFace), kDialogFontPoints));

    // Dialog base units of the template's font, as the dialog manager works them out.
    const QFontMetrics fm(font());
    // The text has 52 letters, so dividing by 26 gives twice the average width, and adding 1
    // before halving rounds it. With a total of 364 pixels, 364 / 26 = 14 and (14 + 1) / 2 = 7.
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = std::max(1, (letters / 26 + 1) / 2);
    m_baseY = std::max(1, fm.height());
    // Both base units must be set by now, because MapDialogRect() scales with them. With m_baseX =
    // 7 the width is (347 × 7 + 2) / 4 = 607 pixels.
    setFixedSize(MapDialogRect(0, 0, kTemplateWidth, kTemplateHeight).size());

    // BuildControls() gives m_target to the editor, so a finished edit arrives here and goes on to
    // OnCellEditDone().
    m_target.MapMessage(messages::WM_CELL_EDIT_DONE,
                        [this](const CellEditDone& done, const platform::Message&) {
                            return OnCellEditDone(done);
                        });
    m_target.MapMessage(messages::WM_CELL_PASTE, [this](const platform::Message& m) { return OnCellPaste(m); });
    BuildControls();
}

CCodeLogDlg::~CCodeLogDlg()
{
    // The editor must not report into a half-destroyed dialog.
    if (m_editor)
        m_editor->SetOwner(nullptr);
}

QRect CCodeLogDlg::MapDialogRect(int x, int y, int width, int height) const
{
    // Horizontal units are quarters of the base width and vertical units eighths of the base
    // height. Adding half the divisor rounds to the nearest pixel: 341 units at base 7 give (2387
    // + 2) / 4 = 597, where plain division would give 596.
    auto map = [](int value, int base, int units) { return (value * base + units / 2) / units; };
    return QRect(map(x, m_baseX, 4), map(y, m_baseY, 8), map(width, m_baseX, 4), map(height, m_baseY, 8));
}

void CCodeLogDlg::BuildControls()
{
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("list%1").arg(IDC_LIST));
    m_list->setGeometry(MapDialogRect(3, 4, 341, 193));
    m_list->setModel(&m_model);
    record_table::SetUp(*m_list);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_list->horizontalHeader()->setStretchLastSection(false);
    for (std::size_t c = 0; c < cl::kColumnCount; ++c)
        m_list->setColumnWidth(static_cast<int>(c), cl::kColumnWidths[c]);
    connect(m_list, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OnItemActivate(index.row(), index.column()); });

    auto button = [this](int id, const char* text, int x) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QStringLiteral("button%1").arg(id));
        b->setGeometry(MapDialogRect(x, 201, 50, 14));
        // A push button in a dialog is auto-default unless told otherwise and would take over the
        // Enter key on getting focus. Turning that off leaves the export data button as the
        // default.
        b->setAutoDefault(false);
        return b;
    };
    m_exportExcel = button(IDC_EXPORT_EXCEL, "导出EXCEL", 188);
    m_exportData = button(IDC_EXPORT_DATA, "导出数据", 243);
    m_clearLog = button(IDC_CLEAR_LOG, "清空记录", 297);
    m_exportData->setDefault(true);
    connect(m_exportExcel, &QPushButton::clicked, this, &CCodeLogDlg::ExportExcel);
    connect(m_exportData, &QPushButton::clicked, this, &CCodeLogDlg::ExportData);
    connect(m_clearLog, &QPushButton::clicked, this, &CCodeLogDlg::OnClearLog);

    // The editor is a child of the dialog, not of the table's viewport, so OnItemActivate() has to
    // give it a rectangle in dialog coordinates.
    m_editor = new CListCell(this, &m_target);
    m_editor->SetList(m_list);
}

int CCodeLogDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CCodeLogDlg::OnInitDialog()
{
    // The same dialog object serves every showing, so the editing state is reset before the new
    // rows arrive.
    m_editor->hide();
    m_editRow = -1;
    m_editColumn = -1;
    LoadList();
}

void CCodeLogDlg::LoadList()
{
    // Stays empty when the log is missing or cannot be read, and SetRows() below then replaces the
    // previous list with nothing.
    std::vector<cl::RowTexts> rows;
    // One read of the whole records under the log's lock; nothing stays open while shown. A file
    // too big to list is refused before it is read.
    const WholeLogRead read = displays::ReadDecodeLog(m_logPath);
    if (read.status == WholeLogStatus::Loaded) {
        const std::vector<uint8_t>& bytes = read.records;
        const std::size_t count = bytes.size() / _uPulseCode::kSize;
        rows.reserve(count);
        // The loop index is both the row and the record number. WriteEditedNumber() depends on
        // this, so rows must not be sorted or filtered here.
        for (std::size_t i = 0; i < count; ++i)
            rows.push_back(cl::BuildRowTexts(i, _uPulseCode::Read(bytes.data() + i * _uPulseCode::kSize), m_convert));
    } else if (read.status != WholeLogStatus::Missing) {
        // A missing log gets no box; the user just sees an empty list.
        ReadFailedBox(read);
    }
    m_model.SetRows(std::move(rows));
}

void CCodeLogDlg::OnItemActivate(int row, int column)
{
    // Only the value and precision columns can be edited. A double click on another column hides
    // the editor.
    if (row < 0 || row >= m_model.rowCount() || (column != cl::kValueColumn && column != cl::kPrecisionColumn)) {
        m_editor->hide();
        return;
    }
    const QModelIndex index = m_model.index(row, column);
    // Scrolling has to come first, because visualRect() depends on the scroll position. It answers
    // in viewport coordinates, which are mapped to the dialog below.
    m_list->scrollTo(index);
    QRect cell = m_list->visualRect(index);
    cell.moveTopLeft(m_list->viewport()->mapTo(this, cell.topLeft()));
    cell.translate(kEditorOffset, kEditorOffset);
    // Recorded before the editor opens, since OnCellEditDone() takes the cell from these members
    // and not from the message.
    m_editRow = row;
    m_editColumn = column;
    m_editor->Open(cell, row, column, QString::fromStdString(m_model.Text(row, column)));
}

intptr_t CCodeLogDlg::OnCellEditDone(const CellEditDone& done)
{
    const int row = m_editRow;
    const int column = m_editColumn;
    // After a clear or a close the pair is -1, so an edit reported late ends here and touches
    // neither file nor list.
    if (row < 0 || row >= m_model.rowCount() ||
        (column != cl::kValueColumn && column != cl::kPrecisionColumn))
        return 1;
    if (done.text == m_model.Text(row, column))
        return 1;  // left as it was: nothing to store

    // A text without a number would store an invented 0 (or inf): refused, nothing changes.
    const std::optional<float> number = cl::EditedNumber(done.text);
    if (!number) {
        platform::MessageBox(kNotNumberText, kDialogCaption, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return 1;
    }
    // The file comes before the list: if the write fails, the cell keeps its old text and still
    // agrees with the record. With no file at the path the write is skipped and only the list
    // changes.
    if (platform::FileExists(m_logPath) && !WriteEditedNumber(row, column, *number))
        return 1;
    // The cell shows the text as typed, while the file holds the number parsed from it. The next
    // showing builds the text from the record again.
    m_model.SetText(row, column, done.text);
    return 1;
}

// Changes one field by reading the whole record, patching it and writing it back at the same
// place. A failure of either step shows its own box and returns false, so the caller need not
// report it.
bool CCodeLogDlg::WriteEditedNumber(int row, int column, float number)
{
    platform::RecordLog file = RecordFile(m_logPath);
    std::array<uint8_t, _uPulseCode::kSize> record{};
    std::string error;
    if (!file.ReadRecord(static_cast<std::size_t>(row), record, &error)) {
        ErrorBox(error);
        return false;
    }
    // Only the 4 bytes of the edited field change; the rest goes back as it was read.
    const std::size_t offset = column == cl::kValueColumn ? kValueOffset : kResolutionOffset;
    // Shifting the bit pattern out lowest byte first gives the same file bytes on any host. For
    // 1.0 the pattern is 0x3F800000, stored as 00 00 80 3F.
    const uint32_t bits = std::bit_cast<uint32_t>(number);
    for (std::size_t i = 0; i < 4; ++i)
        record[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
    if (!file.WriteRecordAt(static_cast<std::size_t>(row), record, &error)) {
        ErrorBox(error);
        return false;
    }
    return true;
}

intptr_t CCodeLogDlg::OnCellPaste(const platform::Message&)
{
    return 0;
}

void CCodeLogDlg::OnClearLog()
{
    if (platform::MessageBox(kClearQuestion, kWarningCaption, platform::BoxButtons::YesNo,
                             platform::BoxIcon::Warning) != platform::BoxResult::Yes)
        return;
    // Checked after the question, so a missing log gets its own message instead of a removal
    // error.
    if (!platform::FileExists(m_logPath)) {
        platform::MessageBox(kEmptyLogText, kWarningCaption, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return;
    }
    std::string error;
    if (!platform::RemoveFile(m_logPath, &error)) {
        ErrorBox(error);
        return;
    }
    // Reached only once the file is gone; a failed removal leaves the rows on screen. Resetting
    // the pair keeps a late edit from addressing a row that no longer exists.
    m_editor->hide();
    m_editRow = -1;
    m_editColumn = -1;
    m_model.Clear();
}

void CCodeLogDlg::ExportExcel()
{
    const std::optional<std::string> path = platform::FileDialog(platform::FileDialogFor(true, std::string(kExcelFileFilter), std::string(kExcelDefaultExtension)));
    // No path, or an empty one, ends the export silently.
    if (!path || path->empty())
        return;

    // The old workbook at the path is replaced only once the new one has been written whole.
    const WorkbookExport book{cl::kSheetName, cl::ExcelColumns(), {}, platform::BoxIcon::None};
    // The rows come from the model, so the workbook holds the list as shown, whereas ExportData()
    // reads the log file again. A false result returns without the success box.
    if (!ExportWorkbook(*path, book, m_model.rowCount(),
                        [this](int row) { return std::optional(cl::ExcelRow(m_model.Row(row))); }))
        return;
    PlainBox(kSavedText);
}

void CCodeLogDlg::ExportData()
{
    const std::optional<std::string> path = platform::FileDialog(platform::FileDialogFor(true, kTextFilter, kTextExtension));
    if (!path || path->empty())
        return;
    // Read afresh, so the text reflects the file at this moment, including records added since the
    // list was loaded.
    const WholeLogRead read = displays::ReadDecodeLog(m_logPath);
    if (read.status == WholeLogStatus::Missing) {
        PlainBox(kNoLogFileText);
        return;
    }
    if (read.status != WholeLogStatus::Loaded) {
        ReadFailedBox(read);
        return;
    }
    const std::string text = cl::TextExport(read.records.data(), read.records.size());
    // This is a view into text, not a copy, so text must stay alive and unchanged until the write
    // has returned.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::string error;
    if (!platform::AtomicWriteFile(*path, std::span<const uint8_t>(bytes, text.size()), &error))
        ErrorBox(error);
}

void CCodeLogDlg::hideEvent(QHideEvent* event)
{
    // A minimised window keeps its list; only closing the dialog ends the showing.
    if (event->spontaneous()) {
        QDialog::hideEvent(event);
        return;
    }
    // An edit still open is committed as the closing window takes its focus, then the list goes.
    if (m_editor->isVisible())
        m_editor->OnKillFocus();
    // These resets must follow OnKillFocus(): committing the edit needs the row, the column and
    // the model's old text, and with -1 here the edit would be ignored.
    m_editRow = -1;
    m_editColumn = -1;
    m_model.Clear();
    QDialog::hideEvent(event);
}

void InstallCodeLogDialog(CMainFrame& frame)
{
    auto* dialog = new CCodeLogDlg(&frame);
    // The dialog is a child of the frame. If it has been destroyed, the QPointer is null and the
    // command does nothing.
    frame.Shell().RegisterCommand(CCodeLogDlg::kCommandId, [dialog = QPointer<CCodeLogDlg>(dialog)] {
        if (dialog)
            dialog->DoModal();
    });
}

CCodeLogDlg* FindCodeLogDialog(CMainFrame& frame)
{
    // Matches the object name set in the constructor. Only direct children are searched, so the
    // dialog must keep the frame as its parent to be found.
    return frame.findChild<CCodeLogDlg*>(QStringLiteral("dialog%1").arg(CCodeLogDlg::IDD),
                                         Qt::FindDirectChildrenOnly);
}
