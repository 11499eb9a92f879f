#pragma once
// sox's own figures for a stretch of a WAV file: the level and the rough frequency of what a side
// of a call heard.
#include <string>

namespace testing_support {

struct Measure {
  double rms_db = -200;
  double frequency = 0;
  std::string sox_output;  // for failure messages
};

// sox's figures for `duration` seconds from `start` of a WAV file.
Measure MeasureWav(const std::string& path, double start, double duration);

}  // namespace testing_support
