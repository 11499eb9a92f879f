#pragma once
// Tone WAV files that hosts play as their microphone, and the check that a recording holds one.
#include <gtest/gtest.h>

#include <string>

#include "testing/support/peer_process.h"
#include "tests/SipEngine/media/media_call.h"
#include "tests/deps/voiceengine/audio_analysis.h"

inline void make_tone_wav(const std::string& path, int frequency) {
  ASSERT_EQ(0, testing_support::run_to_completion({"sox", "-n", "-r", "16000", "-b", "16", "-c", "1", path, "synth",
                                                   "3", "sine", std::to_string(frequency), "vol", "0.5"},
                                                  path + ".log", 10000));
}

// A second of `wav` from `start` is mostly `frequency` (a DFT, which a glitch of a loaded machine
// moves less than sox's rough frequency) and loud enough (sox's RMS level).
inline void expect_tone(const std::string& wav, double start, double frequency, const std::string& what) {
  const media_test::Measure measure = media_test::MeasureWav(wav, start, 1.0);
  const auto samples = voice_test::Slice(voice_test::ReadWav(wav), static_cast<size_t>(start * 16000), 16000);
  EXPECT_GT(voice_test::ToneShare(samples, 16000, frequency), 0.5) << what << "\n" << measure.sox_output;
  EXPECT_GT(measure.rms_db, -45) << what << "\n" << measure.sox_output;
}

// Seconds of audio in a 16 kHz recording.
inline double wav_seconds(const std::string& wav) { return voice_test::ReadWav(wav).size() / 16000.0; }
