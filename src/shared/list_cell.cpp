#include "shared/list_cell.h"

#include "platform/prompts.h"
#include "shared/message_ids.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>

#include <algorithm>

namespace {

QAction* AddItem(QMenu* menu, const char* text, int id)
{
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(QStringLiteral("command%1").arg(id));
    action->setData(id);
    return action;
}

}  // namespace

CListCell::CListCell(QWidget* parent, platform::MessageTarget* owner)
    : QLineEdit(parent), m_owner(owner)
{
    setObjectName(QString::number(kControlId));
    setProperty("controlId", kControlId);
    setFrame(true);
    setAlignment(Qt::AlignCenter);
    hide();

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("menu%1").arg(kMenuId));
    m_menu->setTitle(QString::fromUtf8("编辑"));
    m_cut = AddItem(m_menu, "剪切(&T)\tCtrl+X", kIdEditCut);
    m_copy = AddItem(m_menu, "复制(&C)\tCtrl+C", kIdEditCopy);
    m_paste = AddItem(m_menu, "粘贴(&P)\tCtrl+V", kIdEditPaste);
    connect(m_cut, &QAction::triggered, this, &CListCell::OnEditCut);
    connect(m_copy, &QAction::triggered, this, &CListCell::OnEditCopy);
    connect(m_paste, &QAction::triggered, this, &CListCell::OnEditPaste);
}

CListCell::~CListCell()
{
    // Nothing may be reported from a half-destroyed editor.
    m_owner = nullptr;
}

void CListCell::OpenOver(QAbstractItemView& list, int row, int column, const QString& text)
{
    const QModelIndex index = list.model()->index(row, column);
    list.scrollTo(index);
    Open(list.visualRect(index), row, column, text);
}

void CListCell::Open(const QRect& rect, int item, int subItem, const QString& text)
{
    m_item = item;
    m_subItem = subItem;
    setGeometry(rect);
    setText(text);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void CListCell::OnKillFocus()
{
    if (m_committing)
        return;
    m_committing = true;
    hide();
    m_text = text();
    if (m_owner) {
        CellEditDone done{m_item, m_subItem, m_text.toStdString()};
        m_owner->SendMessage(messages::WM_CELL_EDIT_DONE, 0, 0, std::move(done));
    }
    m_committing = false;
}

void CListCell::OnEditCut()
{
    if (hasSelectedText())
        cut();
}

void CListCell::OnEditCopy()
{
    if (hasSelectedText())
        copy();
}

void CListCell::OnEditPaste()
{
    if (m_owner)
        m_owner->PostMessage(messages::WM_CELL_PASTE, 0, 0);
    if (m_pasteIntoEditor)
        PasteAsTyped();
}

void CListCell::PasteAsTyped()
{
    QString clip = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    // Typing cannot give a line break: a one-line edit takes the first line.
    const auto lineEnd = std::find_if(clip.cbegin(), clip.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    clip.truncate(lineEnd - clip.cbegin());
    if (clip.isEmpty())
        return;
    // What the edit would hold with the selection replaced by the first n characters.
    const QString current = text();
    const qsizetype at = hasSelectedText() ? selectionStart() : cursorPosition();
    const qsizetype after = at + (hasSelectedText() ? selectedText().size() : 0);
    const auto withFirst = [&](qsizetype n) { return current.left(at) + clip.left(n) + current.mid(after); };
    // The longest start of the clipboard that the limits let through, as typing it would stop.
    qsizetype fits = 0;
    qsizetype tooLong = clip.size() + 1;
    while (tooLong - fits > 1) {
        const qsizetype middle = fits + (tooLong - fits) / 2;
        (Fits(withFirst(middle)) ? fits : tooLong) = middle;
    }
    if (fits > 0)
        insert(clip.left(fits));
}

void CListCell::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // The editor's own context menu takes the focus only for as long as it is open.
    if (e->reason() == Qt::PopupFocusReason)
        return;
    OnKillFocus();
}

void CListCell::EndByEnter()
{
    // As a click on the list would: the list takes the focus and the editor commits on losing it.
    // A window that is not active moves no focus, so then the commit is made here.
    QWidget* list = m_list ? m_list.data() : parentWidget();
    if (list && list->isVisible())
        list->setFocus(Qt::OtherFocusReason);
    if (isVisible())
        OnKillFocus();
}

void CListCell::keyPressEvent(QKeyEvent* e)
{
    // Enter ends the edit and goes no further: the list would take it as activating its current
    // cell and open the editor again over the old text, a dialog as pressing its default button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        EndByEnter();
        return;
    }
    // A paste is the owner's business: it may spread a table over its cells.
    if (e->matches(QKeySequence::Paste)) {
        OnEditPaste();
        e->accept();
        return;
    }
    const QString before = text();
    const int cursor = cursorPosition();
    QLineEdit::keyPressEvent(e);
    if (text().size() > before.size() && !Fits(text())) {
        setText(before);
        setCursorPosition(cursor);
    }
}

void CListCell::inputMethodEvent(QInputMethodEvent* e)
{
    // What an input method commits is typed too: only as much of it as the limit leaves room for.
    const qsizetype room = m_maxChars - (text().size() - selectedText().size());
    if (m_maxChars > 0 && e->commitString().size() > room) {
        QInputMethodEvent cut(e->preeditString(), e->attributes());
        cut.setCommitString(e->commitString().left(std::max<qsizetype>(room, 0)), e->replacementStart(),
                            e->replacementLength());
        QLineEdit::inputMethodEvent(&cut);
        e->accept();
        return;
    }
    QLineEdit::inputMethodEvent(e);
}

void CListCell::contextMenuEvent(QContextMenuEvent* e)
{
    const bool selected = hasSelectedText();
    m_cut->setEnabled(selected);
    m_copy->setEnabled(selected);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    m_paste->setEnabled(data && data->hasText());
    m_menu->popup(e->globalPos());
    e->accept();
}

bool CListCell::FitsWidth(const QString& candidate) const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect inner = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    // The line edit keeps a small horizontal margin of its own on both sides.
    const int room = inner.width() - margins.left() - margins.right() - 4;
    return fontMetrics().horizontalAdvance(candidate) <= room;
}

void CListCell::Discard()
{
    const QPointer<platform::MessageTarget> owner = m_owner;
    m_owner = nullptr;
    hide();
    m_owner = owner;
}

namespace record_table {

void SetUp(QTableView& table, int rowPadding)
{
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setShowGrid(true);
    table.setWordWrap(false);
    table.verticalHeader()->hide();
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->setDefaultSectionSize(table.fontMetrics().height() + rowPadding);
}

std::vector<int> SelectedRows(const QAbstractItemView& view)
{
    std::vector<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ForEachRunBottomUp(const std::vector<int>& rows, const std::function<void(int first, int last)>& visit)
{
    std::size_t end = rows.size();
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] + 1 == rows[begin])
            --begin;
        visit(rows[begin], rows[end - 1]);
        end = begin;
    }
}

bool ConfirmRecordDeletion(const char* question)
{
    platform::MessageBoxRequest ask;
    ask.text = question;
    ask.caption = "警告！";
    ask.buttons = platform::BoxButtons::YesNo;
    ask.icon = platform::BoxIcon::Warning;
    ask.defaultButton = platform::BoxResult::No;
    return platform::MessageBox(ask) == platform::BoxResult::Yes;
}

}  // namespace record_table
