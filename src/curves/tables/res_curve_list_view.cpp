// The resistivity table's window: its 60 columns and their widths from the channel selection,
// context menu 339, the cell editor, and the list's notifications.
#include "curves/tables/res_curve_list_view.h"

#include "curves/tracks/curve_option_dlg.h"
#include "curves/tables/depth_modify_dlg.h"
#include "curves/interpolation/gm_smooth_dlg.h"
#include "curves/frame/main_frame.h"
#include "curves/tables/res_selection_store.h"
#include "shared/res_sel_data_dlg.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

namespace tessaly {

namespace {

// Gives the base pane its 60 columns with their starting widths: 40 for the row number, 45 for the
// state (58), 135 for the time (59) and 60 for the rest. Of those at 60, only MD and TVD keep it,
// since the constructor ends by setting each channel to 62 or hiding it.
std::vector<CellColumn> ResColumns()
{
    std::vector<CellColumn> columns;
    columns.reserve(curves::kResTableColumns);
    for (std::size_t column = 0; column < curves::kResTableColumns; ++column) {
        // kResTableHeadings are literals, so their texts end with a zero.
        const int width = column == 0                                             ? 40
                          : static_cast<int>(column) == CResCurveListView::kColState ? 45
                          : static_cast<int>(column) == CResCurveListView::kColTime  ? 135
                                                                                      : 60;
        columns.push_back({curves::kResTableHeadings[column].data(), width, Qt::AlignHCenter});
    }
    return columns;
}

}  // namespace

CResCurveListView::CResCurveListView(QWidget* parent)
    : CCellTablePane("CResCurveListView", "resTable", ResColumns(), kColMd, kColLastChannel, parent)
{
    // Neither resized nor clicked: the widths change only through the channel selection.
    m_list->horizontalHeader()->setEnabled(false);

    m_modifyDlg = new CDepthModifyDlg(this);
    m_smoothDlg = new CGmSmoothDlg(this);
    m_curveOptionDlg = new CCurveOptionDlg(this);
    m_selDlg = new CResSelDataDlg(curves::CurveEditorResSelection(), this);
    // The choice saved applies to this table's columns, through the frame as every pane does.
    m_selDlg->SetSavedHandler([this] {
        // Frame and table are looked up when the handler runs, not when it is set, so a save with
        // no parent frame, or a frame without its table, changes no columns.
        if (CMainFrame* frame = ParentFrame(this); frame && frame->ResTable())
            frame->ResTable()->ApplyColumnVisibility();
    });
    CreateMenu();

    // The order matters: ApplyColumnVisibility reads the dialog's selection, so the dialog must
    // exist and have loaded it first.
    m_selDlg->LoadSelection();
    ApplyColumnVisibility();
}

CResCurveListView::~CResCurveListView() = default;

void CResCurveListView::CreateMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("menu%1").arg(kMenuId));
    m_menu->setTitle(QStringLiteral("ResCurveListEdit"));
    // Every entry is connected here through Guarded, so a handler added with this helper gets the
    // same wrapping. It must be a member that takes no arguments and returns nothing.
    const auto add = [this](const char* caption, int id, int bitmap, void (CResCurveListView::*handler)()) {
        connect(AddCommand(m_menu, caption, id, bitmap), &QAction::triggered, this, Guarded(handler));
    };
    add("加载原始数据", kIdLoadRawData, 314, &CResCurveListView::OnLoadRawData);
    add("排序", kIdSort, 0, &CResCurveListView::OnSort);
    add("RES插值", kIdResInterpolate, 0, &CResCurveListView::OnResInterpolate);
    add("插值保存", kIdSaveInterpolation, 0, &CResCurveListView::OnSaveInterpolation);
    add("插值读取", kIdLoadInterpolation, 0, &CResCurveListView::OnLoadInterpolation);
    m_menu->addSeparator();
    add("读取Excel", kIdImportExcel, 317, &CResCurveListView::OnImportExcel);
    add("导出Excel", kIdExportExcel, 317, &CResCurveListView::OnExportExcel);
    m_menu->addSeparator();
    add("绘图", kIdDrawCurves, 0, &CResCurveListView::OnDrawCurves);
    add("数据修正", kIdCorrectData, 0, &CResCurveListView::OnCorrectData);
    add("选择显示数据", kIdSelectDisplayData, 0, &CResCurveListView::OnSelectDisplayData);
    add("删除", kIdDeleteRows, 0, &CResCurveListView::OnDeleteRows);
    add("补数", kIdFillGaps, 0, &CResCurveListView::OnFillGaps);
    m_menu->addSeparator();
    add("绘图选项", kIdCurveOptions, 0, &CResCurveListView::OnCurveOptions);
}

bool CResCurveListView::ColumnShown(int column) const
{
    return !m_list->isColumnHidden(column) && m_list->columnWidth(column) > 0;
}

// Reads the flags from the view's columns, not from the dialog's selection, so drawing and
// interpolation follow what the table shows. Flag 0 is column 3, flag 54 is column 57.
curves::ResChannelFlags CResCurveListView::ShownChannels() const
{
    curves::ResChannelFlags shown{};
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i] = ColumnShown(kColFirstChannel + static_cast<int>(i));
    return shown;
}

// Changes only the view: the texts of a hidden channel stay in the model, and "插值保存" still reads
// them. The plot vector is not rebuilt here, so it keeps the channels of the last draw until
// OnDrawCurves runs again.
void CResCurveListView::ApplyColumnVisibility()
{
    const ResDisplaySelection& selection = m_selDlg->Selection();
    for (std::size_t i = 0; i < ResDepthRecord::kChannelCount; ++i) {
        const int column = kColFirstChannel + static_cast<int>(i);
        const bool shown = ResChannelShown(selection, i);
        m_list->setColumnHidden(column, !shown);
        // Replaces the starting width of 60, which showing the column alone would leave in place.
        if (shown)
            m_list->setColumnWidth(column, kShownChannelWidth);
    }
}

// Rebuilds the plot vector from all rows, not just the edited one. OnDrawCurves does not itself
// commit an open edit, so it can be called from here.
void CResCurveListView::CellEdited()
{
    OnDrawCurves();
}

// Copies hidden channels too, each text at the index of its column. OnResInterpolate calls it for
// each row of its range.
curves::ResTableRow CResCurveListView::TableRow(int row) const
{
    curves::ResTableRow texts;
    for (int column = 0; column < kColumnCount; ++column)
        texts[static_cast<std::size_t>(column)] = m_model->Utf8Text(row, column);
    return texts;
}

void CResCurveListView::OnSelectDisplayData()
{
    // An open edit is committed while its column is still shown, as the choice made in the dialog
    // may hide it.
    CommitOpenEdit();
    m_selDlg->ShowModal();
}

void CResCurveListView::OnCurveOptions()
{
    CommitOpenEdit();
    m_curveOptionDlg->ShowModal();
}

}  // namespace tessaly
