#pragma once
// The curve editor's frame in a fresh working folder, with helpers that drive its gamma table as
// a user does: gamma logs written as the main program writes them, the context menu over a
// cell, row selection, and modal dialogs played from inside their loop (the generic ones in
// tests/support).

#include "curves/frame/main_frame.h"
#include "curves/tables/tessaly_list_view.h"
#include "modal_dialog.h"
#include "platform/ole_datetime.h"
#include "platform/record_log.h"
#include "scripted_prompts.h"
#include "shared/gamma_depth_record.h"
#include "shared/survey_station.h"
#include "sparse_file.h"
#include "table_driving.h"
#include "test_environment.h"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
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

// A row of "Save/trace.trg" giving a station's measured and vertical depth.
inline TraceRow TraceStation(const char16_t* md, const char16_t* tvd)
{
    TraceRow row;
    row[0] = u"1";
    row[1] = md;
    row[4] = tvd;
    return row;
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
