#pragma once
// WAV files and tone measurements for the voice tests.
#include <cstdint>
#include <string>
#include <vector>

namespace voice_test {

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate);
std::vector<int16_t> ReadWav(const std::string& path, int* rate = nullptr);
std::vector<int16_t> Tone(double frequency, double amplitude, double seconds, int rate);

// Share of the signal's power at one frequency (0..1), from a single-bin DFT.
double ToneShare(const std::vector<int16_t>& samples, int rate, double frequency);
double RmsDbfs(const std::vector<int16_t>& samples);
std::vector<int16_t> Slice(const std::vector<int16_t>& samples, size_t from, size_t count);
// Longest run of exact zeros.
size_t LongestSilence(const std::vector<int16_t>& samples);

}  // namespace voice_test
