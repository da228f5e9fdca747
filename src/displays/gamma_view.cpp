/*
 * Shows the kept gamma records as an editable list and holds it in step with the main log.
 * Records, depth corrections and finished cell edits arrive as messages; GammaLogs judges and
 * writes them, and the list follows its result. Row numbers are handed to the log as record
 * numbers, so a row may only appear, move or go together with its record, and a mismatch is
 * answered by loading the log again. PostCurve then sends the dial pane a new snapshot built from
 * the rows shown.
 */
#include "displays/gamma_view.h"

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/database_writer.h"
#include "displays/pelorin_view.h"
#include "platform/prompts.h"
#include "shared/cell_table_model.h"
#include "shared/edit_list_ctrl.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "shared/whole_log_read.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <array>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace {

// The order must match the column numbers of FormatGammaCell; editing and the curve points also
// count on columns 1 to 6 being depth and the five gamma values.
std::vector<CellColumn> GammaColumns()
{
    const Qt::Alignment centre = Qt::AlignHCenter;
    return {
        {"序号", 40, Qt::AlignLeft}, {"测深", 60, centre},   {"伽马", 50, centre},
        {"上伽马", 50, centre},      {"下伽马", 50, centre}, {"左伽马", 50, centre},
        {"右伽马", 50, centre},      {"状态", 45, centre},   {"时间", 135, centre},
    };
}

constexpr char kDeleteCaption[] = "警告！";

bool IsEditableColumn(int column)
{
    // The same columns that GammaLogs::EditCell takes; row index, DrillState and time cannot be
    // edited.
    return column >= 1 && column <= 6;
}

}  // namespace

// The list's cell text source: the records as loaded or kept (a row's record stays here until the
// next load, also after its row is deleted), each with the curve point of the texts its row shows.
// Texts are formatted when shown, so a list of tens of thousands of rows costs one record and one
// curve point per row; only cells typed into keep a text of their own (in the model).
struct CGammaView::ListRecords {
    std::vector<GammaDepthRecord> records;
    std::vector<GammaPlotPoint> points;
};

namespace {

// The point of the texts a row shows (rounded as shown, or as typed).
template <typename TextOf>
GammaPlotPoint PointOfTexts(const TextOf& textOf)
{
    std::array<std::string, 6> texts;
    for (int column = 1; column <= 6; ++column)
        texts[static_cast<std::size_t>(column - 1)] = textOf(column);
    // The cells are views into texts, so they are set only once all the strings are final, and
    // texts must live until the point has been built. A total of 12.34 is shown as 12.3 and gives
    // a point of 12.3; an empty value cell gives -1.0.
    displays::GammaCurveCells cells;
    for (std::size_t k = 0; k < cells.size(); ++k)
        cells[k] = texts[k];
    return displays::GammaPlotPointFromCells(cells);
}

GammaPlotPoint PointOfRecord(const GammaDepthRecord& record)
{
    // Row 0 will do, because only columns 1 to 6 are asked for and the row number shows in none of
    // them.
    return PointOfTexts([&record](int column) { return displays::FormatGammaCell(0, record, column); });
}

}  // namespace

CGammaView::CGammaView(CMainFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame), m_target(this)
{
    setObjectName(QStringLiteral("CGammaView"));

    // Shared, because the text function given to the model holds the records too and must find
    // them for as long as the model may call it.
    m_records = std::make_shared<ListRecords>();
    m_model = new CCellTableModel(GammaColumns(), this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("gammaList"));
    ShowCellTable(*m_list, *m_model, 6);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see the Delete key before the table handles it.
    m_list->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    connect(m_list, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { OnItemActivate(index.row(), index.column()); });
    connect(m_list, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { OnListClick(index.row(), index.column()); });
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OnListRClick(m_list->viewport()->mapToGlobal(pos)); });

    m_rowMenu = row_menu::Create(this);
    row_menu::Find(m_rowMenu, row_menu::kInsertRow)->setEnabled(false);
    connect(row_menu::Find(m_rowMenu, row_menu::kDeleteRows), &QAction::triggered, this, &CGammaView::OnDeleteRows);
    for (const int id : {row_menu::kPlotAll, row_menu::kPlotUpDown, row_menu::kPlotLeftRight, row_menu::kPlotTotal,
                         row_menu::kRangeAuto, row_menu::kRange100, row_menu::kRange200, row_menu::kRange300,
                         row_menu::kRange500, row_menu::kRange800, row_menu::kRange1000}) {
        // The id is captured by value, as the loop variable is gone by the time an action fires.
        connect(row_menu::Find(m_rowMenu, id), &QAction::triggered, this, [this, id] { OnCommand(id); });
    }

    m_target.MapMessage(messages::WM_GAMMA_RECORD,
                        [this](const GammaDepthRecord& record, const platform::Message& m) {
                            // The message carries the record as its payload and the parameter code
                            // in lParam.
                            return OnGammaRecord(record, static_cast<int>(m.lParam));
                        });
    m_target.MapMessage(messages::pelorin::WM_GAMMA_DEPTH_CORRECTED,
                        [this](const float&, const platform::Message&) { return OnGammaDepthCorrected(); });
    m_target.MapMessage(messages::WM_CELL_EDIT_DONE,
                        [this](const CellEditDone& done, const platform::Message&) {
                            return OnCellEditDone(done);
                        });
    // A paste into the editor is the editor's own business here: the list takes no tables.
    m_target.MapMessage(messages::WM_CELL_PASTE, [](const platform::Message&) { return intptr_t{0}; });

    // Comes last, since it needs the list, the model and the message target set up above.
    OnInitialUpdate();
}

CGammaView::~CGammaView()
{
    // The editor goes first and commits nothing: the logs are not written while closing.
    if (m_editor) {
        // Left to Qt's own deletion of children, the editor would go only after m_target had been
        // destroyed, while still having it as owner.
        m_editor->SetOwner(nullptr);
        delete m_editor;
        m_editor = nullptr;
    }
}

void CGammaView::OnInitialUpdate()
{
    if (!m_editor)
        m_editor = new CListCell(m_list->viewport(), &m_target);
    LoadGammaLog();
    // Queued so that it runs from the event loop once the constructor has returned; a dial pane
    // registered by then receives the first curve.
    QMetaObject::invokeMethod(this, &CGammaView::PostCurve, Qt::QueuedConnection);
}

int CGammaView::RowCount() const
{
    return m_model->rowCount();
}

QString CGammaView::CellText(int row, int column) const
{
    return m_model->Text(row, column);
}

void CGammaView::ReportStatus(const std::string& text)
{
    m_frame.statusBar()->showMessage(QString::fromStdString(text));
}

void CGammaView::LoadGammaLog()
{
    std::vector<GammaDepthRecord> records;
    std::string error;
    try {
        // A failed load is only reported; whatever records were delivered are still shown.
        if (!m_logs.Load(records, &error))
            ReportStatus("伽马记录 " + m_logs.Main().path().string() + " 读取失败：" + error);
        ShowRecords(std::move(records));
    } catch (const std::bad_alloc&) {
        // A log under the cap that still cannot be held: the list stays empty and the program runs.
        ShowRecords({});
        ReportStatus(TooLargeToHoldText(m_logs.Main().path()));
    }
}

void CGammaView::ShowRecords(std::vector<GammaDepthRecord> records)
{
    // Records and points are filled before the model loads, because its text function reads the
    // records by index. Both vectors stay the same length, with point i belonging to record i.
    m_records->records = std::move(records);
    m_records->points.clear();
    m_records->points.reserve(m_records->records.size());
    for (const GammaDepthRecord& record : m_records->records)
        m_records->points.push_back(PointOfRecord(record));
    m_model->Load(m_records->records.size(), [rows = m_records](std::size_t i, int column) {
        return displays::FormatGammaCell(0, rows->records[i], column);
    });
}

void CGammaView::ClearAll()
{
    // An edit still open belongs to a row that is about to go: commit it while the row is there.
    if (m_editor && m_editor->isVisible())
        m_editor->OnKillFocus();
    // Empties the list and, through PostCurve, the dial pane's curve; neither step writes to a
    // log.
    ShowRecords({});
    PostCurve();
}

void CGammaView::PostCurve()
{
    // A new vector is built for each post, since the dial pane may still hold the previous one.
    auto curve = std::make_shared<std::vector<GammaPlotPoint>>();
    curve->reserve(static_cast<std::size_t>(m_model->RowCount()));
    // Walks the rows still shown and passes each one's record index. After row 1 of five is
    // deleted, points 0, 2, 3 and 4 are taken, although point 1 is still stored.
    m_model->ForEachRecord([this, &curve](std::size_t record) { curve->push_back(m_records->points[record]); });
    m_gammaCurve = std::move(curve);
    if (platform::MessageTarget* dial = m_frame.Shell().Panes().dialTarget)
        dial->PostMessage(messages::WM_GM_DATA_READY, 0, 0, m_gammaCurve);
}

intptr_t CGammaView::OnGammaRecord(const GammaDepthRecord& record, int code)
{
    // Offer also updates m_channelFlags, which decides whether the next record at the same depth
    // is kept.
    const displays::GammaLogs::OfferResult result = m_logs.Offer(record, code, m_channelFlags);
    if (result.failed) {
        platform::MessageBoxRequest box;
        box.text = displays::kGammaErrorBoxText;
        box.buttons = platform::BoxButtons::Ok;
        box.icon = platform::BoxIcon::Warning;
        platform::MessageBox(box);
        // Whatever reached the main log gets its row, so row i stays record i.
        LoadGammaLog();
        PostCurve();
        if (!result.error.empty())
            ReportStatus("伽马记录未能写入：" + result.error);
        return 0;
    }
    // The keep rules dropped the record, so neither the list nor the curve changes.
    if (!result.written)
        return 0;
    // Record and point are stored before the row is added, so the model finds the text as soon as
    // it asks for the new row.
    m_records->records.push_back(record);
    m_records->points.push_back(PointOfRecord(record));
    m_model->AppendRows(1);
    PostCurve();
    // Comes last, so a database failure only shows a box; the record stays in the logs and in the
    // list. Only time, depth and total gamma are passed on.
    AddToDatabase(record.time, record.depth, record.gamma);
    return 0;
}

void CGammaView::AddToDatabase(const platform::OleDateTime& time, float depth, float api)
{
    const displays::DatabaseResult result = displays::AddGammaViewRow(time, depth, api);
    if (result.Ok())
        return;
    platform::MessageBoxRequest box;
    box.text = result.BoxText();
    box.caption = displays::kDatabaseWriteCaption;
    box.buttons = platform::BoxButtons::Ok;
    box.icon = platform::BoxIcon::Warning;
    box.singleKey = displays::kDatabaseWriterBoxKey;
    platform::MessageBox(box);
}

void CGammaView::OnDeleteRows()
{
    // An edit still open (the menu does not take its focus) is committed before rows move.
    if (m_editor && m_editor->isVisible())
        m_editor->OnKillFocus();
    // Declining ends the deletion only; an edit committed just above stays.
    if (!record_table::ConfirmRecordDeletion())
        return;

    const std::vector<int> rows = record_table::SelectedRows(*m_list);
    const std::vector<std::size_t> indexes(rows.begin(), rows.end());

    // The log is told how many rows are shown, so that differing counts come back as CountMismatch
    // instead of the wrong records being deleted.
    const auto shown = static_cast<std::size_t>(m_model->rowCount());
    const displays::DepthRecordLog::DropResult result = m_logs.DeleteRows(indexes, shown);
    using Status = displays::DepthRecordLog::DropStatus;
    switch (result.status) {
    case Status::Dropped:
        // The rows leave the list only after the log has dropped their records, which keeps row i
        // on record i.
        m_model->RemoveRows(rows);
        PostCurve();
        break;
    case Status::NothingChosen:
        break;
    case Status::NoLog:
        // Nothing to write: the rows only leave the list.
        m_model->RemoveRows(rows);
        break;
    case Status::CountMismatch:
        platform::MessageBox(result.error + "。列表已按记录文件重新载入，请重新选择要删除的行。", kDeleteCaption,
                             platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        LoadGammaLog();
        PostCurve();
        break;
    case Status::BadIndex:
    case Status::Failed:
        platform::MessageBox("删除失败，记录文件未改动：" + result.error, kDeleteCaption, platform::BoxButtons::Ok,
                             platform::BoxIcon::Warning);
        // The log was not changed, so the list is left as it is.
        break;
    }
}

intptr_t CGammaView::OnCellEditDone(const CellEditDone& done)
{
    // One commit per opening: a hidden editor that still holds the focus reports again when the
    // focus finally moves, with a text already handled.
    if (!m_editorOpen)
        return 1;
    m_editorOpen = false;
    // An editor that reports a negative item names no cell; the one remembered from the last click
    // or activation is used instead.
    const int row = done.item >= 0 ? done.item : m_editRow;
    const int column = done.item >= 0 ? done.subItem : m_editColumn;
    // The row may have gone meanwhile (the list emptied for a new job).
    if (row < 0 || row >= m_model->rowCount() || !IsEditableColumn(column))
        return 1;
    // A stored depth of 1234.567 is shown as 1234.57, so committing the unchanged text would
    // replace the finer value with the rounded one.
    const QString text = QString::fromStdString(done.text);
    // Leaving the editor without a change writes nothing: the shown text is rounded.
    if (text == m_model->Text(row, column))
        return 1;

    // The log is written before the list changes, so a refused or failed edit leaves the old text
    // standing.
    const displays::GammaLogs::EditResult result =
        m_logs.EditCell(static_cast<std::size_t>(row), column, done.text);
    using Status = displays::GammaLogs::EditStatus;
    switch (result.status) {
    case Status::Refused:
        platform::MessageBox(result.message, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return 1;
    case Status::Failed:
        platform::MessageBox("修改未能写入记录文件，未作修改：" + result.message, {}, platform::BoxButtons::Ok,
                             platform::BoxIcon::Warning);
        return 1;
    case Status::Written:
        // When only the copy was not changed, the edit still counts; the reason just goes to the
        // status bar.
        if (!result.copyChanged && !result.message.empty())
            ReportStatus(result.message);
        break;
    case Status::NoLog:
        // Without a log the new value lives in the list only, and the next load drops it.
        break;
    }
    // The text is set first, because the point is then rebuilt from the texts the model shows.
    m_model->SetText(row, column, text);
    // Row and record numbers differ once rows have been deleted, so the point is found through
    // RecordOf, not by row.
    if (const std::optional<std::size_t> record = m_model->RecordOf(row))
        m_records->points[*record] = PointOfTexts([this, row](int c) { return m_model->Utf8Text(row, c); });
    PostCurve();
    return 1;
}

intptr_t CGammaView::OnGammaDepthCorrected()
{
    // The corrected depths come from the main log; the value carried by the message is not used.
    LoadGammaLog();
    PostCurve();
    return 1;
}

void CGammaView::OnItemActivate(int row, int column)
{
    if (row < 0 || row >= m_model->rowCount() || !IsEditableColumn(column)) {
        m_editor->hide();
        return;
    }
    m_editRow = row;
    m_editColumn = column;
    // Arms OnCellEditDone for exactly one commit. Flag and cell are set before the editor opens,
    // so they are in place whenever it reports.
    m_editorOpen = true;
    m_editor->OpenOver(*m_list, row, column, m_model->Text(row, column));
}

void CGammaView::OnListClick(int row, int column)
{
    // Matters only to OnCellEditDone, as the cell to use when the editor names none.
    m_editRow = row;
    m_editColumn = column;
}

void CGammaView::OnListRClick(const QPoint& globalPos)
{
    row_menu::Find(m_rowMenu, row_menu::kInsertRow)->setEnabled(false);
    // popup returns at once, so the list may change while the menu is open; OnDeleteRows therefore
    // reads the selection only when it runs.
    m_rowMenu->popup(globalPos);
}

void CGammaView::OnCommand(int commandId)
{
    // Null when there is no dial view or it is of another type; the plot commands then change
    // nothing, but the range commands still work.
    auto* dial = qobject_cast<CPelorinView*>(m_frame.Shell().Panes().dialView);
    const auto setSwitches = [dial](int32_t all, int32_t upDown, int32_t leftRight) {
        if (!dial)
            return;
        // The present switches are read first, so the total curve's switch keeps its state when
        // one of the three groups is chosen.
        displays::panel::GammaCurveSwitches switches = dial->PlotSwitches();
        switches.all = all;
        switches.upDown = upDown;
        switches.leftRight = leftRight;
        dial->SetPlotSwitches(switches);
    };
    switch (commandId) {
    case row_menu::kPlotAll:
        // The three groups exclude each other, whereas the total curve is toggled on its own.
        setSwitches(1, 0, 0);
        break;
    case row_menu::kPlotUpDown:
        setSwitches(0, 1, 0);
        break;
    case row_menu::kPlotLeftRight:
        setSwitches(0, 0, 1);
        break;
    case row_menu::kPlotTotal:
        if (dial) {
            displays::panel::GammaCurveSwitches switches = dial->PlotSwitches();
            switches.total = switches.total ? 0 : 1;
            dial->SetPlotSwitches(switches);
        }
        break;
    case row_menu::kRangeAuto:
        // Stands for the automatic range; the fixed choices store their full value.
        m_gammaRange = -1;
        break;
    case row_menu::kRange100: m_gammaRange = 100; break;
    case row_menu::kRange200: m_gammaRange = 200; break;
    case row_menu::kRange300: m_gammaRange = 300; break;
    case row_menu::kRange500: m_gammaRange = 500; break;
    case row_menu::kRange800: m_gammaRange = 800; break;
    case row_menu::kRange1000: m_gammaRange = 1000; break;
    default:
        // An unknown command changes nothing, so no curve is posted.
        return;
    }
    // A switch or range change posts the curve again too, although its points are the same.
    PostCurve();
}

bool CGammaView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            OnDeleteRows();
            // Returning true ends the key's handling here, so the table does not act on Delete as
            // well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
