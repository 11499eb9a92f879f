/*
 * Points oRTP's log handler at one process-wide list, so a single capture can be live at a time,
 * and its lines are dropped when the next one starts.
 */
#include "tests/SipEngine/audio/log_capture.h"

#include <ortp/logging.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace audio_test {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;  // guarded by g_mutex

void Collect(const char*, BctbxLogLevel, const char* format, va_list args) {
  char line[512];
  // Anything past 511 characters is cut.
  vsnprintf(line, sizeof line, format, args);
  std::lock_guard lock(g_mutex);
  g_lines.emplace_back(line);
}

}  // namespace

LogCapture::LogCapture() {
  {
    std::lock_guard lock(g_mutex);
    g_lines.clear();
  }
  ortp_set_log_handler(&Collect);
}

LogCapture::~LogCapture() { ortp_set_log_handler(nullptr); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(g_mutex);
  return g_lines;
}

}  // namespace audio_test
