#pragma once
// pjlib-util's start-up call; this layer keeps no state of its own there.
#include "pjlib.h"

pj_status_t pjlib_util_init();
