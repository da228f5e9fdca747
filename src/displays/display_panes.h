#pragma once
// The displays as the main program puts them into the main frame: the four panes, their calls
// and message targets, and the commands and device replies the displays handle.

class CMainFrame;
class CDataListView;
class CGammaView;
class CPelorinView;
class CResView;

struct PelorinDisplays {
    CPelorinView* dial = nullptr;
    CGammaView* gamma = nullptr;
    CResView* res = nullptr;
    CDataListView* list = nullptr;
};

// Creates the panes as children of the frame's splitter and hands them over.
PelorinDisplays InstallDisplays(CMainFrame& frame);
