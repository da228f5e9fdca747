#pragma once
// The main frame's shell: a menu bar and one toolbar built from the command table
// (core/frame/command_table.h), the ten status panes, and two splitters that hold the four upper
// panes and the waveform view, in one of three layouts. Panes and windows of the displays and of
// the depth and probe services are handed over by the program (SetDisplayPanes,
// SetDepthDialogFactory, RegisterCommand, RegisterModelessWindow); until then a pane is an empty
// widget and a command without a handler is not offered.

#include "core/frame/command_table.h"
#include "core/telemetry/pressure_pipeline.h"
#include "shared/drill_state.h"

#include <QPointer>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CQorSplitterWnd;
class CWaveView;
class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QWidget;
namespace platform {
class MessageTarget;
}

class FrameShell {
public:
    static constexpr int kCommandUpdateMs = 200;
    static constexpr int kMenuFontPixels = 18;
    // Screen position of the depth dialog.
    static constexpr int kDepthDialogX = 100, kDepthDialogY = 100;

    // The depth dialog as the frame uses it (its window comes with the depth services). It is
    // created on the first gamma or resistivity layout, shown again on every resize in those
    // layouts and destroyed first at shutdown, when it saves its settings.
    class DepthDialog {
    public:
        virtual ~DepthDialog() = default;
        virtual QWidget* Window() = 0;
        // Receives WM_DATA_UPDATE item 2 during pulse acquisition.
        virtual platform::MessageTarget* Target() = 0;
        // Reloads Save/depth.ini (its defaults when the file is gone).
        virtual void LoadDepthSettings() = 0;
        virtual float BitDepth() const = 0;
        virtual DrillState GetDrillState() const = 0;
    };
    using DepthDialogFactory = std::function<std::unique_ptr<DepthDialog>(CMainFrame&)>;

    // The panes of the displays, with the few calls the frame makes into them. A null widget
    // leaves the frame's empty pane in place; an empty call is skipped.
    struct DisplayPanes {
        QWidget* dialView = nullptr;
        QWidget* gammaView = nullptr;
        QWidget* resView = nullptr;
        QWidget* dataListView = nullptr;
        platform::MessageTarget* dialTarget = nullptr;
        platform::MessageTarget* dataListTarget = nullptr;
        platform::MessageTarget* gammaTarget = nullptr;  // WM_GAMMA_RECORD, WM_GAMMA_DEPTH_CORRECTED
        platform::MessageTarget* resTarget = nullptr;    // WM_RES_RECORD
        std::function<void(int)> setDisplayMode;  // the list: 0 decoded values, 1 survey list
        std::function<void()> showHistory;        // the list's current tab rebuilt from its history
        std::function<void()> clearGamma;         // the gamma view empties its records
        std::function<void()> clearResistivity;   // the resistivity view empties its list
        std::function<void()> resetDial;          // the dashboard after a decoder reset
        std::function<void()> layoutChanged;      // the dial view, after every layout change
    };

    // Builds the menus, the toolbar, the status bar and the client panes of the frame.
    explicit FrameShell(CMainFrame& frame);
    ~FrameShell();
    FrameShell(const FrameShell&) = delete;
    FrameShell& operator=(const FrameShell&) = delete;

    QAction* Action(int commandId) const;
    QMenu* Menu(const std::string& caption) const;
    QToolBar* StandardToolBar() const { return m_toolBar; }
    // A status pane's label by indicator id (objectName "pane<id>") and the text it shows.
    QLabel* Pane(int paneId) const;
    QString PaneText(int paneId) const;
    CQorSplitterWnd* OuterSplitter() const { return m_outer; }
    CQorSplitterWnd* InnerSplitter() const { return m_inner; }
    CWaveView* WaveView() const { return m_waveView; }
    // Client area below the menu bar.
    QSize ClientSize() const;

    // ---- Commands

    // What the command rules look at, and one pass over every command and status pane.
    CommandContext CommandStateContext() const;
    void UpdateCommandStates();
    // Runs a command as its menu item would: refused (false) when it has no handler or its
    // rule disables it.
    bool RunCommand(int commandId);
    // A command's handler; the command then appears in the menu and on the toolbar.
    void RegisterCommand(int commandId, std::function<void()> handler);
    bool HasCommandHandler(int commandId) const;
    // The frame's own handlers, registered at construction without the pass over the commands.
    void AddFrameCommand(int commandId, std::function<void()> handler);
    // The 200 ms pass over the commands ends (shutdown).
    void StopUpdates();

    // ---- Switches of the menu

    uint8_t RssEnabled() const { return m_rssEnabled; }
    uint8_t NearBitEnabled() const { return m_nearBitEnabled; }
    uint8_t DatabaseEnabled() const { return m_databaseEnabled; }
    int32_t DepthTestEnabled() const { return m_depthTestEnabled; }
    void SetDatabaseEnabled(uint8_t on) { m_databaseEnabled = on; }
    void SetDepthTestEnabled(int32_t on) { m_depthTestEnabled = on; }
    // All four off (a fresh start).
    void ResetSwitches();

    // ---- Status panes

    void SetDecoderStatusTexts(const DecoderStatusTexts& texts);
    void SetPumpStatusText(std::string text);
    void UpdatePanes();

    // ---- Panes and windows of later services

    // A modeless window destroyed before the job is saved at shutdown.
    void RegisterModelessWindow(QWidget* window);
    void SetDisplayPanes(const DisplayPanes& panes);
    const DisplayPanes& Panes() const { return m_panes; }
    void SetDepthDialogFactory(DepthDialogFactory factory) { m_depthFactory = std::move(factory); }
    DepthDialog* GetDepthDialog() const { return m_depthDlg.get(); }
    // The depth dialog's bit depth and drilling state; 0 until it exists.
    float BitDepth() const;
    DrillState GetDrillState() const;
    // Shutdown: the registered modeless windows, then the depth dialog (which saves as it goes).
    void CloseModelessWindows();

    // ---- Layouts

    void OnShowDial();
    void OnShowGamma();
    void OnShowResistivity();
    int32_t Layout() const { return m_layout; }
    // The layout the next resize applies; the dial view is told at once.
    void SetLayout(int32_t layout);
    // The current layout again, for the frame's new size.
    void Relayout();

private:
    void CreateMenusAndToolBar();
    void CreateStatusBar();
    void CreateClient();
    void SetPane(int paneId, const PaneState& state);
    void ApplyLayoutSizes(int layout);
    void ShowDepthDialog();

    CMainFrame& m_frame;
    std::map<int, QAction*> m_actions;
    std::map<int, std::function<void()>> m_handlers;
    std::map<std::string, QMenu*> m_menus;
    std::map<int, QLabel*> m_paneLabels;
    QToolBar* m_toolBar = nullptr;
    QTimer* m_updateTimer = nullptr;
    CQorSplitterWnd* m_outer = nullptr;
    CQorSplitterWnd* m_inner = nullptr;
    CWaveView* m_waveView = nullptr;
    DisplayPanes m_panes;
    std::vector<QPointer<QWidget>> m_modeless;
    DepthDialogFactory m_depthFactory;
    std::unique_ptr<DepthDialog> m_depthDlg;
    int32_t m_layout = 1;
    uint8_t m_rssEnabled = 0;
    uint8_t m_nearBitEnabled = 0;
    uint8_t m_databaseEnabled = 0;
    int32_t m_depthTestEnabled = 0;
    DecoderStatusTexts m_decoderStatusTexts;
    std::string m_pumpStatusText;
};
