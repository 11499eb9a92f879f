#pragma once
// Log lines of the network utilities, at the engine's levels (1 debug, 2 message, 4 warning,
// 8 error, 16 fatal).
#include <cstdarg>

void net_log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
