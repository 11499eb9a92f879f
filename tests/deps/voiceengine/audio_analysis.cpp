/*
 * Carries mono 16-bit audio between sample vectors and WAV files, makes test tones, and reduces
 * recordings to a few figures that tests can compare. The functions keep no state: sample vectors
 * go in and come out, so a recording can be read, sliced and measured in turn.
 */
#include "tests/deps/voiceengine/audio_analysis.h"

#include <sndfile.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace voice_test {

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  const sf_count_t n = static_cast<sf_count_t>(samples.size());
  // A short write counts as failure, but the file is closed either way.
  const bool ok = sf_write_short(file, samples.data(), n) == n;
  sf_close(file);
  return ok;
}

std::vector<int16_t> ReadWav(const std::string& path, int* rate) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  // Sized in frames, which equals the number of samples only for mono files such as WriteWav
  // makes.
  std::vector<int16_t> samples(static_cast<size_t>(info.frames));
  sf_read_short(file, samples.data(), info.frames);
  sf_close(file);
  if (rate) *rate = info.samplerate;
  return samples;
}

// The amplitude is in sample units and must stay within 32767 to fit the cast. The length is cut
// to whole samples: 0.02 s at 16000 Hz gives 320.
std::vector<int16_t> Tone(double frequency, double amplitude, double seconds, int rate) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
  return samples;
}

// Compares the power of a sine at this frequency, amplitude squared over two, with the mean power
// of all samples. A pure tone of amplitude 1000 over whole periods sums to 500 per sample, which
// gives amplitude 1000 and 500000 / 500000 = 1. The frequency must lie strictly between 0 and half
// the rate, as the factor 2 counts the mirrored bin.
double ToneShare(const std::vector<int16_t>& samples, int rate, double frequency) {
  if (samples.empty()) return 0;
  std::complex<double> sum = 0;
  double energy = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double x = samples[i];
    sum += x * std::polar(1.0, -2 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
    energy += x * x;
  }
  const double n = static_cast<double>(samples.size());
  const double amplitude = 2 * std::abs(sum) / n;
  return energy > 0 ? (amplitude * amplitude / 2) / (energy / n) : 0;
}

double RmsDbfs(const std::vector<int16_t>& samples) {
  double energy = 0;
  for (int16_t s : samples) energy += static_cast<double>(s) * s;
  // Silence would need the logarithm of zero, so -200 stands for it.
  if (samples.empty() || energy == 0) return -200;
  // Relative to a constant signal at full scale: a steady 16384 gives about -6 dB, and a
  // full-scale sine about -3 dB.
  return 10 * std::log10(energy / static_cast<double>(samples.size()) / (32768.0 * 32768.0));
}

std::vector<int16_t> Slice(const std::vector<int16_t>& samples, size_t from, size_t count) {
  // A start past the end gives an empty result and a long count is cut: from 90, count 20 out of
  // 100 samples returns 10.
  if (from >= samples.size()) return {};
  return std::vector<int16_t>(samples.begin() + static_cast<long>(from),
                              samples.begin() + static_cast<long>(std::min(samples.size(), from + count)));
}

size_t LongestSilence(const std::vector<int16_t>& samples) {
  size_t longest = 0, run = 0;
  for (int16_t s : samples) {
    // Any nonzero sample, even 1, ends the run: 0 0 5 0 0 0 gives 3.
    run = s == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace voice_test
