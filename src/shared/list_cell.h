#pragma once
// The in-place cell editor of the record lists and tables: a one-line edit laid over a cell.
// It commits by itself when it loses the focus (WM_CELL_EDIT_DONE, a direct call to its owner's
// MessageTarget), Enter giving the focus back to the list, and turns every paste request into a
// posted WM_CELL_PASTE, so the owner decides what a paste means for its table.

#include "platform/message_target.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QAbstractItemView;
class QMenu;
class QTableView;

// Payload of WM_CELL_EDIT_DONE (a copy).
struct CellEditDone {
    int item = -1;     // the cell the editor was opened over, -1 when the owner never said
    int subItem = -1;
    std::string text;  // UTF-8, exactly as typed
};

class CListCell : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kControlId = 7777;
    static constexpr int kMenuId = 119;
    static constexpr int kIdEditCopy = 57634;
    static constexpr int kIdEditCut = 57635;
    static constexpr int kIdEditPaste = 57637;

    // Created hidden, bordered, centred, object name "7777". The owner receives the messages.
    CListCell(QWidget* parent, platform::MessageTarget* owner);
    ~CListCell() override;

    void SetOwner(platform::MessageTarget* owner) { m_owner = owner; }
    // The list the editor lies over, which takes the focus when Enter ends an edit. Unset, the
    // editor's parent takes it (a list's viewport hands it on to the list).
    void SetList(QWidget* list) { m_list = list; }
    // Hides the editor without committing what it holds: for when the rows under it change.
    void Discard();

    // Lays the editor over a cell (rect in the parent's coordinates), shows it with the cell's
    // text and gives it the focus. The cell is reported back with the commit.
    void Open(const QRect& rect, int item, int subItem, const QString& text);
    // Scrolls a list's cell into view and opens the editor over it (rect in the list's
    // viewport, which must be the editor's parent).
    void OpenOver(QAbstractItemView& list, int row, int column, const QString& text);
    int Item() const { return m_item; }
    int SubItem() const { return m_subItem; }

    // The text handed over at the last commit.
    const QString& CommittedText() const { return m_text; }

    // Typed input stops at the cell's visible width (there is no horizontal scrolling);
    // texts set by the program are kept whole. On by default.
    void SetLimitToWidth(bool limit) { m_limitToWidth = limit; }
    // Typed input also stops at this many characters (UTF-16 code units), for tables whose
    // files hold cells of a fixed size; 0, the default, sets no limit. Texts set by the
    // program, a pasted cell among them, are kept whole.
    void SetLimitText(int maxChars) { m_maxChars = maxChars > 0 ? maxChars : 0; }
    int LimitText() const { return m_maxChars; }

    // Off by default: every paste only goes to the owner as WM_CELL_PASTE. On: a paste also
    // puts the clipboard's text into the editor as if typed (its first line, as much of it as the
    // limits above leave room for), for owners that ignore WM_CELL_PASTE.
    void SetPasteIntoEditor(bool paste) { m_pasteIntoEditor = paste; }

    // Menu 119, popup "编辑"; shown by a right click, its items carry their ids as data.
    QMenu* ContextMenu() const { return m_menu; }

    void OnKillFocus();
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool FitsWidth(const QString& text) const;
    bool Fits(const QString& text) const { return !OverLimit(text) && (!m_limitToWidth || FitsWidth(text)); }
    void PasteAsTyped();
    void EndByEnter();
    bool OverLimit(const QString& text) const { return m_maxChars > 0 && text.size() > m_maxChars; }

    QPointer<platform::MessageTarget> m_owner;
    QPointer<QWidget> m_list;
    QString m_text;
    int m_item = -1;
    int m_subItem = -1;
    bool m_limitToWidth = true;
    int m_maxChars = 0;
    bool m_pasteIntoEditor = false;
    bool m_committing = false;
    QMenu* m_menu = nullptr;
    QAction* m_cut = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_paste = nullptr;
};

// What the record tables whose cells a CListCell edits have in common.
namespace record_table {

// Whole rows selected, several at a time; no editing by the view itself; grid, no wrapping, no
// row headers. Fixed row heights (the font's height plus rowPadding) keep a list of hours of
// records as quick as a short one.
void SetUp(QTableView& table, int rowPadding = 4);

// The selected rows, ascending, each once.
std::vector<int> SelectedRows(const QAbstractItemView& view);

// The runs of consecutive rows among `rows` (ascending, each once) from the bottom up, each as
// (first, last): removing them in this order keeps the rows still to go where they were.
void ForEachRunBottomUp(const std::vector<int>& rows, const std::function<void(int first, int last)>& visit);

// The main program's question before rows and their records go.
inline constexpr char kRecordDeletionText[] = "操作将会删除原始记录，是否继续？";

// The question (captioned "警告！", warning icon) with Yes and No, No the default; true on Yes.
bool ConfirmRecordDeletion(const char* question = kRecordDeletionText);

}  // namespace record_table
