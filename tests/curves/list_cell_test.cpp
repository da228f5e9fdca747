// The cell editor as the curve editor's tables use it, over a small table in the frame: commits,
// the frame's Edit menu, and Ctrl+V that pastes into the editor as well as telling the table.

#include "curves/curve_views.h"
#include "curves/main_frame.h"
#include "curves/tessaly_list_view.h"
#include "platform/message_target.h"
#include "scripted_prompts.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "test_environment.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTableWidget>
#include <QTest>
#include <QLayout>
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
    SmallTable(QWidget* parent, bool pasteIntoEditor) : QTableWidget(3, 3, parent)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                setItem(r, c, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
        m_editor = new CListCell(viewport(), &m_target);
        m_editor->SetPasteIntoEditor(pasteIntoEditor);
        m_editor->SetLimitToWidth(false);
        m_target.MapMessage<CellEditDone>(messages::WM_CELL_EDIT_DONE,
                                          [this](const CellEditDone& done, const platform::Message&) {
                                              item(done.item, done.subItem)->setText(QString::fromStdString(done.text));
                                              return intptr_t{0};
                                          });
        m_target.MapMessage(messages::WM_CELL_PASTE, [this](const platform::Message&) {
            ++pastes;
            return intptr_t{0};
        });
    }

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

class CellEditorTest : public ::testing::Test {
public:
    CellEditorTest() : m_cwd(testenv::FreshDir("cell-editor"))
    {
        fs::create_directory("Save");
        m_frame = std::make_unique<CMainFrame>();
        m_frame->resize(1000, 800);
        // The small table takes the gamma table's place in its pane.
        m_frame->GmTable()->List()->hide();
        m_table = new SmallTable(m_frame->GmTable(), true);
        m_frame->GmTable()->layout()->addWidget(m_table);
        m_frame->show();
        m_frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    }

    testenv::ScopedCurrentDir m_cwd;
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
    SmallTable* m_table = nullptr;
};

}  // namespace

TEST_F(CellEditorTest, CommitsMenuCommandsAndPaste)
{
    const QString chinese65 = QString::fromUtf8("深").repeated(65);
    struct Case {
        const char* name;
        QString start;                         // the edited cell (1, 1) holds this
        std::function<void(CellEditorTest&)> act;
        QString cell;                          // cell (1, 1) afterwards
        QString clipboard;                     // afterwards; the clipboard starts as "clip"
        int pastes;
        QString editor;                        // the editor's text, when it is still open
    };
    const auto commitByClick = [](CellEditorTest& t) {
        QTest::keyClicks(&t.m_table->Editor(), QStringLiteral("12.5"));
        const QRect other = t.m_table->visualItemRect(t.m_table->item(2, 2));
        QTest::mouseClick(t.m_table->viewport(), Qt::LeftButton, {}, other.center());
    };
    const auto commitByOtherWindow = [](CellEditorTest& t) {
        QTest::keyClicks(&t.m_table->Editor(), QStringLiteral("x"));
        QWidget other;
        other.show();
        other.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
    };
    const auto typeLetters = [](CellEditorTest& t) {
        t.m_table->Editor().clear();
        QTest::keyClicks(&t.m_table->Editor(), QStringLiteral("cvx"));
    };
    const auto menuCopyAll = [](CellEditorTest& t) {
        t.m_table->Editor().selectAll();
        t.m_frame->Command(CMainFrame::kIdEditCopy)->trigger();
    };
    const auto menuCutPart = [](CellEditorTest& t) {
        t.m_table->Editor().setSelection(1, 2);  // "1c" of "r1c1"
        t.m_frame->Command(CMainFrame::kIdEditCut)->trigger();
    };
    const auto ctrlV = [](CellEditorTest& t) {
        t.m_table->Editor().setCursorPosition(0);
        QTest::keyClick(&t.m_table->Editor(), Qt::Key_V, Qt::ControlModifier);
        QApplication::processEvents();  // the posted WM_CELL_PASTE
    };
    const Case cases[] = {
        {"click another cell commits", "r1c1", commitByClick, QStringLiteral("r1c112.5"), "clip", 0, {}},
        {"another window commits", "r1c1", commitByOtherWindow, QStringLiteral("r1c1x"), "clip", 0, {}},
        {"letters without Ctrl", "r1c1", typeLetters, QStringLiteral("r1c1"), "clip", 0, QStringLiteral("cvx")},
        {"menu copy of 65 characters", chinese65, menuCopyAll, chinese65, chinese65, 0, chinese65},
        {"menu cut", "r1c1", menuCutPart, QStringLiteral("r1c1"), QStringLiteral("1c"), 0, QStringLiteral("r1")},
        {"Ctrl+V pastes and tells the table", "r1c1", ctrlV, QStringLiteral("r1c1"), "clip", 1,
         QStringLiteral("clipr1c1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_table->item(1, 1)->setText(c.start);
        m_table->pastes = 0;
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        m_table->Edit(1, 1);
        QApplication::processEvents();
        ASSERT_TRUE(m_table->Editor().hasFocus());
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
        const QString expectedCell = c.editor.isNull() ? c.cell : c.editor;
        EXPECT_EQ(m_table->Cell(1, 1), expectedCell);
        // Nothing else of the table changed.
        EXPECT_EQ(m_table->Cell(2, 2), QStringLiteral("r2c2"));
        EXPECT_EQ(m_table->Cell(1, 2), QStringLiteral("r1c2"));
        EXPECT_FALSE(m_frame->Command(CMainFrame::kIdEditCopy)->isEnabled());
    }
}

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
