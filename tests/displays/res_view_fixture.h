#pragma once
// The resistivity record view in a private working folder with a frame around it: records built
// and read back as bytes, the logs it writes, and a view made as the frame makes it.

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/res_selection_file.h"
#include "displays/res_view.h"
#include "platform/byte_io.h"
#include "qt_wait.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "test_environment.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace resviewtest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using displays::kResSelectionPath;
using platform::BoxResult;
using testenv::WaitFor;

constexpr char kMain[] = "Save/resDepth.log";
constexpr char kCopy[] = "Save/resDepth_cz.log";

// A record as the decoded-value list builds it: every channel -1.0 (absent), spare 224 -1.0.
inline ResDepthRecord Record(float depth, std::initializer_list<std::pair<int, float>> channels,
                      DrillState state = DrillStateDrilling)
{
    ResDepthRecord r;
    r.channels.fill(-1.0f);
    for (const auto& [k, v] : channels)
        r.channels[static_cast<std::size_t>(k)] = v;
    r.depth = depth;
    platform::StoreF32(r.spare224.data(), -1.0f);
    r.tvd = depth - 3.25f;
    r.drillState = state;
    r.reserved = {7, 8, 9};
    r.time = platform::MakeDateTime({2026, 3, 14, 15, 9, 26});
    return r;
}

inline Bytes RecordBytes(const ResDepthRecord& r)
{
    Bytes bytes(ResDepthRecord::kSize);
    r.Write(bytes.data());
    return bytes;
}

inline Bytes Header(float depth)
{
    Bytes bytes(8, 0);
    platform::StoreF32(bytes.data() + 4, depth);
    return bytes;
}

inline Bytes LogOf(float headerDepth, const std::vector<ResDepthRecord>& records)
{
    Bytes bytes = Header(headerDepth);
    for (const ResDepthRecord& r : records) {
        const Bytes b = RecordBytes(r);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

// Five records: channels with more decimals than the list shows, one re-measured record, a
// channel only the log knows of (0.04 shows as empty) and a record time with a fraction of a second.
inline std::vector<ResDepthRecord> FiveRecords()
{
    std::vector<ResDepthRecord> records;
    for (int i = 0; i < 5; ++i) {
        ResDepthRecord r = Record(1000.0f + 0.25f * static_cast<float>(i),
                                  {{0, 12.345f + static_cast<float>(i)}, {5, 20.06f}, {10, 0.04f}, {22, 7.77f}});
        r.time.date += 0.4 / 86400.0 + i / 24.0;
        records.push_back(r);
    }
    records[2].drillState = DrillStateRemeasure;
    return records;
}

class ResViewTest : public ::testing::Test {
protected:
    ResViewTest()
    {
        fs::create_directory(m_dir / "Save");
        m_dial.MapMessage<displays::ResPlotSnapshot>(
            messages::WM_RES_PLOT_READY, [this](const displays::ResPlotSnapshot& plot, const platform::Message&) {
                ++m_plotMessages;
                m_lastPlot = plot;
                return intptr_t(0);
            });
        FrameShell::DisplayPanes panes;
        panes.dialTarget = &m_dial;
        m_frame.Shell().SetDisplayPanes(panes);
    }
    ~ResViewTest() override { m_window.reset(); }

    // The view in a window of its own, as the splitter shows it; the first curve has arrived.
    CResView& Show()
    {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_view = new CResView(m_frame, m_window.get());
        layout->addWidget(m_view);
        m_window->resize(1400, 420);
        m_window->show();
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        EXPECT_TRUE(WaitFor([&] { return m_plotMessages == 1; }));
        m_plotMessages = 0;
        return *m_view;
    }

    void Offer(const ResDepthRecord& r, int code)
    {
        m_view->Target().SendMessage(messages::WM_RES_RECORD, 0, code, r);
        QTest::qWait(0);
    }

    std::vector<QString> Row(int row) const
    {
        std::vector<QString> texts;
        for (int c = 0; c < 59; ++c)
            texts.push_back(m_view->CellText(row, c));
        return texts;
    }

    QPoint CellCentre(int row, int column) const
    {
        return m_view->List()->visualRect(m_view->List()->model()->index(row, column)).center();
    }
    void ClickCell(int row, int column, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(m_view->List()->viewport(), Qt::LeftButton, modifiers, CellCentre(row, column));
    }
    void DoubleClickCell(int row, int column)
    {
        ClickCell(row, column);
        QTest::mouseDClick(m_view->List()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
        QTest::mouseRelease(m_view->List()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
    }
    CListCell* OpenEditor() const
    {
        CListCell* editor = m_view->Editor();
        return editor && editor->isVisible() ? editor : nullptr;
    }
    // Double-click, replace the text, commit by clicking another cell.
    void TypeIntoCell(int row, int column, const QString& text)
    {
        m_view->List()->scrollTo(m_view->List()->model()->index(row, column));
        DoubleClickCell(row, column);
        CListCell* editor = OpenEditor();
        ASSERT_NE(editor, nullptr) << row << "," << column;
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        ClickCell(row == 0 ? 1 : row - 1, column);  // the focus leaves the editor
        ASSERT_EQ(OpenEditor(), nullptr);
    }

    std::vector<int> Widths() const
    {
        std::vector<int> widths;
        for (int c = 0; c < 59; ++c)
            widths.push_back(m_view->List()->columnWidth(c));
        return widths;
    }

    fs::path m_dir = testenv::FreshDir("res_view");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    platform::MessageTarget m_dial;  // outlives the frame that points to it
    CMainFrame m_frame;
    int m_plotMessages = 0;
    displays::ResPlotSnapshot m_lastPlot;
    std::unique_ptr<QWidget> m_window;
    CResView* m_view = nullptr;
};

}  // namespace resviewtest
