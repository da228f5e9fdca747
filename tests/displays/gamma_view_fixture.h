/*
 * Builds gamma log bytes in memory, runs a CGammaView against files in a fresh folder and catches
 * the curves it sends. The byte helpers turn records into a log image that tests write to disk or
 * compare with what the view wrote. GammaViewTest gives the frame m_dial as its dial target, whose
 * handler stores arriving curves. A test writes its logs, calls MakeView, acts on the view and
 * drains the event queue before it checks cells, files or curves.
 */
#pragma once
// The gamma record view in a private working folder with a frame around it: records built and
// read back as bytes, the logs it writes, and a view made as the frame makes it at start-up.

#include "displays/gamma_view.h"

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/database_writer.h"
#include "displays/pelorin_view.h"
#include "platform/byte_io.h"
#include "platform/sqlite_database.h"
#include "qt_wait.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/edit_list_ctrl.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "test_environment.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace gammaviewtest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using platform::BoxResult;

// The values index the channel array in Gamma, so both must keep the same order.
enum Slot { Total = 0, Up, Down, Left, Right };

inline GammaDepthRecord Gamma(Slot slot, float value, float depth, DrillState state = DrillStateDrilling, int second = 0)
{
    GammaDepthRecord r;
    float* channels[] = {&r.gamma, &r.upGamma, &r.downGamma, &r.leftGamma, &r.rightGamma};
    *channels[slot] = value;
    r.depth = depth;
    r.drillState = state;
    r.time = platform::MakeDateTime({2024, 5, 6, 7, 8, second});
    return r;
}

inline Bytes RecordBytes(const GammaDepthRecord& r)
{
    Bytes b(GammaDepthRecord::kSize);
    r.Write(b.data());
    return b;
}

// A log starts with these 8 bytes, the counter at offset 0 and the depth at offset 4; RecordCount
// and RecordAt skip them.
inline Bytes HeaderBytes(int32_t counter, float depth)
{
    Bytes b(8);
    platform::StoreI32(b.data(), counter);
    platform::StoreF32(b.data() + 4, depth);
    return b;
}

inline Bytes LogBytes(const Bytes& header, const std::vector<GammaDepthRecord>& records)
{
    Bytes out = header;
    for (const auto& r : records) {
        const Bytes b = RecordBytes(r);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// The size test comes first because the subtraction is unsigned: a 5-byte file would wrap round to
// a huge count. A partial last record is not counted.
inline std::size_t RecordCount(const Bytes& log)
{
    return log.size() < 8 ? 0 : (log.size() - 8) / GammaDepthRecord::kSize;
}

inline GammaDepthRecord RecordAt(const Bytes& log, std::size_t i)
{
    return GammaDepthRecord::Read(log.data() + 8 + i * GammaDepthRecord::kSize);
}

inline Bytes MainLog()
{
    return testenv::ReadFileBytes(displays::kGammaLogPath);
}

inline Bytes CopyLog()
{
    return testenv::ReadFileBytes(displays::kGammaCopyLogPath);
}

// A handled message can post another one, so a single round may not be enough. Three rounds let a
// short chain of posts finish.
inline void Drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The texts of columns 0 to 8 of one row, joined by '|'.
inline std::string RowText(const CGammaView& view, int row)
{
    std::string text;
    for (int column = 0; column < displays::kGammaColumnCount; ++column) {
        if (column > 0)
            text += '|';
        // An empty cell adds nothing between its separators, so the bars show which channel is
        // filled: three bars after the depth put the value in column 4.
        text += view.CellText(row, column).toStdString();
    }
    return text;
}

class GammaViewTest : public ::testing::Test {
protected:
    GammaViewTest()
    {
        fs::create_directory(m_dir / "Save");
        fs::create_directory(m_dir / "Data");
        m_dial.MapMessage<displays::GammaCurveSnapshot>(
            messages::WM_GM_DATA_READY, [this](const displays::GammaCurveSnapshot& curve, const platform::Message&) {
                m_curves.push_back(curve);
                // A null snapshot counts as an empty curve, so tests can read m_lastCurve without
                // a null check.
                m_lastCurve = curve ? *curve : std::vector<GammaPlotPoint>{};
                return intptr_t{1};
            });
        m_frame = std::make_unique<CMainFrame>();
        m_pelorin = new CPelorinView(*m_frame);
        FrameShell::DisplayPanes panes;
        panes.dialView = m_pelorin;
        panes.dialTarget = &m_dial;
        m_frame->Shell().SetDisplayPanes(panes);
    }
    ~GammaViewTest() override
    {
        // The view was built on the frame, so it goes first; both are gone before m_dial and the
        // vectors its handler fills.
        m_view.reset();
        m_frame.reset();
    }

    // A view as the frame creates it at start-up; its first curve is taken in and forgotten.
    CGammaView& MakeView()
    {
        // Destroys an earlier view before the next one is built; the assignment alone would let
        // both exist for a moment.
        m_view.reset();
        m_view = std::make_unique<CGammaView>(*m_frame);
        m_view->resize(600, 400);
        m_view->show();
        Drain();
        // Makes CurvesPosted count only what the test causes. m_lastCurve still holds the start-up
        // curve, so it is worth checking only after a new post.
        m_curves.clear();
        return *m_view;
    }

    void Offer(const GammaDepthRecord& record, int code)
    {
        m_view->Target().PostMessage(messages::WM_GAMMA_RECORD, 0, code, record);
        Drain();
    }

    int CurvesPosted() const { return static_cast<int>(m_curves.size()); }

    void SelectRows(const std::vector<int>& rows)
    {
        QTableView* list = m_view->List();
        list->clearSelection();
        for (const int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Opens the editor over a cell by a double-click, types the text and commits it as the editor does
    // when it loses the focus.
    void EditCell(int row, int column, const QString& text)
    {
        QTableView* list = m_view->List();
        const QRect rect = list->visualRect(list->model()->index(row, column));
        // A double-click as the window system delivers it: a click, then the second press.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_EQ(m_view->EditRow(), row);
        EXPECT_EQ(m_view->EditColumn(), column);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_TRUE(m_view->Editor()->isVisible());
        ASSERT_EQ(m_view->Editor()->Item(), row);
        ASSERT_EQ(m_view->Editor()->SubItem(), column);
        m_view->Editor()->selectAll();
        m_view->Editor()->SetLimitToWidth(false);
        QTest::keyClicks(m_view->Editor(), text);
        // Typing an empty string sends no keys, so the selected text is removed with Delete.
        if (text.isEmpty())
            QTest::keyClick(m_view->Editor(), Qt::Key_Delete);
        // Calls the handler directly, so the commit does not depend on real window focus.
        m_view->Editor()->OnKillFocus();
        Drain();
    }

    fs::path m_dir = testenv::FreshDir("gamma_view");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    platform::MessageTarget m_dial;
    std::vector<displays::GammaCurveSnapshot> m_curves;
    std::vector<GammaPlotPoint> m_lastCurve;
    std::unique_ptr<CMainFrame> m_frame;
    CPelorinView* m_pelorin = nullptr;
    std::unique_ptr<CGammaView> m_view;
};

}  // namespace gammaviewtest
