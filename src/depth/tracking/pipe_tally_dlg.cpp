/*
 * Edits the pipe tally in a table and answers the depth tracker's questions about it. Rows come
 * from the tally file into the table; OnCompute derives columns 3 and 4 from the joint lengths,
 * and the depth searches read column 4 back from the cell texts, so edits on screen count before
 * they are saved. OnSave takes the opposite path, from cells to file and then to the tracker. The
 * tolerance used for matching is the one last loaded or saved, not the text in its edit.
 */
#include "depth/tracking/pipe_tally_dlg.h"

#include "depth/tracking/depth_tracker.h"
#include "platform/qt_text.h"
#include "platform/file_io.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/edit_list_ctrl.h"
#include "shared/field_texts.h"
#include "shared/typed_cells.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Table columns are one higher than the cell index in PipeTallyFile::Row, because column 0 holds
// the row number and is not stored in the file.
constexpr int kKellyDownColumn = 4;
constexpr int kJointLengthColumn = 2;
// The cells read as lengths: a joint's own by 计算, with the two sums it fills (any float) by
// 保存. An empty cell is a row still to be filled (the table always ends with one).
constexpr TypedColumn kJointColumns[] = {{kJointLengthColumn, kLengthRange, true}};
constexpr TypedColumn kLengthColumns[] = {
    {kJointLengthColumn, kLengthRange, true}, {3, kFloatRange, true}, {kKellyDownColumn, kFloatRange, true}};

// Draws every cell of the dialog's current row white on teal: the mark is read from the row
// index at each paint, so it follows the row, not the cells it was first set on.
class CurrentRowDelegate : public QStyledItemDelegate {
public:
    // The delegate keeps a reference to the dialog, so it must not outlive it; its parent, the
    // table, is a child of that dialog.
    CurrentRowDelegate(const CPipeListDlg& dialog, QObject* parent) : QStyledItemDelegate(parent), m_dialog(dialog) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call fills the option from the model, so it has to come before the colours are
        // replaced.
        QStyledItemDelegate::initStyleOption(option, index);
        // With no current row CurrentRow() is -1, which no painted index has, so every row keeps
        // its normal colours.
        if (index.row() != m_dialog.CurrentRow())
            return;
        option->backgroundBrush = QBrush(QColor(0, 128, 128));
        option->palette.setColor(QPalette::Text, QColor(255, 255, 255));
    }

private:
    const CPipeListDlg& m_dialog;
};

}  // namespace

CPipeListDlg::CPipeListDlg(depth::DepthTracker& depth, QWidget* parent, std::filesystem::path path)
    : QDialog(parent), m_depth(depth), m_path(std::move(path))
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    m_table = new CEditListCtrl(this);
    m_table->setObjectName(QStringLiteral("list%1").arg(kTable));
    m_table->setShowGrid(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->SetCellTextLimit(kCellLimit);
    // setItemDelegate does not take ownership; the table deletes the delegate because it is passed
    // as the parent.
    m_table->setItemDelegate(new CurrentRowDelegate(*this, m_table));
    layout->addWidget(m_table, 1);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("钻具起始长度(米)"), this), 0, 0);
    m_startEdit = new QLineEdit(this);
    m_startEdit->setObjectName(QStringLiteral("edit%1").arg(kStartLengthEdit));
    fields->addWidget(m_startEdit, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("调用误差"), this), 1, 0);
    m_toleranceEdit = new QLineEdit(this);
    m_toleranceEdit->setObjectName(QStringLiteral("edit%1").arg(kToleranceEdit));
    fields->addWidget(m_toleranceEdit, 1, 1);
    m_autoCorrectBox = new QCheckBox(QStringLiteral("自动修正井深"), this);
    m_autoCorrectBox->setObjectName(QStringLiteral("check%1").arg(kAutoCorrect));
    fields->addWidget(m_autoCorrectBox, 2, 0, 1, 2);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QStringLiteral("button%1").arg(id));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in one of
        // the edits would then click one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    connect(button(kComputeButton, "计算"), &QPushButton::clicked, this, [this] { OnCompute(); });
    connect(button(kDeleteAllButton, "全部删除"), &QPushButton::clicked, this, [this] { OnDeleteAll(); });
    connect(button(kSaveButton, "保存"), &QPushButton::clicked, this, [this] { OnSave(); });
    layout->addLayout(buttons);
    resize(480, 420);
    // Comes last because it fills the table, both edits and the check box, which must all exist by
    // then.
    OnInitDialog();
}

CPipeListDlg::~CPipeListDlg() = default;

void CPipeListDlg::OnInitDialog()
{
    m_table->InsertColumn(0, QStringLiteral("序号"), Qt::AlignCenter, 45);
    m_table->InsertColumn(1, QStringLiteral("单根编号"), Qt::AlignCenter, 85);
    m_table->InsertColumn(2, QStringLiteral("单根长度(米)"), Qt::AlignCenter, 100);
    m_table->InsertColumn(3, QStringLiteral("钻具长(米)"), Qt::AlignCenter, 90);
    m_table->InsertColumn(4, QStringLiteral("方完井深(米)"), Qt::AlignCenter, 100);
    m_table->setFocus();

    bool exists = false;
    // A missing file and an unreadable one end the same way here: the default tolerance and no
    // rows from disk. Only LoadPipeList tells the two apart.
    if (const std::optional<depth::PipeTallyFile> file = ReadFile(&exists)) {
        m_tolerance = file->tolerance;
        AppendRows(*file);
    } else {
        m_tolerance = depth::PipeTallyFile::kDefaultTolerance;
    }
    // Leaves at least one row to type into when the file gave none.
    if (m_table->GetItemCount() == 0)
        InsertRow(-1);

    const depth::DepthState& state = m_depth.State();
    m_startEdit->setText(platform::QtText(platform::FormatC("%0.1f", static_cast<double>(state.startLength))));
    // Needs the rows in place, since the current joint is found from the column 4 texts.
    HighlightCurrentPipe();
    m_autoCorrectBox->setChecked(state.autoCorrect != 0);
    m_toleranceEdit->setText(platform::QtText(platform::FormatC("%g", static_cast<double>(m_tolerance))));
}

// Sets *exists before anything can fail, so a caller can tell "no file" (false) from "file there
// but not usable" (true with an empty result).
std::optional<depth::PipeTallyFile> CPipeListDlg::ReadFile(bool* exists)
{
    *exists = platform::FileExists(m_path);
    if (!*exists)
        return std::nullopt;
    std::string error;
    // The size limit matches the row limit that OnSave enforces, so a saved tally is not refused
    // for its size.
    const auto bytes = platform::ReadWholeFile(m_path, depth::PipeTallyFile::kMaxFileBytes, &error);
    if (!bytes) {
        platform::MessageBox(error, {}, platform::BoxButtons::Ok, platform::BoxIcon::Error);
        return std::nullopt;
    }
    depth::PipeTallyFile file;
    if (!file.Read(*bytes))
        return std::nullopt;  // not even a header: as if there were no tally
    return file;
}

void CPipeListDlg::AppendRows(const depth::PipeTallyFile& file)
{
    for (const depth::PipeTallyFile::Row& row : file.rows) {
        // The row count before the insertion is both the new row's index and its number: the first
        // row of an empty table is 0.
        const int r = m_table->InsertItem(m_table->GetItemCount(), QString::number(m_table->GetItemCount()));
        // Cell k of the file goes to column k + 1, the reverse of the copy in OnSave.
        for (std::size_t k = 0; k < row.size(); ++k)
            m_table->SetItemText(r, static_cast<int>(k) + 1, QString::fromStdU16String(row[k]));
    }
}

void CPipeListDlg::LoadPipeList()
{
    bool exists = false;
    const std::optional<depth::PipeTallyFile> file = ReadFile(&exists);
    if (!exists) {
        // A new job deleted the file: the rows on screen stay.
        m_tolerance = depth::PipeTallyFile::kDefaultTolerance;
        return;
    }
    // The file exists but could not be used, so the rows and the tolerance already in memory both
    // stay.
    if (!file)
        return;
    m_tolerance = file->tolerance;
    // The joint being drilled keeps its row index through the new rows.
    const int current = CurrentRow();
    // Deleting the rows invalidates the persistent index behind CurrentRow(), which is why the row
    // was taken as a plain number first.
    m_table->DeleteAllItems();
    AppendRows(*file);
    // If the new file is shorter, the mark is dropped: row 7 of a table that now has 5 rows
    // becomes no current row.
    SetCurrentRow(current);
}

void CPipeListDlg::SetCurrentRow(int row)
{
    // A persistent index is moved by the model when rows are inserted or removed above it; a plain
    // number would stay behind. Any row outside the table, -1 included, clears the mark.
    m_currentRow = row >= 0 && row < m_table->GetItemCount() ? QPersistentModelIndex(m_table->model()->index(row, 0))
                                                              : QPersistentModelIndex();
    // The delegate reads the mark only while painting, so a change stays invisible until the view
    // is redrawn.
    OnCustomDraw();
}

void CPipeListDlg::Renumber(int fromRow)
{
    // Rows above fromRow keep their numbers, so the caller passes the first row whose index
    // changed.
    for (int r = std::max(fromRow, 0); r < m_table->GetItemCount(); ++r)
        m_table->SetItemText(r, 0, QString::number(r));
}

void CPipeListDlg::InsertRow(int position)
{
    if (position < 0 || position > m_table->GetItemCount())
        position = m_table->GetItemCount();
    // The number is left empty for Renumber to fill. Inserting at 2 in a table of 5 rows makes the
    // new row 2, and the old rows 2 to 4 are renumbered 3 to 5.
    m_table->InsertItem(position, QString());
    Renumber(position);
}

std::vector<float> CPipeListDlg::KellyDownDepths() const
{
    std::vector<float> depths;
    depths.reserve(static_cast<std::size_t>(m_table->GetItemCount()));
    // One depth is pushed for every row, including unfilled ones, so that an index into the result
    // is also a table row. Skipping a row here would shift the matched and highlighted rows.
    for (int r = 0; r < m_table->GetItemCount(); ++r)
        depths.push_back(static_cast<float>(
            platform::ParseDoubleLax(m_table->GetItemText(r, kKellyDownColumn).toStdU16String())));
    return depths;
}

// Looks for a row close to the given hole depth and returns its depth with the signed difference.
// With 100.00 in column 4, a tolerance of 2 and a current depth of 98.5, holeDepth becomes 100 and
// correction 1.5. Without a match both outputs are left unwritten, so the caller must test the
// result first.
bool CPipeListDlg::MatchTallyDepth(float* correction, float* holeDepth, float currentHoleDepth)
{
    const std::vector<float> depths = KellyDownDepths();
    const std::optional<std::size_t> row = depth::MatchTallyRow(depths, m_tolerance, currentHoleDepth);
    if (!row)
        return false;
    *holeDepth = depths[*row];
    *correction = depths[*row] - currentHoleDepth;
    return true;
}

void CPipeListDlg::HighlightCurrentPipe()
{
    // CurrentPipeRow gives -1 when no row fits, and that clears the mark.
    SetCurrentRow(depth::CurrentPipeRow(KellyDownDepths(), m_depth.State().holeDepth));
}

void CPipeListDlg::OnCustomDraw()
{
    m_table->viewport()->update();
}

std::optional<float> CPipeListDlg::NumberIn(QLineEdit* edit)
{
    const TypedNumber value = ReadTypedNumber(edit->text().toStdU16String(), kLengthRange);
    if (value)
        return static_cast<float>(value.value);
    // Out of range has its own text; any other failed reading is reported as not being a number.
    platform::MessageBox(value.status == TypedStatus::OutOfRange ? depth::kOutOfRangeText : kNotANumberText, {},
                         platform::BoxButtons::Ok, platform::BoxIcon::Warning);
    // Selecting the whole text lets the next keystroke replace the refused value.
    edit->setFocus();
    edit->selectAll();
    return std::nullopt;
}

void CPipeListDlg::OnCompute()
{
    const std::optional<float> start = NumberIn(m_startEdit);
    // Both checks come before the first cell is written, so a refusal leaves the old sums in
    // place.
    if (!start || !TypedCellsRead(*m_table, kJointColumns))
        return;
    std::vector<std::u16string> joints;
    for (int r = 0; r < m_table->GetItemCount(); ++r)
        joints.push_back(m_table->GetItemText(r, kJointLengthColumn).toStdU16String());
    // The start length comes from the edit, which may not be saved yet, while the kelly length
    // comes from the tracker.
    const std::vector<depth::ComputedRow> rows = depth::ComputeTally(*start, joints, m_depth.State().kellyLength);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        m_table->SetItemText(static_cast<int>(r), 3, platform::QtText(rows[r].stringLength));
        m_table->SetItemText(static_cast<int>(r), 4, platform::QtText(rows[r].kellyDownDepth));
    }
    // The kelly-down depths have just changed, so another row may now be the one being drilled.
    HighlightCurrentPipe();
}

void CPipeListDlg::OnSave()
{
    // Everything is checked before the file is touched, and the depth dialog's fields change
    // only once the file is whole on disk.
    const std::optional<float> start = NumberIn(m_startEdit);
    if (!start)
        return;
    // The check covers the two sum columns as well as the joint lengths, since these cells can
    // also be edited by hand.
    const std::optional<float> tolerance = NumberIn(m_toleranceEdit);
    if (!tolerance || !TypedCellsRead(*m_table, kLengthColumns))
        return;
    depth::PipeTallyFile file;
    file.tolerance = *tolerance;
    for (int r = 0; r < m_table->GetItemCount(); ++r) {
        depth::PipeTallyFile::Row row;
        for (std::size_t k = 0; k < row.size(); ++k)
            row[k] = m_table->GetItemText(r, static_cast<int>(k) + 1).toStdU16String();
        file.rows.push_back(std::move(row));
    }
    if (const auto tooLong = file.FirstTooLong()) {
        // The row as column 0 numbers it.
        depth::PipeTallyFile::TooLong shown = *tooLong;
        // Column 0 is text that can differ from the row index until the next Renumber, and the
        // message must name the number the user sees.
        shown.row = platform::ParseIntLax(m_table->GetItemText(tooLong->row, 0).toStdU16String());
        platform::MessageBox(depth::TooLongText(shown), {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return;
    }
    // PipeTallyFile::kMaxFileBytes is derived from this same limit, so a longer tally would be
    // refused by ReadFile.
    if (file.rows.size() > depth::PipeTallyFile::kMaxRows) {
        platform::MessageBox(
            platform::TooManyRowsText(m_path, file.rows.size(), depth::PipeTallyFile::kMaxRows) + "，未保存！", {},
            platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return;
    }
    std::string error;
    if (!platform::AtomicWriteFile(m_path, file.Write(), &error)) {
        platform::MessageBox(error, {}, platform::BoxButtons::Ok, platform::BoxIcon::Error);
        return;
    }
    // From here on matching uses the tolerance that is now in the file; a failed write returned
    // earlier and left the old one active.
    m_tolerance = *tolerance;
    m_depth.SetTallyStart(*start, m_autoCorrectBox->isChecked());
    Renumber(0);
}

void CPipeListDlg::OnDeleteAll()
{
    m_table->DeleteAllItems();
    // Keeps one empty row for typing. The file is not touched, so the saved tally remains until
    // OnSave.
    InsertRow(-1);
}
