/*
 * Filters log lines by a bit mask of levels and hands the survivors to one replaceable handler.
 * The functions per level, engine_log and the oRTP bridge all end in engine_logv, which tests the
 * mask first and then calls the handler. Mask and handler are separate atomics, so either can be
 * changed while other threads are logging.
 */
#include "SipEngine/sal/engine_log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include <bctoolbox/logging.h>
#include <ortp/logging.h>

namespace {

constexpr int kAllLevels = EngineLogDebug | EngineLogMessage | EngineLogWarning | EngineLogError |
                           EngineLogFatal;

void stderr_handler(int level, const char* format, va_list args) {
  std::fprintf(stderr, "[engine %d] ", level);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

// Written by the main thread, read by every thread that logs.
std::atomic<int> level_mask{EngineLogError | EngineLogFatal};
std::atomic<EngineLogHandler> handler{stderr_handler};

// Whatever is not listed, BCTBX_LOG_FATAL included, comes out as fatal, so an unfamiliar level
// still passes the starting mask.
int engine_level_of_ortp(BctbxLogLevel level) {
  switch (level) {
    case BCTBX_LOG_DEBUG:
    case BCTBX_LOG_TRACE:
      return EngineLogDebug;
    case BCTBX_LOG_MESSAGE:
      return EngineLogMessage;
    case BCTBX_LOG_WARNING:
      return EngineLogWarning;
    case BCTBX_LOG_ERROR:
      return EngineLogError;
    default:
      return EngineLogFatal;
  }
}

void ortp_bridge(const char* /*domain*/, BctbxLogLevel level, const char* format, va_list args) {
  engine_logv(engine_level_of_ortp(level), format, args);
}

}  // namespace

// Bits outside the five levels are dropped, so the getter can return less than was set: 255 is
// kept as 31.
void engine_log_set_level_mask(int mask) { level_mask.store(mask & kAllLevels); }

int engine_log_get_level_mask() { return level_mask.load(); }

bool engine_log_enabled(int level) { return (level_mask.load() & level) != 0; }

void engine_log_set_handler(EngineLogHandler new_handler) {
  // The stored pointer is never null, which is why engine_logv calls it without a check.
  handler.store(new_handler ? new_handler : stderr_handler);
}

// A second call does nothing, even if another oRTP handler was installed in between.
void engine_log_attach_ortp() {
  static std::once_flag once;
  std::call_once(once, [] {
    // oRTP passes everything on; the engine's own mask decides.
    bctbx_set_log_level_mask(nullptr, BCTBX_LOG_DEBUG | BCTBX_LOG_TRACE | BCTBX_LOG_MESSAGE |
                                          BCTBX_LOG_WARNING | BCTBX_LOG_ERROR | BCTBX_LOG_FATAL);
    ortp_set_log_handler(ortp_bridge);
  });
}

void engine_logv(int level, const char* format, va_list args) {
  if (!engine_log_enabled(level)) return;
  // The handler uses up args; a caller that needs them again must va_copy first.
  handler.load()(level, format, args);
}

void engine_log(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  engine_logv(level, format, args);
  va_end(args);
}

#define ENGINE_LOG_AT(name, level)            \
  void name(const char* format, ...) {        \
    va_list args;                             \
    va_start(args, format);                   \
    engine_logv(level, format, args);         \
    va_end(args);                             \
  }

ENGINE_LOG_AT(engine_debug, EngineLogDebug)
ENGINE_LOG_AT(engine_message, EngineLogMessage)
ENGINE_LOG_AT(engine_warning, EngineLogWarning)
ENGINE_LOG_AT(engine_error, EngineLogError)
ENGINE_LOG_AT(engine_fatal, EngineLogFatal)
