#include "echo_sound_device.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "SipEngine/api/SipEngineSoundDevice.h"
#include "platform/audio/virtual_audio_hardware.h"

namespace {

using platform::audio::AudioHardwareClient;
using platform::audio::AudioHardwareFormat;

constexpr int kEchoDelayMs = 1000;

platform::audio::VirtualAudioHardwareConfig real_time_silence() {
  platform::audio::VirtualAudioHardwareConfig config;
  config.real_time = true;
  return config;
}

// The virtual card keeps the pace; its microphone is replaced by what was played out a second
// earlier. The card runs every call below on its one I/O thread, under its own lock.
class EchoHardware final : public platform::audio::AudioHardware, private AudioHardwareClient {
 public:
  int Open(const AudioHardwareFormat& format, AudioHardwareClient& client) override {
    client_ = &client;
    delay_.assign(static_cast<size_t>(format.sample_rate) * kEchoDelayMs / 1000, 0);
    delay_samples_ = delay_.size();
    return card_.Open(format, *this);
  }
  int Start(uint32_t frames_per_cycle) override { return card_.Start(frames_per_cycle); }
  void Stop() override { card_.Stop(); }
  void Close() override { card_.Close(); }
  int ReadInput(const AudioTimeStamp&, int16_t* out, uint32_t frames) override {
    const size_t take = std::min<size_t>(frames, delay_.size());
    std::copy_n(delay_.begin(), take, out);
    std::fill(out + take, out + frames, int16_t{0});
    delay_.erase(delay_.begin(), delay_.begin() + static_cast<long>(take));
    return 0;
  }
  double input_latency_s() const override { return card_.input_latency_s(); }
  double output_latency_s() const override { return card_.output_latency_s(); }
  void SetRoute(platform::audio::AudioRoute route) override { card_.SetRoute(route); }
  std::string failure_reason() const override { return card_.failure_reason(); }
  void PlaySound(platform::audio::SoundClip clip) override { card_.PlaySound(std::move(clip)); }

 private:
  void OnInput(const AudioTimeStamp& time, uint32_t frames) override { client_->OnInput(time, frames); }
  void OnRender(const AudioTimeStamp& time, int16_t* out, uint32_t frames) override {
    client_->OnRender(time, out, frames);
    delay_.insert(delay_.end(), out, out + frames);
    // A cycle whose input was not read must not make the echo come later.
    const size_t kept = delay_samples_ + frames;
    if (delay_.size() > kept) delay_.erase(delay_.begin(), delay_.end() - static_cast<long>(kept));
  }

  platform::audio::VirtualAudioHardware card_{real_time_silence()};
  AudioHardwareClient* client_ = nullptr;
  std::deque<int16_t> delay_;  // what was played out, oldest first
  size_t delay_samples_ = 0;
};

}  // namespace

void sipcall_use_echo_device() {
  platform::audio::UseAudioHardware(std::make_shared<EchoHardware>());
  SipEngineUsePhoneSoundDevice();
}
