#pragma once
// The resistivity data table: the records of "Save/resDepth.log" (or of the interpolated
// "Save/resDepth_cz.log") as cell texts in 60 columns, the 55 channels shown or hidden by the
// channel selection. Edited in place, sorted, deleted, depth-shifted and scaled, gap-filled and
// re-sampled, saved as the interpolated log, exchanged with workbooks (sheet "LWD") and turned
// into the plot vector of the tracks and the title strip. Context menu 339.

#include "curves/tables/cell_table_pane.h"
#include "curves/interpolation/interpolation_log.h"
#include "curves/interpolation/interpolation_plan.h"
#include "curves/tables/res_table_logic.h"
#include "shared/res_depth_record.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCurveOptionDlg;
class CGmSmoothDlg;
class CResSelDataDlg;

namespace tessaly {

class CDepthModifyDlg;

class CResCurveListView : public CCellTablePane {
    Q_OBJECT
public:
    // Menu 339.
    static constexpr int kMenuId = 339;
    static constexpr int kIdLoadRawData = 32806;        // "加载原始数据"
    static constexpr int kIdSort = 32819;               // "排序"
    static constexpr int kIdResInterpolate = 32817;     // "RES插值"
    static constexpr int kIdSaveInterpolation = 32822;  // "插值保存"
    static constexpr int kIdLoadInterpolation = 32823;  // "插值读取"
    static constexpr int kIdImportExcel = 32808;        // "读取Excel"
    static constexpr int kIdExportExcel = 32811;        // "导出Excel"
    static constexpr int kIdDrawCurves = 32834;         // "绘图"
    static constexpr int kIdCorrectData = 32827;        // "数据修正"
    static constexpr int kIdSelectDisplayData = 32813;  // "选择显示数据"
    static constexpr int kIdDeleteRows = 32825;         // "删除"
    static constexpr int kIdFillGaps = 32815;           // "补数"
    static constexpr int kIdCurveOptions = 32836;       // "绘图选项"

    // Columns: 0 row number, 1 MD, 2 TVD, 3 + i channel i, 58 state, 59 time.
    static constexpr int kColumnCount = static_cast<int>(curves::kResTableColumns);
    static constexpr int kColMd = curves::kResColMd;
    static constexpr int kColTvd = curves::kResColTvd;
    static constexpr int kColFirstChannel = curves::kResColFirstChannel;
    static constexpr int kColLastChannel = curves::kResColLastChannel;
    static constexpr int kColState = curves::kResColState;
    static constexpr int kColTime = curves::kResColTime;
    static constexpr int kShownChannelWidth = 62;

    static constexpr char kDeleteQuestion[] = "操作将会删除显示的记录，是否继续？";
    static constexpr char kCorrectionRefused[] = "修正结果超出范围";
    static constexpr char kNoRows[] = "表格中没有数据";
    static constexpr char kSheet[] = "LWD";
    static constexpr char kImportNoSheet[] = "没有工作表“LWD”";
    static constexpr char kImportTooFewColumns[] = "工作表“LWD”少于60列";
    static constexpr char kExportDone[] = "导出成功";
    static constexpr char kExportCaption[] = "导出Excel";
    static constexpr char kNoDepthText[] = "所选范围内没有井深数据";
    static constexpr char kTooManySamplesText[] = "插值点数过多，请加大插值间隔";
    static constexpr char kInterpolationDone[] = "插值完毕！";
    static constexpr char kInterpolationCaption[] = "插值";
    static constexpr char kSaveDone[] = "插值数据保存完毕！";
    static constexpr char kSaveCaption[] = "插值保存";

    // The set-up: columns, cell editor, disabled header, the selection loaded and applied.
    explicit CResCurveListView(QWidget* parent = nullptr);
    ~CResCurveListView() override;

    // ---- Columns
    // A channel column is shown when its width is not 0.
    bool ColumnShown(int column) const;
    // The widths of the channel columns from the selection: 62 shown, 0 hidden.
    void ApplyColumnVisibility();

    // ---- Commands of menu 339
    // Replaces the rows by the records of "Save/resDepth.log" (every record with a channel above
    // 0, every channel filled whatever is shown), then draws. A log that cannot be read leaves
    // the table as it was and says why.
    void OnLoadRawData();
    // The same from "Save/resDepth_cz.log".
    void OnLoadInterpolation();
    // Ascending MD, rows of equal MD in their table order, then a draw; row numbers are kept.
    void OnSort();
    // Asks; on Yes removes the selected rows and numbers the rest from 0. Draws either way.
    void OnDeleteRows();
    // Depth shift of the selected rows and scaling of the menu cell's column (1 to 57).
    void OnCorrectData();
    // Rebuilds m_plotRecords and sends it to the tracks and the title strip.
    void OnDrawCurves();
    void OnSelectDisplayData();
    void OnCurveOptions();
    // "补数": the empty cells of the shown channels from their neighbours.
    void OnFillGaps();
    // "RES插值": the selected range re-sampled at the dialog's interval.
    void OnResInterpolate();
    // "插值保存": the rows into "Save/resDepth_cz.log", the main program's later appends kept.
    void OnSaveInterpolation();
    // Sheet "LWD" of a workbook replaces the rows; the whole sheet is read first.
    void OnImportExcel();
    // The shown columns into sheet "LWD" of a new workbook.
    void OnExportExcel();

    CResSelDataDlg& SelectionDialog() { return *m_selDlg; }
    CCurveOptionDlg& CurveOptionDialog() { return *m_curveOptionDlg; }
    CDepthModifyDlg& CorrectionDialog() { return *m_modifyDlg; }
    CGmSmoothDlg& InterpolationDialog() { return *m_smoothDlg; }

    // The plot vector of the last draw: the tracks read it by address when they paint.
    const std::vector<ResDepthRecord>& PlotRecords() const { return *m_plotRecords; }
    void SetPlotRecords(std::vector<ResDepthRecord> records)
    {
        m_plotRecords = std::make_shared<const std::vector<ResDepthRecord>>(std::move(records));
    }
    // "RES插值" settings, kept between runs: interval, start and end MD (m), jitter.
    curves::InterpolationSettings Interpolation() const;
    void SetInterpolation(const curves::InterpolationSettings& settings);

protected:
    // An edit is drawn at once.
    void CellEdited() override;

private:
    void CreateMenu();
    // Loads one of the two logs into the rows.
    void LoadLog(const char* path);
    void ShowFileError(const std::string& text);
    // The texts of a row, columns 0 to 59 (UTF-8).
    curves::ResTableRow TableRow(int row) const;
    // The shown flags of the channels, in channel order.
    curves::ResChannelFlags ShownChannels() const;

    CResSelDataDlg* m_selDlg = nullptr;
    CCurveOptionDlg* m_curveOptionDlg = nullptr;
    CDepthModifyDlg* m_modifyDlg = nullptr;
    CGmSmoothDlg* m_smoothDlg = nullptr;
    // "Save/resDepth_cz.log" as of the last load or save: what the main program appended since is
    // kept by the next save.
    curves::InterpolationLogState m_logState;
    // Never changed once made, so the snapshot the tracks are sent is this vector itself: a log at
    // the cap is not held twice.
    std::shared_ptr<const std::vector<ResDepthRecord>> m_plotRecords =
        std::make_shared<const std::vector<ResDepthRecord>>();
    float m_interpInterval = 0.1f;
    float m_interpFrom = 0.0f;
    float m_interpTo = 1.0f;
    bool m_interpJitter = false;
};

}  // namespace tessaly
