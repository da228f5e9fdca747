#include "displays/dashboard_geometry.h"
