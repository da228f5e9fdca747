#pragma once
// The curve editor's main frame, titled "LWD数据处理" (the main program finds it by that title):
// seven fixed panes in three splitters whose bars cannot be dragged, the gamma or resistivity
// layout kept in "Save/displayType.ini", the resistivity plot options the tracks draw with, the
// program's variables (program_variables.h), and menu 128 with its accelerators. In namespace
// tessaly: the main program has a CMainFrame too.

#include "curves/tracks/curve_options.h"
#include "curves/frame/display_type_file.h"
#include "curves/frame/program_variables.h"
#include "curves/exports/time_depth_export.h"
#include "platform/message_id.h"
#include "platform/ole_datetime.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>

class CQorSplitterWnd;
class QAction;

namespace tessaly {

class TitleView;
class CTessalyView1;
class TessalyView2;
class TessalyView3;
class CTessalyListView;
class CResCurveListView;
class CTessalisView;

// One item of menu 128: its popup, caption (with the shortcut's text after a tab) and command.
// A separator has id 0.
struct MenuItemSpec {
    const char* popup;
    const char* caption;
    int id;
};

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "LWD数据处理";
    static constexpr int kIdFileNew = 57600;
    static constexpr int kIdFileOpen = 57601;
    static constexpr int kIdFileSave = 57603;
    static constexpr int kIdFileSaveAs = 57604;
    static constexpr int kIdFilePrintSetup = 57606;
    static constexpr int kIdFilePrint = 57607;
    static constexpr int kIdFilePrintPreview = 57609;
    static constexpr int kIdAppExit = 57665;
    static constexpr int kIdPrintInfoSettings = 32788;
    static constexpr int kIdEditUndo = 57643;
    static constexpr int kIdEditCut = 57635;
    static constexpr int kIdEditCopy = 57634;
    static constexpr int kIdEditPaste = 57637;
    static constexpr int kIdExportTimeDepth = 32838;
    static constexpr int kIdExportDepthTime = 32839;
    static constexpr int kIdGmLayout = 32831;
    static constexpr int kIdResLayout = 32833;
    static constexpr int kIdViewToolbar = 59392;
    static constexpr int kIdViewStatusBar = 59393;
    static constexpr int kIdAppAbout = 57664;
    static constexpr int kIdNextPane = 57680;
    static constexpr int kIdPrevPane = 57681;

    // Menu 128 in order, and the keys of accelerator table 128 by command.
    static const std::vector<MenuItemSpec>& MenuItems();
    static QList<QKeySequence> Accelerators(int id);

    // Reads the layout and the plot options, sizes itself to 0.8 of the screen, builds the panes.
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // After the window shows: the one warning about a missing "Save" folder.
    void ShowStartupWarnings();

    // Pane sizes from the client area and the layout; then the layout is stored.
    void RecalcPaneLayout();
    // Reads "Save/curveOption.ini" into the plot options (a missing file keeps them).
    void LoadCurveOptions();
    void OnGmLayout();
    void OnResLayout();
    void OnAppAbout();
    // Edit menu: "Save/depth2.log" and "Save/depth.log" as tab-separated text files.
    void OnExportTimeDepth();
    void OnExportDepthTime();
    // The clock that dates the exports' proposed file names (the local time by default).
    void SetClock(std::function<platform::OleDateTime()> clock) { m_clock = std::move(clock); }
    // F6 / Shift+F6: the focus to the next or previous pane.
    void OnNextPane(bool forward);
    // The depth axis of the gamma curves on all three tracks (0 MD, 1 TVD), then a draw.
    void SetYAxis(int32_t yAxis);

    int32_t DisplayType() const { return m_displayType; }
    const curves::CurveOptions& CurveOptions() const { return m_curveOptions; }
    ProgramVariables& Variables() { return m_variables; }
    const ProgramVariables& Variables() const { return m_variables; }

    // A table hands a snapshot of its plot vector to tracks 1, 2, 3 and then the title strip
    // (WM_GM_DATA_READY or WM_RES_DATA_READY); each reads it during the call.
    template <class Snapshot>
    void SendPlotData(platform::MessageId<Snapshot> message, const Snapshot& records);

    TitleView* TitlePane() const { return m_pTitleView; }
    CTessalyView1* Track1() const { return m_pTrack1; }
    TessalyView2* Track2() const { return m_pTrack2; }
    TessalyView3* Track3() const { return m_pTrack3; }
    CTessalyListView* GmTable() const { return m_pGmTable; }
    CTessalisView* TopRightView() const { return m_pTopRightView; }
    CResCurveListView* ResTable() const { return m_pResTable; }
    CQorSplitterWnd* OuterSplitter() const { return m_outerSplitter; }
    CQorSplitterWnd* TopSplitter() const { return m_topSplitter; }
    CQorSplitterWnd* BottomSplitter() const { return m_bottomSplitter; }

    // The action of a command of menu 128, nullptr for another id.
    QAction* Command(int id) const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool PreCreateWindow();
    bool OnCreateClient();
    void CreateMenus();
    void UpdateEditCommands();
    QWidget* Pane(int index) const;
    void ExportDepthLog(curves::DepthExportKind kind);

    curves::CurveOptions m_curveOptions;
    ProgramVariables m_variables;
    std::function<platform::OleDateTime()> m_clock = platform::CurrentDateTime;
    bool m_panesReady = false;
    int32_t m_displayType = curves::DisplayTypeGamma;
    bool m_saveMissing = false;
    TitleView* m_pTitleView = nullptr;
    CTessalyView1* m_pTrack1 = nullptr;
    TessalyView2* m_pTrack2 = nullptr;
    TessalyView3* m_pTrack3 = nullptr;
    CTessalyListView* m_pGmTable = nullptr;
    CTessalisView* m_pTopRightView = nullptr;
    CResCurveListView* m_pResTable = nullptr;
    CQorSplitterWnd* m_outerSplitter = nullptr;
    CQorSplitterWnd* m_bottomSplitter = nullptr;
    CQorSplitterWnd* m_topSplitter = nullptr;
    QMetaObject::Connection m_focusWatch;
    QPointer<QWidget> m_editorFocus;  // the cell editor that had the focus last, if it still has
};

// The variables of the frame a window sits in; every window that asks is inside the frame.
ProgramVariables& FrameVariables(const QWidget* window);

}  // namespace tessaly
