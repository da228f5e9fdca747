#pragma once
// The gamma data table: the rows of "Save/gmdepth.log" as cell texts in ten columns, edited in
// place, sorted, deleted, depth-shifted and scaled, given true vertical depths from the
// trajectory, and turned into the plot records of the tracks and the print records. Its context
// menu (310) also reaches the interpolation and the exports.

#include "curves/tables/cell_table_pane.h"
#include "curves/interpolation/gamma_interpolation.h"
#include "curves/interpolation/gamma_interpolation_log.h"
#include "curves/tables/gamma_table_logic.h"
#include "curves/frame/program_variables.h"

#include <cstdint>
#include <string>
#include <vector>

class CGmSmoothDlg;

namespace tessaly {

class CDepthModifyDlg;
class CTraceDlg;

class CTessalyListView : public CCellTablePane {
    Q_OBJECT
public:
    // Menu 310.
    static constexpr int kMenuId = 310;
    static constexpr int kIdLoadRawData = 32771;          // "加载原始数据"
    static constexpr int kIdSort = 32802;                 // "排序"
    static constexpr int kIdGmInterpolate = 32772;        // "GM插值"
    static constexpr int kIdSaveInterpolation = 32773;    // "插值保存(S)"
    static constexpr int kIdLoadInterpolation = 32774;    // "插值读取(R)"
    static constexpr int kIdComputeTvd = 32779;           // "计算垂深"
    static constexpr int kIdImportExcel = 32775;          // "读取Excel"
    static constexpr int kIdExportExcel = 32776;          // "导出Excel"
    static constexpr int kIdExportTvdInterpolation = 32778;  // "导出垂深插值"
    static constexpr int kIdCorrectData = 32780;          // "数据修正"
    static constexpr int kIdDrawCurves = 32785;           // "绘图"
    static constexpr int kIdRangeAuto = 32793;            // "量程" > "AUTO" ... "1000"
    static constexpr int kIdRange100 = 32794;
    static constexpr int kIdRange200 = 32795;
    static constexpr int kIdRange300 = 32796;
    static constexpr int kIdRange500 = 32797;
    static constexpr int kIdRange800 = 32799;
    static constexpr int kIdRange1000 = 32800;
    static constexpr int kIdDeleteRows = 32803;           // "删除"
    static constexpr int kIdExportTimeDepth = 32804;      // "导出表中时深"

    static constexpr char kDeleteQuestion[] = "操作将会删除显示的记录，是否继续？";
    static constexpr char kCorrectionRefused[] = "修正结果超出范围";
    static constexpr char kImportNoSheet[] = "没有工作表“井深伽马数据”";
    static constexpr char kImportTooFewColumns[] = "工作表“井深伽马数据”少于10列";
    static constexpr char kExportDone[] = "导出成功";
    static constexpr char kExportCaption[] = "导出Excel";
    static constexpr char kExportTvdCaption[] = "导出TVD插值";
    static constexpr char kExportTimeDepthCaption[] = "DONE";
    static constexpr char kNoRowsText[] = "表格中没有数据";
    static constexpr char kNoDepthText[] = "所选范围内没有井深数据";
    static constexpr char kTooManySamplesText[] = "插值点数过多，请加大插值间隔";
    static constexpr char kInterpolatedText[] = "插值完毕！";
    static constexpr char kInterpolateCaption[] = "插值";
    static constexpr char kInterpolationSavedText[] = "插值数据保存完毕！";
    static constexpr char kInterpolationSaveCaption[] = "插值保存";
    static constexpr char kInterpolationMissingText[] = "未找到gmdepth_cz.log";
    static constexpr char kInterpolationLoadedText[] = "插值数据读取完毕！";

    explicit CTessalyListView(QWidget* parent = nullptr);
    ~CTessalyListView() override;

    // ---- Commands of menu 310
    // Replaces the rows by the records of "Save/gmdepth.log"; a log that cannot be read leaves
    // the table as it was and says why.
    void OnLoadRawData();
    // Ascending MD, rows of equal MD in their table order; row numbers are kept.
    void OnSort();
    // Asks, then removes the selected rows and numbers the rest from 0.
    void OnDeleteRows();
    // Depth shift and value scaling of the selected rows through the correction dialog.
    void OnCorrectData();
    // The trajectory dialog, then the TVD column from its stations.
    void OnComputeTvd();
    void FillTvdFromStations();
    // Rebuilds m_plotRecords and sends them to the tracks and the title strip.
    void OnDrawCurves();
    // Gamma full scale of the plots (-1 automatic), then a draw.
    void OnRange(int32_t range);
    // The print settings dialog; on OK the print records are rebuilt.
    void OnPrintInfoSettings();
    // Replaces the rows by the sheet "井深伽马数据" of a workbook; the whole sheet is read before
    // the table changes, so a workbook that cannot be imported leaves it as it was.
    void OnImportExcel();
    // The rows into a new workbook: every row, or one per 0.1 m change of the TVD.
    void OnExportExcel();
    void OnExportTvdInterpolation();
    // MD and time of every row into "Save/timedepth.log", then into a workbook.
    void OnExportTimeDepth();
    // Re-samples the selected stretch (every row when none is selected) at the interval the
    // settings dialog hands back; the stretch's rows give way to the new rows.
    void OnGmInterpolate();
    // All rows into "Save/gmdepth_cz.log", keeping the records the main program appended since
    // the table last read a gamma log or wrote this one.
    void OnSaveInterpolation();
    // The rows of "Save/gmdepth_cz.log" in ascending MD; a log that cannot be read leaves the
    // table as it was.
    void OnLoadInterpolation();

    CDepthModifyDlg& CorrectionDialog() { return *m_modifyDlg; }
    CTraceDlg& TraceDialog() { return *m_traceDlg; }
    CGmSmoothDlg& SmoothDialog() { return *m_smoothDlg; }

    // The plot records of the last draw: the tracks read them by address when they paint.
    const std::vector<GmPlotRecord>& PlotRecords() const { return m_plotRecords; }
    void SetPlotRecords(std::vector<GmPlotRecord> records) { m_plotRecords = std::move(records); }
    // Gamma full scale of the plots: -1 automatic, else 100, 200, 300, 500, 800 or 1000 API.
    int32_t GammaRange() const { return m_gammaRange; }
    void SetGammaRange(int32_t range) { m_gammaRange = range; }
    // The interpolation's interval, start and end MD (m) and jitter, kept between runs.
    curves::InterpolationSettings Interpolation() const;
    void SetInterpolation(const curves::InterpolationSettings& settings);

private:
    void CreateMenu();
    // One record per row whose depth cell is not empty, into `out`.
    void BuildPlotRecords(int depthColumn, std::vector<GmPlotRecord>& out) const;
    void ShowLoadError(const std::string& text);
    // The texts of a row, columns 0 to 9 (UTF-8).
    std::vector<std::string> RowTexts(int row) const;

    CDepthModifyDlg* m_modifyDlg = nullptr;
    CTraceDlg* m_traceDlg = nullptr;
    CGmSmoothDlg* m_smoothDlg = nullptr;

    std::vector<GmPlotRecord> m_plotRecords;
    int32_t m_gammaRange = -1;
    float m_interpInterval = 0.1f;
    float m_interpFrom = 0.0f;
    float m_interpTo = 1.0f;
    uint8_t m_interpJitter = 0;
    // "Save/gmdepth_cz.log" as of the table's last loading of a gamma log or saving of that log.
    curves::GammaLogState m_czState;
};

}  // namespace tessaly
