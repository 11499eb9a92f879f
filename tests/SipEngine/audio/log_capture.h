#pragma once
// Collects the engine's oRTP log lines while it lives.
#include <string>
#include <vector>

namespace audio_test {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
};

}  // namespace audio_test
