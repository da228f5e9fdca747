#pragma once
// The resistivity record view: the list pane of the logged resistivity records
// ("Save/resDepth.log"), the keep rules for records offered by the decoded-value list, and the
// plot vector the dashboard draws.

#include "displays/res_log.h"
#include "platform/message_target.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CCellTableModel;
class CMainFrame;
class CListCell;
struct CellEditDone;
class CResSelDataDlg;
class QMenu;
class QTableView;

class CResView : public QWidget {
    Q_OBJECT

public:
    // Menu 394, popup "电阻率编辑".
    static constexpr int kMenuId = 394;
    static constexpr int kIdSelectChannels = 33015;  // "选择显示数据"
    static constexpr int kIdDeleteRows = 33016;      // "删除"
    static constexpr int kChannelShownWidth = 62;

    // Builds the list and runs OnInitialUpdate; the first curve is posted once the event loop
    // runs, after the frame knows its panes.
    explicit CResView(CMainFrame& frame, QWidget* parent = nullptr);
    ~CResView() override;

    platform::MessageTarget& Target() { return m_target; }

    // Deletes all rows; the logs, the flags and the plot vector stay.
    void ClearList();
    // Builds a new m_resPlot from the list and posts it to the dial pane (WM_RES_PLOT_READY).
    void PostCurve();

    // Loads the channel selection, sizes the columns, fills the list from the main log and
    // posts the curve (queued, see the constructor).
    void OnInitialUpdate();
    // Channel column widths from the selection dialog's flags: 62 shown, 0 hidden.
    void ApplyColumnSelection();
    // Refills the list from the main log (row i = record i); posts nothing.
    void LoadResLog();

    // Handlers, as the window system drives them; public so the frame and tests can reach them.
    intptr_t OnResRecord(const ResDepthRecord& record, int code);  // WM_RES_RECORD
    intptr_t OnCellEditDone(const CellEditDone& done);             // WM_CELL_EDIT_DONE from the editor
    void OnDeleteRows();                                           // 33016 and the Delete key
    void OnSelectChannels();                                       // 33015
    void OnItemActivate(int row, int column);
    void OnListClick(int row, int column);

    // The plot vector last posted to the dial pane (empty before the first post).
    const displays::ResPlotSnapshot& ResPlot() const { return m_resPlot; }

    // What the window shows.
    QTableView* List() const { return m_list; }
    int RowCount() const;
    QString CellText(int row, int column) const;
    QMenu* ContextMenu() const { return m_menu; }
    CListCell* Editor() const { return m_editor; }
    CResSelDataDlg& SelectionDialog() const { return *m_selDlg; }
    const displays::ResChannelFlags& Flags() const { return m_flags; }

private:
    struct ListRecords;

    // The list shows these records, numbered from 0.
    void ShowRecords(const std::vector<ResDepthRecord>& records);
    void AddRow(const ResDepthRecord& record);
    void SetCellText(int row, int column, const std::string& text);
    void ReportError(const std::string& text);

    CMainFrame& m_frame;
    platform::MessageTarget m_target;
    displays::ResPlotSnapshot m_resPlot = std::make_shared<const std::vector<ResDepthRecord>>();
    displays::ResLogs m_logs;
    displays::ResChannelFlags m_flags{};
    QTableView* m_list = nullptr;
    // The list's rows (the texts typed into edited cells) over their records and plot texts.
    CCellTableModel* m_model = nullptr;
    std::shared_ptr<ListRecords> m_records;
    CListCell* m_editor = nullptr;
    QMenu* m_menu = nullptr;
    CResSelDataDlg* m_selDlg = nullptr;
    int m_editRow = -1;
    int m_editColumn = -1;
    std::vector<displays::ResPlotCells> m_plotScratch;
};
