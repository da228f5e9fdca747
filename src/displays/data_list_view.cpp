/*
 * Shows decoded values and survey readings in two lists and passes them on to the dashboard and,
 * for decoded values, to the other panes, the database, the decode log and WITS. Messages reach
 * the view through m_target. A decoded value runs from OnDecodedValue through HandleValue, which
 * converts it with a new Context and the lasting m_state, to CarryOut, once for each effect.
 * Records kept in m_history let OnTabChange rebuild the rows. Survey records bypass the queue and
 * fill fixed rows. The queue and its guard have no lock, so calls belong on the widget's own
 * thread.
 */
#include "displays/data_list_view.h"

#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/windows/tarvel_dlg.h"
#include "displays/database_writer.h"
#include "displays/history_listing.h"
#include "platform/prompts.h"
#include "platform/window_link_qt.h"
#include "shared/message_ids.h"

#include <QHeaderView>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace {

// Columns map to fields by position, not by meaning: the survey list keeps its names in value and
// its measurements in precision. Any column beyond 2 yields time.
std::string& Field(displays::ListRowTexts& row, int column)
{
    switch (column) {
    case 0:
        return row.name;
    case 1:
        return row.value;
    case 2:
        return row.precision;
    default:
        return row.time;
    }
}

// Casting const away is harmless here: the other overload only selects a member, and the result is
// const again.
const std::string& Field(const displays::ListRowTexts& row, int column)
{
    return Field(const_cast<displays::ListRowTexts&>(row), column);
}

QFont ListFont()
{
    // "Arial" maps to an installed face through the program's substitutions.
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(CDataListView::kFontPoints);
    return font;
}

QTableView* MakeList(QWidget* parent, int id, CListTextModel* model, const QFont& font)
{
    auto* view = new QTableView(parent);
    view->setObjectName(QString::number(id));
    view->setModel(model);
    view->setFont(font);
    view->setFrameShape(QFrame::Box);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    // Fixed row heights: the list grows without limit and must not measure every row.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One height for all rows, taken from the font, so a larger font needs no change here.
    view->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(false);
    return view;
}

}  // namespace

// ---- CListTextModel

CListTextModel::CListTextModel(QStringList headings, QObject* parent)
    : QAbstractTableModel(parent), m_headings(std::move(headings))
{
}

int CListTextModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent must report 0; otherwise Qt would treat the
    // cells as branches of a tree.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CListTextModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_headings.size());
}

QVariant CListTextModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= m_rows.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (role != Qt::DisplayRole)
        return {};
    // The rows hold UTF-8 and are converted when a view asks for a cell, so appending a row costs
    // no conversion.
    return QString::fromStdString(Field(m_rows[static_cast<std::size_t>(index.row())], index.column()));
}

QVariant CListTextModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headings.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_headings[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

void CListTextModel::Append(Row row)
{
    // The new row's index is the old count: with 3 rows it is announced as 3 to 3. The
    // announcement must come before the vector grows, or the views' idea of the model no longer
    // matches it.
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void CListTextModel::Reset(std::vector<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CListTextModel::SetText(std::size_t row, int column, std::string text)
{
    // A missing row or column is ignored without notice. The bound is the number of headings, so
    // the survey model, with three, refuses column 3.
    if (row >= m_rows.size() || column < 0 || column >= m_headings.size())
        return;
    Field(m_rows[row], column) = std::move(text);
    const QModelIndex at = index(static_cast<int>(row), column);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

// ---- CDataListView

CDataListView::CDataListView(CMainFrame& frame, QWidget* parent)
    : QWidget(parent),
      m_frame(frame),
      m_target(this),
      m_convert([](int raw, const char* channel) { return TarvelDlg::CalVAR(raw, channel); }),
      m_clock([] { return platform::CurrentDateTime(); })
{
    setObjectName(QStringLiteral("CDataListView"));
    const QFont font = ListFont();

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QString::number(kTabStripId));
    m_tabs->setFont(font);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    for (const char* caption : {"解码数据", "测斜数据", "Gamma", "近钻头"})
        m_tabs->addTab(QString::fromUtf8(caption));
    m_tabs->setCurrentIndex(displays::kTabDecoded);

    m_listModel = new CListTextModel(
        {QStringLiteral("参数"), QStringLiteral("解码值"), QStringLiteral("解码精度"), QStringLiteral("时间")}, this);
    m_list = MakeList(this, kDecodedListId, m_listModel, font);
    const int widths[] = {90, 90, 80, 150};
    for (int c = 0; c < 4; ++c)
        m_list->setColumnWidth(c, widths[c]);

    // Column 0 of the survey list is kept out of sight; the names and values follow it.
    m_surveyModel = new CListTextModel({QString(), QStringLiteral("参数名称"), QStringLiteral("测量值")}, this);
    std::vector<displays::ListRowTexts> rows;
    rows.reserve(displays::kSurveyListRows);
    // The survey rows are made once, here. OnSurveyData later fills column 2 by row number, so the
    // order of these names must match the order of the values from SurveyListTexts.
    for (const char* name : displays::kSurveyListNames)
        rows.push_back({std::string(), name, std::string(), std::string()});
    m_surveyModel->Reset(std::move(rows));
    m_survey = MakeList(this, kSurveyListId, m_surveyModel, font);
    // A section cannot be narrower than the header's minimum, so the minimum has to drop to 1
    // before column 0 can shrink to one pixel.
    m_survey->horizontalHeader()->setMinimumSectionSize(1);
    m_survey->setColumnWidth(0, 1);
    m_survey->setColumnWidth(1, 140);
    m_survey->setColumnWidth(2, 100);
    m_survey->hide();

    // At least as wide as the tabs ask for. OnSize places the two lists but leaves the strip
    // alone.
    m_tabs->setGeometry(0, 0, std::max(width(), m_tabs->sizeHint().width()), kTabStripHeight);
    OnSize();

    // Connected last because adding the first tab and selecting one also emit currentChanged, and
    // OnTabChange uses the list and its model, which did not exist at that point.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int) { OnTabChange(); });

    m_link = new platform::WindowLink(this);
    m_wits = std::make_unique<displays::WitsSender>(*m_link);

    m_target.MapMessage(messages::WM_DECODED_RECORD, [this](const _uPulseCode& record, const platform::Message& m) {
        // The message delivers a const record, while OnDecodedValue takes one it may change, hence
        // the copy. A non-zero wParam marks a replayed value, so the run mode is not consulted on
        // this path.
        _uPulseCode copy = record;
        OnDecodedValue(copy, m.wParam != 0);
        return intptr_t{0};
    });
    m_target.MapMessage(
        messages::WM_REALTIME_DATA_UPDATE, [this](const ProbeRealtimeRecord& record, const platform::Message& m) {
            // A record with a non-zero lParam is left alone and answered with 0; one that is
            // passed on answers 1.
            if (m.lParam != 0)
                return intptr_t{0};
            OnSurveyData(record);
            return intptr_t{1};
        });
    m_target.MapMessage(
        messages::WM_REPLAY_TIME, [this](const platform::OleDateTime& time, const platform::Message&) {
            OnReplayTime(time);
            return intptr_t{1};
        });
}

CDataListView::~CDataListView() = default;

void CDataListView::SetLwdConverter(displays::LwdConverter convert)
{
    // Rows already listed keep their text; the new converter reaches them when OnTabChange
    // rebuilds the list.
    m_convert = std::move(convert);
}

void CDataListView::SetClock(std::function<platform::OleDateTime()> clock)
{
    m_clock = std::move(clock);
}

void CDataListView::OnDecodedValue(_uPulseCode& record, std::optional<bool> replayed)
{
    // Settled on arrival, before any waiting, because the run mode may have changed by the time a
    // queued value gets its turn.
    const bool fromReplay = replayed.value_or(m_frame.Line().RunMode() == displays::kReplayRunMode);
    if (m_handling) {
        // A box of the current value keeps the event loop turning: this one waits its turn.
        m_queue.emplace_back(record, fromReplay);
        return;
    }
    m_handling = true;
    HandleValue(record, fromReplay);
    // Values may still join while the queue drains. If B and C arrive during A, and D during B,
    // the order is A, B, C, D. The guard stays set until the queue is empty, so none of them
    // overtakes.
    while (!m_queue.empty()) {
        auto [next, nextReplayed] = m_queue.front();
        // The pair is copied out before the pop, so the record stays valid while HandleValue runs
        // and the queue grows.
        m_queue.pop_front();
        HandleValue(next, nextReplayed);
    }
    m_handling = false;
}

// Built for each value when it is handled. A value that waited is therefore converted with the
// tab, depth, coefficients and clock of that later moment; only its replayed flag dates from its
// arrival.
displays::DecodedValueContext CDataListView::Context(bool replayed) const
{
    displays::DecodedValueContext ctx;
    ctx.tab = m_tabs->currentIndex();
    // The mode the value was decoded in, not the one it is handled in: a live value handled
    // once a replay has begun is still live.
    const uint8_t mode = m_frame.Line().RunMode();
    ctx.runMode = replayed ? displays::kReplayRunMode : (mode == displays::kReplayRunMode ? uint8_t{0} : mode);
    ctx.bitDepth = m_frame.Shell().BitDepth();
    ctx.drillState = static_cast<uint8_t>(m_frame.Shell().GetDrillState());
    ctx.gamma = m_frame.Job().Coefficients();
    ctx.corrections = m_frame.Job().JobSettings();
    ctx.depthTestEnabled = m_frame.Shell().DepthTestEnabled() != 0;
    ctx.convert = m_convert;
    ctx.now = m_clock();
    return ctx;
}

void CDataListView::HandleValue(_uPulseCode& record, bool replayed)
{
    // The list of effects is complete before the first is carried out, so whatever happens during
    // a box cannot alter the remaining effects of this value.
    const displays::DecodedValueOutcome outcome = displays::ConvertDecodedValue(record, Context(replayed), m_state);
    for (const displays::DecodedValueEffect& effect : outcome.effects)
        CarryOut(effect);
}

void CDataListView::CarryOut(const displays::DecodedValueEffect& effect)
{
    using namespace displays;
    const FrameShell::DisplayPanes& panes = m_frame.Shell().Panes();
    // The branches have no final else: an effect type without one compiles and does nothing, so a
    // new alternative of the variant needs its own branch here.
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ListRowEffect>) {
                AppendRow(e.texts);
            } else if constexpr (std::is_same_v<E, DialPostEffect>) {
                // A pane that is absent has a null target, and its effect is dropped; the same
                // holds for the two posts below.
                if (panes.dialTarget)
                    panes.dialTarget->PostMessage(messages::WM_DATA_UPDATE, 0, e.lParam, e.value);
            } else if constexpr (std::is_same_v<E, GammaPostEffect>) {
                if (panes.gammaTarget)
                    panes.gammaTarget->PostMessage(messages::WM_GAMMA_RECORD, 0, e.lParam, e.record);
            } else if constexpr (std::is_same_v<E, ResPostEffect>) {
                if (panes.resTarget)
                    panes.resTarget->PostMessage(messages::WM_RES_RECORD, 0, e.lParam, e.record);
            } else if constexpr (std::is_same_v<E, DatabaseEffect>) {
                WriteDatabase(m_frame.Shell().DatabaseEnabled() != 0, e.time, e.depth, e.value, e.code);
            } else if constexpr (std::is_same_v<E, WitsEffect>) {
                m_wits->Send(e.input);
            } else if constexpr (std::is_same_v<E, DisplayValueEffect>) {
                m_frame.Line().SendDisplayValue(e.id, e.value);
            } else if constexpr (std::is_same_v<E, DecodeLogEffect>) {
                // The result is not needed: AppendDecodeLog reports a failure itself, and the
                // effects that follow still run.
                AppendDecodeLog(e.record);
            } else if constexpr (std::is_same_v<E, HistoryEffect>) {
                m_history.push_back(e.record);
            } else if constexpr (std::is_same_v<E, CoefficientBoxEffect>) {
                platform::MessageBoxRequest box;
                box.text = e.text;
                box.icon = platform::BoxIcon::Warning;
                box.singleKey = kGammaCoefficientBoxKey;
                platform::MessageBox(box);
            }
        },
        effect);
}

void CDataListView::AppendRow(const displays::ListRowTexts& texts)
{
    m_listModel->Append(texts);
    m_list->scrollToBottom();
}

void CDataListView::ShowLwdChannel(std::size_t row, const displays::ListRowTexts& texts)
{
    // A row past the end changes nothing, since SetText ignores it and index() then returns an
    // invalid index.
    for (int c = 0; c < 4; ++c)
        m_listModel->SetText(row, c, Field(texts, c));
    m_list->scrollTo(m_listModel->index(static_cast<int>(row), 0));
}

bool CDataListView::AppendDecodeLog(const _uPulseCode& record)
{
    const displays::DecodeLog::AppendResult result = m_decodeLog.Append(record);
    QStatusBar* bar = m_frame.statusBar();
    if (result.ok) {
        // A successful write takes down the notice an earlier failure left in the status bar.
        if (!bar->currentMessage().isEmpty())
            bar->clearMessage();
        return true;
    }
    if (result.showBox) {
        platform::MessageBoxRequest box;
        box.text = result.boxText;
        box.icon = platform::BoxIcon::Warning;
        box.singleKey = displays::kDecodeLogBoxKey;
        // When the call comes from CarryOut, m_handling is still set, so values that arrive while
        // this box is open go to the queue.
        platform::MessageBox(box);
    } else {
        bar->showMessage(QStringLiteral("%1 写入失败 %2 次")
                             .arg(QString::fromStdString(m_decodeLog.path().string()))
                             .arg(static_cast<qulonglong>(result.failures)));
    }
    return false;
}

void CDataListView::OnSurveyData(const ProbeRealtimeRecord& record)
{
    const GammaCoefficients& gamma = m_frame.Job().Coefficients();
    const PulseModeRecord& table = m_frame.Job().JobRecord();
    const displays::SurveyListUpdate update = displays::SurveyListTexts(
        record, m_frame.Job().JobSettings(), gamma, table.toolfaceThreshold, table.toolfaceBand, m_clock());
    // An ignored record leaves the list, the dashboard and the box flag as they were.
    if (update.ignored)
        return;
    for (std::size_t i = 0; i < update.values.size(); ++i)
        m_surveyModel->SetText(i, 2, update.values[i]);
    if (platform::MessageTarget* dial = m_frame.Shell().Panes().dialTarget) {
        // CarryOut posts this same message, while here it is sent, so the dashboard's handler has
        // to accept both kinds of delivery.
        for (const displays::DialPostEffect& post : update.dial)
            dial->SendMessage(messages::WM_DATA_UPDATE, 0, post.lParam, post.value);
    }
    if (update.gammaNotConverted) {
        if (!m_state.coefficientBoxShown) {
            // Set before the box opens, because the box keeps the event loop turning and another
            // survey record could otherwise open a second one. The flag lives in m_state, which
            // the decoded-value conversion also receives.
            m_state.coefficientBoxShown = true;
            platform::MessageBoxRequest box;
            box.text = displays::kGammaCoefficientText;
            box.icon = platform::BoxIcon::Warning;
            box.singleKey = displays::kGammaCoefficientBoxKey;
            platform::MessageBox(box);
        }
    }
}

void CDataListView::OnReplayTime(const platform::OleDateTime& time)
{
    const auto& rows = m_listModel->Rows();
    if (rows.empty())
        return;
    const std::string lastTime = rows.empty() ? std::string() : rows.back().time;
    // No text means the row is to stay as it is.
    const std::optional<std::string> text = displays::ReplayTimeText(rows.empty(), lastTime, time);
    if (!text)
        return;
    // The early return for an empty list keeps this subtraction from wrapping around.
    const std::size_t last = rows.size() - 1;
    m_listModel->SetText(last, 3, *text);
    m_list->scrollToBottom();
}

void CDataListView::OnTabChange()
{
    // Every record in the history is converted again for the chosen tab, and the model is reset
    // once instead of growing row by row.
    m_listModel->Reset(displays::BuildHistoryRows(m_history, m_tabs->currentIndex(), m_convert));
    m_list->scrollToBottom();
}

void CDataListView::SetDisplayMode(int mode)
{
    if (mode == 0) {
        m_survey->hide();
        m_tabs->show();
        m_list->show();
        // Only the rows go. m_history is kept, so the next tab change lists its records again.
        m_listModel->Clear();
    } else if (mode == 1) {
        m_tabs->hide();
        m_list->hide();
        m_survey->show();
    } else {
        // An unknown mode leaves both the widgets and m_displayMode unchanged.
        return;
    }
    m_displayMode = mode;
}

void CDataListView::OnSize()
{
    const int w = width();
    const int h = height();
    // Both lists are sized even though one is hidden, so SetDisplayMode needs no layout of its
    // own. The survey list also covers the strip's area, as the strip is hidden in that mode.
    m_survey->setGeometry(0, 0, w, h);
    // A pane 20 pixels high would give -4 below the 24-pixel strip; the height stops at 0.
    m_list->setGeometry(0, kTabStripHeight, w, std::max(0, h - kTabStripHeight));
}

void CDataListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnSize();
}
