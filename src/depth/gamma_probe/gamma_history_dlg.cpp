/*
 * Fills one table with rows from the probe's memory, from the depth log or from the merge of the
 * two, and keeps the records behind them in separate lists, so that a merge works from the lists
 * and not from the displayed text. A probe read-out runs on replies: OnReadProbe clears the old
 * data and asks for the record count, a route installed at the end stores that count, and
 * OnProbeRecord then adds each record it is handed. ApplyTvd works on the table's own text
 * instead, using the survey stations in the frame's variables.
 */
#include "depth/gamma_probe/gamma_history_dlg.h"

#include "core/devices/device_replies.h"
#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "shared/dialog_buttons.h"
#include "depth/reply_box.h"
#include "platform/prompts.h"
#include "platform/qt_text.h"
#include "platform/text.h"
#include "shared/edit_list_ctrl.h"
#include "shared/typed_cells.h"
#include "shared/utilities.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

using depth::BoxAfterDispatch;
using depth::InformationBox;

struct Column {
    const char* heading;
    int width;
};
// The order must match the kHistory...Column indices, because cells are written and read back by
// position. Leaving an entry out still compiles and gives a column with a null heading and width
// 0.
constexpr Column kColumns[depth::kGammaHistoryColumns] = {
    {"序号", 50}, {"测深", 70}, {"垂深", 70}, {"伽马(CPS)", 100}, {"上伽马(CPS)", 100}, {"下伽马(CPS)", 100},
    {"状态", 70}, {"时间", 150},
};

}  // namespace

CGmHisDlg::CGmHisDlg(CMainFrame& frame, QWidget* parent)
    : QDialog(parent, Qt::Window), m_frame(frame), m_storageDlg(frame, this), m_traceDlg(frame, this)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    m_table = new CEditListCtrl(this);
    m_table->setObjectName(QStringLiteral("list%1").arg(kTable));
    for (int c = 0; c < depth::kGammaHistoryColumns; ++c)
        m_table->InsertColumn(c, QString::fromUtf8(kColumns[c].heading), Qt::AlignCenter, kColumns[c].width);
    layout->addWidget(m_table);

    AddReadOutStatusRow(this, layout, kProgress, kCountText, kNotTransferredText, m_progress, m_countText);
    static constexpr DialogButtonEntry<CGmHisDlg> kButtons[] = {
        {kReadProbeButton, "读探管数据", &CGmHisDlg::OnReadProbe},
        {kReadDepthLogButton, "读井深记录", &CGmHisDlg::OnReadDepthLog},
        {kComputeTvdButton, "计算垂深", &CGmHisDlg::OnComputeTvd},
        {kMergeButton, "合成", &CGmHisDlg::OnMerge},
        {kStorageButton, "存储设置", &CGmHisDlg::OnStorageSettings},
        {kExportButton, "数据导出", &CGmHisDlg::OnExport},
        {kImportButton, "数据导入", &CGmHisDlg::OnImport},
        {kPrintButton, "打印", &CGmHisDlg::OnPrint},
    };
    AddDialogButtonRow<CGmHisDlg>(this, layout, kButtons);
}

CGmHisDlg::~CGmHisDlg() = default;

void CGmHisDlg::ShowFromCommand()
{
    // Placement and registration happen once, so a window the user has moved comes back where it
    // was left. The flag stays set while the window is hidden, and the reply routes test it before
    // they show the "no records" box.
    if (!m_created) {
        m_created = true;
        move(kScreenX, kScreenY);
        m_frame.Shell().RegisterModelessWindow(this);
    }
    show();
    raise();
}

void CGmHisDlg::reject()
{
    // Hiding directly bypasses QDialog::done, so no result is set and no finished signal is sent.
    hide();
}

void CGmHisDlg::accept()
{
    hide();
}

// Puts the row below the existing ones and fills its remaining cells at the index InsertItem
// returns. Probe, depth log, merged and imported rows all enter the table here.
void CGmHisDlg::AppendRow(const depth::HistoryRow& row)
{
    const int r = m_table->InsertItem(m_table->GetItemCount(), platform::QtText(row[0]));
    for (int c = 1; c < depth::kGammaHistoryColumns; ++c)
        m_table->SetItemText(r, c, platform::QtText(row[static_cast<std::size_t>(c)]));
}

// Reads the row back from the table, so the result includes computed TVDs and any edited cells,
// which the record lists do not hold.
depth::HistoryRow CGmHisDlg::RowTexts(int row) const
{
    depth::HistoryRow texts;
    for (int c = 0; c < depth::kGammaHistoryColumns; ++c)
        texts[static_cast<std::size_t>(c)] = m_table->GetItemText(row, c).toStdString();
    return texts;
}

// ---- Probe memory

void CGmHisDlg::OnReadProbe()
{
    // Old rows and probe records go before the request because each reply only appends. The depth
    // records stay, so a depth log read earlier can still be merged with the new read-out.
    m_table->DeleteAllItems();
    m_probeRecords.clear();
    // Taken once, so every record of this read-out is dated against the same moment. A stored
    // record has only a day of month: read out on 5 May, day 28 means 28 April; read out on 5
    // March, day 30 means 30 January, as February has no such day.
    m_readOutTime = m_frame.Line().Now();
    m_frame.Line().GammaReadRecordCount();
}

void CGmHisDlg::OnProbeRecord(uint32_t index, std::span<const uint8_t, depth::kStoredGammaRecordSize> record)
{
    // The sum is made in 64 bits because index 4294967295 plus 1 would wrap to 0 in 32 bits and
    // pass the test. While the count is still 0, every record is ignored.
    if (static_cast<uint64_t>(index) + 1 > m_recordCount)
        return;
    const GammaDepthRecord converted = depth::ConvertStoredRecord(record, m_frame.Job().Coefficients(), m_readOutTime);
    m_probeRecords.push_back(converted);
    AppendRow(depth::ProbeRecordRow(index, converted));
    // With a count of 200, index 49 is the 50th record and shows 25 percent.
    m_progress->setValue(depth::ReadOutProgress(index, m_recordCount));
    m_countText->setText(platform::QtText(depth::ReadOutCountText(index, m_recordCount)));
    // The index marks the end, not the number of rows: with a count of 500, the record with index
    // 499 brings up the box.
    if (static_cast<uint64_t>(index) + 1 == m_recordCount)
        BoxAfterDispatch(this, InformationBox(kReadOutDoneText, kReadOutDoneCaption));
}

// ---- Depth log, merge and TVD

void CGmHisDlg::OnReadDepthLog()
{
    const depth::DepthLogRead read = depth::ReadDepthLogRecords(depth::kDepthLogPath);
    // The list is replaced only after both error returns, so a missing, unreadable or oversized
    // log leaves the earlier depth records and the table as they were.
    if (read.status == depth::DepthLogReadStatus::NoFile) {
        platform::MessageBox(kNoDepthLogText);
        return;
    }
    if (read.status == depth::DepthLogReadStatus::Failed || read.status == depth::DepthLogReadStatus::TooLarge) {
        platform::MessageBox(read.error, {}, platform::BoxButtons::Ok,
                             read.status == depth::DepthLogReadStatus::Failed ? platform::BoxIcon::Error
                                                                               : platform::BoxIcon::Warning);
        return;
    }
    m_depthRecords = read.records;
    // The position is taken anew for each record, so depth rows continue below what is already
    // listed: after 120 probe rows, the first depth record gets position 120.
    for (const DepthLogRecord& record : m_depthRecords)
        AppendRow(depth::DepthLogRow(m_table->GetItemCount(), record));
    // With an empty log and an empty table the last row would be -1, which has no item to scroll
    // to.
    if (!m_depthRecords.empty())
        m_table->scrollToItem(m_table->item(m_table->GetItemCount() - 1, 0));
    platform::MessageBox(kDepthLogReadText);
}

void CGmHisDlg::OnMerge()
{
    // Both lists must already be filled, in either order. If one is empty there are no pairs, and
    // the table ends up empty.
    m_mergedRecords = depth::MergeByTime(m_depthRecords, m_probeRecords);
    m_table->DeleteAllItems();
    for (std::size_t i = 0; i < m_mergedRecords.size(); ++i)
        AppendRow(depth::MergedRow(static_cast<int>(i), m_mergedRecords[i]));
    // Stations already loaded give the merged rows their TVD at once, without opening the trace
    // dialog.
    if (!m_frame.Variables().surveyStations.empty())
        ApplyTvd();
}

void CGmHisDlg::ApplyTvd()
{
    const std::vector<SurveyStation>& stations = m_frame.Variables().surveyStations;
    // A depth needs a station on each side, so a single station can give no TVD.
    if (stations.size() < 2)
        return;
    char text[32];
    for (int r = 0; r < m_table->GetItemCount(); ++r) {
        const QString mdText = m_table->GetItemText(r, depth::kHistoryMdColumn);
        // A row read from the probe alone has no depth, and so no TVD.
        if (mdText.isEmpty())
            continue;
        const float md = CellFloat(mdText.toStdU16String());
        // Between a station at MD 100, TVD 100 and one at MD 130, TVD 128, a straight line puts MD
        // 115 at TVD 114.
        const std::optional<float> tvd = depth::TvdAtDepth(md, stations);
        // A depth that no pair of stations brackets leaves its TVD cell untouched.
        if (!tvd)
            continue;
        std::snprintf(text, sizeof text, "%0.2f", static_cast<double>(*tvd));
        m_table->SetItemText(r, depth::kHistoryTvdColumn, QString::fromLatin1(text));
    }
}

void CGmHisDlg::OnComputeTvd()
{
    // The depth cells are checked before the trace dialog opens, so a bad entry stops the command
    // before the user works on the survey. Blank depths are allowed, since probe rows have none
    // and ApplyTvd passes over them.
    static constexpr TypedColumn kDepths[] = {{depth::kHistoryMdColumn, kLengthRange, true}};
    if (!TypedCellsRead(*m_table, kDepths))
        return;
    m_traceDlg.ShowModal();
    // The stations are looked up only after the modal dialog has closed, so changes made there
    // count.
    if (!m_frame.Variables().surveyStations.empty())
        ApplyTvd();
}

void CGmHisDlg::OnStorageSettings()
{
    m_storageDlg.ShowModal();
}

// ---- The frame's command and the routes

void InstallGammaHistoryCommand(CMainFrame& frame)
{
    // A long-lived member of the frame; its window is placed and registered on the first command.
    QPointer<CGmHisDlg> dialog = new CGmHisDlg(frame, &frame);
    // The lambda holds a QPointer, which turns null when the dialog is destroyed, so a late
    // command does nothing instead of using a dead object. The routes below rely on the same
    // check.
    frame.Shell().RegisterCommand(cmd::kGammaHistory, [dialog] {
        if (dialog)
            dialog->ShowFromCommand();
    });
    AddGammaStorageRoutes(frame, &dialog->StorageDialog());

    // Gamma reply 3: the count, always kept; a count of 0 tells the user while the window exists.
    // A record of the 14 bytes it needs goes to the table.
    frame.Line().AddRoute(DeviceKind::Gamma, gammareply::kStored, [dialog](const DeviceFrame& reply) {
        if (!dialog)
            return false;
        const std::optional<GammaStoredReply> parsed = ParseGammaStoredReply(reply.Payload());
        if (!parsed)
            return false;
        if (const auto* count = std::get_if<ProbeRecordCount>(&*parsed)) {
            // The count has to be stored before records arrive, because OnProbeRecord measures
            // each index against it.
            dialog->SetRecordCount(count->count);
            if (count->count == 0 && dialog->WindowCreated())
                BoxAfterDispatch(dialog, InformationBox(CGmHisDlg::kNoRecordsText, CGmHisDlg::kNoRecordsCaption));
            return true;
        }
        const auto& stored = std::get<StoredGammaRecord>(*parsed);
        // This check must come before the fixed-size span is built, as the span takes 14 bytes on
        // trust and would read past a shorter reply. Of a longer reply only the first 14 bytes are
        // used.
        if (stored.bytes.size() < depth::kStoredGammaRecordSize)
            return false;
        dialog->OnProbeRecord(stored.number,
                              std::span<const uint8_t, depth::kStoredGammaRecordSize>(stored.bytes.data(),
                                                                                      depth::kStoredGammaRecordSize));
        return true;
    });
    // Probe reply 3: a count of 0 tells the user while this window exists; its 10-byte record
    // form is too short for a stored gamma record and is refused.
    frame.Line().AddRoute(DeviceKind::Probe, probereply::kStored, [dialog](const DeviceFrame& reply) {
        if (!dialog || !dialog->WindowCreated())
            return false;
        const std::span<const uint8_t> payload = reply.Payload();
        // Only the 4-byte count form gets past this point.
        if (payload.size() != 4)
            return false;
        const std::optional<ProbeStoredReply> parsed = ParseProbeStoredReply(payload, 1);
        const auto* count = parsed ? std::get_if<ProbeRecordCount>(&*parsed) : nullptr;
        // A count other than 0 is declined here and not stored: the read-out's count comes only
        // from the gamma route above.
        if (!count || count->count != 0)
            return false;
        platform::MessageBoxRequest box;
        box.text = CGmHisDlg::kNoRecordsText;
        BoxAfterDispatch(dialog, std::move(box));
        return true;
    });
}
