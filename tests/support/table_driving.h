#pragma once
// Driving a table window as a user does: its context menu over a cell, row selection, and a cell
// editor opened with the mouse and committed with the mouse or an Enter key. The table is any
// window with List(), Command(id) and ContextMenu().

#include "qt_wait.h"
#include "shared/list_cell.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <initializer_list>

namespace testenv {

// The context menu of a table opened over a cell (row -1: below the rows), then one of its
// commands.
template <class Table>
void RunTableMenu(Table& table, int row, int column, int id)
{
    QTableView* list = table.List();
    QPoint at(list->viewport()->width() / 2, list->viewport()->height() - 2);
    if (row >= 0) {
        const QModelIndex index = list->model()->index(row, column);
        list->scrollTo(index);
        at = list->visualRect(index).center();
    }
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    QAction* action = table.Command(id);
    ASSERT_NE(action, nullptr) << id;
    table.ContextMenu()->hide();
    action->trigger();
}

// Exactly these whole rows selected.
inline void SelectTableRows(QTableView& list, std::initializer_list<int> rows)
{
    list.clearSelection();
    for (int row : rows)
        list.selectionModel()->select(list.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// A double-click on a cell as the window system delivers it: a click, then the second press.
inline void DoubleClickOnCell(QTableView& list, int row, int column)
{
    const QRect cell = list.visualRect(list.model()->index(row, column));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
}

// A double-click on a cell; true once the editor it opens has the focus.
inline bool DoubleClickCell(QTableView& list, const CListCell& editor, int row, int column)
{
    DoubleClickOnCell(list, row, column);
    return WaitFor([&] { return editor.isVisible() && editor.hasFocus(); });
}

// The same for a list that makes its editor on first use: the editor laid over the list once it
// has the focus, else nullptr.
inline CListCell* DoubleClickCell(QTableView& list, int row, int column)
{
    DoubleClickOnCell(list, row, column);
    CListCell* editor = nullptr;
    WaitFor([&] {
        editor = list.findChild<CListCell*>();
        return editor && editor->isVisible() && editor->hasFocus();
    });
    return editor && editor->hasFocus() ? editor : nullptr;
}

// A click on a cell, which commits an open edit; true once the editor is gone.
inline bool ClickCell(QTableView& list, const CListCell& editor, int row, int column)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(row, column)).center());
    return WaitFor([&] { return !editor.isVisible(); });
}

// The keys that end an edit as losing the focus does: Return and the keypad's Enter.
struct EnterKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
inline constexpr EnterKey kEnterKeys[] = {
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
};

// Types over the whole text of an open editor.
inline void TypeOver(CListCell& editor, const QString& text)
{
    editor.selectAll();
    QTest::keyClicks(&editor, text);
}

// Ends the open edit with the key, pressed as the keyboard delivers it: to the editor's window,
// which hands it to its focus widget (the editor) and on from there when the editor leaves it.
// Whatever the key posted runs too; then the editor is gone for good and the list has the focus.
inline void EndEditWithEnter(const QTableView& list, const CListCell& editor, const EnterKey& key)
{
    QWindow* window = editor.window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::keyClick(window, key.key, key.modifiers);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(editor.isVisible());
    EXPECT_TRUE(list.hasFocus());
}

// A whole edit: a double-click on the cell, the text typed over the cell's, the key.
inline void EditCellWithEnter(QTableView& list, CListCell& editor, int row, int column, const QString& text,
                              const EnterKey& key)
{
    ASSERT_TRUE(DoubleClickCell(list, editor, row, column));
    TypeOver(editor, text);
    EndEditWithEnter(list, editor, key);
}

}  // namespace testenv
