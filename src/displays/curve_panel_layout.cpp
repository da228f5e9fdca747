#include "displays/curve_panel_layout.h"
