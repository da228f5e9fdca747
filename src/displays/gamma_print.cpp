#include "displays/gamma_print.h"
