// The gamma table's interpolation: "GM插值" re-samples a stretch of rows through the settings
// dialog, "插值保存(S)" writes the rows into "Save/gmdepth_cz.log" and "插值读取(R)" reads them back.
#include "curves/interpolation/gm_smooth_dlg.h"
#include "curves/frame/main_frame.h"
#include "curves/tables/tessaly_list_view.h"
#include "platform/address_space.h"
#include "platform/prompts.h"
#include "platform/qt_text.h"
#include "platform/text.h"
#include "curves/tables/typed_columns.h"
#include "shared/list_cell.h"
#include "shared/typed_cells.h"
#include "shared/whole_log_read.h"

#include <QDialog>
#include <QTableView>

#include <cstdint>
#include <memory>

namespace tessaly {

namespace {

using platform::BoxButtons;
using platform::BoxIcon;

void Refuse(const char* text)
{
    platform::MessageBox(text, {}, BoxButtons::Ok, BoxIcon::Warning);
}

}  // namespace

curves::InterpolationSettings CTessalyListView::Interpolation() const
{
    return {m_interpFrom, m_interpTo, m_interpInterval, m_interpJitter != 0};
}

void CTessalyListView::SetInterpolation(const curves::InterpolationSettings& settings)
{
    m_interpFrom = settings.from;
    m_interpTo = settings.to;
    m_interpInterval = settings.interval;
    m_interpJitter = settings.jitter ? 1 : 0;
}

void CTessalyListView::OnGmInterpolate()
{
    CommitOpenEdit();
    const int rows = RowCount();
    if (rows == 0) {
        platform::MessageBox(kNoRowsText);
        return;
    }
    if (!TypedCellsRead(*m_model, curves::kGammaInterpolatedColumns))
        return;

    // The stretch: from the first to the last selected row (every row when none is), and the
    // depths of the selected rows.
    // The texts a command holds beside the table are had first, so that for want of memory it
    // stops before anything changes.
    platform::EnsureAddressSpace(static_cast<std::size_t>(rows) *
                                 (sizeof(std::string) + sizeof(std::string_view) + sizeof(bool)));
    std::vector<std::string> depths(static_cast<std::size_t>(rows));
    std::vector<std::string_view> depthViews(depths.size());
    const auto selected = std::make_unique<bool[]>(depths.size());
    for (int row = 0; row < rows; ++row) {
        depths[static_cast<std::size_t>(row)] = m_model->Utf8Text(row, curves::kColMd);
        depthViews[static_cast<std::size_t>(row)] = depths[static_cast<std::size_t>(row)];
    }
    for (int row : SelectedRows())
        selected[static_cast<std::size_t>(row)] = true;
    const curves::InterpolationRange range =
        curves::FindInterpolationRange(depthViews, std::span<const bool>(selected.get(), depths.size()));
    if (!range.hasDepth) {
        Refuse(kNoDepthText);
        return;
    }
    m_interpFrom = range.from;
    m_interpTo = range.to;

    const std::optional<curves::InterpolationSettings> asked =
        m_smoothDlg->Ask(m_interpInterval, m_interpFrom, m_interpTo);
    if (!asked)
        return;
    m_interpInterval = asked->interval;
    m_interpJitter = asked->jitter ? 1 : 0;

    // The cells of the stretch, held while the interpolation reads them.
    const std::size_t count = range.last - range.first + 1;
    // The depth texts were read above; the gamma texts are read now.
    platform::EnsureAddressSpace(count * (sizeof(std::array<std::string, curves::kGammaCurveCount>) +
                                          sizeof(curves::GammaRangeRow)));
    std::vector<std::array<std::string, curves::kGammaCurveCount>> gammas(count);
    std::vector<curves::GammaRangeRow> stretch(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int row = static_cast<int>(range.first + i);
        stretch[i].depth = depthViews[range.first + i];
        for (std::size_t c = 0; c < curves::kGammaCurveCount; ++c) {
            gammas[i][c] = m_model->Utf8Text(row, curves::kColTotal + static_cast<int>(c));
            stretch[i].gamma[c] = gammas[i][c];
        }
    }
    const curves::InterpolationSettings settings{asked->from, asked->to, m_interpInterval, m_interpJitter != 0};
    curves::GammaInterpolation result = curves::InterpolateGamma(stretch, settings);
    switch (result.status) {
    case curves::InterpolationStatus::Done: break;
    case curves::InterpolationStatus::IntervalNotPositive: Refuse(CGmSmoothDlg::kIntervalNotPositiveText); return;
    case curves::InterpolationStatus::NoDepth: Refuse(kNoDepthText); return;
    case curves::InterpolationStatus::TooManySamples: Refuse(kTooManySamplesText); return;
    }
    m_interpFrom = result.from;
    m_interpTo = result.to;
    FrameVariables(this).GammaPrintSettings.interval = platform::FormatC("%0.4f", static_cast<double>(m_interpInterval));

    {
        const HeldUpdates held(*m_list);
        if (m_editor->isVisible())
            m_editor->Discard();
        // The new rows' cells are made from the result when they are asked for.
        const auto made = std::make_shared<const curves::GammaInterpolation>(std::move(result));
        m_model->ReplaceRows(
            static_cast<int>(range.first), static_cast<int>(range.last), made->size(),
            [made](std::size_t j, int column) {
                return curves::InterpolatedCellText(*made, j, static_cast<std::size_t>(column));
            },
            CCellTableModel::FilledNumbers([made](std::size_t j, int column) {
                return curves::InterpolatedCellNumber(*made, j, static_cast<std::size_t>(column));
            }));
        FillTvdFromStations();
        m_model->Renumber(0);
    }
    platform::MessageBox(kInterpolatedText, kInterpolateCaption, BoxButtons::Ok, BoxIcon::Information);
}

void CTessalyListView::OnSaveInterpolation()
{
    CommitOpenEdit();
    if (!TypedCellsRead(*m_model, curves::kGammaSavedColumns))
        return;
    // A save that cannot have its memory leaves the log and the table, edits included, as they were.
    WithinMemory(NotSavedForMemoryText(curves::kGammaInterpolationLogPath), [this] {
        // Each row's record straight from its cells' numbers, its status and its time, made as it
        // is written.
        const curves::GammaLogSave save = curves::SaveGammaInterpolationRows(
            static_cast<std::size_t>(RowCount()),
            [this](std::size_t i, uint8_t previousState) {
                const int row = static_cast<int>(i);
                curves::GammaRowCells cells;
                for (std::size_t c = 0; c < cells.numbers.size(); ++c)
                    cells.numbers[c] = m_model->Number(row, curves::kColMd + static_cast<int>(c));
                cells.state = m_model->Utf8Text(row, curves::kColState);
                cells.time = m_model->Utf8Text(row, curves::kColTime);
                return curves::GammaRecordFromCells(cells, previousState);
            },
            m_czState);
        if (!save.ok) {
            platform::MessageBox(save.error, {}, BoxButtons::Ok, BoxIcon::Error);
            return;
        }
        m_czState = save.state;
        platform::MessageBox(kInterpolationSavedText, kInterpolationSaveCaption, BoxButtons::Ok, BoxIcon::Information);
    });
}

void CTessalyListView::OnLoadInterpolation()
{
    CommitOpenEdit();
    WithinMemory(TooLargeToHoldText(curves::kGammaInterpolationLogPath), [this] {
        auto load = std::make_shared<curves::GammaLogLoad>(curves::LoadGammaInterpolationLog());
        switch (load->status) {
        case curves::GammaLogLoadStatus::Loaded: break;
        case curves::GammaLogLoadStatus::Missing: platform::MessageBox(kInterpolationMissingText); return;
        case curves::GammaLogLoadStatus::Failed:
            platform::MessageBox(load->error, {}, BoxButtons::Ok, BoxIcon::Error);
            return;
        case curves::GammaLogLoadStatus::TooLarge: ShowLoadError(load->error); return;
        }
        // The rows keep the numbers of their records' places in the file.
        m_model->Load(
            load->RowCount(), [load](std::size_t source, int column) { return load->Text(source, column); },
            [load](std::size_t source, int column) -> std::optional<CCellTableModel::SourceNumber> {
                const std::optional<curves::CellValue> value = load->Number(source, column);
                if (!value)
                    return std::nullopt;
                return CCellTableModel::SourceNumber{value->empty, value->number};
            },
            [load](std::size_t source) { return static_cast<int32_t>(load->order[source]); });
        if (m_editor->isVisible())
            m_editor->Discard();
        m_czState = load->state;
        // The load put the rows in the sort's order: this finds them so and holds nothing more.
        OnSort();
        platform::MessageBox(kInterpolationLoadedText, kInterpolateCaption, BoxButtons::Ok, BoxIcon::Information);
    });
}

}  // namespace tessaly
