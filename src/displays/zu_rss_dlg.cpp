#include "displays/zu_rss_dlg.h"
