// The gamma table's commands on its rows: sort, delete, correction, true vertical depth, the
// plot records with the gamma range, and the print records.
#include "curves/tables/depth_modify_dlg.h"
#include "curves/frame/main_frame.h"
#include "curves/printing/print_set_dlg.h"
#include "curves/tables/table_commands.h"
#include "curves/tables/tessaly_list_view.h"
#include "curves/tables/trace_dlg.h"
#include "curves/tables/typed_columns.h"
#include "curves/tracks/depth_track.h"
#include "platform/prompts.h"
#include "platform/qt_text.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "shared/typed_cells.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QTableView>

#include <optional>

namespace tessaly {

// The open edit is committed before the sort, so a depth still being typed counts in the order.
void CTessalyListView::OnSort()
{
    CommitOpenEdit();
    SortRowsByDepth(*m_model, curves::kColMd);
}

void CTessalyListView::OnDeleteRows()
{
    CommitOpenEdit();
    if (!record_table::ConfirmRecordDeletion(kDeleteQuestion))
        return;
    // The selection is read only after the question is confirmed, and the editor is closed before
    // the removal, since rows below a removed one move up and an editor left open would stand over
    // a different row.
    m_editor->Discard();
    m_model->RemoveRows(SelectedRows());
}

void CTessalyListView::OnCorrectData()
{
    CommitOpenEdit();
    // The selection as the dialog opens.
    CorrectSelectedRows(*m_modifyDlg, *m_model, SelectedRows(), m_menuCell.column, curves::CorrectionScales);
}

void CTessalyListView::OnComputeTvd()
{
    CommitOpenEdit();
    // A refusal here ends the command before the dialog opens, so neither the stations nor the TVD
    // column change.
    if (!TypedCellsRead(*m_model, curves::kTvdSourceColumns))
        return;
    m_traceDlg->DoModal();
    // The dialog's result is ignored because the stations are loaded as it opens, not when it
    // closes. After a missing or damaged file this fills from the stations already held.
    FillTvdFromStations();
}

void CTessalyListView::FillTvdFromStations()
{
    const std::vector<SurveyStation>& stations = FrameVariables(this).surveyStations;
    // A single station spans no depth interval, so fewer than two leave the whole TVD column as it
    // was.
    if (stations.size() < 2)
        return;
    for (int row = 0; row < RowCount(); ++row) {
        if (m_model->IsEmpty(row, curves::kColMd))
            continue;
        // A depth for which no TVD comes back keeps the text already in its cell, as does a row
        // without MD.
        if (const auto tvd = curves::TvdAt(m_model->Number(row, curves::kColMd), stations))
            m_model->SetText(row, curves::kColTvd, platform::QtText(curves::DepthText(*tvd)));
    }
}

void CTessalyListView::BuildPlotRecords(int depthColumn, std::vector<GmPlotRecord>& out) const
{
    out.clear();
    // The row count is an upper bound: five rows with one empty depth cell give four records, so a
    // record's index is not its row number.
    out.reserve(static_cast<std::size_t>(RowCount()));
    for (int row = 0; row < RowCount(); ++row) {
        if (m_model->IsEmpty(row, depthColumn))
            continue;
        std::array<float, 5> gammas{};
        // The five gammas are read from consecutive columns starting at kColTotal, so those
        // columns must stay adjacent and in this order.
        for (int k = 0; k < 5; ++k)
            gammas[static_cast<std::size_t>(k)] = m_model->Number(row, curves::kColTotal + k);
        out.push_back(curves::PlotRecordOf(gammas, m_model->Number(row, depthColumn)));
    }
}

void CTessalyListView::OnDrawCurves()
{
    // The frame asks for a draw too (a new depth axis): curves that cannot be had are not drawn,
    // with a box, and the tracks keep what they showed.
    WithinMemory(kDrawTooLargeText, [this] {
        CMainFrame* frame = ParentFrame(this);
        // Without a frame or a first track the depth falls back to MD.
        const bool tvd = frame && frame->Track1() && frame->Track1()->YAxis() == 1;
        BuildPlotRecords(tvd ? curves::kColTvd : curves::kColMd, m_plotRecords);
        // The message carries its own copy, so a later rebuild of m_plotRecords cannot change what
        // was sent.
        if (frame)
            frame->SendPlotData(messages::WM_GM_DATA_READY,
                                std::make_shared<const std::vector<GmPlotRecord>>(m_plotRecords));
    });
}

void CTessalyListView::OnRange(int32_t range)
{
    // The records do not depend on the range; it is set first so that a repaint caused by the draw
    // finds the new value.
    SetGammaRange(range);
    OnDrawCurves();
}

void CTessalyListView::OnPrintInfoSettings()
{
    CommitOpenEdit();
    CPrintSetDlg dialog(this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    ProgramVariables& variables = FrameVariables(this);
    // The depth column follows the print settings' own axis, not the track's axis that
    // OnDrawCurves uses.
    BuildPlotRecords(curves::PrintDepthColumn(variables.GammaPrintSettings.yAxis), variables.gammaPrintRecords);
}

}  // namespace tessaly
