#pragma once
// Speech made with espeak-ng, the probe of a call's sound: the receive-side noise suppressor of
// the media engine takes a steady tone for noise, speech it lets through.
#include <string>

namespace testing_support {

// Writes `words` spoken, then `silence_s` seconds of silence, to `path` (16 kHz mono 16-bit WAV).
// Returns the seconds of the speech alone, or 0 when espeak-ng or sox failed.
double make_speech_wav(const std::string& path, const std::string& words, double silence_s);

}  // namespace testing_support
