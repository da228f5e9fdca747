#pragma once
// The curve editor's frame in a fresh working folder, with helpers that drive its gamma table as
// a user does: gamma logs written as the main program writes them, the context menu over a
// cell, row selection, and modal dialogs played from inside their loop.

#include "curves/frame/main_frame.h"
#include "curves/tables/tessaly_list_view.h"
#include "platform/ole_datetime.h"
#include "platform/record_log.h"
#include "qt_wait.h"
#include "scripted_prompts.h"
#include "shared/gamma_depth_record.h"
#include "shared/list_cell.h"
#include "test_environment.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testenv {

inline GammaDepthRecord GammaRecord(float md, float total = -1.0f, uint8_t state = 1)
{
    GammaDepthRecord r;
    r.gamma = total;
    r.depth = md;
    r.drillState = static_cast<DrillState>(state);
    r.time = platform::MakeDateTime({2023, 5, 6, 7, 8, 9});
    return r;
}

// Appends records to a gamma log through the record log, as the main program's writer does.
inline void AppendGammaLog(const std::filesystem::path& path, const std::vector<GammaDepthRecord>& records)
{
    platform::RecordLog log(path, 8, GammaDepthRecord::kSize);
    const std::vector<uint8_t> header(8, 0);
    for (const GammaDepthRecord& r : records) {
        std::vector<uint8_t> bytes(GammaDepthRecord::kSize);
        r.Write(bytes.data());
        ASSERT_TRUE(log.Append(bytes, header));
    }
}

// Runs `act` on the modal dialog of type T once `open` has shown it; true when it acted.
template <class T>
bool PlayModal(const std::function<void()>& open, const std::function<void(T&)>& act)
{
    bool acted = false;
    std::function<void()> attempt;
    attempt = [&] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(5, attempt);
            return;
        }
        acted = true;
        act(*dialog);
    };
    QTimer::singleShot(0, attempt);
    open();
    return acted;
}

// The context menu of a table (either of the editor's two) opened over a cell (row -1: below the
// rows), then one of its commands.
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

// A sparse file of `size` bytes in place of `path`.
inline ::testing::AssertionResult MakeSparseFile(const std::filesystem::path& path, long long size)
{
    std::filesystem::remove(path);
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0)
        return ::testing::AssertionFailure() << "cannot create " << path;
    const bool sized = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return sized ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "cannot size " << path;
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

class GammaTableTest : public ::testing::Test {
protected:
    explicit GammaTableTest(const std::string& folder = "gamma-table") : m_cwd(FreshDir(folder))
    {
        std::filesystem::create_directory("Save");
        m_frame = std::make_unique<tessaly::CMainFrame>();
        m_frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }

    tessaly::CTessalyListView& Table() const { return *m_frame->GmTable(); }

    // Writes "Save/gmdepth.log" afresh and loads it through the menu.
    void LoadRecords(const std::vector<GammaDepthRecord>& records)
    {
        std::filesystem::remove("Save/gmdepth.log");
        AppendGammaLog("Save/gmdepth.log", records);
        Menu(-1, -1, tessaly::CTessalyListView::kIdLoadRawData);
    }

    // The context menu opened over a cell (row -1: below the rows), then one of its commands.
    void Menu(int row, int column, int id) { RunTableMenu(Table(), row, column, id); }
    void Select(std::initializer_list<int> rows) { SelectTableRows(*Table().List(), rows); }

    std::string Cell(int row, int column) const { return Table().CellText(row, column).toStdString(); }
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (int row = 0; row < Table().RowCount(); ++row)
            texts.push_back(Cell(row, column));
        return texts;
    }

    ScopedCurrentDir m_cwd;
    ScopedScriptedPrompts m_prompts;
    std::unique_ptr<tessaly::CMainFrame> m_frame;
};

}  // namespace testenv
