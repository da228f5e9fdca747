// The curve editor's table commands that write, export or re-sample what the cells hold use a typed cell
// only when it is a whole number its column can hold: otherwise one box names the row and the
// column, and no row and no file changes.

#include "curves/interpolation/gm_smooth_dlg.h"
#include "curves/printing/print_set_dlg.h"
#include "curves/tables/depth_modify_dlg.h"
#include "curves/tables/trace_dlg.h"
#include "gamma_table_fixture.h"
#include "res_record_fixture.h"
#include "res_table_fixture.h"
#include "shared/typed_number.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <optional>

namespace fs = std::filesystem;
using platform::BoxResult;
using tessaly::CResCurveListView;
using tessaly::CTessalyListView;
using testenv::GammaRecord;
using testenv::ResRecordAt;

namespace {

const char* const kTyped[] = {"abc", "1,5", "1e39", "1e400", "nan", "12abc", "1-2", "１２"};

std::optional<std::vector<uint8_t>> FileBytes(const char* path)
{
    if (!fs::exists(path))
        return std::nullopt;
    return testenv::ReadFileBytes(path);
}

// Runs a menu command that must stop at a box naming the cell, before any dialog: a dialog that
// shows anyway is cancelled and fails the test.
template <typename Table>
void ExpectRefused(testenv::ScriptedPrompts& prompts, Table& table, QDialog& dialog, int id, const std::string& box,
                   int menuRow = -1, int menuColumn = -1)
{
    prompts.ExpectBox([box](const platform::MessageBoxRequest& r) {
        EXPECT_EQ(r.text, box);
        EXPECT_EQ(r.icon, platform::BoxIcon::Warning);
        return BoxResult::Ok;
    });
    QTimer::singleShot(0, &dialog, [&dialog] {
        EXPECT_FALSE(dialog.isVisible());
        if (dialog.isVisible())
            dialog.reject();
    });
    testenv::RunTableMenu(table, menuRow, menuColumn, id);
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.PendingAnswers(), 0u) << "no box";
}

class GammaTypedCells : public testenv::GammaTableTest {
protected:
    GammaTypedCells() : GammaTableTest("gamma-typed-cells") {}
    std::vector<std::vector<std::string>> Rows() const
    {
        std::vector<std::vector<std::string>> rows;
        for (int row = 0; row < Table().RowCount(); ++row) {
            std::vector<std::string> texts;
            for (int column = 0; column < 10; ++column)
                texts.push_back(Cell(row, column));
            rows.push_back(texts);
        }
        return rows;
    }
};

// 数据修正 over a cell with an offset of 1; the dialog must open.
template <typename Table>
void Correct(Table& table, int menuColumn)
{
    EXPECT_TRUE(testenv::PlayModal<tessaly::CDepthModifyDlg>(
        [&] { testenv::RunTableMenu(table, 0, menuColumn, Table::kIdCorrectData); },
        [](tessaly::CDepthModifyDlg& dlg) {
            dlg.OffsetEdit()->setText(QStringLiteral("1"));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        }));
}

class ResTypedCells : public testenv::ResTableTest {
protected:
    ResTypedCells() : ResTableTest("res-typed-cells") {}
};

}  // namespace

TEST_F(GammaTypedCells, TableCommandsNameTheCellAndChangeNothing)
{
    LoadRecords({GammaRecord(100.0f, 50.0f), GammaRecord(101.0f, 60.0f), GammaRecord(102.0f, 70.0f)});
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdSaveInterpolation);
    const auto saved = FileBytes("Save/gmdepth_cz.log");
    ASSERT_TRUE(saved);
    testenv::WriteFileBytes("Save/timedepth.log", {1, 2, 3});
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg",
                                {testenv::TraceStation(u"0", u"0.00"), testenv::TraceStation(u"200", u"190.00")}));

    // Each column with the commands that read it; none may ask for a file or open its dialog.
    struct Column {
        int column;
        const char* heading;
        NumberRange range;
        std::vector<int> commands;
    };
    const Column columns[] = {
        {1, "井深", kLengthRange,
         {CTessalyListView::kIdSaveInterpolation, CTessalyListView::kIdGmInterpolate,
          CTessalyListView::kIdExportTimeDepth}},
        {2, "垂深", kLengthRange, {CTessalyListView::kIdSaveInterpolation, CTessalyListView::kIdExportTvdInterpolation}},
        {3, "伽马", kReadingRange, {CTessalyListView::kIdSaveInterpolation, CTessalyListView::kIdGmInterpolate}},
    };
    for (const Column& c : columns) {
        const QString kept = Table().Model().Text(1, c.column);
        for (const char* typed : kTyped) {
            SCOPED_TRACE(std::string(c.heading) + " " + typed);
            Table().Model().SetText(1, c.column, QString::fromUtf8(typed));
            const auto rows = Rows();
            const std::string box = CellNotANumberText(1, c.heading, c.range);
            for (int command : c.commands)
                ExpectRefused(*m_prompts, Table(), Table().SmoothDialog(), command, box);
            // 数据修正 over the column reads its cells of the selected rows; 计算垂深 the depths.
            Select({0, 1, 2});
            ExpectRefused(*m_prompts, Table(), Table().CorrectionDialog(), CTessalyListView::kIdCorrectData, box, 0,
                          c.column);
            if (c.column == 1)
                ExpectRefused(*m_prompts, Table(), Table().TraceDialog(), CTessalyListView::kIdComputeTvd, box);
            // The LAS export of the print settings dialog: refused, and the dialog stays open.
            m_prompts->ExpectBox([&box](const platform::MessageBoxRequest& r) {
                EXPECT_EQ(r.text, box);
                return BoxResult::Ok;
            });
            EXPECT_TRUE(testenv::PlayModal<tessaly::CPrintSetDlg>([&] { Table().OnPrintInfoSettings(); },
                                                                  [](tessaly::CPrintSetDlg& dlg) {
                                                                      QTest::mouseClick(
                                                                          dlg.Button(tessaly::CPrintSetDlg::kIdLas),
                                                                          Qt::LeftButton);
                                                                      EXPECT_TRUE(dlg.isVisible());
                                                                      dlg.reject();
                                                                  }));
            EXPECT_TRUE(m_prompts->FileDialogs().empty());
            EXPECT_EQ(Rows(), rows);
            EXPECT_EQ(FileBytes("Save/gmdepth_cz.log"), saved);
            EXPECT_EQ(FileBytes("Save/timedepth.log"), (std::vector<uint8_t>{1, 2, 3}));
        }
        Table().Model().SetText(1, c.column, kept);
    }
    // An empty depth is a row the interpolation passes over, but no record can be written without one.
    Table().Model().SetText(2, 1, QString());
    ExpectRefused(*m_prompts, Table(), Table().SmoothDialog(), CTessalyListView::kIdSaveInterpolation,
                  CellNotANumberText(2, "井深", kLengthRange));
    EXPECT_EQ(FileBytes("Save/gmdepth_cz.log"), saved);
    EXPECT_EQ(m_prompts->UnexpectedCount(), 0);
}

TEST_F(ResTypedCells, TableCommandsNameTheCellAndChangeNothing)
{
    LoadRecords({ResRecordAt(100.0f, {{testenv::kRd, 5.0f}}), ResRecordAt(101.0f, {{testenv::kRd, 6.0f}}),
                 ResRecordAt(99.0f, {{testenv::kRd, 7.0f}})});
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CResCurveListView::kIdSaveInterpolation);
    const auto saved = FileBytes("Save/resDepth_cz.log");
    ASSERT_TRUE(saved);

    for (const int column : {1, testenv::kRd}) {
        const std::string heading = Table().Model().Columns()[static_cast<std::size_t>(column)].heading;
        const NumberRange range = column == 1 ? kLengthRange : kReadingRange;
        const QString kept = Table().Model().Text(1, column);
        for (const char* typed : kTyped) {
            SCOPED_TRACE(heading + " " + typed);
            Table().Model().SetText(1, column, QString::fromUtf8(typed));
            Table().Model().SetText(2, testenv::kRd, QString());  // a gap 补数 would fill
            const auto rows = Rows();
            const std::string box = CellNotANumberText(1, heading, range);
            ExpectRefused(*m_prompts, Table(), Table().InterpolationDialog(), CResCurveListView::kIdSaveInterpolation, box);
            // Refused before its sort too: the rows keep their order.
            ExpectRefused(*m_prompts, Table(), Table().InterpolationDialog(), CResCurveListView::kIdResInterpolate, box);
            ExpectRefused(*m_prompts, Table(), Table().InterpolationDialog(), CResCurveListView::kIdFillGaps, box);
            // 数据修正 over the column reads its cells of the selected rows.
            Select({0, 1, 2});
            ExpectRefused(*m_prompts, Table(), Table().CorrectionDialog(), CResCurveListView::kIdCorrectData, box, 0,
                          column);
            EXPECT_EQ(Rows(), rows);
            EXPECT_EQ(FileBytes("Save/resDepth_cz.log"), saved);
        }
        Table().Model().SetText(1, column, kept);
    }

    // A hidden channel is neither read nor filled; the gap of a shown one is.
    Table().Model().SetText(1, testenv::kR1, QStringLiteral("abc"));
    Menu(0, 1, CResCurveListView::kIdFillGaps);
    EXPECT_EQ(Column(testenv::kRd), (Texts{"5.0", "6.0", "6.0"}));
    EXPECT_EQ(Cell(1, testenv::kR1), "abc");
    EXPECT_EQ(m_prompts->UnexpectedCount(), 0);
}

TEST_F(GammaTypedCells, CorrectionReadsTheSelectedRowsAndTvdPassesOverAnEmptyDepth)
{
    LoadRecords({GammaRecord(100.0f, 50.0f), GammaRecord(150.0f, 60.0f), GammaRecord(200.0f, 70.0f)});
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg",
                                {testenv::TraceStation(u"0", u"0.00"), testenv::TraceStation(u"200", u"190.00")}));

    // A cell of a row not selected is not read; an empty depth cannot be shifted, but 计算垂深
    // passes over its row.
    Table().Model().SetText(1, 3, QStringLiteral("abc"));
    Table().Model().SetText(2, 1, QString());
    const std::string tvd = Cell(2, 2);
    Select({0});
    Correct(Table(), 3);
    EXPECT_EQ(Cell(0, 1), "101.00");
    Select({0, 2});
    ExpectRefused(*m_prompts, Table(), Table().CorrectionDialog(), CTessalyListView::kIdCorrectData,
                  CellNotANumberText(2, "井深", kLengthRange), 0, 3);
    EXPECT_EQ(Cell(0, 1), "101.00");
    EXPECT_TRUE(testenv::PlayModal<tessaly::CTraceDlg>(
        [&] { Menu(0, 1, CTessalyListView::kIdComputeTvd); }, [](tessaly::CTraceDlg& dlg) { dlg.reject(); }));
    EXPECT_EQ(Cell(1, 2), "142.50");
    EXPECT_EQ(Cell(2, 2), tvd);
    EXPECT_EQ(m_prompts->UnexpectedCount(), 0);
}
