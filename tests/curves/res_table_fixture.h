#pragma once
// The curve editor's frame in a fresh working folder in the resistivity layout, with helpers that
// drive its resistivity table as a user does: resistivity logs written as the main program writes
// them, the context menu over a cell, row selection, and the table's rows as texts.

#include "curves/tables/res_curve_list_view.h"
#include "gamma_table_fixture.h"
#include "shared/res_depth_record.h"

#include <QTableView>

namespace testenv {

// A record with its MD, one channel's value (the others -1, absent), a state and a fixed time.
inline ResDepthRecord ResRecord(float md, std::size_t channel = 10, float value = 10.0f, uint8_t state = 1)
{
    ResDepthRecord r;
    r.channels.fill(-1.0f);
    r.channels[channel] = value;
    r.depth = md;
    r.drillState = static_cast<DrillState>(state);
    r.time = platform::MakeDateTime({2023, 5, 6, 7, 8, 9});
    return r;
}

// Appends records to a resistivity log through the record log, as the main program's writer does.
inline void AppendResLog(const std::filesystem::path& path, const std::vector<ResDepthRecord>& records)
{
    platform::RecordLog log(path, 8, ResDepthRecord::kSize);
    const std::vector<uint8_t> header(8, 0);
    for (const ResDepthRecord& r : records) {
        std::vector<uint8_t> bytes(ResDepthRecord::kSize);
        r.Write(bytes.data());
        ASSERT_TRUE(log.Append(bytes, header));
    }
}

class ResTableTest : public ::testing::Test {
protected:
    using Texts = std::vector<std::string>;
    static constexpr int kColumns = tessaly::CResCurveListView::kColumnCount;
    // Table column of a channel.
    static constexpr int Ch(int channel) { return 3 + channel; }

    explicit ResTableTest(const std::string& folder = "res-table") : m_cwd(FreshDir(folder))
    {
        std::filesystem::create_directory("Save");
        StartFrame();
    }

    // A new frame in the resistivity layout, as the program starts.
    void StartFrame()
    {
        m_frame.reset();
        m_frame = std::make_unique<tessaly::CMainFrame>();
        m_frame->OnResLayout();
        m_frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }

    tessaly::CResCurveListView& Table() const { return *m_frame->ResTable(); }

    // Writes "Save/resDepth.log" afresh and loads it through the menu.
    void LoadRecords(const std::vector<ResDepthRecord>& records)
    {
        std::filesystem::remove("Save/resDepth.log");
        AppendResLog("Save/resDepth.log", records);
        Menu(-1, -1, tessaly::CResCurveListView::kIdLoadRawData);
    }

    // Replaces the rows by these texts (column 0 is the row number; a short row leaves the rest
    // empty), as edits of the cells.
    void SetRows(const std::vector<Texts>& rows)
    {
        auto& model = Table().Model();
        model.Clear();
        model.InsertEmptyRows(0, static_cast<int>(rows.size()));
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t column = 1; column < rows[r].size(); ++column)
                model.SetText(static_cast<int>(r), static_cast<int>(column), QString::fromStdString(rows[r][column]));
    }
    // A row of texts from (column, text) pairs; columns 0 and 59 may be left out.
    static Texts Row(int number, std::initializer_list<std::pair<int, std::string>> cells)
    {
        Texts texts(kColumns);
        texts[0] = std::to_string(number);
        for (const auto& [column, text] : cells)
            texts[static_cast<std::size_t>(column)] = text;
        return texts;
    }

    void Menu(int row, int column, int id) { RunTableMenu(Table(), row, column, id); }
    void Select(std::initializer_list<int> rows) { SelectTableRows(*Table().List(), rows); }

    std::string Cell(int row, int column) const { return Table().CellText(row, column).toStdString(); }
    Texts Column(int column) const
    {
        Texts texts;
        for (int row = 0; row < Table().RowCount(); ++row)
            texts.push_back(Cell(row, column));
        return texts;
    }
    std::vector<Texts> Rows() const
    {
        std::vector<Texts> rows;
        for (int row = 0; row < Table().RowCount(); ++row) {
            Texts texts;
            for (int column = 0; column < kColumns; ++column)
                texts.push_back(Cell(row, column));
            rows.push_back(texts);
        }
        return rows;
    }
    int Width(int column) const { return Table().List()->columnWidth(column); }

    ScopedCurrentDir m_cwd;
    ScopedScriptedPrompts m_prompts;
    std::unique_ptr<tessaly::CMainFrame> m_frame;
};

}  // namespace testenv
