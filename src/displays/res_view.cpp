#include "displays/res_view.h"

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/res_selection_file.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/cell_table_model.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "shared/res_sel_data_dlg.h"
#include "shared/whole_log_read.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace {

constexpr char kWarningCaption[] = "警告！";

// Column widths at creation; the channel columns then follow the selection.
constexpr int kNumberWidth = 40;
constexpr int kDepthWidth = 60;
constexpr int kChannelWidth = 60;
constexpr int kStateWidth = 45;
constexpr int kTimeWidth = 135;
constexpr int kFirstChannelColumn = 2;
constexpr int kLastEditableColumn = 51;

// The columns the plot vector reads: depth, RS, RM, RD.
constexpr std::array<int, 4> kPlotColumns = {1, 2, 7, 12};

int PlotSlot(int column)
{
    const auto it = std::find(kPlotColumns.begin(), kPlotColumns.end(), column);
    return it == kPlotColumns.end() ? -1 : static_cast<int>(it - kPlotColumns.begin());
}

std::vector<CellColumn> ResColumns()
{
    std::vector<CellColumn> columns;
    columns.reserve(displays::kResColumnCount);
    columns.push_back({"序号", kNumberWidth, Qt::AlignHCenter});
    columns.push_back({"测深", kDepthWidth, Qt::AlignHCenter});
    // The channel labels are literals, so their texts end with a zero.
    for (int c = kFirstChannelColumn; c < displays::kResStateColumn; ++c)
        columns.push_back(
            {kResChannelLabels[static_cast<std::size_t>(c - kFirstChannelColumn)].data(), kChannelWidth, Qt::AlignHCenter});
    columns.push_back({"状态", kStateWidth, Qt::AlignHCenter});
    columns.push_back({"时间", kTimeWidth, Qt::AlignHCenter});
    return columns;
}

}  // namespace

// The list's cell text source: the records as loaded or kept (a row's record stays here until
// the next load, also after its row is deleted), each with the texts the plot vector reads from
// its row (as formatted, or as typed over). Rows keep their numbers until the next load, also
// after rows above them are deleted.
// The plot texts lie apart from the records, so a curve reads them in one stride.
struct CResView::ListRecords {
    std::vector<ResDepthRecord> records;
    std::vector<std::array<std::string, 4>> plotTexts;

    void Clear(std::size_t room)
    {
        records.clear();
        plotTexts.clear();
        records.reserve(room);
        plotTexts.reserve(room);
    }
    void Add(const ResDepthRecord& record)
    {
        records.push_back(record);
        std::array<std::string, 4>& texts = plotTexts.emplace_back();
        for (std::size_t i = 0; i < kPlotColumns.size(); ++i)
            texts[i] = displays::FormatResCell(0, record, kPlotColumns[i]);
    }
};

namespace {

// The list window: the Delete key and the right click belong to the view.
class ResListTable : public QTableView {
public:
    ResListTable(CResView* view, QWidget* parent) : QTableView(parent), m_view(view) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier) {
            m_view->OnDeleteRows();
            e->accept();
            return;
        }
        QTableView::keyPressEvent(e);
    }

    void contextMenuEvent(QContextMenuEvent* e) override
    {
        m_view->ContextMenu()->popup(e->globalPos());
        e->accept();
    }

private:
    CResView* m_view;
};

QAction* AddMenuItem(QMenu* menu, const char* text, int id)
{
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(QStringLiteral("command%1").arg(id));
    action->setData(id);
    return action;
}

}  // namespace

CResView::CResView(CMainFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame), m_target(this)
{
    setObjectName(QStringLiteral("CResView"));

    m_records = std::make_shared<ListRecords>();
    m_model = new CCellTableModel(ResColumns(), this);
    m_list = new ResListTable(this, this);
    m_list->setObjectName(QStringLiteral("resList"));
    // The header sizes its sections fixed and down to 0 before the columns take their widths.
    QHeaderView* header = m_list->horizontalHeader();
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    ShowCellTable(*m_list, *m_model);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    m_editor = new CListCell(m_list->viewport(), &m_target);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("menu%1").arg(kMenuId));
    m_menu->setTitle(QString::fromUtf8("电阻率编辑"));
    connect(AddMenuItem(m_menu, "选择显示数据", kIdSelectChannels), &QAction::triggered, this,
            &CResView::OnSelectChannels);
    connect(AddMenuItem(m_menu, "删除", kIdDeleteRows), &QAction::triggered, this, &CResView::OnDeleteRows);

    m_selDlg = new CResSelDataDlg(displays::ResSelectionFile(), this);
    m_selDlg->SetSavedHandler([this] { ApplyColumnSelection(); });

    connect(m_list, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { OnItemActivate(index.row(), index.column()); });
    connect(m_list, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { OnListClick(index.row(), index.column()); });

    m_target.MapMessage(messages::WM_RES_RECORD,
                        [this](const ResDepthRecord& record, const platform::Message& m) {
                            return OnResRecord(record, static_cast<int>(m.lParam));
                        });
    m_target.MapMessage(messages::WM_CELL_EDIT_DONE,
                        [this](const CellEditDone& done, const platform::Message&) {
                            return OnCellEditDone(done);
                        });

    OnInitialUpdate();
}

CResView::~CResView()
{
    // The editor goes first, while the message map it reports to still exists.
    m_editor->SetOwner(nullptr);
    delete m_editor;
    m_editor = nullptr;
}

void CResView::OnInitialUpdate()
{
    m_selDlg->LoadSelection();
    ApplyColumnSelection();
    LoadResLog();
    // The frame learns the dial pane only after the panes are built.
    QMetaObject::invokeMethod(this, &CResView::PostCurve, Qt::QueuedConnection);
}

void CResView::ApplyColumnSelection()
{
    // Channel columns start at 2; the "ALL" flags govern none.
    const ResDisplaySelection& selection = m_selDlg->Selection();
    for (std::size_t channel = 0; channel < kResSelectableChannels; ++channel)
        m_list->setColumnWidth(static_cast<int>(2 + channel),
                               ResChannelShown(selection, channel) ? kChannelShownWidth : 0);
}

void CResView::LoadResLog()
{
    m_editor->Discard();  // an edit under way belonged to the rows going away
    std::vector<ResDepthRecord> records;
    std::string error;
    try {
        const bool loaded = m_logs.Load(records, &error);
        ShowRecords(records);
        if (!loaded)
            ReportError("电阻率记录文件 \"" + m_logs.Main().path().string() + "\" 无法读取：" + error);
    } catch (const std::bad_alloc&) {
        // A log under the cap that still cannot be held: the list stays empty and the program runs.
        ShowRecords({});
        ReportError(TooLargeToHoldText(m_logs.Main().path()));
    }
}

void CResView::ShowRecords(const std::vector<ResDepthRecord>& records)
{
    m_records->Clear(records.size());
    for (const ResDepthRecord& record : records)
        m_records->Add(record);
    m_model->Load(records.size(), [rows = m_records](std::size_t i, int column) {
        return displays::FormatResCell(0, rows->records[i], column);
    });
}

void CResView::ClearList()
{
    m_editor->Discard();
    ShowRecords({});
}

void CResView::PostCurve()
{
    m_plotScratch.clear();
    m_plotScratch.reserve(static_cast<std::size_t>(RowCount()));
    m_model->ForEachRecord([this](std::size_t record) {
        const std::array<std::string, 4>& texts = m_records->plotTexts[record];
        m_plotScratch.push_back({texts[0], texts[1], texts[2], texts[3]});
    });
    auto plot = std::make_shared<std::vector<ResDepthRecord>>();
    displays::BuildResPlot(m_plotScratch, *plot);
    m_plotScratch.clear();
    m_resPlot = std::move(plot);
    if (platform::MessageTarget* dial = m_frame.Shell().Panes().dialTarget)
        dial->PostMessage(messages::WM_RES_PLOT_READY, 0, 0, m_resPlot);
}

int CResView::RowCount() const
{
    return m_model->rowCount();
}

QString CResView::CellText(int row, int column) const
{
    return m_model->Text(row, column);
}

void CResView::AddRow(const ResDepthRecord& record)
{
    m_records->Add(record);
    m_model->AppendRows(1);
}

void CResView::SetCellText(int row, int column, const std::string& text)
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= displays::kResColumnCount)
        return;
    m_model->SetText(row, column, QString::fromStdString(text));
    const std::optional<std::size_t> record = m_model->RecordOf(row);
    if (const int slot = PlotSlot(column); slot >= 0 && record)
        m_records->plotTexts[*record][static_cast<std::size_t>(slot)] = text;
}

void CResView::ReportError(const std::string& text)
{
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = kWarningCaption;
    box.buttons = platform::BoxButtons::Ok;
    box.icon = platform::BoxIcon::Error;
    // Records keep coming while a box is open: one box at a time.
    box.singleKey = "resViewError";
    platform::MessageBox(box);
}

intptr_t CResView::OnResRecord(const ResDepthRecord& record, int code)
{
    const displays::ResLogs::OfferResult result = m_logs.Offer(record, code, m_flags);
    if (result.failed) {
        // Row i must stay record i of the main log, whatever part of the write got through.
        ReportError(result.boxText);
        LoadResLog();
        PostCurve();
        return 0;
    }
    if (!result.written)
        return 0;
    AddRow(record);
    PostCurve();
    return 0;
}

void CResView::OnDeleteRows()
{
    if (!record_table::ConfirmRecordDeletion())
        return;

    const std::vector<int> rows = record_table::SelectedRows(*m_list);
    const std::vector<std::size_t> selected(rows.begin(), rows.end());
    if (!selected.empty()) {
        m_editor->Discard();  // the edited row may move or go
        const auto result = m_logs.DeleteRows(selected, static_cast<std::size_t>(RowCount()));
        using Status = displays::DepthRecordLog::DropStatus;
        switch (result.status) {
        case Status::Dropped:
        case Status::NoLog:
        case Status::NothingChosen:
            m_list->setUpdatesEnabled(false);
            m_model->RemoveRows(rows, CCellTableModel::Numbering::Keep);
            m_list->setUpdatesEnabled(true);
            break;
        case Status::CountMismatch:
            ReportError(platform::FormatC(
                "电阻率记录文件 \"%s\" 有 %zu 条记录，列表有 %d 行，两者已不对应：未删除任何记录，列表已按文件重新载入。",
                m_logs.Main().path().string().c_str(), result.recordsBefore, RowCount()));
            LoadResLog();
            break;
        case Status::BadIndex:
        case Status::Failed:
            ReportError("电阻率记录未能删除，文件 \"" + m_logs.Main().path().string() + "\" 未作修改：" + result.error);
            LoadResLog();
            break;
        }
    }
    PostCurve();
}

void CResView::OnSelectChannels()
{
    m_selDlg->ShowModal();
}

void CResView::OnItemActivate(int row, int column)
{
    if (row < 0 || row >= RowCount() || column < 1 || column > kLastEditableColumn) {
        m_editor->hide();
        return;
    }
    m_editRow = row;
    m_editColumn = column;
    m_editor->OpenOver(*m_list, row, column, CellText(row, column));
}

void CResView::OnListClick(int row, int column)
{
    m_editRow = row;
    m_editColumn = column;
}

intptr_t CResView::OnCellEditDone(const CellEditDone& done)
{
    int row = m_editRow;
    int column = m_editColumn;
    // The cell the editor was opened over, not the one clicked last.
    if (done.item >= 0) {
        row = done.item;
        column = done.subItem;
    }
    const std::string& text = done.text;
    if (row < 0 || row >= RowCount() || column < 1 || column > kLastEditableColumn)
        return 0;

    const displays::ResLogs::EditResult result = m_logs.EditCell(static_cast<std::size_t>(row), column, text);
    using Status = displays::ResLogs::EditStatus;
    switch (result.status) {
    case Status::Written:
    case Status::NoLog:
        SetCellText(row, column, text);
        PostCurve();
        break;
    case Status::Refused:
        ReportError(result.message);  // the cell keeps its old text
        break;
    case Status::Failed:
        ReportError("电阻率记录未能修改，文件 \"" + m_logs.Main().path().string() + "\" 未作修改：" + result.message);
        break;
    }
    return 0;
}
