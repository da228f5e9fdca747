// The gamma table's window: its columns, context menu 310, the cell editor and the loading of
// the raw log.
#include "curves/tessaly_list_view.h"

#include "curves/menu_bitmaps.h"

#include "curves/depth_modify_dlg.h"
#include "curves/gm_smooth_dlg.h"
#include "curves/trace_dlg.h"
#include "curves/interpolation_log.h"
#include "platform/prompts.h"
#include "platform/qt_text.h"
#include "platform/text.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

namespace tessaly {

namespace {

// The position in this list is the column number that the model, the view and the editor share, so
// inserting or moving an entry shifts every column behind it. The constructor indexes the list up
// to kGammaColumnCount, so it needs at least that many entries. The last entry, 时间, is column 9
// and 135 pixels wide.
std::vector<CellColumn> GammaColumns()
{
    const Qt::Alignment centre = Qt::AlignHCenter;
    return {
        {"序号", 55, Qt::AlignRight}, {"井深", 70, centre},   {"垂深", 70, centre},   {"伽马", 70, centre},
        {"上伽马", 70, centre},       {"下伽马", 70, centre}, {"左伽马", 70, centre}, {"右伽马", 70, centre},
        {"状态", 50, centre},         {"时间", 135, centre},
    };
}


}  // namespace

// Built in dependency order: the model before the view that shows it, the view before the editor
// that is placed in its viewport, and the dialogs before the menu whose commands belong to this
// pane.
CTessalyListView::CTessalyListView(QWidget* parent) : CCurvePane("CTessalyListView", parent)
{
    m_model = new CCellTableModel(GammaColumns(), this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("gammaTable"));
    m_list->setModel(m_model);
    record_table::SetUp(*m_list);
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->horizontalHeader()->setHighlightSections(false);
    for (int column = 0; column < curves::kGammaColumnCount; ++column)
        m_list->setColumnWidth(column, m_model->Columns()[static_cast<std::size_t>(column)].width);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Routes the list's own focus events through eventFilter, which is what closes the cell editor
    // when the user goes elsewhere.
    m_list->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    connect(m_list, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { OnClick(index.row(), index.column()); });
    connect(m_list, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { OnItemActivate(index.row(), index.column()); });
    // For a scrolling view Qt gives this position in viewport coordinates, so indexAt takes it as
    // it is and the mapping to the screen must go through the viewport, not the list, whose origin
    // includes the header. A click below the last row is passed on as cell -1, -1.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_list->indexAt(pos);
        OnRClick(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1,
                 m_list->viewport()->mapToGlobal(pos));
    });

    // The editor reports to m_target by message instead of calling this class, so the two handlers
    // mapped below are the way its results reach the table.
    m_editor = new CListCell(m_list->viewport(), &m_target);
    m_target.MapMessage<CellEditDone>(messages::WM_CELL_EDIT_DONE,
                                      [this](const CellEditDone& done, const platform::Message&) {
                                          return OnCellEditDone(done);
                                      });
    m_target.MapMessage(messages::WM_CELL_PASTE, [this](const platform::Message&) { return OnCellPaste(); });

    m_modifyDlg = new CDepthModifyDlg(this);
    m_traceDlg = new CTraceDlg(this);
    m_smoothDlg = new CGmSmoothDlg(this);
    CreateMenu();
}

// Left to Qt, the editor would be deleted with the other child widgets in the base destructor,
// when m_target and the other members here no longer exist.
CTessalyListView::~CTessalyListView()
{
    // The editor goes first and commits nothing into a table being destroyed.
    if (m_editor) {
        // Cut off before the delete, because hiding or losing the focus while being destroyed can
        // make the editor report once more.
        m_editor->SetOwner(nullptr);
        delete m_editor;
        m_editor = nullptr;
    }
}

void CTessalyListView::CreateMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("menu%1").arg(kMenuId));
    // Names each action "command" plus its id, the key that Command() looks up; an action added
    // without this helper could not be found there. Bitmap 0 stands for an entry without an icon.
    const auto add = [this](QMenu* menu, const char* caption, int id, int bitmap) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QStringLiteral("command%1").arg(id));
        action->setData(id);
        if (bitmap)
            action->setIcon(MenuBitmap(bitmap));
        return action;
    };
    connect(add(m_menu, "加载原始数据", kIdLoadRawData, 314), &QAction::triggered, this,
            &CTessalyListView::OnLoadRawData);
    connect(add(m_menu, "排序", kIdSort, 0), &QAction::triggered, this, &CTessalyListView::OnSort);
    connect(add(m_menu, "GM插值", kIdGmInterpolate, 318), &QAction::triggered, this,
            &CTessalyListView::OnGmInterpolate);
    connect(add(m_menu, "插值保存(S)", kIdSaveInterpolation, 319), &QAction::triggered, this,
            &CTessalyListView::OnSaveInterpolation);
    connect(add(m_menu, "插值读取(R)", kIdLoadInterpolation, 320), &QAction::triggered, this,
            &CTessalyListView::OnLoadInterpolation);
    connect(add(m_menu, "计算垂深", kIdComputeTvd, 325), &QAction::triggered, this, &CTessalyListView::OnComputeTvd);
    m_menu->addSeparator();
    connect(add(m_menu, "读取Excel", kIdImportExcel, 317), &QAction::triggered, this, &CTessalyListView::OnImportExcel);
    connect(add(m_menu, "导出Excel", kIdExportExcel, 317), &QAction::triggered, this, &CTessalyListView::OnExportExcel);
    connect(add(m_menu, "导出垂深插值", kIdExportTvdInterpolation, 317), &QAction::triggered, this,
            &CTessalyListView::OnExportTvdInterpolation);
    m_menu->addSeparator();
    connect(add(m_menu, "数据修正", kIdCorrectData, 326), &QAction::triggered, this, &CTessalyListView::OnCorrectData);
    connect(add(m_menu, "绘图", kIdDrawCurves, 332), &QAction::triggered, this, &CTessalyListView::OnDrawCurves);
    QMenu* range = m_menu->addMenu(QString::fromUtf8("量程"));
    range->setObjectName(QStringLiteral("rangeMenu"));
    // The second number is what OnRange receives, and the caption is made from it: 300 is shown as
    // "300", while the negative value is shown as AUTO.
    const std::pair<int, int32_t> ranges[] = {{kIdRangeAuto, -1}, {kIdRange100, 100}, {kIdRange200, 200},
                                              {kIdRange300, 300}, {kIdRange500, 500}, {kIdRange800, 800},
                                              {kIdRange1000, 1000}};
    for (const auto& [id, value] : ranges) {
        // The string has to outlive the add call that reads its c_str(). The handler takes value
        // by copy, since it runs long after this loop has ended.
        const std::string caption = value < 0 ? std::string("AUTO") : std::to_string(value);
        connect(add(range, caption.c_str(), id, 0), &QAction::triggered, this, [this, value] { OnRange(value); });
    }
    connect(add(m_menu, "删除", kIdDeleteRows, 0), &QAction::triggered, this, &CTessalyListView::OnDeleteRows);
    connect(add(m_menu, "导出表中时深", kIdExportTimeDepth, 0), &QAction::triggered, this,
            &CTessalyListView::OnExportTimeDepth);
    m_menu->addSeparator();
}

// The search is recursive, so the range commands in the submenu are found as well. An id that was
// never added gives null.
QAction* CTessalyListView::Command(int id) const
{
    return m_menu->findChild<QAction*>(QStringLiteral("command%1").arg(id));
}

int CTessalyListView::RowCount() const
{
    return m_model->RowCount();
}

QString CTessalyListView::CellText(int row, int column) const
{
    return m_model->Text(row, column);
}

std::vector<int> CTessalyListView::SelectedRows() const
{
    return record_table::SelectedRows(*m_list);
}

// Only a click or an activation moves m_current; the right click keeps its cell apart in
// m_menuCell.
void CTessalyListView::OnClick(int row, int column)
{
    m_current = {row, column};
}

// The serial number column lies outside kColMd to kColTime and is therefore not editable;
// activating it, or a row that does not exist, puts the editor away.
void CTessalyListView::OnItemActivate(int row, int column)
{
    if (row < 0 || row >= RowCount() || column < curves::kColMd || column > curves::kColTime) {
        m_editor->hide();
        return;
    }
    m_current = {row, column};
    // Arms exactly one commit; OnCellEditDone disarms it with the first report that arrives.
    m_editorOpen = true;
    m_editor->OpenOver(*m_list, row, column, CellText(row, column));
}

// popup returns at once, so the cell is stored first for the command that is chosen later. Row and
// column are -1 when the click hit no cell.
void CTessalyListView::OnRClick(int row, int column, const QPoint& globalPos)
{
    m_menuCell = {row, column};
    m_menu->popup(globalPos);
}

intptr_t CTessalyListView::OnCellEditDone(const CellEditDone& done)
{
    // One commit per opening: a hidden editor reports again when the focus finally leaves it.
    if (!m_editorOpen)
        return 1;
    // Disarmed ahead of the range check, so a report that is turned down there uses up the opening
    // too. The check is needed because the table can have been reloaded with fewer rows since the
    // editor opened.
    m_editorOpen = false;
    // The cell the editor was opened over, whichever cell was clicked since.
    if (done.item < 0 || done.item >= RowCount() || done.subItem < curves::kColMd || done.subItem > curves::kColTime)
        return 1;
    m_model->SetText(done.item, done.subItem, QString::fromStdString(done.text));
    return 1;
}

intptr_t CTessalyListView::OnCellPaste()
{
    return 0;
}

// Runs the editor's focus-loss handler by hand, so text still being typed is handed in before a
// command works on the table. Without an open editor nothing happens.
void CTessalyListView::CommitOpenEdit()
{
    if (m_editor && m_editor->isVisible())
        m_editor->OnKillFocus();
}

bool CTessalyListView::eventFilter(QObject* watched, QEvent* event)
{
    // The list losing the focus to anything but the editor takes the editor away.
    if (watched == m_list && event->type() == QEvent::FocusOut) {
        // Qt has already switched to the new focus widget when it sends FocusOut. It is null when
        // the whole application loses the focus, and that closes the editor too.
        QWidget* now = QApplication::focusWidget();
        if (m_editor->isVisible() && now != m_editor)
            m_editor->hide();
    }
    // The event is only observed here, so the list still handles its own loss of focus.
    return CCurvePane::eventFilter(watched, event);
}

void CTessalyListView::ShowLoadError(const std::string& text)
{
    platform::MessageBox(text, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
}

// Replaces the table by the raw log in a fixed order: hand in the open edit, capture the log
// state, read, and touch the model only once the result is known. m_czState changes together with
// the rows, so it describes the table on display.
void CTessalyListView::OnLoadRawData()
{
    CommitOpenEdit();
    // The copy log as it is before the raw log is read: whatever the main program appends from
    // now on is not in the table, and a save keeps it.
    curves::GammaLogState czState = curves::CaptureGammaLogState();
    // The whole records are copied under the log's lock in one read, so the main program's
    // appends wait only for that copy; the rows are built after. A failing read changes nothing.
    curves::RecordLogRead read =
        curves::ReadWholeRecordLog(curves::kGammaLogPath, GammaDepthRecord::kSize, curves::kMaxGammaLogRecords);
    // No log file is a valid, empty table, not an error, so the captured state is taken over with
    // it.
    if (read.status == curves::RecordLogReadStatus::Missing) {
        m_model->Clear();
        m_czState = czState;
        return;
    }
    // Returns before the model or m_czState is assigned: the old rows stay, and so does the state
    // that belongs to them.
    if (read.status != curves::RecordLogReadStatus::Loaded) {
        ShowLoadError(read.error);
        return;
    }
    // Shared, because both readers below hold the buffer; it lives until the last of them is
    // released, well after this method has returned.
    auto records = std::make_shared<std::vector<uint8_t>>(std::move(read.records));
    // An editor still open here belongs to a row that is about to be replaced, so its text is
    // dropped instead of being written into the new table.
    if (m_editor->isVisible())
        m_editor->Discard();
    m_czState = czState;
    const std::size_t loaded = records->size() / GammaDepthRecord::kSize;
    // The model gets a row count and two readers instead of finished cells. Record n starts at
    // byte n * kSize of the buffer, so a source number must stay below loaded.
    m_model->Load(
        loaded,
        [records](std::size_t source, int column) {
            return curves::GammaRecordText(records->data() + source * GammaDepthRecord::kSize, column);
        },
        [records](std::size_t source, int column) -> std::optional<CCellTableModel::SourceNumber> {
            const auto value =
                curves::GammaRecordNumber(records->data() + source * GammaDepthRecord::kSize, column);
            // No number at all is kept apart from a number marked empty: the first gives nullopt,
            // the second a SourceNumber with its empty flag set.
            if (!value)
                return std::nullopt;
            return CCellTableModel::SourceNumber{value->empty, value->number};
        });
}

}  // namespace tessaly
