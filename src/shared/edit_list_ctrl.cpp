/*
 * Runs a table whose cells are edited through one editor widget laid over the activated cell. The
 * editor reports through m_target, and the handlers then store its text or paste the clipboard. A
 * left click remembers the cell where a paste starts, while a right click remembers the row where
 * the menu inserts. Column 0 holds row numbers, which are rewritten after the menu inserts or
 * deletes rows.
 */
#include "shared/edit_list_ctrl.h"

#include "shared/message_ids.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace row_menu {

namespace {

// The id goes into the object name, by which Find looks the action up, and into the action's data.
QAction* AddItem(QMenu* menu, const char* text, int id)
{
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(QStringLiteral("command%1").arg(id));
    action->setData(id);
    return action;
}

}  // namespace

QMenu* Create(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("menu%1").arg(kMenuId));
    menu->setTitle(QString::fromUtf8("右键弹出菜单"));
    AddItem(menu, "插入", kInsertRow);
    AddItem(menu, "删除", kDeleteRows);
    AddItem(menu, "绘值全部", kPlotAll);
    AddItem(menu, "绘值上下", kPlotUpDown);
    AddItem(menu, "绘值左右", kPlotLeftRight);
    AddItem(menu, "绘值自然伽马", kPlotTotal);
    QMenu* range = menu->addMenu(QString::fromUtf8("量程"));
    range->setObjectName(QStringLiteral("menuRange"));
    AddItem(range, "AUTO", kRangeAuto);
    const char* const ranges[] = {"100", "200", "300", "500", "800", "1000"};
    // The ids run on from kRange100 in the order of the texts: i = 2 gives "300" the id kRange100
    // + 2. Reordering either side alone would mismatch them.
    for (int i = 0; i < 6; ++i)
        AddItem(range, ranges[i], kRange100 + i);
    return menu;
}

QAction* Find(const QMenu* menu, int id)
{
    // findChild searches recursively, so the items of the range submenu are found as well.
    return menu ? menu->findChild<QAction*>(QStringLiteral("command%1").arg(id)) : nullptr;
}

}  // namespace row_menu

CEditListCtrl::CEditListCtrl(QWidget* parent) : QTableWidget(parent)
{
    // Qt's own item editing is off; cells open through the activated signal connected below.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);

    m_target.MapMessage(messages::WM_CELL_EDIT_DONE,
                        [this](const CellEditDone&, const platform::Message& m) { return OnCellEditDone(m); });
    m_target.MapMessage(messages::WM_CELL_PASTE, [this](const platform::Message& m) { return OnCellPaste(m); });

    m_rowMenu = row_menu::Create(this);
    connect(row_menu::Find(m_rowMenu, row_menu::kInsertRow), &QAction::triggered, this, &CEditListCtrl::OnInsertRow);
    connect(row_menu::Find(m_rowMenu, row_menu::kDeleteRows), &QAction::triggered, this, &CEditListCtrl::OnDeleteRows);

    connect(this, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { OnItemActivate(index.row(), index.column()); });
}

CEditListCtrl::~CEditListCtrl()
{
    // The editor goes first, while the message map it reports to still exists.
    delete m_editor;
    m_editor = nullptr;
}

int CEditListCtrl::InsertColumn(int column, const QString& heading, Qt::Alignment alignment, int width)
{
    // An index out of range is moved to the nearest end, so one past the last column appends; the
    // index really used is returned.
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    auto* header = new QTableWidgetItem(heading);
    header->setTextAlignment(alignment | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, header);
    setColumnWidth(column, width);
    // Kept in step with the columns, because Cell reads the alignment from here when it creates an
    // item later.
    m_alignments.insert(m_alignments.begin() + column, alignment);
    return column;
}

int CEditListCtrl::InsertItem(int index, const QString& text)
{
    index = std::clamp(index, 0, rowCount());
    insertRow(index);
    if (columnCount() > 0)
        Cell(index, 0)->setText(text);
    return index;
}

// insertRow leaves cells without items, so the item is created at first use, with its column's
// alignment and without the editable flag.
QTableWidgetItem* CEditListCtrl::Cell(int row, int column)
{
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const Qt::Alignment alignment =
            column < static_cast<int>(m_alignments.size()) ? m_alignments[column] : Qt::Alignment(Qt::AlignLeft);
        cell->setTextAlignment(alignment | Qt::AlignVCenter);
        setItem(row, column, cell);
    }
    return cell;
}

bool CEditListCtrl::SetItemText(int row, int column, const QString& text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return false;
    Cell(row, column)->setText(text);
    return true;
}

QString CEditListCtrl::GetItemText(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    // A cell that never got an item reads as empty text, and reading does not create one.
    return cell ? cell->text() : QString();
}

bool CEditListCtrl::DeleteItem(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    removeRow(row);
    return true;
}

void CEditListCtrl::DeleteAllItems()
{
    // Removes the rows but keeps the columns and their headings.
    setRowCount(0);
}

std::vector<int> CEditListCtrl::GetSelectedItems() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model promises no row order; OnDeleteRows relies on this ascending one.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CEditListCtrl::OnClick(int row, int column)
{
    m_item = row;
    m_subItem = column;
}

void CEditListCtrl::OnItemActivate(int row, int column)
{
    // Column 0 is refused as well, since it shows the row number.
    if (row < 0 || row >= rowCount() || column <= 0 || column >= columnCount())
        return;
    const QModelIndex index = model()->index(row, column);
    // Scrolling comes first because visualRect is in viewport coordinates and would be out of date
    // after a scroll.
    scrollTo(index);
    if (!m_editor) {
        // Created at the first activation and reused afterwards; a limit set earlier was kept in
        // m_cellTextLimit and is applied now.
        m_editor = new CListCell(viewport(), &m_target);
        m_editor->SetLimitText(m_cellTextLimit);
    }
    m_editor->Open(visualRect(index), row, column, GetItemText(row, column));
}

void CEditListCtrl::SetCellTextLimit(int maxChars)
{
    m_cellTextLimit = maxChars > 0 ? maxChars : 0;
    if (m_editor)
        m_editor->SetLimitText(m_cellTextLimit);
}

void CEditListCtrl::OnRClick(const QPoint& viewportPos, const QPoint& globalPos)
{
    // popup returns at once, so m_rightItem below is set before an item of the menu can be
    // triggered.
    m_rowMenu->popup(globalPos);
    const QModelIndex index = indexAt(viewportPos);
    m_rightItem = index.isValid() ? index.row() : -1;
}

void CEditListCtrl::Renumber(int fromRow)
{
    if (columnCount() == 0)
        return;
    for (int row = std::max(fromRow, 0); row < rowCount(); ++row)
        Cell(row, 0)->setText(QString::number(row));
}

void CEditListCtrl::OnInsertRow()
{
    int row = m_rightItem;
    // With no row under the right click (-1), or a remembered row now past the end, the new row is
    // appended.
    if (row < 0 || row > rowCount())
        row = rowCount();
    insertRow(row);
    // Rows above keep their numbers. Inserting at 2 in a table of 5 rows pushes old row 2 to 3 and
    // renumbers 2 to 5.
    Renumber(row);
}

void CEditListCtrl::OnDeleteRows()
{
    const std::vector<int> rows = GetSelectedItems();
    setUpdatesEnabled(false);
    // Deleting from the bottom up keeps the remaining indices valid: for rows 1 and 3, removing 1
    // first would turn 3 into 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        removeRow(*it);
    Renumber(0);
    setUpdatesEnabled(true);
}

intptr_t CEditListCtrl::OnCellEditDone(const platform::Message&)
{
    // The text goes into the cell the editor was opened over, which is not always the cell
    // clicked last (keyboard activation).
    if (m_editor)
        SetItemText(m_editor->Item(), m_editor->SubItem(), m_editor->text());
    return 1;
}

intptr_t CEditListCtrl::OnCellPaste(const platform::Message&)
{
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (!text.isEmpty())
        PasteText(text);
    return 1;
}

// Spreads tab- and line-separated text over the cells from the last clicked one. With "a\tb\r\nc"
// started at row 2, column 1, a goes to (2,1), b to (2,2) and c to (3,1). Rows are added as the
// text runs past the end, and an empty field clears its cell.
void CEditListCtrl::PasteText(const QString& text)
{
    // Before any left click there is no cell to start from.
    if (text.isEmpty() || m_item < 0 || m_subItem < 0)
        return;
    int row = m_item;
    int column = m_subItem;
    QString cellText;
    bool first = true;
    const auto endCell = [&] {
        if (row >= rowCount())
            insertRow(rowCount());
        SetItemText(row, column, cellText);  // beyond the last column: not stored
        if (first) {
            if (m_editor)
                m_editor->setText(cellText);
            first = false;
        }
        cellText.clear();
    };
    bool endedWithLine = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        endedWithLine = false;
        if (c == u'\t') {
            endCell();
            // A carriage return without a line feed after it is not a line end and stays in the
            // cell's text.
            ++column;
        } else if (c == u'\n' || (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) {
            endCell();
            ++row;
            // Each line starts again under the clicked column, not at column 0.
            column = m_subItem;
            if (c == u'\r')
                ++i;
            endedWithLine = true;
        } else {
            cellText.append(c);
        }
    }
    // Stores the last cell when no line end closed it. After a final line end nothing is pending,
    // and storing would clear a cell in the next row or add an empty row.
    if (!endedWithLine)
        endCell();
}

void CEditListCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    // The base class handles the release first, then the clicked cell is recorded. Other buttons
    // leave the paste start where it was.
    QTableWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) {
        const QPoint pos = e->position().toPoint();
        const QModelIndex index = indexAt(pos);
        if (index.isValid())
            OnClick(index.row(), index.column());
        else
            OnClick(-1, columnAt(pos.x()));
    }
}

void CEditListCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    OnRClick(e->pos(), e->globalPos());
    e->accept();
}
