// The editable list and its cell editor driven as a user would: double-click to edit, focus loss
// to commit, Ctrl+V to paste a table, the row menu to insert and delete, the editor's own menu.

#include "qt_wait.h"
#include "shared/edit_list_ctrl.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Table = std::vector<std::vector<QString>>;

using testenv::WaitFor;

// Decodes from UTF-8 explicitly, so Chinese titles and cell texts are compared character by
// character with what the widgets hold.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The clipboard is shared by the whole process, and outlives each test. A test that depends on its
// content therefore sets it first. An empty text stands for a clipboard without text, not one
// holding an empty string; the clipboard takes ownership of the QMimeData passed to it.
void SetClipboard(const QString& text)
{
    if (text.isEmpty())
        QGuiApplication::clipboard()->setMimeData(new QMimeData);  // no text at all
    else
        QGuiApplication::clipboard()->setText(text);
}

// Typed key by key; a character the test keyboard has no key for arrives as the text of a key
// press, as from a keyboard layout that has it.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Build has to run first in every test, because the list and the second line edit exist only after
// it. Mouse helpers work in viewport coordinates and go through real events, so clicks, focus
// changes and commits follow the path they take in use. The second line edit is there to take the
// focus, which is what ends an edit.
class EditListCtrlTest : public ::testing::Test {
protected:
    // A list of `rows` rows and four columns: the row number and three text columns "rXcY".
    void Build(int rows)
    {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        // The window owns the list and the line edit as their parent, so the two raw pointers are
        // valid only as long as that window lives.
        m_list = new CEditListCtrl(m_window.get());
        m_other = new QLineEdit(m_window.get());
        m_other->setObjectName(QStringLiteral("elsewhere"));
        layout->addWidget(m_list);
        layout->addWidget(m_other);
        m_list->InsertColumn(0, U("序号"), Qt::AlignCenter, 50);
        for (int c = 1; c < 4; ++c)
            m_list->InsertColumn(c, QStringLiteral("C%1").arg(c), Qt::AlignCenter, 90);
        // InsertItem supplies column 0 and SetItemText the rest: row 1 becomes "1", "r1c1",
        // "r1c2", "r1c3". Each text names its original position, so a test can tell which row or
        // cell moved.
        for (int r = 0; r < rows; ++r) {
            m_list->InsertItem(r, QString::number(r));
            for (int c = 1; c < 4; ++c)
                m_list->SetItemText(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
        }
        m_window->resize(420, 360);
        m_window->show();
        // Focus events reach widgets of the active window only. Without this wait an editor might
        // neither get the focus nor lose it, and no commit would happen.
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    // Takes a copy of every text, the number column included. Comparing whole tables also catches
    // a write to a cell the test did not think of.
    Table Cells() const
    {
        Table table;
        for (int r = 0; r < m_list->GetItemCount(); ++r) {
            table.emplace_back();
            for (int c = 0; c < m_list->GetColumnCount(); ++c)
                table.back().push_back(m_list->GetItemText(r, c));
        }
        return table;
    }

    QPoint CellCentre(int row, int column) const
    {
        // visualRect answers in viewport coordinates, so the mouse events must be sent to the
        // viewport, not to the list. The cell has to be laid out, which Build ensures by showing
        // the window.
        return m_list->visualRect(m_list->model()->index(row, column)).center();
    }
    void ClickCell(int row, int column, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, modifiers, CellCentre(row, column));
    }
    // What the window system delivers for a double click: press, release, double click, release.
    void DoubleClickCell(int row, int column)
    {
        ClickCell(row, column);
        QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
        QTest::mouseRelease(m_list->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
    }
    void RightClickAt(const QPoint& pos)
    {
        QTest::mouseClick(m_list->viewport(), Qt::RightButton, {}, pos);
        // The fallback runs only if the click has not opened the menu already; otherwise the list
        // would handle the same request twice. sendEvent returns after the event is handled, so
        // the caller can use the menu at once.
        if (!m_list->RowMenu()->isVisible()) {
            // Where the platform does not turn a right click into a context-menu request.
            QContextMenuEvent event(QContextMenuEvent::Mouse, pos, m_list->viewport()->mapToGlobal(pos));
            QApplication::sendEvent(m_list->viewport(), &event);
        }
    }
    // Needs a RightClickAt just before it, since the menu must be visible. The action is looked up
    // by id, not by position or text.
    void TriggerRowMenu(int id)
    {
        QMenu* menu = m_list->RowMenu();
        ASSERT_TRUE(menu->isVisible());
        QAction* action = row_menu::Find(menu, id);
        ASSERT_NE(action, nullptr) << id;
        // Hidden before the action runs, so the open popup does not catch the mouse events that
        // follow, and the next RightClickAt does not mistake a menu left open for a new one.
        menu->hide();
        action->trigger();
    }
    // Finds the editor by its object name among the list's children. Null means that there is none
    // or that it is hidden; a test that must tell the two apart asks Editor() instead.
    CListCell* OpenEditor() const
    {
        CListCell* editor = m_list->findChild<CListCell*>(QStringLiteral("7777"));
        return editor && editor->isVisible() ? editor : nullptr;
    }

    // Resetting this pointer destroys the list, its editor and the second line edit together. The
    // loops over cases do so at the end of each round, so that no state passes to the next one.
    std::unique_ptr<QWidget> m_window;
    CEditListCtrl* m_list = nullptr;
    QLineEdit* m_other = nullptr;
};

TEST_F(EditListCtrlTest, DoubleClickOpensTheEditorOverTheCellAndFocusLossCommitsIntoIt)
{
    Build(3);
    DoubleClickCell(1, 2);
    CListCell* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->property("controlId").toInt(), 7777);
    // The editor's geometry equals the cell's viewport rectangle, so it covers the cell exactly.
    EXPECT_EQ(editor->geometry(), m_list->visualRect(m_list->model()->index(1, 2)));
    EXPECT_EQ(editor->text(), QStringLiteral("r1c2"));
    EXPECT_TRUE(editor->hasFocus());
    // Masked, because the alignment may carry a vertical flag as well; only the column's
    // horizontal centring is compared.
    EXPECT_EQ(editor->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    // The cursor stands at the end after opening, so typing adds to "r1c2" and gives "r1c2+7".
    QTest::keyClicks(editor, QStringLiteral("+7"));
    // Esc is no key of the editor's: the edit goes on and nothing is written yet.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(m_list->GetItemText(1, 2), QStringLiteral("r1c2"));

    // Clicking another cell takes the focus: the text goes into the cell edited, not the one clicked.
    ClickCell(2, 3);
    // The click moves the focus to the list, and the commit is done by the time the click returns:
    // no waiting is needed before the cells are read.
    EXPECT_EQ(OpenEditor(), nullptr);
    EXPECT_EQ(m_list->GetItemText(1, 2), QStringLiteral("r1c2+7"));
    EXPECT_EQ(m_list->GetItemText(2, 3), QStringLiteral("r2c3"));
    // The committed text can still be read from the editor after it has hidden itself.
    EXPECT_EQ(editor->CommittedText(), QStringLiteral("r1c2+7"));
}

TEST_F(EditListCtrlTest, KeyboardActivationCommitsIntoTheCellTheEditorWasOpenedOver)
{
    Build(3);
    // The clicked cell and the current cell are made to differ: the click lands on (0, 1), then
    // the current cell moves to (1, 2). A commit that used the last clicked cell would write "9.5"
    // into (0, 1).
    ClickCell(0, 1);
    m_list->setCurrentCell(1, 2);  // moved with the arrow keys
    QTest::keyClick(m_list, Qt::Key_Return);
    CListCell* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("r1c2"));
    // With everything selected, the first key replaces the old text, so the cell ends as "9.5" and
    // not "r1c29.5".
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("9.5"));
    m_other->setFocus();
    EXPECT_EQ(m_list->GetItemText(1, 2), QStringLiteral("9.5"));
    EXPECT_EQ(m_list->GetItemText(0, 1), QStringLiteral("r0c1"));
}

TEST_F(EditListCtrlTest, ColumnZeroOpensNoEditor)
{
    Build(3);
    DoubleClickCell(1, 0);
    EXPECT_EQ(OpenEditor(), nullptr);
    // Null here is stronger than the check above: the double click on the number column did not
    // even create an editor that stays hidden.
    EXPECT_EQ(m_list->Editor(), nullptr);
}

// The editor on its own, as the record views use it: the commit is a direct call to the owner
// carrying the cell and the text, made after the editor has hidden itself.
TEST_F(EditListCtrlTest, TheEditorReportsItsCellAndTextToItsOwnerWhenItLosesTheFocus)
{
    // Only the window and the second line edit are used here: one is the parent of the cell, the
    // other takes its focus.
    Build(1);
    platform::MessageTarget owner;
    std::vector<CellEditDone> reports;
    QString addressed;
    bool hiddenDuringCall = false;
    // Declared after the owner and the variables its handler fills, so it is destroyed before
    // them. As a local it also goes before the window, which therefore never deletes it as a
    // child.
    CListCell cell(m_window.get(), &owner);
    // The handler records the editor's state while the call is running. Looking at it afterwards
    // could not show whether the editor was hidden before the owner was told or only later.
    owner.MapMessage(messages::WM_CELL_EDIT_DONE, [&](const CellEditDone& done, const platform::Message&) -> intptr_t {
        reports.push_back(done);
        addressed = cell.CommittedText();
        hiddenDuringCall = !cell.isVisible();
        return 1;
    });
    EXPECT_FALSE(cell.isVisible());
    EXPECT_EQ(cell.objectName(), QStringLiteral("7777"));
    cell.Open(QRect(10, 10, 120, 24), 4, 5, QStringLiteral("12"));
    QTest::keyClicks(&cell, QStringLiteral("3"));
    ASSERT_TRUE(reports.empty());
    m_other->setFocus();
    // Exactly one report, present as soon as setFocus returns: the call is direct, not queued.
    // Typing alone reported nothing.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].item, 4);
    EXPECT_EQ(reports[0].subItem, 5);
    EXPECT_EQ(reports[0].text, "123");
    // The owner can ask the editor for the committed text during the call; "12" opened and "3"
    // typed give "123".
    EXPECT_EQ(addressed, QStringLiteral("123"));
    EXPECT_TRUE(hiddenDuringCall);
}

TEST_F(EditListCtrlTest, LettersWithoutCtrlAreTypedAndCtrlKeysCopyCutAndPaste)
{
    Build(3);
    // A known text on the clipboard shows up a plain "c" or "x" that was taken for copy or cut,
    // since either would replace it.
    SetClipboard(QStringLiteral("keep"));
    DoubleClickCell(0, 1);
    CListCell* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("cvx"));
    // A paste is queued, so one started wrongly by the plain "v" would only show after the event
    // loop has run. The short wait gives it the chance.
    QTest::qWait(20);
    EXPECT_EQ(editor->text(), QStringLiteral("cvx"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));
    EXPECT_EQ(m_list->GetItemText(0, 1), QStringLiteral("r0c1"));

    // setSelection takes a start and a length: from 1, two characters of "cvx" are "vx". The cut
    // below takes the remaining "c" and leaves "vx" in the editor.
    editor->setSelection(1, 2);
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("vx"));
    editor->setSelection(0, 1);
    QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("c"));
    EXPECT_EQ(editor->text(), QStringLiteral("vx"));

    // Ctrl+V is the table's paste, queued: the cell changes only once the message is handled.
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(m_list->GetItemText(0, 1), QStringLiteral("r0c1"));
    // The paste puts "c" into the cell and into the editor, where it replaces "vx" whole instead
    // of going in at the cursor.
    ASSERT_TRUE(WaitFor([&] { return m_list->GetItemText(0, 1) == QStringLiteral("c"); }));
    EXPECT_EQ(editor->text(), QStringLiteral("c"));
}

// One paste: the table before it, the cell clicked, the clipboard and what must have changed.
// `written` lists pairs of (row, column) and text, and its first entry must be the clicked cell,
// because the test waits for that text to arrive.
struct PasteCase {
    const char* name;
    int rows;
    int row, column;          // the cell clicked (and edited)
    QString clipboard;
    std::vector<std::pair<std::pair<int, int>, QString>> written;
    int rowsAfter;
};

// Applies the written cells to the original table; appended rows start empty.
Table Expected(int rows, const PasteCase& c)
{
    Table table;
    // With 3 rows before and 4 after, rows 0 to 2 get their original texts and row 3 gets four
    // empty ones. Its number column is empty too: a row appended by a paste is not numbered.
    for (int r = 0; r < c.rowsAfter; ++r) {
        table.emplace_back();
        for (int col = 0; col < 4; ++col)
            table.back().push_back(r < rows ? (col == 0 ? QString::number(r) : QStringLiteral("r%1c%2").arg(r).arg(col))
                                            : QString());
    }
    // Each cell written must lie inside the table built above, so a case that appends rows has to
    // give the larger rowsAfter.
    for (const auto& [cell, text] : c.written)
        table[cell.first][cell.second] = text;
    return table;
}

TEST_F(EditListCtrlTest, PasteSpreadsTheClipboardOverTheCellsFromTheClickedOne)
{
    const QString longCell(100, QChar(u'w'));
    // In the first case the paste starts at (1, 2), so three lines of two cells fill rows 1 to 3
    // in columns 2 and 3. Row 3 is appended, while the final line break adds no further row. In
    // the case of four cells starting at column 2, "i" and "j" would need columns 4 and 5 and are
    // dropped. The trailing TAB case overwrites "r0c3" with an empty text.
    const std::vector<PasteCase> cases = {
        {"three CR LF lines of two cells", 3, 1, 2, QStringLiteral("a\tb\r\nc\td\r\ne\tf\r\n"),
         {{{1, 2}, "a"}, {{1, 3}, "b"}, {{2, 2}, "c"}, {{2, 3}, "d"}, {{3, 2}, "e"}, {{3, 3}, "f"}}, 4},
        {"the same with LF line ends", 3, 1, 2, QStringLiteral("a\tb\nc\td\ne\tf\n"),
         {{{1, 2}, "a"}, {{1, 3}, "b"}, {{2, 2}, "c"}, {{2, 3}, "d"}, {{3, 2}, "e"}, {{3, 3}, "f"}}, 4},
        {"two one-cell lines without a final break at the last row", 3, 2, 1, QStringLiteral("p\r\nq"),
         {{{2, 1}, "p"}, {{3, 1}, "q"}}, 4},
        {"one cell", 3, 0, 1, QStringLiteral("solo"), {{{0, 1}, "solo"}}, 3},
        {"a 100-character cell arrives whole", 3, 0, 1, longCell, {{{0, 1}, longCell}}, 3},
        {"a CR alone stays in the cell", 3, 0, 1, QStringLiteral("x\ry"), {{{0, 1}, QStringLiteral("x\ry")}}, 3},
        {"cells beyond the last column are not stored", 3, 0, 2, QStringLiteral("g\th\ti\tj"),
         {{{0, 2}, "g"}, {{0, 3}, "h"}}, 3},
        {"a trailing TAB ends an empty cell", 3, 0, 2, QStringLiteral("k\t"), {{{0, 2}, "k"}, {{0, 3}, ""}}, 3},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.rows);
        DoubleClickCell(c.row, c.column);
        CListCell* editor = OpenEditor();
        ASSERT_NE(editor, nullptr);
        SetClipboard(c.clipboard);
        // Taken after the editor is open and before the key, so the comparison right after it
        // proves that the key press alone changes nothing.
        const Table before = Cells();
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Cells(), before);  // posted, not yet handled
        const QString first = c.written.front().second;
        ASSERT_TRUE(WaitFor([&] { return m_list->GetItemText(c.row, c.column) == first; }));
        // The wait above ends at the first cell. This one lets anything still queued arrive before
        // the whole table is compared.
        QTest::qWait(10);
        EXPECT_EQ(editor->text(), first);
        // The commit that follows writes the editor's text (the first cell) into the same cell.
        m_other->setFocus();
        EXPECT_EQ(Cells(), Expected(c.rows, c));
        m_window.reset();
    }
}

TEST_F(EditListCtrlTest, PasteBeforeAnyClickStoresNothing)
{
    Build(2);
    const Table before = Cells();
    SetClipboard(QStringLiteral("a\tb\r\nc"));
    // Posted straight to the list's message target, because without a click there is no editor to
    // send Ctrl+V to.
    m_list->Target().PostMessage(messages::WM_CELL_PASTE);
    // Nothing is expected to change, so there is no condition to wait for; a fixed time lets the
    // posted message be handled.
    QTest::qWait(20);
    EXPECT_EQ(Cells(), before);
}

TEST_F(EditListCtrlTest, InsertAppendsOrInsertsAndNumbersTheRowsFromThereOn)
{
    Build(3);
    // A point 30 pixels under the last row. The assertion below makes sure that no row is there,
    // or the test would insert before a row instead of appending.
    const QPoint belowRows(20, m_list->visualRect(m_list->model()->index(2, 0)).bottom() + 30);
    ASSERT_FALSE(m_list->indexAt(belowRows).isValid());
    RightClickAt(belowRows);
    EXPECT_EQ(m_list->RightClickedItem(), -1);
    TriggerRowMenu(row_menu::kInsertRow);
    ASSERT_EQ(m_list->GetItemCount(), 4);
    // The appended row gets the next number, 3, and its other cells stay empty.
    EXPECT_EQ(m_list->GetItemText(3, 0), QStringLiteral("3"));
    EXPECT_EQ(m_list->GetItemText(3, 1), QString());

    RightClickAt(CellCentre(1, 2));
    EXPECT_EQ(m_list->RightClickedItem(), 1);
    TriggerRowMenu(row_menu::kInsertRow);
    ASSERT_EQ(m_list->GetItemCount(), 5);
    const std::vector<QString> numbers = {"0", "1", "2", "3", "4"};
    // The second insert puts an empty row before the clicked row 1. The old rows 1 and 2 move to 2
    // and 3, and the empty row appended earlier ends up last, renumbered from 3 to 4.
    const std::vector<QString> firstTexts = {"r0c1", "", "r1c1", "r2c1", ""};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(m_list->GetItemText(r, 0), numbers[r]) << r;
        EXPECT_EQ(m_list->GetItemText(r, 1), firstTexts[r]) << r;
    }
}

TEST_F(EditListCtrlTest, DeleteRemovesTheSelectedRowsAndRenumbers)
{
    Build(5);
    ClickCell(0, 1);
    ClickCell(2, 1, Qt::ControlModifier);
    ClickCell(4, 1, Qt::ControlModifier);
    ASSERT_EQ(m_list->GetSelectedItems(), (std::vector<int>{0, 2, 4}));
    RightClickAt(CellCentre(2, 2));
    // A right click on a selected row keeps the whole selection; if it reduced it to row 2, only
    // that row would be deleted.
    ASSERT_EQ(m_list->GetSelectedItems(), (std::vector<int>{0, 2, 4}));
    TriggerRowMenu(row_menu::kDeleteRows);
    // Rows 1 and 3 are left. Their texts keep the old row names while column 0 counts anew from 0.
    EXPECT_EQ(Cells(), (Table{{"0", "r1c1", "r1c2", "r1c3"}, {"1", "r3c1", "r3c2", "r3c3"}}));
}

TEST_F(EditListCtrlTest, RowMenuHoldsTheItemsAndIdsAndOnlyInsertAndDeleteAct)
{
    Build(2);
    QMenu* menu = m_list->RowMenu();
    EXPECT_EQ(menu->title(), U("右键弹出菜单"));
    // Ids and texts belong together: the id finds the action and is also what its data holds.
    const std::vector<std::pair<int, const char*>> items = {
        {32895, "插入"}, {32896, "删除"}, {32988, "绘值全部"}, {32991, "绘值上下"}, {32992, "绘值左右"},
        {32994, "绘值自然伽马"}, {33005, "AUTO"}, {33006, "100"}, {33007, "200"}, {33008, "300"},
        {33009, "500"}, {33010, "800"}, {33011, "1000"}};
    for (const auto& [id, text] : items) {
        QAction* action = row_menu::Find(menu, id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_EQ(action->text(), U(text)) << id;
        EXPECT_EQ(action->data().toInt(), id);
    }
    QAction* range = menu->actions().last();
    ASSERT_NE(range->menu(), nullptr);
    EXPECT_EQ(range->text(), U("量程"));
    // Seven entries, as many as the items from AUTO to 1000 in the list above.
    EXPECT_EQ(range->menu()->actions().size(), 7);

    const Table before = Cells();
    // Each trigger needs its own right click, since TriggerRowMenu requires an open menu and
    // closes it. The ids are taken from the plain items and from the range values.
    for (int id : {32988, 32991, 32992, 32994, 33005, 33011}) {
        RightClickAt(CellCentre(0, 1));
        TriggerRowMenu(id);
    }
    EXPECT_EQ(Cells(), before);
}

TEST_F(EditListCtrlTest, EditorMenuGraysWhatCannotBeDoneAndItsItemsAct)
{
    Build(2);
    DoubleClickCell(0, 1);
    CListCell* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    QMenu* menu = editor->ContextMenu();
    EXPECT_EQ(menu->title(), U("编辑"));
    const std::vector<std::pair<int, const char*>> items = {
        {57635, "剪切(&T)\tCtrl+X"}, {57634, "复制(&C)\tCtrl+C"}, {57637, "粘贴(&P)\tCtrl+V"}};
    // An assertion rather than an expectation, because the loop below and the triggers further
    // down index the actions by position.
    ASSERT_EQ(menu->actions().size(), 3);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(menu->actions()[i]->data().toInt(), items[i].first);
        EXPECT_EQ(menu->actions()[i]->text(), U(items[i].second));
    }

    // Opens the menu as RightClickAt does for the list, with the same fallback. The clipboard and
    // the selection must be set before the call, as the items are checked for the state at
    // opening.
    const auto rightClick = [&] {
        QTest::mouseClick(editor, Qt::RightButton, {}, editor->rect().center());
        if (!menu->isVisible()) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, editor->rect().center(),
                                    editor->mapToGlobal(editor->rect().center()));
            QApplication::sendEvent(editor, &event);
        }
        EXPECT_TRUE(menu->isVisible());
    };
    // No text on the clipboard and no selection: paste has nothing to insert, cut and copy have
    // nothing to take, so all three items are gray.
    SetClipboard(QString());
    editor->deselect();
    rightClick();
    for (QAction* action : menu->actions())
        EXPECT_FALSE(action->isEnabled()) << action->data().toInt();
    menu->hide();
    EXPECT_TRUE(editor->isVisible());  // the menu does not end the edit

    SetClipboard(QStringLiteral("z"));
    editor->setSelection(0, 2);  // "r0"
    rightClick();
    for (QAction* action : menu->actions())
        EXPECT_TRUE(action->isEnabled()) << action->data().toInt();
    menu->hide();
    menu->actions()[0]->trigger();  // cut
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("r0"));
    EXPECT_EQ(editor->text(), QStringLiteral("c1"));
    menu->actions()[2]->trigger();  // paste: the table's, queued
    // The cut replaced "z" on the clipboard with "r0". The paste therefore writes "r0" into the
    // cell, and the editor's remaining "c1" gives way to it.
    ASSERT_TRUE(WaitFor([&] { return m_list->GetItemText(0, 1) == QStringLiteral("r0"); }));
    EXPECT_EQ(editor->text(), QStringLiteral("r0"));
}

TEST_F(EditListCtrlTest, TypingStopsAtTheCellsVisibleWidth)
{
    Build(1);
    DoubleClickCell(0, 1);
    CListCell* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QString(60, QChar(u'8')));
    const QString typed = editor->text();
    // How many digits fit in the 90-pixel column depends on the font, so only bounds are checked:
    // some were accepted, and not all 60.
    EXPECT_GT(typed.size(), 3);
    EXPECT_LT(typed.size(), 60);
    m_other->setFocus();
    EXPECT_EQ(m_list->GetItemText(0, 1), typed);
}

// The depth and probe tables keep cells of a fixed size: their editors take only so many
// characters. A column wide enough that the cell's width never stops the typing first.
TEST_F(EditListCtrlTest, TypingStopsAtTheTablesCharacterLimit)
{
    // One limit with the text the cell starts with, what is selected, what is typed and what must
    // be shown and committed.
    struct Case {
        const char* name;
        int limit;
        QString start;
        int selected;  // characters selected from the start; -1: the cursor at the end
        QString typed;
        QString shown;
    };
    const QString tenDigits = QStringLiteral("1234567890");
    // The limit counts the whole text, not the keys typed: "r0c1" has 4 characters, so 6 of the 8
    // typed fit under 10. The Chinese case types 12 characters of three UTF-8 bytes each and keeps
    // 10. Replacing 2 selected digits of 10 frees two places, so both "x" and "y" go in.
    const Case cases[] = {
        {"no limit, as the other tables have", 0, QStringLiteral("r0c1"), -1, QStringLiteral("abcdefghijklmnopqrst"),
         QStringLiteral("r0c1abcdefghijklmnopqrst")},
        {"a depth cell: 10", 10, QString(), -1, QStringLiteral("123456789012345"), tenDigits},
        {"typing on at the end of a cell", 10, QStringLiteral("r0c1"), -1, QStringLiteral("abcdefgh"),
         QStringLiteral("r0c1abcdef")},
        {"a probe cell: 63", 63, QString(), -1, QString(70, QChar(u'8')), QString(63, QChar(u'8'))},
        {"characters, not bytes", 10, QString(), -1, U("钻进坐卡复测钻进坐卡复测"), U("钻进坐卡复测钻进坐卡")},
        {"a selection replaced at the limit", 10, tenDigits, 2, QStringLiteral("xy"), QStringLiteral("xy34567890")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(1);
        // Window and column are widened before the editor opens, so the cell is wide enough for
        // the longest case, 63 digits.
        m_window->resize(760, 360);
        m_list->setColumnWidth(1, 640);
        m_list->SetItemText(0, 1, c.start);
        DoubleClickCell(0, 1);
        CListCell* editor = OpenEditor();
        ASSERT_NE(editor, nullptr);
        m_list->SetCellTextLimit(c.limit);  // the open editor follows
        EXPECT_EQ(editor->LimitText(), c.limit);
        if (c.selected >= 0)
            editor->setSelection(0, c.selected);
        else
            editor->end(false);
        Type(editor, c.typed);
        EXPECT_EQ(editor->text(), c.shown);
        m_other->setFocus();
        EXPECT_EQ(m_list->GetItemText(0, 1), c.shown);
        m_window.reset();
    }
}

TEST_F(EditListCtrlTest, TheLimitStopsOnlyTypingAndAPasteArrivesWhole)
{
    Build(2);
    m_window->resize(760, 360);
    m_list->setColumnWidth(1, 640);
    // Set before any editor exists here; the check of LimitText below shows that an editor opened
    // later takes it over.
    m_list->SetCellTextLimit(10);

    // A cell longer than the limit opens whole; it takes nothing more but can be shortened.
    const QString twelve = QStringLiteral("123456789012");
    m_list->SetItemText(0, 1, twelve);
    DoubleClickCell(0, 1);
    CListCell* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->LimitText(), 10);
    EXPECT_EQ(editor->text(), twelve);
    editor->end(false);
    QTest::keyClick(editor, Qt::Key_X);
    EXPECT_EQ(editor->text(), twelve);
    QTest::keyClick(editor, Qt::Key_Backspace);
    // One character less leaves 11, still over the limit: a deletion is accepted even when its
    // result is too long.
    EXPECT_EQ(editor->text(), twelve.left(11));

    // An input method's text: as much as the limit leaves room for.
    editor->setText(QStringLiteral("12345678"));
    editor->end(false);
    // Eight characters are in the editor and four are composed. The limit of 10 leaves room for
    // two, so the first two are kept and the rest dropped.
    QInputMethodEvent composed;
    composed.setCommitString(U("钻进坐卡"));
    QApplication::sendEvent(editor, &composed);
    EXPECT_EQ(editor->text(), U("12345678钻进"));
    m_other->setFocus();
    EXPECT_EQ(m_list->GetItemText(0, 1), U("12345678钻进"));

    // A paste: every cell whole, the editor's first one too, and its commit keeps it whole.
    const QString first(40, QChar(u'p'));
    // Sixteen characters, over the limit of 10, for the neighbouring cell, which has no editor
    // open over it.
    const QString second = QStringLiteral("0123456789abcdef");
    DoubleClickCell(1, 1);
    editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    SetClipboard(first + u'\t' + second);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return m_list->GetItemText(1, 1) == first; }));
    EXPECT_EQ(m_list->GetItemText(1, 2), second);
    EXPECT_EQ(editor->text(), first);
    // The commit writes the editor's 40 characters back over the pasted cell. An editor that cut
    // its text to 10 would shorten the cell at this point.
    m_other->setFocus();
    EXPECT_EQ(m_list->GetItemText(1, 1), first);
}

}  // namespace
