#include "displays/gamma_print.h"

void InstallPrintCommands(CMainFrame&, CPelorinView&) {}
