#pragma once
// The engine's one log function, process-wide and level-masked: debug 1, message 2, warning 4,
// error 8, fatal 16. It lives in the lowest engine layer so the signalling layer, the core and
// the facade all log through it; oRTP's lines are mapped into it as well. Any thread may log.
#include <cstdarg>

enum EngineLogLevel {
  EngineLogDebug = 1,
  EngineLogMessage = 2,
  EngineLogWarning = 4,
  EngineLogError = 8,
  EngineLogFatal = 16,
};

// Receives every line whose level is in the mask, with its format and arguments.
using EngineLogHandler = void (*)(int level, const char* format, va_list args);

void engine_log_set_level_mask(int mask);
int engine_log_get_level_mask();
bool engine_log_enabled(int level);
// None restores the default handler, which writes to stderr.
void engine_log_set_handler(EngineLogHandler handler);
// Routes oRTP's and bctoolbox's own lines into the engine log (done once per process).
void engine_log_attach_ortp();

void engine_logv(int level, const char* format, va_list args);
void engine_log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void engine_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void engine_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void engine_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void engine_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void engine_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
