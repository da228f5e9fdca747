#pragma once
// The gamma record view: the list pane of the logged gamma records ("Save/gmdepth.log"), the
// keep rules for records offered by the decoded-value list, and the point vector the dashboard
// draws. Row i of the list is record i of the main log; the list is a table view over a model of
// our own, since a drilled well's log holds tens of thousands of records.

#include "displays/gamma_log.h"
#include "platform/message_target.h"
#include "platform/ole_datetime.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class CCellTableModel;
class CMainFrame;
class CListCell;
class QMenu;
class QTableView;
struct CellEditDone;
struct GammaDepthRecord;

class CGammaView : public QWidget {
    Q_OBJECT

public:
    explicit CGammaView(CMainFrame& frame, QWidget* parent = nullptr);
    ~CGammaView() override;

    platform::MessageTarget& Target() { return m_target; }

    // Fills the list from the main log; the first curve is posted once the event loop runs, so
    // it reaches the dial pane the frame is given after this view was created.
    void OnInitialUpdate();
    // Refills the list from the main log (an empty list when there is none); posts nothing.
    void LoadGammaLog();
    // Empties the list and posts an empty curve; the logs and the channel flags stay.
    void ClearAll();
    // Builds a new m_gammaCurve from the list and posts it to the dial pane (WM_GM_DATA_READY).
    void PostCurve();

    // A record offered by the decoded-value list with its parameter code (WM_GAMMA_RECORD).
    intptr_t OnGammaRecord(const GammaDepthRecord& record, int code);
    // The gamma view's database row: Gamma(Time, Depth, API, Validate 1) when the file exists.
    void AddToDatabase(const platform::OleDateTime& time, float depth, float api);
    // Asks, then drops the selected rows' records from the main log and the rows from the list.
    void OnDeleteRows();
    // The editor's commit (WM_CELL_EDIT_DONE): the cell it was opened over gets the text.
    intptr_t OnCellEditDone(const CellEditDone& done);
    // The depth dialog rewrote the log's depths (WM_GAMMA_DEPTH_CORRECTED): reload and post.
    intptr_t OnGammaDepthCorrected();

    // List notifications, as the window system drives them; public so tests can reach them.
    void OnItemActivate(int row, int column);
    void OnListClick(int row, int column);
    void OnListRClick(const QPoint& globalPos);
    // The drawing and range commands of menu 349 (ids of row_menu).
    void OnCommand(int commandId);

    QTableView* List() const { return m_list; }
    CListCell* Editor() const { return m_editor; }
    QMenu* RowMenu() const { return m_rowMenu; }
    int RowCount() const;
    // The text a cell shows (column 0 the row index).
    QString CellText(int row, int column) const;
    const displays::GammaChannelFlags& ChannelFlags() const { return m_channelFlags; }
    int EditRow() const { return m_editRow; }
    int EditColumn() const { return m_editColumn; }

    // The gamma panel's full scale: -1 AUTO, else API (the range commands set it).
    int32_t GammaRange() const { return m_gammaRange; }
    void SetGammaRange(int32_t range) { m_gammaRange = range; }
    // The curve last posted to the dial pane (empty before the first post).
    const displays::GammaCurveSnapshot& GammaCurve() const { return m_gammaCurve; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ListRecords;

    void ReportStatus(const std::string& text);
    // The list shows these records, numbered from 0.
    void ShowRecords(std::vector<GammaDepthRecord> records);

    CMainFrame& m_frame;
    platform::MessageTarget m_target;
    int32_t m_gammaRange = 300;
    displays::GammaCurveSnapshot m_gammaCurve = std::make_shared<const std::vector<GammaPlotPoint>>();
    displays::GammaLogs m_logs;
    // Which channels are logged at the current depth. There is one view for the program's whole
    // life, so these live as long as the program; only OnGammaRecord touches them.
    displays::GammaChannelFlags m_channelFlags{};
    // The list's rows (the texts typed into edited cells) over their records and curve points.
    CCellTableModel* m_model = nullptr;
    std::shared_ptr<ListRecords> m_records;
    QTableView* m_list = nullptr;
    CListCell* m_editor = nullptr;
    QMenu* m_rowMenu = nullptr;
    int m_editRow = -1;
    int m_editColumn = -1;
    bool m_editorOpen = false;  // opened over a cell and not yet committed
};
