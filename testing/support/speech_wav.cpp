/*
 * Chains espeak-ng, soxi and sox, leaving their intermediate files beside the result, and returns
 * 0 at the first step that fails.
 */
#include "testing/support/speech_wav.h"

#include <fstream>

#include "testing/support/peer_process.h"

namespace testing_support {

double make_speech_wav(const std::string& path, const std::string& words, double silence_s) {
  const std::string spoken = path + ".espeak.wav";
  if (run_to_completion({"espeak-ng", "-w", spoken, words}, path + ".espeak.log", 20000) != 0) return 0;
  const std::string length = path + ".seconds";
  // Measured before padding: 1.5 seconds of speech with 2 of silence returns 1.5.
  if (run_to_completion({"soxi", "-D", spoken}, length, 10000) != 0) return 0;
  if (run_to_completion({"sox", spoken, "-r", "16000", "-c", "1", "-b", "16", path, "pad", "0",
                         std::to_string(silence_s)},
                        path + ".sox.log", 10000) != 0)
    return 0;
  double seconds = 0;
  std::ifstream(length) >> seconds;
  return seconds;
}

}  // namespace testing_support
