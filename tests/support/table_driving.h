#pragma once
// Driving a table window as a user does: its context menu over a cell, row selection, and a cell
// editor opened and committed with the mouse. The table is any window with List(), Command(id)
// and ContextMenu().

#include "qt_wait.h"
#include "shared/list_cell.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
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

// A double-click on a cell as the window system delivers it (a click, then the second press);
// true once the editor it opens has the focus.
inline bool DoubleClickCell(QTableView& list, const CListCell& editor, int row, int column)
{
    const QRect cell = list.visualRect(list.model()->index(row, column));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    return WaitFor([&] { return editor.isVisible() && editor.hasFocus(); });
}

// A click on a cell, which commits an open edit; true once the editor is gone.
inline bool ClickCell(QTableView& list, const CListCell& editor, int row, int column)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(row, column)).center());
    return WaitFor([&] { return !editor.isVisible(); });
}

}  // namespace testenv
