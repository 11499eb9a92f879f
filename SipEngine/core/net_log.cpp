/*
 * Writes messages of level 4 and above to stderr, one per line.
 */
#include "SipEngine/core/net_log.h"

#include <cstdio>

void net_log(int level, const char* format, ...) {
  if (level < 4) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}
