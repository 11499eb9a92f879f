/*
 * Has sox write its statistics and file details to logs beside the WAV file, then picks the level
 * and frequency out of the statistics. Figures that are not found keep the defaults of Measure.
 */
#include "testing/support/sox_measure.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "testing/support/files.h"
#include "testing/support/peer_process.h"

namespace testing_support {

Measure MeasureWav(const std::string& path, double start, double duration) {
  const std::string log = path + ".stat";
  run_to_completion({"sox", path, "-n", "trim", std::to_string(start), std::to_string(duration), "stat"}, log, 10000);
  Measure measure;
  run_to_completion({"sox", "--info", path}, log + ".info", 10000);
  measure.sox_output = read_file(log + ".info") + read_file(log);
  std::istringstream in(read_file(log));
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const double value = std::atof(line.c_str() + colon + 1);
    // The prefix must match sox's column spacing exactly. Amplitude 0.1 becomes -20 dB; zero has
    // no logarithm, so silence becomes -200.
    if (line.rfind("RMS     amplitude", 0) == 0) measure.rms_db = value > 0 ? 20 * std::log10(value) : -200;
    if (line.rfind("Rough   frequency", 0) == 0) measure.frequency = value;
  }
  return measure;
}

}  // namespace testing_support
