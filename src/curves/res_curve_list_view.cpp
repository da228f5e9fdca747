// The resistivity table's window: its 60 columns and their widths from the channel selection,
// context menu 339, the cell editor, and the list's notifications.
#include "curves/res_curve_list_view.h"

#include "curves/curve_option_dlg.h"
#include "curves/depth_modify_dlg.h"
#include "curves/gm_smooth_dlg.h"
#include "curves/main_frame.h"
#include "curves/menu_bitmaps.h"
#include "curves/res_selection_store.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "shared/res_sel_data_dlg.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

namespace tessaly {

namespace {

// These are starting widths. The constructor applies them to the list, then ApplyColumnVisibility
// gives the shown channel columns kShownChannelWidth instead.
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

CResCurveListView::CResCurveListView(QWidget* parent) : CCurvePane("CResCurveListView", parent)
{
    m_model = new CCellTableModel(ResColumns(), this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("resTable"));
    m_list->setModel(m_model);
    record_table::SetUp(*m_list);
    // Neither resized nor clicked: the widths change only through the channel selection.
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->horizontalHeader()->setEnabled(false);
    // Comes after setModel, because the header has no sections to size until the model supplies
    // its columns.
    for (int column = 0; column < kColumnCount; ++column)
        m_list->setColumnWidth(column, m_model->Columns()[static_cast<std::size_t>(column)].width);
    // With this policy the list emits customContextMenuRequested, which is connected below,
    // instead of handling the menu event itself.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    connect(m_list, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { OnClick(index.row(), index.column()); });
    connect(m_list, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { OnItemActivate(index.row(), index.column()); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The position is in viewport coordinates, so both indexAt and the mapping to the screen
        // use it as it is. A click beside the cells still opens the menu, with row and column -1.
        const QModelIndex index = m_list->indexAt(pos);
        OnRClick(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1,
                 m_list->viewport()->mapToGlobal(pos));
    });

    // The editor is a child of the viewport, so it shares the coordinates of the cells it covers.
    // Its owner is m_target, whose two handlers pass its messages on to OnCellEditDone and
    // OnCellPaste.
    m_editor = new CListCell(m_list->viewport(), &m_target);
    m_target.MapMessage<CellEditDone>(messages::WM_CELL_EDIT_DONE,
                                      [this](const CellEditDone& done, const platform::Message&) {
                                          return OnCellEditDone(done);
                                      });
    m_target.MapMessage(messages::WM_CELL_PASTE, [this](const platform::Message&) { return OnCellPaste(); });

    m_modifyDlg = new CDepthModifyDlg(this);
    m_smoothDlg = new CGmSmoothDlg(this);
    m_curveOptionDlg = new CCurveOptionDlg(this);
    m_selDlg = new CResSelDataDlg(curves::CurveEditorResSelection(), this);
    // The choice saved applies to this table's columns, through the frame as every pane does.
    m_selDlg->SetSavedHandler([this] {
        // With no frame, or no resistivity table in it, the columns stay as they are until
        // ApplyColumnVisibility is next called.
        if (CMainFrame* frame = ParentFrame(this); frame && frame->ResTable())
            frame->ResTable()->ApplyColumnVisibility();
    });
    CreateMenu();

    // The selection must be loaded first, since ApplyColumnVisibility takes its flags from this
    // dialog.
    m_selDlg->LoadSelection();
    ApplyColumnVisibility();
}

CResCurveListView::~CResCurveListView()
{
    // The editor goes first and commits nothing into a table being destroyed.
    if (m_editor) {
        // Left to the viewport, the editor would be deleted only by the base class destructor,
        // after m_target is gone, and would still point to it. Deleting it here also removes it
        // from its parent, so it is not deleted twice.
        m_editor->SetOwner(nullptr);
        delete m_editor;
        m_editor = nullptr;
    }
}

void CResCurveListView::CreateMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("menu%1").arg(kMenuId));
    m_menu->setTitle(QStringLiteral("ResCurveListEdit"));
    // The object name built from the id is the key by which Command finds the action, so the two
    // formats must stay the same. A bitmap of 0 means no icon.
    const auto add = [this](const char* caption, int id, int bitmap, void (CResCurveListView::*handler)()) {
        QAction* action = m_menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QStringLiteral("command%1").arg(id));
        action->setData(id);
        if (bitmap)
            action->setIcon(MenuBitmap(bitmap));
        connect(action, &QAction::triggered, this, handler);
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

// Gives null for an id that the menu does not have.
QAction* CResCurveListView::Command(int id) const
{
    return m_menu->findChild<QAction*>(QStringLiteral("command%1").arg(id));
}

int CResCurveListView::RowCount() const
{
    return m_model->RowCount();
}

QString CResCurveListView::CellText(int row, int column) const
{
    return m_model->Text(row, column);
}

std::vector<int> CResCurveListView::SelectedRows() const
{
    return record_table::SelectedRows(*m_list);
}

bool CResCurveListView::ColumnShown(int column) const
{
    // A column squeezed to width 0 counts as not shown, even if it is not marked hidden.
    return !m_list->isColumnHidden(column) && m_list->columnWidth(column) > 0;
}

// Asks the list and not the selection dialog, so the flags tell what the table shows now. Flag i
// stands for column kColFirstChannel + i, the same mapping as in ApplyColumnVisibility.
curves::ResChannelFlags CResCurveListView::ShownChannels() const
{
    curves::ResChannelFlags shown{};
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i] = ColumnShown(kColFirstChannel + static_cast<int>(i));
    return shown;
}

// Touches the channel columns only. A channel that is shown gets the standard width each time, so
// it does not come back with an older one.
void CResCurveListView::ApplyColumnVisibility()
{
    const ResDisplaySelection& selection = m_selDlg->Selection();
    for (std::size_t i = 0; i < ResDepthRecord::kChannelCount; ++i) {
        const int column = kColFirstChannel + static_cast<int>(i);
        const bool shown = ResChannelShown(selection, i);
        m_list->setColumnHidden(column, !shown);
        if (shown)
            m_list->setColumnWidth(column, kShownChannelWidth);
    }
}

void CResCurveListView::OnClick(int row, int column)
{
    m_current = {row, column};
}

void CResCurveListView::OnItemActivate(int row, int column)
{
    // Only cells from kColMd to kColLastChannel in existing rows can be edited. Activating another
    // cell puts the editor away instead of leaving it over the earlier one.
    if (row < 0 || row >= RowCount() || column < kColMd || column > kColLastChannel) {
        m_editor->hide();
        return;
    }
    m_current = {row, column};
    // Allows one commit; OnCellEditDone clears the flag when it takes the report.
    m_editorOpen = true;
    m_editor->OpenOver(*m_list, row, column, CellText(row, column));
}

void CResCurveListView::OnRClick(int row, int column, const QPoint& globalPos)
{
    // Kept apart from m_current, so a right click does not move the current cell. It is stored
    // before popup, which returns at once while the menu stays open.
    m_menuCell = {row, column};
    m_menu->popup(globalPos);
}

intptr_t CResCurveListView::OnCellEditDone(const CellEditDone& done)
{
    // One commit per opening: a hidden editor reports again when the focus finally leaves it.
    if (!m_editorOpen)
        return 1;
    // Cleared before the text is stored and the curves are drawn, so a second report arriving
    // during that work is ignored. It is also cleared when the cell turns out to be out of range.
    m_editorOpen = false;
    // The cell the editor was opened over, whichever cell was clicked since; unchecked.
    if (done.item < 0 || done.item >= RowCount() || done.subItem < kColMd || done.subItem > kColLastChannel)
        return 1;
    // The text goes into the model before OnDrawCurves runs, so the drawing comes after the
    // change. The text is stored as typed, without a check that it is a number.
    m_model->SetText(done.item, done.subItem, QString::fromStdString(done.text));
    OnDrawCurves();
    return 1;
}

// Leaves the table unchanged and answers 0, where OnCellEditDone answers 1.
intptr_t CResCurveListView::OnCellPaste()
{
    return 0;
}

// Has the editor act as if it had lost the focus, so that an edit in progress is reported before a
// command goes on. When the real loss of focus follows, m_editorOpen is already false and the
// repeated report does nothing.
void CResCurveListView::CommitOpenEdit()
{
    if (m_editor && m_editor->isVisible())
        m_editor->OnKillFocus();
}

bool CResCurveListView::eventFilter(QObject* watched, QEvent* event)
{
    // The list losing the focus to anything but the editor takes the editor away.
    if (watched == m_list && event->type() == QEvent::FocusOut) {
        // Qt has already set the new focus widget when FocusOut arrives. Opening the editor takes
        // the focus from the list too, so without the comparison the editor would be hidden as
        // soon as it opened.
        QWidget* now = QApplication::focusWidget();
        if (m_editor->isVisible() && now != m_editor)
            m_editor->hide();
    }
    // The event is passed on, so the list still does its own focus handling.
    return CCurvePane::eventFilter(watched, event);
}

// Reads the model and not the view, so the texts of hidden channel columns are included. The row
// is not checked here and must exist.
curves::ResTableRow CResCurveListView::TableRow(int row) const
{
    curves::ResTableRow texts;
    for (int column = 0; column < kColumnCount; ++column)
        texts[static_cast<std::size_t>(column)] = m_model->Text(row, column).toStdString();
    return texts;
}

void CResCurveListView::OnSelectDisplayData()
{
    // The open cell is committed before the modal dialog takes the focus. Nothing needs doing
    // after ShowModal, because the saved handler set in the constructor updates the columns.
    CommitOpenEdit();
    m_selDlg->ShowModal();
}

void CResCurveListView::OnCurveOptions()
{
    // As for the display selection, an edit in progress is stored, and the curves drawn with it,
    // before the options open.
    CommitOpenEdit();
    m_curveOptionDlg->ShowModal();
}

}  // namespace tessaly
