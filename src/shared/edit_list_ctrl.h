#pragma once
// A report-style list whose cells are edited in place and pasted into, with the row menu for
// inserting and deleting rows. Column 0 holds the row number ("%d", counted from 0) and is never
// edited in place. Used for the tables of the depth and probe dialogs; it tells its owner nothing
// about edits: the owner reads the cells when it needs them.

#include "shared/list_cell.h"
#include "platform/message_target.h"

#include <QString>
#include <QTableWidget>

#include <vector>

class QMenu;

// Menu 349, popup "右键弹出菜单": the items and their ids. A CEditListCtrl acts on "插入" and
// "删除" only; the drawing and range items belong to the gamma record view, which connects them
// itself.
namespace row_menu {
constexpr int kMenuId = 349;
constexpr int kInsertRow = 32895;     // "插入"
constexpr int kDeleteRows = 32896;    // "删除"
constexpr int kPlotAll = 32988;       // "绘值全部"
constexpr int kPlotUpDown = 32991;    // "绘值上下"
constexpr int kPlotLeftRight = 32992; // "绘值左右"
constexpr int kPlotTotal = 32994;     // "绘值自然伽马"
constexpr int kRangeAuto = 33005;     // "量程" > "AUTO"; 33006..33011 "100" .. "1000"
constexpr int kRange100 = 33006;
constexpr int kRange200 = 33007;
constexpr int kRange300 = 33008;
constexpr int kRange500 = 33009;
constexpr int kRange800 = 33010;
constexpr int kRange1000 = 33011;

// Builds the whole menu; every action has the object name "command<id>" and its id as data.
QMenu* Create(QWidget* parent);
// The action of one id in a menu built by Create (nullptr when absent).
QAction* Find(const QMenu* menu, int id);
}  // namespace row_menu

class CEditListCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit CEditListCtrl(QWidget* parent = nullptr);
    ~CEditListCtrl() override;

    // Report-view style access; texts are the cells' shown texts.
    int InsertColumn(int column, const QString& heading, Qt::Alignment alignment = Qt::AlignCenter, int width = 80);
    int GetColumnCount() const { return columnCount(); }
    int GetItemCount() const { return rowCount(); }
    // Inserts a row at index (clamped to the row count) with text in column 0; returns its index.
    int InsertItem(int index, const QString& text);
    bool SetItemText(int item, int subItem, const QString& text);
    QString GetItemText(int item, int subItem) const;
    bool DeleteItem(int item);
    void DeleteAllItems();
    std::vector<int> GetSelectedItems() const;

    // The window's message map (WM_CELL_EDIT_DONE from the editor, WM_CELL_PASTE posted by it).
    platform::MessageTarget& Target() { return m_target; }
    // The editor, child 7777; nullptr until a cell is first activated.
    CListCell* Editor() const { return m_editor; }
    int CurrentItem() const { return m_item; }
    int CurrentSubItem() const { return m_subItem; }
    int RightClickedItem() const { return m_rightItem; }
    // Menu 349 as shown by a right click (owners may connect or hide its other items).
    QMenu* RowMenu() const { return m_rowMenu; }

    // The most characters the cell editor takes by typing, for a table whose file keeps cells
    // of a fixed size (CListCell::SetLimitText); 0, the default, sets no limit. A paste is
    // not limited by it: its cells, the editor's first one included, arrive whole.
    void SetCellTextLimit(int maxChars);
    int CellTextLimit() const { return m_cellTextLimit; }

    // Handlers, as the window system drives them; public so owners and tests can reach them.
    void OnClick(int item, int subItem);
    void OnItemActivate(int item, int subItem);
    void OnRClick(const QPoint& viewportPos, const QPoint& globalPos);
    void OnInsertRow();
    void OnDeleteRows();
    intptr_t OnCellEditDone(const platform::Message& message);
    intptr_t OnCellPaste(const platform::Message& message);
    // The paste walk over a text: TAB ends a cell, CR LF or LF ends a cell and a line, from the
    // current cell on; rows are appended as needed; the first cell also goes into the editor.
    void PasteText(const QString& text);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QTableWidgetItem* Cell(int item, int subItem);
    void Renumber(int fromItem);

    platform::MessageTarget m_target;
    CListCell* m_editor = nullptr;
    int m_item = -1;          // last left-clicked cell: paste start
    int m_subItem = -1;
    int m_rightItem = -1;
    int m_cellTextLimit = 0;
    std::vector<Qt::Alignment> m_alignments;
    QMenu* m_rowMenu = nullptr;
};
