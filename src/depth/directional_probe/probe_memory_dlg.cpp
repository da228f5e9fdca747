/*
 * Lists the surveys a directional probe has stored, one table row per reply, each computed with
 * the job's calibration before it is shown. Control starts at the registered frame command: with
 * the probe linked it requests the calibration block, and the handler of that read-out queues the
 * showing; without a link the window opens at once. The read button then asks for the record
 * count, and the reply route hands the count and the surveys to the dialog, which measures its
 * progress by that count. The route turns replies away while the window is hidden.
 */
#include "depth/directional_probe/probe_memory_dlg.h"

#include "core/devices/probe_transfer.h"
#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "shared/dialog_buttons.h"
#include "depth/gamma_probe/gamma_history.h"
#include "depth/reply_box.h"
#include "platform/prompts.h"
#include "platform/prompts_qt.h"
#include "platform/qt_text.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {

struct Column {
    const char* heading;
    int width;
};
// Entry c heads cell c of a ProbeMemoryRow, so the order here must follow the order of the row
// texts. A list that is too short still compiles and leaves the last columns with a null heading
// and width 0.
constexpr Column kColumns[depth::kProbeMemoryColumns] = {
    {"", 30},         {"序号", 50},       {"测深", 60},   {"井斜", 60},   {"方位", 60},
    {"地磁倾角", 60}, {"重力工具面", 60}, {"磁性工具面", 60}, {"温度", 60}, {"电压", 60},
    {"时间", 130},    {"泵状态", 60},     {"GT", 60},     {"MT", 60},     {"Gx", 60},
    {"Gy", 60},       {"Gz", 60},         {"Mx", 60},     {"My", 60},     {"Mz", 60},
};

constexpr const char* kWaitText = "参数读取中，请稍候……";
constexpr const char* kWaitCaption = "稍候……";

}  // namespace

CHisDataDlg::CHisDataDlg(CMainFrame& frame, QWidget* parent) : QDialog(parent), m_frame(frame)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    m_table = new QTableWidget(0, depth::kProbeMemoryColumns, this);
    m_table->setObjectName(QStringLiteral("list%1").arg(kTable));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(true);
    m_table->verticalHeader()->hide();
    for (int c = 0; c < depth::kProbeMemoryColumns; ++c) {
        auto* heading = new QTableWidgetItem(QString::fromUtf8(kColumns[c].heading));
        heading->setTextAlignment(Qt::AlignCenter);
        m_table->setHorizontalHeaderItem(c, heading);
        m_table->setColumnWidth(c, kColumns[c].width);
    }
    layout->addWidget(m_table);

    // The helper fills m_progress and m_countText, which ShowModal and AddProbeRecord use without
    // a null check.
    AddReadOutStatusRow(this, layout, kProgress, kCountText, kNotTransferredText, m_progress, m_countText);
    static constexpr DialogButtonEntry<CHisDataDlg> kButtons[] = {
        {kSettingsButton, "设置", &CHisDataDlg::OnSettings},
        {kReadProbeButton, "读取探管数据", &CHisDataDlg::OnReadProbe},
        {kSaveLogButton, "保存IncProbe.log", &CHisDataDlg::OnSaveLog},
        {kLoadLogButton, "读取IncProbe.log", &CHisDataDlg::OnLoadLog},
        {kExportButton, "导出Excel", &CHisDataDlg::OnExportExcel},
    };
    AddDialogButtonRow<CHisDataDlg>(this, layout, kButtons);
}

CHisDataDlg::~CHisDataDlg() = default;

void CHisDataDlg::ShowModal()
{
    // A window already open is just raised, so a second showing does not wipe rows that are still
    // arriving or not yet saved.
    if (isVisible()) {
        raise();
        return;
    }
    m_table->setRowCount(0);
    m_progress->setValue(0);
    m_countText->setText(QString::fromUtf8(kNotTransferredText));
    // The modal flag was set in the constructor, so show() is enough to block the frame's other
    // input while its event loop goes on delivering probe replies.
    show();
    raise();
    activateWindow();
}

// Gives the new row an item in each column. SetRow and OnLoadLog write through item() without a
// null check, so a row must come from here before it gets its texts.
int CHisDataDlg::InsertRow(int at)
{
    m_table->insertRow(at);
    for (int c = 0; c < depth::kProbeMemoryColumns; ++c) {
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        if (c == 0) {
            // The check box of the first column; its mark is not used.
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        m_table->setItem(at, c, item);
    }
    return at;
}

void CHisDataDlg::SetRow(int row, const depth::ProbeMemoryRow& texts)
{
    for (int c = 0; c < depth::kProbeMemoryColumns; ++c)
        m_table->item(row, c)->setText(platform::QtText(texts[static_cast<std::size_t>(c)]));
}

depth::ProbeMemoryRow CHisDataDlg::RowTexts(int row) const
{
    depth::ProbeMemoryRow texts;
    for (int c = 0; c < depth::kProbeMemoryColumns; ++c) {
        const QTableWidgetItem* item = m_table->item(row, c);
        texts[static_cast<std::size_t>(c)] = item ? item->text().toStdString() : std::string();
    }
    return texts;
}

// ---- The read-out

void CHisDataDlg::OnReadProbe()
{
    // The table is emptied before the request because replies insert rows and replace none: a
    // second read-out would otherwise push the old rows down and mix with them.
    m_table->setRowCount(0);
    m_frame.Line().ReadProbeRecordCount();
}

void CHisDataDlg::AddProbeRecord(ProbeStoredRecord stored)
{
    const JobSession& job = m_frame.Job();
    // The raw values are replaced by the computed survey before any text is made. The parameter is
    // a copy, so the caller's record stays raw.
    stored.record = depth::ComputeStoredSurvey(stored.record, job.DataFormat(), job.Calibration(), job.CalibrationCoeffs());
    const int rows = m_table->rowCount();
    // With 5 rows in the table, index 2 is inserted as row 2 and moves the old row 2 down, while
    // index 9 goes to the end as row 5. Comparing as unsigned sends an index too large for int to
    // the end as well, so the cast happens only for an index below the row count.
    const int at = stored.index < static_cast<uint32_t>(rows) ? static_cast<int>(stored.index) : rows;
    SetRow(InsertRow(at), depth::ProbeSurveyRow(stored));

    // Without a count there is nothing to measure the read-out against.
    if (m_recordCount == 0)
        return;
    m_progress->setValue(depth::ReadOutProgress(stored.index, m_recordCount));
    m_countText->setText(platform::QtText(depth::ReadOutCountText(stored.index, m_recordCount)));
    // The index counts from 0: with 120 records announced, index 119 ends the read-out. The test
    // looks at the index of this reply, not at how many rows have arrived.
    if (static_cast<uint64_t>(stored.index) + 1 == m_recordCount)
        depth::BoxAfterDispatch(this, depth::InformationBox(kReadOutDoneText, kReadOutDoneCaption));
}

void CHisDataDlg::OnSettings()
{
    m_frame.Line().ReadStorageSettings();
    // The opener is empty until SetStorageSettingsOpener is called, and calling an empty
    // std::function would throw.
    if (m_openStorageSettings)
        m_openStorageSettings();
}

// ---- The frame's command and the routes

CHisDataDlg* InstallHistoryDataCommand(CMainFrame& frame)
{
    // The frame is the parent and owns the dialog. The callbacks below hold a QPointer, which
    // turns null when the dialog is destroyed, so a late reply or command returns early instead of
    // touching a dead window.
    QPointer<CHisDataDlg> dialog = new CHisDataDlg(frame, &frame);

    // The wait box of the calibration read-out, by its index among the open boxes, while open.
    auto waitBox = std::make_shared<std::optional<int>>();
    frame.Line().SetCalibrationReadHandler([dialog, waitBox](const CalibrationReadOutcome& outcome) {
        // The index is empty when the user has already dismissed the box or none was opened;
        // ending a box by a stale index could close a different one.
        if (*waitBox) {
            platform::EndOpenMessageBox(**waitBox, platform::BoxResult::Ok);
            waitBox->reset();
        }
        // A failed read-out left the calibration as it was: no survey is computed with it.
        if (outcome.outcome != ChunkOutcome::Completed || !dialog)
            return;
        // Opened once the dispatch has returned, and without an event loop of its own.
        QMetaObject::invokeMethod(
            dialog, [dialog] { dialog->ShowModal(); }, Qt::QueuedConnection);
    });
    frame.Shell().RegisterCommand(cmd::kHistoryData, [&frame, dialog, waitBox] {
        if (!dialog)
            return;
        // Without a linked probe no calibration is requested and no wait box is opened. The window
        // still shows, so a saved log can be loaded and exported.
        if ((frame.Line().LinkFlags() & RigLine::kProbeLinked) == 0) {
            dialog->ShowModal();
            return;
        }
        frame.Line().RequestCalibrationBlock();
        *waitBox = platform::OpenMessageBoxCount();
        // The number of boxes open beforehand is the index this one gets: with two open, it is
        // index 2. It is noted before the call because the call returns when the box has been
        // closed, by the handler above or by the user; the reset afterwards covers the second
        // case.
        platform::MessageBox(kWaitText, kWaitCaption);
        waitBox->reset();
    });

    // Probe reply 3 while the window exists: the count (0 tells the user after the dispatch) or
    // a stored survey in the layout of the frame's data format. The 10-byte gamma form is not
    // for this window.
    frame.Line().AddRoute(DeviceKind::Probe, probereply::kStored, [&frame, dialog](const DeviceFrame& reply) {
        if (!dialog || !dialog->WindowExists())
            return false;
        const std::span<const uint8_t> payload = reply.Payload();
        if (payload.size() == 10)
            return false;
        // The data format is taken from the job at each reply, the same source AddProbeRecord uses
        // for the computation, so parsing and computing follow one format.
        const std::optional<ProbeStoredReply> parsed = ParseProbeStoredReply(payload, frame.Job().DataFormat());
        if (!parsed)
            return false;
        if (const auto* count = std::get_if<ProbeRecordCount>(&*parsed)) {
            // The count is stored even when it is 0; AddProbeRecord then lists records without
            // moving the progress.
            dialog->SetRecordCount(count->count);
            if (count->count == 0) {
                platform::MessageBoxRequest box;
                box.text = CHisDataDlg::kNoRecordsText;
                depth::BoxAfterDispatch(dialog, std::move(box));
            }
            return true;
        }
        const auto* stored = std::get_if<ProbeStoredRecord>(&*parsed);
        if (!stored)
            return false;
        dialog->AddProbeRecord(*stored);
        return true;
    });
    return dialog;
}
