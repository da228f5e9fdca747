/*
 * Runs a table window in which cells are edited in place. Activating an editable cell opens one
 * shared editor over it; the editor reports back by message, and the text is then written to the
 * model and CellEdited() called. Operations that replace or move rows first have to commit or
 * discard an open edit, or it could land in another row. Loads and imports gather their texts
 * before touching the model.
 */
#include "curves/tables/cell_table_pane.h"

#include "curves/frame/menu_bitmaps.h"
#include "curves/tables/cell_number.h"
#include "platform/prompts.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>
#include <new>

namespace tessaly {

CCellTablePane::CCellTablePane(const char* className, const char* listName, std::vector<CellColumn> columns,
                               int firstEditable, int lastEditable, QWidget* parent)
    : CCurvePane(className, parent), m_firstEditable(firstEditable), m_lastEditable(lastEditable)
{
    // Commands read a typed-over cell by the tables' own lax reading.
    m_model = new CCellTableModel(std::move(columns), {&curves::CellNumber, &curves::CellNumber}, this);
    m_list = new QTableView(this);
    m_list->setObjectName(QString::fromLatin1(listName));
    ShowCellTable(*m_list, *m_model);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    connect(m_list, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { OnClick(index.row(), index.column()); });
    connect(m_list, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { OnItemActivate(index.row(), index.column()); });
    // The position arrives in viewport coordinates, which suits both indexAt and the mapping to
    // the screen. A click outside the cells gives row and column -1.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_list->indexAt(pos);
        OnRClick(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1,
                 m_list->viewport()->mapToGlobal(pos));
    });

    m_editor = new CListCell(m_list->viewport(), &m_target);
    // A paste is typing into the open cell; the table has nothing to spread over its cells.
    m_editor->SetPasteIntoEditor(true);
    // The handlers return the message results: 1 for a finished edit, 0 for a paste.
    m_target.MapMessage(messages::WM_CELL_EDIT_DONE,
                        [this](const CellEditDone& done, const platform::Message&) {
                            return OnCellEditDone(done);
                        });
    m_target.MapMessage(messages::WM_CELL_PASTE, [this](const platform::Message&) { return OnCellPaste(); });
}

CCellTablePane::~CCellTablePane()
{
    // The editor goes first and commits nothing into a table being destroyed.
    if (m_editor) {
        // Without an owner the editor has nowhere to report to, so the focus loss caused by
        // deleting it cannot reach this half-destroyed pane.
        m_editor->SetOwner(nullptr);
        delete m_editor;
        m_editor = nullptr;
    }
}

void CCellTablePane::LoadTexts(std::vector<std::vector<std::string>> rows)
{
    // Shared so that copies of the callable given to the model refer to one set of texts. Each row
    // needs an entry for every column the model asks for.
    auto texts = std::make_shared<std::vector<std::vector<std::string>>>(std::move(rows));
    if (m_editor->isVisible())
        m_editor->Discard();
    m_model->Load(texts->size(), [texts](std::size_t source, int column) {
        return (*texts)[source][static_cast<std::size_t>(column)];
    });
}

void CCellTablePane::ImportWorkbook(const WorkbookImport& book, const WorkbookRowMaker& makeRow)
{
    CommitOpenEdit();
    WithinMemory(kImportTooLargeText, [&] {
        // No rows means nothing was imported: the table is left alone and no success box appears.
        std::optional<std::vector<std::vector<std::string>>> rows = ImportWorkbookRows(book, makeRow);
        if (!rows)
            return;
        LoadTexts(std::move(*rows));
        platform::MessageBox(kImportDone, kImportCaption, platform::BoxButtons::Ok, platform::BoxIcon::Information);
    });
}

// True only says that memory sufficed, not that the command achieved anything. Exceptions other
// than std::bad_alloc pass through to the caller.
bool CCellTablePane::WithinMemory(const std::string& refusal, const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (const std::bad_alloc&) {
        // What the command held is given back as the exception unwinds.
        platform::MessageBox(refusal, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return false;
    }
}

QAction* CCellTablePane::AddCommand(QMenu* menu, const char* caption, int id, int bitmap)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    // Command() finds the action by this name, so both must build it alike: id 7 becomes
    // "command7".
    action->setObjectName(QStringLiteral("command%1").arg(id));
    action->setData(id);
    if (bitmap)
        action->setIcon(MenuBitmap(bitmap));
    return action;
}

QAction* CCellTablePane::Command(int id) const
{
    // The search is recursive, so actions in submenus are found too. The menu must have been
    // created by then; this class's constructor does not do it.
    return m_menu->findChild<QAction*>(QStringLiteral("command%1").arg(id));
}

int CCellTablePane::RowCount() const
{
    return m_model->RowCount();
}

QString CCellTablePane::CellText(int row, int column) const
{
    return m_model->Text(row, column);
}

std::vector<int> CCellTablePane::SelectedRows() const
{
    return record_table::SelectedRows(*m_list);
}

void CCellTablePane::OnClick(int row, int column)
{
    m_current = {row, column};
}

void CCellTablePane::OnItemActivate(int row, int column)
{
    // A cell outside the table or the editable columns closes the editor and leaves the current
    // cell as it was.
    if (row < 0 || row >= RowCount() || column < m_firstEditable || column > m_lastEditable) {
        m_editor->hide();
        return;
    }
    m_current = {row, column};
    // Allows exactly one commit, which OnCellEditDone uses up.
    m_editorOpen = true;
    m_editor->OpenOver(*m_list, row, column, CellText(row, column));
}

void CCellTablePane::OnRClick(int row, int column, const QPoint& globalPos)
{
    // Stored before the menu opens, because the commands read their column from it.
    m_menuCell = {row, column};
    m_menu->popup(globalPos);
}

intptr_t CCellTablePane::OnCellEditDone(const CellEditDone& done)
{
    // One commit per opening: a hidden editor reports again when the focus finally leaves it.
    if (!m_editorOpen)
        return 1;
    // Cleared before the write, so a second report arriving during CellEdited() is ignored.
    m_editorOpen = false;
    // The cell the editor was opened over, whichever cell was clicked since.
    if (done.item < 0 || done.item >= RowCount() || done.subItem < m_firstEditable || done.subItem > m_lastEditable)
        return 1;
    m_model->SetText(done.item, done.subItem, QString::fromStdString(done.text));
    CellEdited();
    return 1;
}

intptr_t CCellTablePane::OnCellPaste()
{
    return 0;
}

void CCellTablePane::CommitOpenEdit()
{
    // Ends the edit as a loss of focus would, so the text takes the usual path through
    // OnCellEditDone.
    if (m_editor && m_editor->isVisible())
        m_editor->OnKillFocus();
}

bool CCellTablePane::eventFilter(QObject* watched, QEvent* event)
{
    // The list losing the focus to anything but the editor takes the editor away.
    if (watched == m_list && event->type() == QEvent::FocusOut) {
        // Qt has already moved the focus when FocusOut arrives, so this is the new holder, or null
        // when the focus left the application. Opening the editor must not hide it again.
        QWidget* now = QApplication::focusWidget();
        if (m_editor->isVisible() && now != m_editor)
            m_editor->hide();
    }
    return CCurvePane::eventFilter(watched, event);
}

}  // namespace tessaly
