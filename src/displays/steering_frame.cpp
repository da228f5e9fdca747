#include "displays/steering_frame.h"
