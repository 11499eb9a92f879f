// An echo test for a person at a Linux desktop: what the microphone hears plays back one second
// later, through AudioDeviceIPhone on the user's PulseAudio (or PipeWire) server.
//   audio_echo [seconds]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "SipEngine/audio/audio_device_iphone.h"
#include "deps/voiceengine/include/audio_device_buffer.h"

namespace {

constexpr int kRate = 16000;
constexpr size_t kEchoDelaySamples = kRate;  // one second

class Echo : public webrtc::AudioTransport {
 public:
  int32_t RecordedDataIsAvailable(const int16_t* samples, uint32_t count, uint8_t, uint32_t, uint32_t,
                                  int32_t) override {
    std::lock_guard lock(mutex_);
    for (uint32_t i = 0; i < count; ++i) {
      pending_.push_back(samples[i]);
      energy_ += static_cast<double>(samples[i]) * samples[i];
    }
    heard_ += count;
    return 0;
  }
  int32_t NeedMorePlayData(uint32_t count, uint8_t, uint32_t, int16_t* out, uint32_t& delivered) override {
    std::lock_guard lock(mutex_);
    for (uint32_t i = 0; i < count; ++i) {
      const bool due = pending_.size() > kEchoDelaySamples;
      out[i] = due ? pending_.front() : 0;
      if (due) pending_.pop_front();
    }
    delivered = count;
    return 0;
  }
  // The microphone's level since the last call, in dB of full scale.
  double TakeLevelDbfs() {
    std::lock_guard lock(mutex_);
    const double rms = heard_ ? std::sqrt(energy_ / heard_) : 0;
    energy_ = 0;
    heard_ = 0;
    return rms > 0 ? 20 * std::log10(rms / 32768) : -99;
  }

 private:
  std::mutex mutex_;  // guards everything below
  std::deque<int16_t> pending_;
  double energy_ = 0;
  uint64_t heard_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  Echo echo;
  webrtc::AudioDeviceBuffer buffer;
  buffer.RegisterAudioCallback(&echo);
  webrtc::AudioDeviceIPhone device(0);
  device.AttachAudioBuffer(&buffer);
  if (device.Init() != 0 || device.InitRecording() != 0 || device.InitPlayout() != 0 ||
      device.StartRecording() != 0 || device.StartPlayout() != 0) {
    std::fprintf(stderr, "audio_echo: the sound device did not start (is a sound server running?)\n");
    return 1;
  }
  std::printf("Speak: you hear yourself one second later. %d s.\n", seconds);
  for (int i = 0; i < seconds; ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("microphone %6.1f dBFS\n", echo.TakeLevelDbfs());
    std::fflush(stdout);
  }
  device.StopPlayout();
  device.StopRecording();
  device.Terminate();
  buffer.RegisterAudioCallback(nullptr);
  return 0;
}
