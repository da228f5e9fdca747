#pragma once
// "探管数据记录" (dialog 326): the directional probe's stored surveys read out one by one, each
// computed with the probe's calibration and listed, the list kept in "Save/IncProbe.log" and
// exported to a workbook. A long-lived window of the frame, shown modally without an event loop
// of its own; each showing starts with an empty table.

#include "core/devices/device_replies.h"
#include "depth/directional_probe/probe_memory.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class CMainFrame;
class QLabel;
class QProgressBar;
class QTableWidget;

class CHisDataDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 326;
    static constexpr const char* kCaption = "探管数据记录";
    static constexpr int kTable = 1050;
    static constexpr int kProgress = 1068;
    static constexpr int kCountText = 1075;
    static constexpr int kSettingsButton = 1054;
    static constexpr int kReadProbeButton = 1049;
    static constexpr int kSaveLogButton = 1053;
    static constexpr int kLoadLogButton = 1055;
    static constexpr int kExportButton = 1056;
    static constexpr const char* kNotTransferredText = "记录条数：未传输";
    static constexpr const char* kNoRecordsText = "探管中没有存储数据！";
    static constexpr const char* kReadOutDoneText = "读取完毕";
    static constexpr const char* kReadOutDoneCaption = "读取探管数据";
    static constexpr const char* kEmptyTableText = "表格中没有数据！";
    static constexpr const char* kSavedText = "保存成功！";
    static constexpr const char* kNoFileText = "文件未找到！";
    static constexpr const char* kLoadedText = "读取成功！";
    static constexpr const char* kExportCaption = "导出EXCEL";
    static constexpr const char* kExportedText = "导出完毕";
    static constexpr const char* kTableKeptText = "表格未改变。";

    explicit CHisDataDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~CHisDataDlg() override;

    // Shows the window modally and returns at once: the table starts empty, the progress at 0
    // and the count text as it was first.
    void ShowModal();
    // Whether the window exists (is shown).
    bool WindowExists() const { return isVisible(); }

    // A stored survey from the probe: computed by the frame's data format and listed at its
    // index (at the end when the table has fewer rows). With a count announced, the progress
    // and the count text follow, and the last record tells the user after the dispatch.
    void AddProbeRecord(ProbeStoredRecord stored);
    void SetRecordCount(uint32_t count) { m_recordCount = count; }
    uint32_t RecordCount() const { return m_recordCount; }

    void OnReadProbe();
    void OnSaveLog();
    void OnLoadLog();
    void OnExportExcel();
    void OnSettings();

    // What "设置" opens after asking the probe for its storage settings: the frame's storage
    // settings dialog, shown modally.
    void SetStorageSettingsOpener(std::function<void()> open) { m_openStorageSettings = std::move(open); }

    QTableWidget* Table() const { return m_table; }
    QProgressBar* Progress() const { return m_progress; }
    QLabel* CountText() const { return m_countText; }
    // The texts of row r, columns 0 to 19.
    depth::ProbeMemoryRow RowTexts(int row) const;

private:
    void SetRow(int row, const depth::ProbeMemoryRow& texts);
    int InsertRow(int at);

    CMainFrame& m_frame;
    QTableWidget* m_table = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_countText = nullptr;
    uint32_t m_recordCount = 0;
    std::function<void()> m_openStorageSettings;
};

// "历史数据管理" (32847) and the routes of the probe's stored surveys; the dialog lives as long
// as the frame. Returns it, for the storage settings opener the frame connects.
CHisDataDlg* InstallHistoryDataCommand(CMainFrame& frame);
