// The resistivity table's commands on its rows: sort, delete, correction and the plot vector.
#include "curves/frame/main_frame.h"
#include "curves/tables/res_curve_list_view.h"
#include "curves/tables/table_commands.h"
#include "platform/address_space.h"
#include "platform/prompts.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"

namespace tessaly {

void CResCurveListView::OnSort()
{
    CommitOpenEdit();
    SortRowsByDepth(*m_model, kColMd);
    OnDrawCurves();
}

void CResCurveListView::OnDeleteRows()
{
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
    // MD and the channels scale; the row number, the state and the time never do.
    CorrectSelectedRows(*m_modifyDlg, *m_model, SelectedRows(), m_menuCell.column, curves::ResCorrectionScales);
}

void CResCurveListView::OnDrawCurves()
{
    // The old curves are let go before the new ones are made, so a table at the cap does not hold
    // both. Curves that cannot be had are not drawn, with a box; the rows stay.
    m_plotRecords = std::make_shared<const std::vector<ResDepthRecord>>();
    WithinMemory(kDrawTooLargeText, [this] {
        platform::EnsureAddressSpace(static_cast<std::size_t>(RowCount()) * sizeof(ResDepthRecord));
        m_plotRecords = std::make_shared<const std::vector<ResDepthRecord>>(curves::ResPlotRecordsOf(
            static_cast<std::size_t>(RowCount()), ShownChannels(),
            [this](std::size_t row, int column) { return m_model->IsEmpty(static_cast<int>(row), column); },
            [this](std::size_t row, int column) { return m_model->Number(static_cast<int>(row), column); }));
    });
    if (CMainFrame* frame = ParentFrame(this))
        frame->SendPlotData(messages::tessaly::WM_RES_DATA_READY, m_plotRecords);
}

}  // namespace tessaly
