#pragma once
// Hookload calibration (dialog 342, "钩载标定"), a member of the depth dialog shown modally by its
// button "钩载标定". The user collects (load, raw sample) pairs in table 1116 while timer 1 polls
// the depth unit (the readings reach the depth dialog, whose latest raw hookload "采样" takes),
// fits load = slope × sample + intercept, plots the pairs and the line, keeps the pairs as named
// records of "Save/hookload.ini" and on "应用" hands the record's index, the slope and the
// intercept to the depth dialog.

#include "depth/calibration/hookload_plot.h"
#include "depth/calibration/winch_sel_dlg.h"
#include "platform/message_target.h"

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CEditListCtrl;
class CMainFrame;
class QLineEdit;
class QPainter;
class QPushButton;

namespace depth {
class DepthTracker;
}

class CHookLoadDlg : public QDialog, private CWinchSelDlg::Owner {
    Q_OBJECT

public:
    static constexpr int kDialogId = 342;
    static constexpr const char* kCaption = "钩载标定";
    static constexpr int kTable = 1116;
    static constexpr int kCrew = 1104;       // beside "井队号"
    static constexpr int kWell = 1105;       // beside "井号"
    static constexpr int kPlotArea = 1134;
    static constexpr int kStartStop = 1103;  // "开始标定" / "停止标定"
    static constexpr int kSample = 1107;     // "采样"
    static constexpr int kClearList = 1108;  // "清空列表"
    static constexpr int kLoad = 1112;       // "载入"
    static constexpr int kSave = 1109;       // "保存"
    static constexpr int kApply = 1110;      // "应用"
    static constexpr int kSampleTimer = 1;
    static constexpr int kSampleMs = 1000;
    static constexpr int kMaxNameChars = 31;
    static constexpr int kPlotWidth = 360;
    static constexpr int kPlotHeight = 260;
    static constexpr const char* kStartText = "开始标定";
    static constexpr const char* kStopText = "停止标定";
    static constexpr const char* kNoFileText = "未找到配置文件";
    static constexpr const char* kNoCrewText = "请输入队号";
    static constexpr const char* kNoWellText = "请输入井号";
    static constexpr const char* kNoRowsText = "数据不能为空";
    static constexpr const char* kNoFitText = "标定数据不足，无法拟合！";

    CHookLoadDlg(CMainFrame& frame, depth::DepthTracker& tracker, QWidget* parent);
    ~CHookLoadDlg() override;

    // OnInitDialog, then the modal loop.
    int DoModal();

    void OnInitDialog();
    void OnStartStop();
    void OnSample();
    void OnClearList();
    void OnLoad();
    void OnSave();
    void OnApply();
    void OnTimer(int timerId);

    // A row: the next row number, then "%0.0f" of load and sample.
    void AddPoint(float load, float sample);
    // Slope and intercept from the table's rows (none when the line is not defined).
    void FitLine();
    // Index of the record named by the crew and well numbers; -1 when there is none.
    int32_t FindRecordIndex() const;
    // The plot into a painter on a bitmap of size.
    void DrawPlot(QPainter& painter, const QSize& size) const;
    // The plot as the plot area shows it (the off-screen bitmap of OnPaint).
    QImage RenderPlot() const;

    std::optional<depth::HookloadFit> Fit() const { return m_fit; }
    const std::u16string& Crew() const { return m_crew; }
    const std::u16string& Well() const { return m_well; }
    CEditListCtrl* Table() const { return m_table; }
    QLineEdit* Edit(int id) const;
    QPushButton* Button(int id) const;
    QWidget* PlotArea() const { return m_plotArea; }
    CWinchSelDlg& Picker() { return *m_picker; }
    bool Sampling() const;

    void done(int result) override;

private:
    // The static control 1134 whose painting is OnPaint (with the drawing).
    static QWidget* MakePlotArea(CHookLoadDlg& dialog);
    // The table's rows as its cells read (the lax number rule).
    std::vector<depth::HookloadRow> Rows() const;
    // Edits to crew and well; then the checks and the file. False when nothing was written.
    bool SaveRecord();
    void StopSampling();
    void TakeHookloadRecord(const depth::HookloadCalibration& record) override;

    CMainFrame& m_frame;
    depth::DepthTracker& m_tracker;
    platform::MessageTarget m_target;
    CEditListCtrl* m_table = nullptr;
    QWidget* m_plotArea = nullptr;
    CWinchSelDlg* m_picker = nullptr;
    QPushButton* m_startStop = nullptr;
    std::u16string m_crew;
    std::u16string m_well;
    std::optional<depth::HookloadFit> m_fit;
};
