// The gamma table's window: its columns, context menu 310, the cell editor and the loading of
// the raw log.
#include "curves/tables/tessaly_list_view.h"

#include "curves/frame/menu_bitmaps.h"

#include "curves/tables/depth_modify_dlg.h"
#include "curves/interpolation/gm_smooth_dlg.h"
#include "curves/tables/trace_dlg.h"
#include "curves/interpolation/interpolation_log.h"
#include "platform/prompts.h"
#include "platform/qt_text.h"
#include "platform/text.h"
#include "shared/list_cell.h"
#include "shared/message_ids.h"
#include "shared/whole_log_read.h"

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

// An entry's position is its column number. Moving or inserting one means that kColMd, kColTime
// and the column numbers understood by GammaRecordText and GammaRecordNumber must follow.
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

CTessalyListView::CTessalyListView(QWidget* parent)
    : CCellTablePane("CTessalyListView", "gammaTable", GammaColumns(), curves::kColMd, curves::kColTime, parent)
{
    // The dialogs are made once with the pane, not each time a command runs.
    m_modifyDlg = new CDepthModifyDlg(this);
    m_traceDlg = new CTraceDlg(this);
    m_smoothDlg = new CGmSmoothDlg(this);
    CreateMenu();
}

CTessalyListView::~CTessalyListView() = default;

// Builds the context menu in display order. Each command is made through AddCommand and connected
// through Guarded, except the range entries, whose handler needs an argument.
void CTessalyListView::CreateMenu()
{
    m_menu = new QMenu(this);
    // The object name carries the menu's number, so the menu can be found by name among the pane's
    // children.
    m_menu->setObjectName(QStringLiteral("menu%1").arg(kMenuId));
    const auto add = [this](QMenu* menu, const char* caption, int id, int bitmap) {
        return AddCommand(menu, caption, id, bitmap);
    };
    connect(add(m_menu, "加载原始数据", kIdLoadRawData, 314), &QAction::triggered, this,
            Guarded(&CTessalyListView::OnLoadRawData));
    connect(add(m_menu, "排序", kIdSort, 0), &QAction::triggered, this, Guarded(&CTessalyListView::OnSort));
    connect(add(m_menu, "GM插值", kIdGmInterpolate, 318), &QAction::triggered, this,
            Guarded(&CTessalyListView::OnGmInterpolate));
    connect(add(m_menu, "插值保存(S)", kIdSaveInterpolation, 319), &QAction::triggered, this,
            Guarded(&CTessalyListView::OnSaveInterpolation));
    connect(add(m_menu, "插值读取(R)", kIdLoadInterpolation, 320), &QAction::triggered, this,
            Guarded(&CTessalyListView::OnLoadInterpolation));
    connect(add(m_menu, "计算垂深", kIdComputeTvd, 325), &QAction::triggered, this, Guarded(&CTessalyListView::OnComputeTvd));
    m_menu->addSeparator();
    connect(add(m_menu, "读取Excel", kIdImportExcel, 317), &QAction::triggered, this, Guarded(&CTessalyListView::OnImportExcel));
    connect(add(m_menu, "导出Excel", kIdExportExcel, 317), &QAction::triggered, this, Guarded(&CTessalyListView::OnExportExcel));
    connect(add(m_menu, "导出垂深插值", kIdExportTvdInterpolation, 317), &QAction::triggered, this,
            Guarded(&CTessalyListView::OnExportTvdInterpolation));
    m_menu->addSeparator();
    connect(add(m_menu, "数据修正", kIdCorrectData, 326), &QAction::triggered, this, Guarded(&CTessalyListView::OnCorrectData));
    connect(add(m_menu, "绘图", kIdDrawCurves, 332), &QAction::triggered, this, Guarded(&CTessalyListView::OnDrawCurves));
    QMenu* range = m_menu->addMenu(QString::fromUtf8("量程"));
    range->setObjectName(QStringLiteral("rangeMenu"));
    // Pairs each command with the value OnRange receives. The negative value only changes the
    // caption to "AUTO"; it is passed on as -1.
    const std::pair<int, int32_t> ranges[] = {{kIdRangeAuto, -1}, {kIdRange100, 100}, {kIdRange200, 200},
                                              {kIdRange300, 300}, {kIdRange500, 500}, {kIdRange800, 800},
                                              {kIdRange1000, 1000}};
    for (const auto& [id, value] : ranges) {
        const std::string caption = value < 0 ? std::string("AUTO") : std::to_string(value);
        // The value is captured by copy because `ranges` is gone once CreateMenu returns, long
        // before the action is triggered. The lambda calls WithinMemory itself, since it has to
        // pass the value along.
        connect(add(range, caption.c_str(), id, 0), &QAction::triggered, this, [this, value] {
            WithinMemory(kCommandNoMemoryText, [this, value] { OnRange(value); });
        });
    }
    connect(add(m_menu, "删除", kIdDeleteRows, 0), &QAction::triggered, this, Guarded(&CTessalyListView::OnDeleteRows));
    connect(add(m_menu, "导出表中时深", kIdExportTimeDepth, 0), &QAction::triggered, this,
            Guarded(&CTessalyListView::OnExportTimeDepth));
    m_menu->addSeparator();
}

// Shows the reason a read failed as a warning without a caption.
void CTessalyListView::ShowLoadError(const std::string& text)
{
    platform::MessageBox(text, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
}

// Replaces the table with the raw gamma log. The steps run in a fixed order: finish the open edit,
// note the copy log's state, read the raw log, swap the rows, and only then adopt the noted state.
// Unlike the resistivity load, it filters nothing: each record read becomes a row.
void CTessalyListView::OnLoadRawData()
{
    CommitOpenEdit();
    // The message is built before the lambda runs, not at the moment memory has run out.
    WithinMemory(TooLargeToHoldText(curves::kGammaLogPath), [this] {
        // The copy log as it is before the raw log is read: whatever the main program appends
        // from now on is not in the table, and a save keeps it.
        curves::GammaLogState czState = curves::CaptureGammaLogState();
        // The whole records are copied under the log's lock in one read, so the main program's
        // appends wait only for that copy; the rows are built after. A failing read changes
        // nothing.
        curves::RecordLogRead read =
            curves::ReadWholeRecordLog(curves::kGammaLogPath, GammaDepthRecord::kSize, curves::kMaxGammaLogRecords);
        // A missing log is no error: the table is emptied without a box, and the copy log's state
        // still replaces the old one, so a later save works from the state noted above.
        if (read.status == curves::RecordLogReadStatus::Missing) {
            m_model->Clear();
            m_czState = czState;
            return;
        }
        // Returns before the model or m_czState is touched, so the old rows and the state that
        // belongs to them stay together.
        if (read.status != curves::RecordLogReadStatus::Loaded) {
            ShowLoadError(read.error);
            return;
        }
        // Both callbacks below share this one buffer, which lives as long as either of them does.
        // The bytes are moved out of `read`, not copied, so the count has to come from the new
        // vector.
        auto records = std::make_shared<std::vector<uint8_t>>(std::move(read.records));
        const std::size_t loaded = records->size() / GammaDepthRecord::kSize;
        // The model gets a row count and two readers instead of finished texts. Each reader finds
        // its record by offset: source row 3 starts at 3 * kSize.
        m_model->Load(
            loaded,
            [records](std::size_t source, int column) {
                return curves::GammaRecordText(records->data() + source * GammaDepthRecord::kSize, column);
            },
            [records](std::size_t source, int column) -> std::optional<CCellTableModel::SourceNumber> {
                const auto value =
                    curves::GammaRecordNumber(records->data() + source * GammaDepthRecord::kSize, column);
                // Two kinds of nothing are kept apart: no result at all is passed on as nullopt,
                // while a result marked empty still reaches the model as a SourceNumber.
                if (!value)
                    return std::nullopt;
                return CCellTableModel::SourceNumber{value->empty, value->number};
            });
        // The open edit was committed before the load, so an editor still visible here holds text
        // for a cell of the replaced rows. Discarding it keeps that text out of the new ones.
        if (m_editor->isVisible())
            m_editor->Discard();
        // Set last, so a load that runs out of memory leaves the known state as it was.
        m_czState = czState;
    });
}

}  // namespace tessaly
