#include "displays/zu_rss_dlg.h"

void InstallRssDialog(CMainFrame&) {}
