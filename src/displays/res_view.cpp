#include "displays/res_view.h"

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/res_selection_file.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "shared/res_sel_data_dlg.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>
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

QString Heading(int column)
{
    if (column == 0)
        return QString::fromUtf8("序号");
    if (column == 1)
        return QString::fromUtf8("测深");
    if (column == displays::kResStateColumn)
        return QString::fromUtf8("状态");
    if (column == displays::kResTimeColumn)
        return QString::fromUtf8("时间");
    const std::string_view label = kResChannelLabels[static_cast<std::size_t>(column - kFirstChannelColumn)];
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

}  // namespace

// One list row: the record it was made from, its number (kept until the next load, also after
// rows above it are deleted), the texts the plot vector reads and the cells typed over.
struct ResListRow {
    ResDepthRecord record;
    int number = 0;
    std::array<std::string, 4> plotTexts;
    std::vector<std::pair<int, std::string>> typed;

    ResListRow(const ResDepthRecord& r, int n) : record(r), number(n)
    {
        for (std::size_t i = 0; i < kPlotColumns.size(); ++i)
            plotTexts[i] = displays::FormatResCell(static_cast<std::size_t>(n), record, kPlotColumns[i]);
    }

    std::string Text(int column) const
    {
        for (const auto& [c, text] : typed)
            if (c == column)
                return text;
        if (const int slot = PlotSlot(column); slot >= 0)
            return plotTexts[static_cast<std::size_t>(slot)];
        return displays::FormatResCell(static_cast<std::size_t>(number), record, column);
    }

    void SetText(int column, const std::string& text)
    {
        if (const int slot = PlotSlot(column); slot >= 0)
            plotTexts[static_cast<std::size_t>(slot)] = text;
        for (auto& [c, t] : typed) {
            if (c == column) {
                t = text;
                return;
            }
        }
        typed.emplace_back(column, text);
    }
};

// The list's rows, formatted on demand: tens of thousands of records stay cheap to hold.
class ResListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : displays::kResColumnCount;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromStdString(m_rows[static_cast<std::size_t>(index.row())].Text(index.column()));
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= displays::kResColumnCount)
            return {};
        if (role == Qt::DisplayRole)
            return Heading(section);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    const std::vector<ResListRow>& Rows() const { return m_rows; }

    void Reset(std::vector<ResListRow> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    void Append(ResListRow row)
    {
        const int at = static_cast<int>(m_rows.size());
        beginInsertRows({}, at, at);
        m_rows.push_back(std::move(row));
        endInsertRows();
    }

    // rows: sorted, no repeats.
    void Remove(const std::vector<std::size_t>& rows)
    {
        // Whole runs from the bottom up, so the indexes below stay valid.
        std::size_t end = rows.size();
        while (end > 0) {
            std::size_t begin = end - 1;
            while (begin > 0 && rows[begin - 1] + 1 == rows[begin])
                --begin;
            const int first = static_cast<int>(rows[begin]);
            const int last = static_cast<int>(rows[end - 1]);
            beginRemoveRows({}, first, last);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
            endRemoveRows();
            end = begin;
        }
    }

    void SetText(int row, int column, const std::string& text)
    {
        m_rows[static_cast<std::size_t>(row)].SetText(column, text);
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }

private:
    std::vector<ResListRow> m_rows;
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

    m_model = new ResListModel(this);
    m_list = new ResListTable(this, this);
    m_list->setObjectName(QStringLiteral("resList"));
    m_list->setModel(m_model);
    record_table::SetUp(*m_list);
    QHeaderView* header = m_list->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    m_list->setColumnWidth(0, kNumberWidth);
    m_list->setColumnWidth(1, kDepthWidth);
    for (int c = kFirstChannelColumn; c < displays::kResStateColumn; ++c)
        m_list->setColumnWidth(c, kChannelWidth);
    m_list->setColumnWidth(displays::kResStateColumn, kStateWidth);
    m_list->setColumnWidth(displays::kResTimeColumn, kTimeWidth);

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
    const bool loaded = m_logs.Load(records, &error);
    std::vector<ResListRow> rows;
    rows.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        rows.emplace_back(records[i], static_cast<int>(i));
    m_model->Reset(std::move(rows));
    if (!loaded)
        ReportError("电阻率记录文件 \"" + m_logs.Main().path().string() + "\" 无法读取：" + error);
}

void CResView::ClearList()
{
    m_editor->Discard();
    m_model->Reset({});
}

void CResView::PostCurve()
{
    const std::vector<ResListRow>& rows = m_model->Rows();
    m_plotScratch.clear();
    m_plotScratch.reserve(rows.size());
    for (const ResListRow& row : rows)
        m_plotScratch.push_back({row.plotTexts[0], row.plotTexts[1], row.plotTexts[2], row.plotTexts[3]});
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
    if (row < 0 || row >= RowCount() || column < 0 || column >= displays::kResColumnCount)
        return {};
    return QString::fromStdString(m_model->Rows()[static_cast<std::size_t>(row)].Text(column));
}

void CResView::AddRow(const ResDepthRecord& record)
{
    m_model->Append(ResListRow(record, RowCount()));
}

void CResView::SetCellText(int row, int column, const std::string& text)
{
    if (row >= 0 && row < RowCount() && column >= 0 && column < displays::kResColumnCount)
        m_model->SetText(row, column, text);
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
            m_model->Remove(selected);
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
