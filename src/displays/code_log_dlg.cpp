#include "displays/code_log_dlg.h"
