/*
 * Gathers the osip stack's trace lines in one process-wide string behind a mutex; the constructor
 * empties it before installing the hook, so objects alive together would share one text.
 */
#include "trace_capture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <osipparser2/osip_port.h>

namespace exosip_test {
namespace {

std::mutex trace_mutex;
std::string traced;

void capture(const char*, int, osip_trace_level_t, const char* format, va_list args) {
  char line[8192];
  // A longer line is cut at 8191 characters.
  vsnprintf(line, sizeof line, format, args);
  std::lock_guard<std::mutex> guard(trace_mutex);
  traced += line;
}

}  // namespace

TraceCapture::TraceCapture() {
  {
    std::lock_guard<std::mutex> guard(trace_mutex);
    traced.clear();
  }
  osip_trace_initialize_func(OSIP_INFO4, capture);
}

TraceCapture::~TraceCapture() { osip_trace_initialize_func(END_TRACE_LEVEL, nullptr); }

std::string TraceCapture::text() const {
  std::lock_guard<std::mutex> guard(trace_mutex);
  return traced;
}

size_t TraceCapture::count(const std::string& needle) const {
  const std::string all = text();
  size_t found = 0;
  // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
  for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++found;
  return found;
}

}  // namespace exosip_test
