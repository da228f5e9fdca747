#include "displays/res_sel_data_dlg.h"
