/*
 * Writes process-wide trace lines to a file, a callback or both. The VoiceEngine setters change
 * one shared settings object, and TraceLine checks the filter, formats the text once and hands it
 * out, all under the same mutex.
 */
#include "deps/voiceengine/src/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "deps/voiceengine/include/voe_base.h"

namespace webrtc {
namespace {

struct TraceSettings {
  std::mutex mutex;  // guards every field; lines are written under it so they never interleave
  unsigned int filter = kTraceNone;
  TraceCallback* callback = nullptr;
  FILE* file = nullptr;
};

TraceSettings& Settings() {
  static TraceSettings settings;
  return settings;
}

}  // namespace

int VoiceEngine::SetTraceFilter(unsigned int filter) {
  std::lock_guard lock(Settings().mutex);
  Settings().filter = filter;
  return 0;
}

int VoiceEngine::SetTraceFile(const char* fileNameUTF8, bool addFileCounter) {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  if (s.file) {
    fclose(s.file);
    s.file = nullptr;
  }
  // A null or empty name just ends file tracing; the old file is already closed by now.
  if (!fileNameUTF8 || !*fileNameUTF8) return 0;
  std::string path = fileNameUTF8;
  if (addFileCounter) path += "_1";
  s.file = fopen(path.c_str(), "a");
  return s.file ? 0 : -1;
}

int VoiceEngine::SetTraceCallback(TraceCallback* callback) {
  // The lock waits for a running Print, so the old callback is no longer in use once this returns.
  std::lock_guard lock(Settings().mutex);
  Settings().callback = callback;
  return 0;
}

namespace voe {

void TraceLine(TraceLevel level, int channel, const char* format, ...) {
  auto& s = Settings();
  std::lock_guard lock(s.mutex);
  if ((s.filter & level) == 0 || (!s.file && !s.callback)) return;
  char text[512];
  int prefix = snprintf(text, sizeof text, "VoE(ch %d): ", channel);
  va_list args;
  va_start(args, format);
  // Text that does not fit in the 512 bytes is cut, still terminated.
  vsnprintf(text + prefix, sizeof text - static_cast<size_t>(prefix), format, args);
  va_end(args);
  if (s.file) {
    fprintf(s.file, "%s\n", text);
    fflush(s.file);
  }
  // Runs with the mutex held: a callback that traces or changes these settings would deadlock.
  if (s.callback) s.callback->Print(level, text, static_cast<int>(strnlen(text, sizeof text)));
}

}  // namespace voe
}  // namespace webrtc
