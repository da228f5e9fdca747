// The resistivity table's data as a whole: loading the raw and the interpolated log, "补数",
// "RES插值" and "插值保存".
#include "curves/interpolation/gm_smooth_dlg.h"
#include "curves/tables/res_curve_list_view.h"
#include "curves/tables/res_depth_log.h"
#include "curves/interpolation/res_interpolation.h"
#include "platform/address_space.h"
#include "platform/byte_io.h"
#include "platform/prompts.h"
#include "platform/qt_text.h"
#include "curves/tables/typed_columns.h"
#include "shared/list_cell.h"
#include "shared/typed_cells.h"
#include "shared/whole_log_read.h"

#include <QDialog>
#include <QTableView>

#include <memory>
#include <string_view>

namespace tessaly {

namespace {

using platform::BoxButtons;
using platform::BoxIcon;

}  // namespace

void CResCurveListView::ShowFileError(const std::string& text)
{
    platform::MessageBox(text, {}, BoxButtons::Ok, BoxIcon::Warning);
}

void CResCurveListView::OnLoadRawData()
{
    LoadLog(curves::kResLogPath);
}

void CResCurveListView::OnLoadInterpolation()
{
    LoadLog(curves::kResInterpolationLogPath);
}

void CResCurveListView::LoadLog(const char* path)
{
    CommitOpenEdit();
    // The drawn curves are made again after the load: they are let go first, so that the load
    // does not hold them besides the old rows and the new log. A load that fails draws the rows
    // it left as they were.
    m_plotRecords = std::make_shared<const std::vector<ResDepthRecord>>();
    WithinMemory(TooLargeToHoldText(path), [this, path] {
        // The whole log is read before the table changes; a log that cannot be read changes
        // nothing.
        auto load = std::make_shared<curves::ResLogLoad>(curves::LoadResLog(path));
        if (load->status == curves::RecordLogReadStatus::Failed ||
            load->status == curves::RecordLogReadStatus::TooLarge) {
            ShowFileError(load->error);
            return;
        }
        const uint8_t* const records = load->records.data();
        m_model->Load(
            load->listed,
            [load, records](std::size_t source, int column) {
                return curves::ResRecordText(records + source * ResDepthRecord::kSize, column);
            },
            [load, records](std::size_t source, int column) -> std::optional<CCellTableModel::SourceNumber> {
                const std::optional<curves::CellValue> number =
                    curves::ResRecordNumber(records + source * ResDepthRecord::kSize, column);
                if (!number)
                    return std::nullopt;
                return CCellTableModel::SourceNumber{number->empty, number->number};
            });
        m_logState = load->state;
        if (m_editor->isVisible())
            m_editor->Discard();
    });
    OnDrawCurves();
}

void CResCurveListView::OnFillGaps()
{
    CommitOpenEdit();
    const int rows = RowCount();
    if (rows == 0) {
        platform::MessageBox(kNoRows);
        return;
    }
    // Every depth and the shown channels; an empty channel cell is a gap to fill.
    std::vector<TypedColumn> read{{kColMd, kLengthRange}};
    for (int column = kColFirstChannel; column <= kColLastChannel; ++column)
        if (ColumnShown(column))
            read.push_back({column, kReadingRange, true});
    if (!TypedCellsRead(*m_model, read))
        return;
    const HeldUpdates held(*m_list);
    std::vector<float> depths(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
        depths[static_cast<std::size_t>(row)] = m_model->Number(row, kColMd);
    std::vector<curves::ResCell> cells(static_cast<std::size_t>(rows));
    for (int column = kColFirstChannel; column <= kColLastChannel; ++column) {
        if (!ColumnShown(column))
            continue;
        for (int row = 0; row < rows; ++row)
            cells[static_cast<std::size_t>(row)] = {!m_model->IsEmpty(row, column), m_model->Number(row, column)};
        for (const auto& [row, text] : curves::FillResGapsInColumn(depths, cells))
            m_model->SetText(static_cast<int>(row), column, platform::QtText(text));
    }
}

curves::InterpolationSettings CResCurveListView::Interpolation() const
{
    return {m_interpFrom, m_interpTo, m_interpInterval, m_interpJitter};
}

void CResCurveListView::SetInterpolation(const curves::InterpolationSettings& settings)
{
    m_interpFrom = settings.from;
    m_interpTo = settings.to;
    m_interpInterval = settings.interval;
    m_interpJitter = settings.jitter;
}

void CResCurveListView::OnResInterpolate()
{
    CommitOpenEdit();
    if (RowCount() == 0) {
        platform::MessageBox(kNoRows);
        return;
    }
    // Before the sort, which would order the rows by what a refused depth reads.
    if (!TypedCellsRead(*m_model, curves::kResInterpolatedColumns))
        return;
    OnSort();
    const HeldUpdates held(*m_list);

    const int rows = RowCount();
    // The texts a command holds beside the table are had first, so that for want of memory it
    // stops before anything changes.
    platform::EnsureAddressSpace(static_cast<std::size_t>(rows) *
                                 (sizeof(std::string) + sizeof(std::string_view) + sizeof(bool)));
    std::vector<std::string> depthTexts(static_cast<std::size_t>(rows));
    std::vector<std::string_view> depthViews(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        depthTexts[static_cast<std::size_t>(row)] = m_model->Utf8Text(row, kColMd);
        depthViews[static_cast<std::size_t>(row)] = depthTexts[static_cast<std::size_t>(row)];
    }
    std::unique_ptr<bool[]> selected(new bool[static_cast<std::size_t>(rows)]());
    for (int row : SelectedRows())
        selected[static_cast<std::size_t>(row)] = true;
    const curves::InterpolationRange range =
        curves::FindInterpolationRange(depthViews, std::span<const bool>(selected.get(), static_cast<std::size_t>(rows)));
    m_interpFrom = range.from;
    m_interpTo = range.to;

    const std::optional<curves::InterpolationSettings> asked =
        m_smoothDlg->Ask(m_interpInterval, m_interpFrom, m_interpTo);
    if (!asked)
        return;
    const curves::InterpolationSettings settings = *asked;
    SetInterpolation(settings);

    std::vector<curves::ResRangeRow> rangeRows;
    rangeRows.reserve(range.last - range.first + 1);
    for (std::size_t row = range.first; row <= range.last; ++row)
        rangeRows.push_back(curves::ResRangeRowOf(TableRow(static_cast<int>(row))));
    curves::ResInterpolation result = curves::InterpolateRes(rangeRows, settings, ShownChannels());
    switch (result.status) {
    case curves::InterpolationStatus::Done:
        break;
    case curves::InterpolationStatus::IntervalNotPositive:
        platform::MessageBox(CGmSmoothDlg::kIntervalNotPositiveText, {}, BoxButtons::Ok, BoxIcon::Warning);
        return;
    case curves::InterpolationStatus::NoDepth:
        platform::MessageBox(kNoDepthText, {}, BoxButtons::Ok, BoxIcon::Warning);
        return;
    case curves::InterpolationStatus::TooManySamples:
        platform::MessageBox(kTooManySamplesText, {}, BoxButtons::Ok, BoxIcon::Warning);
        return;
    }

    // The stretch, selected or not, gives way to the new rows.
    m_editor->Discard();
    // The new rows' cells are made from the result when they are asked for.
    const auto made = std::make_shared<const curves::ResInterpolation>(std::move(result));
    m_model->ReplaceRows(
        static_cast<int>(range.first), static_cast<int>(range.last), made->size(),
        [made](std::size_t j, int column) {
            return curves::ResInterpolatedCellText(*made, j, static_cast<std::size_t>(column));
        },
        CCellTableModel::FilledNumbers([made](std::size_t j, int column) {
                return curves::ResInterpolatedCellNumber(*made, j, static_cast<std::size_t>(column));
            }));
    // Every row numbered by its place, those before the stretch too (the sort kept their numbers).
    m_model->Renumber(0);
    m_list->setUpdatesEnabled(true);
    platform::MessageBox(kInterpolationDone, kInterpolationCaption, BoxButtons::Ok, BoxIcon::Information);
    OnDrawCurves();
}

void CResCurveListView::OnSaveInterpolation()
{
    CommitOpenEdit();
    if (!TypedCellsRead(*m_model, curves::kResSavedColumns))
        return;
    // A save that cannot have its memory leaves the log and the table, edits included, as they were.
    WithinMemory(NotSavedForMemoryText(curves::kResInterpolationLogPath), [this] {
        // Each row's record straight from its cells' numbers, its status and its time, made as it
        // is written; a table the log's load would refuse is not written.
        const curves::InterpolationLogSave saved = curves::SaveResInterpolationRows(
            static_cast<std::size_t>(RowCount()),
            [this](std::size_t i, uint8_t previous) {
                const int row = static_cast<int>(i);
                curves::ResRowNumbers numbers;
                for (std::size_t c = 0; c < numbers.size(); ++c)
                    numbers[c] = m_model->Number(row, kColMd + static_cast<int>(c));
                return curves::ResRecordFromCells(numbers, m_model->Utf8Text(row, kColState),
                                                  m_model->Utf8Text(row, kColTime), previous);
            },
            m_logState);
        if (!saved.ok) {
            ShowFileError(saved.error);
            return;
        }
        m_logState = saved.state;
        platform::MessageBox(kSaveDone, kSaveCaption, BoxButtons::Ok, BoxIcon::Information);
    });
}

}  // namespace tessaly
