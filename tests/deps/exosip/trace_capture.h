#pragma once
// Every trace line of the stack while the object lives, for the checks on what is logged.
#include <string>

namespace exosip_test {

class TraceCapture {
 public:
  TraceCapture();   // installs the capture at every level
  ~TraceCapture();  // traces off again
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  std::string text() const;
  size_t count(const std::string& needle) const;
};

}  // namespace exosip_test
