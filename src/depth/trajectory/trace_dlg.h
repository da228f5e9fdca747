#pragma once
// The trajectory table ("轨迹计算", dialog 351): survey stations typed or pasted (measured depth,
// inclination, azimuth), their TVD, east and north by minimum curvature from the first row, the
// table kept in "Save/trace.trg" and the stations in the frame's surveyStations. Each showing
// starts from the file; the table changes the file only on "保存" and "确定".

#include "depth/trajectory/trace_calculation.h"

#include <QDialog>

#include <filesystem>

class CEditListCtrl;
class CMainFrame;

class CTraceDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 351;
    static constexpr const char* kCaption = "轨迹计算";
    static constexpr int kTable = 1136;
    static constexpr int kCalculateButton = 3;  // "计算"
    static constexpr int kSaveButton = 1139;    // "保存"
    static constexpr int kOkButton = 1;         // "确定"
    static constexpr int kClearButton = 1140;   // "清空"
    static constexpr int kCancelButton = 2;     // "取消"
    static constexpr const char* kCalculatedText = "计算完毕！";
    static constexpr const char* kSavedText = "保存完毕！";
    static constexpr const char* kSavedCaption = "轨迹保存";
    static constexpr const char* kClearQuestion = "是否删除当前数据？";
    static constexpr const char* kClearCaption = "请确认";

    explicit CTraceDlg(CMainFrame& frame, QWidget* parent = nullptr, std::filesystem::path path = depth::kTracePath);
    ~CTraceDlg() override;

    // Every showing: an empty table, then the file.
    void OnInitDialog();
    // The modal showing of the menu command.
    int ShowModal();

    bool ValidateTable();
    void Calculate();
    void BuildStationVector();
    void LoadTrace();
    // False when nothing was written (empty table, a cell too long, a file error).
    bool SaveTrace();
    void ClearTrace();
    void OnOK();

    CEditListCtrl* Table() const { return m_table; }

private:
    // The cells as they stand, and back.
    TraceTable Rows() const;
    void SetRows(const TraceTable& rows);
    // SaveTrace's answer: written, or why not.
    enum class SaveOutcome { Written, EmptyTable, NotWritten };
    SaveOutcome Save();

    CMainFrame& m_frame;
    std::filesystem::path m_path;
    CEditListCtrl* m_table = nullptr;
};

// "井眼轨迹计算" (32910): the frame's trajectory dialog, shown modally.
void InstallTrajectoryCommand(CMainFrame& frame);
