#include "displays/code_log_texts.h"
