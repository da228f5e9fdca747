#pragma once
// The depth tracking and probe services as the main program puts them into the main frame.

class CMainFrame;

// The depth dialog, made by the frame on the first gamma or resistivity layout together with
// the routes of the depth unit's replies (a reply before then has no route), the gamma
// coefficients command, and the trajectory table, the driller's display messages and the flow
// switch test with their commands and reply routes, the gamma probe's settings and memory
// history with theirs, and the directional probe's storage settings (ProbeStorageDialog), clock
// and information dialogs with theirs.
void InstallDepthServices(CMainFrame& frame);
