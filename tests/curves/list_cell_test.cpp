// The cell editor as the curve editor's tables use it, over a small table in the frame: commits,
// the frame's Edit menu, and Ctrl+V that pastes into the editor as well as telling the table; then
// paste through the real gamma and resistivity tables.

#include "curves/tracks/curve_pane.h"
#include "curves/frame/main_frame.h"
#include "curves/tables/res_curve_list_view.h"
#include "curves/tables/tessaly_list_view.h"
#include "gamma_table_fixture.h"
#include "platform/message_target.h"
#include "scripted_prompts.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "res_table_fixture.h"
#include "test_environment.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTableWidget>
#include <QTest>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;
using tessaly::CMainFrame;

namespace {

// A table that owns an editor and writes its commits into the cell it was opened over.
class SmallTable : public QTableWidget {
public:
    // Builds a 3 by 3 table whose cells name their own place ("r1c2"), so a text written to the
    // wrong cell shows. pasteIntoEditor decides whether Ctrl+V also changes the editor's text or
    // is only passed on as a message.
    SmallTable(QWidget* parent, bool pasteIntoEditor) : QTableWidget(3, 3, parent)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                setItem(r, c, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
        // The editor is a child of the viewport, so it lies over the cells and Qt deletes it with
        // the table. Its messages go to m_target.
        m_editor = new CListCell(viewport(), &m_target);
        m_editor->SetPasteIntoEditor(pasteIntoEditor);
        // Without the width limit the long texts in the cases do not depend on how wide a column
        // happens to be.
        m_editor->SetLimitToWidth(false);
        m_target.MapMessage<CellEditDone>(messages::WM_CELL_EDIT_DONE,
                                          [this](const CellEditDone& done, const platform::Message&) {
                                              // The commit goes to the cell named in the message,
                                              // not to the current one, which a click elsewhere
                                              // may already have moved.
                                              item(done.item, done.subItem)->setText(QString::fromStdString(done.text));
                                              return intptr_t{0};
                                          });
        // Only counts. As nothing is pasted here, text that appears in the editor after Ctrl+V was
        // put there by the editor itself.
        m_target.MapMessage(messages::WM_CELL_PASTE, [this](const platform::Message&) {
            ++pastes;
            return intptr_t{0};
        });
    }

    // The editor starts with the cell's present text; the cell itself changes only when the commit
    // arrives.
    void Edit(int row, int column)
    {
        m_editor->OpenOver(*this, row, column, item(row, column)->text());
    }
    CListCell& Editor() { return *m_editor; }
    QString Cell(int row, int column) const { return item(row, column)->text(); }

    int pastes = 0;

private:
    platform::MessageTarget m_target;
    CListCell* m_editor = nullptr;
};

// Puts a SmallTable into a real frame, so that the frame's own Edit commands act on the editor
// under test.
class CellEditorTest : public ::testing::Test {
public:
    CellEditorTest() : m_cwd(testenv::FreshDir("cell-editor"))
    {
        // Made inside the fresh directory, and before the frame is built.
        fs::create_directory("Save");
        m_frame = std::make_unique<CMainFrame>();
        m_frame->resize(1000, 800);
        // The small table takes the gamma table's place in its pane.
        m_frame->GmTable()->List()->hide();
        m_table = new SmallTable(m_frame->GmTable(), true);
        m_frame->GmTable()->layout()->addWidget(m_table);
        m_frame->show();
        m_frame->activateWindow();
        // Key and focus events need an active window. EXPECT is used because gtest's ASSERT macros
        // return, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    }

    // Declaration order matters: the directory and the scripted prompts are in place before the
    // frame is created, and outlive it when the fixture is torn down.
    testenv::ScopedCurrentDir m_cwd;
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
    SmallTable* m_table = nullptr;
};

}  // namespace

// One frame and one editor serve all cases. Each case refills cell (1, 1), opens the editor over
// it, acts, and is then checked in one of two ways: the action has already closed the editor, or
// the editor is still open and the test commits it by moving the focus.
TEST_F(CellEditorTest, CommitsMenuCommandsAndPaste)
{
    // 65 characters, but 195 bytes in UTF-8, so counting bytes and counting characters give
    // different lengths.
    const QString chinese65 = QString::fromUtf8("深").repeated(65);
    struct Case {
        const char* name;
        QString start;                         // the edited cell (1, 1) holds this
        std::function<void(CellEditorTest&)> act;
        QString cell;                          // cell (1, 1) afterwards
        QString clipboard;                     // afterwards; the clipboard starts as "clip"
        int pastes;
        // Left null when the action itself closes the editor; the loop tests isNull() to tell the
        // two kinds of case apart.
        QString editor;                        // the editor's text, when it is still open
    };
    // The typed text goes after the existing one, giving "r1c112.5"; the click on cell (2, 2) then
    // takes the focus and so commits.
    const auto commitByClick = [](CellEditorTest& t) {
        QTest::keyClicks(&t.m_table->Editor(), QStringLiteral("12.5"));
        const QRect other = t.m_table->visualItemRect(t.m_table->item(2, 2));
        QTest::mouseClick(t.m_table->viewport(), Qt::LeftButton, {}, other.center());
    };
    // The other window goes away when the lambda returns, so the loop has to activate the frame
    // again before the next case.
    const auto commitByOtherWindow = [](CellEditorTest& t) {
        QTest::keyClicks(&t.m_table->Editor(), QStringLiteral("x"));
        QWidget other;
        other.show();
        other.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
    };
    // The letters of the copy, paste and cut shortcuts, typed without Ctrl, must arrive as plain
    // text.
    const auto typeLetters = [](CellEditorTest& t) {
        t.m_table->Editor().clear();
        QTest::keyClicks(&t.m_table->Editor(), QStringLiteral("cvx"));
    };
    const auto menuCopyAll = [](CellEditorTest& t) {
        t.m_table->Editor().selectAll();
        t.m_frame->Command(CMainFrame::kIdEditCopy)->trigger();
    };
    // Two characters from index 1 are cut, which leaves "r1" in the editor and "1c" on the
    // clipboard.
    const auto menuCutPart = [](CellEditorTest& t) {
        t.m_table->Editor().setSelection(1, 2);  // "1c" of "r1c1"
        t.m_frame->Command(CMainFrame::kIdEditCut)->trigger();
    };
    // With the cursor at the start, "clip" lands in front of "r1c1". The message to the table is
    // posted, so its count is right only after the events have been processed.
    const auto ctrlV = [](CellEditorTest& t) {
        t.m_table->Editor().setCursorPosition(0);
        QTest::keyClick(&t.m_table->Editor(), Qt::Key_V, Qt::ControlModifier);
        QApplication::processEvents();  // the posted WM_CELL_PASTE
    };
    // "r1c1" already fills four of the six places, so only "cl" of "clip" fits. The limit is taken
    // back at the end because the later steps use the same editor.
    const auto ctrlVAtTheLimit = [](CellEditorTest& t) {
        t.m_table->Editor().SetLimitText(6);
        t.m_table->Editor().end(false);
        QTest::keyClick(&t.m_table->Editor(), Qt::Key_V, Qt::ControlModifier);
        QApplication::processEvents();
        t.m_table->Editor().SetLimitText(0);
    };
    const Case cases[] = {
        {"click another cell commits", "r1c1", commitByClick, QStringLiteral("r1c112.5"), "clip", 0, {}},
        {"another window commits", "r1c1", commitByOtherWindow, QStringLiteral("r1c1x"), "clip", 0, {}},
        {"letters without Ctrl", "r1c1", typeLetters, QStringLiteral("r1c1"), "clip", 0, QStringLiteral("cvx")},
        {"menu copy of 65 characters", chinese65, menuCopyAll, chinese65, chinese65, 0, chinese65},
        {"menu cut", "r1c1", menuCutPart, QStringLiteral("r1c1"), QStringLiteral("1c"), 0, QStringLiteral("r1")},
        {"Ctrl+V pastes and tells the table", "r1c1", ctrlV, QStringLiteral("r1c1"), "clip", 1,
         QStringLiteral("clipr1c1")},
        {"Ctrl+V stops at the length limit", "r1c1", ctrlVAtTheLimit, QStringLiteral("r1c1"), "clip", 1,
         QStringLiteral("r1c1cl")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_table->item(1, 1)->setText(c.start);
        m_table->pastes = 0;
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        m_table->Edit(1, 1);
        // Lets pending focus events run before the focus is tested.
        QApplication::processEvents();
        ASSERT_TRUE(m_table->Editor().hasFocus());
        // The frame's copy command follows the editor: enabled while it is open, disabled again
        // once it has closed, as the end of the loop checks.
        EXPECT_TRUE(m_frame->Command(CMainFrame::kIdEditCopy)->isEnabled());

        c.act(*this);
        EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard);
        EXPECT_EQ(m_table->pastes, c.pastes);
        if (!c.editor.isNull()) {
            EXPECT_TRUE(m_table->Editor().isVisible());
            EXPECT_EQ(m_table->Editor().text(), c.editor);
            m_table->setFocus();  // commit what the editor holds
        }
        EXPECT_FALSE(m_table->Editor().isVisible());
        // An editor that was still open has just been committed, so the cell must now hold the
        // editor's text and no longer the start text.
        const QString expectedCell = c.editor.isNull() ? c.cell : c.editor;
        EXPECT_EQ(m_table->Cell(1, 1), expectedCell);
        // Nothing else of the table changed.
        EXPECT_EQ(m_table->Cell(2, 2), QStringLiteral("r2c2"));
        EXPECT_EQ(m_table->Cell(1, 2), QStringLiteral("r1c2"));
        EXPECT_FALSE(m_frame->Command(CMainFrame::kIdEditCopy)->isEnabled());
    }
}

// The counterpart to the Ctrl+V case above: with SetPasteIntoEditor(false) the table is told once,
// while the editor keeps "r0c1" although "clip" is on the clipboard.
TEST_F(CellEditorTest, TheMainProgramsEditorHandsAPasteOnlyToItsList)
{
    auto* pelorins = new SmallTable(m_frame->GmTable(), false);
    m_frame->GmTable()->layout()->addWidget(pelorins);
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    pelorins->Edit(0, 1);
    QApplication::processEvents();
    QTest::keyClick(&pelorins->Editor(), Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(pelorins->pastes, 1);
    EXPECT_EQ(pelorins->Editor().text(), QStringLiteral("r0c1"));
}

namespace {

// Clicks 编辑 in the frame's menu bar, then the item with this id in the menu it opens.
void ClickEditMenuItem(CMainFrame& frame, int id)
{
    QMenuBar* bar = frame.menuBar();
    QMenu* edit = nullptr;
    // The menu is found by its title, ampersand included, so a renamed menu fails at the assertion
    // below.
    for (QAction* popup : bar->actions())
        if (popup->text() == QString::fromUtf8("编辑(&E)"))
            edit = popup->menu();
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit->menuAction()).center());
    // The item's position is asked for only once the menu is showing. An ASSERT that fails in here
    // leaves this helper only; the calling test goes on.
    ASSERT_TRUE(testenv::WaitFor([&] { return edit->isVisible(); }));
    QAction* item = frame.Command(id);
    ASSERT_TRUE(item->isEnabled());
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(item).center());
    ASSERT_TRUE(testenv::WaitFor([&] { return !edit->isVisible(); }));
}

}  // namespace

// Both tables: Ctrl+V and 编辑 > 粘贴 type the clipboard's first line into the open editor, as far as
// the editor's width lets typing go, and the cell takes the editor's text when the edit ends.
TEST(TablePaste, CtrlVAndTheEditMenuTypeIntoTheCell)
{
    using tessaly::CCellTablePane;
    const testenv::ScopedCurrentDir cwd(testenv::FreshDir("table-paste"));
    const testenv::ScopedScriptedPrompts prompts;
    fs::create_directory("Save");
    // 300 digits, far more than a cell of these tables can show, so the width limit is bound to
    // act.
    const QString wide = QStringLiteral("9").repeated(300);
    struct Layout {
        const char* name;
        std::function<CCellTablePane&(CMainFrame&)> open;  // switches to the layout and loads one row
        // Counted from zero, as the column argument of Model().SetText and CellText.
        int column;                                       // a cell that holds "56.5"
    };
    const Layout layouts[] = {
        {"gamma",
         [](CMainFrame& frame) -> CCellTablePane& {
             // Two records make two rows: the first is edited, the second gives the click that
             // ends the edit a place to land.
             testenv::AppendGammaLog("Save/gmdepth.log",
                                     {testenv::GammaRecord(10.0f, 56.5f), testenv::GammaRecord(11.0f, 1.0f)});
             frame.GmTable()->Command(tessaly::CTessalyListView::kIdLoadRawData)->trigger();
             return *frame.GmTable();
         },
         3},
        {"resistivity",
         [](CMainFrame& frame) -> CCellTablePane& {
             frame.OnResLayout();
             // The third argument, 10, selects the value that becomes 56.5, which the table shows
             // in column 3 + 10.
             testenv::AppendResLog("Save/resDepth.log",
                                   {testenv::ResRecord(10.0f, 10, 56.5f), testenv::ResRecord(11.0f)});
             frame.ResTable()->Command(tessaly::CResCurveListView::kIdLoadRawData)->trigger();
             return *frame.ResTable();
         },
         3 + 10},
    };
    struct Case {
        const char* name;
        QString clipboard;
        bool selectAll;  // otherwise the cursor stands at the end
        bool byMenu;     // 编辑 > 粘贴, otherwise Ctrl+V
        QString typed;   // the editor's text afterwards; null: a start of "56.5" + the clipboard, cut at the width
    };
    const Case cases[] = {
        {"Ctrl+V over the selection", QStringLiteral("77.7"), true, false, QStringLiteral("77.7")},
        {"menu over the selection", QStringLiteral("77.7"), true, true, QStringLiteral("77.7")},
        {"menu at the cursor", QStringLiteral("1"), false, true, QStringLiteral("56.51")},
        {"first line only", QStringLiteral("2.5\r\n3.5"), true, false, QStringLiteral("2.5")},
        {"as far as the width lets typing go", wide, false, false, {}},
    };
    // Each layout gets a frame of its own, but both share the directory; their logs have different
    // names.
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        CMainFrame frame;
        frame.resize(1000, 800);
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        CCellTablePane& table = layout.open(frame);
        ASSERT_EQ(table.RowCount(), 2);
        CListCell& editor = *table.Editor();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The case before has left its own text in this cell, so it is put back to "56.5" each
            // time.
            table.Model().SetText(0, layout.column, QStringLiteral("56.5"));
            QApplication::clipboard()->setText(c.clipboard);
            // The offscreen platform leaves the activation with a menu that has closed.
            frame.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
            // Opens the editor as a user would, by a double click, rather than by calling it
            // directly.
            ASSERT_TRUE(testenv::DoubleClickCell(*table.List(), editor, 0, layout.column));
            ASSERT_EQ(editor.text(), QStringLiteral("56.5"));
            if (c.selectAll)
                editor.selectAll();
            else
                editor.end(false);
            if (c.byMenu)
                ClickEditMenuItem(frame, CMainFrame::kIdEditPaste);
            else
                QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
            ASSERT_TRUE(editor.isVisible());
            const QString typed = editor.text();
            // Where the text is cut depends on font and column width, so the exact length is not
            // fixed. At least one 9 must have gone in, fewer than the full 4 + 300 characters may
            // stand there, and what does must be an unbroken start of the whole.
            if (c.typed.isNull()) {
                EXPECT_TRUE(typed.startsWith(QStringLiteral("56.59"))) << typed.toStdString();
                EXPECT_LT(typed.size(), 4 + c.clipboard.size());
                EXPECT_TRUE((QStringLiteral("56.5") + c.clipboard).startsWith(typed));
            } else {
                EXPECT_EQ(typed.toStdString(), c.typed.toStdString());
            }
            QApplication::processEvents();  // the table's WM_CELL_PASTE changes nothing
            // A second paste by the table would show here as a changed text.
            EXPECT_EQ(editor.text().toStdString(), typed.toStdString());
            // The edit ends with a click on another cell; the edited cell holds what was typed.
            ASSERT_TRUE(testenv::ClickCell(*table.List(), editor, 1, layout.column));
            EXPECT_EQ(table.CellText(0, layout.column).toStdString(), typed.toStdString());
            // The row that was clicked keeps its loaded value: 1.0 from the second gamma record,
            // 10.0 from the resistivity record made without a value.
            EXPECT_EQ(table.CellText(1, layout.column).toStdString(), layout.column == 3 ? "1.0" : "10.0");
        }
    }
}
