/*
 * Loads the trajectory file into a read-only list and turns its rows into the survey stations kept
 * by the frame. Each DoModal call reads the file again before the dialog runs, so the stations are
 * settled by the time the user sees the list. The rows pass through m_rows, which feeds both the
 * list and the station build. Because the stations belong to the frame, callers can use them after
 * the dialog has closed.
 */
#include "curves/tables/trace_dlg.h"

#include "curves/frame/main_frame.h"
#include "platform/prompts.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

namespace tessaly {

namespace {

struct TraceColumn {
    const char* heading;
    int width;
};

// The entries stand in the order of the cells in a trajectory row, as both are indexed by the same
// column number. An extra entry fails to compile, but a missing one would leave a null heading and
// zero width.
constexpr std::array<TraceColumn, kTraceColumns> kColumns{{
    {"序号", 45},
    {"测深(米)", 80},
    {"井斜(°)", 80},
    {"方位(°)", 80},
    {"垂深(米)", 80},
    {"东坐标(米)", 80},
    {"北坐标(米)", 80},
    {"狗腿度(°/30米)", 80},
}};

}  // namespace

CTraceDlg::CTraceDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CTraceDlg"));
    setProperty("dialogId", kDialogId);
    setWindowTitle(QString::fromUtf8("轨迹计算"));
    setModal(true);

    m_list = new QTableWidget(0, static_cast<int>(kTraceColumns), this);
    m_list->setObjectName(QStringLiteral("id%1").arg(kIdList));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    QStringList headings;
    for (std::size_t c = 0; c < kTraceColumns; ++c) {
        headings << QString::fromUtf8(kColumns[c].heading);
        m_list->setColumnWidth(static_cast<int>(c), kColumns[c].width);
    }
    m_list->setHorizontalHeaderLabels(headings);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    // The columns take 45 + 7 × 80 = 605 pixels, so a width of 680 leaves 75 for the frame and a
    // scroll bar.
    resize(680, 320);
}

int CTraceDlg::DoModal()
{
    // Loading comes before exec, so a box about the file appears ahead of the dialog itself.
    OnInitDialog();
    return exec();
}

void CTraceDlg::OnInitDialog()
{
    LoadTrace();
}

void CTraceDlg::LoadTrace()
{
    // The old rows go first, so a missing file shows an empty list rather than the previous
    // trajectory.
    m_list->setRowCount(0);
    m_rows.clear();
    TraceReadResult read = ReadTraceTable(kTracePath);
    if (read.fileMissing) {
        platform::MessageBox(kMissingText, kCaption, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return;
    }
    m_rows = std::move(read.rows);
    // The row count must be set before the cells, since the table ignores items placed outside its
    // range. It owns the items it accepts and deletes them when the rows are cleared.
    m_list->setRowCount(static_cast<int>(m_rows.size()));
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        for (std::size_t c = 0; c < kTraceColumns; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdU16String(m_rows[r][c]));
            item->setTextAlignment(Qt::AlignCenter);
            m_list->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
    if (!read.ok) {
        // A damaged file never replaces the stations of a good one.
        platform::MessageBox(kDamagedText, kCaption, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return;
    }
    BuildStationVector();
}

void CTraceDlg::BuildStationVector()
{
    FrameVariables(this).surveyStations = BuildStations(m_rows);
}

}  // namespace tessaly
