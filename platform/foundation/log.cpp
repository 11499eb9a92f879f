/*
 * Sends each line to the installed sink, or to standard error when there is none. The sink may be
 * replaced from any thread.
 */
#include "platform/foundation/log.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex sink_mutex;
LogSink current_sink;  // guarded by sink_mutex

const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

}  // namespace

void log(LogLevel level, std::string_view line) {
  // The sink is copied and then called without the lock, so it may itself log or replace the sink.
  LogSink sink;
  {
    std::lock_guard lock(sink_mutex);
    sink = current_sink;
  }
  if (sink) {
    sink(level, std::string(line));
    return;
  }
  // A string_view need not end in a null byte, hence the explicit length.
  std::fprintf(stderr, "[%s] %.*s\n", level_name(level), static_cast<int>(line.size()), line.data());
}

void log_set_sink(LogSink sink) {
  std::lock_guard lock(sink_mutex);
  current_sink = std::move(sink);
}

}  // namespace platform
