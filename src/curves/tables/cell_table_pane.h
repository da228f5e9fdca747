#pragma once
// What both tables of the curve editor are as windows: a list of cell texts (CCellTableModel)
// whose header neither sorts nor highlights, the in-place cell editor over the editable columns,
// the current cell (last clicked or edited) and the menu cell (under the right click that opened
// the context menu), and the context menu's commands by id.

#include "curves/exports/workbook_export.h"
#include "shared/cell_table_model.h"
#include "curves/tracks/curve_pane.h"

#include <QPoint>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CListCell;
class QAction;
class QMenu;
class QTableView;
struct CellEditDone;

namespace tessaly {

// The list stops painting while its rows change and paints again when this ends.
class HeldUpdates {
public:
    explicit HeldUpdates(QWidget& widget) : m_widget(widget) { m_widget.setUpdatesEnabled(false); }
    ~HeldUpdates() { m_widget.setUpdatesEnabled(true); }
    HeldUpdates(const HeldUpdates&) = delete;
    HeldUpdates& operator=(const HeldUpdates&) = delete;

private:
    QWidget& m_widget;
};

class CCellTablePane : public CCurvePane {
    Q_OBJECT
public:
    // The box of an import whose table could not have its memory.
    static constexpr char kImportTooLargeText[] = "所选文件未能导入.\n内存不足：文件过大";
    static constexpr char kImportDone[] = "导入成功";
    static constexpr char kImportCaption[] = "读取Excel";
    // The box of a command whose memory could not be had, and of curves that could not be.
    static constexpr char kCommandNoMemoryText[] = "内存不足，无法完成此操作。";
    static constexpr char kDrawTooLargeText[] = "曲线数据过大，内存不足，无法绘图。";

    // A cell by row and column; -1 when not set.
    struct Cell {
        int row = -1;
        int column = -1;
    };

    // The list (object name listName) over a model of these columns, at their widths, and the
    // cell editor for columns firstEditable to lastEditable.
    CCellTablePane(const char* className, const char* listName, std::vector<CellColumn> columns, int firstEditable,
                   int lastEditable, QWidget* parent);
    ~CCellTablePane() override;

    CCellTableModel& Model() { return *m_model; }
    const CCellTableModel& Model() const { return *m_model; }
    QTableView* List() const { return m_list; }
    int RowCount() const;
    // The text a cell shows; every command reads cells through here or the model.
    QString CellText(int row, int column) const;
    std::vector<int> SelectedRows() const;

    // ---- List notifications, as the window system drives them
    void OnClick(int row, int column);
    void OnItemActivate(int row, int column);
    void OnRClick(int row, int column, const QPoint& globalPos);
    // Writes the committed text, unchecked, into the cell the editor was opened over, then
    // CellEdited(). Result 1.
    intptr_t OnCellEditDone(const CellEditDone& done);
    // Ignored (result 0): the editor has pasted into itself.
    intptr_t OnCellPaste();

    Cell CurrentCell() const { return m_current; }
    Cell MenuCell() const { return m_menuCell; }
    CListCell* Editor() const { return m_editor; }
    QMenu* ContextMenu() const { return m_menu; }
    // The action of a context menu command (nullptr for another id).
    QAction* Command(int id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // After an edit was written into its cell.
    virtual void CellEdited() {}
    // An edit still open is committed before rows move.
    void CommitOpenEdit();
    // Every row replaced by these texts (columns from 1 on; column 0 is the row number). An open
    // edit is dropped.
    void LoadTexts(std::vector<std::vector<std::string>> rows);
    // "导入Excel": the open dialog, then every row of the sheet made by makeRow in place of the
    // table's rows, and "导入成功". An import that reads nothing, or whose rows cannot have their
    // memory, says why and leaves the table as it was.
    void ImportWorkbook(const WorkbookImport& book, const WorkbookRowMaker& makeRow);
    // Runs a load or an import that replaces the rows. When its memory cannot be had
    // (std::bad_alloc) the table stays as it was and the box `refusal` says the file is too large
    // to load; false then.
    bool WithinMemory(const std::string& refusal, const std::function<void()>& command);
    // A menu command's handler run within memory: whatever the command cannot have its memory
    // for says kCommandNoMemoryText (or the command's own box) instead of ending the program.
    template <class Pane>
    auto Guarded(void (Pane::*handler)())
    {
        return [this, handler] {
            WithinMemory(kCommandNoMemoryText, [this, handler] { (static_cast<Pane*>(this)->*handler)(); });
        };
    }
    // A command item of menu (the context menu or one of its submenus) with its id and, when
    // bitmap is not 0, that bitmap's icon.
    QAction* AddCommand(QMenu* menu, const char* caption, int id, int bitmap);

    CCellTableModel* m_model = nullptr;
    QTableView* m_list = nullptr;
    CListCell* m_editor = nullptr;
    QMenu* m_menu = nullptr;
    Cell m_current;
    Cell m_menuCell;

private:
    int m_firstEditable;
    int m_lastEditable;
    bool m_editorOpen = false;
};

}  // namespace tessaly
