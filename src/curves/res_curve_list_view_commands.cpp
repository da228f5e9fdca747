// The resistivity table's commands on its rows: sort, delete, correction and the plot vector.
#include "curves/depth_modify_dlg.h"
#include "curves/main_frame.h"
#include "curves/res_curve_list_view.h"
#include "curves/table_commands.h"
#include "platform/prompts.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"

#include <QDialog>

namespace tessaly {

void CResCurveListView::OnSort()
{
    // The text still in the editor has to reach the model first, since the sort takes its depths
    // from there and moves the rows.
    CommitOpenEdit();
    SortRowsByDepth(*m_model, kColMd);
    OnDrawCurves();
}

void CResCurveListView::OnDeleteRows()
{
    // Committed before the question, so the typed text stays in the table even when the deletion
    // is declined.
    CommitOpenEdit();
    if (record_table::ConfirmRecordDeletion(kDeleteQuestion)) {
        m_editor->Discard();
        m_model->RemoveRows(SelectedRows());
    }
    OnDrawCurves();
}

void CResCurveListView::OnCorrectData()
{
    CommitOpenEdit();
    // Neutral values before each run: the dialog object is kept, and its last offset and factor
    // would otherwise show again.
    m_modifyDlg->m_depthOffset = 0.0f;
    m_modifyDlg->m_valueFactor = 1.0f;
    if (m_modifyDlg->DoModal() != QDialog::Accepted)
        return;
    curves::Correction correction;
    correction.depthOffset = m_modifyDlg->m_depthOffset;
    correction.valueFactor = m_modifyDlg->m_valueFactor;
    // The column comes from the right click that opened the menu, the rows from the selection; the
    // two are independent.
    correction.menuColumn = m_menuCell.column;
    // MD and the channels scale; the state and the time never do.
    if (!CorrectRows(*m_model, SelectedRows(), correction, curves::ResCorrectionScales(correction.menuColumn)))
        platform::MessageBox(kCorrectionRefused, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
}

void CResCurveListView::OnDrawCurves()
{
    const int rows = RowCount();
    const curves::ResChannelFlags shown = ShownChannels();
    // The records are rebuilt from the cells on each call. Rows with an empty MD are skipped, so a
    // record's index can be lower than its row.
    m_plotRecords.clear();
    m_plotRecords.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        if (m_model->IsEmpty(row, kColMd))
            continue;
        ResDepthRecord& record = m_plotRecords.emplace_back();
        record.depth = m_model->Number(row, kColMd);
        record.tvd = m_model->Number(row, kColTvd);
        // A channel that is not shown keeps the record's default value.
        for (std::size_t i = 0; i < ResDepthRecord::kChannelCount; ++i)
            if (shown[i])
                record.channels[i] = m_model->Number(row, kColFirstChannel + static_cast<int>(i));
    }
    // Only the address of the member vector is passed, so the records must outlive this call; the
    // next draw refills the same vector.
    if (CMainFrame* frame = ParentFrame(this))
        frame->SendPlotData(messages::tessaly::WM_RES_DATA_READY, reinterpret_cast<uintptr_t>(&m_plotRecords));
}

}  // namespace tessaly
