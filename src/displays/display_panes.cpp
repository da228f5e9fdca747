/*
 * Creates the four display panes, then gives the frame's shell their pointers, their message
 * targets and a set of callbacks, through which it can drive them without knowing their classes.
 * The print commands, which need the dial, and the two dialogs are installed after that. The
 * returned struct holds the same pane pointers.
 */
#include "displays/display_panes.h"

#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/code_log_dlg.h"
#include "displays/data_list_view.h"
#include "displays/gamma_print.h"
#include "displays/gamma_view.h"
#include "displays/pelorin_view.h"
#include "displays/res_view.h"
#include "displays/zu_rss_dlg.h"

PelorinDisplays InstallDisplays(CMainFrame& frame)
{
    PelorinDisplays displays;
    displays.dial = new CPelorinView(frame);
    displays.gamma = new CGammaView(frame);
    displays.res = new CResView(frame);
    displays.list = new CDataListView(frame);

    FrameShell::DisplayPanes panes;
    panes.dialView = displays.dial;
    panes.gammaView = displays.gamma;
    panes.resView = displays.res;
    panes.dataListView = displays.list;
    panes.dialTarget = &displays.dial->Target();
    panes.dataListTarget = &displays.list->Target();
    panes.gammaTarget = &displays.gamma->Target();
    panes.resTarget = &displays.res->Target();
    // The callbacks below capture these pointers by value. A reference to the local displays
    // struct would dangle once this function has returned.
    CDataListView* list = displays.list;
    CGammaView* gamma = displays.gamma;
    CResView* res = displays.res;
    CPelorinView* dial = displays.dial;
    panes.setDisplayMode = [list](int mode) { list->SetDisplayMode(mode); };
    panes.showHistory = [list] { list->OnTabChange(); };
    panes.clearGamma = [gamma] { gamma->ClearAll(); };
    panes.clearResistivity = [res] { res->ClearList(); };
    panes.resetDial = [dial] { dial->ResetDashboard(); };
    panes.layoutChanged = [dial] { dial->PlaceScrollBar(); };
    frame.Shell().SetDisplayPanes(panes);

    InstallPrintCommands(frame, *displays.dial);
    InstallRssDialog(frame);
    InstallCodeLogDialog(frame);
    return displays;
}
