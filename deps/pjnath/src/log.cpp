// pjlib's log: lines decorated by the chosen flags go to the writer function, or to stderr.
// libnice's own warnings join the same writer.
#include <glib.h>
#include <sys/time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "pjlib.h"
#include "pjnath_internal.h"

namespace {
// Formats log lines and hands them to one writer. The pj_log functions stamped out by the macro at
// the end pass their arguments to log_line, which puts the decoration in front, appends the
// message and calls the writer, or stderr if none is set. libnice's messages enter by the same
// functions once the handler is attached. The settings are atomics, so they can be changed while
// other threads log.
std::atomic<unsigned> log_decor{PJ_LOG_HAS_TIME | PJ_LOG_HAS_SENDER | PJ_LOG_HAS_SPACE};
std::atomic<pj_log_func> log_writer{nullptr};
std::atomic<int> log_level{5};

// Returns the length of the prefix, where the message then starts. With time, microseconds and
// spaces on, the time part takes 8 + 7 + 1 = 16 characters; microseconds appear only together with
// the time.
int decorate(char* line, size_t size, const char* sender) {
  const unsigned decor = log_decor.load();
  int used = 0;
  if (decor & PJ_LOG_HAS_TIME) {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    used += std::snprintf(line, size, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    if (decor & PJ_LOG_HAS_MICRO_SEC)
      used += std::snprintf(line + used, size - used, ".%06ld", static_cast<long>(now.tv_usec));
    if (decor & PJ_LOG_HAS_SPACE) used += std::snprintf(line + used, size - used, " ");
  }
  if ((decor & PJ_LOG_HAS_SENDER) && sender) {
    used += std::snprintf(line + used, size - used, "%s", sender);
    if (decor & PJ_LOG_HAS_SPACE) used += std::snprintf(line + used, size - used, " ");
  }
  return used;
}

void log_line(int level, const char* sender, const char* format, va_list args) {
  char line[1024];
  int used = decorate(line, sizeof(line), sender);
  const int written = std::vsnprintf(line + used, sizeof(line) - used, format, args);
  // vsnprintf reports the length it wanted, not what fitted: a prefix of 16 and a message of 2000
  // give 2016, clamped to 1023. On a formatting error only the prefix is kept.
  used = written < 0 ? used : std::min<int>(used + written, sizeof(line) - 1);
  // The newline needs a byte of its own besides the terminator, so a line already at 1023
  // characters goes without one.
  if (log_decor.load() & PJ_LOG_HAS_NEWLINE && used < static_cast<int>(sizeof(line)) - 1) {
    line[used++] = '\n';
    line[used] = '\0';
  }
  // Loaded once, so the pointer tested is the pointer called even if the writer is changed
  // meanwhile.
  if (pj_log_func writer = log_writer.load())
    writer(level, line, used);
  else
    std::fprintf(stderr, "%s\n", line);
}

void on_libnice_log(const gchar*, GLogLevelFlags flags, const gchar* message, gpointer) {
  // Warnings and worse go out at level 1, the rest at 5. The message is passed as an argument, so
  // percent signs in it are not read as formats.
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
    PJ_LOG(1, ("libnice", "%s", message));
  else
    PJ_LOG(5, ("libnice", "%s", message));
}
}  // namespace

void pj_log_set_decor(unsigned decor) { log_decor = decor; }
void pj_log_set_log_func(pj_log_func func) { log_writer = func; }
void pj_log_set_level(int level) { log_level = level; }
int pj_log_get_level() { return log_level.load(); }

void pj_log_attach_libnice() {
  // The fatal and recursion flags are included because GLib skips a handler whose mask lacks a
  // flag the message carries.
  g_log_set_handler("libnice",
                    static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                    on_libnice_log, nullptr);
}

#define PJ_LOG_WRAPPER(level)                                   \
  void pj_log_##level(const char* sender, const char* format, ...) { \
    va_list args;                                               \
    va_start(args, format);                                     \
    log_line(level, sender, format, args);                      \
    va_end(args);                                               \
  }
PJ_LOG_WRAPPER(1)
PJ_LOG_WRAPPER(3)
PJ_LOG_WRAPPER(4)
PJ_LOG_WRAPPER(5)
