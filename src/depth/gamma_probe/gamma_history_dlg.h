#pragma once
// "gamma历史数据管理" (dialog 355): the gamma probe's memory read out record by record, the hole-depth
// log "Save/depth.log" read in, the two paired by time into measured depth and gamma, TVD from the
// survey stations, and the table exported to or imported from an Excel workbook or printed. A
// modeless window of the frame, hidden (never destroyed) when closed: the table and the record
// lists stay until the program ends.

#include "depth/gamma_probe/gamma_history.h"
#include "depth/gamma_probe/gm_log_set_dlg.h"
#include "depth/trajectory/trace_dlg.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

class CEditListCtrl;
class CMainFrame;
class QLabel;
class QProgressBar;

class CGmHisDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 355;
    static constexpr const char* kCaption = "gamma历史数据管理";
    static constexpr int kTable = 1136;
    static constexpr int kProgress = 1155;
    static constexpr int kCountText = 1212;
    static constexpr int kReadProbeButton = 1153;
    static constexpr int kReadDepthLogButton = 1157;
    static constexpr int kComputeTvdButton = 1158;
    static constexpr int kMergeButton = 1156;
    static constexpr int kStorageButton = 1159;
    static constexpr int kExportButton = 1161;
    static constexpr int kImportButton = 1162;
    static constexpr int kPrintButton = 1160;
    static constexpr int kScreenX = 80;
    static constexpr int kScreenY = 180;
    static constexpr const char* kNotTransferredText = "记录条数：未传输";
    static constexpr const char* kNoRecordsText = "探管中没有存储数据！";
    static constexpr const char* kNoRecordsCaption = "读取伽马探管数据";
    static constexpr const char* kReadOutDoneText = "读取完毕, 请断电!";
    static constexpr const char* kReadOutDoneCaption = "读取探管数据";
    static constexpr const char* kNoDepthLogText = "文件未找到！";
    static constexpr const char* kDepthLogReadText = "读取成功！";
    static constexpr const char* kSavedText = "保存成功";

    explicit CGmHisDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~CGmHisDlg() override;

    // The frame's command: the first time places the window; every time shows it.
    void ShowFromCommand();
    bool WindowCreated() const { return m_created; }

    // A stored record from the probe (its 14 bytes): ignored when index + 1 is above the count.
    void OnProbeRecord(uint32_t index, std::span<const uint8_t, depth::kStoredGammaRecordSize> record);
    void SetRecordCount(uint32_t count) { m_recordCount = count; }
    uint32_t RecordCount() const { return m_recordCount; }

    void OnReadProbe();
    void OnReadDepthLog();
    void OnMerge();
    void OnComputeTvd();
    // The TVD of every row whose "测深" lies between two consecutive survey stations.
    void ApplyTvd();
    void OnStorageSettings();
    void OnExport();
    void OnImport();
    void OnPrint();
    static float InterpolateLinear(float x, float x1, float y1, float x2, float y2)
    {
        return depth::InterpolateLinear(x, x1, y1, x2, y2);
    }

    // Esc, Enter and the close box only hide the window.
    void reject() override;
    void accept() override;

    CEditListCtrl* Table() const { return m_table; }
    QProgressBar* Progress() const { return m_progress; }
    QLabel* CountText() const { return m_countText; }
    CGmLogSetDlg& StorageDialog() { return m_storageDlg; }
    CTraceDlg& TraceDialog() { return m_traceDlg; }
    const std::vector<GammaDepthRecord>& ProbeRecords() const { return m_probeRecords; }
    const std::vector<DepthLogRecord>& DepthRecords() const { return m_depthRecords; }
    const std::vector<GammaDepthRecord>& MergedRecords() const { return m_mergedRecords; }

private:
    void AppendRow(const depth::HistoryRow& row);
    depth::HistoryRow RowTexts(int row) const;

    CMainFrame& m_frame;
    CGmLogSetDlg m_storageDlg;
    CTraceDlg m_traceDlg;
    std::vector<GammaDepthRecord> m_probeRecords;
    std::vector<DepthLogRecord> m_depthRecords;
    std::vector<GammaDepthRecord> m_mergedRecords;
    CEditListCtrl* m_table = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_countText = nullptr;
    uint32_t m_recordCount = 0;
    // When "读探管数据" was pressed: the year and month the stored records are dated by.
    platform::DateTimeFields m_readOutTime;
    bool m_created = false;
};

// "伽马历史数据" (32918) and the routes of the gamma probe's memory and storage answers.
void InstallGammaHistoryCommand(CMainFrame& frame);
