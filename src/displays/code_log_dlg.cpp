#include "displays/code_log_dlg.h"

void InstallCodeLogDialog(CMainFrame&) {}
