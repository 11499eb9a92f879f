// The bridge of the SIP stack's traces into the engine log.
#include <cstdio>
#include <cstring>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"

namespace {

int engine_level_of_stack(int level) {
  if (level == 0) return EngineLogFatal;
  if (level <= 2) return EngineLogError;
  if (level == 3) return EngineLogWarning;
  if (level <= 7) return EngineLogMessage;
  return EngineLogDebug;
}

}  // namespace

void sal_osip_trace_func(const char* /*file*/, int /*line*/, osip_trace_level_t level,
                         const char* format, va_list args) {
  int mask = engine_log_get_level_mask();
  // The stack's own level number must share a bit with the mask, so level 0 never passes.
  if ((static_cast<int>(level) & mask) == 0) return;
  int engine_level = engine_level_of_stack(level);
  if ((engine_level & mask) == 0) return;
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  size_t length = std::strlen(text);
  if (length > 1 && text[length - 1] == '\n') {
    text[--length] = '\0';
    if (length > 0 && text[length - 1] == '\r') text[--length] = '\0';
  }
  engine_log(engine_level, "%s", text);
}
