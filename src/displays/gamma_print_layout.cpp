#include "displays/gamma_print_layout.h"
